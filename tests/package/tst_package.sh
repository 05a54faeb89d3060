#!/usr/bin/env bash
# Builds the two Debian packages from a build tree, unpacks them into a
# throwaway folder and checks what an installation would get: the files,
# owners and modes, the conffile, the updater's link, no build paths in the
# text files, the programs' --version without a display, the desktop entry
# and the metainfo, and the server started with the packaged configuration
# (pointed at the throwaway folder and a free loopback port) answering /probe.
#   tst_package.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3

tmp=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" >/dev/null 2>&1 || fail "$what"
}
# The unpacked programs may be sanitizer builds: their leak report is not
# what this test is about.
export ASAN_OPTIONS=detect_leaks=0

# ---- the packages -----------------------------------------------------------
# gzip: the quick compression; the release packages use xz.
if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
shopt -s nullglob
debs=("$tmp"/out/*.deb)
client=$tmp/out/tarvel-vadi_${version}_$(dpkg --print-architecture).deb
server=$tmp/out/tarvel-server_${version}_$(dpkg --print-architecture).deb
[ "${#debs[@]}" -eq 2 ] || fail "two packages expected, got: ${debs[*]##*/}"
for deb in "$client" "$server"; do
  [ -f "$deb" ] || { echo "FAIL: missing $deb"; exit 1; }
done

for deb in "$client" "$server"; do
  name=$(basename "$deb")
  # Every entry belongs to root in the archive.
  others=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" {print $2, $6}')
  [ -z "$others" ] || fail "$name: entries not owned by root: $others"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name: version"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$name: no maintainer"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "$name: Depends not from shlibdeps"
  dpkg-deb -c "$deb" | grep -q ' \./var/' && fail "$name: ships /var (postinst makes it)"
done
dpkg-deb -f "$server" Depends | grep -q 'adduser' || fail "tarvel-server: does not depend on adduser"
dpkg-deb -f "$client" Depends | grep -q 'libqt5widgets5' || fail "tarvel-vadi: does not depend on Qt"

dpkg-deb -e "$server" "$tmp/control-server"
[ "$(cat "$tmp/control-server/conffiles")" = "/etc/tarvel-server/tarvel-server.conf" ] ||
  fail "tarvel-server: conffiles is not the configuration file"
for script in postinst prerm postrm; do
  [ "$(stat -c %a "$tmp/control-server/$script")" = 755 ] || fail "tarvel-server: $script mode"
  sh -n "$tmp/control-server/$script" || fail "tarvel-server: $script syntax"
done
grep -q 'adduser --system' "$tmp/control-server/postinst" || fail "postinst makes no system user"

# ---- the files ----------------------------------------------------------------
root=$tmp/root
dpkg-deb -x "$client" "$root"
dpkg-deb -x "$server" "$root"

id=fr.tarvelvadi.TarvelVadi
res=usr/share/tarvel-vadi/resources
mode() {  # mode PATH MODE
  if [ ! -e "$root/$1" ]; then
    fail "missing /$1"
  elif [ "$(stat -c %a "$root/$1")" != "$2" ]; then
    fail "/$1 has mode $(stat -c %a "$root/$1"), expected $2"
  fi
}
for exe in usr/bin/tarvel-vadi usr/bin/tarvel-server usr/lib/tarvel-vadi/download; do
  mode "$exe" 755
done
for file in $res/styles.qss $res/vodorirurerev.db $res/AfficheDuFilm/noThumbs.jpg \
  $res/images/peloche_en_carre.ico usr/share/applications/$id.desktop \
  usr/share/metainfo/$id.metainfo.xml usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/doc/tarvel-vadi/copyright usr/share/doc/tarvel-vadi/changelog.gz \
  usr/share/doc/tarvel-vadi/examples/tarvel.ini.sample usr/share/man/man1/tarvel-vadi.1.gz \
  usr/share/doc/tarvel-server/copyright usr/share/doc/tarvel-server/changelog.gz \
  usr/share/man/man1/tarvel-server.1.gz etc/tarvel-server/tarvel-server.conf \
  lib/systemd/system/tarvel-server.service; do
  mode "$file" 644
done
[ -e "$root/$res/images/MANIFEST.txt" ] && fail "the build's picture list is shipped"
[ -e "$root/$res/mainwindow.ui" ] && fail "mainwindow.ui is compiled in, not shipped"

# The updater: a relative link from the resource folder to the program.
link=$(readlink "$root/$res/download")
[ "$link" = "../../../lib/tarvel-vadi/download" ] || fail "download link is '$link'"
[ -x "$root/$res/download" ] || fail "download link does not reach a program"

