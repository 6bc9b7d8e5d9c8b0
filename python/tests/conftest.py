"""The tests run the package from this source tree against the library of
the build that QV_BUILD names (build/linux-release by default), on the
embedded default store."""

import os
import sys
import tempfile
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "python"))
os.environ.setdefault("QV_BUILD", str(SOURCE / "build" / "linux-release"))

# The instances the tests make, in this process and in the processes they
# start, serve the project link on ports the system chooses: a settings
# folder of the run's own (removed at exit) says so before the library loads.
_SETTINGS = tempfile.TemporaryDirectory(prefix="qvsrvr-settings-")
(Path(_SETTINGS.name) / "qvrpc.ini").write_text("EphemeralPorts = 1\n")
os.environ["QVSRVRU_SETTINGS_DIR"] = _SETTINGS.name

import qvsrvr  # noqa: E402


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
