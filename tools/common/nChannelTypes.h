// The names of the driver framework's channel types, for the tools' output.
#pragma once

#include <cstdint>

namespace nQVTools
{
   inline const char* channelTypeName(int32_t type)
   {
      switch (type)
      {
         case 10100: return "analog input";
         case 10102: return "analog output";
         case 10131: return "counter input";
         case 10132: return "counter output";
         case 10151: return "digital input";
         case 10153: return "digital output";
         default: return "other";
      }
   }
}
