#!/usr/bin/env python3
"""Runs each named command in turn, round after round, so that a machine's
changing load falls on all of them alike. A run's time is from its start to
the line "first page loaded" on its standard output (the program's own
shutdown is not start-up). Prints each command's median in seconds as JSON.
Usage: alternate.py RUNS WARMUP NAME=COMMAND..."""
import json
import shlex
import statistics
import subprocess
import sys
import threading
import time

runs, warmup = int(sys.argv[1]), int(sys.argv[2])
commands = [arg.split("=", 1) for arg in sys.argv[3:]]
times = {name: [] for name, _ in commands}


def first_page(command):
    start = time.perf_counter()
    process = subprocess.Popen(shlex.split(command), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    # A program that hangs ends the benchmark instead of holding it for ever.
    watchdog = threading.Timer(60, process.kill)
    watchdog.start()
    loaded = None
    for line in process.stdout:
        if line.strip() == "first page loaded" and loaded is None:
            loaded = time.perf_counter() - start
    process.wait()
    watchdog.cancel()
    return loaded


for round_ in range(warmup + runs):
    for name, command in commands:
        elapsed = first_page(command)
        if elapsed is None:
            sys.exit(f"{name} ended without loading its first page")
        if round_ >= warmup:
            times[name].append(elapsed)
print(json.dumps({name: statistics.median(values) for name, values in times.items()}))
