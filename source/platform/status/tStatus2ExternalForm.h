// tStatus2ExternalForm: a status as another process receives it, read back
// from the bytes that tStatus2::writeExternal produced. A form that was cut
// short (the reply area was full) gives the fields that arrived whole.
// Inline, so that tools and tests read it in their own module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nPAL
{
   struct tStatus2ExternalForm
   {
      static constexpr uint32_t kFormat = 1;

      int32_t code = 0;
      std::string component;
      std::string sourceFile;
      int32_t line = 0;
      std::string description;
      std::vector<std::pair<uint32_t, uint32_t>> reportItems;   // kind, value
      bool complete = false;   // every field arrived

      // False when the bytes do not start with a form of format 1.
      bool read(const uint8_t* bytes, size_t size)
      {
         *this = tStatus2ExternalForm();
         tCursor cursor{bytes, size};
         uint32_t format = 0;
         if (!cursor.u32(format) || format != kFormat) return false;
         uint32_t value = 0;
         if (!cursor.u32(value)) return true;
         code = static_cast<int32_t>(value);
         if (!cursor.text(component) || !cursor.text(sourceFile) || !cursor.u32(value)) return true;
         line = static_cast<int32_t>(value);
         uint32_t count = 0;
         if (!cursor.text(description) || !cursor.u32(count)) return true;
         for (uint32_t i = 0; i < count; ++i)
         {
            uint32_t kind = 0;
            if (!cursor.u32(kind) || !cursor.u32(value)) return true;
            reportItems.emplace_back(kind, value);
         }
         complete = true;
         return true;
      }

   private:
      struct tCursor
      {
         const uint8_t* bytes;
         size_t left;

         bool u32(uint32_t& value)
         {
            if (left < 4) return false;
            value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
            bytes += 4;
            left -= 4;
            return true;
         }

         bool text(std::string& value)
         {
            uint32_t length = 0;
            if (!u32(length) || left < length) return false;
            value.assign(reinterpret_cast<const char*>(bytes), length);
            bytes += length;
            left -= length;
            return true;
         }
      };
   };
}
