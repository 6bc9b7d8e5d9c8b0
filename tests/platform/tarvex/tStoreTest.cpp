// The configuration store: storage objects of every class, channel
// specifications, change numbers, sessions and project URLs.
#include <filesystem>
#include <fstream>

#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "tTarvexTestSupport.h"

namespace nTarvexTest
{
   namespace
   {
      // Holds a session of the broker for a scope.
      struct tSession
      {
         // A refused URL leaves session null and the reason in status; tests that go on to read
         // check the pointer first where a refusal is possible.
         explicit tSession(const tURL& url = tURL()) { session = tStorageSessionBuilderAndBroker::getSession(url, status); }
         ~tSession()
         {
            // A status of its own, because the member may still hold the failure of a refused
            // session, and the destructor runs for those too.
            tStatus2 local;
            tStorageSessionBuilderAndBroker::releaseSession(session, local);
         }
         uint64_t changeNumber()
         {
            tStorageSessionReaderWithLock reader(session, status);
            return reader.getLastChangeNumber(status);
         }
         // Keeps the order in which the reader appends the specifications, which the tests on
         // store order compare directly.
         std::vector<std::string> channelNames()
         {
            tChannelSpecificationVector specifications;
            tStorageSessionSpecReaderWithLock reader(session, status);
            reader.appendAllChannelSpecifications(specifications, status);
            std::vector<std::string> names;
            for (const auto& specification : specifications) names.push_back(specification.getNameRef().toUTF8());
            return names;
         }
         // Returns a copy, so the result can be compared after the store was replaced. The name is
         // matched by its exact bytes, "a" is not "A", and a name that is not there gives a
         // default specification, not an error.
         tChannelSpecification specification(const std::string& name)
         {
            tChannelSpecificationVector specifications;
            tStorageSessionSpecReaderWithLock reader(session, status);
            reader.appendAllChannelSpecifications(specifications, status);
            for (const auto& specification : specifications)
            {
               if (specification.getNameRef().toUTF8() == name) return specification;
            }
            return tChannelSpecification();
         }
         // Shared by the constructor and the reading methods, so a failure from an earlier call
         // can still be in it when a later one runs.
         tStatus2 status;
         iStorageSession* session = nullptr;
      };

      // Pastes the text between the brackets of the channel list as it is, so several channels
      // need their own commas. The device D is the one object of the store.
      std::string storeWith(const std::string& channels)
      {
         return R"({ "objects": [ { "class": "device", "name": "D" } ], "channels": [ )" + channels + " ] }";
      }

      const std::string kOneChannel = R"({ "name": "A", "type": "analogInput", "device": "D" })";

      using tStoreTest = tTarvexTest;

      TEST_F(tStoreTest, findsStorageObjectsOfEveryClassAndTheirAttributes)
      {
         struct tCase
         {
            uint32_t storageClass;
            const char* object;
            uint32_t attribute;
            const char* text;     // expected text, or null when the attribute is missing
         };
         // Mod3 is the row for a missing attribute: the module is found, but it names no carrier.
         // The two rows for kStorageAttributeUnavailable expect a number given as text, "0" or
         // "1".
         const tCase cases[] = {
            {kStorageClassDevice, "Dev1", kStorageAttributeProductType, "TVX-MIO Simulated Multifunction Device"},
            {kStorageClassModule, "Carrier1Mod1", kStorageAttributeCarrierDevice, "Carrier1"},
            {kStorageClassModule, "Mod3", kStorageAttributeCarrierDevice, nullptr},
            {kStorageClassConnector, "Dev1 Connector 0", kStorageAttributeConnectedDevice, "Dev1"},
            {kStorageClassAlias, "Remote Rack", kStorageAttributeAliasTarget, "Enclosure1"},
            {kStorageClassChassis, "Enclosure1", kStorageAttributeUnavailable, "0"},
            {kStorageClassDevice, "Dev3", kStorageAttributeUnavailable, "1"},
         };
         tSession session;
         ASSERT_NE(session.session, nullptr) << session.status.toString();
         tStorageSessionReaderWithLock reader(session.session, session.status);
         for (const tCase& c : cases)
         {
            // Fresh for each row, so that the missing attribute expected of Mod3 does not fail the
            // rows after it.
            tStatus2 status;
            const tSSGUID guid = reader.getObjectGUIDFromName(c.storageClass, wide(c.object), status);
            // The identifier is used for the attribute below, so the test ends here when the
            // lookup failed.
            ASSERT_EQ(status.getCode(), 0) << c.object;
            EXPECT_FALSE(guid.isZero());
            tCaseInsensitiveBasicString text;
            reader.getAttributeString(guid, c.attribute, text, status);
            if (c.text == nullptr)
            {
               EXPECT_EQ(status.getCode(), kStatusStorageAttributeMissing) << c.object;
            }
            else
            {
               EXPECT_EQ(text.toUTF8(), c.text) << c.object;
            }
         }

         // An accessory names its device through its parent.
         tStatus2 status;
         // Two steps lead to the device: from TB1 to its parent, then to the connected device that
         // the parent names, Dev1.
         const tSSGUID accessory = reader.getObjectGUIDFromName(kStorageClassAccessory, wide("TB1"), status);
         const tSSGUID parent = reader.getParent(accessory, status);
         tCaseInsensitiveBasicString device;
         reader.getAttributeString(parent, kStorageAttributeConnectedDevice, device, status);
         EXPECT_EQ(device.toUTF8(), "Dev1");
         // The table read this attribute of Dev3 as the text "1"; here the same value comes back
         // as the number 1.
         EXPECT_EQ(reader.getAttributeU32(reader.getObjectGUIDFromName(kStorageClassDevice, wide("Dev3"), status),
                                          kStorageAttributeUnavailable, status),
                   1u);
         // The status went through each call since the accessory lookup, so this one check covers
         // them together. It also shows that the code expected below comes from the last
         // getParent.
         EXPECT_EQ(status.getCode(), 0) << status.toString();
         reader.getParent(parent, status);
         EXPECT_EQ(status.getCode(), kStatusStorageObjectHasNoParent);
      }

