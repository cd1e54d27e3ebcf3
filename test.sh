#!/usr/bin/env bash
# Sets up a fresh machine (packages, build) and runs every test.
#   ./test.sh              the plain build in build/
#   ./test.sh --sanitize   the same suite built with -fsanitize=address,undefined in build-san/;
#                          any AddressSanitizer, LeakSanitizer or UBSan report fails the run
#   ./test.sh --tsan       the events, editor, shell, net and converter tests (the programs with
#                          threads of their own) built with -fsanitize=thread in build-tsan/; any
#                          ThreadSanitizer report fails the run, also one of a Zov2 that a test starts
set -euo pipefail
cd "$(dirname "$0")"

folder=build
options=()
case "${1:-}" in
  "") ;;
  --sanitize)
    folder=build-san
    options=(-DZOV_SANITIZE=ON)
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    ;;
  --tsan)
    folder=build-tsan
    options=(-DZOV_TSAN=ON)
    export TARGET="events_tests editor_tests shell_tests net_tests converter_tests"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp:print_suppressions=0"
    ;;
  *) echo "usage: $0 [--sanitize | --tsan]" >&2; exit 2 ;;
esac

./scripts/setup.sh "$folder" "${options[@]}"
export QT_QPA_PLATFORM=offscreen
if [ "$folder" = build-tsan ]; then
  exec ./scripts/tsan-suites.sh "$folder" $TARGET
fi
ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" --timeout 600 </dev/null
