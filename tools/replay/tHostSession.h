// tHostSession: the host that qvreplay runs, recording or replaying. It uses
// the library through its facade only, on a simulated clock that it steps
// itself (so that a session of minutes replays in moments, and recording and
// replaying see the same polls), and prints every value and error its items'
// callbacks see, one line each, with the simulated time:
//
//      1.300 s  Sine                 2.54963
//      2.000 s  Sine                 error -200279: <description>
//
// Host calls that fail are printed too and counted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/services/tManualClock.h"
#include "qvsrvru/tIOManager.h"

namespace nQVReplay
{
   class tHostSession
   {
   public:
      // Installs the simulated clock; the destructor releases the library
      // (when release has not) and puts the system clock back.
      explicit tHostSession(std::ostream& out);
      ~tHostSession();
      tHostSession(const tHostSession&) = delete;
      tHostSession& operator=(const tHostSession&) = delete;

      // Obtains the library and reads the catalogue; false when it fails.
      bool open();
      // The catalogue's channels with their data types (GetZEBItems).
      std::map<std::string, nQVSRVR100::tItemDataType> listCatalogue();
      void addItem(const std::string& name, nQVSRVR100::tItemDataType dataType);
      // A digital item given one value takes its lines from the value's bits.
      void write(const std::string& name, nQVSRVR100::tItemDataType dataType, const std::vector<double>& values);
      void readBack(const std::string& name, nQVSRVR100::tItemDataType dataType);
      void setPollingRate(double hertz);
      // Advances the clock and lets the library's threads run.
      void step(uint32_t milliseconds);
      void release();

      double seconds() noexcept;   // simulated time since the session began
      uint32_t failures() const noexcept { return _failures; }
      void print(const std::string& line);
      void printValue(const std::string& item, nQVSRVR100::tItemDataType dataType, const void* data, uint32_t count,
                      const tStatus2& status);

   private:
      class tCallback;
      struct tItem
      {
         nQVSRVR100::tItemHandle handle;
         std::unique_ptr<tCallback> callback;
      };

      bool check(const std::string& what, const tStatus2& status);
      tItem* find(const std::string& name);

      std::ostream& _out;
      std::mutex _printing;
      nPAL::tManualClock _clock;
      uint64_t _start;
      nQVSRVR100::tIOManager* _io = nullptr;
      std::map<std::string, tItem> _items;
      uint32_t _failures = 0;
   };
}
