"""qvgateway against a real MQTT broker (mosquitto), checked with the broker's own
command-line clients, mosquitto_sub and mosquitto_pub.

Every test starts its broker on a free loopback port with a generated
configuration, in a temporary folder; every process it starts is ended and
every file removed. The project test runs its broker, gateway and clients in a
network namespace of its own, where the project link's port is the gateway's.
"""
import json
import math
import os
import pathlib
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pytest

BIN = pathlib.Path(os.environ.get("QV_BIN", ""))
GATEWAY = BIN / "qvgateway"
PEER = BIN / "qvio"   # its announce and withdraw subcommands
WAIT = 20  # seconds: the longest wait for one expected message

REQUIRED = ["mosquitto", "mosquitto_sub", "mosquitto_pub", "mosquitto_passwd", "openssl"]


@pytest.fixture(scope="session", autouse=True)
def tools():
    missing = [tool for tool in REQUIRED if shutil.which(tool) is None and not os.path.exists("/usr/sbin/" + tool)]
    if missing:
        pytest.fail("not installed: %s (apt-get install mosquitto mosquitto-clients openssl)" % " ".join(missing))
    if not GATEWAY.exists():
        pytest.fail("no qvgateway at %s (QV_BIN names the build's bin folder)" % GATEWAY)


def mosquitto():
    return shutil.which("mosquitto") or "/usr/sbin/mosquitto"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Processes:
    """Starts processes (inside a network namespace when one is given) and ends them all."""

    def __init__(self, folder, namespace=None):
        self.folder = folder
        self.prefix = ["nsenter", "-t", str(namespace), "-n"] if namespace else []
        self.running = []

    def start(self, command, **options):
        process = subprocess.Popen(self.prefix + [str(part) for part in command], **options)
        self.running.append(process)
        return process

    def run(self, command, **options):
        return subprocess.run(self.prefix + [str(part) for part in command], timeout=WAIT, **options)

    def end_all(self):
        for process in reversed(self.running):
            if process.poll() is None:
                process.kill()
            process.wait()
            for stream in (process.stdout, process.stderr):
                if stream:
                    stream.close()
        self.running.clear()


class Broker:
    def __init__(self, processes, extra="", port=None, name="broker"):
        self.processes = processes
        self.port = port or free_port()
        self.config = processes.folder / (name + ".conf")
        self.log = processes.folder / (name + ".log")
        # Run as root (CI), mosquitto would otherwise become the user
        # "mosquitto", who cannot read the test's folder.
        user = "user root\n" if os.getuid() == 0 else ""
        self.config.write_text("%slistener %d 127.0.0.1\npersistence false\n%s\n" %
                               (user, self.port, extra or "allow_anonymous true"))
        self.process = None

    def start(self):
        self.log.write_text("")
        with open(self.log, "w") as log:
            self.process = self.processes.start([mosquitto(), "-c", self.config], stdout=log, stderr=log)
        deadline = time.monotonic() + WAIT
        while "running" not in self.log.read_text():
            assert self.process.poll() is None, "the broker ended: " + self.log.read_text()
            assert time.monotonic() < deadline, "the broker did not start: " + self.log.read_text()
            time.sleep(0.05)
        return self

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=WAIT)


