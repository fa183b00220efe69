#!/usr/bin/env bash
# Runs the main job on the bundled example with the build in $1.
set -euo pipefail
build_dir=${1:-build/default}
echo "Cratewright is built in ${build_dir}."
echo "The command-line tool is not there yet: once it is, this builds examples/Hello into build/demo/Hello.pkg."
