// The functions of the C interface (qvsrvru/qvsrvru.h). Each makes a status
// of its own, forwards to the facade through the C item table, and hands the
// outcome to the host as a code and a plain status.
#include "qvsrvru/qvsrvru.h"

#include "qvsrvr/capi/nCStatus.h"
#include "qvsrvr/capi/tCItems.h"

using namespace nQVSRVR100;

namespace
{
   constexpr const char* kFile = "nCInterface";

   // Ends a call: the code returned and the plain status come from the same status. plain may be
   // null, and the host then gets only the code.
   int32_t finish(const tStatus2& status, qvsrvru_status* plain) noexcept
   {
      return nCStatus::fill(status, plain);
   }

   // A pointer argument that must be given was not.
   bool given(bool present, tStatus2& status) noexcept
   {
      // Returns whether the call may go on, so that callers can chain the checks in a condition.
      // Only a missing pointer touches the status.
      if (present) return true;
      recordStatus(status, nPAL::kStatusInvalidArgument, kFile, __LINE__);
      return false;
   }

   // One channel of a list as the facade hands it over, names first, then
   // channel types, then data types.
   struct tListedChannel
   {
      // Both forms of the name are kept because a listing callback receives both, as pointers into
      // this object.
      tCaseInsensitiveBasicString name;
      std::string utf8;
      // The defaults stand for a channel when the facade hands over fewer types than names.
      tChannelType channelType = 0;
      tItemDataType dataType = kItemDataTypeF64;
   };

   // Joins three separate sequences into one entry for each channel, matched by position alone: a
   // name creates the entry, and the two field adders fill it in later. A type that arrived before
   // its name would be dropped. The entries are copies, so the host's callback and buffers are
   // served after the facade call has returned.
   class tChannelList
   {
   public:
      using tChannels = nPAL::tVector<tListedChannel>;

      // Lists the store's (or the projects') channels into channels.
      void take(bool projects, tStatus2& status) noexcept
      {
         // Without a manager the list stays empty, and the callers go by what the status holds.
         tIOManager* io = tCItems::instance().manager(status);
         if (io == nullptr) return;
         tNames names(*this);
         tTypes types(*this);
         tDataTypes dataTypes(*this);
         if (projects) io->GetProjectItems(names, types, dataTypes, status);
         else io->GetZEBItems(names, types, dataTypes, status);
         // The adders don't use the status passed to them. A name lost on the way is only
         // remembered, and becomes an error here, once the facade has finished.
         if (!_complete) recordStatus(status, kStatusOutOfMemory, kFile, __LINE__);
      }

      tChannels channels;

   private:
      class tNames final : public iTarvexItemAdder<const unsigned short*>
      {
      public:
         explicit tNames(tChannelList& list) noexcept : _list(list) {}
         void add(const unsigned short* const& name, tStatus2&) override
         {
            // A failed allocation has to stop here: take is noexcept, so an exception that came up
            // through the facade would end the process. The entry is appended after both
            // conversions, so no half-made entry gets in. A lost name shifts the later ones: with
            // A, B and C and B lost, the entries are A and C, and B's type would land on C. That
            // is why one lost name makes the whole listing fail.
            if (!nPAL::attempt([&] {
                   tListedChannel channel;
                   channel.name = tCaseInsensitiveBasicString::fromUnsignedShort(name);
                   channel.utf8 = channel.name.toUTF8();
                   _list.channels.push_back(std::move(channel));
                }))
            {
               _list._complete = false;
            }
         }

      private:
         tChannelList& _list;
      };

      // Sets one field of the channels in the order they were named.
      template <class T, T tListedChannel::*field>
      class tFieldAdder final : public iTarvexItemAdder<T>
      {
      public:
         explicit tFieldAdder(tChannelList& list) noexcept : _list(list) {}
         void add(const T& value, tStatus2&) override
         {
            // Values beyond the last named channel are ignored, but still counted.
            if (_next < _list.channels.size()) _list.channels[_next].*field = value;
            ++_next;
         }

