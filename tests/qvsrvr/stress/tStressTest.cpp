// The library under a host that does everything at once, on the real clock:
// eight host threads add, use and remove items of every kind of the embedded
// store (sharing some, removing some through their callbacks), refresh and
// list the catalogues and change the polling rate, while a peer announces and
// withdraws a project over loopback. Callbacks re-enter the facade. It checks
// that nothing calls a callback once its RemoveItem returned, that handles of
// items that went answer -225501, that the run ends (a watchdog aborts a
// deadlock), and, under the sanitizers, that memory grows only by the
// tombstones of the items that went (and that nothing leaks, which the leak
// checker sees at exit).
//
// It runs QV_STRESS_SECONDS seconds (20 unless set), e.g.
//   QV_STRESS_SECONDS=600 build/linux-tsan/bin/qvsrvr_stress_tests
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/tTestEnvironment.h"
#include "platform/rpc/tRPCClient.h"
#include "platform/rpc/tRPCServer.h"
#include "platform/rpc/tRPCServerSettings.h"
#include "qvsrvr/projectlink/tProjectURLSocket.h"
#include "qvsrvr/projectlink/tProjectURLSocketListener.h"
#include "qvsrvr/registry/nProcessSettings.h"
#include "qvsrvr/registry/tIOManagerImpl.h"
#include "qvsrvru/tIOManager.h"
#include "qvsrvru/tarvex/nTarvexTesting.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' count of the bytes the process has allocated and not freed
// (declared here: not every compiler installs the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define QV_STRESS_MEASURES_MEMORY 1
#endif

namespace
{
   using namespace nQVSRVR100;
   using tClock = std::chrono::steady_clock;

   constexpr int kHostThreads = 8;

