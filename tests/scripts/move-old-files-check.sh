#!/usr/bin/env bash
# Checks scripts/move-old-files.sh, run.sh's move of an earlier build's user files: stopped before any
# one of its commands and run again it ends with every file moved and the settings naming the new
# folder; a HOME reached through a link is the same place; a destination file with other contents
# stops it, named, before anything changes.
set -euo pipefail
script="$(cd "$(dirname "$0")/../../scripts" && pwd)/move-old-files.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
crlf() { printf '%s\r\n' "$@"; }

# A user's world under ROOT: the home folder lives on "another disk" and HOME is a link to it. The
# program wrote its own folder into the settings with the links resolved, an older setting names it
# through the link.
use_root() {
  root=$1
  bin="$root/home/zov/build/bin"
  user="$root/home/.local/share/brevant"
  mkdir -p "$root/disk/ann" "$root/ref"
  ln -s "$root/disk/ann" "$root/home"
  local ref="$root/ref"
  mkdir -p "$ref/Dict" "$ref/Autobackups/2025" "$ref/Autobackups/empty"
  printf 'program' >"$ref/Zov2"
  printf 'sound' >"$ref/alarm.wav" # the build's copy of a resource
  printf 'words' >"$ref/Dict/2of12inf.txt"
  printf 'zovling\r\n' >"$ref/Dict/Custom.txt"
  printf '<Events>\xe9</Events>' >"$ref/Events.xml"
  printf 'zip' >"$ref/Autobackups/2025/Events1.zip"
  crlf $'OWNER,Ren\xe9e' "DATAPATH,$root/disk/ann/zov/build/bin/" "SHAREDDATAPATH,$bin" \
    "SOUNDFILE,$bin/alarm.wav" >"$ref/Zov.ini"
  printf 'LASTLINE,unended' >>"$ref/Zov.ini"
}
make_old_build() {
  rm -rf "$root/disk/ann/zov" "$root/disk/ann/.local"
  mkdir -p "${bin%/*}"
  cp -a "$root/ref" "$bin"
}
moved=(Events.xml Autobackups/2025/Events1.zip Dict/Custom.txt)
expected_settings() {
  crlf $'OWNER,Ren\xe9e' "DATAPATH,$user/" "SHAREDDATAPATH,$user" "SOUNDFILE,$bin/alarm.wav"
  printf 'LASTLINE,unended'
}

check_moved() {
  local what=$1 file
  cmp -s <(expected_settings) "$user/Zov.ini" || fail "$what: Zov.ini reads: $(cat -A "$user/Zov.ini")"
  for file in "${moved[@]}"; do
    cmp -s "$root/ref/$file" "$user/$file" || fail "$what: $file is not whole in the user's folder"
    [ ! -e "$bin/$file" ] || fail "$what: $file is still in the build folder"
  done
  [ -d "$user/Autobackups/empty" ] && [ ! -e "$bin/Autobackups" ] || fail "$what: the empty folder"
  [ ! -e "$bin/Zov.ini" ] || fail "$what: the old Zov.ini is left"
  for file in Zov2 alarm.wav Dict/2of12inf.txt; do
    [ -f "$bin/$file" ] && [ ! -e "$user/$file" ] || fail "$what: the build's $file was moved"
  done
  [ -z "$(find "$user" -name '*.moving')" ] || fail "$what: temporary files are left: $(find "$user" -name '*.moving')"
  [ "$(stat -c %a "$user")" = 700 ] || fail "$what: the user's folder is not owner-only"
}

# What the script syncs cannot be checked here short of a power cut: its syncs are left out, and
# every run of it costs its commands alone. Functions the script's shell takes over, as the
# stand-ins below: a process less for each call.
sync() { :; }
export -f sync

