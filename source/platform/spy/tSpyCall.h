// tSpyCall: the record of one captured call while it is being made and until
// its line is written: the function's name, when and on which thread it
// started, its number in its run, its parameters and results as copies of
// the bytes handed over, and its return value. The log keeps a fixed set of
// them and uses each again and again: its buffers keep the size they grew to,
// so that recording a call allocates nothing once they have grown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nSpyLog
{
   class tSpyCall
   {
   public:
      // Gives the buffers the room of a usual call.
      void prepare();

      // Starts the record of a call (its time in microseconds since 1970, UTC).
      void begin(uint32_t cookie, const char* functionName, int64_t startMicroseconds, uint32_t thread,
                 uint32_t sequence, uint64_t logRevision);
      void addRecord(bool result, uint32_t position, const void* address, uint32_t elementSize, uint32_t totalSize,
                     const char* name, uint32_t typeCode);
      void setReturnValue(int32_t value, bool success) noexcept;
      // complete is false for a call that was ended without its results.
      void end(bool complete) noexcept { _complete = complete; }

      uint32_t cookie() const noexcept { return _cookie; }
      uint64_t logRevision() const noexcept { return _logRevision; }

      // Appends the call's line, without its line feed: one JSON object whose
      // members are in the order of their names. order is room for the
      // records' order (kept by the caller, so that it is not allocated
      // again).
      void render(std::string& out, std::vector<uint32_t>& order) const;

   private:
      // A record in _data: this header, its name, then its bytes.
      struct tRecordHeader
      {
         uint32_t position;
         uint32_t typeCode;
         uint32_t elementSize;
         uint32_t size;
         uint32_t nameLength;
         uint32_t result;   // 1 for a result, 0 for a parameter
      };

      void renderRecords(std::string& out, std::vector<uint32_t>& order, bool results) const;

      uint32_t _cookie = 0;
      uint32_t _sequence = 0;
      uint32_t _thread = 0;
      int64_t _startMicroseconds = 0;
      uint64_t _logRevision = 0;
      size_t _functionNameLength = 0;
      std::string _data;   // the function's name, then the records
      bool _hasReturnValue = false;
      int32_t _returnValue = 0;
      bool _success = false;
      bool _complete = true;
   };

   // "YYYY-MM-DDThh:mm:ss.uuuuuuZ" of a time in microseconds since 1970, UTC.
   void appendTime(std::string& out, int64_t microseconds);
}
