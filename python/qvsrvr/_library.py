"""Finding and loading the qvsrvru library, and its C interface for ctypes.

The library is looked for in the build folder that the environment variable
QV_BUILD names (its bin folder), else where the system's loader finds an
installed libqvsrvru.so or qvsrvru.dll.
"""

import ctypes
import ctypes.util
import os
import sys
import threading

BUILD_VARIABLE = "QV_BUILD"
_FILE_NAMES = ("libqvsrvru.so", "qvsrvru.dll")

COMPONENT_SIZE = 10
FILE_SIZE = 101
TEXT_SIZE = 512
NAME_SIZE = 256


class Status(ctypes.Structure):
    """qvsrvru_status."""

    _fields_ = [
        ("code", ctypes.c_int32),
        ("component", ctypes.c_char * COMPONENT_SIZE),
        ("file", ctypes.c_char * FILE_SIZE),
        ("line", ctypes.c_int32),
        ("text", ctypes.c_char * TEXT_SIZE),
    ]


# The C interface's callbacks use the C calling convention on every target.
CHANGE_FUNCTION = ctypes.CFUNCTYPE(
    None, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32,
    ctypes.POINTER(Status))
CHANNEL_FUNCTION = ctypes.CFUNCTYPE(
    None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32)

_STATUS = ctypes.POINTER(Status)
_U32P = ctypes.POINTER(ctypes.c_uint32)
_ITEM = ctypes.c_uint64

# name: (argument types after the item or the first argument, without the status)
_PROTOTYPES = {
    "qvsrvru_open": [],
    "qvsrvru_close": [],
    "qvsrvru_refresh_store": [_U32P],
    "qvsrvru_refresh_projects": [_U32P],
    "qvsrvru_list_store": [CHANNEL_FUNCTION, ctypes.c_void_p],
    "qvsrvru_list_projects": [CHANNEL_FUNCTION, ctypes.c_void_p],
    "qvsrvru_add_item": [ctypes.c_char_p, ctypes.c_int32, CHANGE_FUNCTION, ctypes.c_void_p,
                         ctypes.POINTER(_ITEM)],
    "qvsrvru_remove_item": [_ITEM],
    "qvsrvru_get_num_elements": [_ITEM, _U32P],
    "qvsrvru_read_item_f64": [_ITEM, ctypes.POINTER(ctypes.c_double)],
    "qvsrvru_read_item_bool": [_ITEM, ctypes.POINTER(ctypes.c_uint8)],
    "qvsrvru_read_item_1d_u8": [_ITEM, ctypes.POINTER(ctypes.c_uint8), _U32P],
    "qvsrvru_read_item_1d_bool": [_ITEM, ctypes.POINTER(ctypes.c_uint8), _U32P],
    "qvsrvru_read_item_1d_u32": [_ITEM, _U32P, _U32P],
    "qvsrvru_read_item_1d_f64": [_ITEM, ctypes.POINTER(ctypes.c_double), _U32P],
    "qvsrvru_write_item_f64": [_ITEM, ctypes.c_double],
    "qvsrvru_write_item_bool": [_ITEM, ctypes.c_uint8],
    "qvsrvru_write_item_1d_u8": [_ITEM, ctypes.POINTER(ctypes.c_uint8), ctypes.c_uint32],
    "qvsrvru_write_item_1d_bool": [_ITEM, ctypes.POINTER(ctypes.c_uint8), ctypes.c_uint32],
    "qvsrvru_write_item_1d_u32": [_ITEM, _U32P, ctypes.c_uint32],
    "qvsrvru_write_item_1d_f64": [_ITEM, ctypes.POINTER(ctypes.c_double), ctypes.c_uint32],
}

_lock = threading.Lock()
_library = None


def library_path():
    """The path (or the file name for the loader) of the library to load."""
    build = os.environ.get(BUILD_VARIABLE)
    if build:
        folder = os.path.join(build, "bin")
        for name in _FILE_NAMES:
            path = os.path.join(folder, name)
            if os.path.exists(path):
                return path
        raise OSError(f"{BUILD_VARIABLE} names {build}, but {folder} holds no qvsrvru library")
    found = ctypes.util.find_library("qvsrvru")
    if found:
        return found
    return "qvsrvru.dll" if sys.platform == "win32" else "libqvsrvru.so"


def library():
    """The loaded library, with the prototypes of the C interface declared."""
    global _library
    with _lock:
        if _library is None:
            loaded = ctypes.CDLL(library_path())
            for name, arguments in _PROTOTYPES.items():
                function = getattr(loaded, name)
                function.argtypes = arguments + [_STATUS]
                function.restype = ctypes.c_int32
            loaded.qvsrvru_describe_status.argtypes = [_STATUS, ctypes.c_char_p, ctypes.c_size_t]
            loaded.qvsrvru_describe_status.restype = ctypes.c_size_t
            _library = loaded
        return _library
