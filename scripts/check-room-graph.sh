#!/bin/sh
# Fails when the project's libraries or rooms form a cycle; see check-room-graph.py.
# Usage: scripts/check-room-graph.sh build/default
exec python3 "$(dirname "$0")/check-room-graph.py" "$@"
