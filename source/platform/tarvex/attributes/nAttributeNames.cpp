/*
 * Maps an attribute identifier to the words that messages show for it. The results are string
 * literals, so callers may keep the pointer and must not free it.
 */
#include "platform/tarvex/attributes/tSimAttribute.h"

namespace nTarvex
{
   const char* attributeName(uint32_t identifier) noexcept
   {
      switch (identifier)
      {
      case kAttributeDOInvertLines: return "invert lines";
      case kAttributeCOPulseHighTicks: return "pulse high ticks";
      case kAttributeCOPulseLowTicks: return "pulse low ticks";
      case kAttributeCOPulseDutyCycle: return "pulse duty cycle";
      case kAttributeCOPulseFrequency: return "pulse frequency";
      case kAttributeReadTimeout: return "read timeout";
      case kAttributeSampleQuantityMode: return "sample mode";
      case kAttributeSampleTimingType: return "sample timing type";
      case kAttributeReadChannelsToRead: return "channels to read";
      case kAttributeCOOutputType: return "output type";
      case kAttributeCOPulseHighTime: return "pulse high time";
      case kAttributeCOPulseLowTime: return "pulse low time";
      case kAttributeDINumLines: return "number of lines";
      case kAttributeDONumLines: return "number of lines";
      // Empty rather than null, because setStatusAndDescription reads name[0] to decide whether to
      // print the name in parentheses after the hexadecimal identifier.
      default: return "";
      }
   }
}
