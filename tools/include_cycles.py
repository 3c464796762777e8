#!/usr/bin/env python3
"""Reports circles of includes between the files of a source tree.

usage: include_cycles.py [--allow A:B]... SRC

A file pair x.h/x.cpp is one unit, named by its path below SRC without the
extension ("platform/console"); a unit includes another when either of its
files names the other's header in an #include "...". Every strongly connected
group of two or more units is a circle: exit status 1, unless each of its
units is in one --allow group (A:B:... lists the units of an allowed circle;
an allowance that matches no circle is noted).
"""

import argparse
import os
import re
import sys


def units(src):
    graph = {}
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".cpp", ".h", ".inc")):
                continue
            path = os.path.join(root, name)
            unit = os.path.splitext(os.path.relpath(path, src))[0]
            targets = graph.setdefault(unit, set())
            with open(path, encoding="utf-8", errors="replace") as f:
                for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M):
                    target = os.path.splitext(included)[0]
                    if target != unit:
                        targets.add(target)
    return {u: {t for t in ts if t in graph} for u, ts in graph.items()}


def circles(graph):
    """Tarjan's strongly connected components of two or more units."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--allow", action="append", default=[])
    parser.add_argument("src")
    args = parser.parse_args()
    allowed = [set(a.split(":")) for a in args.allow]
    used = set()
    failed = False
    for group in circles(units(args.src)):
        match = next((i for i, a in enumerate(allowed) if set(group) <= a), None)
        if match is None:
            print("error: a circle of includes: " + " -> ".join(group))
            failed = True
        else:
            used.add(match)
            print("note: an allowed circle of includes: " + " -> ".join(group))
    for i, a in enumerate(args.allow):
        if i not in used:
            print(f"note: {a} is allowed but forms no circle: drop the allowance")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
