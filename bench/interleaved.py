#!/usr/bin/env python3
"""Median wall times of commands run in turn, in one run.

Usage: interleaved.py RUNS COMMAND [ARG...] [-- COMMAND [ARG...]]...

Runs each command once per round, RUNS rounds, in the current directory
with standard output thrown away, and prints each command's median wall
time in microseconds, one a line, in the order given. Taking turns means
that a change in the machine's speed during the run (another program, the
medium's caches) reaches every command alike, so their ratios hold.
"""
import os
import statistics
import sys
import time


def main():
    runs = int(sys.argv[1])
    commands, current = [], []
    for word in sys.argv[2:]:
        if word == "--":
            commands.append(current)
            current = []
        else:
            current.append(word)
    commands.append(current)
    times = [[] for _ in commands]
    quiet = os.open(os.devnull, os.O_WRONLY)
    for _ in range(runs):
        for command, taken in zip(commands, times):
            start = time.perf_counter_ns()
            pid = os.posix_spawnp(command[0], command, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, quiet, 1)])
            _, status = os.waitpid(pid, 0)
            taken.append(time.perf_counter_ns() - start)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"interleaved: {' '.join(command)} failed")
    for taken in times:
        print(statistics.median(taken) // 1000)


if __name__ == "__main__":
    main()
