#!/usr/bin/env python3
"""Benchmark: our pkgbuild against the pipeline a Linux user would script.

Makes a synthetic payload (by default about 1 GiB: 20,000 small files plus a few
large ones, half compressible text and half random bytes), then times, in one run:

  ours      pkgbuild --identifier … --root ROOT out.pkg   (Payload, Bom, PackageInfo)
  baseline  find . | cpio -o -H odc | gzip -6 > Payload; bsdtar --format xar
            (bsdtar's default xar options, which zlib-encode the Payload a second time)
  stored    the same, with the Payload stored as is (--options xar:compression=none), which is
            what a package must do and the fairer comparison
  pigz      tar -c . | pigz -6 > /dev/null                (compressing the payload once, in parallel)

and prints the time ratios and our peak resident memory.

Then the goal, in a table: pinned with taskset to 1, 2, 4 and 8 CPUs (--cpus), ours against
`tar | pigz -6 -p N` on the same CPUs, and on a tree of 50,000 tiny files (--tiny-files) on all
CPUs; the two run interleaved, best of --repeat runs each. Beside the wall-clock ratio it prints
the ratio of CPU time (user + system, which load disturbs less) and the load average meanwhile.

usage: run.py [--pkgbuild PATH] [--size-mib N] [--small-files N] [--cpus 1,2,4,8]
              [--tiny-files N] [--repeat N] [--skip-baseline] [--work DIR] [--keep]
"""
import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

WORDS = (b"package payload installer bundle component receipt archive folder "
         b"script resource version identifier library framework document ").split()


def text_block(rng, size):
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(WORDS) for _ in range(16)) + b"\n"
    return bytes(out[:size])


def make_payload(root, total_mib, small_files, seed=1):
    rng = random.Random(seed)
    text = text_block(rng, 1 << 20)
    small_total = 0
    for i in range(small_files):
        folder = os.path.join(root, "Library", f"dir{i % 200:03d}", f"sub{i % 7}")
        os.makedirs(folder, exist_ok=True)
        size = rng.choice([0, 100, 700, 2000, 4096, 9000, 30000])
        if i % 2:
            data = os.urandom(size)
        else:
            start = rng.randrange(0, len(text) - size) if size < len(text) else 0
            data = text[start:start + size]
        with open(os.path.join(folder, f"file{i:05d}.dat"), "wb") as f:
            f.write(data)
        small_total += size
    large_total = (total_mib << 20) - small_total
    large_count = 4
    for n in range(large_count):
        path = os.path.join(root, "Applications", f"Large{n}.bin")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        remaining = large_total // large_count
        with open(path, "wb") as f:
            while remaining > 0:
                chunk = min(remaining, 1 << 20)
                f.write(text[:chunk] if n % 2 == 0 else os.urandom(chunk))
                remaining -= chunk
    return small_total


def timed(command, shell=False, cwd=None):
    """Runs a command; returns (seconds, peak RSS in MiB of the command itself or its pipeline)."""
    seconds, _, rss = measured(command, shell=shell, cwd=cwd)
    return seconds, rss


def measured(command, shell=False, cwd=None):
    """Runs a command; returns (wall seconds, CPU seconds (user + system, with every child it
    waited for), peak RSS in MiB)."""
    start = time.monotonic()
    process = subprocess.Popen(command, shell=shell, cwd=cwd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {command}")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def drop_caches_hint(root):
    # Read the tree once so every contender starts from a warm page cache.
    subprocess.run(f"tar -c -C '{root}' . > /dev/null", shell=True, check=True)


def make_tiny_files(root, count):
    for i in range(count):
        folder = os.path.join(root, "Library", f"d{i % 500:03d}", f"s{i % 7}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.txt"), "w") as f:
            f.write("x" * (i % 200))


def pinned_case(args, root, out, count, repeat):
    """Ours against tar | pigz -6, both pinned to the same `count` CPUs, interleaved (the order
    alternating), best of `repeat` each for wall and CPU time."""
    available = sorted(os.sched_getaffinity(0))
    cpus = ",".join(str(c) for c in available[:count])
    ours_command = ["taskset", "-c", cpus, args.pkgbuild, "--identifier", "com.example.bench",
                    "--version", "1", "--root", root, os.path.join(out, "pinned.pkg")]
    floor_command = f"taskset -c {cpus} sh -c \"tar -c -C '{root}' . | pigz -6 -p {count} > /dev/null\""
    ours, floor = [], []
    loads = [os.getloadavg()[0]]
    for n in range(repeat):
        runs = [(ours, lambda: measured(ours_command)), (floor, lambda: measured(floor_command, shell=True))]
        for results, run in runs if n % 2 == 0 else reversed(runs):
            results.append(run())
        loads.append(os.getloadavg()[0])
    best = lambda results, i: min(r[i] for r in results)
    return {"wall": (best(ours, 0), best(floor, 0)), "cpu": (best(ours, 1), best(floor, 1)),
            "load": (min(loads), max(loads))}


