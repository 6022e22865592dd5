#!/usr/bin/env python3
"""Summarises a build measured with buildstats-launcher.sh.

  buildstats-report.py STATS.tsv [BUILD_DIR]

Prints the CPU total of compiles and links, the units that take the most CPU
and memory, and, given the Ninja build directory, the critical path: the
longest chain of dependent steps, timed from .ninja_log (the last build).
"""
import os
import re
import sys


def read_stats(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 5:
                continue
            kind, cpu, wall, rss, out = parts
            rows.append((kind, float(cpu), float(wall), int(rss) // 1024, out))
    return rows


def ninja_edges(build_dir):
    """Output -> list of inputs (explicit, implicit and order-only)."""
    text = open(os.path.join(build_dir, "build.ninja")).read()
    text = text.replace("$\n", "")
    deps = {}
    for line in text.split("\n"):
        if not line.startswith("build "):
            continue
        line = line.replace("$ ", "\0").replace("$:", "\1")
        head, _, rest = line[6:].partition(":")
        outs = [o for o in head.replace("|", " ").split()]
        tokens = rest.split()
        ins = [t.replace("\0", " ").replace("\1", ":") for t in tokens[1:] if t not in ("|", "||", "|@")]
        for o in outs:
            deps[o.replace("\0", " ").replace("\1", ":")] = ins
    return deps


def ninja_times(build_dir):
    """Output -> seconds, from the newest build recorded in .ninja_log."""
    times = {}
    with open(os.path.join(build_dir, ".ninja_log")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            start, end, _, out, _ = line.rstrip("\n").split("\t")
            times[out] = (int(end) - int(start)) / 1000.0
    return times


def critical_path(build_dir):
    deps = ninja_edges(build_dir)
    times = ninja_times(build_dir)
    memo = {}

    def longest(node, stack=()):
        if node in memo:
            return memo[node]
        best = (0.0, [])
        for d in deps.get(node, []):
            if d in stack:
                continue
            cand = longest(d, stack + (node,))
            if cand[0] > best[0]:
                best = cand
        own = times.get(node, 0.0)
        memo[node] = (best[0] + own, best[1] + ([(node, own)] if own > 0 else []))
        return memo[node]

    sys.setrecursionlimit(100000)
    return max((longest(o) for o in deps), key=lambda r: r[0])


def main():
    rows = read_stats(sys.argv[1])
    compiles = [r for r in rows if r[0] == "compile"]
    links = [r for r in rows if r[0] == "link"]
    total = sum(r[1] for r in rows)
    print(f"compiles: {len(compiles)}, {sum(r[1] for r in compiles):.1f} s CPU")
    print(f"links:    {len(links)}, {sum(r[1] for r in links):.1f} s CPU")
    print(f"total:    {total:.1f} s CPU = {total / 15:.1f} s on 15 cores if perfectly parallel")
    print("\nmost CPU (s CPU, MB, output):")
    for r in sorted(rows, key=lambda r: -r[1])[:15]:
        print(f"  {r[1]:7.2f} {r[3]:6d}  {r[4]}")
    print("\nmost memory (MB, s CPU, output):")
    for r in sorted(rows, key=lambda r: -r[3])[:10]:
        print(f"  {r[3]:6d} {r[1]:7.2f}  {r[4]}")
    over = [r for r in compiles if r[3] > 700]
    print(f"\nunits over 700 MB: {len(over)}")
    if len(sys.argv) > 2:
        length, path = critical_path(sys.argv[2])
        print(f"\ncritical path: {length:.1f} s (wall, from .ninja_log)")
        for node, t in path:
            print(f"  {t:7.2f}  {node}")


main()
