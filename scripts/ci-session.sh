#!/usr/bin/env bash
# Runs inside a private D-Bus session: unlocks a throw-away keyring, then the checks.
set -euo pipefail
export XDG_DATA_HOME=$(mktemp -d)
export XDG_CONFIG_HOME=$(mktemp -d)
export XDG_STATE_HOME=$(mktemp -d)
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
make test
make fuzz
make test-asan
