#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when everything
# is present it does nothing; otherwise it runs apt-get update once, then installs.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang-format clang-tidy
  # Qt 5.15: widgets, uic (qtbase5-dev-tools), SVG, test
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
  # French texts of Qt's own dialogs and buttons
  qttranslations5-l10n
  # network and text
  libcurl4-openssl-dev libgumbo-dev libicu-dev libssl-dev openssl curl
  # stores
  libsqlite3-dev sqlite3 libmariadb-dev mariadb-server mariadb-client
  # reference server (the demo posters draw their text with FreeType in DejaVu)
  libmicrohttpd-dev libgnutls28-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core fonts-dejavu-extra
  # benchmarks and headless display
  libbenchmark-dev xvfb x11-apps imagemagick
  # scripts/readme-screenshots.sh drives the window
  xdotool
  # run script: waits for an update it started (pgrep)
  procps
  # tests' STARTTLS SMTP server
  python3-aiosmtpd
  # scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # scripts/package.sh and tst_package: Debian packages, manual pages and their checks
  dpkg-dev help2man lintian desktop-file-utils appstream
  # scripts/scale-rehearsal.sh: the TLS load balancer in front of the instances
  haproxy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
