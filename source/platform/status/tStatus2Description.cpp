/*
 * Builds and manages the reference-counted block that holds a status's component, file name, line,
 * text and report items. The create function copies its strings, so the caller's buffers need not
 * outlive the call. The new object starts with one reference, owned by the caller, and the
 * releaseReference that drops the last one frees the block.
 */
#include "platform/status/tStatus2Description.h"

#include <cstring>
#include <new>

#include "platform/services/nPALMemory.h"

namespace nPAL
{
   namespace
   {
      void copyBounded(char* destination, size_t capacity, const char* source) noexcept
      {
         if (source == nullptr) source = "";
         // Keeps one place for the terminator: a 40-character component in a capacity of 32 is cut
         // to 31.
         const size_t length = std::min(std::strlen(source), capacity - 1);
         std::memcpy(destination, source, length);
         destination[length] = '\0';
      }

      // "/a/b/tItem.cpp" -> "tItem": callers may pass __FILE__ or a bare name.
      void copySourceName(char* destination, size_t capacity, const char* source) noexcept
      {
         if (source == nullptr) source = "";
         const char* start = source;
         for (const char* p = source; *p != '\0'; ++p)
         {
            if (*p == '/' || *p == '\\') start = p + 1;
         }
         const char* end = start + std::strlen(start);
         // Only the last dot ends the name, so "a.b.cpp" gives "a.b". A leading dot does not
         // count, which keeps ".cpp" from becoming empty.
         if (const char* dot = std::strrchr(start, '.'); dot != nullptr && dot != start) end = dot;
         const size_t length = std::min(static_cast<size_t>(end - start), capacity - 1);
         std::memcpy(destination, start, length);
         destination[length] = '\0';
      }
   }

   tStatus2Description* tStatus2Description::create(const char* component, const char* sourceFile, int32_t line,
                                                     const char* text) noexcept
   {
      const size_t textLength = text != nullptr ? std::strlen(text) : 0;
      // The text sits right behind the object, with one byte for its terminator: "full" asks for
      // the object's size plus 5.
      void* block = _memNewUsingCRT(sizeof(tStatus2Description) + textLength + 1, 0, nullptr);
      if (block == nullptr) return nullptr;
      auto* description = new (block) tStatus2Description();
      copyBounded(description->_component, kComponentCapacity, component);
      copySourceName(description->_sourceFile, kSourceFileCapacity, sourceFile);
      description->_line = line;
      description->_text = reinterpret_cast<char*>(description + 1);
      if (textLength != 0) std::memcpy(description->_text, text, textLength);
      description->_text[textLength] = '\0';
      return description;
   }

   void tStatus2Description::addReference() noexcept
   {
      _references.fetch_add(1, std::memory_order_relaxed);
   }

   void tStatus2Description::releaseReference() noexcept
   {
      // The returned value is the count before the subtraction, so 1 means this was the last
      // reference. Acquire-release ordering makes the other holders' earlier writes visible before
      // the destruction.
      if (_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
      {
         this->~tStatus2Description();
         _memDelete(this);
      }
   }

   bool tStatus2Description::getReportItem(uint32_t index, uint32_t& kind, uint32_t& value) const noexcept
   {
      if (index >= _reportItemCount) return false;
      kind = _reportKinds[index];
      value = _reportValues[index];
      return true;
   }

   bool tStatus2Description::addReportItem(uint32_t kind, uint32_t value) noexcept
   {
      // A ninth item is refused and the eight stored ones stay.
      if (_reportItemCount >= kMaxReportItems) return false;
      _reportKinds[_reportItemCount] = kind;
      _reportValues[_reportItemCount] = value;
      ++_reportItemCount;
      return true;
   }
}
