#!/usr/bin/env bash
# Installs the Debian 12 packages that Einsatzbuch needs and that are missing.
#   scripts/setup.sh          build and test dependencies
#   scripts/setup.sh --run    the same, plus what the running application needs
#   scripts/setup.sh --extra  the same as --run, plus the tools for screenshots
#                             and packaging checks
#   scripts/setup.sh --fuzz   build and test dependencies, plus clang and
#                             libFuzzer for the "fuzz" preset
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils
  fonts-urw-base35 fonts-liberation2 fonts-noto-color-emoji
)
case "${1:-}" in
  --run) packages+=(okular qt6-translations-l10n) ;;
  --extra) packages+=(okular qt6-translations-l10n xvfb xauth x11-apps imagemagick appstream desktop-file-utils dpkg-dev file) ;;
  --fuzz) packages+=(clang libclang-rt-dev) ;;
  "") ;;
  *) echo "usage: $0 [--run|--extra|--fuzz]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installiere fehlende Pakete: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
