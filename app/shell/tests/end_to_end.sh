#!/usr/bin/env bash
# End to end, inside a virtual display with a window manager (see with_window_manager.sh): installs the build into a private
# prefix, starts the installed application with the bundled example, waits for its document
# window, photographs it, and drives it with real key presses: a second start hands its document
# to the running application, Ctrl+Q with two documents quits, closing the last window quits,
# Escape on the first template sheet quits, and SIGTERM quits cleanly.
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
# Help opens the user guide, made from its Markdown at build time.
head -c 5 "${work}/install/Cratewright.app/Contents/Resources/User Guide.pdf" | grep -q '%PDF-'

cp -R "${source_dir}/examples/Hello" "${work}/Hello"

export HOME=${work}/home XDG_CONFIG_HOME=${work}/config XDG_DATA_HOME=${work}/data \
    XDG_STATE_HOME=${work}/state XDG_CACHE_HOME=${work}/cache XDG_DESKTOP_DIR=${work}/desktop
unset QT_QPA_PLATFORM CRATEWRIGHT_TOOLS_DIR
mkdir -p "${XDG_DESKTOP_DIR}"

# The tool inside the bundle finds the bundle's packaging tools.
"${work}/install/Cratewright.app/Contents/Helpers/cratewright" build \
    "${work}/Hello/Hello.cratewright" "${work}/Hello.pkg" -skipSigningAndNotarization >"${work}/tool.log"
test -s "${work}/Hello.pkg"

# A debug-logging preference left by an earlier run takes effect at launch. The installed bundle
# is not offered a move into the applications folder (that offer would be one more window).
cat >"${XDG_CONFIG_HOME}/com.orvanegroup.cratewright.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>debugLogging</key><integer>1</integer></dict></plist>
PLIST
export XDG_RUNTIME_DIR=${work}/runtime TMPDIR=${work}/tmp
mkdir -p -m 0700 "${XDG_RUNTIME_DIR}" "${TMPDIR}"

fail() {
    echo "$1"
    [ -f "${work}/app.log" ] && cat "${work}/app.log"
    exit 1
}

# Polls `$@` every tenth of a second until it succeeds; fails after a generous deadline.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 1 300); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    fail "timed out waiting for ${what}"
}

# The visible document window (role "PIDocWindow") of process $1 whose title starts with $2.
document_window() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$1" --name "^$2" 2>/dev/null); do
        if xprop -id "${id}" WM_WINDOW_ROLE 2>/dev/null | grep -q '"PIDocWindow"'; then
            echo "${id}"
            return 0
        fi
    done
    return 1
}
visible_windows() {
    xdotool search --all --onlyvisible --pid "$1" --name '.*' 2>/dev/null | wc -l
}
has_document_window() { document_window "$1" "$2" >/dev/null; }
has_windows() { [ "$(visible_windows "$1")" -ge "$2" ]; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }
# Waits for process $1 to end and checks that it ended with status 0.
expect_clean_exit() {
    wait_for "process $1 to end ($2)" has_ended "$1"
    local status=0
    wait "$1" || status=$?
    [ "${status}" -eq 0 ] || fail "the application exited with ${status} after $2"
}
# Presses keys in window $1 as the user would: the window is brought to the front first.
press() {
    local window=$1
    shift
    xdotool windowactivate --sync "${window}" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$@"
}

# Run 1: the example, a second start with another document, then Ctrl+Q.
"${app}" "${work}/Hello/Hello.cratewright" >"${work}/app.log" 2>&1 &
pid=$!
wait_for "the document window" has_document_window "${pid}" Hello
window=$(document_window "${pid}" Hello)
sleep 1 # let it paint

"${screen_grab}" "${build_dir}/screenshots/end-to-end.png" "${window}"
echo "screenshot: ${build_dir}/screenshots/end-to-end.png"

mkdir -p "${work}/Other"
cp "${work}/Hello/Hello.cratewright" "${work}/Other/Other.cratewright"
(cd "${work}/Other" && "${app}" Other.cratewright >"${work}/second.log" 2>&1)
wait_for "the second document in the first process" has_document_window "${pid}" Other
[ "$(pgrep -c -f "^${app}")" -eq 1 ] || fail "a second start left a second process"

press "$(document_window "${pid}" Other)" ctrl+q
expect_clean_exit "${pid}" "Ctrl+Q with two documents"
grep -q "Cratewright 100000" "${XDG_DESKTOP_DIR}/Cratewright Log.txt"
grep -q "applicationVersionAtLastLaunch" "${XDG_CONFIG_HOME}/com.orvanegroup.cratewright.plist"

