#!/usr/bin/python3
"""Value changes per second that qvgateway delivers to an MQTT subscriber from
1,000 changing channels, as a ratio against mosquitto_pub publishing the same
number of messages of the same size to the same broker in the same run.

usage: gatewayThroughput.py [--bin BUILD/bin] [--warmup N] [--messages N] [--rounds R]

It starts its own broker on a free loopback port and removes everything it
made. The ratio is the figure to compare between runs; the rates themselves
depend on the machine.
"""
import argparse
import json
import os
import pathlib
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

CHANNELS = 1000


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_store(path):
    # Ideal converters (no resolution) and sines of different frequencies:
    # every poll changes every channel.
    path.write_text(json.dumps({
        "objects": [{"class": "device", "name": "Bench"}],
        "channels": [{"name": "Input %04d" % k, "type": "analogInput", "device": "Bench",
                      "physicalChannel": "Bench/ai%d" % k,
                      "signal": {"model": "sine", "amplitude": 4, "frequency": 1 + k / 100.0}}
                     for k in range(CHANNELS)]}))


def start_broker(folder, port):
    config = folder / "broker.conf"
    log = folder / "broker.log"
    user = "user root\n" if os.getuid() == 0 else ""
    config.write_text("%slistener %d 127.0.0.1\nallow_anonymous true\npersistence false\n"
                      "max_queued_messages 0\n" % (user, port))
    broker = subprocess.Popen([shutil.which("mosquitto") or "/usr/sbin/mosquitto", "-c", str(config)],
                              stdout=open(log, "w"), stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 20
    while "running" not in log.read_text():
        if broker.poll() is not None or time.monotonic() > deadline:
            sys.exit("the broker did not start: " + log.read_text())
        time.sleep(0.05)
    return broker


def count_messages(port, topic, warmup, messages, start_sender):
    """Subscribes, starts the sender, lets `warmup` messages pass (the gateway adds its
    channels meanwhile) and times the `messages` that follow."""
    total = warmup + messages
    subscriber = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-t", topic,
                                   "-C", str(total), "-F", "x"], stdout=subprocess.PIPE)
    time.sleep(0.5)  # let the subscription reach the broker
    sender = start_sender()
    seen = 0
    first = last = None
    deadline = time.monotonic() + 120
    while seen < total and time.monotonic() < deadline:
        ready, _, _ = select.select([subscriber.stdout], [], [], 1)
        if not ready:
            continue
        chunk = os.read(subscriber.stdout.fileno(), 1 << 16)
        if not chunk:
            break
        now = time.monotonic()
        before = seen
        seen += chunk.count(b"\n")
        if before < warmup <= seen:
            first, counted_from = now, seen
        if first is not None:
            last, counted_to = now, seen
    subscriber.kill()
    subscriber.wait()
    sender.kill()
    sender.wait()
    if seen < total or first is None or last == first:
        sys.exit("only %d of %d messages arrived on %s" % (seen, total, topic))
    return (counted_to - counted_from) / (last - first)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.environ.get("QV_BIN", "build/linux-release/bin"))
    parser.add_argument("--warmup", type=int, default=50000)
    parser.add_argument("--messages", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    gateway = pathlib.Path(options.bin) / "qvgateway"

    with tempfile.TemporaryDirectory(prefix="qvgateway-bench-") as scratch:
        folder = pathlib.Path(scratch)
        store = folder / "store.json"
        write_store(store)
        # The gateway's project link listens on a port the system chooses,
        # not on the well-known one that a running server may hold.
        (folder / "qvrpc.ini").write_text("EphemeralPorts = 1\n")
        gateway_environment = dict(os.environ, QVSRVRU_SETTINGS_DIR=str(folder))
        port = free_port()
        broker = start_broker(folder, port)
        sample = ('{"value":-3.1415926535897931,"timestamp":"2026-12-24T15:04:05.123Z"}')
        lines = folder / "messages.txt"
        lines.write_text((sample + "\n") * (options.warmup + options.messages) * 2)
        ratios = []
        try:
            for round_number in range(options.rounds):
                def start_gateway():
                    return subprocess.Popen([str(gateway), "--host", "127.0.0.1", "--port", str(port),
                                             "--prefix", "bench%d" % round_number, "--store", str(store), "--rate", "1000",
                                             "--qos", "0", "--queue", "100000", "--seconds", "600"],
                                            env=gateway_environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

                def start_reference():
                    return subprocess.Popen(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-t",
                                             "reference/Input 0000", "-q", "0", "-l"],
                                            stdin=open(lines), stdout=subprocess.DEVNULL)

                through_gateway = count_messages(port, "bench%d/#" % round_number, options.warmup, options.messages,
                                                 start_gateway)
                reference = count_messages(port, "reference/#", options.warmup, options.messages, start_reference)
                ratios.append(through_gateway / reference)
                print("round %d: qvgateway %.0f value changes/s, mosquitto_pub %.0f messages/s, ratio %.3f" %
                      (round_number + 1, through_gateway, reference, ratios[-1]))
        finally:
            broker.kill()
            broker.wait()
        print("qvgateway / mosquitto_pub, %d channels, %d messages: median ratio %.3f" %
              (CHANNELS, options.messages, statistics.median(ratios)))


if __name__ == "__main__":
    main()
