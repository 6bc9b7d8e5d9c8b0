#!/usr/bin/env python3
"""Runs the examples of the documentation, so that it cannot drift from what
the system does.

  run_examples.py --bin BIN --build BUILD markdown FILE   the ```sh blocks of FILE
  run_examples.py --bin BIN --build BUILD help TOOL       the examples of TOOL --help

Each example runs as a bash script (set -euo pipefail) in a fresh temporary
folder, with BIN first on PATH and QV_BUILD naming the build folder, within 60
seconds. Its settings folder (QVSRVRU_SETTINGS_DIR) is one of its own whose
qvrpc.ini lets a project link listen on a port the system chooses, so that
examples never take a fixed port. The folder, and every process the example
started, are gone afterwards. Blocks with another info string (console, text,
json) are not run.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 60


def markdown_examples(path):
    """(line number, script) of every ```sh block."""
    examples = []
    with open(path, encoding="utf-8") as document:
        lines = document.read().split("\n")
    index = 0
    while index < len(lines):
        fence = lines[index].strip()
        if fence.startswith("```"):
            info = fence[3:].strip()
            start = index + 1
            index += 1
            while index < len(lines) and lines[index].strip() != "```":
                index += 1
            if info == "sh":
                examples.append((start, "\n".join(lines[start:index]) + "\n"))
        index += 1
    return examples


def help_examples(tool, bin_folder):
    """(line number, command) of each line after "Examples:" of TOOL --help
    that starts with the tool's name."""
    text = subprocess.run([os.path.join(bin_folder, tool), "--help"], check=True, capture_output=True,
                          text=True).stdout
    examples = []
    inside = False
    for number, line in enumerate(text.split("\n"), start=1):
        if line.strip() == "Examples:":
            inside = True
        elif inside and line.startswith("  " + tool + " "):
            examples.append((number, line.strip() + "\n"))
        elif inside and not line.strip():
            inside = False
    return examples


def run(script, bin_folder, build_folder):
    """Runs one example; returns (passed, output)."""
    folder = tempfile.mkdtemp(prefix="qv-example-")
    log = tempfile.TemporaryFile(mode="w+", prefix="qv-example-output-")
    try:
        settings = os.path.join(folder, ".settings")
        os.mkdir(settings)
        with open(os.path.join(settings, "qvrpc.ini"), "w", encoding="utf-8") as ini:
            ini.write("EphemeralPorts = 1\n")
        environment = dict(os.environ)
        environment["PATH"] = bin_folder + os.pathsep + environment.get("PATH", "")
        environment["QV_BUILD"] = build_folder
        environment["QVSRVRU_SETTINGS_DIR"] = settings
        process = subprocess.Popen(["bash", "-euo", "pipefail", "-c", script], cwd=folder, env=environment,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        problem = None
        try:
            process.wait(timeout=TIMEOUT_SECONDS)
            if process.returncode != 0:
                problem = "exit status %d" % process.returncode
        except subprocess.TimeoutExpired:
            problem = "still running after %d s" % TIMEOUT_SECONDS
        # Nothing the example started may outlive it.
        try:
            os.killpg(process.pid, signal.SIGKILL)
            if problem is None:
                problem = "it left processes running"
        except ProcessLookupError:
            pass
        process.wait()
        log.seek(0)
        output = log.read()
        if problem is not None:
            output += "\n(" + problem + ")"
        return problem is None, output
    finally:
        log.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the build's folder of programs")
    parser.add_argument("--build", required=True, help="the build folder (QV_BUILD)")
    parser.add_argument("kind", choices=["markdown", "help"])
    parser.add_argument("source", help="the Markdown file, or the tool")
    arguments = parser.parse_args()

    bin_folder = os.path.abspath(arguments.bin)
    if arguments.kind == "markdown":
        examples = markdown_examples(arguments.source)
        where = arguments.source + ":%d"
    else:
        examples = help_examples(arguments.source, bin_folder)
        where = arguments.source + " --help, line %d"
    if not examples:
        print("no examples in " + arguments.source)
        return 1
    failures = 0
    for line, script in examples:
        passed, output = run(script, bin_folder, os.path.abspath(arguments.build))
        print(("ok     " if passed else "FAILED ") + where % line)
        if not passed:
            failures += 1
            print("  " + script.strip().replace("\n", "\n  "))
            print("  --\n  " + output.strip().replace("\n", "\n  "))
    print("%d of %d examples passed" % (len(examples) - failures, len(examples)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
