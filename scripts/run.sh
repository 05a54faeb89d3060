#!/usr/bin/env bash
# Sets everything up and runs the client against the reference server with
# its demo catalogue, over HTTPS on 127.0.0.1 with a certificate authority
# made for this machine. Without a display the client runs under Xvfb and a
# screenshot is saved. The server stops when the client exits.
# Nothing of the user's lives in the build tree: the client keeps its
# resource copy and local database (playlist, identity) in
# ~/.local/share/tarvel-vadi/resources, and the demo server its database,
# posters, certificates and keys in ~/.local/share/tarvel-vadi/demo-serveur
# (XDG_DATA_HOME); removing that folder starts the demo afresh.
#   scripts/run.sh            # the client in a window (or a screenshot without a display)
#   PORT=8443 scripts/run.sh  # another port
#   TARVEL_DEMO_MAJ=1 scripts/run.sh  # also publish version 0.31 as a signed release,
#                                     # so that Administration > Mise à jour can be tried
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
# An optimised build of its own, without sanitizers and without tests: the
# test command keeps build/, so neither rebuilds the other's tree.
tree=$root/build-release
jobs=$(nproc 2>/dev/null || echo 2)
# Ninja: a build with nothing to do takes a fraction of a second.
generator=()
[ -f "$tree/CMakeCache.txt" ] || generator=(-G Ninja)
cmake "${generator[@]}" -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DTARVEL_SANITIZE=OFF \
  -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$tree" -j"$jobs"
bin=$tree/bin

data=${XDG_DATA_HOME:-$HOME/.local/share}/tarvel-vadi
demo=$data/demo-serveur
port=${PORT:-8443}
(umask 077 && mkdir -p "$demo/tls" "$demo/affiches" "$demo/releases")

# A certificate authority and a server certificate for 127.0.0.1, made once.
if [ ! -f "$demo/tls/server.pem" ]; then
  (
    cd "$demo/tls"
    umask 077
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout ca.key -out ca.pem -days 825 -subj "/CN=Tarvel Vadi demo CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
      -out server.pem -days 825 -extfile server.ext 2>/dev/null
  )
fi

public=https://127.0.0.1:$port
db="sqlite:$demo/tarvel.db"
if [ ! -f "$demo/tarvel.db" ]; then
  "$bin/tarvel-server" init --db "$db" --demo --posters "$demo/affiches" --public-url "$public"
fi

# The update key pair of this demo, made once; the client's updater trusts
# only releases signed by it.
if [ ! -f "$demo/cles/cle-privee-mises-a-jour.pem" ]; then
  mkdir -p "$demo/cles"
  rm -f "$demo/cles/cle-mises-a-jour.pem"
  "$bin/tarvel-server" release-key --private-key "$demo/cles/cle-privee-mises-a-jour.pem" \
    --public-key "$demo/cles/cle-mises-a-jour.pem" >/dev/null
fi
cp "$demo/cles/cle-mises-a-jour.pem" "$bin/resources/cle-mises-a-jour.pem"
if [ -n "${TARVEL_DEMO_MAJ:-}" ]; then
  # The same client saying it is 0.31, published under the client's name.
  cmake --build "$tree" -j"$jobs" --target tarvel-vadi-suivante
  mkdir -p "$demo/publication"
  cp "$bin/tarvel-vadi-suivante" "$demo/publication/tarvel-vadi"
  TARVEL_SERVER="$bin/tarvel-server" scripts/demo-release.sh "$db" "$demo/releases" \
    "$demo/cles" "$public" 0.31 "$demo/publication/tarvel-vadi"
fi

"$bin/tarvel-server" serve --db "$db" --listen "127.0.0.1:$port" \
  --tls-cert "$demo/tls/server.pem" --tls-key "$demo/tls/server.key" \
  --posters "$demo/affiches" --images "$bin/resources/images" --releases "$demo/releases" \
  --public-url "$public" > "$demo/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
# Our own server must answer: a probe answered while it has exited would come
# from another program holding the port.
ready=
for _ in $(seq 100); do
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  if curl -s --cacert "$demo/tls/ca.pem" "$public/probe" >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ -z "$ready" ] || ! kill -0 "$server" 2>/dev/null; then
  cat "$demo/server.log" >&2
  echo "run: the reference server did not start on 127.0.0.1:$port (is the port taken? PORT=... picks another)" >&2
  exit 1
fi

# The client's settings: every outside address points at the local server.
cat > "$demo/tarvel.ini" <<INI
[server]
wbsBaseUrl=$public/wp-content/plugins/tarvelcine/
[network]
extraCaFile=$demo/tls/ca.pem
probeUrl=$public/probe
ipEchoUrl=$public/ip
INI
export TARVEL_SETTINGS=$demo/tarvel.ini
# The client fills its own folder from the build's resources at start.
unset TARVEL_RESOURCES

if [ -n "${DISPLAY:-}" ]; then
  "$bin/tarvel-vadi"
  # After "Mise à jour" the updater, then the updated client it starts from
  # the resource folder, still need the server.
  while pgrep -f -x "$data/resources/(download|tarvel-vadi)( .*)?" >/dev/null; do sleep 1; done
else
  shot=$tree/screenshot-run.png
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c "
    '$bin/tarvel-vadi' & client=\$!
    sleep ${SCREENSHOT_DELAY:-6}
    import -window root '$shot'
    kill \$client; wait \$client 2>/dev/null || true"
  echo "$shot"
fi
