#!/usr/bin/env bash
# A private MariaDB server for the tests, apart from any system one: its own
# data directory, socket, pid file and TCP port on 127.0.0.1.
#   scripts/mariadb-test.sh start DIR   starts it (again) and writes DIR/profile.ini
#   scripts/mariadb-test.sh stop DIR    shuts it down and removes DIR
# The test user's password lives only in DIR/password (mode 0600).
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2
marker=.tarvel-mariadb-test
test_user=tarvel_test

find_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      command -v "$name"
      return 0
    fi
    if [ -x "/usr/sbin/$name" ]; then
      echo "/usr/sbin/$name"
      return 0
    fi
  done
  echo "mariadb-test: none of $* found; run scripts/setup.sh" >&2
  exit 1
}

# A socket path must fit in sun_path (108 bytes): deep build trees get one in /tmp.
socket_path() {
  if [ -f "$dir/socket-path" ]; then
    cat "$dir/socket-path"
    return
  fi
  local sock="$dir/mysqld.sock"
  if [ ${#sock} -gt 100 ]; then
    sock="$(mktemp -d "${TMPDIR:-/tmp}/tarvel-mdb.XXXXXX")/mysqld.sock"
  fi
  echo "$sock" >"$dir/socket-path"
  echo "$sock"
}

# The pid of our server; a stale pid file may name some other process by now.
server_pid() {
  local pid args
  [ -f "$dir/mysqld.pid" ] || return 1
  pid=$(cat "$dir/mysqld.pid" 2>/dev/null) || return 1
  [ -n "$pid" ] || return 1
  args=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null) || return 1
  grep -qxF -- "--datadir=$dir/data" <<<"$args" || return 1
  echo "$pid"
}

# Connects as the OS user, whom mariadb-install-db lets in through the socket.
admin_sql() {
  "$client" --no-defaults --protocol=socket --socket="$(socket_path)" --user="$os_user" \
    --batch --skip-column-names
}

answers() {
  "$admin" --no-defaults --protocol=socket --socket="$(socket_path)" --user="$os_user" \
    --connect-timeout=2 ping >/dev/null 2>&1
}

# A port nobody listens on, from a range that depends on the directory so
# that two build trees rarely try the same one.
pick_port() {
  local base port i
  base=$((20000 + ($(printf '%s' "$dir" | cksum | cut -d' ' -f1) + RANDOM) % 20000))
  for i in $(seq 0 200); do
    port=$((base + i * 7))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "mariadb-test: no free TCP port found" >&2
  return 1
}

start_server() {
  local port=$1 sock pid i
  sock=$(socket_path)
  mkdir -p "$(dirname "$sock")"
  rm -f "$sock" "$dir/mysqld.pid"
  # Like older installations, latin1 by default and deaf to the character set
  # the client announces: a session that does not ask for utf8mb4 shows in the tests.
  # Own session and no inherited output: CTest waits for the pipes of the
  # test that started us, the server must not hold them.
  setsid "$server" --no-defaults \
    --user="$os_user" \
    --datadir="$dir/data" --socket="$sock" --pid-file="$dir/mysqld.pid" \
    --log-error="$dir/error.log" --tmpdir="$dir/tmp" \
    --bind-address=127.0.0.1 --port="$port" --skip-name-resolve \
    --character-set-server=latin1 --character-set-client-handshake=OFF \
    "${small[@]}" --performance-schema=OFF --max-connections=200 --skip-log-bin \
    </dev/null >>"$dir/error.log" 2>&1 &
  pid=$!
  for i in $(seq 1 300); do
    if answers; then
      echo "$port" >"$dir/port"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  return 1
}

do_start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  touch "$dir/$marker"
  mkdir -p "$dir/tmp"

  if ! server_pid >/dev/null || ! answers; then
    if [ ! -d "$dir/data/mysql" ]; then
      rm -rf "$dir/data"
      if ! "$install_db" --no-defaults --datadir="$dir/data" --user="$os_user" \
        --auth-root-authentication-method=socket --auth-root-socket-user="$os_user" \
        --skip-test-db "${small[@]}" >"$dir/install.log" 2>&1; then
        echo "mariadb-test: mariadb-install-db failed:" >&2
        tail -n 20 "$dir/install.log" >&2
        exit 1
      fi
    fi
    local started=0 port
    for _ in 1 2 3; do
      port=$(pick_port)
      if start_server "$port"; then
        started=1
        break
      fi
    done
    if [ $started -ne 1 ]; then
      echo "mariadb-test: the server did not start:" >&2
      tail -n 20 "$dir/error.log" >&2
      exit 1
    fi
  fi

  if [ ! -s "$dir/password" ]; then
    (
      umask 077
      head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/password"
    )
  fi
  chmod 600 "$dir/password"
  # The password goes through stdin, never on a command line.
  local password
  password=$(cat "$dir/password")
  admin_sql <<SQL
CREATE USER IF NOT EXISTS '$test_user'@'127.0.0.1', '$test_user'@'localhost';
ALTER USER '$test_user'@'127.0.0.1' IDENTIFIED BY '$password';
ALTER USER '$test_user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$test_user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO '$test_user'@'localhost';
SQL

  cat >"$dir/profile.ini" <<INI
[mariadb]
host=127.0.0.1
port=$(cat "$dir/port")
user=$test_user
passwordFile=$dir/password
socket=$(socket_path)
INI
  echo "mariadb-test: running on 127.0.0.1:$(cat "$dir/port") (profile $dir/profile.ini)"
}

do_stop() {
  [ -d "$dir" ] || return 0
  dir=$(cd "$dir" && pwd)
  if [ ! -f "$dir/$marker" ]; then
    echo "mariadb-test: $dir is not a test server directory, left alone" >&2
    exit 1
  fi
  local pid i
  if pid=$(server_pid); then
    # SIGTERM is a clean shutdown; mariadb-admin would poll only once a second.
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "mariadb-test: server $pid did not stop, killing it" >&2
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  local sock
  sock=$(socket_path)
  case "$sock" in
    "${TMPDIR:-/tmp}"/tarvel-mdb.*/mysqld.sock) rm -rf "$(dirname "$sock")" ;;
  esac
  rm -rf "$dir"
}

os_user=$(id -un)
# Small buffers and lazy syncs: a throwaway server that starts fast on a small machine.
small=(
  --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --innodb-log-buffer-size=4M
  --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 --innodb-use-native-aio=0
  --key-buffer-size=1M --aria-pagecache-buffer-size=4M
)
client=$(find_tool mariadb mysql)
admin=$(find_tool mariadb-admin mysqladmin)
server=$(find_tool mariadbd mysqld)
install_db=$(find_tool mariadb-install-db mysql_install_db)

case "$action" in
  start) do_start ;;
  stop) do_stop ;;
  *) usage ;;
esac
