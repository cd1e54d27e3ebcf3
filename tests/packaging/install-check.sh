#!/usr/bin/env bash
# Installs the build into a temporary prefix as a packager would, validates the desktop entry and
# the metadata, starts the installed Zov2 for a user of its own, and checks that the user's files
# land in the per-user folder, owner-only, while nothing under the prefix changes; then makes the
# Debian package and checks that it holds exactly the installed files.
#   install-check.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
id=example.kestrelon.Brevant
for f in bin/Zov2 bin/Zov2-share bin/ZovConvert share/brevant/alarm.wav share/brevant/Help/Index.htm \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/128x128/apps/$id.png \
         share/icons/hicolor/256x256/apps/$id.png share/icons/hicolor/scalable/apps/$id.svg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
if [ -f "$build/bin/Dict/2of12inf.txt" ]; then
  [ -f "$prefix/share/brevant/Dict/2of12inf.txt" ] || fail "the word list is not installed"
fi
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml"

# The command line answers without a display and without touching a file.
for program in Zov2 ZovConvert; do
  out=$(env -i HOME="$work/nohome" "$prefix/bin/$program" --version)
  [[ "$out" == "$program "[0-9]*.[0-9]*.[0-9]* ]] || fail "$program --version printed: $out"
  env -i HOME="$work/nohome" "$prefix/bin/$program" --help | grep -q -- "--version" || fail "$program --help"
  set +e
  err=$(env -i HOME="$work/nohome" "$prefix/bin/$program" --no-such-option 2>&1 >/dev/null)
  status=$?
  set -e
  [ "$status" -eq 2 ] || fail "$program with an unknown option ended with $status"
  [[ "$err" == *"--no-such-option"* ]] || fail "$program did not name the unknown option: $err"
done
[ ! -e "$work/nohome" ] || fail "the command line touched the home folder"

snapshot() { (cd "$prefix" && find . -printf '%p %y %m %s %T@\n' | sort); }
before=$(snapshot)

# A user of its own: the program runs from the desktop entry's command, found on PATH.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
user="$XDG_DATA_HOME/brevant"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$id.desktop")

# Runs the installed program until its log shows the line, then ends it as the session would.
run_until() {
  (cd "$work" && PATH="$prefix/bin:$PATH" exec $exec_line) &
  local pid=$! n=0
  until [ -f "$user/log.txt" ] && grep -q "$1" "$user/log.txt"; do
    kill -0 "$pid" 2>/dev/null || fail "Zov2 ended before \"$1\""
    n=$((n + 1)); [ "$n" -lt 600 ] || { kill "$pid"; fail "no \"$1\" in the log"; }
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid" || true
}

# The first start asks for the settings; its log is already the user's.
run_until "First time setup"
[ "$(stat -c %a "$user")" = 700 ] || fail "the per-user folder is not owner-only"
# Set up, the second start writes the user's files.
printf 'OWNER,Bob\r\nSILENTSTART,-1 \r\n' >"$user/Zov.ini"
# Whether or not a tray is there, the log says so once the main window is up.
run_until "system tray"
for f in Zov.ini log.txt Events.xml; do
  [ -f "$user/$f" ] || fail "no $f in the per-user folder"
done
# Every file lies inside the owner-only folder, so no one else reaches it.
[ "$(stat -c %a "$user")" = 700 ] || fail "the per-user folder is not owner-only"
[ "$before" = "$(snapshot)" ] || { diff <(echo "$before") <(snapshot) >&2; fail "the installation changed"; }
[ -z "$(find "$HOME" -mindepth 1 -maxdepth 1 ! -name data ! -name config)" ] || fail "files outside the XDG folders"

# The Debian package holds what the install step installs, under /usr.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(ls "$work"/package/*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "the package's dependencies lack Qt: $(dpkg-deb -f "$deb" Depends)"
# Qt's Wayland plugin is what lets the windows run natively on a Wayland desktop.
dpkg-deb -f "$deb" Recommends | grep -qw "qt6-wayland" || fail "the package does not recommend qt6-wayland: $(dpkg-deb -f "$deb" Recommends)"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
[ "$packaged" = "$installed" ] || { diff <(echo "$installed") <(echo "$packaged") >&2; fail "the package differs from the install"; }
echo "install check passed"
