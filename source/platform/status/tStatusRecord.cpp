/*
 * Carries a status code with its origin in fixed arrays, and converts to and from tStatus2. Both
 * directions follow codeReplaces, so filling a record that holds an error leaves every field as it
 * was.
 */
#include "platform/status/tStatusRecord.h"

#include <cstring>

#include "platform/status/tStatusMerge.h"

namespace nPAL
{
   namespace
   {
      // The length must be below size, so that at least one zero remains as terminator.
      void zeroPaddedCopy(char* destination, uint32_t size, const char* source, size_t length) noexcept
      {
         std::memset(destination, 0, size);
         std::memcpy(destination, source, length);
      }
   }

   void tStatusRecord::fill(int32_t newCode, const char* newComponent, const char* newSourceFile,
                            int32_t newLine) noexcept
   {
      if (!codeReplaces(newCode, code)) return;
      code = newCode;
      if (newComponent == nullptr) newComponent = "";
      if (newSourceFile == nullptr) newSourceFile = "";

      zeroPaddedCopy(component, kComponentSize, newComponent,
                     std::min(std::strlen(newComponent), size_t{kComponentSize - 1}));

      const size_t fileLength = std::strlen(newSourceFile);
      if (fileLength <= kSourceFileSize - 1)
      {
         zeroPaddedCopy(sourceFile, kSourceFileSize, newSourceFile, fileLength);
      }
      else
      {
         // 49 + 2 + 49 makes 100 characters, and the last of the 101 bytes stays zero. A name of
         // 120 characters keeps offsets 0 to 48 and 71 to 119.
         constexpr size_t kKept = 49;
         std::memset(sourceFile, 0, kSourceFileSize);
         std::memcpy(sourceFile, newSourceFile, kKept);
         std::memcpy(sourceFile + kKept, "..", 2);
         std::memcpy(sourceFile + kKept + 2, newSourceFile + fileLength - kKept, kKept);
      }
      line = newLine;
   }

   tStatusRecord tStatusRecord::fromStatus(const tStatus2& status) noexcept
   {
      tStatusRecord record;
      record.fill(status.getCode(), status.getComponent(), status.getSourceFile(), status.getLine());
      return record;
   }

   void tStatusRecord::mergeInto(tStatus2& status) const noexcept
   {
      // The status reduces the file name again: "x/tItem.cpp" arrives as "tItem".
      if (codeReplaces(code, status.getCode())) status.setCode(code, component, sourceFile, line);
   }
}
