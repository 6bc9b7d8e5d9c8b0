/*
 * Carries a status across the C boundary in both directions. fill flattens it into the host's
 * plain struct; describe rebuilds a status from such a struct, asks the library for its
 * description and keeps that as UTF-8. Text of uncertain length passes through copyCut, which
 * shortens it to the space given and terminates it.
 */
#include "qvsrvr/capi/nCStatus.h"

#include <cstring>

#include "platform/strings/nUnicode.h"
#include "platform/status/tStatusRecord.h"
#include "qvsrvru/version.h"

namespace nQVSRVR100::nCStatus
{
   // fill copies these two fields whole, by the size of the host's array, so the sizes on both
   // sides have to agree.
   static_assert(QVSRVRU_COMPONENT_SIZE == nPAL::tStatusRecord::kComponentSize);
   static_assert(QVSRVRU_FILE_SIZE == nPAL::tStatusRecord::kSourceFileSize);

   namespace
   {
      // Receives a description from the library and keeps its UTF-8 form.
      class tUTF8Receiver final : public iTarvexItemAdder<const unsigned short*>
      {
      public:
         void add(const unsigned short* const& text, tStatus2&) override
         {
            size_t length = 0;
            while (text != nullptr && text[length] != 0) ++length;
            const auto* units = reinterpret_cast<const char16_t*>(text);
            const auto unitCount = static_cast<int32_t>(length);
            // The first call only measures; the second one writes. The length leaves out the
            // terminating zero, so utf8 holds none either.
            const int32_t needed = length == 0 ? 0 : nPAL::nUnicode::utf16ToUtf8(units, unitCount, nullptr, 0);
            if (needed <= 0 || !nPAL::attempt([&] { utf8.resize(static_cast<size_t>(needed)); }))
            {
               utf8.clear();
               return;
            }
            nPAL::nUnicode::utf16ToUtf8(units, unitCount, utf8.data(), needed);
         }

         nPAL::tVector<char> utf8;
      };
   }

   void copyCut(const char* text, size_t length, char* buffer, size_t capacity) noexcept
   {
      // capacity must be at least 1, for the terminating zero. "aé" takes 3 bytes: with a capacity
      // of 3, kept starts at 2, which is the second byte of "é", so it steps back to 1 and the
      // buffer holds "a".
      size_t kept = length < capacity ? length : capacity - 1;
      // Never half a character: step back over continuation bytes.
      if (kept < length)
      {
         while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
      }
      // An empty vector may hand over a null pointer, which memcpy must not get even for 0 bytes.
      if (kept != 0) std::memcpy(buffer, text, kept);
      buffer[kept] = '\0';
   }

   int32_t fill(const tStatus2& status, qvsrvru_status* plain) noexcept
   {
      if (plain == nullptr) return status.getCode();
      const nPAL::tStatusRecord record = nPAL::tStatusRecord::fromStatus(status);
      plain->code = record.code;
      std::memcpy(plain->component, record.component, sizeof plain->component);
      std::memcpy(plain->file, record.sourceFile, sizeof plain->file);
      plain->line = record.line;
      const char* text = status.getDescription();
      if (text == nullptr) text = "";
      std::memset(plain->text, 0, sizeof plain->text);
      copyCut(text, std::strlen(text), plain->text, sizeof plain->text);
      return record.code;
   }

   size_t describe(const qvsrvru_status* plain, char* buffer, size_t capacity) noexcept
   {
      tStatus2 status;
      if (plain != nullptr && plain->code != 0)
      {
         // The host's copy may lack its terminating zeros.
         char component[QVSRVRU_COMPONENT_SIZE];
         char file[QVSRVRU_FILE_SIZE];
         char text[QVSRVRU_TEXT_SIZE];
         copyCut(plain->component, strnlen(plain->component, sizeof component), component, sizeof component);
         copyCut(plain->file, strnlen(plain->file, sizeof file), file, sizeof file);
         copyCut(plain->text, strnlen(plain->text, sizeof text), text, sizeof text);
         // An empty text is passed as null, so the status is rebuilt without one.
         status.setCode(plain->code, component, file, plain->line, text[0] != '\0' ? text : nullptr);
      }
      tUTF8Receiver receiver;
      GetTarvexErrorDescription(status, receiver);
      if (buffer != nullptr && capacity != 0) copyCut(receiver.utf8.data(), receiver.utf8.size(), buffer, capacity);
      return receiver.utf8.size();
   }
}