      // A failed lookup gives a zero identifier and a code. Once the status is cleared, the same
      // reader and status serve for the next lookup.
      TEST_F(tStoreTest, looksNamesUpWithoutRegardToCaseAndFailsClearably)
      {
         tSession session;
         tStorageSessionReaderWithLock reader(session.session, session.status);
         tStatus2 status;
         const tSSGUID exact = reader.getObjectGUIDFromName(kStorageClassDevice, wide("Dev1"), status);
         EXPECT_EQ(reader.getObjectGUIDFromName(kStorageClassDevice, wide("DEV1"), status), exact);
         // The counterpart to the line above: another device has another identifier, so the
         // equality of Dev1 and DEV1 means something.
         EXPECT_NE(reader.getObjectGUIDFromName(kStorageClassDevice, wide("Carrier1"), status), exact);
         EXPECT_EQ(status.getCode(), 0);

         // Dev1 exists, but as a device. The class is part of the lookup, so the name alone does
         // not find it.
         EXPECT_TRUE(reader.getObjectGUIDFromName(kStorageClassModule, wide("Dev1"), status).isZero()) << "wrong class";
         EXPECT_EQ(status.getCode(), kStatusStorageObjectNotFound);
         status.clear();
         EXPECT_FALSE(reader.getObjectGUIDFromName(kStorageClassModule, wide("Mod3"), status).isZero());
      }

      TEST_F(tStoreTest, identifiersStayTheSameAcrossSessions)
      {
         // Declared outside the block, so that the value outlives the session it was read from.
         tSSGUID first;
         {
            tSession session;
            tStorageSessionReaderWithLock reader(session.session, session.status);
            first = reader.getObjectGUIDFromName(kStorageClassDevice, wide("Dev1"), session.status);
         }
         // The text is the same but the store is put in anew, so an identifier made up at each
         // load would differ below.
         nTesting::replaceSystemStore(nTesting::defaultSystemStoreText().c_str());
         tSession again;
         tStorageSessionReaderWithLock reader(again.session, again.status);
         EXPECT_EQ(reader.getObjectGUIDFromName(kStorageClassDevice, wide("Dev1"), again.status), first);
      }

