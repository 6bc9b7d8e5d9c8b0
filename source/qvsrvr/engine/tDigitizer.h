// tDigitizer: one device of the acquisition hardware. It groups the device's
// items into task managers by channel type (one shared manager for analog
// input, digital input and digital output; one manager per channel for
// analog output, counter input and counter output), lets the manager create
// and add each item, undoes a failed addition, and deletes a manager as soon
// as it holds no item.
//
// The registry owns the digitizers and calls them only under its lock.
#pragma once

#include <cstdint>

#include "qvsrvr/nQVSRVRTypes.h"

namespace nQVSRVR100
{
   class tTaskManager;

   class tDigitizer : public nPAL::tPlatformObject
   {
   public:
      explicit tDigitizer(const tCaseInsensitiveBasicString& deviceName);
      virtual ~tDigitizer();

      tDigitizer(const tDigitizer&) = delete;
      tDigitizer& operator=(const tDigitizer&) = delete;

      // On success the handle designates the new item.
      void addItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& projectURL,
                   tChannelType channelType, tItemDataType dataType, tItemHandle& handle, tStatus2& status);
      void removeItem(const tCaseInsensitiveBasicString& itemName, const tCaseInsensitiveBasicString& projectURL,
                      tChannelType channelType, tStatus2& status);
      tTaskManager* getTaskManager(const tCaseInsensitiveBasicString& itemName,
                                   const tCaseInsensitiveBasicString& projectURL, tChannelType channelType,
                                   tStatus2& status);

      // Both manager maps are empty.
      bool isEmpty() const noexcept { return managersByType.empty() && managersByChannel.empty(); }

      const tCaseInsensitiveBasicString name;
      // Shared managers by ascending channel type.
      nPAL::tMap<tChannelType, tTaskManager*> managersByType;
      // Per-channel managers by exact channel name.
      nPAL::tMap<tCaseInsensitiveBasicString, tTaskManager*, nPAL::tExactStringLess> managersByChannel;

   private:
      // Takes the manager out of its map and deletes it.
      void eraseManager(const tCaseInsensitiveBasicString& itemName, tChannelType channelType,
                        tTaskManager* manager) noexcept;
   };
}
