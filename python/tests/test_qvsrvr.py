"""The package against the library's embedded default store."""

import datetime
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import qvsrvr
from qvsrvr import ChannelKind, DataType, QvError

from conftest import SOURCE


@pytest.mark.parametrize("name, kind, data_type", [
    ("Sine", ChannelKind.ANALOG_INPUT, DataType.F64),
    ("Setpoint", ChannelKind.ANALOG_OUTPUT, DataType.F64),
    ("Flow Pulses", ChannelKind.COUNTER_INPUT, DataType.F64),
    ("Pulse Train", ChannelKind.COUNTER_OUTPUT, DataType.PULSE_FREQUENCY),
    ("Strobe", ChannelKind.COUNTER_OUTPUT, DataType.PULSE_TIME),
    ("Stepper Clock", ChannelKind.COUNTER_OUTPUT, DataType.PULSE_TICKS),
    ("Switches", ChannelKind.DIGITAL_INPUT, DataType.LINES_BOOL),
    ("Door Contact", ChannelKind.DIGITAL_INPUT, DataType.BOOL),
    ("Relays", ChannelKind.DIGITAL_OUTPUT, DataType.LINES_BOOL),
    (qvsrvr.SERVER_POLLING_RATE, ChannelKind.ANALOG_OUTPUT, DataType.F64),
])
def test_channels_are_listed_with_their_kind_and_data_type(io, name, kind, data_type):
    assert io.channel(name) == qvsrvr.Channel(name, kind, data_type)
    assert io.channel(name.upper()).name == name


def test_channels_outside_the_catalogue_are_not_listed(io):
    names = [channel.name for channel in io.channels()]
    assert "Sine" in names
    assert "Scratch" not in names and "Uncalibrated Input" not in names
    assert io.channel("Scratch") is None


@pytest.mark.parametrize("name, written, expected", [
    ("Setpoint", 2.5, 2.5),
    ("Server Polling Rate", 5, 5.0),
    ("Alarm Lamp", True, True),
    ("Relays", [True, False, True, True, False, False, False, True],
     [True, False, True, True, False, False, False, True]),
    ("Pulse Train", (0.5, 200.0), (0.5, 200.0)),
    ("Stepper Clock", (100, 300), (100, 300)),
    ("Supply Voltage", None, 5.0),
    ("Strobe", None, (0.002, 0.003)),
])
def test_values_are_python_numbers_booleans_lists_and_tuples(io, name, written, expected):
    if written is not None:
        io.write(name, written)
    value = io.read(name)
    assert value == expected
    assert type(value) is type(expected)
    if isinstance(value, (list, tuple)):
        assert [type(element) for element in value] == [type(element) for element in expected]


def test_failures_raise_one_exception_with_code_and_description(io):
    with pytest.raises(QvError) as refused:
        io.write("Server Polling Rate", 5000)
    assert refused.value.code == -225509
    assert "out of range" in refused.value.description
    assert (refused.value.component, refused.value.file, refused.value.line) == ("qvsrvru", "tServerRateItem", 149)
    assert str(refused.value) == refused.value.description

    with pytest.raises(QvError) as unknown:
        io.add("No Such Channel")
    assert unknown.value.code < 0
    assert io.added() == ["Server Polling Rate"]

    item = io.add("Setpoint")
    item.remove()
    with pytest.raises(QvError) as removed:
        item.read()
    assert removed.value.code == -225501
    with pytest.raises(QvError) as mismatched:
        with io.add("Relays", DataType.LINES_BOOL):
            io.add("Relays", DataType.F64)
    assert mismatched.value.code == -225514


def test_callbacks_hear_changes_with_their_time(io):
    heard = []
    with io.add("Setpoint", callback=heard.append) as setpoint:
        before = datetime.datetime.now(datetime.timezone.utc)
        setpoint.write(1.5)
        after = datetime.datetime.now(datetime.timezone.utc)
    assert len(heard) == 1
    change = heard[0]
    assert (change.name, change.value, change.data_type, change.code, change.error) == (
        "Setpoint", 1.5, DataType.F64, 0, None)
    assert before <= change.time <= after