      TEST_F(tStoreTest, givesChannelSpecificationsInStoreOrder)
      {
         // B stands before A, so a list sorted by name would fail the comparison.
         nTesting::replaceSystemStore(storeWith(R"({ "name": "B", "type": "analogOutput", "device": "D", "units": "mA" },
            { "name": "A", "type": "digitalInput", "device": "D", "global": false, "verified": false })")
                                         .c_str());
         tSession session;
         EXPECT_EQ(session.channelNames(), (std::vector<std::string>{"B", "A"}));
         nTesting::replaceSystemStore(storeWith(R"({ "name": "D\u00e9bit \ud834\udd1e", "type": "analogInput", "device": "D" })").c_str());
         // In UTF-8 the first becomes the two bytes c3 a9 and the second the four bytes f0 9d 84
         // 9e. The literal is split before "bit" because b is a hexadecimal digit and would
         // otherwise be read as part of the \xa9 escape.
         EXPECT_EQ(tSession().channelNames(), (std::vector<std::string>{"D\xc3\xa9" "bit \xf0\x9d\x84\x9e"})) << "names beyond ASCII";
         nTesting::replaceSystemStore(storeWith(R"({ "name": "B", "type": "analogOutput", "device": "D", "units": "mA" },
            { "name": "A", "type": "digitalInput", "device": "D", "global": false, "verified": false })")
                                         .c_str());
         tSession again;
         const tChannelSpecification b = again.specification("B");
         tStatus2 status;
         EXPECT_EQ(b.getChannelType(status), kChannelTypeAnalogOutput);
         EXPECT_EQ(b.getEndpointDeviceIdentifierRef().toUTF8(), "D");
         EXPECT_EQ(b.getUnitsRef().toUTF8(), "mA");
         // The text of B has neither "global" nor "verified", so this checks that both count as
         // true when left out.
         EXPECT_TRUE(b.isGlobal(status) && b.wasVerified(status));
         const tChannelSpecification a = again.specification("A");
         // Joined by "or", so that both have to be false, as the text of A says.
         EXPECT_FALSE(a.isGlobal(status) || a.wasVerified(status));
         EXPECT_EQ(status.getCode(), 0);

         tChannelSpecification empty;
         // A default specification has no channel type: the getter answers 0 and puts a negative
         // code into the status, which was checked to be 0 just before.
         EXPECT_EQ(empty.getChannelType(status), 0);
         EXPECT_LT(status.getCode(), 0);
      }

      TEST_F(tStoreTest, specificationsDifferWhenAnythingAboutTheChannelChanged)
      {
         const std::string base = R"({ "name": "A", "type": "analogInput", "device": "D", "min": -5 })";
         // Each row changes one thing against the base: the minimum, the units, the device, the
         // type, and the letter case of the name. D2 is not among the store's objects, and the
         // channel is still listed.
         const std::string changes[] = {
            R"({ "name": "A", "type": "analogInput", "device": "D", "min": -4 })",
            R"({ "name": "A", "type": "analogInput", "device": "D", "min": -5, "units": "mV" })",
            R"({ "name": "A", "type": "analogInput", "device": "D2", "min": -5 })",
            R"({ "name": "A", "type": "analogOutput", "device": "D", "min": -5 })",
            R"({ "name": "a", "type": "analogInput", "device": "D", "min": -5 })",
         };
         nTesting::replaceSystemStore(storeWith(base).c_str());
         tSession before;
         // A copy, kept while the store is replaced again and again below.
         const tChannelSpecification original = before.specification("A");
         nTesting::replaceSystemStore(storeWith(base).c_str());
         tSession same;
         // The store was replaced by the same text, so equality has to rest on what the channel
         // says and not on which load it came from.
         EXPECT_TRUE(same.specification("A") == original) << "an unchanged channel stays equal";
         for (const std::string& change : changes)
         {
            nTesting::replaceSystemStore(storeWith(change).c_str());
            tSession after;
            tChannelSpecificationVector specifications;
            tStorageSessionSpecReaderWithLock reader(after.session, after.status);
            reader.appendAllChannelSpecifications(specifications, after.status);
            // Taken by position, because the last row renames the channel to "a", which the exact
            // match of specification("A") would not find.
            ASSERT_EQ(specifications.size(), 1u);
            // Uses != where the unchanged channel was checked with ==, so both operators are
            // covered.
            EXPECT_TRUE(specifications[0] != original) << change;
         }
      }

      TEST_F(tStoreTest, changeNumbersFollowTheStore)
      {
         // The fixture has just reset the framework, so no replacement has happened yet. The
         // temporary session is released at the end of the statement, as are the others in this
         // test.
         EXPECT_EQ(tSession().changeNumber(), 0u) << "the embedded store";
         nTesting::replaceSystemStore(storeWith(kOneChannel).c_str());
         const uint64_t replaced = tSession().changeNumber();
         // The same text once more: the number counts replacements, not differences in content.
         nTesting::replaceSystemStore(storeWith(kOneChannel).c_str());
         const uint64_t again = tSession().changeNumber();
         EXPECT_NE(replaced, 0u);
         EXPECT_NE(again, replaced) << "every replacement bumps the number";
         EXPECT_EQ(tSession().changeNumber(), again) << "an unchanged store keeps its number";
      }

