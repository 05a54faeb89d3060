#!/usr/bin/env bash
# Builds the two Debian packages, tarvel-vadi (client) and tarvel-server, in
# build-package/ (optimised, no sanitizers, no tests), then checks them:
# lintian on both, appstreamcli on the metainfo, desktop-file-validate on the
# desktop entry. Prints the paths of the two .deb files last. Idempotent: a second run rebuilds only what changed.
#   scripts/package.sh
#   TARVEL_CLE_MISES_A_JOUR=cle.pem scripts/package.sh   # ship the releases' public key
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
tree=$root/build-package
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
[ -f "$tree/CMakeCache.txt" ] || generator=(-G Ninja)
# Debian's own flags (fortify, stack protector, relro, bindnow, PIE; without
# -g: no debug package is made), and its way of stripping.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1" | sed -e 's/\(^\| \)-g\( \|$\)/ /'; }
cmake "${generator[@]}" -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DTARVEL_SANITIZE=OFF \
  -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_STRIP="$root/packaging/linux/strip.sh" \
  -DTARVEL_CLE_MISES_A_JOUR="${TARVEL_CLE_MISES_A_JOUR:-}" >/dev/null
# The manual pages carry the date of the last commit, not of the build.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
cmake --build "$tree" -j"$jobs"

out=$tree/packages
rm -rf "$out"
mkdir -p "$out"
cpack --config "$tree/CPackConfig.cmake" -B "$out" >/dev/null
client=$(ls "$out"/tarvel-vadi_*.deb)
server=$(ls "$out"/tarvel-server_*.deb)

status=0
echo "== lintian"
# Overrides ship in the packages (/usr/share/lintian/overrides), each with its reason.
lintian --display-info --pedantic "$client" "$server" || status=1
echo "== systemd-analyze verify"
# The unit with its program taken from the build tree (none is installed here).
sed "s|/usr/bin/tarvel-server|$tree/bin/tarvel-server|g" packaging/linux/tarvel-server.service \
  >"$tree/tarvel-server.service"
systemd-analyze verify --man=no "$tree/tarvel-server.service" && echo "no problem" || status=1
echo "== appstreamcli validate"
appstreamcli validate --no-net packaging/linux/fr.tarvelvadi.TarvelVadi.metainfo.xml || status=1
echo "== desktop-file-validate"
desktop-file-validate packaging/linux/fr.tarvelvadi.TarvelVadi.desktop && echo "no problem" || status=1

echo "== packages"
ls -l "$client" "$server" | awk '{print $5, $9}'
echo "$client"
echo "$server"
exit $status