def goal_table(args, root, tiny, out):
    """Goal: ours <= 1.2x the floor at each CPU count; 50,000 tiny files <= 1.5x on all CPUs."""
    available = sorted(os.sched_getaffinity(0))
    cases = [(f"payload, {c} CPU{'s' if c > 1 else ''}", root, c, 1.2)
             for c in (int(c) for c in args.cpus.split(",")) if c <= len(available)]
    if tiny:
        cases.append((f"{args.tiny_files} tiny files, {len(available)} CPUs", tiny, len(available), 1.5))
    print(f"\nours / (tar | pigz -6) on the same CPUs (taskset), interleaved, best of {args.repeat}:")
    print(f"  {'case':<28} {'ours':>8} {'floor':>8} {'ratio':>6} {'target':>7}   "
          f"{'CPU ours':>8} {'CPU floor':>9} {'ratio':>6}   load")
    for name, tree, count, target in cases:
        r = pinned_case(args, tree, out, count, args.repeat)
        (ours, floor), (ours_cpu, floor_cpu), (low, high) = r["wall"], r["cpu"], r["load"]
        verdict = "ok" if ours / floor <= target else "OVER"
        print(f"  {name:<28} {ours:7.2f}s {floor:7.2f}s {ours / floor:5.2f}x {'<= ' + str(target):>7} {verdict:<4}"
              f"{ours_cpu:7.2f}s {floor_cpu:8.2f}s {ours_cpu / floor_cpu:5.2f}x   {low:.1f}-{high:.1f}",
              flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_tool = os.path.join(here, "..", "..", "build", "default", "tools", "pkgbuild")
    parser = argparse.ArgumentParser()
    parser.add_argument("--pkgbuild", default=default_tool)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--small-files", type=int, default=20000)
    parser.add_argument("--cpus", default="1,2,4,8",
                        help="CPU counts to pin both to (those beyond this machine are skipped)")
    parser.add_argument("--tiny-files", type=int, default=50000)
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs of each contender per pinned case (the best counts)")
    parser.add_argument("--skip-baseline", action="store_true",
                        help="only the pinned comparisons against tar | pigz -6")
    parser.add_argument("--work", default=None)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="cw-pkgbuild-bench-")
    root = os.path.join(work, "root")
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    try:
        if not os.path.isdir(root):
            os.makedirs(root)
            print(f"making a {args.size_mib} MiB payload with {args.small_files} small files in {root}", flush=True)
            make_payload(root, args.size_mib, args.small_files)
        drop_caches_hint(root)

        print(f"cpus: {os.cpu_count()}  load average before: {os.getloadavg()[0]:.1f}")
        if not args.skip_baseline:
            ours, ours_rss = timed([args.pkgbuild, "--identifier", "com.example.bench", "--version", "1",
                                    "--root", root, os.path.join(out, "ours.pkg")])
            staged = os.path.join(out, "baseline")
            os.makedirs(staged, exist_ok=True)
            payload = f"cd '{root}' && find . | cpio -o -H odc --quiet | gzip -6 > '{staged}/Payload'"
            baseline, _ = timed(f"{payload} && bsdtar --format xar -cf '{out}/baseline.pkg' -C '{staged}' Payload",
                                shell=True)
            stored, _ = timed(f"{payload} && bsdtar --format xar --options xar:compression=none "
                              f"-cf '{out}/stored.pkg' -C '{staged}' Payload", shell=True)
            pigz, _ = timed(f"tar -c -C '{root}' . | pigz -6 > /dev/null", shell=True)

            sizes = {name: os.path.getsize(os.path.join(out, name)) for name in ("ours.pkg", "baseline.pkg", "stored.pkg")}
            print(f"ours (pkgbuild):           {ours:7.2f} s  peak RSS {ours_rss:6.1f} MiB  {sizes['ours.pkg'] >> 20} MiB")
            print(f"baseline (cpio|gzip+xar):  {baseline:7.2f} s  {sizes['baseline.pkg'] >> 20} MiB")
            print(f"stored (Payload as is):    {stored:7.2f} s  {sizes['stored.pkg'] >> 20} MiB")
            print(f"pigz -6 once:              {pigz:7.2f} s")
            print(f"baseline / ours:           {baseline / ours:7.2f}x  (target >= 3)")
            print(f"stored / ours:             {stored / ours:7.2f}x")
            print(f"ours / pigz:               {ours / pigz:7.2f}x  (target <= 1.3)")
            print(f"peak memory:               {ours_rss:7.1f} MiB (target < 200)")

        tiny = os.path.join(work, "tiny")
        if args.tiny_files and not os.path.isdir(tiny):
            make_tiny_files(tiny, args.tiny_files)
        if args.tiny_files:
            drop_caches_hint(tiny)
        goal_table(args, root, tiny if args.tiny_files else None, out)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
