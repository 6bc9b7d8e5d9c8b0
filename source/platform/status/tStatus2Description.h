// tStatus2Description: the reference-counted description behind a tStatus2.
// One block from the platform allocator holds the fixed fields, up to
// kMaxReportItems report items and the optional text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qvsrvru/tStatus2.h"

namespace nPAL
{
   class QVPAL_API tStatus2Description final : public iStatus2Description
   {
   public:
      static constexpr uint32_t kMaxReportItems = 8;
      static constexpr size_t kComponentCapacity = 32;
      static constexpr size_t kSourceFileCapacity = 128;

      // Null when the allocation fails.
      static tStatus2Description* create(const char* component, const char* sourceFile, int32_t line,
                                         const char* text) noexcept;

      void addReference() noexcept override;
      void releaseReference() noexcept override;
      const char* getComponent() const noexcept override { return _component; }
      const char* getSourceFile() const noexcept override { return _sourceFile; }
      int32_t getLine() const noexcept override { return _line; }
      const char* getDescription() const noexcept override { return _text; }
      uint32_t getReportItemCount() const noexcept override { return _reportItemCount; }
      bool getReportItem(uint32_t index, uint32_t& kind, uint32_t& value) const noexcept override;

      bool addReportItem(uint32_t kind, uint32_t value) noexcept;
      uint32_t referenceCount() const noexcept { return _references.load(std::memory_order_acquire); }

   private:
      tStatus2Description() = default;
      ~tStatus2Description() = default;

      std::atomic<uint32_t> _references{1};
      int32_t _line = 0;
      uint32_t _reportItemCount = 0;
      uint32_t _reportKinds[kMaxReportItems] = {};
      uint32_t _reportValues[kMaxReportItems] = {};
      char _component[kComponentCapacity] = {};
      char _sourceFile[kSourceFileCapacity] = {};
      char* _text = nullptr;   // points into the same block
   };
}
