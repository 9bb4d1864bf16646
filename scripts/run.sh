#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it in the home
# folder, as the desktop menu starts the installed program: both keep the
# database ehrenamt_daten.db in the home folder, outside the clone.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$repo/scripts/setup.sh" --run
cmake -S "$repo" --preset app >/dev/null
cmake --build "$repo/build/app" --parallel

cd "$HOME"
exec "$repo/build/app/bin/einsatzbuch"
