#!/usr/bin/env bash
# Runs each test suite of the named test programs in a process of its own, several at once, and
# fails when one fails or its output holds a report, also one of a program the suite started
# (its output is shown then).
#   scripts/tsan-suites.sh FOLDER PROGRAM...
# Qt starts a program with vfork semantics (clone with CLONE_VM): the child's first steps run in
# the parent's memory and leave ThreadSanitizer blind to the parent's later locks, so every later
# hand-over between threads in that process would be reported. A suite that starts programs
# therefore runs apart from the others.
set -euo pipefail
# The suites' death tests fork: a bus thread that a desktop session's bus would start beforehand
# makes ThreadSanitizer refuse every thread the child starts. These suites use no session bus.
unset DBUS_SESSION_BUS_ADDRESS
folder="$1"
shift
logs="$folder/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"

run_suite() {
  local program="$1" suite="$2" logs="$3" folder="$4"
  local log="$logs/$program.${suite//\//_}log"
  # The same time limit as CTest's in ./test.sh.
  if ! timeout 600 "$folder/tests/$program" --gtest_filter="$suite*" --gtest_brief=1 >"$log" 2>&1 </dev/null ||
    grep -q '^WARNING: ThreadSanitizer' "$log"; then
    echo "FAILED: $program $suite"
    cat "$log"
    return 255
  fi
}
export -f run_suite

for program in "$@"; do
  "$folder/tests/$program" --gtest_list_tests </dev/null | grep -E '^[^ ]' | sed -e 's/ .*//' -e "s/^/$program /"
done | xargs -P "$(nproc)" -n 2 bash -c 'run_suite "$0" "$1" "'"$logs"'" "'"$folder"'"'
echo "ThreadSanitizer: every suite of $* passed"