class Subscriber:
    """mosquitto_sub on a topic filter, printing "topic<TAB>payload" per message."""

    def __init__(self, processes, port, topic, options=()):
        self.process = processes.start(
            ["mosquitto_sub", "-p", port, "-h", "127.0.0.1", "-t", topic, "-F", "%t\t%p", *options],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""
        self.seen = []

    def wait_for(self, topic, accept=lambda payload: True, earlier=False):
        """The first payload on topic that accept takes, from now on (or among those seen
        already too, when earlier); fails after WAIT seconds."""
        deadline = time.monotonic() + WAIT
        if earlier:
            for got, payload in self.seen:
                if got == topic and accept(payload):
                    return payload
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                got, _, payload = line.decode("utf-8", "replace").partition("\t")
                self.seen.append((got, payload))
                if got == topic and accept(payload):
                    return payload
            remaining = deadline - time.monotonic()
            assert remaining > 0, "no fitting message on %s; the last seen: %s" % (topic, self.seen[-8:])
            ready, _, _ = select.select([self.process.stdout], [], [], remaining)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                assert chunk, "mosquitto_sub ended; the last seen: %s" % self.seen[-8:]
                self.buffer += chunk

    def wait_for_value(self, topic, accept, earlier=False):
        def fits(payload):
            try:
                message = json.loads(payload)
            except ValueError:
                return False
            return "value" in message and accept(message["value"])
        return json.loads(self.wait_for(topic, fits, earlier))


class Gateway:
    def __init__(self, processes, port, *arguments):
        self.stderr_path = processes.folder / ("gateway-%d.err" % len(processes.running))
        self.stderr = open(self.stderr_path, "w")
        environment = None
        if not processes.prefix:
            # Outside a network namespace of the test's own, the gateway's
            # project link listens on a port the system chooses.
            settings = processes.folder / "settings"
            settings.mkdir(exist_ok=True)
            (settings / "qvrpc.ini").write_text("EphemeralPorts = 1\n")
            environment = {**os.environ, "QVSRVRU_SETTINGS_DIR": str(settings)}
        self.process = processes.start([GATEWAY, "--host", "127.0.0.1", "--port", port, *arguments],
                                       stdout=subprocess.DEVNULL, stderr=self.stderr, env=environment)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        code = self.process.wait(timeout=WAIT)
        self.stderr.close()
        return code, self.stderr_path.read_text()

    def errors(self):
        self.stderr.flush()
        return self.stderr_path.read_text()


def close(expected):
    return lambda value: isinstance(value, (int, float)) and math.isclose(value, expected, abs_tol=0.01)


def lines_of(expected):
    return lambda value: isinstance(value, list) and [int(line) for line in value] == expected


def publish(processes, port, topic, payload, options=()):
    processes.run(["mosquitto_pub", "-p", port, "-h", "127.0.0.1", "-t", topic, "-m", payload, *options], check=True)


@pytest.fixture
def scratch():
    """A folder of the test's own, removed afterwards (pytest's own temporary
    folders are shared with other pytest runs on the machine, and kept)."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="qvgateway-test-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def processes(scratch):
    started = Processes(scratch)
    yield started
    started.end_all()


# ---- the gateway on the embedded default store, shared by the tests below ----

@pytest.fixture(scope="module")
def plant():
    """A broker and a gateway publishing every channel of the default store under "qv"."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="qvgateway-test-"))
    started = Processes(folder)
    try:
        broker = Broker(started).start()
        gateway = Gateway(started, broker.port, "--prefix", "qv", "--qos", "1")
        subscriber = Subscriber(started, broker.port, "qv/#")
        assert subscriber.wait_for("qv/status") == "online"
        yield started, broker, gateway, subscriber
        assert gateway.process.poll() is None, "the gateway ended: " + gateway.errors()
        code, errors = gateway.stop()
        assert code == 0, errors
        assert subscriber.wait_for("qv/status") == "offline"
    finally:
        started.end_all()
        shutil.rmtree(folder, ignore_errors=True)


def test_values_arrive_as_json_in_the_items_data_type(plant):
    started, broker, gateway, subscriber = plant
    sine = subscriber.wait_for_value("qv/Sine", lambda value: isinstance(value, float), earlier=True)
    assert -4.01 <= sine["value"] <= 4.01
    assert time.strptime(sine["timestamp"], "%Y-%m-%dT%H:%M:%S.%f" + "Z")
    assert "status" not in sine
    for topic, accept in [("qv/Switches", lambda value: isinstance(value, list) and len(value) == 8),
                          ("qv/Door Contact", lambda value: isinstance(value, bool)),
                          ("qv/Strobe", lambda value: value == {"highTime": 0.002, "lowTime": 0.003}),
                          ("qv/Stepper Clock", lambda value: value == {"highTicks": 25000, "lowTicks": 75000})]:
        subscriber.wait_for_value(topic, accept, earlier=True)
    # Retained: a client that comes later gets the last value at once.
    late = Subscriber(started, broker.port, "qv/Supply Voltage", ["--retained-only", "-C", "1"])
    assert late.wait_for_value("qv/Supply Voltage", close(5.0))


@pytest.mark.parametrize("output, request_payload, loopback, accept", [
    ("Setpoint", "3.25", "Setpoint Readback", close(3.25)),
    ("Setpoint", '{"value": -1.5}', "Setpoint Readback", close(-1.5)),
    ("Relays", "[1, 0, 1, 1, 0, 0, 0, 1]", "Relay Feedback", lines_of([1, 0, 1, 1, 0, 0, 0, 1])),
    ("Relays", "6", "Relay Feedback", lines_of([0, 1, 1, 0, 0, 0, 0, 0])),
    ("Pulse Train", '{"dutyCycle": 0.5, "frequency": 400}', "Shaft Speed", close(400.0)),
])
def test_writes_reach_the_outputs_and_their_loopback_inputs(plant, output, request_payload, loopback, accept):
    started, broker, gateway, subscriber = plant
    publish(started, broker.port, "qv/%s/set" % output, request_payload)
    subscriber.wait_for_value("qv/" + loopback, accept)


@pytest.mark.parametrize("channel, request_payload, error, status", [
    ("Setpoint", "abc", "not JSON", None),
    ("Setpoint", "30", "refused", -209020),
    ("Setpoint", '"2"', "takes a number", None),
    ("Sine", "1", "takes no writes", None),
    ("Relays", "[1, 0]", "8 lines", None),
    ("Relays", "256", "more than the channel's 8 lines", None),
    ("Pulse Train", "[1]", "a pulse is", None),
    ("Stepper Clock", "[1, 1]", "refused", -209016),
    ("No Such Channel", "1", "no channel", None),
])
def test_bad_write_requests_are_answered_on_the_error_topic(plant, channel, request_payload, error, status):
    started, broker, gateway, subscriber = plant
    publish(started, broker.port, "qv/%s/set" % channel, request_payload)
    answer = json.loads(subscriber.wait_for("qv/%s/error" % channel,
                                            lambda payload: json.loads(payload)["request"] == request_payload))
    assert error in answer["error"]
    assert answer.get("status") == status
    if status is not None:
        assert str(status) in answer["description"]


def test_the_gateway_goes_on_after_bad_requests(plant):
    started, broker, gateway, subscriber = plant
    publish(started, broker.port, "qv/Setpoint/set", "{")
    publish(started, broker.port, "qv/Setpoint/set", "7.75")
    subscriber.wait_for_value("qv/Setpoint Readback", close(7.75))
    assert gateway.process.poll() is None


# ---- its own broker and gateway per test ----

def test_survives_a_broker_restart_and_publishes_the_current_values_again(processes):
    broker = Broker(processes).start()
    gateway = Gateway(processes, broker.port, "--prefix", "r", "--channel", "Setpoint", "--channel",
                      "Setpoint Readback", "--reconnect-max", "1")
    subscriber = Subscriber(processes, broker.port, "r/#")
    assert subscriber.wait_for("r/status") == "online"
    publish(processes, broker.port, "r/Setpoint/set", "1.5")
    subscriber.wait_for_value("r/Setpoint Readback", close(1.5))

    broker.stop()   # without persistence: the retained messages are gone with it
    Broker(processes, port=broker.port, name="broker-again").start()
    # Retained again: a client that subscribes afterwards gets them at once.
    again = Subscriber(processes, broker.port, "r/#")
    assert again.wait_for("r/status") == "online"
    again.wait_for_value("r/Setpoint", close(1.5))
    # The write requests' subscription came back too.
    publish(processes, broker.port, "r/Setpoint/set", "2.5")
    again.wait_for_value("r/Setpoint Readback", close(2.5))
    assert "lost the connection to the broker" in gateway.errors()

    # A gateway that dies leaves its last will.
    gateway.stop(signal.SIGKILL)
    assert again.wait_for("r/status") == "offline"


def write_store(path, channels):
    path.write_text(json.dumps({
        "objects": [{"class": "device", "name": "Dev1"}],
        "channels": [dict(type=kind, device="Dev1", physicalChannel="Dev1/" + physical, name=name, **more)
                     for name, kind, physical, more in channels]}))


def test_channels_of_a_changed_store_come_and_go_under_escaped_names(processes):
    store = processes.folder / "store.json"
    constant = lambda value: {"signal": {"model": "constant", "value": value}}
    fixed = [("Line 3/Valve #1+", "analogOutput", "ao0", {}),
             ("Valve Readback", "analogInput", "ai1", {"signal": {"model": "loopback", "source": "Dev1/ao0"}}),
             ("status", "analogInput", "ai2", constant(7))]
    write_store(store, fixed + [("Tank Level", "analogInput", "ai0", constant(1.5))])
    broker = Broker(processes).start()
    subscriber = Subscriber(processes, broker.port, "s/#")
    gateway = Gateway(processes, broker.port, "--prefix", "s", "--store", store, "--refresh", "0.2")
    subscriber.wait_for_value("s/Tank Level", close(1.5), earlier=True)
    subscriber.wait_for_value("s/%73tatus", close(7), earlier=True)
    publish(processes, broker.port, "s/Line 3%2FValve %231%2B/set", "4")
    subscriber.wait_for_value("s/Valve Readback", close(4))

    write_store(store, fixed + [("Tank Pressure", "analogInput", "ai3", constant(2.0))])
    assert subscriber.wait_for("s/Tank Level") == ""   # the retained value is cleared
    subscriber.wait_for_value("s/Tank Pressure", close(2.0))

    code, errors = gateway.stop()
    assert code == 0, errors
    assert subscriber.wait_for("s/status") == "offline"
    assert "value messages published" in errors


@pytest.fixture
def namespace():
    """A network namespace of the test's own, with its loopback interface up."""
    holder = subprocess.Popen(["unshare", "-n", "sleep", "600"])
    try:
        deadline = time.monotonic() + WAIT
        while os.readlink("/proc/%d/ns/net" % holder.pid) == os.readlink("/proc/self/ns/net"):
            assert holder.poll() is None, "unshare -n failed: the project test needs a network namespace (root)"
            assert time.monotonic() < deadline
            time.sleep(0.02)
        subprocess.run(["nsenter", "-t", str(holder.pid), "-n", "ip", "link", "set", "lo", "up"], check=True,
                       timeout=WAIT)
        yield holder.pid
    finally:
        holder.kill()
        holder.wait()


def test_channels_of_announced_projects_come_and_go(scratch, namespace):
    processes = Processes(scratch, namespace)
    try:
        project = scratch / "line3.json"
        project.write_text(json.dumps({"channels": [
            {"name": "Line 3 Flow", "type": "analogInput", "device": "Dev1", "physicalChannel": "Dev1/ai12",
             "signal": {"model": "constant", "value": 6.5}}]}))
        broker = Broker(processes).start()
        subscriber = Subscriber(processes, broker.port, "p/#")
        Gateway(processes, broker.port, "--prefix", "p", "--refresh", "0.2", "--channel", "Line 3 Flow",
                "--channel", "Sine")
        subscriber.wait_for_value("p/Sine", lambda value: True, earlier=True)
        processes.run([PEER, "announce", project], check=True, stdout=subprocess.DEVNULL)
        subscriber.wait_for_value("p/Line 3 Flow", close(6.5))
        processes.run([PEER, "withdraw", project], check=True, stdout=subprocess.DEVNULL)
        assert subscriber.wait_for("p/Line 3 Flow") == ""
    finally:
        processes.end_all()


# ---- credentials and TLS ----

@pytest.fixture
def secure_broker(processes):
    """A broker that takes TLS connections of user "line3" only, with the CA that signed its certificate."""
    folder = processes.folder

    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=60)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "ca.key", "-out", folder / "ca.crt",
            "-days", "2", "-subj", "/CN=test CA")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "server.key", "-out", folder / "server.csr",
            "-subj", "/CN=localhost")
    (folder / "san").write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", folder / "server.csr", "-CA", folder / "ca.crt", "-CAkey", folder / "ca.key",
            "-CAcreateserial", "-out", folder / "server.crt", "-days", "2", "-extfile", folder / "san")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "other.key", "-out",
            folder / "other.crt", "-days", "2", "-subj", "/CN=another CA")
    subprocess.run(["mosquitto_passwd", "-b", "-c", folder / "passwords", "line3", "pump 7 on"], check=True,
                   capture_output=True, timeout=WAIT)
    broker = Broker(processes, extra="allow_anonymous false\npassword_file %s\ncafile %s\ncertfile %s\nkeyfile %s\n" %
                    (folder / "passwords", folder / "ca.crt", folder / "server.crt", folder / "server.key")).start()
    return broker


