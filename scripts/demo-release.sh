#!/usr/bin/env bash
# Publishes a signed release on the demo server: makes the update key pair in
# KEY_DIR when it is missing (cle-privee-mises-a-jour.pem, mode 0600, and the
# public cle-mises-a-jour.pem that the client ships), then signs FILE into
# RELEASES_DIR with resources/styles.qss and adds the version rows of VERSION.
# Running it again with the same arguments changes nothing.
#   scripts/demo-release.sh DB_URL RELEASES_DIR KEY_DIR PUBLIC_URL VERSION FILE
#   TARVEL_SERVER=path/to/tarvel-server scripts/demo-release.sh ...
set -euo pipefail
if [ $# -ne 6 ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
db=$1 releases=$2 keys=$3 public=$4 version=$5 file=$6
root=$(cd "$(dirname "$0")/.." && pwd)
server=${TARVEL_SERVER:-$root/build-release/bin/tarvel-server}
styles=$root/resources/styles.qss

mkdir -p "$releases" "$keys"
private=$keys/cle-privee-mises-a-jour.pem
publickey=$keys/cle-mises-a-jour.pem
if [ ! -f "$private" ]; then
  rm -f "$publickey"  # a public key without its private half signs nothing
  "$server" release-key --private-key "$private" --public-key "$publickey"
elif [ ! -f "$publickey" ]; then
  openssl pkey -in "$private" -pubout -out "$publickey"
fi

# What was published last, in a hidden file the server never serves: the
# same release again adds no second set of version rows.
name=$(basename "$file")
stamp=$releases/.demo-release
wanted="$db $public $version $name $(cat "$file" "$styles" "$publickey" | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && cmp -s "$file" "$releases/$name" &&
  [ -f "$releases/$name.sig" ] && cmp -s "$styles" "$releases/styles.qss"; then
  echo "release $version ($name) already published"
  exit 0
fi
"$server" publish-release --db "$db" --releases "$releases" --key "$private" --file "$file" \
  --version "$version" --styles "$styles" --public-url "$public"
printf '%s\n' "$wanted" > "$stamp"
