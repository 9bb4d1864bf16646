#!/usr/bin/env bash
# Installs the Debian 12 packages that Einsatzbuch needs and that are missing.
#   scripts/setup.sh          build and test dependencies, with every tool the
#                             tests use (PDF readers, metadata validators, lintian)
#   scripts/setup.sh --build  only what building the program and its package needs
#   scripts/setup.sh --run    the build and test dependencies, plus what the
#                             running application needs
#   scripts/setup.sh --extra  the same as --run, plus the tools for screenshots
#   scripts/setup.sh --fuzz   build and test dependencies, plus clang and
#                             libFuzzer for the "fuzz" preset
#   scripts/setup.sh --orca   build and test dependencies, plus what the run
#                             under Orca needs besides Orca's own tool: Qt's
#                             German texts, libfaketime and espeak-ng
#   scripts/setup.sh --bench  build and test dependencies, plus Xvfb for the
#                             start-up benchmarks and an accessibility bus
#                             with pyatspi for the month view with a screen
#                             reader's listener (scripts/bench.sh)
# Runs as root or, for anyone else, through sudo. Says how many packages and
# megabytes it fetches, waits while another apt or dpkg holds the lock, shows
# apt's progress through download, unpacking and setting up (a line at least
# every 20 s), and apt's own output only when it fails.
set -euo pipefail

# sudo is in every set: the README's install commands use it, also when root
# pastes them on a system that came without it. cpack's package generator
# needs file (for dpkg-shlibdeps).
build=(
  sudo build-essential dpkg-dev cmake ninja-build pkg-config file
  qt6-base-dev qt6-base-dev-tools libsqlite3-dev
)
tests=(
  qt6-base-private-dev sqlite3 python3 libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils mupdf-tools
  desktop-file-utils appstream lintian
  fonts-urw-base35 fonts-liberation2 fonts-noto-color-emoji fonts-dejavu-core
)
case "${1:-}" in
  --build) packages=("${build[@]}") ;;
  "") packages=("${build[@]}" "${tests[@]}") ;;
  --run) packages=("${build[@]}" "${tests[@]}" okular qt6-translations-l10n) ;;
  --extra) packages=("${build[@]}" "${tests[@]}" okular qt6-translations-l10n
    xvfb xauth x11-apps imagemagick) ;;
  --fuzz) packages=("${build[@]}" "${tests[@]}" clang libclang-rt-dev) ;;
  --orca) packages=("${build[@]}" "${tests[@]}" qt6-translations-l10n faketime espeak-ng) ;;
  --bench) packages=("${build[@]}" "${tests[@]}" xvfb dbus-daemon dbus-bin at-spi2-core
    python3-pyatspi) ;;
  *) echo "usage: $0 [--build|--run|--extra|--fuzz|--orca|--bench]" >&2; exit 2 ;;
esac

# "1 Paket", "2 Pakete".
pakete() {
  if [ "$1" -eq 1 ]; then echo "1 Paket"; else echo "$1 Pakete"; fi
}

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
    echo "Fehlend: $(pakete ${#missing[@]}) (${missing[*]})." >&2
    echo "Bitte als root starten (sudo ist nicht installiert)." >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
apt_env=(env DEBIAN_FRONTEND=noninteractive LC_ALL=C)
apt_opts=(-q -y -o DPkg::Lock::Timeout=600 -o APT::Color=0 -o Dpkg::Use-Pty=0)

tmp="$(mktemp -d)"
log="$tmp/log"
# sudo puts a terminal on its standard input into raw mode while its command
# runs (Debian's sudoers say use_pty), and raw mode turns off the newline
# translation: lines printed meanwhile would step down the screen like a
# staircase. So apt never gets the terminal as input (</dev/null below), and
# whatever state the terminal had is put back when this script ends, however
# it ends.
tty_state=""
if [ -t 0 ]; then
  tty_state="$(stty -g 2>/dev/null || true)"