def secure_subscriber(processes, broker, topic):
    return Subscriber(processes, broker.port, topic,
                      ["--cafile", processes.folder / "ca.crt", "-u", "line3", "-P", "pump 7 on"])


def test_credentials_from_a_file_over_verified_tls(processes, secure_broker):
    password_file = processes.folder / "password"
    password_file.write_text("pump 7 on\n")
    password_file.chmod(0o600)
    subscriber = secure_subscriber(processes, secure_broker, "t/#")
    gateway = Gateway(processes, secure_broker.port, "--prefix", "t", "--channel", "Supply Voltage", "--cafile",
                      processes.folder / "ca.crt", "--username", "line3", "--password-file", password_file)
    assert subscriber.wait_for("t/status") == "online"
    subscriber.wait_for_value("t/Supply Voltage", close(5.0))
    code, errors = gateway.stop()
    assert code == 0
    assert "pump 7 on" not in errors and "warning" not in errors


@pytest.mark.parametrize("case", ["wrong password", "certificate of another CA", "password file others can read"])
def test_refusals_are_reported_without_the_password(processes, secure_broker, case):
    settings = processes.folder / "gateway.json"
    password = "wrong one" if case == "wrong password" else "pump 7 on"
    settings.write_text(json.dumps({"prefix": "t", "channels": ["Supply Voltage"], "broker": {
        "host": "127.0.0.1", "port": secure_broker.port, "username": "line3", "password": password,
        "cafile": "other.crt" if case == "certificate of another CA" else "ca.crt"}}))
    settings.chmod(0o644 if case == "password file others can read" else 0o600)
    watcher = secure_subscriber(processes, secure_broker, "t/#")
    # The broker takes the watcher's credentials (a retained message reaches it
    # whenever it subscribes).
    publish(processes, secure_broker.port, "t/ping", "1",
            ["--cafile", processes.folder / "ca.crt", "-u", "line3", "-P", "pump 7 on", "-r"])
    watcher.wait_for("t/ping")
    gateway = subprocess.run([GATEWAY, "--config", settings, "--seconds", "2"], capture_output=True, text=True,
                             timeout=WAIT)
    assert gateway.returncode == 0
    assert password not in gateway.stdout + gateway.stderr
    expected = {"wrong password": "refused the connection: Connection Refused: not authorised",
                "certificate of another CA": "certificate verify failed",
                "password file others can read": "other users can read it (chmod 600"}[case]
    assert expected in gateway.stderr


def test_command_line(processes):
    def run(*arguments):
        return subprocess.run([GATEWAY, *arguments], capture_output=True, text=True, timeout=WAIT)

    shown = run("--help")
    assert shown.returncode == 0 and "--password-file" in shown.stdout and shown.stderr == ""
    version = run("--version")
    assert version.returncode == 0 and version.stdout == "qvgateway %s\n" % os.environ.get("QV_VERSION", "")
    for arguments, named in [(["--qos", "5"], "--qos"), (["--frobnicate"], "--frobnicate"),
                             (["--password", "hunter2"], "--password-file")]:
        refused = run(*arguments)
        assert refused.returncode == 2
        assert refused.stderr.count("\n") == 1 and named in refused.stderr and "hunter2" not in refused.stderr
    listed = run("--list", "--prefix", "plant/line3", "--channel", "Setpoint", "--channel", "Sine")
    assert listed.returncode == 0
    assert listed.stdout.splitlines() == ["plant/line3/Setpoint  (analog output, takes writes)",
                                          "plant/line3/Sine  (analog input)"]
