#!/usr/bin/env bash
# Runs inside a private D-Bus session: unlocks a throw-away keyring, then the checks.
set -euo pipefail
export XDG_DATA_HOME=$(mktemp -d)
export XDG_CONFIG_HOME=$(mktemp -d)
export XDG_STATE_HOME=$(mktemp -d)
# A fresh keyring folder under XDG_DATA_HOME: unlocking with a non-empty password
# creates the default "login" collection without asking anyone.
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  eval "$(printf 'ci-throwaway-keyring' | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  # The daemon detaches and may outlive the session bus: stop it by its process id at the end.
  keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
    awk '/uint32/ { print $2 }' || true)
  if [ -n "$keyring_pid" ]; then
    trap 'kill "$keyring_pid" 2>/dev/null || true' EXIT
  fi
fi
# The interop tests read the real packages in the fixtures folder: where CI has it, a test that
# cannot read it fails rather than skips. A clone without the folder says so loudly.
cmake_args="-DCW_ASSERTIONS=ON -DCW_LINE_TABLES_ONLY=ON"
if [ -d ../shared/fixtures ]; then
  cmake_args+=" -DCW_REQUIRE_FIXTURES=ON"
else
  echo "ci: WARNING: ../shared/fixtures is missing; the interop tests with real packages are skipped" >&2
fi
# Line tables are enough for CI's backtraces and cost far less to compile and link than full
# debug information. The optimised build keeps its assertions here, so every room's thread rules
# are checked by the ordinary tests (the desktop rooms are built only in this build).
step() { echo "ci: $(date -u +%H:%M:%S) $*" >&2; }
step "build and tests"
make test CMAKE_ARGS="$cmake_args"
scripts/check-room-graph.sh build/default
# One clang build serves the sanitizer tests and the fuzz targets.
step "sanitizer build and tests"
make test-asan CMAKE_ARGS="$cmake_args"
step "fuzz targets"
make fuzz CMAKE_ARGS="$cmake_args" FUZZ_SECONDS=15
step "done"
