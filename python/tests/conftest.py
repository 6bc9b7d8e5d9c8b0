"""The tests run the package from this source tree against the library of
the build that QV_BUILD names (build/linux-release by default), on the
embedded default store."""

import ctypes
import os
import sys
import tempfile
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "python"))
os.environ.setdefault("QV_BUILD", str(SOURCE / "build" / "linux-release"))

import qvsrvr  # noqa: E402
from qvsrvr import _library  # noqa: E402


def _serve_the_project_link_on_ports_of_their_own():
    # The instances the tests make would listen on the project link's fixed
    # port; the platform's test switch binds an ephemeral port instead.
    platform = Path(_library.library_path()).with_name("libqvplatform.so")
    ctypes.CDLL(str(platform))._ZN4nPAL8nTesting20useEphemeralRPCPortsEb(ctypes.c_bool(True))


_serve_the_project_link_on_ports_of_their_own()


@pytest.fixture
def io():
    with qvsrvr.open() as manager:
        manager.refresh()
        yield manager


@pytest.fixture
def scratch():
    """A folder of the test's own, gone after it."""
    with tempfile.TemporaryDirectory(prefix="qvsrvr-test-") as folder:
        yield Path(folder)