# The client's pictures are the server's icon set too.
client_images=$(cd "$root/$res/images" && ls | sort)
server_images=$(cd "$root/usr/share/tarvel-server/images" && ls | sort)
[ -n "$client_images" ] && [ "$client_images" = "$server_images" ] ||
  fail "the server's images differ from the client's"

# Each hicolor PNG has the size of its folder.
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  got=$(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png" 2>&1)
  [ "$got" = "${size}x${size}" ] || fail "$id.png in ${size}x${size}: $got"
done

# No path of the build machine in what a user or the system reads.
for dir in "$build" "$source"; do
  hits=$(grep -rIl -- "$dir" "$root" 2>/dev/null)
  [ -z "$hits" ] || fail "build path $dir in: $hits"
  for man in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/doc/*/changelog.gz; do
    zcat "$man" | grep -q -- "$dir" && fail "build path $dir in $man"
  done
done
# A program run in the C locale prints '?' for each accented letter.
for man in "$root"/usr/share/man/man1/*.gz; do
  zcat "$man" | grep -q '??' && fail "$(basename "$man") lost its accented letters"
done
zcat "$root/usr/share/man/man1/tarvel-server.1.gz" | grep -q -- '^\\fB\\-\\-config\\fR FILE' ||
  fail "the server's manual page does not describe --config"

# ---- the programs -----------------------------------------------------------------
for prog in usr/bin/tarvel-vadi usr/bin/tarvel-server usr/lib/tarvel-vadi/download; do
  name=$(basename "$prog")
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/$prog" --version 2>&1)
  [ "$got" = "$name $version" ] || fail "$name --version said '$got'"
done

check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/$id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
grep -q '^Exec=tarvel-vadi$' "$root/usr/share/applications/$id.desktop" || fail "desktop Exec"
grep -q '^ExecStart=/usr/bin/tarvel-server serve --config /etc/tarvel-server/tarvel-server.conf$' \
  "$root/lib/systemd/system/tarvel-server.service" || fail "unit ExecStart"

# The unit as systemd reads it, its programs taken from the unpacked tree.
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/bin/tarvel-server|$root/usr/bin/tarvel-server|g" \
    "$root/lib/systemd/system/tarvel-server.service" >"$tmp/tarvel-server.service"
  verify=$(systemd-analyze verify --man=no "$tmp/tarvel-server.service" 2>&1) ||
    fail "systemd-analyze verify: $verify"
  [ -z "$verify" ] || fail "systemd-analyze verify: $verify"
fi

# ---- the server with the packaged configuration ---------------------------------
# Edited as an operator would: the state folder, the icon set and the port.
state=$tmp/state
mkdir -p "$state/affiches"
conf=$tmp/tarvel-server.conf
sed -e "s|/var/lib/tarvel-server|$state|g" \
  -e "s|/usr/share/tarvel-server|$root/usr/share/tarvel-server|g" \
  -e "s|^listen = .*|listen = 127.0.0.1:0|" \
  "$root/etc/tarvel-server/tarvel-server.conf" >"$conf"
grep -q "^db = sqlite:$state/tarvel.db$" "$conf" || fail "packaged db line changed"
grep -q '^http = yes$' "$conf" || fail "packaged configuration is not plain HTTP on loopback"

# As the service does: the tables first (twice: it runs at every start), then serve.
"$root/usr/bin/tarvel-server" init --config "$conf" >"$tmp/init.log" 2>&1 ||
  fail "init --config: $(cat "$tmp/init.log")"
"$root/usr/bin/tarvel-server" init --config "$conf" >"$tmp/init.log" 2>&1 ||
  fail "second init --config: $(cat "$tmp/init.log")"
"$root/usr/bin/tarvel-server" serve --config "$conf" >"$tmp/serve.out" 2>"$tmp/serve.err" &
server_pid=$!
url=
for _ in $(seq 150); do
  url=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$tmp/serve.out")
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  fail "the server did not start: $(cat "$tmp/serve.out" "$tmp/serve.err")"
else
  probe=$(curl -s --max-time 10 "$url/probe")
  [ "$probe" = "ok" ] || fail "GET $url/probe answered '$probe'"
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 "$url/images/coeur.png")
  [ "$code" = 200 ] || fail "GET $url/images/coeur.png answered $code: the packaged icon set"
  [ "$(head -n1 "$tmp/serve.err")" = "tarvel-server $version" ] ||
    fail "the server did not print its version first: $(head -n1 "$tmp/serve.err")"
  [ -f "$state/tarvel.db" ] && [ -f "$state/tarvel.db.key" ] ||
    fail "no database and key in the state folder"
  kill -TERM "$server_pid"
  wait "$server_pid" || fail "the server did not stop cleanly on SIGTERM"
  server_pid=
  grep -q '^stopped$' "$tmp/serve.out" || fail "no 'stopped' line"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages $(basename "$client") $(basename "$server"): all checks passed"
