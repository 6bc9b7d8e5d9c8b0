// tSpyCall: the records of one captured call while it is being made: the
// function's name, when and on which thread it started, its parameters and
// its results as copies of the bytes handed over. Rendered as one JSON line
// when the call ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nSpyLog
{
   class tSpyCall
   {
   public:
      struct tRecord
      {
         uint32_t position = 0;
         std::string name;
         uint32_t typeCode = 0;
         uint32_t elementSize = 0;
         std::string bytes;   // total size bytes
      };

      tSpyCall(uint32_t sequence, std::string functionName, std::string time, uint32_t thread);

      void addParameter(tRecord record);
      void addResult(tRecord record);
      void setReturnValue(int32_t value, bool success) noexcept;

      // One line without its line feed. complete is false for a call that
      // was ended without its results.
      std::string render(bool complete) const;

   private:
      uint32_t _sequence;
      std::string _functionName;
      std::string _time;
      uint32_t _thread;
      std::vector<tRecord> _parameters;
      std::vector<tRecord> _results;
      bool _hasReturnValue = false;
      int32_t _returnValue = 0;
      bool _success = false;
   };
}
