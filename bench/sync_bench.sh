#!/usr/bin/env bash
# The sync benchmark beside vdirsyncer, on a Radicale server of its own on a
# loopback port: a first sync down of ENTRIES cards, a first sync up of
# UP_ENTRIES entries, one change on each side and nothing changed at ENTRIES.
# Prints the median of RUNS runs of each, with the peak resident memory.
#
# Usage: bench/sync_bench.sh [build-dir]
#   ENTRIES=10000   cards in the book for down, steady and vdirsyncer
#   UP_ENTRIES=1000 entries of the first sync up (Radicale looks through every
#                   card of the book for each new one, so this grows with the square)
#   RUNS=5
#   ONLY_VDIRSYNCER=1  skip this program's figures
#   PROBE=1            only time, with curl, the requests that can tell "nothing
#                      changed" (PROPFIND Depth 0 for the token/ctag, the REPORT)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
entries=${ENTRIES:-10000}
up_entries=${UP_ENTRIES:-1000}
runs=${RUNS:-5}

need=()
for p in radicale apache2-utils vdirsyncer time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
user=bench
# ASCII: vdirsyncer's HTTP library sends Basic credentials as Latin-1 only.
password='bench-pass-42'
printf '%s' "$password" | htpasswd -c -i -m "$work/users" "$user" 2>/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/config" <<CONF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $work/users
htpasswd_encryption = md5
[storage]
filesystem_folder = $work/col
[rights]
type = owner_only
[web]
type = none
[logging]
level = error
CONF
radicale -C "$work/config" &
server_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done
base="http://127.0.0.1:$port/$user/"

# A book of $entries cards, written straight into the server's folder (not timed).
seed() {
  local dir="$work/col/collection-root/$user/$1"
  mkdir -p "$dir"
  printf '{"tag": "VADDRESSBOOK"}' >"$dir/.Radicale.props"
  python3 - "$dir" "$entries" <<'PY'
import sys, uuid
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    u = str(uuid.uuid5(uuid.NAMESPACE_URL, "bench-%d" % i))
    with open("%s/%s.vcf" % (d, u), "w", newline="") as f:
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:電話 %05d さん\r\nN:電話;%05d;;;\r\n"
                "TEL;TYPE=CELL:080-%d\r\nEMAIL:p%d@example.jp\r\nNOTE:一行目\\n二行目 %d\r\n"
                "END:VCARD\r\n" % (u, i, i, i, i, i))
PY
}
seed seeded
book="${base}seeded/"
# One listing warms the server's cache, as a running server's would be.
curl -s -o /dev/null -u "$user:$password" -X PROPFIND -H 'Depth: 1' "$book"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

if [ -n "${PROBE:-}" ]; then
  ask() {  # VERB DEPTH BODY: median ms of $runs requests
    for _ in $(seq "$runs"); do
      curl -s -o /dev/null -w '%{time_total}\n' -u "$user:$password" -X "$1" -H "Depth: $2" \
        -H 'Content-Type: application/xml' --data-binary "$3" "$book"
    done | awk '{printf "%d\n", $1*1000}' | median
  }
  pf='<?xml version="1.0"?><d:propfind xmlns:d="DAV:" xmlns:cs="http://calendarserver.org/ns/"><d:prop>'
  token=$(curl -s -u "$user:$password" -X PROPFIND -H 'Depth: 0' --data-binary \
    "$pf<d:sync-token/></d:prop></d:propfind>" "$book" | grep -o '<sync-token>[^<]*' | cut -d'>' -f2)
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, $entries cards, $runs runs each"
  echo "PROPFIND Depth 0 sync-token + getctag: $(ask PROPFIND 0 "$pf<d:sync-token/><cs:getctag/></d:prop></d:propfind>") ms"
  echo "PROPFIND Depth 0 sync-token:           $(ask PROPFIND 0 "$pf<d:sync-token/></d:prop></d:propfind>") ms"
  echo "PROPFIND Depth 0 getctag:              $(ask PROPFIND 0 "$pf<cs:getctag/></d:prop></d:propfind>") ms"
  echo "REPORT sync-collection, nothing new:   $(ask REPORT 1 "<?xml version=\"1.0\"?><d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>$token</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>") ms"
  exit 0
