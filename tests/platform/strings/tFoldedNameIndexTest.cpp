#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings/tFoldedNameIndex.h"

namespace
{
   bool sameIgnoringCase(std::u16string_view a, std::u16string_view b)
   {
      return nPAL::compareIgnoringCase(a.data(), a.size(), b.data(), b.size()) == 0;
   }

   // Names that differ only in case share a hash: the index must give the
   // first of them in list order that the caller accepts, as a walk from the
   // front would, also once entries have gone.
   TEST(tFoldedNameIndexTest, findsTheFirstAcceptedPositionAsAWalkWouldAfterRemovals)
   {
      const std::array<std::u16string_view, 5> names{u"Dev1/ai0", u"Dev1/ai1", u"DEV1/AI0", u"dev1/ai0", u"Dev1/ai2"};
      nPAL::tFoldedNameIndex index;
      for (uint32_t position : {3u, 0u, 4u, 2u, 1u}) index.add(names[position], position);
      const auto first = [&](std::u16string_view name, bool exact) {
         return index.findFirst(name, [&](uint32_t position) {
            return exact ? names[position] == name : sameIgnoringCase(names[position], name);
         });
      };
      EXPECT_EQ(first(u"dev1/AI0", false), 0u);
      EXPECT_EQ(first(u"dev1/ai0", true), 3u);
      EXPECT_EQ(first(u"dev1/AI0", true), nPAL::tFoldedNameIndex::kNone);
      EXPECT_EQ(first(u"Dev1/ai9", false), nPAL::tFoldedNameIndex::kNone);

      index.remove(u"dev1/ai0", 0);   // any letter case finds the entry
      index.remove(u"Dev1/ai0", 1);   // not an entry of that name: nothing goes
      EXPECT_EQ(index.size(), 4u);
      EXPECT_EQ(first(u"DEV1/ai0", false), 2u);
      EXPECT_EQ(first(u"dev1/ai1", false), 1u);
      index.removeKey(nPAL::tFoldedNameIndex::keyOf(u"Dev1/AI0"), 2);
      EXPECT_EQ(first(u"Dev1/ai0", false), 3u);
   }

   // Positions that are the objects' addresses give the first object in
   // address order, which is the order of a set of pointers.
   TEST(tFoldedNameIndexTest, pointerPositionsGiveTheFirstInAddressOrder)
   {
      struct tEntry
      {
         std::u16string_view name;
      };
      std::array<tEntry, 3> entries{tEntry{u"Dev1/ao0"}, tEntry{u"DEV1/AO0"}, tEntry{u"dev1/ao0"}};
      nPAL::tBasicFoldedNameIndex<tEntry*> index;
      for (size_t i : {2u, 0u, 1u}) index.add(entries[i].name, &entries[i]);
      const auto any = [](tEntry*) { return true; };
      EXPECT_EQ(index.findFirst(u"dev1/AO0", any), &entries[0]);
      index.remove(entries[0].name, &entries[0]);
      EXPECT_EQ(index.findFirst(u"dev1/AO0", any), &entries[1]);
      EXPECT_EQ(index.findFirst(u"dev1/AO0", [&](tEntry* entry) { return entry != &entries[1]; }), &entries[2]);
      index.clear();
      EXPECT_EQ(index.findFirst(u"dev1/AO0", any), nullptr);
   }

   // Many entries, a part of them in another letter case, with removals
   // spread over the array the index keeps (it moves entries back to fill a
   // gap): every look-up still finds what a walk over the remaining entries
   // finds, and a look-up of a removed name finds nothing.
   TEST(tFoldedNameIndexTest, agreesWithAWalkWhileEntriesComeAndGo)
   {
      std::vector<std::u16string> names;
      for (uint32_t i = 0; i < 1500; ++i)
      {
         const std::string text = (i % 7 == 0 ? "DEV1/AI" : "Dev1/ai") + std::to_string(i % 1000);
         names.emplace_back(text.begin(), text.end());
      }
      std::vector<bool> present(names.size(), false);
      nPAL::tFoldedNameIndex index;
      for (uint32_t i = 0; i < names.size(); ++i)
      {
         const uint32_t position = (i * 1237) % names.size();   // all of them, scrambled
         index.add(names[position], position);
         present[position] = true;
      }
      for (uint32_t position = 0; position < names.size(); position += 3)
      {
         index.remove(names[position], position);
         present[position] = false;
      }
      for (const std::u16string& name : names)
      {
         uint32_t walked = nPAL::tFoldedNameIndex::kNone;
         for (uint32_t position = 0; position < names.size() && walked == nPAL::tFoldedNameIndex::kNone; ++position)
         {
            if (present[position] && sameIgnoringCase(names[position], name)) walked = position;
         }
         const uint32_t found =
            index.findFirst(name, [&](uint32_t position) { return sameIgnoringCase(names[position], name); });
         ASSERT_EQ(found, walked) << std::string(name.begin(), name.end());
      }
      EXPECT_EQ(index.size(), names.size() - (names.size() + 2) / 3);
   }
}
