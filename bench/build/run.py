#!/usr/bin/env python3
"""Benchmark: the build users run, `cratewright build`, against one parallel compression.

Makes a realistic mixed payload (real shared libraries from this machine, 3,000 small text
files, incompressible media) as one component of a document whose minimum system is 11.0, so
the pbzx (xz) Payload path runs, then times in one run:

  build     cratewright build DOC out.pkg -skipSigningAndNotarization (staging, pkgbuild,
            productbuild and the rest of the engine's steps)
  pkgbuild  our pkgbuild alone on the same tree with --compression latest (the pbzx path)
  floor     tar -c . | pigz -6 > /dev/null (compressing the payload once, on all cores)

and prints the ratios, the Payload's size against gzip -6 of the same cpio stream, and the peak
memory of the build: the largest single process (wait4) and the sum over the tool and every
child, sampled from /proc every 20 ms.

usage: run.py [--cratewright PATH] [--tools DIR] [--libs-mib N] [--media-mib N]
              [--small-files N] [--repeat N] [--work DIR --keep]
"""
import argparse
import gzip
import json
import lzma
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "..", "build", "default")


def copy_libraries(target, limit):
    """Copies real shared libraries (largest-first is not used: a name-ordered mix of sizes)."""
    source = "/usr/lib/x86_64-linux-gnu"
    total = 0
    os.makedirs(target, exist_ok=True)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if ".so" not in name or os.path.islink(path) or not os.path.isfile(path):
            continue
        size = os.path.getsize(path)
        if size < 16 << 10 or total + size > limit:
            continue
        shutil.copyfile(path, os.path.join(target, name))
        total += size
    return total


def copy_small_files(target, count):
    """Copies `count` small text files (C headers) into folders of 100."""
    copied = 0
    total = 0
    for folder, _, names in os.walk("/usr/include"):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            size = os.path.getsize(path)
            if size > 64 << 10:
                continue
            destination = os.path.join(target, f"group{copied // 100:03d}")
            os.makedirs(destination, exist_ok=True)
            shutil.copyfile(path, os.path.join(destination, f"{copied:05d}-{name}"))
            copied += 1
            total += size
            if copied == count:
                return total
    return total


def make_media(target, total_mib):
    """Incompressible files of a few MiB, as images, video and archives are."""
    os.makedirs(target, exist_ok=True)
    left = total_mib << 20
    n = 0
    while left > 0:
        size = min(left, 7 << 20)
        with open(os.path.join(target, f"clip{n:02d}.mov"), "wb") as f:
            f.write(os.urandom(size))
        left -= size
        n += 1


def make_document(work, app):
    document = {
        "installer": {
            "components": [{
                "extraFiles": [],
                "files": [{"destination": "/Applications",
                           "source": {"relativeFilePath": os.path.relpath(app, work)},
                           "uid": "benchfilea"}],
                "identifier": "com.example.bench.app",
                "name": "Bench App",
                "requireAdminPassword": True,
                "requireAfterInstall": "none",
                "requireAppsNotRunning": [],
                "selectedByDefault": True,
                "uid": "benchcompa",
                "version": "1.0",
            }],
            "conclusionContent": {},
            "gatekeeperScheme": "none",
            "identifier": "com.example.bench",
            "licenseContent": {},
            "name": "Bench",
            "options": {
                "allowedDestinations": "startUpDisk",
                "architectures": "arm64,intel",
                "installChoiceCustomization": "allow",
                "installScriptAllowsExternalScripts": False,
                "minOSVersion": "11.0.0",
            },
            "readmeContent": {},
            "uid": "benchinsta",
            "version": "1.0",
            "welcomeContent": {},
            "windowOptions": {"backgroundImageDimmed": False, "backgroundImagePosition": "left",
                              "backgroundImageScaling": "proportional"},
        },
        "version": 1,
    }
    path = os.path.join(work, "Bench.cratewright")
    with open(path, "w") as f:
        json.dump(document, f, indent=2)
    return path


