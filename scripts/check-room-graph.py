#!/usr/bin/env python3
"""Fails when the project's rooms form a cycle.

Two checks, both must hold:
  1. the link graph of the project's libraries (from `cmake --graphviz` on the build folder) has
     no cycle;
  2. no two rooms include each other's headers, directly or through other rooms (tests/ folders
     aside: a room's tests may use the fixtures of a room above it).

Usage: scripts/check-room-graph.py BUILD_DIR
Prints each cycle found and exits 1; prints the room order and exits 0 otherwise.
"""
import os
import re
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Folders whose subfolders are rooms of their own.
NESTED_ROOMS = {"app", "platform", "update-helpers"}
# Top-level folders that hold no room, and the test folders anywhere.
NOT_ROOMS = {".git", "build", "examples", "fuzz", "bench", "cmake", "scripts"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def find_cycles(graph):
    """Every strongly connected component with more than one node (Tarjan)."""
    index, low, on_stack, stack, cycles = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in graph.get(node, ()):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1 or node in graph.get(node, ()):
                cycles.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in list(graph):
        if node not in index:
            visit(node)
    return cycles


def library_graph(build_dir):
    with tempfile.TemporaryDirectory() as folder:
        dot = os.path.join(folder, "graph.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "-S", SOURCE_DIR, "-B", build_dir],
                       check=True, stdout=subprocess.DEVNULL)
        text = open(dot, encoding="utf-8").read()
    names = {}
    for node, label, shape in re.findall(
            r'"(node\d+)" \[ label = "([^"]+)", shape = (\w+)', text):
        # Our own libraries: not imported (no "::") and not an executable or custom target.
        if "::" not in label and shape in {"octagon", "doubleoctagon", "tripleoctagon",
                                           "hexagon", "pentagon"}:
            names[node] = label
    graph = {name: set() for name in names.values()}
    for source, target in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        if source in names and target in names:
            graph[names[source]].add(names[target])
    return graph


def room_of(relative_path):
    parts = relative_path.split("/")
    if len(parts) < 2:
        return None
    if parts[0] in NESTED_ROOMS and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def include_graph():
    graph = {}
    for folder, subfolders, files in os.walk(SOURCE_DIR):
        top_level = os.path.abspath(folder) == SOURCE_DIR
        subfolders[:] = [name for name in subfolders
                         if name != "tests" and not (top_level and name in NOT_ROOMS)]
        for name in files:
            if not name.endswith((".h", ".cpp", ".c", ".hpp")):
                continue
            path = os.path.join(folder, name)
            room = room_of(os.path.relpath(path, SOURCE_DIR))
            if room is None:
                continue
            graph.setdefault(room, set())
            with open(path, encoding="utf-8", errors="replace") as source:
                for included in INCLUDE.findall(source.read()):
                    if "/tests/" in included:
                        continue
                    target = room_of(included)
                    if target and target != room and os.path.exists(
                            os.path.join(SOURCE_DIR, included)):
                        graph[room].add(target)
    return graph


def order(graph):
    """The rooms from the bottom up (each after everything it uses)."""
    placed, result = set(), []
    while len(result) < len(graph):
        ready = sorted(node for node in graph
                       if node not in placed and graph[node] <= placed)
        if not ready:
            break
        result.extend(ready)
        placed.update(ready)
    return result


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = False
    for what, graph in (("libraries", library_graph(os.path.abspath(sys.argv[1]))),
                        ("rooms (includes)", include_graph())):
        cycles = find_cycles(graph)
        for cycle in cycles:
            print(f"cycle between {what}: {' <-> '.join(cycle)}")
            for member in cycle:
                uses = sorted(graph[member] & set(cycle))
                print(f"  {member} uses {', '.join(uses)}")
        failed = failed or bool(cycles)
        if not cycles:
            print(f"{what}, bottom up: {' '.join(order(graph))}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
