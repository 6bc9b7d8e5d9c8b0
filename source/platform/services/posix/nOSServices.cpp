// POSIX implementation of the operating system services.
#include "platform/services/nOSServices.h"

#include "platform/strings/nUnicode.h"

#include <dlfcn.h>
#include <link.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <string_view>

namespace nPAL::nOS
{
   namespace
   {
      // Null selects syslog. The sink is not owned: nothing here deletes it, so it must outlive
      // its registration and any write in progress.
      std::atomic<iEventLogSink*> gEventLogSink{nullptr};

      const char* baseName(const char* path) noexcept
      {
         const char* slash = std::strrchr(path, '/');
         return slash != nullptr ? slash + 1 : path;
      }

      uint32_t copyPath(const char* path, char* buffer, uint32_t capacity) noexcept
      {
         if (buffer == nullptr || capacity == 0) return 0;
         const size_t length = std::min(std::strlen(path), size_t{capacity - 1});
         std::memcpy(buffer, path, length);
         buffer[length] = '\0';
         return static_cast<uint32_t>(length);
      }

      struct tModuleSearch
      {
         const char* fileName;
         const char* foundPath;
      };

      int matchModule(dl_phdr_info* info, size_t, void* data) noexcept
      {
         auto* search = static_cast<tModuleSearch*>(data);
         // On Linux the main program is listed with an empty name and is skipped here, so only
         // shared objects can match.
         if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
         if (std::strcmp(baseName(info->dlpi_name), search->fileName) != 0) return 0;
         search->foundPath = info->dlpi_name;
         // A non-zero result ends dl_iterate_phdr, so the first match wins.
         return 1;
      }
   }

   bool isModuleLoaded(const char* fileName) noexcept
   {
      // Only a non-zero length matters, so a copy cut to 3 characters is enough to show that a
      // path was found.
      char path[4];
      return fileName != nullptr && getModuleFileName(fileName, path, sizeof path) != 0;
   }

   uint32_t getModuleFileName(const char* fileName, char* buffer, uint32_t capacity) noexcept
   {
      if (fileName == nullptr)
      {
         char path[4096];
         // readlink writes no terminating zero, so one byte is kept back for it.
         const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
         if (length <= 0) return 0;
         path[length] = '\0';
         return copyPath(path, buffer, capacity);
      }
      tModuleSearch search{fileName, nullptr};
      dl_iterate_phdr(&matchModule, &search);
      return search.foundPath != nullptr ? copyPath(search.foundPath, buffer, capacity) : 0;
   }

   uint32_t getModuleFileNameOfAddress(const void* address, char* buffer, uint32_t capacity) noexcept
   {
      Dl_info info{};
      if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return 0;
      return copyPath(info.dli_fname, buffer, capacity);
   }

   double wideToDouble(const char16_t* text) noexcept
   {
      if (text == nullptr) return 0.0;
      // Collect the longest prefix that forms a decimal number, as _wtof does.
      // Only the significant digits are kept, as many as the buffer holds;
      // leading zeros and integer digits beyond the buffer move the decimal
      // exponent instead, so that no length of input changes the magnitude.
      constexpr size_t kMaxDigits = 120;
      // The 32 spare bytes take the 'e' and the exponent, at most 20 characters for an int64_t.
      char number[kMaxDigits + 32];
      size_t length = 0;
      // The value is the kept digits, read as an integer, times ten to this power. For 0.00123 the
      // two zeros after the point and the three kept digits each lower it by one, giving 123e-5.
      int64_t exponent = 0;
      const char16_t* p = text;
      while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
      bool negative = false;
      if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
      auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
      bool digits = false;
      auto takeDigit = [&](char16_t c, bool fraction) {
         digits = true;
         if (length == 0 && c == u'0')
         {
            if (fraction) --exponent;
            return;
         }
         // Past 120 digits, an integer digit is dropped but raises the exponent, while a fraction
         // digit is simply dropped, since it would only add precision.
         if (length < kMaxDigits)
         {
            number[length++] = static_cast<char>(c);
            if (fraction) --exponent;
         }
         else if (!fraction)
         {
            ++exponent;
         }
      };
      while (isDigit(*p)) takeDigit(*p++, false);
      // A point counts only with a digit before or after it: 5. and .5 are numbers, a lone point
      // is not.
      if (*p == u'.' && (digits || isDigit(p[1])))
      {
         ++p;
         while (isDigit(*p)) takeDigit(*p++, true);
      }
      if (!digits) return 0.0;
      if (*p == u'e' || *p == u'E')
      {
         const char16_t* q = p + 1;
         const bool negativeExponent = *q == u'-';
         if (*q == u'+' || *q == u'-') ++q;
         int64_t written = 0;
         while (isDigit(*q))
         {
            // Far beyond the range of a double; saturating keeps it exact enough.
            if (written < 1000000) written = written * 10 + (*q - u'0');
            ++q;
         }
         // The exponent counts only if a digit followed the e, so 2e+ gives 2. For 1.5e3 the
         // fraction digit has set -1 and the sum is 2, which makes 15e2.
         if (q != p + 1 && isDigit(q[-1])) exponent += negativeExponent ? -written : written;
      }
      // Only zeros were read, so the buffer has no digits for from_chars to parse; the sign is
      // kept.
      if (length == 0) return negative ? -0.0 : 0.0;

      number[length++] = 'e';
      const auto printed = std::to_chars(number + length, number + sizeof number, exponent);
      double value = 0.0;
      const auto result = std::from_chars(number, printed.ptr, value);
      // from_chars leaves value unchanged here and does not say which way it failed. The
      // exponent's sign tells: up to 120 digits with an exponent of zero or less stay below 1e120,
      // so overflow needs a positive one.
      if (result.ec == std::errc::result_out_of_range)
      {
         // Overflow gives infinity, underflow zero, as strtod does.
         value = exponent > 0 ? __builtin_huge_val() : 0.0;
      }
      return negative ? -value : value;
   }