      TEST_F(tStoreTest, anEditedFileGetsANewNumberWhileOldSessionsKeepTheirSnapshot)
      {
         const std::string path = writeScratchFile("system.json", storeWith(kOneChannel));
         nSettings::setSystemStorePath(path.c_str());
         // Stays open to the end of the test, across the edits of the file.
         tSession old;
         ASSERT_NE(old.session, nullptr) << old.status.toString();
         const uint64_t first = old.changeNumber();
         // A second session on the untouched file shares the number, so the change seen after the
         // edit is due to the edit.
         EXPECT_EQ(tSession().changeNumber(), first);

         // Written to the same path without telling the framework; the next session has to notice
         // by itself.
         writeScratchFile("system.json", storeWith(kOneChannel + R"(, { "name": "B", "type": "analogInput", "device": "D" })"));
         tSession edited;
         EXPECT_NE(edited.changeNumber(), first);
         EXPECT_EQ(edited.channelNames(), (std::vector<std::string>{"A", "B"}));
         // The old session still lists A alone and keeps its number, although a newer session
         // already sees B.
         EXPECT_EQ(old.channelNames(), (std::vector<std::string>{"A"}));
         EXPECT_EQ(old.changeNumber(), first);

         // The same size and text, written again, is still a change of the file.
         writeScratchFile("system.json", storeWith(kOneChannel + R"(, { "name": "C", "type": "analogInput", "device": "D" })"));
         // C takes the place of B, so the file is as long as before and its length alone would not
         // show the edit.
         const uint64_t third = tSession().changeNumber();
         EXPECT_NE(third, edited.changeNumber());
      }

      TEST_F(tStoreTest, aProjectURLIsAPathOrAFileURL)
      {
         // The blank in the file name makes the plain path and its URL differ, since the URL has
         // to write it as %20.
         const std::string path = writeScratchFile("my project.json", storeWith(R"({ "name": "Project Input", "type": "analogInput",
            "device": "Dev1", "physicalChannel": "Dev1/ai12", "signal": { "model": "constant", "value": 4.5 } })"));
         std::string url = "file://";
         if (path[0] != '/') url += "/";
         for (char c : path) url += c == ' ' ? std::string("%20") : std::string(1, c);
         // The host may be "localhost", in any letter case.
         const std::string atLocalhost = "file://LOCALHOST" + url.substr(7);
         for (const std::string& location : {path, url, atLocalhost})
         {
            tSession session{tURL(wide(location))};
            ASSERT_NE(session.session, nullptr) << location << ": " << session.status.toString();
            EXPECT_EQ(session.channelNames(), (std::vector<std::string>{"Project Input"}));
         }

         // A task of the project finds the project's channels, then the system's.
         tTestTask task("Project Input, Supply Voltage", url);
         // This covers the creation alone. The constructor drops the code of adding the channels,
         // so it is the read below that shows both were added.
         ASSERT_EQ(task.creation.getCode(), 0) << task.creation.toString();
         tStatus2 status;
         // 4.5 is the constant of the project's channel and 5.0 comes from Supply Voltage, which
         // only the system store has; the values stand in the order of the channel list.
         EXPECT_EQ(readF64(task.task, 2, status), (std::vector<double>{4.5, 5.0}));
         // Made without a project URL, so the channel of the project is unknown to it.
         tTestTask outside;
         EXPECT_EQ(outside.add("Project Input"), kStatusGlobalChannelNotFound);
      }

      TEST_F(tStoreTest, aURLThatNamesNoLocalFileIsRefused)
      {
         // In the percent-encoded row %2F decodes to a slash, so the path begins with several
         // slashes just like the share in the row before. A check made before decoding would miss
         // it.
         const char* const refused[] = {
            "file://otherhost/share/store.json",   // another host
            "file://localhostx/store.json",        // not quite this machine
            "//otherhost/share/store.json",        // a network share, as a path
            "\\\\otherhost\\share\\store.json",
            "file:////otherhost/share/store.json", // the share after an empty host
            "file:///%2F/otherhost/store.json",    // the same, percent-encoded
            "file:///folder/store%00.json",        // a zero byte inside the path
            "file://localhost",                    // no path at all
         };
         for (const char* location : refused)
         {
            tSession session{tURL(wide(location))};
            EXPECT_EQ(session.session, nullptr) << location;
            EXPECT_EQ(session.status.getCode(), kStatusStoreURLNotLocal) << location;
            tStatus2 status;
            // Asks the URL directly, with a status of its own, so the refusal is shown to come
            // from the URL and not only from opening a session.
            EXPECT_FALSE(tURL(wide(location)).namesLocalStore(status)) << location;
            EXPECT_EQ(status.getCode(), kStatusStoreURLNotLocal) << location;
         }
         tStatus2 status;
         EXPECT_TRUE(tURL().namesLocalStore(status)) << "the system store";
         // The test creates neither this file nor the next: the question is about the form of the
         // URL, not about whether a store is there.
         EXPECT_TRUE(tURL(wide("file:///folder/store.json")).namesLocalStore(status));
         EXPECT_TRUE(tURL(wide("folder/store.json")).namesLocalStore(status));
         EXPECT_EQ(status.getCode(), 0);
      }

