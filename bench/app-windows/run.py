#!/usr/bin/env python3
"""The desktop application at the sizes users have: drives the real windows (offscreen) on
generated documents and prints each step beside `cratewright info` on the same document and a
bare Qt window, measured in the same run. Not a test: prints, asserts nothing.

    python3 bench/app-windows/run.py [--files 1000,10000,50000] [--components 200]
        [--log-lines 500000] [--script-mib 20] [--keys 40] [--repeat 3] [--build-dir build/default]

A quick run: --files 1000 --log-lines 50000 --script-mib 2 --repeat 1.
"""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(command, env=None, quiet=False):
    """Runs a command; returns (seconds, its "name value" lines as a dict)."""
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL if quiet else None, text=True, check=False)
    seconds = time.perf_counter() - start
    values = {}
    for line in done.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                pass
    if done.returncode != 0:
        values["exit"] = done.returncode
    return seconds, values


def best(runs, key):
    found = [values[key] for _, values in runs if key in values]
    return min(found) if found else float("nan")


def startup(driver, bare, env, platform, repeat):
    """Process start to the first document window's first frame, against a bare Qt window's, and
    to the template sheet that follows it; interleaved."""
    app, sheet, floor = [], [], []
    for _ in range(repeat):
        app.append(run([driver, "startup"], env, quiet=True)[0])
        sheet.append(run([driver, "startup-sheet"], env, quiet=True)[0])
        floor.append(run([bare], env, quiet=True)[0])
    print(f"start-up, {platform}: first document window {min(app) * 1000:.0f} ms, bare Qt window "
          f"{min(floor) * 1000:.0f} ms, {min(app) / min(floor):.2f}x (goal <= 2x); "
          f"its template sheet {min(sheet) * 1000:.0f} ms")


