#!/usr/bin/env bash
# End to end, inside a virtual display: installs the build into a private prefix, starts the
# installed application with the bundled example, waits for its document window, photographs it,
# then asks the application to quit and checks that it ended cleanly.
# Usage: end_to_end.sh BUILD_DIR SOURCE_DIR SCREEN_GRAB
set -euo pipefail
build_dir=$1
source_dir=$2
screen_grab=$3

work=${build_dir}/end-to-end
rm -rf "${work}"
mkdir -p "${work}/home" "${work}/config" "${work}/data" "${work}/state" "${work}/cache" \
    "${build_dir}/screenshots"
cmake --install "${build_dir}" --prefix "${work}/install" >"${work}/install.log"

app=${work}/install/Cratewright.app/Contents/MacOS/Cratewright
for part in Info.plist Resources/Defaults.plist Helpers/cratewright Helpers/tools/pkgbuild Frameworks; do
    test -e "${work}/install/Cratewright.app/Contents/${part}" || { echo "missing ${part}"; exit 1; }
done
grep -q "^Exec=\"${app}\" %F$" "${work}/install/share/applications/cratewright.desktop"

cp -R "${source_dir}/examples/Hello" "${work}/Hello"

export HOME=${work}/home XDG_CONFIG_HOME=${work}/config XDG_DATA_HOME=${work}/data \
    XDG_STATE_HOME=${work}/state XDG_CACHE_HOME=${work}/cache XDG_DESKTOP_DIR=${work}/desktop
unset QT_QPA_PLATFORM CRATEWRIGHT_TOOLS_DIR
mkdir -p "${XDG_DESKTOP_DIR}"

# The tool inside the bundle finds the bundle's packaging tools.
"${work}/install/Cratewright.app/Contents/Helpers/cratewright" build \
    "${work}/Hello/Hello.cratewright" "${work}/Hello.pkg" -skipSigningAndNotarization >"${work}/tool.log"
test -s "${work}/Hello.pkg"

# A debug-logging preference left by an earlier run takes effect at launch; the offer to move
# into the applications folder was made for this folder before.
cat >"${XDG_CONFIG_HOME}/com.orvanegroup.cratewright.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>debugLogging</key><integer>1</integer>
<key>OVUpdateAppMover.PreviousParentDirectoryOfApplication</key><string>${work}/install</string></dict></plist>
PLIST
"${app}" "${work}/Hello/Hello.cratewright" >"${work}/app.log" 2>&1 &
pid=$!

# The document window: its role is "PIDocWindow" and its title the document's name.
document_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Hello/ {print $1}'); do
        if xprop -id "${id}" WM_WINDOW_ROLE 2>/dev/null | grep -q '"PIDocWindow"'; then
            echo "${id}"
            return 0
        fi
    done
    return 1
}
window=
for _ in $(seq 1 200); do
    if window=$(document_window); then
        break
    fi
    if ! kill -0 "${pid}" 2>/dev/null; then
        echo "the application ended early:"; cat "${work}/app.log"; exit 1
    fi
    sleep 0.1
done
[ -n "${window}" ] || { echo "no document window appeared"; cat "${work}/app.log"; exit 1; }
sleep 1 # let it paint

"${screen_grab}" "${build_dir}/screenshots/end-to-end.png" "${window}"
echo "screenshot: ${build_dir}/screenshots/end-to-end.png"

kill -TERM "${pid}"
status=0
wait "${pid}" || status=$?
if [ "${status}" -ne 0 ]; then
    echo "the application exited with ${status}:"; cat "${work}/app.log"; exit 1
fi
grep -q "Cratewright 100000" "${XDG_DESKTOP_DIR}/Cratewright Log.txt"
grep -q "applicationVersionAtLastLaunch" "${XDG_CONFIG_HOME}/com.orvanegroup.cratewright.plist"
# The untouched example is left as it was.
cmp "${source_dir}/examples/Hello/Hello.cratewright" "${work}/Hello/Hello.cratewright"
echo "end-to-end run passed"
