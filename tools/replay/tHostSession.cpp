/*
 * Plays the host application against the library's facade, on a manual clock that it installs for
 * its own lifetime. Items are kept by name in a map, each with the handle the library fills in and
 * the callback it calls; write and readBack look them up there. Values reach the output through
 * tCallback, printValue and print, while the status of the host's own calls goes through check,
 * which prints and counts failures. Time moves only in step.
 */
#include "tHostSession.h"

#include <algorithm>
#include <cstdio>

#include "nStatusText.h"
#include "nText.h"
#include "platform/services/iClock.h"
#include "qvsrvru/version.h"

namespace nQVReplay
{
   using namespace nQVSRVR100;

   namespace
   {
      // Turns the library's item-by-item reporting into a vector. For names it stores just the
      // pointers, not the text.
      template <class T>
      class tCollect final : public iTarvexItemAdder<T>
      {
      public:
         void add(const T& value, tStatus2&) override { values.push_back(value); }
         std::vector<T> values;
      };

      std::string formatNumber(double value)
      {
         char text[32];
         // Six significant digits: 2.549632 becomes "2.54963".
         std::snprintf(text, sizeof text, "%.6g", value);
         return text;
      }
   }

   class tHostSession::tCallback final : public iItemCallback
   {
   public:
      // Holds a reference to the session, so it must not outlive it; the session owns it through
      // _items.
      tCallback(tHostSession& session, std::string item) : _session(session), _item(std::move(item)) {}
      void valueChanged(tItemDataType dataType, const void* data, uint32_t count, tStatus2& status) override
      {
         _session.printValue(_item, dataType, data, count, status);
      }

   private:
      tHostSession& _session;
      std::string _item;
   };

   tHostSession::tHostSession(std::ostream& out) : _out(out)
   {
      _start = _clock.nowMicroseconds();
      nPAL::setClock(&_clock);
   }

   tHostSession::~tHostSession()
   {
      // Must come before the clock is put back, because the release still waits on the simulated
      // clock.
      release();
      nPAL::setClock(nullptr);
   }

   double tHostSession::seconds() noexcept { return static_cast<double>(_clock.nowMicroseconds() - _start) / 1e6; }

   void tHostSession::print(const std::string& line)
   {
      char time[32];
      std::snprintf(time, sizeof time, "%9.3f s  ", seconds());
      // Callbacks and the host's own calls may print from different threads; the lock keeps each
      // line whole.
      std::lock_guard<std::mutex> guard(_printing);
      _out << time << line << "\n";
      _out.flush();
   }

   void tHostSession::printValue(const std::string& item, tItemDataType dataType, const void* data, uint32_t count,
                                 const tStatus2& status)
   {
      std::string line = item;
      // Pads the name to 21 characters, or to one space past a longer name: "Sine" fills 21, a
      // name of 25 characters fills 26.
      line.resize(std::max<size_t>(line.size() + 1, 21), ' ');
      // For a fatal status the data is not looked at.
      if (status.isFatal())
      {
         print(line + "error " + std::to_string(status.getCode()) + ": " + nQVTool::nStatusText::oneLine(status));
         return;
      }
      std::string value;
      // Null data or a count of 0 leaves the text empty, and without a warning "(no value)" is
      // printed.
      for (uint32_t i = 0; data != nullptr && i < count; ++i)
      {
         switch (dataType)
         {
         // Lines are written without spaces, first element first: true, false, true gives "101".
         // Numbers below are separated by a space.
         case kItemDataTypeBool:
         case kItemDataType1DBool: value += static_cast<const bool*>(data)[i] ? '1' : '0'; break;
         case kItemDataType1DU8: value += static_cast<const uint8_t*>(data)[i] != 0 ? '1' : '0'; break;
         case kItemDataType1DU32:
            if (i != 0) value += ' ';
            value += std::to_string(static_cast<const uint32_t*>(data)[i]);
            break;
         // The remaining types are read as arrays of double, so a type with another element layout
         // needs its own case.
         default:
            if (i != 0) value += ' ';
            value += formatNumber(static_cast<const double*>(data)[i]);
            break;
         }
      }
      if (status.isWarning()) value += " (warning " + std::to_string(status.getCode()) + ")";
      print(line + (value.empty() ? "(no value)" : value));
   }

   // Warnings count as success; only a fatal status is printed and counted.
   bool tHostSession::check(const std::string& what, const tStatus2& status)
   {
      if (status.isNotFatal()) return true;
      ++_failures;
      print(what + " failed: " + std::to_string(status.getCode()) + ": " + nQVTool::nStatusText::oneLine(status));
      return false;
   }

   // The pointer stays valid while other items are added, since a map does not move its elements,
   // but not after its own item is erased.
   tHostSession::tItem* tHostSession::find(const std::string& name)
   {
      const auto found = _items.find(name);
      return found != _items.end() ? &found->second : nullptr;
   }

