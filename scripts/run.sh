#!/usr/bin/env bash
# Sets everything up and runs the client against the reference server with
# its demo catalogue, over HTTPS on 127.0.0.1 with a certificate authority
# made for this machine. Without a display the client runs under Xvfb and a
# screenshot is saved. The server stops when the client exits.
#   scripts/run.sh            # the client in a window (or a screenshot without a display)
#   PORT=8443 scripts/run.sh  # another port
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=ON >/dev/null
cmake --build build -j"$jobs" --target tarvel-vadi tarvel-server tarvel_images tarvel_local_db download

demo=$root/build/demo
port=${PORT:-8443}
mkdir -p "$demo/tls" "$demo/affiches"
export ASAN_OPTIONS=detect_leaks=0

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
  build/bin/tarvel-server init --db "$db" --demo --posters "$demo/affiches" --public-url "$public"
fi

build/bin/tarvel-server serve --db "$db" --listen "127.0.0.1:$port" \
  --tls-cert "$demo/tls/server.pem" --tls-key "$demo/tls/server.key" \
  --posters "$demo/affiches" --images "$root/build/bin/resources/images" \
  --public-url "$public" > "$demo/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s --cacert "$demo/tls/ca.pem" "$public/probe" >/dev/null 2>&1 && break
  sleep 0.1
done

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
export TARVEL_RESOURCES=$root/build/bin/resources

if [ -n "${DISPLAY:-}" ]; then
  build/bin/tarvel-vadi
else
  shot=$root/build/screenshot-run.png
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c "
    build/bin/tarvel-vadi & client=\$!
    sleep ${SCREENSHOT_DELAY:-6}
    import -window root '$shot'
    kill \$client; wait \$client 2>/dev/null || true"
  echo "$shot"
fi
