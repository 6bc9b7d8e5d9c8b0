"""The instance, its channels and items, their values and their changes."""

import atexit
import ctypes
import datetime
import enum
import queue
import sys
import threading
import time
import traceback
import weakref
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, Iterator, List, Optional, Union

from . import _library as _c

SERVER_POLLING_RATE = "Server Polling Rate"

_INVALID_ITEM_HANDLE = -225501
_NOT_OPEN = -225516
_UNSUPPORTED_DATA_TYPE = -225514
_ITEM_PENDING = 215500
_ITEM_FAILED = 215501


class DataType(enum.IntEnum):
    """The data types items are added with (the library's values)."""

    F64 = 0              # a float
    BOOL = 1             # a bool
    LINES_U8 = 2         # a list of bool, one per digital line
    LINES_BOOL = 3       # a list of bool, one per digital line
    PULSE_TIME = 4       # (high time, low time) in seconds
    PULSE_FREQUENCY = 5  # (duty cycle, frequency in Hz)
    PULSE_TICKS = 6      # (high ticks, low ticks)
    STATUS_ONLY = 7      # no value: only in changes, the item failed or left its task


class ChannelKind(enum.IntEnum):
    """The channel types of the driver framework."""

    ANALOG_INPUT = 10100
    ANALOG_OUTPUT = 10102
    COUNTER_INPUT = 10131
    COUNTER_OUTPUT = 10132
    DIGITAL_INPUT = 10151
    DIGITAL_OUTPUT = 10153


def _enum_or_int(kind, value):
    try:
        return kind(value)
    except ValueError:
        return value


def _describe(status):
    library = _c.library()
    needed = library.qvsrvru_describe_status(ctypes.byref(status), None, 0)
    buffer = ctypes.create_string_buffer(needed + 1)
    library.qvsrvru_describe_status(ctypes.byref(status), buffer, needed + 1)
    return buffer.value.decode("utf-8", "replace")


class QvError(Exception):
    """A failure the library reported: its code, its description and where
    it was recorded."""

    def __init__(self, code, description, component="", file="", line=0, text=""):
        super().__init__(description)
        self.code = code
        self.description = description
        self.component = component
        self.file = file
        self.line = line
        self.text = text

    @classmethod
    def from_status(cls, status):
        return cls(status.code, _describe(status), status.component.decode("ascii", "replace"),
                   status.file.decode("ascii", "replace"), status.line,
                   status.text.decode("utf-8", "replace"))

    @classmethod
    def of_code(cls, code):
        status = _c.Status()
        status.code = code
        return cls(code, _describe(status))

    def __str__(self):
        return self.description


def _call(name, *arguments):
    """Calls a function of the C interface; raises QvError for an error and
    returns the code otherwise (0, or a warning)."""
    status = _c.Status()
    code = getattr(_c.library(), name)(*arguments, ctypes.byref(status))
    if code < 0:
        raise QvError.from_status(status)
    return code


@dataclass(frozen=True)
class Channel:
    """A channel that can be added, with the data type it is best added with."""

    name: str
    kind: Union[ChannelKind, int]
    data_type: Union[DataType, int]
    project: bool = False   # a channel of a loaded project, not of the store


@dataclass(frozen=True)
class Change:
    """A new value of an item, or its failure (value None, error set)."""

    name: str
    value: Any
    data_type: Union[DataType, int]
    time: datetime.datetime   # when the library reported it (UTC)
    code: int
    _status: Any = field(default=None, repr=False, compare=False)

    @property
    def error(self) -> Optional[QvError]:
        return QvError.from_status(self._status) if self.code < 0 else None


def _value_of(data_type, data, count):
    """The Python value of count elements of the data type at data."""
    if not data or data_type == DataType.STATUS_ONLY:
        return None
    if data_type == DataType.F64:
        return ctypes.cast(data, ctypes.POINTER(ctypes.c_double))[0]
    if data_type == DataType.BOOL:
        return ctypes.cast(data, ctypes.POINTER(ctypes.c_uint8))[0] != 0
    if data_type in (DataType.LINES_U8, DataType.LINES_BOOL):
        lines = ctypes.cast(data, ctypes.POINTER(ctypes.c_uint8))
        return [lines[i] != 0 for i in range(count)]
    if data_type == DataType.PULSE_TICKS:
        ticks = ctypes.cast(data, ctypes.POINTER(ctypes.c_uint32))
        return tuple(ticks[i] for i in range(count))
    numbers = ctypes.cast(data, ctypes.POINTER(ctypes.c_double))
    return tuple(numbers[i] for i in range(count))


