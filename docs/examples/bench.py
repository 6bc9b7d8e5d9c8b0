#!/usr/bin/env python3
"""A test bench in a few lines: set an analog output, check its loopback
input, drive the relays and watch inputs change for a while.

    PYTHONPATH=<build>/python QV_BUILD=<build> python3 docs/examples/bench.py --seconds 5

Runs on the embedded default store (docs/framework.md lists its channels).
"""

import argparse

import qvsrvr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=5.0, help="how long to watch the inputs (default 5)")
    parser.add_argument("--setpoint", type=float, default=2.5, help="the voltage to set (default 2.5)")
    arguments = parser.parse_args()

    with qvsrvr.open() as io:
        io.refresh()
        kinds = {}
        for channel in io.channels():
            kinds.setdefault(channel.kind, []).append(channel.name)
        for kind, names in kinds.items():
            print(f"{getattr(kind, 'name', kind)}: {', '.join(names)}")

        io.write("Server Polling Rate", 10)
        io.write("Setpoint", arguments.setpoint)
        print(f"Setpoint = {io.read('Setpoint')} V")
        io.write("Relays", [True, False] * 4)
        print(f"Relays = {io.read('Relays')}")

        try:
            io.write("Server Polling Rate", 5000)
        except qvsrvr.QvError as error:
            print(f"refused as expected ({error.code}): {error.description.splitlines()[0]}")

        for change in io.watch(["Setpoint Readback", "Switches", "Relay Feedback"], seconds=arguments.seconds):
            print(f"{change.time:%H:%M:%S.%f} {change.name:18} {change.value}")


if __name__ == "__main__":
    main()
