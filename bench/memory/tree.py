#!/usr/bin/env python3
"""Figures of a process and all its descendants, read from /proc.
Usage: tree.py pss PID          -> "TREE_KB MAIN_KB PROCESSES"
       tree.py cpu PID SECONDS  -> percent of one core used by the tree"""
import os
import sys
import time


def children_of():
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name may hold spaces and parentheses: fields start after the last ')'.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(entry))
    return kids


def tree(pid):
    kids, found, todo = children_of(), [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(kids.get(p, []))
    return found


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ticks(pids):
    ticks = {}
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        ticks[p] = int(fields[11]) + int(fields[12])  # utime + stime
    return ticks


pid = int(sys.argv[2])
if sys.argv[1] == "pss":
    pids = tree(pid)
    print(sum(pss_kb(p) for p in pids), pss_kb(pid), len(pids))
elif sys.argv[1] == "cpu":
    seconds = float(sys.argv[3])
    pids = tree(pid)
    before = cpu_ticks(pids)
    time.sleep(seconds)
    after = cpu_ticks(tree(pid))
    # A process that ended meanwhile counts nothing; one that started, all it used.
    used = sum(t - before.get(p, 0) for p, t in after.items())
    hz = os.sysconf("SC_CLK_TCK")
    print(f"{100.0 * used / hz / seconds:.2f}")