def test_a_failing_callback_does_not_keep_the_others_from_hearing(io, capsys):
    def failing(change):
        raise RuntimeError("the bench's own fault")

    heard = []
    with io.add("Setpoint", callback=failing), io.add("Setpoint", callback=heard.append) as setpoint:
        setpoint.write(0.5)
    assert [change.value for change in heard] == [0.5]
    assert "the bench's own fault" in capsys.readouterr().err


def test_items_of_one_name_share_the_item_until_the_last_is_removed(io):
    first, second = [], []
    a = io.add("Setpoint", callback=first.append)
    b = io.add("Setpoint", callback=second.append)
    a.write(1.0)
    a.remove()
    a.remove()
    b.write(2.0)
    assert [change.value for change in first] == [1.0]
    assert [change.value for change in second] == [1.0, 2.0]
    assert io.added() == ["Setpoint"]
    b.remove()
    assert io.added() == []


def test_watch_yields_the_changes_of_the_named_items_and_removes_them(io):
    io.write("Server Polling Rate", 50)
    seen = {}
    times = []
    for change in io.watch(["Sine", "Switches"], seconds=60):
        seen.setdefault(change.name, change.value)
        times.append(change.time)
        if len(seen) == 2:
            break
    assert isinstance(seen["Sine"], float)
    assert isinstance(seen["Switches"], list) and len(seen["Switches"]) == 8
    assert all(isinstance(line, bool) for line in seen["Switches"])
    assert times == sorted(times)
    assert io.added() == ["Server Polling Rate"]


def test_a_watch_ends_when_its_time_is_up(io):
    changes = list(io.watch(["Supply Voltage"], seconds=0.3))
    assert all((change.name, change.value) == ("Supply Voltage", 5.0) for change in changes)
    assert io.added() == []


def test_a_closed_manager_refuses_and_a_new_one_starts_afresh():
    with qvsrvr.open() as io:
        io.refresh()
        item = io.add("Setpoint")
    with pytest.raises(QvError) as closed:
        io.add("Setpoint")
    assert closed.value.code == -225516
    with pytest.raises(QvError):
        item.read()
    with qvsrvr.open() as io:
        io.refresh()
        assert io.read("Supply Voltage") == 5.0


def test_the_library_is_taken_from_the_build_that_QV_BUILD_names(monkeypatch, scratch):
    assert qvsrvr.library_path() == os.path.join(os.environ["QV_BUILD"], "bin", "libqvsrvru.so")
    monkeypatch.setenv("QV_BUILD", str(scratch))
    with pytest.raises(OSError, match=re.escape(str(scratch / "bin"))):
        qvsrvr.library_path()


def test_the_example_script_runs(scratch):
    # Through conftest, so that its instance serves the project link on a port of its own too.
    script = SOURCE / "docs" / "examples" / "bench.py"
    launcher = (f"import runpy, sys, conftest; sys.argv = [{str(script)!r}, '--seconds', '1']; "
                f"runpy.run_path({str(script)!r}, run_name='__main__')")
    result = subprocess.run([sys.executable, "-c", launcher],
                            env={**os.environ, "PYTHONPATH": str(Path(__file__).parent)}, cwd=scratch,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert "Setpoint = 2.5 V" in result.stdout
    assert "refused as expected (-225509)" in result.stdout


def test_pip_installs_the_package_from_the_source_tree(scratch):
    # From a copy: building leaves its folders beside the sources.
    source = shutil.copytree(SOURCE / "python", scratch / "source", ignore=shutil.ignore_patterns("tests"))
    target = scratch / "installed"
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--no-deps", "--no-cache-dir",
                    "--no-build-isolation", "--target", str(target), str(source)],
                   check=True, capture_output=True, timeout=300)
    shown = subprocess.run([sys.executable, "-c", "import qvsrvr; print(qvsrvr.__file__, qvsrvr.__version__)"],
                           env={**os.environ, "PYTHONPATH": str(target)}, cwd=scratch,
                           check=True, capture_output=True, text=True, timeout=60)
    location, version = shown.stdout.split()
    assert Path(location).is_relative_to(target)
    project = re.search(r"project\(qvsrvru VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
    assert version == project