fi
timed() {  # prints "ms KiB" of one run of the program
  local out
  out=$( { /usr/bin/time -f 'rss %M' "$@" <<<"$password"; } 2>&1 )
  echo "$out" >>"$work/log"
  local t; t=$(echo "$out" | grep -o '[0-9]* ms' | head -1 | cut -d' ' -f1)
  local m; m=$(echo "$out" | grep -o 'rss [0-9]*' | cut -d' ' -f2)
  echo "$t $m"
}

echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "server:  radicale $(radicale --version) on 127.0.0.1, $entries cards; $runs runs each"
echo
bench="$build/bench/sync_bench"
if [ -z "${ONLY_VDIRSYNCER:-}" ]; then
: >"$work/down"; : >"$work/up"
for _ in $(seq "$runs"); do timed "$bench" down "$book" "$user" >>"$work/down"; done
for _ in $(seq "$runs"); do timed "$bench" up "$base" "$user" "$up_entries" >>"$work/up"; done
printf 'kojin first sync down (%s cards): median %s ms, peak RSS %s MiB\n' "$entries" \
  "$(cut -d' ' -f1 "$work/down" | median)" "$(( $(cut -d' ' -f2 "$work/down" | median | cut -d. -f1) / 1024 ))"
printf 'kojin first sync up (%s entries):  median %s ms, peak RSS %s MiB\n' "$up_entries" \
  "$(cut -d' ' -f1 "$work/up" | median)" "$(( $(cut -d' ' -f2 "$work/up" | median | cut -d. -f1) / 1024 ))"
"$bench" steady "$book" "$user" 0 "$runs" <<<"$password" | sed 's/^/kojin at '"$entries"', /'
fi

# vdirsyncer: the same book to a folder; first sync and one with nothing changed.
: >"$work/vfirst"; : >"$work/vnone"
printf '%s' "$password" >"$work/pw"
for r in $(seq "$runs"); do
  v="$work/v$r"; mkdir -p "$v/cards"
  cat >"$v/config" <<CONF
[general]
status_path = "$v/status/"
[pair book]
a = "server"
b = "folder"
collections = null
[storage server]
type = "carddav"
url = "$book"
username = "$user"
password.fetch = ["command", "cat", "$work/pw"]
[storage folder]
type = "filesystem"
path = "$v/cards/"
fileext = ".vcf"
CONF
  vdirsyncer -c "$v/config" discover book <<<$'y\ny\ny' >"$v/log" 2>&1 ||
    { echo "vdirsyncer discover failed:" >&2; tail -5 "$v/log" >&2; }
  /usr/bin/time -f '%e %M' -o "$v/t1" vdirsyncer -c "$v/config" sync >>"$v/log" 2>&1 ||
    { echo "vdirsyncer sync failed:" >&2; tail -5 "$v/log" >&2; }
  /usr/bin/time -f '%e %M' -o "$v/t2" vdirsyncer -c "$v/config" sync >>"$v/log" 2>&1 ||
    { echo "vdirsyncer sync failed:" >&2; tail -5 "$v/log" >&2; }
  awk '{printf "%d %d\n", $1*1000, $2}' "$v/t1" >>"$work/vfirst"
  awk '{printf "%d %d\n", $1*1000, $2}' "$v/t2" >>"$work/vnone"
done
printf 'vdirsyncer first sync down (%s cards): median %s ms (whole process), peak RSS %s MiB, %s cards in the folder\n' \
  "$entries" "$(cut -d' ' -f1 "$work/vfirst" | median)" \
  "$(( $(cut -d' ' -f2 "$work/vfirst" | median | cut -d. -f1) / 1024 ))" "$(ls "$work/v1/cards" | wc -l)"
printf 'vdirsyncer nothing changed:          median %s ms (whole process)\n' \
  "$(cut -d' ' -f1 "$work/vnone" | median)"
