#!/usr/bin/env bash
# Installs the Debian 12 packages that Einsatzbuch needs and that are missing.
#   scripts/setup.sh          build and test dependencies, with every tool the
#                             tests use (PDF readers, metadata validators, lintian)
#   scripts/setup.sh --run    the same, plus what the running application needs
#   scripts/setup.sh --extra  the same as --run, plus the tools for screenshots
#   scripts/setup.sh --fuzz   build and test dependencies, plus clang and
#                             libFuzzer for the "fuzz" preset
# Runs as root or, for anyone else, through sudo. Waits while another apt or
# dpkg holds the lock, and shows apt's output only when it fails.
set -euo pipefail

packages=(
  build-essential dpkg-dev cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
  libsqlite3-dev sqlite3 python3
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils mupdf-tools
  desktop-file-utils appstream lintian
  fonts-urw-base35 fonts-liberation2 fonts-noto-color-emoji fonts-dejavu-core
)
case "${1:-}" in
  --run) packages+=(okular qt6-translations-l10n) ;;
  --extra) packages+=(okular qt6-translations-l10n xvfb xauth x11-apps imagemagick file) ;;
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

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Fehlende Pakete: ${missing[*]}" >&2
    echo "Bitte als root starten (sudo ist nicht installiert)." >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -q -y
  -o DPkg::Lock::Timeout=600 -o APT::Color=0 -o Dpkg::Use-Pty=0)

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Runs apt-get with the given arguments; its output is shown only on failure.
quiet_apt() {
  if ! "${apt_get[@]}" "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "apt-get $1 ist fehlgeschlagen." >&2
    exit 1
  fi
}

echo "Fehlend: ${#missing[@]} Pakete (${missing[*]})."
echo "Hält ein anderes apt oder dpkg die Sperre, wird bis zu 10 Minuten gewartet."
echo "Lade die Paketlisten ..."
quiet_apt update
# With their dependencies, so that the progress below counts every package.
total=$("${apt_get[@]}" -s install --no-install-recommends "${missing[@]}" 2>/dev/null |
  grep -c '^Inst ' || true)
echo "Installiere ${total} Pakete (mit Abhängigkeiten); Fortschritt in Zehnteln:"
# apt-get's output goes to the log; every tenth of the packages set up is one line.
if ! "${apt_get[@]}" install --no-install-recommends "${missing[@]}" 2>&1 | tee "$log" |
  awk -v total="$total" '
    /^Setting up / {
      done++
      step = total > 0 ? int(done * 10 / total) : 0
      if (step > shown) { shown = step; printf "  %d von %d eingerichtet\n", done, total; fflush() }
    }'; then
  tail -n 40 "$log" >&2
  echo "apt-get install ist fehlgeschlagen." >&2
  exit 1
fi
echo "Pakete installiert."
