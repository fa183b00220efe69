#!/bin/sh
# Runs a test binary on a private virtual X display; exit code 77 tells ctest it was skipped.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing: skipping the X11 tests (install xvfb)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$@"
