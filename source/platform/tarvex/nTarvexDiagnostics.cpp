// The description text of a status, as one English text for the caller.
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

#include <cstdio>

#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   namespace
   {
      // "<description>\n<text the status recorded>\nStatus Code: <code>\nRecorded by: <component>, <file>, line <n>"
      std::string describeStatus(const tStatus2& status, const tCaseInsensitiveBasicString* taskName, bool withPlace)
      {
         const int32_t code = status.getCode();
         std::string text = describeCode(code);
         // Only the sign decides between error and warning, so a code without a description still
         // gets a first line that tells which it is.
         if (text.empty()) text = code < 0 ? "An error occurred for which no description is known." : "A warning occurred for which no description is known.";
         const char* recorded = status.getDescription();
         if (recorded != nullptr && recorded[0] != '\0')
         {
            text += "\n";
            text += recorded;
         }
         if (taskName != nullptr && !taskName->empty())
         {
            text += "\nTask Name: ";
            text += utf8Of(taskName->units());
         }
         if (code != 0)
         {
            text += "\nStatus Code: ";
            text += std::to_string(code);
         }
         // The place is added only on request and only when the status has a description object;
         // formatText keeps it within 255 bytes.
         if (withPlace && status.getDescriptionObject() != nullptr)
         {
            char place[256];
            formatText(place, sizeof place, "\nRecorded by: %s, %s, line %d", status.getComponent(),
                          status.getSourceFile(), static_cast<int>(status.getLine()));
            text += place;
         }
         return text;
      }
   }

   std::string describeStatusText(const tStatus2& status, const tCaseInsensitiveBasicString* taskName, bool withPlace)
   {
      return describeStatus(status, taskName, withPlace);
   }

   // The adder is called once even when building the text fails; it then gets an empty text.
   void status2ToString(const tStatus2& status, uint32_t, nPAL::iItemAdder<const unsigned short*>& adder)
   {
      tCaseInsensitiveBasicString text;
      try
      {
         const int32_t code = status.getCode();
         // A zero code gives its description alone; any other code gets the full text with the
         // place but no task name.
         text = wideOfUTF8(code == 0 ? std::string(describeCode(0)) : describeStatus(status, nullptr, true));
      }
      catch (...)
      {
         // A failed allocation must not leave this noexcept function, which would end the process.
         text.clear();
      }
      // Takes what the adder records, since the caller's status is const.
      tStatus2 local;
      adder.add(text.asUnsignedShort(), local);
   }
}
