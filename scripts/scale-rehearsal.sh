#!/usr/bin/env bash
# The rehearsal of several server instances on this machine, on 127.0.0.1
# only: a MariaDB primary and a replica (private data folders, replication by
# GTID), the generated catalogue, three `tarvel-server serve` instances in
# plain HTTP, and HAProxy in front with TLS (an authority and a certificate
# made for this run). Then a bounded load through the balancer:
#   a. the same reads with 1, 2 and 3 instances in service;
#   b. reads and writes with a consistency checker (a write through one
#      instance, then reads through the others and the balancer); a third of
#      the way in, one instance is stopped (SIGTERM), two thirds in, the
#      replica (its catch-up checked first).
# Prints the figures of each phase and a summary; exits 0 only when no read
# was stale, no acknowledged write was lost and no request failed.
# Everything lives in one private temporary folder and stops with the script,
# on failure and on Ctrl+C too.
# The configuration files are those of the operator's guide, in
# packaging/scale/: the script fills in ports and paths through the
# environment (HAProxy) and the command line (MariaDB).
# Settings (environment):
#   FILMS=20000          films of the generated catalogue
#   READ_SECONDS=15      each read-scaling run (phase a)
#   MIXED_SECONDS=90     the mixed run (phase b)
#   THREADS=8            client threads of the load
#   REPLICA_READS=auto   auto: --db-replica when the server knows it; no: never
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

films=${FILMS:-20000}
read_seconds=${READ_SECONDS:-15}
mixed_seconds=${MIXED_SECONDS:-90}
threads=${THREADS:-8}
replica_reads=${REPLICA_READS:-auto}
scale=$root/packaging/scale

say() { printf '== %s\n' "$*"; }
# Arithmetic on decimals; now() is seconds since the epoch.
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
now() { date +%s.%N; }
fail() {
  printf 'scale-rehearsal: %s\n' "$*" >&2
  exit 1
}

# ---- the run's processes, all stopped at the end whatever happens ----------

work=
pids=()   # every process started, in start order
names=()

started() {
  pids+=("$1")
  names+=("$2")
}