# Stand-ins for every command of the script that changes a file or a folder (and its listing): the
# chosen call kills the script before it acts. With OTHER_DISK set no hard link reaches the user's
# folder, as from another disk, so every file is copied over.
stop_point() {
  local n pid
  read -r n <"$STOP_COUNT"
  n=$((n + 1))
  echo "$n" >"$STOP_COUNT"
  if [ "$n" = "$STOP_AT" ]; then
    read -r pid <"$STOP_PID"
    kill -KILL "$pid"
    exit 1
  fi
}
stand_ins() {
  local command
  export -f stop_point
  for command in mkdir chmod ln cp mv rm find; do
    if [ "$command" = ln ]; then
      # shellcheck disable=SC2317 # called by the script, which takes the function over
      ln() { stop_point && { [ -z "$OTHER_DISK" ] || return 1; } && command ln "$@"; }
    else
      eval "$command() { stop_point && command $command \"\$@\"; }"
    fi
    export -f "${command?}"
  done
}

# Runs the script with a stop before its STOP_AT-th command; the status is 137 when it was stopped.
# In a subshell of its own, which keeps the kill's report from the test's output.
run_stopped() {
  echo 0 >"$STOP_COUNT"
  (
    stand_ins
    bash -c 'echo $$ >"$STOP_PID"; exec "$0" "$@"' "$script" "$bin" "$user"
    exit $?
  ) >/dev/null 2>&1
}

# Each run stops the move before every STOP_STRIDE-th of its commands, from a first one that moves
# on from run to run, so that runs in turn stop it everywhere; STOP_STRIDE=1 stops it everywhere at
# once, and STOP_FIRST repeats a run's choice.
stride=${STOP_STRIDE:-3}
first=${STOP_FIRST:-$((RANDOM % stride + 1))}
echo "move-old-files: stops before commands $first, $((first + stride)), ... (STOP_FIRST=$first STOP_STRIDE=$stride repeat them)"

# Stops the move before its chosen commands in turn, and runs it again after each stop.
stop_everywhere() {
  export OTHER_DISK=$1
  local disk="other disk: ${OTHER_DISK:-no}" at=$first status
  use_root "$work/${OTHER_DISK:-same}"
  export STOP_COUNT="$root/count" STOP_PID="$root/pid"
  while true; do
    make_old_build
    status=0
    STOP_AT=$at run_stopped || status=$?
    [ "$status" -eq 0 ] && break
    [ "$status" -eq 137 ] || fail "stop before command $at ($disk) ended with $status"
    "$script" "$bin" "$user" >/dev/null || fail "the run after a stop before command $at ($disk) failed"
    check_moved "stopped before command $at, $disk"
    at=$((at + stride))
  done
  [ "$(cat "$STOP_COUNT")" -gt 15 ] || fail "the move took only $(cat "$STOP_COUNT") commands ($disk)"
  check_moved "a run without a stop, $disk"
  [ -z "$("$script" "$bin" "$user")" ] || fail "a run after the move did something ($disk)"
  check_moved "a run after the move, $disk"
}
stop_everywhere "" &
same_disk=$!
stop_everywhere yes &
other_disk=$!
status=0
wait "$same_disk" || status=1
wait "$other_disk" || status=1
[ "$status" -eq 0 ] || exit 1

# A destination that holds other contents: the script names both files and says what to do, and
# neither folder changes.
use_root "$work/clash"
snapshot() { (cd "$root/disk/ann" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec md5sum {} +); }
for clash in Zov.ini Events.xml Autobackups/2025/Events1.zip; do
  make_old_build
  mkdir -p "$(dirname "$user/$clash")"
  printf "the new build's own" >"$user/$clash"
  before=$(snapshot)
  set +e
  err=$("$script" "$bin" "$user" 2>&1 >/dev/null)
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "a clash on $clash ended with $status"
  [[ "$err" == *"$user/$clash already exists, so $bin/$clash was not moved"* ]] || fail "clash on $clash: $err"
  [[ "$err" == *"move the other one out of the way, then start run.sh again"* ]] || fail "no advice: $err"
  [ "$(snapshot)" = "$before" ] || fail "a clash on $clash changed the folders"
done

# No settings beside the program: nothing is an earlier build's files.
make_old_build
rm "$bin/Zov.ini"
before=$(snapshot)
[ -z "$("$script" "$bin" "$user")" ] && [ "$(snapshot)" = "$before" ] || fail "a build without Zov.ini was moved"
echo "move-old-files: all checks passed"