def tree_rss_mib(pid):
    """The resident memory of a process and all its descendants, in MiB."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    total = 0
    stack = [pid]
    while stack:
        current = stack.pop()
        try:
            with open(f"/proc/{current}/statm") as f:
                total += int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
        except OSError:
            pass
        stack.extend(children.get(current, []))
    return total / (1 << 20)


def timed(command, shell=False, env=None, sample=False):
    """Runs a command; returns (seconds, peak RSS of its largest process, peak sum over its tree)."""
    start = time.monotonic()
    process = subprocess.Popen(command, shell=shell, env=env, stdout=subprocess.DEVNULL)
    peak = [0.0]
    done = threading.Event()

    def watch():
        while not done.is_set():
            peak[0] = max(peak[0], tree_rss_mib(process.pid))
            done.wait(0.02)

    watcher = threading.Thread(target=watch) if sample else None
    if watcher:
        watcher.start()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    done.set()
    if watcher:
        watcher.join()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {command}")
    return seconds, usage.ru_maxrss / 1024, peak[0]


def pbzx_to_cpio(data):
    if data[:4] != b"pbzx":
        sys.exit("the Payload is not a pbzx stream")
    at = 12
    out = bytearray()
    stored_chunks = 0
    while at < len(data):
        raw, stored = struct.unpack(">QQ", data[at:at + 16])
        chunk = data[at + 16:at + 16 + stored]
        if raw == stored:
            out += chunk
            stored_chunks += 1
        else:
            out += lzma.decompress(chunk)
        at += 16 + stored
    return bytes(out), stored_chunks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cratewright", default=os.path.join(BUILD, "bin", "cratewright"))
    parser.add_argument("--tools", default=os.path.join(BUILD, "tools"))
    parser.add_argument("--libs-mib", type=int, default=70)
    parser.add_argument("--media-mib", type=int, default=60)
    parser.add_argument("--small-files", type=int, default=3000)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each; the best is kept")
    parser.add_argument("--work", default=None)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="cw-build-bench-"))
    app = os.path.join(work, "Bench.app")
    out = os.path.join(work, "out")
    try:
        if not os.path.isdir(app):
            contents = os.path.join(app, "Contents")
            print(f"making the payload in {app}", flush=True)
            copy_libraries(os.path.join(contents, "Frameworks"), args.libs_mib << 20)
            copy_small_files(os.path.join(contents, "Resources", "docs"), args.small_files)
            make_media(os.path.join(contents, "Resources", "Media"), args.media_mib)
        document = make_document(work, app)
        subprocess.run(f"tar -c -C '{work}' Bench.app > /dev/null", shell=True, check=True)
        payload_bytes = int(subprocess.run(["du", "-sb", app], capture_output=True, text=True,
                                           check=True).stdout.split()[0])

        env = dict(os.environ, HOME=work, CRATEWRIGHT_TOOLS_DIR=os.path.abspath(args.tools))
        env.pop("SOURCE_DATE_EPOCH", None)
        pkgbuild = os.path.join(args.tools, "pkgbuild")
        results = {"build": [], "pkgbuild": [], "floor": []}
        for _ in range(args.repeat):
            # Interleaved, so that a change in the machine's load reaches all three alike.
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            results["build"].append(timed([args.cratewright, "build", document,
                                           os.path.join(out, "Bench.pkg"),
                                           "-skipSigningAndNotarization"], env=env, sample=True))
            results["pkgbuild"].append(timed([pkgbuild, "--identifier", "com.example.bench",
                                              "--version", "1", "--root", work,
                                              "--compression", "latest", "--min-os-version",
                                              "11.0", os.path.join(out, "component.pkg")],
                                             sample=True))
            results["floor"].append(timed(f"tar -c -C '{work}' Bench.app | pigz -6 > /dev/null",
                                          shell=True))
        best = {name: min(runs, key=lambda r: r[0]) for name, runs in results.items()}

        expanded = os.path.join(out, "expanded")
        subprocess.run([os.path.join(args.tools, "pkgutil"), "--expand",
                        os.path.join(out, "Bench.pkg"), expanded], check=True)
        with open(os.path.join(expanded, "Bench-App.pkg", "Payload"), "rb") as f:
            payload = f.read()
        cpio, stored_chunks = pbzx_to_cpio(payload)
        gzip_size = len(gzip.compress(cpio, compresslevel=6))

        build_s, build_one, build_tree = best["build"]
        pkg_s, pkg_one, pkg_tree = best["pkgbuild"]
        floor_s = best["floor"][0]
        peak_tree = max(r[2] for r in results["build"])
        print(f"cpus: {len(os.sched_getaffinity(0))}  load average: {os.getloadavg()[0]:.1f}  "
              f"payload: {payload_bytes / 1e6:.0f} MB, best of {args.repeat}")
        print(f"cratewright build:        {build_s:7.2f} s  largest process {build_one:6.1f} MiB, "
              f"tool + children {build_tree:6.1f} MiB")
        print(f"pkgbuild (pbzx) alone:    {pkg_s:7.2f} s  {pkg_one:6.1f} MiB")
        print(f"tar | pigz -6 (floor):    {floor_s:7.2f} s")
        print(f"build / floor:            {build_s / floor_s:7.2f}x  (target <= 3)")
        print(f"pkgbuild / floor:         {pkg_s / floor_s:7.2f}x")
        print(f"Payload / gzip -6 of cpio:{len(payload) / gzip_size:7.3f}   "
              f"({len(payload) / 1e6:.1f} MB vs {gzip_size / 1e6:.1f} MB; "
              f"{stored_chunks} chunks stored)  (target <= 1)")
        print(f"peak memory, all runs:    {peak_tree:7.1f} MiB tool + children (target < 256)")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
