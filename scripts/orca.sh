#!/usr/bin/env bash
# The whole job under the real Orca screen reader, keys only, with the keypad
# Enter checks under load; see scripts/orca_scenario.py. Needs Orca's tool
# (orca_session.py, found in a folder shared/tools/orca above the checkout or
# through EINSATZBUCH_ORCA_TOOL) and Orca itself, set up by that tool's
# setup.sh. Not part of CI: it takes some minutes and a desktop stack.
#   scripts/orca.sh [WORK]    WORK keeps transcript.md, checks.md and the logs
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"

bash scripts/setup.sh --orca
cmake --preset dev >/dev/null
cmake --build --preset dev --target einsatzbuch
exec python3 scripts/orca_scenario.py --exe build/dev/bin/einsatzbuch ${1:+--work "$1"}
