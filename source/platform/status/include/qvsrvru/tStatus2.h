// tStatus2: the status object that every operation of the system, of the
// driver framework and of the platform takes by reference as its last argument.
//
// A status is a 32-bit signed code and a shared description of where the code
// was recorded. Negative codes are errors, positive codes are warnings and 0 is
// success. An operation that is given a status which already holds an error
// does nothing. Copies of a status share one description (it is reference
// counted), so a copy is cheap and keeps the component, source file, line and
// text of the original.
//
// Hosts use the inline part of this header: construct a status, pass it to the
// library, then look at getCode(), isFatal() and the recorded details. The
// operations that record codes belong to the platform library and are used by
// the library's own code.
#pragma once

#include <cstdint>
#include <string>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL
{
   class tSafeObjectWriter;
}

// What a status records about the place that set its code. Implemented by the
// platform library; hosts only read it through tStatus2.
class iStatus2Description
{
public:
   virtual void addReference() noexcept = 0;
   virtual void releaseReference() noexcept = 0;
   virtual const char* getComponent() const noexcept = 0;
   virtual const char* getSourceFile() const noexcept = 0;
   virtual int32_t getLine() const noexcept = 0;
   // Additional text given when the code was recorded (UTF-8), "" when none.
   virtual const char* getDescription() const noexcept = 0;
   virtual uint32_t getReportItemCount() const noexcept = 0;
   virtual bool getReportItem(uint32_t index, uint32_t& kind, uint32_t& value) const noexcept = 0;

protected:
   ~iStatus2Description() = default;
};

// Report item kinds that a description can carry.
enum : uint32_t
{
   kStatusReportItemPropertyID = 43,   // the identifier of a driver attribute
};

class tStatus2
{
public:
   tStatus2() noexcept : _impl(nullptr), _code(0) {}

   tStatus2(const tStatus2& other) noexcept : _impl(other._impl), _code(other._code)
   {
      if (_impl != nullptr) _impl->addReference();
   }

   tStatus2& operator=(const tStatus2& other) noexcept
   {
      if (this != &other)
      {
         if (other._impl != nullptr) other._impl->addReference();
         if (_impl != nullptr) _impl->releaseReference();
         _impl = other._impl;
         _code = other._code;
      }
      return *this;
   }

   ~tStatus2()
   {
      if (_impl != nullptr) _impl->releaseReference();
   }

   int32_t getCode() const noexcept { return _code; }
   bool isFatal() const noexcept { return _code < 0; }
   bool isNotFatal() const noexcept { return _code >= 0; }
   bool isWarning() const noexcept { return _code > 0; }

   // Drops the description and sets the code to 0.
   void clear() noexcept
   {
      if (_impl != nullptr) _impl->releaseReference();
      _impl = nullptr;
      _code = 0;
   }

   const char* getComponent() const noexcept { return _impl != nullptr ? _impl->getComponent() : ""; }
   const char* getSourceFile() const noexcept { return _impl != nullptr ? _impl->getSourceFile() : ""; }
   int32_t getLine() const noexcept { return _impl != nullptr ? _impl->getLine() : 0; }
   const char* getDescription() const noexcept { return _impl != nullptr ? _impl->getDescription() : ""; }
   const iStatus2Description* getDescriptionObject() const noexcept { return _impl; }

   // "code -225501 (qvsrvru, tItemHandle, line 152)" followed by ": text" when
   // the code was recorded with a text; "code 0" for a clean status.
   std::string toString() const
   {
      std::string text = "code " + std::to_string(_code);
      if (_impl != nullptr)
      {
         text += " (";
         text += _impl->getComponent();
         text += ", ";
         text += _impl->getSourceFile();
         text += ", line ";
         text += std::to_string(_impl->getLine());
         text += ")";
         const char* description = _impl->getDescription();
         if (description != nullptr && description[0] != '\0')
         {
            text += ": ";
            text += description;
         }
      }
      return text;
   }

   // ---- Recording (platform library) -------------------------------------

   // Records a code by the merge rule: 0 changes nothing, an error replaces
   // success or a warning, a warning replaces only success, nothing replaces
   // an error. When the code is taken, the description is replaced by one
   // naming the component, source file (without folder and extension), line
   // and optional UTF-8 text. Returns whether the code was taken.
   QVPAL_API bool setCode(int32_t code, const char* component, const char* sourceFile, int32_t line,
                          const char* text = nullptr) noexcept;

   // Merges another status into this one by the same rule; when taken, this
   // status shares the other's description.
   QVPAL_API bool merge(const tStatus2& other) noexcept;

   // Replaces code and description unconditionally (the caller has applied
   // the merge rule). When the description cannot be allocated the code is
   // still stored, without details.
   QVPAL_API void _allocateImplementationObject(int32_t code, const char* component, const char* sourceFile,
                                                int32_t line, const char* text) noexcept;

   // Attaches a report item (for example kStatusReportItemPropertyID with an
   // attribute identifier) to the description. Does nothing without one.
   QVPAL_API void addReportItem(uint32_t kind, uint32_t value) noexcept;

   // ---- External form (platform library) ---------------------------------

   // Whether the status has details to send to another process: a status
   // with a recorded description has; a clean status has not.
   QVPAL_API bool hasExternalForm() const noexcept;

   // Writes the external form through the writer: format 1, the code,
   // component, source file, line, description and report items, every
   // number big-endian, every text as UTF-8 with a 32-bit length first.
   // Does nothing when the error code is negative on entry; a writer that
   // runs out of room leaves its warning there.
   QVPAL_API void writeExternal(nPAL::tSafeObjectWriter& writer, int32_t& errorCode) const noexcept;

private:
   iStatus2Description* _impl;
   int32_t _code;
};