# SIGTERM, then SIGKILL after $2 tenths of a second.
stop_pid() {
  local pid=$1 patience=${2:-150} i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < patience; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "scale-rehearsal: process $pid did not stop, killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  local i
  # Newest first: the load, the balancer, the instances, then the databases.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_pid "${pids[$i]}" 600
  done
  if [ -n "$work" ]; then
    # The logs of a failed run outlive it (they hold no secret).
    if [ "$status" -ne 0 ] && [ -n "${tree:-}" ]; then
      rm -rf "$tree/scale-rehearsal-logs"
      mkdir -p "$tree/scale-rehearsal-logs"
      find "$work" -maxdepth 2 \( -name '*.log' -o -name '*.out' -o -name '*.txt' \) \
        -exec cp {} "$tree/scale-rehearsal-logs/" \; 2>/dev/null || true
      cp "$work/primary/error.log" "$tree/scale-rehearsal-logs/primary-error.log" 2>/dev/null || true
      cp "$work/replica/error.log" "$tree/scale-rehearsal-logs/replica-error.log" 2>/dev/null || true
      echo "scale-rehearsal: logs kept in $tree/scale-rehearsal-logs" >&2
    fi
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- build -----------------------------------------------------------------

scripts/setup.sh
# The release tree of scripts/run.sh: no sanitizers, no tests.
tree=$root/build-release
generator=()
[ -f "$tree/CMakeCache.txt" ] || generator=(-G Ninja)
cmake "${generator[@]}" -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DTARVEL_SANITIZE=OFF \
  -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$tree" -j"$(nproc 2>/dev/null || echo 2)" --target tarvel-server rehearsal_load tarvel_images
bin=$tree/bin
server=$bin/tarvel-server
load=$bin/bench/rehearsal_load

umask 077
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-rehearsal.XXXXXX")
mkdir -p "$work/shared/affiches" "$work/tls"
say "working folder $work (removed at the end)"

# A port free now on 127.0.0.1.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

secret_file() {
  head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$1"
  chmod 600 "$1"
}

# ---- MariaDB: primary and replica ------------------------------------------

os_user=$(id -un)
# A throwaway server on a small machine: small buffers; the durability
# settings stay those of the configuration files.
small=(
  --innodb-buffer-pool-size=128M --innodb-log-file-size=48M --innodb-log-buffer-size=8M
  --innodb-doublewrite=0 --innodb-use-native-aio=0 --key-buffer-size=1M
  --aria-pagecache-buffer-size=4M --performance-schema=OFF --max-connections=300
)
declare -A db_port db_pid

sql() { # sql NAME [options]: statements from stdin, as the OS user through the socket
  local name=$1
  shift
  mariadb --no-defaults --protocol=socket --socket="$work/$name/mysqld.sock" --user="$os_user" \
    --batch --skip-column-names "$@"
}

start_mariadb() {
  local name=$1 cnf=$2 dir=$work/$1 i
  mkdir -p "$dir/tmp"
  mariadb-install-db --no-defaults --datadir="$dir/data" --user="$os_user" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$os_user" \
    --skip-test-db "${small[@]}" >"$dir/install.log" 2>&1 ||
    { tail -n 20 "$dir/install.log" >&2; fail "mariadb-install-db failed for the $name"; }
  db_port[$name]=$(free_port)
  # Its own session: a Ctrl+C reaches the script, which shuts it down cleanly.
  setsid mariadbd --defaults-file="$cnf" --user="$os_user" --datadir="$dir/data" \
    --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \
    --tmpdir="$dir/tmp" --bind-address=127.0.0.1 --port="${db_port[$name]}" \
    --skip-name-resolve "${small[@]}" </dev/null >>"$dir/error.log" 2>&1 &
  db_pid[$name]=$!
  started $! "MariaDB $name"
  for ((i = 0; i < 600; i++)); do
    if mariadb-admin --no-defaults --protocol=socket --socket="$dir/mysqld.sock" \
      --user="$os_user" --connect-timeout=2 ping >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "${db_pid[$name]}" 2>/dev/null || break
    sleep 0.1
  done
  tail -n 20 "$dir/error.log" >&2
  fail "the MariaDB $name did not start"
}

status_value() { # status_value NAME VARIABLE
  sql "$1" -e "SHOW GLOBAL STATUS LIKE '$2'" | cut -f2
}

say "MariaDB primary and replica"
start_mariadb primary "$scale/mariadb-primary.cnf"
start_mariadb replica "$scale/mariadb-replica.cnf"

secret_file "$work/replication.password"
secret_file "$work/db.password"
# Passwords go to MariaDB through stdin, never on a command line. Both users
# reach the replica through the binary log.
sql primary <<SQL
CREATE USER 'replication'@'127.0.0.1' IDENTIFIED BY '$(cat "$work/replication.password")';
GRANT REPLICATION SLAVE ON *.* TO 'replication'@'127.0.0.1';
CREATE DATABASE tarvel CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_520_ci;
CREATE USER 'tarvel'@'127.0.0.1' IDENTIFIED BY '$(cat "$work/db.password")';
GRANT ALL PRIVILEGES ON tarvel.* TO 'tarvel'@'127.0.0.1';
SQL
sql replica <<SQL
CHANGE MASTER TO MASTER_HOST='127.0.0.1', MASTER_PORT=${db_port[primary]},
  MASTER_USER='replication', MASTER_PASSWORD='$(cat "$work/replication.password")',
  MASTER_USE_GTID=slave_pos, MASTER_CONNECT_RETRY=1;
START SLAVE;
SQL

replica_running() {
  local status
  status=$(sql replica --column-names -e 'SHOW SLAVE STATUS\G')
  grep -q 'Slave_IO_Running: Yes' <<<"$status" && grep -q 'Slave_SQL_Running: Yes' <<<"$status"
}

# The replica has applied everything the primary had logged: seconds taken.
replica_catch_up() {
  local position begun
  position=$(sql primary -e 'SELECT @@gtid_binlog_pos')
  begun=$(now)
  [ "$(sql replica -e "SELECT MASTER_GTID_WAIT('$position', 60)")" = 0 ] || return 1
  calc "$(now) - $begun" 2
}

for ((i = 0; i < 300; i++)); do
  replica_running && break
  sleep 0.1
done
replica_running || {
  sql replica --column-names -e 'SHOW SLAVE STATUS\G' | grep -E 'Running|Error' >&2 || true
  fail "the replica does not replicate"
}

db_url="mysql://tarvel@127.0.0.1:${db_port[primary]}/tarvel"
replica_url="mysql://tarvel@127.0.0.1:${db_port[replica]}/tarvel"
db=(--db "$db_url" --db-password-file "$work/db.password")

say "catalogue: $films generated films on the primary"
"$server" init "${db[@]}"
begun=$(date +%s)
"$server" generate "${db[@]}" --films "$films"
editor=editeur-repetition
"$server" add-user "${db[@]}" --id "$editor" --type EDI
secret_file "$work/editor.secret"
seconds=$(replica_catch_up) || fail "the replica did not catch up with the catalogue"
replica_films=$(sql replica -e 'SELECT COUNT(*) FROM tarvel.films')
primary_films=$(sql primary -e 'SELECT COUNT(*) FROM tarvel.films')
[ "$replica_films" = "$primary_films" ] || fail "the replica has $replica_films films, the primary $primary_films"
echo "loaded in $(($(date +%s) - begun)) s; the replica has the $replica_films films (caught up ${seconds} s after)"

# ---- three instances -------------------------------------------------------

replica_option=()
case "$replica_reads" in
  no) ;;
  auto | yes)
    if "$server" serve --help | grep -q -- '--db-replica'; then
      replica_option=(--db-replica "$replica_url")
    elif [ "$replica_reads" = yes ]; then
      fail "this tarvel-server has no --db-replica"
    else
      echo "note: this tarvel-server has no --db-replica: every read goes to the primary"
    fi
    ;;
  *) fail "REPLICA_READS must be auto, yes or no" ;;