fi
cleanup() {
  if [ -n "$tty_state" ] && [ "$(stty -g 2>/dev/null)" != "$tty_state" ]; then
    stty "$tty_state" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# "1 min 05 s" for a number of seconds.
duration() {
  if [ "$1" -ge 60 ]; then
    printf '%d min %02d s' $(($1 / 60)) $(($1 % 60))
  else
    printf '%d s' "$1"
  fi
}

# Reads apt's status lines (APT::Status-Fd) from standard input and prints a
# line for each tenth of the download and of the unpacking and setting up,
# naming the file or package at hand. After 20 s without such a line, the
# last one comes again with the time spent, so the terminal never stays quiet
# while apt works (or waits for the lock).
progress() {
  local fetching=$1 waiting=$2 line phase="" now="" step last=-1 pct=0 detail=""
  local started=$SECONDS said=$SECONDS
  while :; do
    if IFS= read -r -t 5 line; then
      if [[ $line =~ ^dlstatus:.*:([0-9]+)(\.[0-9]*)?:(.*)$ ]]; then
        now=$fetching
        pct=${BASH_REMATCH[1]}
        detail=${BASH_REMATCH[3]}
        if [[ $detail =~ ^Retrieving\ file\ ([0-9]+)\ of\ ([0-9]+) ]]; then
          detail="Datei ${BASH_REMATCH[1]} von ${BASH_REMATCH[2]}"
        fi
      elif [[ $line =~ ^pmstatus:([^:]*):(.*:)?([0-9]+)(\.[0-9]*)?:(.*)$ ]]; then
        # dpkg unpacks and sets up in turns (packages that others need
        # first), so both are one phase whose line says what it does.
        now="Installieren"
        pct=${BASH_REMATCH[3]}
        case ${BASH_REMATCH[5]} in
          "Preparing to configure "* | Configuring* | Installed*)
            detail="richte ${BASH_REMATCH[1]} ein" ;;
          "Running dpkg"*) detail="" ;;
          *trigger*) detail="Trigger von ${BASH_REMATCH[1]}" ;;
          *) detail="entpacke ${BASH_REMATCH[1]}" ;;
        esac
      fi
      step=$((pct / 10))
      if [ -n "$now" ] && { [ "$now" != "$phase" ] || [ "$step" -gt "$last" ]; }; then
        phase=$now last=$step said=$SECONDS
        printf '  %-14s %3d %%%s\n' "$phase:" "$pct" "${detail:+  $detail}"
      fi
    elif [ $? -le 128 ]; then
      return 0
    fi
    # Lines may keep coming without a new tenth, or none may come at all.
    if [ $((SECONDS - said)) -ge 20 ]; then
      said=$SECONDS
      if [ -n "$phase" ]; then
        printf '  %-14s %3d %%%s (läuft seit %s)\n' "$phase:" "$pct" \
          "${detail:+  $detail}" "$(duration $((SECONDS - started)))"
      elif grep -q 'lock' "$log" 2>/dev/null; then
        echo "  Warte auf die Sperre von apt oder dpkg ($(duration $((SECONDS - started))))"
      else
        echo "  $waiting ($(duration $((SECONDS - started))))"
      fi
    fi
  done
}

# Runs apt-get as root with the given arguments: its status lines go through
# progress(), its own output into the log, shown only when it fails.
apt_progress() {
  local fetching=$1
  shift
  if ! "${sudo_cmd[@]}" sh -c 'exec "$@" 3>&1 1>&2' sh \
      "${apt_env[@]}" apt-get "${apt_opts[@]}" -o APT::Status-Fd=3 "$@" \
      </dev/null 2>"$log" | progress "$fetching" "Warte auf apt"; then
    tail -n 40 "$log" >&2
    echo "apt-get $1 ist fehlgeschlagen." >&2
    exit 1
  fi
}

echo "Fehlend: $(pakete ${#missing[@]}) (${missing[*]})."
if [ ${#sudo_cmd[@]} -gt 0 ]; then
  # Asked here, before any progress is shown.
  sudo -v
fi
echo "Hält ein anderes apt oder dpkg die Sperre, wird bis zu 10 Minuten gewartet."
echo "Lade die Paketlisten ..."
apt_progress "Paketlisten" update

# With their dependencies: apt's plan (as it lists the files it would fetch)
# says how many packages, how many bytes to fetch and how much disk space.
# Should apt refuse, the install below shows why.
plan=(install --no-install-recommends "${missing[@]}")
echo "Prüfe, was dazukommt ..."
"${apt_env[@]}" apt-get -q --print-uris "${plan[@]}" </dev/null 2>/dev/null |
  tee "$tmp/plan" | progress "" "Prüfe noch" || true
read -r total fetch disk < <(awk '
  /newly installed/ { total = $1 + $3 }
  /^After this operation, / {
    unit = $5 == "GB" ? 1000 : $5 == "MB" ? 1 : $5 == "kB" ? 0.001 : 0
    disk = $4 * unit
  }
  /^\047/ { bytes += $3 }
  END {
    fetch = bytes < 1e6 ? "<1" : sprintf("%.0f", bytes / 1e6)
    printf "%d %s %.0f\n", total, fetch, disk
  }' "$tmp/plan")
if [ "$total" -gt 0 ]; then
  echo "Installiere $(pakete "$total") (mit Abhängigkeiten): ${fetch} MB zum Herunterladen," \
    "${disk} MB auf der Festplatte."
fi
started=$SECONDS
apt_progress "Herunterladen" "${plan[@]}"
echo "Pakete installiert ($(duration $((SECONDS - started))))."