@contextlib.contextmanager
def x_display():
    """A private Xvfb display for the run, or None when Xvfb is missing. On X11 the windows are
    real native windows: what OpenGL or the window system cost at start-up shows there."""
    if not shutil.which("Xvfb"):
        yield None
        return
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    try:
        yield f":{number}" if number else None
    finally:
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", default="1000,10000,50000")
    parser.add_argument("--components", type=int, default=200)
    parser.add_argument("--log-lines", type=int, default=500000)
    parser.add_argument("--script-mib", type=int, default=20)
    parser.add_argument("--keys", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--build-dir", default="build/default")
    parser.add_argument("--driver", help="another build of bench_app_windows, to compare")
    parser.add_argument("--skip", default="", help="comma-separated: document,build,script,startup")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))

    build = os.path.abspath(args.build_dir)
    driver = args.driver or os.path.join(build, "bench", "app-windows", "bench_app_windows")
    bare = os.path.join(build, "bench", "app-windows", "bench_bare_window")
    tool = os.path.join(build, "bin", "cratewright")
    tools_dir = os.path.join(build, "tools")
    work = tempfile.mkdtemp(prefix="cw-bench-windows-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TMPDIR=work,
               XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_STATE_HOME=os.path.join(work, "state"),
               XDG_CACHE_HOME=os.path.join(work, "cache"))
    print(f"load average {os.getloadavg()[0]:.1f}; work folder {work}")
    try:
        if "document" not in skip:
            for files in [int(n) for n in args.files.split(",")]:
                folder = os.path.join(work, f"doc{files}")
                subprocess.run([driver, "generate", folder, str(files), str(args.components)],
                               env=env, check=True)
                document = os.path.join(folder, "Bench.cratewright")
                info = min(run([tool, "info", document], env, quiet=True)[0]
                           for _ in range(args.repeat))
                runs = [run([driver, "document", document], env, quiet=True)
                        for _ in range(args.repeat)]
                print(f"\n{files} files, {args.components} components: "
                      f"`cratewright info` {info * 1000:.0f} ms")
                opened = best(runs, "open_ms")
                print(f"  open            {opened:9.0f} ms  {opened / 1000 / info:6.2f}x info"
                      f"  (goal <= 3x)")
                for key, label, goal in [("show_pane_ms", "show payload", "<= 500 ms"),
                                         ("show_choices_ms", "show choices", ""),
                                         ("add_file_ms", "add one file", "<= 100 ms + write"),
                                         ("save_ms", "save", "<= 100 ms + write"),
                                         ("undo_ms", "undo", "<= 100 ms + write"),
                                         ("save_unedited_ms", "save, unedited", "")]:
                    print(f"  {label:15s} {best(runs, key):9.0f} ms  {goal}")
                memory = best(runs, "memory_mib")
                print(f"  memory          {memory:9.1f} MiB, {memory * 1024 / files:.2f} KiB per "
                      f"file (goal <= 2)")
                if any("exit" in values for _, values in runs):
                    print("  (a run did not finish: " +
                          ", ".join(str(v.get("exit")) for _, v in runs) + ")")

        if "build" not in skip:
            folder = os.path.join(work, "build-doc")
            subprocess.run([driver, "generate", folder, "20", "2"], env=env, check=True)
            document = os.path.join(folder, "Bench.cratewright")
            # pkgbuild that first prints the long log, then does its work.
            fake = os.path.join(work, "tools")
            os.makedirs(fake, exist_ok=True)
            for name in os.listdir(tools_dir):
                if not os.path.exists(os.path.join(fake, name)):
                    os.symlink(os.path.join(tools_dir, name), os.path.join(fake, name))
            os.remove(os.path.join(fake, "pkgbuild"))
            with open(os.path.join(fake, "pkgbuild"), "w") as script:
                script.write("#!/bin/sh\n"
                             f"seq 1 {args.log_lines} | sed 's/^/pkgbuild: processing line /'\n"
                             f"exec {os.path.join(tools_dir, 'pkgbuild')} \"$@\"\n")
            os.chmod(os.path.join(fake, "pkgbuild"), 0o755)
            build_env = dict(env, CRATEWRIGHT_TOOLS_DIR=fake)
            command_line, window = [], []
            for i in range(args.repeat):
                package = os.path.join(work, f"cli{i}.pkg")
                command_line.append(run([tool, "build", document, package,
                                         "-skipSigningAndNotarization"], build_env, quiet=True)[0])
                window.append(run([driver, "build", document, os.path.join(work, f"gui{i}.pkg")],
                                  build_env, quiet=True))
            cli = min(command_line)
            gui = best(window, "build_s")
            print(f"\nbuild, pkgbuild printing {args.log_lines:,} lines before each package")
            print(f"  command line    {cli:9.2f} s")
            print(f"  window          {gui:9.2f} s  {gui / cli:6.2f}x command line (goal <= 1.1x)"
                  f"  built: {best(window, 'build_ok'):.0f}")
            print(f"  worst stall     {max(v.get('build_worst_stall_ms', float('nan')) for _, v in window):9.0f} ms"
                  f" (goal <= 50 ms)")
            print(f"  Build… click    {best(window, 'build_click_ms'):9.0f} ms")
            print(f"  log             {best(window, 'build_log_lines'):9,.0f} lines")
            print(f"  whole log shown {best(window, 'build_log_shown_s'):9.2f} s after the click,"
                  f" worst stall after the build "
                  f"{max(v.get('build_log_worst_stall_ms', float('nan')) for _, v in window):.0f} ms")

        if "script" not in skip:
            script = os.path.join(work, "big.sh")
            with open(script, "w") as out:
                out.write("#!/bin/sh\n")
                line = 0
                while out.tell() < args.script_mib * 1024 * 1024:
                    out.write(f'if [ -d "$HOME/dir{line}" ]; then echo "line {line}" '
                              f"# a comment ${{VAR}}; fi\n")
                    line += 1
            runs = [run([driver, "script", script, str(args.keys)], env, quiet=True)
                    for _ in range(args.repeat)]
            print(f"\ntyping in a {args.script_mib} MiB script")
            print(f"  open            {best(runs, 'script_open_ms'):9.0f} ms")
            print(f"  key, mean       {best(runs, 'key_mean_ms'):9.2f} ms (goal <= 16 ms)")
            print(f"  key, worst      {best(runs, 'key_worst_ms'):9.2f} ms")
            print(f"  autosave stall  {best(runs, 'script_idle_worst_stall_ms'):9.0f} ms")
            print(f"  colouring rest  {best(runs, 'script_colouring_rest_ms'):9.0f} ms after that,"
                  f" worst stall {best(runs, 'script_colouring_worst_stall_ms'):.0f} ms")
            print(f"  key, coloured   {best(runs, 'coloured_key_mean_ms'):9.2f} ms mean,"
                  f" {best(runs, 'coloured_key_worst_ms'):.2f} ms worst")

        if "startup" not in skip:
            repeat = max(args.repeat, 5)
            print()
            startup(driver, bare, env, "offscreen", repeat)
            with x_display() as display:
                if display:
                    startup(driver, bare, dict(env, QT_QPA_PLATFORM="xcb", DISPLAY=display),
                            "X11 (Xvfb)", repeat)
                else:
                    print("start-up on X11: skipped (no Xvfb)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
