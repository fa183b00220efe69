#!/usr/bin/env bash
# Runs inside a private D-Bus session: unlocks a throw-away keyring, then the checks.
set -euo pipefail
export XDG_DATA_HOME=$(mktemp -d)
export XDG_CONFIG_HOME=$(mktemp -d)
export XDG_STATE_HOME=$(mktemp -d)
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  # With an empty password the keyring asks for one through a prompt, which has no display here
  # and fails; a throw-away password creates and unlocks the default ("login") collection at once.
  eval "$(printf 'ci-throw-away' | gnome-keyring-daemon --unlock --components=secrets)" || true
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
make test
make fuzz
make test-asan
