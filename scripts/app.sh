#!/usr/bin/env bash
# Starts the desktop application from the build in $1 on a copy of the bundled example
# (build/app/Hello, made once so that edits survive between runs).
set -euo pipefail
build_dir=${1:-build/default}
cd "$(dirname "$0")/.."

example=build/app/Hello
if [ ! -d "${example}" ]; then
    mkdir -p "$(dirname "${example}")"
    cp -R examples/Hello "${example}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "make app needs a display (DISPLAY or WAYLAND_DISPLAY); under a virtual one:" >&2
    echo "  xvfb-run -a make app" >&2
    exit 1
fi
exec "${build_dir}/bin/Cratewright" "${example}/Hello.cratewright"
