#!/usr/bin/env bash
# Sets up a fresh machine (packages, build) and runs every test.
#   ./test.sh              the plain build in build/
#   ./test.sh --sanitize   the same suite built with -fsanitize=address,undefined in build-san/;
#                          any AddressSanitizer, LeakSanitizer or UBSan report fails the run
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
  *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac

./scripts/setup.sh "$folder" "${options[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" --timeout 600 </dev/null