      TEST_F(tStoreTest, anUnreadableOrInvalidStoreIsRefused)
      {
         // A local path with nothing behind it passes the check of the URL and fails later, with a
         // code different from that of a store with bad content.
         tSession missing{tURL(wide(scratchFolder() + "missing.json"))};
         EXPECT_EQ(missing.session, nullptr);
         EXPECT_EQ(missing.status.getCode(), kStatusStoreNotReadable);

         struct tCase
         {
            const char* text;
            // A word that the description has to contain, so that the message points at the faulty
            // part.
            const char* mentions;
         };
         // The rows fail at different depths: the JSON itself, a channel without a device, an
         // unknown type, and two links between objects. "D" and "d" clash because names are
         // compared without regard to case, and "nowhere" names no object.
         const tCase cases[] = {
            {"{ not json", "parse"},
            {R"({ "channels": [ { "name": "A", "type": "analogInput" } ] })", "device"},
            {R"({ "channels": [ { "name": "A", "type": "sideways", "device": "D" } ] })", "type"},
            {R"({ "objects": [ { "class": "device", "name": "D" }, { "class": "device", "name": "d" } ] })", "name"},
            {R"({ "objects": [ { "class": "accessory", "name": "T", "parent": "nowhere" } ] })", "parent"},
         };
         for (const tCase& c : cases)
         {
            // All rows go through the same file name, so each session has to read the new content.
            tSession invalid{tURL(wide(writeScratchFile("invalid.json", c.text)))};
            EXPECT_EQ(invalid.status.getCode(), kStatusStoreInvalid) << c.text;
            EXPECT_NE(std::string(invalid.status.getDescription()).find(c.mentions), std::string::npos)
               << invalid.status.getDescription();
         }
      }

      TEST_F(tStoreTest, theCacheKeepsOnlySessionsThatAreHeld)
      {
         tStatus2 status;
         {
            tSession held;
            // Clearing leaves the one session that is still held, hence 1. After the block has
            // released it, the same call gives 0.
            EXPECT_EQ(tStorageSessionBuilderAndBroker::clearCacheAndGetReferenceCount(status), 1u);
         }
         EXPECT_EQ(tStorageSessionBuilderAndBroker::clearCacheAndGetReferenceCount(status), 0u);
      }

      TEST_F(tStoreTest, theDocumentedExamplesAreStoresAndTheDefaultMatchesTheEmbeddedOne)
      {
         // The folder comes from a macro of the build, so the test reads the documentation's own
         // files and not copies.
         const std::string folder = TARVEX_DOCS_EXAMPLES;
         for (const char* name : {"default-store.json", "project-store.json", "topology-store.json"})
         {
            tSession session{tURL(wide(folder + "/" + name))};
            EXPECT_NE(session.session, nullptr) << name << ": " << session.status.toString();
            EXPECT_FALSE(session.channelNames().empty()) << name;
         }
         // Opened as binary so that line ends are not translated, since the text is compared byte
         // for byte.
         std::ifstream file(folder + "/default-store.json", std::ios::binary);
         // The extra parentheses around the first iterator keep the line from being read as the
         // declaration of a function.
         const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
         EXPECT_EQ(text, nTesting::defaultSystemStoreText()) << "docs/examples/default-store.json is a copy of the embedded store";
      }

      TEST_F(tStoreTest, theSettingsFileNamesTheSystemStore)
      {
         writeScratchFile("stores/plant.json", storeWith(kOneChannel));
         const std::string settings = writeScratchFile("tarvex.json", R"({ "systemStore": "stores/plant.json" })");
         ASSERT_TRUE(nSettings::loadSettingsFile(settings.c_str()));
         // A relative path counts from the folder of the settings file, not from the working
         // directory.
         EXPECT_EQ(nSettings::getSystemStorePath(), scratchFolder() + "stores/plant.json");
         EXPECT_EQ(tSession().channelNames(), (std::vector<std::string>{"A"}));
         EXPECT_FALSE(nSettings::loadSettingsFile((scratchFolder() + "none.json").c_str()));
      }
   }
}