esac

secret_file "$work/shared/tarvel.key"
declare -A instance_pid instance_port
start_instance() {
  local n=$1 check=no i
  [ "$n" = 1 ] && check=yes # one link checker for the whole set
  "$server" serve "${db[@]}" "${replica_option[@]}" --listen 127.0.0.1:0 --http \
    --posters "$work/shared/affiches" --images "$bin/resources/images" \
    --secret-key-file "$work/shared/tarvel.key" --link-check "$check" --quiet \
    --connections 512 --connections-per-address 256 \
    >"$work/instance$n.out" 2>"$work/instance$n.log" &
  instance_pid[$n]=$!
  started $! "instance $n"
  for ((i = 0; i < 300; i++)); do
    if grep -q '^listening on http://' "$work/instance$n.out"; then
      instance_port[$n]=$(sed -n 's|^listening on http://[^:/]*:\([0-9]*\)/.*|\1|p' "$work/instance$n.out")
      return 0
    fi
    kill -0 "${instance_pid[$n]}" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/instance$n.log" >&2
  fail "instance $n did not start"
}
# The first creates nothing that the others race for, but they start one by one all the same.
for n in 1 2 3; do start_instance "$n"; done
base_path=/wp-content/plugins/tarvelcine/
reads_from="reads from the replica, else the primary"
[ ${#replica_option[@]} -gt 0 ] || reads_from="every read from the primary"
echo "instances on ports ${instance_port[1]}, ${instance_port[2]}, ${instance_port[3]} ($reads_from)"

# ---- HAProxy with TLS ------------------------------------------------------

(
  cd "$work/tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout ca.key -out ca.pem -days 2 -subj "/CN=Tarvel Vadi rehearsal CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out server.pem -days 2 -extfile server.ext 2>/dev/null
  cat server.pem server.key >haproxy.pem
)
balancer_port=$(free_port)
admin_socket=$work/haproxy.sock
TARVEL_ADMIN_SOCKET=$admin_socket TARVEL_LISTEN=127.0.0.1:$balancer_port \
  TARVEL_TLS_PEM=$work/tls/haproxy.pem \
  TARVEL_INSTANCE1=127.0.0.1:${instance_port[1]} TARVEL_INSTANCE2=127.0.0.1:${instance_port[2]} \
  TARVEL_INSTANCE3=127.0.0.1:${instance_port[3]} \
  haproxy -db -f "$scale/haproxy.cfg" >"$work/haproxy.log" 2>&1 &
started $! HAProxy
haproxy_pid=$!
public=https://127.0.0.1:$balancer_port

# The runtime API on the admin socket.
haproxy_cmd() {
  python3 - "$admin_socket" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
out = b""
while True:
    chunk = s.recv(65536)
    if not chunk:
        break
    out += chunk
sys.stdout.write(out.decode())
PY
}
# "instance1 UP, instance2 MAINT, ..."
backends() {
  haproxy_cmd "show stat" | awk -F, '$1 == "instances" && $2 ~ /^instance/ { printf "%s%s %s", sep, $2, $18; sep = ", " }'
}
wait_backends() { # wait_backends "instance1 UP, ..." TENTHS
  local i
  for ((i = 0; i < ${2:-200}; i++)); do
    [ "$(backends 2>/dev/null)" = "$1" ] && return 0
    kill -0 "$haproxy_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}
wait_backends "instance1 UP, instance2 UP, instance3 UP" ||
  { cat "$work/haproxy.log" >&2; fail "HAProxy does not see the three instances up ($(backends 2>/dev/null))"; }
curl -fsS --cacert "$work/tls/ca.pem" "$public/probe" >/dev/null || fail "no probe through the balancer"
echo "HAProxy on $public: $(backends)"

# ---- the load --------------------------------------------------------------

load_common=(--url "$public$base_path" --ca "$work/tls/ca.pem" --films "$films" --threads "$threads")
result_of() { # result_of FILE KEY
  sed -n "s/^RESULT .*\b$2=\([^ ]*\).*/\1/p" "$1"
}
selects() { # "primary N, replica M" since the values in $1 $2
  printf 'Com_select primary +%d, replica +%s' $(($(status_value primary Com_select) - $1)) \
    "$([ -n "$2" ] && echo $(($(status_value replica Com_select) - $2)) || echo '-')"
}

# CPU ticks: the instances, HAProxy, the primary, the replica, and the whole machine.
proc_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
cpu_ticks() {
  local p all=0
  for p in "${instance_pid[@]}"; do all=$((all + $(proc_ticks "$p"))); done
  echo "$all $(proc_ticks "$haproxy_pid") $(proc_ticks "${db_pid[primary]}")" \
    "$(proc_ticks "${db_pid[replica]}") $(awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat)"
}
cpu_report() { # cpu_report TICKS_BEFORE SECONDS: where the cores went
  local i0 h0 p0 r0 m0 i1 h1 p1 r1 m1 hz cores
  read -r i0 h0 p0 r0 m0 <<<"$1"
  read -r i1 h1 p1 r1 m1 <<<"$(cpu_ticks)"
  hz=$(getconf CLK_TCK)
  cores=$(nproc)
  awk -v hz="$hz" -v s="$2" -v c="$cores" -v i=$((i1 - i0)) -v h=$((h1 - h0)) -v p=$((p1 - p0)) \
    -v r=$((r1 - r0)) -v m=$((m1 - m0)) 'BEGIN {
      printf "  CPU seconds: instances %.1f, HAProxy %.1f, primary %.1f, replica %.1f, the load and the rest of the machine %.1f; busy %.0f%% of %d cores\n",
        i / hz, h / hz, p / hz, r / hz, (m - i - h - p - r) / hz, 100 * m / hz / s / c, c }'
}

failures=0
check_result() { # check_result FILE LABEL
  local e s l
  e=$(result_of "$1" errors)
  s=$(result_of "$1" stale)
  l=$(result_of "$1" lost)
  if [ -z "$e" ] || [ "$e" != 0 ] || [ "${s:-0}" != 0 ] || [ "${l:-0}" != 0 ]; then
    echo "!! $2: errors ${e:-?}, stale reads ${s:-?}, lost writes ${l:-?}"
    failures=$((failures + 1))
  fi
}

say "phase a: the same reads ($threads threads, ${read_seconds} s) with 1, 2 and 3 instances"
scaling=()
for n in 1 2 3; do
  for k in 1 2 3; do
    if [ "$k" -le "$n" ]; then haproxy_cmd "enable server instances/instance$k" >/dev/null; else
      haproxy_cmd "disable server instances/instance$k" >/dev/null; fi
  done
  want=
  for k in 1 2 3; do
    want+="${want:+, }instance$k $([ "$k" -le "$n" ] && echo UP || echo MAINT)"
  done
  wait_backends "$want" || fail "HAProxy: $(backends)"
  p0=$(status_value primary Com_select)
  r0=$(status_value replica Com_select)
  ticks=$(cpu_ticks)
  "$load" --mode reads "${load_common[@]}" --seconds "$read_seconds" --run "$n" \
    --label "reads, $n instance(s)" >"$work/reads$n.txt" ||
    { cat "$work/reads$n.txt"; fail "the read load failed"; }
  grep -v '^RESULT' "$work/reads$n.txt"
  cpu_report "$ticks" "$read_seconds"
  echo "  $(selects "$p0" "$r0")"
  check_result "$work/reads$n.txt" "reads with $n instance(s)"
  scaling+=("$n: $(result_of "$work/reads$n.txt" throughput)/s")
done
for k in 2 3; do haproxy_cmd "enable server instances/instance$k" >/dev/null; done
wait_backends "instance1 UP, instance2 UP, instance3 UP" || fail "HAProxy: $(backends)"

say "phase b: mixed load (${mixed_seconds} s, $threads threads + the checker); instance 3 stopped at 1/3, the replica at 2/3"
p0=$(status_value primary Com_select)
r0=$(status_value replica Com_select)
directs="http://127.0.0.1:${instance_port[1]}$base_path,http://127.0.0.1:${instance_port[2]}$base_path,http://127.0.0.1:${instance_port[3]}$base_path"
"$load" --mode mixed "${load_common[@]}" --seconds "$mixed_seconds" --segments 3 --run 7 \
  --direct "$directs" --user "$editor" --secret-file "$work/editor.secret" \
  --db "$db_url" --db-password-file "$work/db.password" --started-file "$work/load-started" \
  --label mixed >"$work/mixed.txt" 2>&1 &
load_pid=$!
started $load_pid "the load"
for ((i = 0; i < 600; i++)); do
  [ -f "$work/load-started" ] && break
  kill -0 "$load_pid" 2>/dev/null || break
  sleep 0.1
done
[ -f "$work/load-started" ] || { cat "$work/mixed.txt"; fail "the mixed load did not start"; }
t0=$(now)
since() { calc "$(now) - $t0"; }
sleep_until() { # seconds after t0
  sleep "$(awk "BEGIN { left = $1 - ($(now) - $t0); print (left > 0 ? left : 0) }")"
}

sleep_until "$(calc "$mixed_seconds / 3" 2)"
echo "  window 1: $(selects "$p0" "$r0")"
p1=$(status_value primary Com_select)
r1=$(status_value replica Com_select)
echo "  at $(since) s: SIGTERM to instance 3 (pid ${instance_pid[3]})"
stopped_at=$(now)
kill -TERM "${instance_pid[3]}"
if wait_backends "instance1 UP, instance2 UP, instance3 DOWN" 150; then
  down=$(calc "$(now) - $stopped_at")
  echo "  HAProxy marked instance 3 DOWN after $down s: $(backends)"
else
  echo "!! HAProxy did not take instance 3 out: $(backends)"
  failures=$((failures + 1))
fi
stop_pid "${instance_pid[3]}" 150
echo "  instance 3 ended (drained): $(tail -n 2 "$work/instance3.out" "$work/instance3.log" | grep -v '^==' | grep . | tr '\n' ' ')"

sleep_until "$(calc "2 * $mixed_seconds / 3" 2)"
echo "  window 2: $(selects "$p1" "$r1")"
p2=$(status_value primary Com_select)
if ! replica_running; then
  echo "!! the replica stopped replicating: $(sql replica --column-names -e 'SHOW SLAVE STATUS\G' | grep -E 'Last_(IO|SQL)_Error:' | tr '\n' ' ')"
  failures=$((failures + 1))
fi
if lag=$(replica_catch_up); then
  echo "  at $(since) s: the replica had applied every write the primary had logged after $lag s; stopping it"
else
  echo "!! the replica did not catch up within 60 s"
  failures=$((failures + 1))
fi
stop_pid "${db_pid[replica]}" 600
wait "$load_pid" || { cat "$work/mixed.txt"; fail "the mixed load failed"; }
echo "  window 3: Com_select primary +$(($(status_value primary Com_select) - p2)), replica stopped"
grep -v "^RESULT" "$work/mixed.txt"
check_result "$work/mixed.txt" "mixed load"
# HAProxy logs only the requests that went wrong, were retried or redispatched.
odd=$(grep -c '^127\.0\.0\.1:' "$work/haproxy.log" || true)
echo "HAProxy logged $odd request(s) out of the ordinary"
grep -m 3 '^127\.0\.0\.1:' "$work/haproxy.log" | sed 's/^/    /' || true

# The instances' own counts, printed when they stop.
say "instances stopped (SIGTERM)"
for n in 1 2; do stop_pid "${instance_pid[$n]}" 150; done
for n in 1 2 3; do
  echo "  instance $n: $(grep -v '^listening on' "$work/instance$n.out" | tr '\n' ' ') $(grep -v '^tarvel-server ' "$work/instance$n.log" | tail -n 3 | tr '\n' ' ')"
done

say "summary"
m=$work/mixed.txt
echo "read scaling (requests/s through the balancer): ${scaling[*]}"
echo "mixed load: $(result_of "$m" requests) requests in $(result_of "$m" seconds) s ($(result_of "$m" throughput)/s), p50 $(result_of "$m" p50) ms, p99 $(result_of "$m" p99) ms"
echo "errors $(result_of "$m" errors), client retries $(result_of "$m" retries), stale reads $(result_of "$m" stale) of $(result_of "$m" checks) checked, lost writes $(result_of "$m" lost) of $(result_of "$m" checked) acknowledged films"
echo "the whole rehearsal took $SECONDS s"
window() { # window N: "E errors, R retries" of that window of the mixed load
  sed -n "s/^\[mixed\] window $1\/3: .*s), \([0-9]* errors, [0-9]* retries\).*/\1/p" "$m"
}
echo "instance 3 stopped under load: HAProxy took it out after ${down:-?} s; that window: $(window 2)"
echo "replica stopped under load (reads went to the primary, see the instances' counts): that window: $(window 3)"
if [ "$failures" -ne 0 ]; then
  echo "FAILED: $failures check(s) above"
  exit 1
fi
echo "PASSED"
