#!/usr/bin/env bash
# Runs the main job on the bundled example with the build in $1: builds examples/Hello into
# build/demo/Hello.pkg with the command-line tool, then expands the product with our pkgutil.
set -euo pipefail
build_dir=${1:-build/default}
cd "$(dirname "$0")/.."

demo_dir=build/demo
package=${demo_dir}/Hello.pkg
expanded=${demo_dir}/Hello-expanded

# Outputs of an earlier run go first: pkgutil will not expand over an existing folder.
rm -rf "${package}" "${expanded}"
mkdir -p "${demo_dir}"

"${build_dir}/bin/cratewright" build examples/Hello/Hello.cratewright "${package}" \
    -skipSigningAndNotarization
"${build_dir}/tools/pkgutil" --expand "${package}" "${expanded}"

echo
echo "Installer package: ${package}"
echo "Expanded product:  ${expanded}"
find "${expanded}" -maxdepth 2 | sort