class _Shared:
    """The library's item of one name, which the Item objects of that name
    share; it goes when the last of them is removed."""

    def __init__(self, name, data_type):
        self.name = name
        self.data_type = data_type
        self.handle = ctypes.c_uint64(0)
        self.count = 1
        self.users = 0
        self.subscribers: List[Callable[[Change], None]] = []
        self._lock = threading.Lock()
        self.ready = threading.Event()   # set once the add is over
        # Kept as long as the item exists: the library calls it.
        self.function = _c.CHANGE_FUNCTION(self._on_change)

    def _on_change(self, user, item, data_type, data, count, status):
        change = Change(self.name, None if status[0].code < 0 else _value_of(data_type, data, count),
                        _enum_or_int(DataType, data_type), datetime.datetime.now(datetime.timezone.utc),
                        status[0].code, _copy(status[0]))
        with self._lock:
            subscribers = list(self.subscribers)
        for subscriber in subscribers:
            try:
                subscriber(change)
            except Exception:   # a subscriber's fault must not reach the library's thread
                traceback.print_exc(file=sys.stderr)

    def subscribe(self, callback):
        with self._lock:
            self.subscribers.append(callback)

    def unsubscribe(self, callback):
        with self._lock:
            if callback in self.subscribers:
                self.subscribers.remove(callback)


def _copy(status):
    return _c.Status.from_buffer_copy(status)