   bool tHostSession::open()
   {
      tStatus2 status;
      _io = tIOManager::getInstance(status);
      if (!check("the library", status)) return false;
      _io->refreshZEBItemList(status);
      return check("reading the catalogue", status);
   }

   std::map<std::string, tItemDataType> tHostSession::listCatalogue()
   {
      std::map<std::string, tItemDataType> catalogue;
      tCollect<const unsigned short*> names;
      tCollect<tChannelType> types;
      tCollect<tItemDataType> dataTypes;
      tStatus2 status;
      _io->GetZEBItems(names, types, dataTypes, status);
      if (!check("listing the catalogue", status)) return catalogue;
      // The names live as long as the catalogue: they are copied here.
      for (size_t i = 0; i < names.values.size() && i < dataTypes.values.size(); ++i)
      {
         catalogue[nQVTool::nText::toUTF8(names.values[i])] = dataTypes.values[i];
      }
      return catalogue;
   }

   void tHostSession::addItem(const std::string& name, tItemDataType dataType)
   {
      // Adding a name again changes nothing: the first data type, handle and callback stay.
      if (find(name) != nullptr) return;
      // The entry is made before the call, because the library fills its handle and is given a
      // pointer to its callback.
      tItem& item = _items[name];
      item.callback = std::make_unique<tCallback>(*this, name);
      tStatus2 status;
      _io->AddItem(nQVTool::nText::units(nQVTool::nText::toUTF16(name)), dataType, item.handle, item.callback.get(), status);
      // A refused item is removed again, so later writes and read-backs of that name do nothing.
      if (!check("adding " + name, status)) _items.erase(name);
   }

   void tHostSession::write(const std::string& name, tItemDataType dataType, const std::vector<double>& values)
   {
      tItem* item = find(name);
      if (item == nullptr || values.empty()) return;
      tStatus2 status;
      switch (dataType)
      {
      case kItemDataTypeBool: _io->WriteItemBool(item->handle, values.front() != 0, status); break;
      case kItemDataType1DBool:
      {
         // One value for all lines: line k is bit k of it.
         std::vector<double> levels = values;
         if (values.size() == 1)
         {
            tStatus2 local;
            const uint32_t lineCount = item->handle.getNumElements(local);
            const auto bits = static_cast<uint64_t>(values.front());
            levels.clear();
            for (uint32_t line = 0; line < lineCount && line < 64; ++line) levels.push_back((bits >> line) & 1u);
         }
         // A plain array, because std::vector<bool> cannot supply the pointer to bool that the
         // call takes.
         std::unique_ptr<bool[]> lines(new bool[levels.size()]);
         for (size_t i = 0; i < levels.size(); ++i) lines[i] = levels[i] != 0;
         _io->WriteItem1DBool(item->handle, lines.get(), static_cast<uint32_t>(levels.size()), status);
         break;
      }
      case kItemDataType1DU32:
      {
         std::vector<uint32_t> ticks;
         for (double value : values) ticks.push_back(static_cast<uint32_t>(value));
         _io->WriteItem1DU32(item->handle, ticks.data(), static_cast<uint32_t>(ticks.size()), status);
         break;
      }
      // Pulse items get the whole list of values, where the default case writes just the first.
      case kItemDataTypePulseTimeF64:
      case kItemDataTypePulseFrequencyF64:
         _io->WriteItem1DF64(item->handle, values.data(), static_cast<uint32_t>(values.size()), status);
         break;
      default: _io->WriteItemF64(item->handle, values.front(), status); break;
      }
      check("writing " + name, status);
   }

   void tHostSession::readBack(const std::string& name, tItemDataType dataType)
   {
      tItem* item = find(name);
      if (item == nullptr) return;
      tStatus2 status;
      if (dataType == kItemDataTypeBool)
      {
         bool value = false;
         _io->ReadItemBool(item->handle, value, status);
      }
      else
      {
         // The values read are dropped; what counts is that the call is made and its status
         // checked. Each type other than Bool is read as lines.
         bool lines[64] = {};
         uint32_t count = 64;
         _io->ReadItem1DBool(item->handle, lines, count, status);
      }
      check("reading " + name, status);
   }

   void tHostSession::setPollingRate(double hertz)
   {
      // The rate is itself an item of the library, so it is added and written like a channel. A
      // second call only writes.
      const std::string name = "Server Polling Rate";
      addItem(name, kItemDataTypeF64);
      write(name, kItemDataTypeF64, {hertz});
   }

   void tHostSession::step(uint32_t milliseconds)
   {
      // Lets the library's threads finish what earlier host calls started before time moves on.
      _clock.waitUntilIdle();
      _clock.advanceAndSettle(milliseconds);
   }

   void tHostSession::release()
   {
      // Makes a second call harmless, such as the destructor's after an explicit release.
      if (_io == nullptr) return;
      _clock.waitUntilIdle();
      tStatus2 status;
      tIOManager::releaseInstance(status);
      _io = nullptr;
      // Only after the instance is released, because until then the library may still call the
      // callbacks that the items own.
      _items.clear();
      check("releasing the library", status);
   }
}
