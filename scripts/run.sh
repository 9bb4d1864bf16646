#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. The
# database ehrenamt_daten.db is kept in the folder this script is started from.
set -euo pipefail
here="$(pwd)"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$repo/scripts/setup.sh" --run
cmake -S "$repo" --preset app >/dev/null
cmake --build "$repo/build/app" --parallel

cd "$here"
exec "$repo/build/app/bin/einsatzbuch"