      private:
         tChannelList& _list;
         // Each adder counts for itself, so the channel types and the data types both start at the
         // first channel.
         size_t _next = 0;
      };
      using tTypes = tFieldAdder<tChannelType, &tListedChannel::channelType>;
      using tDataTypes = tFieldAdder<tItemDataType, &tListedChannel::dataType>;

      // Cleared by the first name that could not be kept, and not set again: one list object
      // serves one listing.
      bool _complete = true;
   };

   // Calls fn on the caller's own thread, once for each channel, after the list has been taken in
   // full. After a fatal status fn is not called at all, so the host doesn't see part of a list.
   int32_t listChannels(bool projects, qvsrvru_channel_fn fn, void* user, qvsrvru_status* plain) noexcept
   {
      tStatus2 status;
      if (given(fn != nullptr, status))
      {
         tChannelList list;
         list.take(projects, status);
         if (status.isNotFatal())
         {
            for (const tListedChannel& channel : list.channels)
            {
               // Both name pointers belong to the local list and die with it when this function
               // returns. A host that wants to keep a name has to copy it inside the callback.
               fn(user, channel.utf8.c_str(), reinterpret_cast<const uint16_t*>(channel.name.asUnsignedShort()),
                  channel.channelType, channel.dataType);
            }
         }
      }
      return finish(status, plain);
   }

   // count carries the capacity in and the number of channels out. With a capacity of 0, channels
   // may be null, which lets a host ask for the size first. With 5 channels and a capacity of 3,
   // three entries are filled, count becomes 5 and the status gets kStatusItemBufferTooSmall.
   // After a fatal listing count and the entries stay untouched.
   int32_t getChannels(bool projects, qvsrvru_channel* channels, uint32_t* count, qvsrvru_status* plain) noexcept
   {
      tStatus2 status;
      if (given(count != nullptr, status) && (*count == 0 || given(channels != nullptr, status)))
      {
         tChannelList list;
         list.take(projects, status);
         if (status.isNotFatal())
         {
            // Taken now because *count is overwritten with the total below.
            const uint32_t capacity = *count;
            const auto listed = static_cast<uint32_t>(list.channels.size());
            // Covers both kinds of loss: entries that found no place, and names that were
            // shortened.
            bool cut = listed > capacity;
            for (uint32_t i = 0; i < listed && i < capacity; ++i)
            {
               const tListedChannel& channel = list.channels[i];
               nCStatus::copyCut(channel.utf8.data(), channel.utf8.size(), channels[i].name,
                                 sizeof channels[i].name);
               // The terminating zero needs a byte too, so a name exactly as long as the field has
               // already lost its end.
               cut = cut || channel.utf8.size() >= sizeof channels[i].name;
               channels[i].channel_type = channel.channelType;
               channels[i].data_type = channel.dataType;
            }
            *count = listed;
            if (cut) recordStatus(status, kStatusItemBufferTooSmall, kFile, __LINE__);
         }
      }
      return finish(status, plain);
   }

   // Adds the name, given in the host's encoding, once widen has made it
   // a wide string.
   template <class tCharacter, class F>
   int32_t addItem(const tCharacter* name, F&& widen, qvsrvru_data_type dataType, qvsrvru_change_fn fn, void* user,
                   qvsrvru_item* item, qvsrvru_status* plain) noexcept
   {
      tStatus2 status;
      // The order matters: item is checked first so that it can be zeroed before anything else
      // fails. A host that passes a null name or meets a failed conversion then finds 0, not an
      // old value.
      if (!given(item != nullptr, status)) return finish(status, plain);
      *item = 0;
      if (!given(name != nullptr, status)) return finish(status, plain);
      tCaseInsensitiveBasicString wide;
      // The conversion allocates, and this function is noexcept, so the failure has to be caught
      // here and turned into a status.
      if (!nPAL::attempt([&] { wide = widen(name); }))
      {
         recordStatus(status, kStatusOutOfMemory, kFile, __LINE__);
         return finish(status, plain);
      }
      *item = tCItems::instance().add(wide, static_cast<tItemDataType>(dataType), fn, user, status);
      return finish(status, plain);
   }

