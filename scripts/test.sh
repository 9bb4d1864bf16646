#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   scripts/test.sh          the dev preset
#   scripts/test.sh asan     the same under AddressSanitizer + UBSan
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-dev}"
cd "$repo"

bash scripts/setup.sh
if [ "$preset" = asan ]; then
  # Also in force while the build lists the tests of each test program.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$repo/tests/lsan.supp:print_suppressions=0"
fi
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel
ctest --preset "$preset" --parallel 2
echo "Not run here: the whole job under Orca (scripts/orca.sh; it needs Orca and takes minutes)."