# Run 2, keyboard only: add a payload file through the Project menu's mnemonics, build, save, then
# close the last document window, which ends the application.
mkdir -p "${work}/Keys"
cp -R "${work}/Hello/." "${work}/Keys/"
echo "typed in" >"${work}/Keys/payload/added.txt"
"${app}" "${work}/Keys/Hello.cratewright" >"${work}/app.log" 2>&1 &
pid=$!
wait_for "the document window" has_document_window "${pid}" Hello
window=$(document_window "${pid}" Hello)
has_exactly_windows() { [ "$(visible_windows "$1")" -eq "$2" ]; }
# Project > Add > Add Files To… > the first package.
press "${window}" alt+p
wait_for "the Project menu" has_windows "${pid}" 2
xdotool key a
wait_for "the Add menu" has_windows "${pid}" 3
xdotool key a
wait_for "the package list" has_windows "${pid}" 4
xdotool key Return
wait_for "the open panel alone" has_exactly_windows "${pid}" 2
xdotool type --delay 20 "${work}/Keys/payload/added.txt"
xdotool key Return
wait_for "the edited mark" has_document_window "${pid}" 'Hello\*'
# Build, into a package named in the save panel.
press "${window}" ctrl+b
wait_for "the save panel" has_exactly_windows "${pid}" 2
xdotool type --delay 20 "${work}/Keys/Keys.pkg"
xdotool key Return
has_package() { [ -s "${work}/Keys/Keys.pkg" ]; }
wait_for "the built package" has_package
# The build has ended once its private working tree is gone; Return then presses the sheet's
# Close button (pressed again should the first press come before the sheet showed the end).
has_no_working_tree() { [ -z "$(find "${TMPDIR}" -mindepth 2 -maxdepth 2 2>/dev/null)" ]; }
wait_for "the build to clean up" has_no_working_tree
close_sheet() {
    has_exactly_windows "${pid}" 1 && return 0
    xdotool key Return
    return 1
}
wait_for "the sheet to close" close_sheet
press "${window}" ctrl+s
has_saved_file() { grep -q '"payload/added.txt"\|/Keys/payload/added.txt"' "${work}/Keys/Hello.cratewright"; }
wait_for "the saved project to name the added file" has_saved_file
bsdtar -tf "${work}/Keys/Keys.pkg" >/dev/null
press "${window}" ctrl+w
expect_clean_exit "${pid}" "closing the last window"

# Run 3: Escape on the template sheet of the first, untitled document ends the application.
"${app}" >"${work}/app.log" 2>&1 &
pid=$!
wait_for "the untitled document window" has_document_window "${pid}" Untitled
wait_for "the template sheet" has_windows "${pid}" 2
"${screen_grab}" "${build_dir}/screenshots/end-to-end-template-sheet.png"
press "$(xdotool getactivewindow)" Escape
expect_clean_exit "${pid}" "Escape on the template sheet"

# Run 4: SIGTERM is a quit.
"${app}" "${work}/Hello/Hello.cratewright" >"${work}/app.log" 2>&1 &
pid=$!
wait_for "the document window" has_document_window "${pid}" Hello
kill -TERM "${pid}"
expect_clean_exit "${pid}" "SIGTERM"

# Run 5: a crash leaves a report, which the next launch offers to send to support.
"${app}" "${work}/Hello/Hello.cratewright" >"${work}/app.log" 2>&1 &
pid=$!
wait_for "the document window" has_document_window "${pid}" Hello
kill -SEGV "${pid}"
wait_for "the crashed process to end" has_ended "${pid}"
status=0
wait "${pid}" || status=$?
[ "${status}" -eq 139 ] || fail "the crash ended the application with ${status}, not SIGSEGV's 139"
crashes=${XDG_STATE_HOME}/com.orvanegroup.cratewright/crashes
report=$(ls "${crashes}"/Cratewright-*.crash)
grep -q "^Signal: 11 (SIGSEGV)$" "${report}" || fail "no signal in ${report}"
grep -q "^Version: 100000$" "${report}" || fail "no version in ${report}"
grep -A1 "^Backtrace:$" "${report}" | tail -1 | grep -q . || fail "no backtrace in ${report}"
"${app}" "${work}/Hello/Hello.cratewright" >"${work}/app.log" 2>&1 &
pid=$!
wait_for "the document window" has_document_window "${pid}" Hello
wait_for "the crash report offer" has_windows "${pid}" 2
is_offered() { [ -f "${report%.crash}.offered" ]; }
wait_for "the report to be marked as offered" is_offered
"${screen_grab}" "${build_dir}/screenshots/end-to-end-crash-offer.png"
kill -TERM "${pid}"
expect_clean_exit "${pid}" "SIGTERM with the crash offer up"

# Run 6: a bundle merely unpacked somewhere is offered the move, in front of its document window;
# Escape declines and the application goes on.
mkdir -p "${work}/unpacked"
cp -R "${work}/install/Cratewright.app" "${work}/unpacked/"
unpacked=${work}/unpacked/Cratewright.app/Contents/MacOS/Cratewright
"${unpacked}" "${work}/Hello/Hello.cratewright" >"${work}/app.log" 2>&1 &
pid=$!
wait_for "the document window" has_document_window "${pid}" Hello
wait_for "the offer to move" has_windows "${pid}" 2
window=$(document_window "${pid}" Hello)
offer_in_front() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null) || return 1
    [ "${active}" != "${window}" ] &&
        xprop -id "${active}" WM_TRANSIENT_FOR 2>/dev/null | grep -qi "$(printf '0x%x' "${window}")"
}
wait_for "the offer in front of the document window" offer_in_front
"${screen_grab}" "${build_dir}/screenshots/end-to-end-move-offer.png"
xdotool key Escape
wait_for "the offer to go" has_exactly_windows "${pid}" 1
kill -0 "${pid}" || fail "declining the move ended the application"
kill -TERM "${pid}"
expect_clean_exit "${pid}" "SIGTERM after declining the move"

# The untouched example is left as it was.
cmp "${source_dir}/examples/Hello/Hello.cratewright" "${work}/Hello/Hello.cratewright"
echo "end-to-end run passed"