   int compareIgnoringCaseOverLength(const char16_t* a, const char16_t* b, size_t length) noexcept
   {
      auto fold = [](char16_t c) -> int { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; };
      for (size_t i = 0; i < length; ++i)
      {
         const int x = fold(a[i]);
         const int y = fold(b[i]);
         if (x != y) return x - y;
         // Both strings end here, since x equals y; reading on would pass their terminators.
         if (x == 0) return 0;
      }
      return 0;
   }

   tTextFile::~tTextFile()
   {
      close();
   }

   bool tTextFile::open(const char* path) noexcept
   {
      close();
      _file = std::fopen(path, "r");
      return _file != nullptr;
   }

   bool tTextFile::atEnd() const noexcept
   {
      // feof turns true only after a read has met the end, so after a last line that ends in a
      // line feed this is still false and the next readLine returns false.
      return _file == nullptr || std::feof(_file) != 0;
   }

   bool tTextFile::readLine(char16_t* buffer, int32_t count) noexcept
   {
      if (_file == nullptr || buffer == nullptr || count <= 0) return false;
      int32_t units = 0;
      bool any = false;
      // Read UTF-8 one sequence at a time so that a line never ends inside a
      // character; stop after a line feed or when the buffer is full.
      while (units < count - 1)
      {
         if (count - 1 - units < 2)
         {
            // Room for one unit only: a character outside the BMP waits for
            // the next line, as it would with a wide-character read.
            const int peek = std::fgetc(_file);
            if (peek == EOF) break;
            std::ungetc(peek, _file);
            if ((peek & 0xF8) == 0xF0) break;
         }
         const int first = std::fgetc(_file);
         if (first == EOF) break;
         any = true;
         unsigned char sequence[4] = {static_cast<unsigned char>(first)};
         int32_t length = 1;
         // The lead byte gives the length: 0xC3 means 2, 0xE2 means 3, 0xF0 means 4. Anything else
         // is taken alone, including a stray continuation byte.
         const int expected = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
         while (length < expected)
         {
            const int next = std::fgetc(_file);
            if (next == EOF) break;
            if ((next & 0xC0) != 0x80)
            {
               // The byte that breaks a sequence is put back, so a line feed after a truncated
               // character still ends the line.
               std::ungetc(next, _file);
               break;
            }
            sequence[length++] = static_cast<unsigned char>(next);
         }
         size_t position = 0;
         const char32_t codePoint =
            nUnicode::decodeUtf8(std::string_view(reinterpret_cast<const char*>(sequence), length), position);
         char16_t encoded[2];
         const size_t encodedUnits = nUnicode::encodeUtf16(codePoint, encoded);
         if (units + static_cast<int32_t>(encodedUnits) > count - 1) break;
         for (size_t k = 0; k < encodedUnits; ++k) buffer[units++] = encoded[k];
         if (codePoint == u'\n') break;
      }
      buffer[units] = u'\0';
      return any;
   }

   void tTextFile::close() noexcept
   {
      if (_file != nullptr) std::fclose(_file);
      _file = nullptr;
   }

   void writeEventLog(const char* message) noexcept
   {
      if (iEventLogSink* sink = gEventLogSink.load(std::memory_order_acquire); sink != nullptr)
      {
         sink->write(message);
         return;
      }
      ::syslog(LOG_USER | LOG_ERR, "%s", message);
   }

   namespace nTesting
   {
      void setEventLogSink(iEventLogSink* sink) noexcept
      {
         // Release pairs with the acquire in writeEventLog, so a thread that sees the sink also
         // sees what was written to it before this call.
         gEventLogSink.store(sink, std::memory_order_release);
      }
   }
}
