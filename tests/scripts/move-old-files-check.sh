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

# The checks below run no process where the shell can answer: a process start is what costs on a
# busy machine.
shopt -s globstar dotglob nullglob

# Whether two files hold the same bytes (none of the files here holds a NUL).
same_bytes() {
  local a="" b=""
  [ -f "$1" ] && [ -f "$2" ] || return 1
  IFS= read -r -d '' a <"$1" || true
  IFS= read -r -d '' b <"$2" || true
  [[ "$a" == "$b" ]]
}

check_moved() {
  local what=$1 file settings="" expected
  printf -v expected '%s\r\n' $'OWNER,Ren\xe9e' "DATAPATH,$user/" "SHAREDDATAPATH,$user" "SOUNDFILE,$bin/alarm.wav"
  expected+='LASTLINE,unended'
  [ -f "$user/Zov.ini" ] && { IFS= read -r -d '' settings <"$user/Zov.ini" || true; }
  [[ "$settings" == "$expected" ]] || fail "$what: Zov.ini reads: $(cat -A "$user/Zov.ini")"
  for file in "${moved[@]}"; do
    same_bytes "$root/ref/$file" "$user/$file" || fail "$what: $file is not whole in the user's folder"
    [ ! -e "$bin/$file" ] || fail "$what: $file is still in the build folder"
  done
  [ -d "$user/Autobackups/empty" ] && [ ! -e "$bin/Autobackups" ] || fail "$what: the empty folder"
  [ ! -e "$bin/Zov.ini" ] || fail "$what: the old Zov.ini is left"
  for file in Zov2 alarm.wav Dict/2of12inf.txt; do
    [ -f "$bin/$file" ] && [ ! -e "$user/$file" ] || fail "$what: the build's $file was moved"
  done
  local left=("$user"/**/*.moving)
  [ ${#left[@]} -eq 0 ] || fail "$what: temporary files are left: ${left[*]}"
  [ "$(stat -c %a "$user")" = 700 ] || fail "$what: the user's folder is not owner-only"
}

# What the script syncs cannot be checked here short of a power cut: its syncs are left out, and
# every run of it costs its commands alone. Functions the script's shell takes over, as the
# stand-ins below: a process less for each call.
sync() { :; }
export -f sync

# Stand-ins for every command of the script that changes a file or a folder (and its listing). Before
# a chosen call acts, the whole world is copied aside: the copy is what a kill before that command
# leaves, and one run of the script gives all its chosen stops. With OTHER_DISK set no hard link
# reaches the user's folder, as from another disk, so every file is copied over.
stop_point() {
  local n
  read -r n <"$STOP_COUNT"
  n=$((n + 1))
  echo "$n" >"$STOP_COUNT"
  if [ "$n" -ge "$STOP_FIRST" ] && [ $(((n - STOP_FIRST) % STOP_STRIDE)) -eq 0 ]; then
    command cp -a "$STOP_WORLD" "$STOP_COPIES/$n"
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

# Each run of the check stops the move before every STOP_STRIDE-th of its commands, from a first one
# that moves on from run to run, so that runs in turn stop it everywhere; STOP_STRIDE=1 stops it
# everywhere at once, and STOP_FIRST repeats a run's choice.
export STOP_STRIDE=${STOP_STRIDE:-6}
export STOP_FIRST=${STOP_FIRST:-$((RANDOM % STOP_STRIDE + 1))}
echo "move-old-files: stops before commands $STOP_FIRST, $((STOP_FIRST + STOP_STRIDE)), ... (STOP_FIRST=$STOP_FIRST STOP_STRIDE=$STOP_STRIDE repeat them)"

# Runs the move once with its stops copied aside, then puts back each copy in turn and runs the move
# again on it.
stop_everywhere() {
  export OTHER_DISK=$1
  local disk="other disk: ${OTHER_DISK:-no}" copy at
  use_root "$work/${OTHER_DISK:-same}"
  export STOP_COUNT="$root/count" STOP_WORLD="$root/disk/ann" STOP_COPIES="$root/stops"
  mkdir "$STOP_COPIES"
  make_old_build
  echo 0 >"$STOP_COUNT"
  (
    stand_ins
    exec "$script" "$bin" "$user"
  ) >/dev/null || fail "the move with its stops copied aside failed ($disk)"
  [ "$(<"$STOP_COUNT")" -gt 15 ] || fail "the move took only $(<"$STOP_COUNT") commands ($disk)"
  check_moved "a run without a stop, $disk"
  [ -z "$("$script" "$bin" "$user")" ] || fail "a run after the move did something ($disk)"
  check_moved "a run after the move, $disk"
  for copy in "$STOP_COPIES"/*; do
    at=${copy##*/}
    rm -rf "$STOP_WORLD"
    mv "$copy" "$STOP_WORLD"
    "$script" "$bin" "$user" >/dev/null || fail "the run after a stop before command $at ($disk) failed"
    check_moved "stopped before command $at, $disk"
  done
}
stop_everywhere "" &
same_disk=$!
stop_everywhere yes &
other_disk=$!
status=0
wait "$same_disk" || status=1
wait "$other_disk" || status=1
[ "$status" -eq 0 ] || exit 1

# Destinations that hold other contents (the settings, a file, a file in a folder): the script names
# each pair and says what to do, and neither folder changes.
use_root "$work/clash"
snapshot() { (cd "$root/disk/ann" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec md5sum {} +); }
make_old_build
clashes=(Zov.ini Events.xml Autobackups/2025/Events1.zip)
mkdir -p "$user/Autobackups/2025"
for clash in "${clashes[@]}"; do
  printf "the new build's own" >"$user/$clash"
done
before=$(snapshot)
set +e
err=$("$script" "$bin" "$user" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || fail "a clash ended with $status"
for clash in "${clashes[@]}"; do
  [[ "$err" == *"$user/$clash already exists, so $bin/$clash was not moved"* ]] || fail "clash on $clash: $err"
done
[[ "$err" == *"move the other one out of the way, then start run.sh again"* ]] || fail "no advice: $err"
[ "$(snapshot)" = "$before" ] || fail "a clash changed the folders"

# No settings beside the program: nothing is an earlier build's files.
make_old_build
rm "$bin/Zov.ini"
before=$(snapshot)
[ -z "$("$script" "$bin" "$user")" ] && [ "$(snapshot)" = "$before" ] || fail "a build without Zov.ini was moved"
echo "move-old-files: all checks passed"