   // The project the peer announces and withdraws: channels of a device that
   // the store's own channels do not use.
   const char* const kProject = R"({"channels": [
      {"name": "Proj/level", "type": "analogInput", "device": "Dev3", "physicalChannel": "Dev3/ai0",
       "signal": {"model": "constant", "value": 3}},
      {"name": "Proj/valve", "type": "analogOutput", "device": "Dev3", "physicalChannel": "Dev3/ao0"},
      {"name": "Proj/lamp", "type": "digitalOutput", "device": "Dev3", "physicalChannel": "Dev3/port0", "lines": 2}]})";

   struct tChannel
   {
      std::u16string name;
      tItemDataType type;
   };

   std::atomic<uint64_t> gProgress{0};           // every finished operation of any thread
   std::atomic<uint64_t> gLateCalls{0};          // callbacks after their RemoveItem returned
   std::atomic<uint64_t> gBadData{0};            // notifications whose data and count disagree
   std::atomic<uint64_t> gStaleHandleAnswers{0}; // a handle of an item that went did not answer -225501
   std::atomic<uint64_t> gRemovals{0};
   std::atomic<uint64_t> gCalls{0};
   // The longest operation of the hosts, in microseconds, and which it was
   // (printed, not checked: a host may ask for waits, a counter read waits).
   std::atomic<uint64_t> gLongest{0};
   std::atomic<int> gLongestOperation{-1};

   const std::vector<unsigned short> wide(const std::u16string& text)
   {
      std::vector<unsigned short> units(text.begin(), text.end());
      units.push_back(0);
      return units;
   }

   const std::u16string kSideChannel = u"Valve Position";

   // The host's callback: checks what it hears and, as chosen when it was
   // made, calls the facade back.
   class tCheckedCallback final : public iItemCallback
   {
   public:
      enum class tReaction : uint32_t
      {
         kNone,
         kReadOwn,
         kInstancePair,
         kAddAndRemoveSide,
         kRemoveOwn,
      };

      tCheckedCallback(tIOManager* io, tReaction reaction) noexcept : _io(io), _reaction(reaction) {}

      void setItem(tItem* item) noexcept { _item.store(item); }
      void markRemoved() noexcept { _removed.store(true); }

      void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2&) override
      {
         gCalls.fetch_add(1, std::memory_order_relaxed);
         if (_removed.load()) gLateCalls.fetch_add(1);
         if ((data == nullptr) != (count == 0) || count > 64 || (dataType == kItemDataTypeStatusOnly && data != nullptr))
         {
            gBadData.fetch_add(1);
         }
         if (_reacted.exchange(true)) return;
         tStatus2 status;
         tItemHandle own;
         own.item = _item.load();
         switch (_reaction)
         {
         case tReaction::kNone: break;
         case tReaction::kReadOwn:
            if (own.item != nullptr)
            {
               double values[2] = {};
               uint32_t room = 2;
               _io->ReadItem1DF64(own, values, room, status);
            }
            break;
         case tReaction::kInstancePair:
            tIOManager::getInstance(status);
            tIOManager::releaseInstance(status);
            break;
         case tReaction::kAddAndRemoveSide:
         {
            tItemHandle side;
            const auto name = wide(kSideChannel);
            _io->AddItem(name.data(), kItemDataTypeF64, side, nullptr, status);
            tStatus2 removal;
            if (side.item != nullptr) _io->RemoveItem(side, nullptr, removal);
            break;
         }
         case tReaction::kRemoveOwn:
            if (own.item != nullptr) _io->RemoveItem(own, nullptr, status);
            break;
         }
      }

   private:
      tIOManager* const _io;
      const tReaction _reaction;
      std::atomic<tItem*> _item{nullptr};
      std::atomic<bool> _removed{false};
      std::atomic<bool> _reacted{false};
   };

   template <class T>
   struct tCountingAdder final : iTarvexItemAdder<T>
   {
      void add(const T&, tStatus2&) override { ++added; }
      uint32_t added = 0;
   };

   struct tNameList final : iTarvexItemAdder<const unsigned short*>
   {
      void add(const unsigned short* const& name, tStatus2&) override
      {
         std::u16string text;
         for (const unsigned short* unit = name; *unit != 0; ++unit) text.push_back(static_cast<char16_t>(*unit));
         names.push_back(text);
      }
      std::vector<std::u16string> names;
   };
   struct tTypeList final : iTarvexItemAdder<tItemDataType>
   {
      void add(const tItemDataType& type, tStatus2&) override { types.push_back(type); }
      std::vector<tItemDataType> types;
   };

   // Reads the item with the call of its data type, then writes a value the
   // kind accepts (an input only stores it).
   void useItem(tIOManager* io, tItemHandle& handle, const tChannel& channel, std::mt19937& random)
   {
      tStatus2 status;
      double values[2] = {};
      uint32_t pair[2] = {100, 100};
      uint8_t lines[64] = {};
      uint32_t count = 2;
      switch (channel.type)
      {
      case kItemDataTypeF64:
      {
         io->ReadItemF64(handle, values[0], status);
         const double value = static_cast<double>(random() % 4);
         tStatus2 write;
         if (channel.name != u"Server Polling Rate") io->WriteItemF64(handle, value, write);
         break;
      }
      case kItemDataTypeBool:
      {
         bool on = false;
         io->ReadItemBool(handle, on, status);
         const bool next = (random() & 1) != 0;
         io->WriteItemBool(handle, next, status);
         break;
      }
      case kItemDataType1DU8:
      case kItemDataType1DBool:
      {
         tStatus2 elements;
         count = std::min<uint32_t>(handle.getNumElements(elements), 64);
         io->ReadItem1DBool(handle, reinterpret_cast<bool*>(lines), count, status);
         for (uint32_t line = 0; line < count; ++line) lines[line] = random() & 1;
         tStatus2 write;
         io->WriteItem1DBool(handle, reinterpret_cast<const bool*>(lines), count, write);
         break;
      }
      case kItemDataTypePulseTimeF64:
      case kItemDataTypePulseFrequencyF64:
      {
         io->ReadItem1DF64(handle, values, count, status);
         const double pulse[2] = {0.5, channel.type == kItemDataTypePulseTimeF64 ? 0.001 : 1000.0 + random() % 100};
         tStatus2 write;
         io->WriteItem1DF64(handle, pulse, 2, write);
         break;
      }
      case kItemDataType1DU32:
      {
         io->ReadItem1DU32(handle, pair, count, status);
         const uint32_t ticks[2] = {static_cast<uint32_t>(100 + random() % 50), 100};
         tStatus2 write;
         io->WriteItem1DU32(handle, ticks, 2, write);
         break;
      }
      default: break;
      }
   }

   // Callbacks removed recently stay alive for the check of late calls;
   // older ones are deleted, where the address sanitizer would see a late
   // call as a use after free.
   class tRecentlyRemoved
   {
   public:
      void keep(std::unique_ptr<tCheckedCallback> callback)
      {
         _ring[_next] = std::move(callback);
         _next = (_next + 1) % _ring.size();
      }

   private:
      std::array<std::unique_ptr<tCheckedCallback>, 256> _ring;
      size_t _next = 0;
   };

   class tHost
   {
   public:
      tHost(tIOManager* io, int index, const std::vector<tChannel>& channels)
         : _io(io), _channels(channels), _random(0x5eed0000u + static_cast<uint32_t>(index))
      {
      }

      void run(tClock::time_point end)
      {
         while (tClock::now() < end)
         {
            const uint32_t dice = _random() % 100;
            const int operation = dice < 25 ? 0 : dice < 50 ? 1 : dice < 70 ? 2 : dice < 78 ? 3 : dice < 86 ? 4 : dice < 94 ? 5 : 6;
            const tClock::time_point began = tClock::now();
            switch (operation)
            {
            case 0: add(); break;
            case 1: use(); break;
            case 2: removeOne(); break;
            case 3: refresh(); break;
            case 4: list(); break;
            case 5: instancePair(); break;
            default: changeRate(); break;
            }
            const auto took = static_cast<uint64_t>(
               std::chrono::duration_cast<std::chrono::microseconds>(tClock::now() - began).count());
            for (uint64_t longest = gLongest.load(); took > longest;)
            {
               if (gLongest.compare_exchange_weak(longest, took)) gLongestOperation = operation;
            }
            gProgress.fetch_add(1, std::memory_order_relaxed);
         }
         while (!_live.empty()) removeOne();
      }

   private:
      // An item this thread added, and a second handle of the same name.
      struct tLive
      {
         const tChannel* channel;
         tItemHandle handle;
         tItemHandle shared;
         bool sameItem;
         std::unique_ptr<tCheckedCallback> callback;
      };

      void add()
      {
         if (_live.size() >= 6) return;
         const tChannel& channel = _channels[_random() % _channels.size()];
         const auto name = wide(channel.name);
         const auto reaction = static_cast<tCheckedCallback::tReaction>(_random() % 5);
         tLive live{&channel, {}, {}, false, std::make_unique<tCheckedCallback>(_io, reaction)};
         tStatus2 status;
         _io->AddItem(name.data(), channel.type, live.handle, live.callback.get(), status);
         if (status.isFatal())
         {
            // Taken by another thread with a callback, a project not loaded,
            // a channel the driver refused meanwhile: nothing was added.
            return;
         }
         live.callback->setItem(live.handle.item);
         tStatus2 sharing;
         _io->AddItem(name.data(), channel.type, live.shared, nullptr, sharing);
         live.sameItem = sharing.isNotFatal() && live.shared.item == live.handle.item;
         _live.push_back(std::move(live));
      }

      void use()
      {
         if (_live.empty()) return;
         tLive& live = _live[_random() % _live.size()];
         useItem(_io, live.handle, *live.channel, _random);
      }

      void removeOne()
      {
         if (_live.empty()) return;
         const size_t index = _random() % _live.size();
         tLive live = std::move(_live[index]);
         _live.erase(_live.begin() + static_cast<std::ptrdiff_t>(index));
         tStatus2 removal;
         _io->RemoveItem(live.handle, nullptr, removal);
         live.callback->markRemoved();
         gRemovals.fetch_add(1, std::memory_order_relaxed);
         _recent.keep(std::move(live.callback));
         if (live.sameItem)
         {
            tStatus2 stale;
            double value = 0.0;
            _io->ReadItemF64(live.shared, value, stale);
            if (stale.getCode() != kStatusInvalidItemHandle) gStaleHandleAnswers.fetch_add(1);
            tStatus2 again;
            _io->RemoveItem(live.shared, nullptr, again);
         }
         else if (live.shared.item != nullptr)
         {
            tStatus2 other;
            _io->RemoveItem(live.shared, nullptr, other);
         }
      }

      void refresh()
      {
         tStatus2 status;
         if ((_random() & 1) != 0) _io->refreshZEBItemList(status);
         else _io->refreshProjectItemList(status);
      }

      void list()
      {
         tCountingAdder<const unsigned short*> names;
         tCountingAdder<tChannelType> types;
         tCountingAdder<tItemDataType> dataTypes;
         tStatus2 status;
         if ((_random() & 1) != 0) _io->GetZEBItems(names, types, dataTypes, status);
         else _io->GetProjectItems(names, types, dataTypes, status);
      }

      void instancePair()
      {
         tStatus2 status;
         tIOManager::getInstance(status);
         tIOManager::releaseInstance(status);
      }

      void changeRate()
      {
         const auto name = wide(u"Server Polling Rate");
         tItemHandle rate;
         tStatus2 status;
         _io->AddItem(name.data(), kItemDataTypeF64, rate, nullptr, status);
         const double hertz = 20.0 + static_cast<double>(_random() % 181);
         _io->WriteItemF64(rate, hertz, status);
         if ((_random() % 4) == 0)
         {
            tStatus2 removal;
            _io->RemoveItem(rate, nullptr, removal);
         }
      }

      tIOManager* const _io;
      const std::vector<tChannel>& _channels;
      std::mt19937 _random;
      std::vector<tLive> _live;
      tRecentlyRemoved _recent;
   };

   // Announces and withdraws the project over loopback, until the end.
   void runPeer(const std::u16string& url, tClock::time_point end)
   {
      const uint16_t port = nPAL::nTesting::boundRPCPort(tProjectURLSocketListener::kPort);
      ASSERT_NE(port, 0);
      nPAL::tRPCClient peer;
      int32_t code = 0;
      peer.connect("127.0.0.1", std::to_string(port).c_str(), tProjectURLSocketListener::kName, 0, &code);
      ASSERT_EQ(code, 0);
      std::vector<uint8_t> bytes;
      for (const char16_t unit : url)
      {
         bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
         bytes.push_back(static_cast<uint8_t>(unit >> 8));
      }
      uint8_t reply[512];
      for (uint32_t round = 0; tClock::now() < end; ++round)
      {
         int32_t result = 0;
         int32_t errorCode = 0;
         const uint32_t kind = round % 2 == 0 ? tProjectURLSocket::kRequestLoadProject
                                              : tProjectURLSocket::kRequestUnloadProject;
         peer.request(kind, bytes.data(), static_cast<uint32_t>(bytes.size()), reply, sizeof reply, result, 0,
                      &errorCode);
         EXPECT_EQ(errorCode, 0);
         gProgress.fetch_add(1, std::memory_order_relaxed);
         // Gives the hosts time to add the project's channels while it is loaded.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      peer.close();
   }

   uint64_t allocatedBytes()
   {
#ifdef QV_STRESS_MEASURES_MEMORY
      return __sanitizer_get_current_allocated_bytes();
#else
      return 0;
#endif
   }

   class tStressTest : public testing::Test
   {
   protected:
      void SetUp() override
      {
         nPAL::nTesting::useEphemeralRPCPorts(true);
         nPAL::tRPCServer::getSettings(savedSettings);
         nProcessSettings::resetForTesting();
         tIOManagerImpl::resetProcessStateForTesting();
         nTarvex::nTesting::resetAll();
         // Batches every 20 ms, so that analog inputs join while they are used.
         nProcessSettings::batchPeriod.store(20);
      }

      void TearDown() override
      {
         nPAL::nTesting::waitForRPCServerThreads();
         int32_t code = 0;
         nPAL::tRPCServer::setSettings(savedSettings, &code);
         nTarvex::nTesting::resetAll();
         nProcessSettings::resetForTesting();
      }

      nPAL::tRPCServerSettings savedSettings;
   };

   TEST_F(tStressTest, hostsThatDoEverythingAtOnceMeetNoFaultAndNoStall)
   {
      const char* configured = std::getenv("QV_STRESS_SECONDS");
      const int seconds = configured != nullptr && std::atoi(configured) > 0 ? std::atoi(configured) : 20;
      const nQVTest::tScratchFile project("qvstress-project", ".json", kProject);
      const std::u16string url(project.path().begin(), project.path().end());

      tStatus2 status;
      tIOManager* io = tIOManager::getInstance(status);
      ASSERT_NE(io, nullptr);
      tIOManagerImpl* registry = tProjectURLSocket::registryOf(*io);
      ASSERT_NE(registry, nullptr);
      io->refreshZEBItemList(status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();

      // Every channel of the store with its data type, the built-in item and
      // the project's channels.
      tNameList names;
      tCountingAdder<tChannelType> types;
      tTypeList dataTypes;
      io->GetZEBItems(names, types, dataTypes, status);
      ASSERT_EQ(status.getCode(), 0) << status.toString();
      std::vector<tChannel> channels;
      for (size_t i = 0; i < names.names.size(); ++i) channels.push_back({names.names[i], dataTypes.types[i]});
      channels.push_back({u"Proj/level", kItemDataTypeF64});
      channels.push_back({u"Proj/valve", kItemDataTypeF64});
      channels.push_back({u"Proj/lamp", kItemDataType1DBool});
      ASSERT_GT(channels.size(), 20u);

      const tClock::time_point start = tClock::now();
      const tClock::time_point end = start + std::chrono::seconds(seconds);
      std::atomic<bool> finished{false};
      // A deadlock stops all progress: the watchdog says where the run stood
      // and ends the process.
      std::thread watchdog([&] {
         uint64_t last = gProgress.load();
         auto lastChange = tClock::now();
         while (!finished.load())
         {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const uint64_t now = gProgress.load();
            if (now != last)
            {
               last = now;
               lastChange = tClock::now();
            }
            else if (tClock::now() - lastChange > std::chrono::seconds(90))
            {
               std::fprintf(stderr, "stress: no progress for 90 s after %llu operations: a deadlock\n",
                            static_cast<unsigned long long>(now));
               std::abort();
            }
         }
      });

      uint64_t bytesAtMiddle = 0;
      uint32_t retiredAtMiddle = 0;
      std::thread middle([&] {
         // Halfway, once the run has reached its steady state.
         std::this_thread::sleep_until(start + (end - start) / 2);
         bytesAtMiddle = allocatedBytes();
         retiredAtMiddle = registry->retiredItemCount();
      });
      std::thread peer([&] { runPeer(url, end); });
      std::vector<std::unique_ptr<tHost>> hosts;
      std::vector<std::thread> threads;
      for (int index = 0; index < kHostThreads; ++index) hosts.push_back(std::make_unique<tHost>(io, index, channels));
      for (const std::unique_ptr<tHost>& host : hosts) threads.emplace_back([&end, one = host.get()] { one->run(end); });
      for (std::thread& thread : threads) thread.join();
      peer.join();
      middle.join();
      // The callbacks kept for the check stay until the registry is gone.
      const uint64_t bytesAtEnd = allocatedBytes();
      const uint32_t retiredAtEnd = registry->retiredItemCount();
      tIOManager::releaseInstance(status);
      finished = true;
      watchdog.join();
      hosts.clear();

      static const char* const operations[] = {"an addition", "a use", "a removal", "a refresh", "a listing",
                                                "an instance pair", "a rate change"};
      std::printf("stress: %d s, %llu operations, %llu removals, %llu callbacks; the longest, %s, took %.1f ms\n",
                  seconds, static_cast<unsigned long long>(gProgress.load()),
                  static_cast<unsigned long long>(gRemovals.load()), static_cast<unsigned long long>(gCalls.load()),
                  gLongestOperation.load() >= 0 ? operations[gLongestOperation.load()] : "none",
                  static_cast<double>(gLongest.load()) / 1000.0);
      EXPECT_EQ(status.getCode(), 0) << status.toString();
      EXPECT_EQ(gLateCalls.load(), 0u) << "callbacks after their RemoveItem returned";
      EXPECT_EQ(gBadData.load(), 0u);
      EXPECT_EQ(gStaleHandleAnswers.load(), 0u) << "handles of items that went must answer -225501";
      EXPECT_GT(gRemovals.load(), 0u);
#ifdef QV_STRESS_MEASURES_MEMORY
      // Memory grows only by the tombstones of the items that went: a little
      // for each, and nothing for the polls, batches and callbacks meanwhile.
      const uint32_t retired = retiredAtEnd - retiredAtMiddle;
      const double grown = static_cast<double>(bytesAtEnd) - static_cast<double>(bytesAtMiddle);
      std::printf("stress: %u items went in the second half; memory grew by %.0f bytes (%.0f per item)\n", retired,
                  grown, retired != 0 ? grown / retired : 0.0);
      EXPECT_LT(grown, 512.0 * retired + 8.0 * 1024 * 1024);
#else
      (void)bytesAtMiddle;
      (void)retiredAtMiddle;
      (void)bytesAtEnd;
      (void)retiredAtEnd;
#endif
   }
}
