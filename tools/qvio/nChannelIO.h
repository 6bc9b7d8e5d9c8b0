// Reading and writing one channel of any kind through the facade, with the
// value as the command line gives it and as the tool prints it:
//   analog        one number, with the channel's units
//   digital       its lines (line 0 first) and the number they pack into
//                 (line 0 the least significant bit)
//   counter input one number
//   counter output the pulse pair of its data type: duty cycle and
//                 frequency, high and low time, or high and low ticks
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvsrvru/tIOManager.h"
#include "tCatalogue.h"

namespace nQVIO::nChannelIO
{
   struct tValue
   {
      std::vector<double> numbers;   // analog and counter input: one; counter output: the pair
      std::vector<uint8_t> lines;    // digital: one byte (0 or 1) per line
   };

   // What a write to the channel is given: one number (analog), the packed
   // lines as a number, 0x... or 0b... (digital; "lines" instead takes a
   // string of 0 and 1, line 0 first), or two numbers (counter output).
   // Returns false with a message naming the problem.
   bool parseWrite(const tChannel& channel, const std::vector<std::string>& words, bool asLines, tValue& value,
                   std::string& problem);
   // The words of --write NAME=VALUE: VALUE split at commas.
   std::vector<std::string> splitValue(const std::string& text);

   // Adds the channel in its catalogue data type; callback may be null.
   void add(nQVSRVR100::tIOManager& manager, const tChannel& channel, nQVSRVR100::tItemHandle& handle,
            nQVSRVR100::iItemCallback* callback, tStatus2& status);

   // Adds the channel (kept in handle, so that the value stays) and writes
   // the value; the packed number of a digital write is spread over the
   // channel's lines.
   void write(nQVSRVR100::tIOManager& manager, const tChannel& channel, const tValue& value,
              nQVSRVR100::tItemHandle& handle, tStatus2& status);

   // Reads the added channel's value once it is in its driver task (an
   // input joins it at the next batch), waiting at most timeout seconds.
   void read(nQVSRVR100::tIOManager& manager, const tChannel& channel, nQVSRVR100::tItemHandle& handle,
             double timeout, tValue& value, tStatus2& status);

   // The value as the tool prints it ("2.500000 V", "lines 1011 = 13 (0xd)",
   // "duty cycle 0.25, frequency 1000 Hz").
   std::string format(const tChannel& channel, const tValue& value);
   // A value delivered to a callback, in the same form.
   bool fromCallback(const tChannel& channel, nQVSRVR100::tItemDataType dataType, const void* data, uint32_t count,
                     tValue& value);
}