   // Runs a facade call on the item's handle once the pointers it needs
   // were given.
   template <class F>
   int32_t onItem(qvsrvru_item item, const void* required, qvsrvru_status* plain, F&& step) noexcept
   {
      // required is only compared with null, never read, so its type doesn't matter. When it is
      // null, the item isn't looked up and step doesn't run, which lets the steps dereference
      // their pointers unchecked.
      tStatus2 status;
      if (given(required != nullptr, status))
      {
         tCItems::instance().use(item, status, [&](tIOManager& io, tItemHandle& handle) { step(io, handle, status); });
      }
      return finish(status, plain);
   }

   // The array variants also need the count.
   template <class F>
   int32_t onItemArray(qvsrvru_item item, const void* data, const uint32_t* count, qvsrvru_status* plain,
                       F&& step) noexcept
   {
      // A missing count is passed on as a missing required pointer, so it gets the same error as
      // missing data and step never reaches *count.
      if (count == nullptr) return onItem(item, nullptr, plain, step);
      return onItem(item, data, plain, step);
   }
}

extern "C"
{
   // Returns the length of the whole description in UTF-8 bytes, without the terminating zero and
   // whatever the capacity. A host can call with a null buffer first and then provide one byte
   // more than the result.
   size_t QVSRVRU_CALL qvsrvru_describe_status(const qvsrvru_status* status, char* buffer, size_t capacity)
   {
      return nCStatus::describe(status, buffer, capacity);
   }

   int32_t QVSRVRU_CALL qvsrvru_open(qvsrvru_status* plain)
   {
      tStatus2 status;
      tCItems::instance().open(status);
      return finish(status, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_close(qvsrvru_status* plain)
   {
      tStatus2 status;
      tCItems::instance().close(status);
      return finish(status, plain);
   }

   // changed is optional. It gets 0 when there is no manager, so the host must look at the code to
   // tell that from an unchanged store.
   int32_t QVSRVRU_CALL qvsrvru_refresh_store(uint32_t* changed, qvsrvru_status* plain)
   {
      tStatus2 status;
      uint32_t result = 0;
      if (tIOManager* io = tCItems::instance().manager(status); io != nullptr) result = io->refreshZEBItemList(status);
      if (changed != nullptr) *changed = result;
      return finish(status, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_refresh_projects(uint32_t* changed, qvsrvru_status* plain)
   {
      tStatus2 status;
      uint32_t result = 0;
      if (tIOManager* io = tCItems::instance().manager(status); io != nullptr)
      {
         result = io->refreshProjectItemList(status);
      }
      if (changed != nullptr) *changed = result;
      return finish(status, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_list_store(qvsrvru_channel_fn fn, void* user, qvsrvru_status* plain)
   {
      return listChannels(false, fn, user, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_list_projects(qvsrvru_channel_fn fn, void* user, qvsrvru_status* plain)
   {
      return listChannels(true, fn, user, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_get_store(qvsrvru_channel* channels, uint32_t* count, qvsrvru_status* plain)
   {
      return getChannels(false, channels, count, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_get_projects(qvsrvru_channel* channels, uint32_t* count, qvsrvru_status* plain)
   {
      return getChannels(true, channels, count, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_add_item(const char* name, qvsrvru_data_type dataType, qvsrvru_change_fn fn,
                                         void* user, qvsrvru_item* item, qvsrvru_status* plain)
   {
      // Only handed over here: addItem runs it inside its own guard against failed allocations.
      const auto widen = [](const char* utf8) { return tCaseInsensitiveBasicString::fromUTF8(utf8); };
      return addItem(name, widen, dataType, fn, user, item, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_add_item_utf16(const uint16_t* name, qvsrvru_data_type dataType,
                                               qvsrvru_change_fn fn, void* user, qvsrvru_item* item,
                                               qvsrvru_status* plain)
   {
      const auto widen = [](const uint16_t* units) { return tCaseInsensitiveBasicString::fromUnsignedShort(units); };
      return addItem(name, widen, dataType, fn, user, item, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_remove_item(qvsrvru_item item, qvsrvru_status* plain)
   {
      tStatus2 status;
      tCItems::instance().remove(item, status);
      return finish(status, plain);
   }

   int32_t QVSRVRU_CALL qvsrvru_get_num_elements(qvsrvru_item item, uint32_t* count, qvsrvru_status* plain)
   {
      return onItem(item, count, plain, [&](tIOManager&, tItemHandle& handle, tStatus2& status) {
         *count = handle.getNumElements(status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_read_item_f64(qvsrvru_item item, double* value, qvsrvru_status* plain)
   {
      return onItem(item, value, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.ReadItemF64(handle, *value, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_read_item_bool(qvsrvru_item item, uint8_t* value, qvsrvru_status* plain)
   {
      return onItem(item, value, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         // The byte is converted both ways, and the host's value is the starting point. If the
         // facade stores nothing, the host's byte keeps its meaning but is normalised: 7 comes
         // back as 1.
         bool read = *value != 0;
         io.ReadItemBool(handle, read, status);
         *value = read ? 1 : 0;
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_read_item_1d_u8(qvsrvru_item item, uint8_t* data, uint32_t* count,
                                                qvsrvru_status* plain)
   {
      return onItemArray(item, data, count, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         // *count itself is handed over, not a copy, so the host sees whatever the facade leaves
         // in it.
         io.ReadItem1DU8(handle, data, *count, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_read_item_1d_bool(qvsrvru_item item, uint8_t* data, uint32_t* count,
                                                  qvsrvru_status* plain)
   {
      // The host's bytes are used as bool in place, without a copy. With a wider bool the elements
      // would no longer line up, so the build stops instead.
      static_assert(sizeof(bool) == sizeof(uint8_t));
      return onItemArray(item, data, count, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.ReadItem1DBool(handle, reinterpret_cast<bool*>(data), *count, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_read_item_1d_u32(qvsrvru_item item, uint32_t* data, uint32_t* count,
                                                 qvsrvru_status* plain)
   {
      return onItemArray(item, data, count, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.ReadItem1DU32(handle, data, *count, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_read_item_1d_f64(qvsrvru_item item, double* data, uint32_t* count,
                                                 qvsrvru_status* plain)
   {
      return onItemArray(item, data, count, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.ReadItem1DF64(handle, data, *count, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_write_item_f64(qvsrvru_item item, double value, qvsrvru_status* plain)
   {
      // The address of a parameter is never null, so this check always passes. It is there only
      // because onItem wants a pointer.
      return onItem(item, &value, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.WriteItemF64(handle, value, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_write_item_bool(qvsrvru_item item, uint8_t value, qvsrvru_status* plain)
   {
      return onItem(item, &value, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         // Any byte other than 0 is written as true, so 2 and 1 have the same effect.
         const bool written = value != 0;
         io.WriteItemBool(handle, written, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_write_item_1d_u8(qvsrvru_item item, const uint8_t* data, uint32_t count,
                                                 qvsrvru_status* plain)
   {
      // count is this function's own copy, so unlike in the array reads the host sees no change to
      // it. A null data is refused even when count is 0.
      return onItem(item, data, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.WriteItem1DU8(handle, data, count, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_write_item_1d_bool(qvsrvru_item item, const uint8_t* data, uint32_t count,
                                                   qvsrvru_status* plain)
   {
      // The items take every non-zero byte for a set line.
      return onItem(item, data, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         // Relies on the one-byte bool asserted in qvsrvru_read_item_1d_bool.
         io.WriteItem1DBool(handle, reinterpret_cast<const bool*>(data), count, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_write_item_1d_u32(qvsrvru_item item, const uint32_t* data, uint32_t count,
                                                  qvsrvru_status* plain)
   {
      return onItem(item, data, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.WriteItem1DU32(handle, data, count, status);
      });
   }

   int32_t QVSRVRU_CALL qvsrvru_write_item_1d_f64(qvsrvru_item item, const double* data, uint32_t count,
                                                  qvsrvru_status* plain)
   {
      return onItem(item, data, plain, [&](tIOManager& io, tItemHandle& handle, tStatus2& status) {
         io.WriteItem1DF64(handle, data, count, status);
      });
   }
}
