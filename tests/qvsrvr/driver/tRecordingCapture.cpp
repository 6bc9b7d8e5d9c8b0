/*
 * Stands in for the capture library with a static table of callbacks that append one event per
 * call to the current recorder. Constructing a recorder publishes it through sCurrent and then
 * installs the table; destroying it clears sCurrent, after which the callbacks return at once. The
 * callbacks have no captures, so sCurrent is their only way to the events, and one recorder at a
 * time is assumed.
 */
#include "tRecordingCapture.h"

namespace nQVTest
{
   // Not owned. A second recorder would take over from the first, and the end of either one stops
   // the recording.
   tRecordingCapture* tRecordingCapture::sCurrent = nullptr;

   namespace
   {
      using tKind = tCaptureEvent::tKind;

      tCaptureEvent record(tKind kind, uint32_t cookie, uint32_t position, const void* address, uint32_t elementSize,
                           uint32_t totalSize, const char* name, uint32_t typeCode)
      {
         tCaptureEvent event{kind};
         event.cookie = cookie;
         event.position = position;
         event.elementSize = elementSize;
         event.totalSize = totalSize;
         event.name = name;
         event.typeCode = typeCode;
         // The bytes are copied during the call because the address may belong to a local of the
         // caller. The explicit length keeps zero bytes: a uint32_t of 7 gives four bytes, three
         // of them zero. A null address leaves bytes empty while totalSize is still kept.
         if (address != nullptr) event.bytes.assign(static_cast<const char*>(address), totalSize);
         return event;
      }
   }

   nQVSRVR100::tCaptureFunctions tRecordingCapture::sFunctions{
      [](uint32_t kind, uint32_t reserved, uint32_t version, const char* name) -> uint32_t {
         if (sCurrent == nullptr) return 0;
         tCaptureEvent event{tKind::kGetCookie};
         event.name = name;
         // The three fixed arguments, kept where a test can see them.
         event.position = kind;
         event.elementSize = reserved;
         event.totalSize = version;
         event.cookie = sCurrent->nextCookie;
         sCurrent->events.push_back(event);
         // The value is not advanced, so successive calls share cookie 41 unless the test changes
         // nextCookie.
         return sCurrent->nextCookie;
      },
      [](uint32_t cookie, uint32_t position, const void* address, uint32_t elementSize, uint32_t totalSize,
         const char* name, uint32_t typeCode) {
         if (sCurrent == nullptr) return;
         sCurrent->events.push_back(
            record(tKind::kParameter, cookie, position, address, elementSize, totalSize, name, typeCode));
      },
      [](uint32_t cookie, uint32_t count) {
         if (sCurrent == nullptr) return;
         tCaptureEvent event{tKind::kEndParameters};
         event.cookie = cookie;
         event.position = count;
         sCurrent->events.push_back(event);
      },
      [](uint32_t cookie, uint32_t position, const void* address, uint32_t elementSize, uint32_t totalSize,
         const char* name, uint32_t typeCode) {
         if (sCurrent == nullptr) return;
         sCurrent->events.push_back(
            record(tKind::kResult, cookie, position, address, elementSize, totalSize, name, typeCode));
      },
      [](uint32_t cookie, uint32_t position, const void* address, uint32_t elementSize, uint32_t totalSize,
         const char* name, uint32_t typeCode, uint32_t success) {
         if (sCurrent == nullptr) return;
         tCaptureEvent event =
            record(tKind::kReturnValue, cookie, position, address, elementSize, totalSize, name, typeCode);
         event.success = success;
         sCurrent->events.push_back(event);
      },
      [](uint32_t* cookie, uint32_t count) {
         if (sCurrent == nullptr) return;
         tCaptureEvent event{tKind::kEndReturns};
         event.cookie = *cookie;
         event.position = count;
         sCurrent->events.push_back(event);
         // The event took the cookie's value above, so it still shows 41 when the caller's
         // variable becomes 0.
         if (sCurrent->clearCookieOnEnd) *cookie = 0;
      },
   };

   tRecordingCapture::tRecordingCapture()
   {
      sCurrent = this;
      nQVSRVR100::nTesting::setCaptureFunctions(&sFunctions);
   }

   tRecordingCapture::~tRecordingCapture()
   {
      // The table stays installed, so that the real library is never loaded
      // into a process that runs on the fake framework; it records nothing
      // without an instance.
      sCurrent = nullptr;
   }

   // Returns copies, so the selection stays valid when later calls make events grow.
   std::vector<tCaptureEvent> tRecordingCapture::ofKind(tCaptureEvent::tKind kind) const
   {
      std::vector<tCaptureEvent> selected;
      for (const tCaptureEvent& event : events)
      {
         if (event.kind == kind) selected.push_back(event);
      }
      return selected;
   }
}
