// tDigitizer: one device of the acquisition hardware. It groups the device's
// items into task managers by channel type (one shared manager for analog
// input, digital input and digital output; one manager per channel for
// analog output, counter input and counter output), lets the manager create
// and add each item, and undoes a failed addition. A manager that loses its
// last item leaves the digitizer at once and is handed to the caller, who
// deletes it where that is safe: deleting a manager waits for its threads,
// which may be running the very callback that removed the item.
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
      // Takes the item of that name from its manager; nothing changes when
      // that fails (a refused lock, no such item). The manager of its last
      // item is not asked: it leaves the digitizer (tTaskManager::abandon,
      // which does not wait for a poll or a driver read in progress) and is
      // returned, for the caller to delete; null otherwise.
      [[nodiscard]] tTaskManager* removeItem(const tCaseInsensitiveBasicString& itemName,
                                             const tCaseInsensitiveBasicString& projectURL, tChannelType channelType,
                                             tStatus2& status);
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
      // The manager that holds items of that name and channel type, if any.
      tTaskManager* findTaskManager(const tCaseInsensitiveBasicString& itemName, tChannelType channelType) const noexcept;
      // Takes the manager out of its map.
      void detachManager(const tCaseInsensitiveBasicString& itemName, tChannelType channelType) noexcept;
   };
}
