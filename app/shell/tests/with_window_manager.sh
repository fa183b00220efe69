#!/usr/bin/env bash
# Runs a command on the current X display under a window manager (openbox, when installed), so
# that windows are activated and take the focus as on a desktop; the manager ends with it.
# Usage: with_window_manager.sh COMMAND [ARGUMENT...]
set -euo pipefail
if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    trap 'kill "${wm_pid}" 2>/dev/null || true' EXIT
    # Ready once it has claimed the display.
    for _ in $(seq 1 300); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
            break
        fi
        sleep 0.1
    done
fi
"$@"
