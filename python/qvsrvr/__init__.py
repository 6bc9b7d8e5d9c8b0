"""Test benches in Python on the qvsrvru input/output server core.

    import qvsrvr

    with qvsrvr.open() as io:
        io.refresh()
        for channel in io.channels():
            print(channel.name, channel.kind.name, channel.data_type.name)
        io.write("Setpoint", 2.5)
        print(io.read("Setpoint"))
        for change in io.watch(["Sine", "Switches"], seconds=5):
            print(change.time, change.name, change.value)

Values are Python numbers, tuples (counter pulses) and lists of bool
(digital lines); failures raise QvError, which carries the library's code
and description. The package loads the library through its C interface
with ctypes: from the bin folder of the build that QV_BUILD names, else the
installed one.
"""

from ._io import (SERVER_POLLING_RATE, Change, Channel, ChannelKind, DataType, IOManager, Item, QvError,
                  open)
from ._library import library_path

__version__ = "19.0.0"

__all__ = ["SERVER_POLLING_RATE", "Change", "Channel", "ChannelKind", "DataType", "IOManager", "Item", "QvError",
           "library_path", "open", "__version__"]
