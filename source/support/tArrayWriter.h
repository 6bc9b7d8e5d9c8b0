// tArrayWriter<unsigned char>: a fixed byte array that is filled from its
// start, one byte at a time, and never beyond its capacity.
#pragma once

#include <cstdint>

namespace nQVSRVR100
{
   template <class tElement>
   class tArrayWriter;

   template <>
   class tArrayWriter<unsigned char>
   {
   public:
      tArrayWriter(unsigned char* array, uint32_t capacity) noexcept : _array(array), _capacity(capacity) {}
      tArrayWriter(const tArrayWriter&) = delete;
      tArrayWriter& operator=(const tArrayWriter&) = delete;

      // Stores the byte and advances; false (nothing stored) when the array
      // is full.
      bool append(unsigned char byte) noexcept
      {
         if (_position >= _capacity) return false;
         _array[_position++] = byte;
         return true;
      }

      uint32_t position() const noexcept { return _position; }
      uint32_t capacity() const noexcept { return _capacity; }

   private:
      unsigned char* const _array;
      const uint32_t _capacity;
      uint32_t _position = 0;
   };
}