class Item:
    """An item added through an IOManager: read it, write it, remove it.
    Several Items of one name share the library's item."""

    def __init__(self, manager, shared, callback):
        self._manager = manager
        self._shared = shared
        self._callback = callback
        self._removed = False

    @property
    def name(self) -> str:
        return self._shared.name

    @property
    def data_type(self) -> DataType:
        return self._shared.data_type

    @property
    def count(self) -> int:
        """1 for scalar items, 2 for counter outputs, the line count for digital items."""
        return self._shared.count

    def read(self, timeout: float = 5.0):
        """The item's value: a float, a bool, a list of bool (digital lines)
        or a tuple (counter pulses). An analog input that has not joined its
        task yet is waited for, at most timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            code, value = self._read_once()
            if code != _ITEM_PENDING or time.monotonic() >= deadline:
                break
            time.sleep(0.01)
        if code in (_ITEM_PENDING, _ITEM_FAILED):
            raise QvError.of_code(code)
        return value

    def _read_once(self):
        handle = self._handle()
        data_type = self.data_type
        count = ctypes.c_uint32(self.count)
        if data_type == DataType.F64:
            value = ctypes.c_double()
            return _call("qvsrvru_read_item_f64", handle, ctypes.byref(value)), value.value
        if data_type == DataType.BOOL:
            flag = ctypes.c_uint8()
            return _call("qvsrvru_read_item_bool", handle, ctypes.byref(flag)), flag.value != 0
        if data_type in (DataType.LINES_U8, DataType.LINES_BOOL):
            lines = (ctypes.c_uint8 * max(self.count, 1))()
            function = "qvsrvru_read_item_1d_u8" if data_type == DataType.LINES_U8 else "qvsrvru_read_item_1d_bool"
            code = _call(function, handle, lines, ctypes.byref(count))
            return code, [lines[i] != 0 for i in range(count.value)]
        if data_type == DataType.PULSE_TICKS:
            ticks = (ctypes.c_uint32 * 2)()
            count.value = 2
            code = _call("qvsrvru_read_item_1d_u32", handle, ticks, ctypes.byref(count))
            return code, tuple(ticks[i] for i in range(count.value))
        if data_type in (DataType.PULSE_TIME, DataType.PULSE_FREQUENCY):
            numbers = (ctypes.c_double * 2)()
            count.value = 2
            code = _call("qvsrvru_read_item_1d_f64", handle, numbers, ctypes.byref(count))
            return code, tuple(numbers[i] for i in range(count.value))
        raise QvError.of_code(_UNSUPPORTED_DATA_TYPE)

    def write(self, value) -> None:
        """Writes a number, a bool, digital lines (a sequence of bools) or a
        counter pulse (a pair: duty cycle and frequency, or ticks)."""
        handle = self._handle()
        data_type = self.data_type
        if data_type == DataType.F64:
            _call("qvsrvru_write_item_f64", handle, float(value))
        elif data_type == DataType.BOOL:
            _call("qvsrvru_write_item_bool", handle, 1 if value else 0)
        elif data_type in (DataType.LINES_U8, DataType.LINES_BOOL):
            lines = [1 if line else 0 for line in value]
            function = "qvsrvru_write_item_1d_u8" if data_type == DataType.LINES_U8 else "qvsrvru_write_item_1d_bool"
            _call(function, handle, (ctypes.c_uint8 * max(len(lines), 1))(*lines), len(lines))
        elif data_type == DataType.PULSE_TICKS:
            ticks = [int(tick) for tick in value]
            _call("qvsrvru_write_item_1d_u32", handle, (ctypes.c_uint32 * max(len(ticks), 1))(*ticks), len(ticks))
        elif data_type in (DataType.PULSE_TIME, DataType.PULSE_FREQUENCY):
            numbers = [float(number) for number in value]
            _call("qvsrvru_write_item_1d_f64", handle, (ctypes.c_double * max(len(numbers), 1))(*numbers),
                  len(numbers))
        else:
            raise QvError.of_code(_UNSUPPORTED_DATA_TYPE)

    def remove(self) -> None:
        """Removes this Item; the library's item goes with the last Item of
        its name. Afterwards its callback is not called any more."""
        if not self._removed:
            self._removed = True
            self._manager._release(self._shared, self._callback)

    def _handle(self):
        if self._removed:
            raise QvError.of_code(_INVALID_ITEM_HANDLE)
        return self._shared.handle

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.remove()

    def __repr__(self):
        return f"Item({self.name!r}, {self.data_type!r})"


class IOManager:
    """A reference of the library's instance; use it as a context manager,
    or call close."""

    def __init__(self):
        self._lock = threading.RLock()
        self._shared = {}   # name -> _Shared
        self._kept = {}     # name -> the Item that read and write by name use
        _call("qvsrvru_open")
        self._open = True
        _open_managers.add(self)

    def close(self) -> None:
        """Removes every item added through this manager and gives the
        reference back. Not from a callback."""
        with self._lock:
            if not self._open:
                return
            self._open = False
            remaining = list(self._shared.values())
            for shared in remaining:
                shared.users = 1
        # Outside the lock: a remove waits for callbacks in progress, which
        # may use this manager.
        for shared in remaining:
            self._release(shared, None)
        _open_managers.discard(self)
        _call("qvsrvru_close")

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    # ---- Channels -----------------------------------------------------------

    def refresh(self) -> bool:
        """Rereads the configuration store and the loaded projects; whether
        anything changed. Items whose channel left the store are removed by
        the library (their callbacks hear a change with an error)."""
        store = ctypes.c_uint32()
        projects = ctypes.c_uint32()
        _call("qvsrvru_refresh_store", ctypes.byref(store))
        _call("qvsrvru_refresh_projects", ctypes.byref(projects))
        return bool(store.value or projects.value)

    def channels(self) -> List[Channel]:
        """The channels of the store (and the built-in "Server Polling Rate"),
        then those of the loaded projects."""
        listed = []
        for function, project in (("qvsrvru_list_store", False), ("qvsrvru_list_projects", True)):
            def collect(user, name, name16, kind, data_type, project=project):
                listed.append(Channel(name.decode("utf-8", "replace"), _enum_or_int(ChannelKind, kind),
                                      _enum_or_int(DataType, data_type), project))
            _call(function, _c.CHANNEL_FUNCTION(collect), None)
        return listed

    def channel(self, name: str) -> Optional[Channel]:
        """The listed channel of that name (letter case aside), or None."""
        listed = self.channels()
        for channel in listed:
            if channel.name == name:
                return channel
        for channel in listed:
            if channel.name.casefold() == name.casefold():
                return channel
        return None

    # ---- Items --------------------------------------------------------------

    def added(self) -> List[str]:
        """The names of the items added through this manager."""
        with self._lock:
            return sorted(name for name, shared in self._shared.items() if shared.ready.is_set())

    def add(self, name: str, data_type: Optional[DataType] = None,
            callback: Optional[Callable[[Change], None]] = None) -> Item:
        """Adds the item of that name, with the data type the catalogue offers
        for it unless one is given. callback(change) runs on library threads
        for every new value or failure, until the Item is removed."""
        if data_type is None and name not in self._shared:
            channel = self.channel(name)
            data_type = channel.data_type if channel is not None else DataType.F64
        while True:
            with self._lock:
                if not self._open:
                    raise QvError.of_code(_NOT_OPEN)
                shared = self._shared.get(name)
                if shared is None:
                    shared = _Shared(name, DataType(data_type if data_type is not None else DataType.F64))
                    self._shared[name] = shared
                    break
                if shared.ready.is_set():
                    if data_type is not None and DataType(data_type) != shared.data_type:
                        raise QvError.of_code(_UNSUPPORTED_DATA_TYPE)
                    return self._join(shared, callback)
            # Another thread adds it right now.
            shared.ready.wait()

        # The library may call back during the add already.
        if callback is not None:
            shared.subscribe(callback)
        try:
            _call("qvsrvru_add_item", name.encode("utf-8"), int(shared.data_type), shared.function, None,
                  ctypes.byref(shared.handle))
            count = ctypes.c_uint32(1)
            try:
                _call("qvsrvru_get_num_elements", shared.handle, ctypes.byref(count))
            except QvError:
                _call("qvsrvru_remove_item", shared.handle)
                raise
            shared.count = count.value
        except BaseException:
            with self._lock:
                del self._shared[name]
            shared.ready.set()
            raise
        with self._lock:
            shared.users += 1
        shared.ready.set()
        return Item(self, shared, callback)

    def _join(self, shared, callback):
        if callback is not None:
            shared.subscribe(callback)
        shared.users += 1
        return Item(self, shared, callback)

    def _release(self, shared, callback):
        with self._lock:
            if callback is not None:
                shared.unsubscribe(callback)
            shared.users -= 1
            if shared.users > 0 or self._shared.get(shared.name) is not shared:
                return
            del self._shared[shared.name]
            kept = self._kept.get(shared.name)
            if kept is not None and kept._shared is shared:
                del self._kept[shared.name]
        try:
            _call("qvsrvru_remove_item", shared.handle)
        except QvError as error:
            # An item the library took away itself (its channel left the
            # store) is gone already.
            if error.code != _INVALID_ITEM_HANDLE:
                raise

    def _kept_item(self, name):
        with self._lock:
            item = self._kept.get(name)
            if item is None:
                item = self.add(name)
                self._kept[name] = item
            return item

    def read(self, name: str, timeout: float = 5.0):
        """The value of the named item, added (and kept) on first use."""
        return self._kept_item(name).read(timeout)

    def write(self, name: str, value) -> None:
        """Writes the named item, added (and kept) on first use."""
        self._kept_item(name).write(value)

    def watch(self, names: Iterable[str], seconds: Optional[float] = None) -> Iterator[Change]:
        """The changes of the named items as they come, for the given number
        of seconds (or until the loop ends); the items are added for the
        watch and removed after it."""
        changes: "queue.SimpleQueue[Change]" = queue.SimpleQueue()
        items = []
        try:
            for name in names:
                items.append(self.add(name, callback=changes.put))
            deadline = None if seconds is None else time.monotonic() + seconds
            while True:
                timeout = None if deadline is None else deadline - time.monotonic()
                if timeout is not None and timeout <= 0:
                    return
                try:
                    yield changes.get(timeout=timeout)
                except queue.Empty:
                    return
        finally:
            for item in items:
                item.remove()


_open_managers: "weakref.WeakSet[IOManager]" = weakref.WeakSet()


@atexit.register
def _close_at_exit():
    # No library thread may call into an interpreter that is going away.
    for manager in list(_open_managers):
        manager.close()


def open() -> IOManager:   # noqa: A001 - the package's entry point, as in qvsrvr.open()
    """Opens the library's instance: `with qvsrvr.open() as io: ...`."""
    return IOManager()
