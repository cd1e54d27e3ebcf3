#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer in build-fuzz/ and runs them.
#   scripts/fuzz.sh                      each target over its committed seeds and then for 30
#                                        seconds more, ICalendar for 120 (its inputs cost more
#                                        to read: time zones and repetitions) (as CI does)
#   scripts/fuzz.sh SECONDS [NAME...]    each target (or the named ones) for SECONDS; new inputs
#                                        collect in build-fuzz/corpus/<Name>/
#   scripts/fuzz.sh 0 [NAME...]          each target once over its committed seeds only
# FUZZ_JOBS targets run at once (default 4). A finding (crash, sanitizer report, leak, time-out)
# fails the run; its input is kept in build-fuzz/findings/ and the target's output in
# build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
# Only CI's default pass gives ICalendar its longer time; a time given is every target's.
export ICALENDAR_SECONDS="${1:-120}"
shift || true
export CC=clang CXX=clang++
TARGET=zov_fuzz ./scripts/setup.sh build-fuzz -DZOV_FUZZ=ON

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for seeds in tests/fuzz/seeds/*/; do names+=("$(basename "$seeds")"); done
fi
mkdir -p build-fuzz/findings build-fuzz/logs

# Whether the first frame of a report's stack that is not the sanitizer's, libFuzzer's or the C
# library's lies in libmdb or in the glib it allocates through: the fault (a crash, a time-out, or
# memory run out while libmdb reads a damaged file) is then libmdb's own. The Jet reader alone
# reaches glib only through libmdb.
in_libmdb() {
  grep -E '^ +#[0-9]+ 0x[0-9a-f]+ in ' "$1" |
    grep -vE ' in (__sanitizer|__asan|__ubsan|__interceptor|__lsan|fuzzer::|__libc|__GI_|abort|raise|__pthread|pthread_|_start)' |
    grep -vE '\(/[^ ]*(libc\.so|libclang_rt|libasan|libubsan|libstdc\+\+)' |
    head -n 1 | grep -qE 'lib(mdb|glib-2\.0)\.so'
}
export -f in_libmdb

run_one() {
  local name="$1" seconds="$2"
  if [ "$name" = ICalendar ]; then seconds="$ICALENDAR_SECONDS"; fi
  local target="build-fuzz/fuzz/${name}Fuzz" seeds="tests/fuzz/seeds/$name"
  local log="build-fuzz/logs/$name.log"
  local common=(-timeout=20 -rss_limit_mb=2560 -artifact_prefix="build-fuzz/findings/$name-")
  if [ "$seconds" -eq 0 ]; then
    "$target" "${common[@]}" -runs=0 "$seeds" >"$log" 2>&1
  else
    mkdir -p "build-fuzz/corpus/$name"
    "$target" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "build-fuzz/corpus/$name" "$seeds" >"$log" 2>&1
  fi
  local status=$?
  local runs rate
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ $status -ne 0 ] && [ "$name" = JetFile ] && in_libmdb "$log"; then
    # A fault inside libmdb itself: the program reads Jet files in a child process, so such a
    # file is refused there; the input is kept for whoever mends libmdb.
    echo "$name: a fault inside libmdb (isolated in the program), input kept, see $log"
    status=0
  elif [ $status -eq 0 ]; then
    echo "$name: ok${runs:+, $runs executions}${rate:+, $rate a second}"
  else
    echo "$name: FINDING (exit $status), see $log"
    tail -40 "$log"
  fi
  return $status
}
export -f run_one
export QT_QPA_PLATFORM=offscreen
# A smaller quarantine than the default 256 MB: with it every allocation took fresh pages, which
# cost the readers of a few kilobytes more than their reading; frees are still held back long
# enough to catch a use after them.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:quarantine_size_mb=64"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

printf '%s\n' "${names[@]}" | xargs -P "${FUZZ_JOBS:-4}" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
