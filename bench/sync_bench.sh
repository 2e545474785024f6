#!/usr/bin/env bash
# The sync benchmark on two servers of its own on loopback ports: Debian's
# Radicale, and bench/small_carddav.py, a small in-memory CardDAV server that
# answers at once, so that this program's own share can be seen apart from
# Radicale's. On each: a first sync down of ENTRIES cards, a first sync up, one
# change on each side and nothing changed at ENTRIES; vdirsyncer syncs the same
# books to a folder beside it. Prints every run, then a table of medians.
#
# Usage: bench/sync_bench.sh [build-dir]
#   ENTRIES=10000         cards in the book for down, steady and vdirsyncer
#   UP_ENTRIES=1000       entries of the first sync up on Radicale (it looks through
#                         every card of the book for each new one: this grows with the square)
#   SMALL_UP_ENTRIES=10000  the same on the small server
#   RUNS=5                runs of each figure of this program
#   VRUNS=3               runs of vdirsyncer
#   VDIRSYNCER=both       or radicale, small, none
#   ONLY_VDIRSYNCER=1     skip this program's figures
#   PROBE=1               only time, with curl, the requests that can tell "nothing
#                         changed" on Radicale (PROPFIND Depth 0 for the token/ctag, the REPORT),
#                         and each server's floor for a first sync up: curl sending the
#                         first sync's PUTs (UP_ENTRIES / SMALL_UP_ENTRIES new cards, six at
#                         once, as the program does) into a new book, PUT_RUNS=3 times
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
entries=${ENTRIES:-10000}
up_entries=${UP_ENTRIES:-1000}
small_up_entries=${SMALL_UP_ENTRIES:-10000}
runs=${RUNS:-5}
vruns=${VRUNS:-3}
vdirsyncer_on=${VDIRSYNCER:-both}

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
small_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; [ -n "$small_pid" ] && kill "$small_pid" 2>/dev/null; rm -rf "$work"' EXIT
user=bench
# ASCII: vdirsyncer's HTTP library sends Basic credentials as Latin-1 only.
password='bench-pass-42'
printf '%s' "$password" | htpasswd -c -i -m "$work/users" "$user" 2>/dev/null
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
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

small_port=$(free_port)
python3 "$here/bench/small_carddav.py" "$small_port" "$user" "$password" --seed seeded "$entries" &
small_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$small_port/" && break
  sleep 0.1
done
small_base="http://127.0.0.1:$small_port/$user/"
small_book="${small_base}seeded/"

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
  put_floor() {  # BASE N: ms of one run of N PUTs of new cards into a new book, six at once
    local into="$1$(python3 -c 'import uuid; print(uuid.uuid4())')/" n=$2 dir
    dir=$(mktemp -d -p "$work")
    curl -s -o /dev/null -u "$user:$password" -X MKCOL --data-binary \
      '<?xml version="1.0"?><d:mkcol xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:set><d:prop><d:resourcetype><d:collection/><c:addressbook/></d:resourcetype></d:prop></d:set></d:mkcol>' \
      "$into"
    python3 - "$dir" "$n" "$into" <<'PY'
import sys, uuid
d, n, book = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(d + "/curl.conf", "w") as conf:
    for i in range(n):
        u = str(uuid.uuid4())
        with open("%s/%s.vcf" % (d, u), "w", newline="") as f:
            f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:利用者 %05d さん\r\nN:利用者;%05d;;;\r\n"
                    "TEL:090-%d\r\nNOTE:一行目\\n二行目 %d\r\nEND:VCARD\r\n" % (u, i, i, i, i))
        conf.write('url = "%s%s.vcf"\nupload-file = "%s/%s.vcf"\noutput = "/dev/null"\n' % (book, u, d, u))
PY
    local start end
    start=$(date +%s%N)
    # Expect: none, as the program sends (else curl waits a second for each 100 Continue).
    curl -s --no-progress-meter -Z --parallel-max 6 -u "$user:$password" -H 'Expect:' -H 'If-None-Match: *' \
      -H 'Content-Type: text/vcard; charset=utf-8' -w '%{http_code}\n' -K "$dir/curl.conf" >"$dir/codes"
    end=$(date +%s%N)
    [ "$(grep -c '^201$' "$dir/codes")" -eq "$n" ] || echo "not every PUT made a card: $(sort "$dir/codes" | uniq -c | tr '\n' ' ')" >&2
    echo $(( (end - start) / 1000000 ))
  }
  floor() {  # BASE N: median ms of PUT_RUNS runs
    for _ in $(seq "${PUT_RUNS:-3}"); do put_floor "$1" "$2"; done | median
  }
  echo "curl, $up_entries new cards PUT into a new book on Radicale, six at once:          $(floor "$base" "$up_entries") ms"
  echo "curl, $small_up_entries new cards PUT into a new book on the small server, six at once: $(floor "$small_base" "$small_up_entries") ms"
  exit 0
fi
timed() {  # prints "ms cpu-ms KiB" of one run of the program
  local out
  out=$( { /usr/bin/time -f 'rss %M' "$@" <<<"$password"; } 2>&1 )
  echo "$out" | tee -a "$work/log" >&2
  local t; t=$(echo "$out" | grep -o '[0-9]* ms' | head -1 | cut -d' ' -f1)
  local c; c=$(echo "$out" | grep -o 'CPU [0-9]*' | head -1 | cut -d' ' -f2)
  local m; m=$(echo "$out" | grep -o 'rss [0-9]*' | cut -d' ' -f2)
  echo "$t $c $m"
}
col() { cut -d' ' -f"$2" "$1" | median; }
mib() { echo $(( $(col "$1" "$2" | cut -d. -f1) / 1024 )); }

echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "servers: radicale $(radicale --version) and bench/small_carddav.py on 127.0.0.1, $entries cards each"
echo "runs:    $runs of each figure of this program, $vruns of vdirsyncer"
echo
bench="$build/bench/sync_bench"
declare -A fig
program() {  # NAME BASE BOOK UP-ENTRIES
  local name=$1 b=$2 bk=$3 n=$4
  : >"$work/$name.down"; : >"$work/$name.up"
  for _ in $(seq "$runs"); do timed "$bench" down "$bk" "$user" >>"$work/$name.down"; done
  for _ in $(seq "$runs"); do timed "$bench" up "$b" "$user" "$n" >>"$work/$name.up"; done
  fig[$name.down]="$(col "$work/$name.down" 1) ms (CPU $(col "$work/$name.down" 2) ms), $(mib "$work/$name.down" 3) MiB"
  fig[$name.up]="$(col "$work/$name.up" 1) ms (CPU $(col "$work/$name.up" 2) ms), $(mib "$work/$name.up" 3) MiB"
  [ "$n" = "$entries" ] || fig[$name.up]="${fig[$name.up]} at $n"
  "$bench" steady "$bk" "$user" 0 "$runs" <<<"$password" >"$work/$name.steady"
  sed "s/^/$name: /" "$work/$name.steady" >&2
  local none one
  none=$(grep '^nothing changed' "$work/$name.steady")
  one=$(grep '^one change' "$work/$name.steady")
  fig[$name.none]="$(echo "$none" | grep -o 'median [0-9.]*' | cut -d' ' -f2) ms (CPU $(echo "$none" | grep -o 'CPU [0-9.]*' | cut -d' ' -f2) ms)"
  fig[$name.one]="$(echo "$one" | grep -o 'median [0-9.]*' | cut -d' ' -f2) ms (CPU $(echo "$one" | grep -o 'CPU [0-9.]*' | cut -d' ' -f2) ms)"
}
if [ -z "${ONLY_VDIRSYNCER:-}" ]; then
  program radicale "$base" "$book" "$up_entries"
  program small "$small_base" "$small_book" "$small_up_entries"
fi

# vdirsyncer: the same book to a folder; a first sync and one with nothing changed.
printf '%s' "$password" >"$work/pw"
vdir() {  # NAME BOOK
  local name=$1 bk=$2
  : >"$work/$name.vfirst"; : >"$work/$name.vnone"
  for r in $(seq "$vruns"); do
    local v="$work/v-$name-$r"; mkdir -p "$v/cards"
    cat >"$v/config" <<CONF
[general]
status_path = "$v/status/"
[pair book]
a = "server"
b = "folder"
collections = null
[storage server]
type = "carddav"
url = "$bk"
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
    awk '{printf "%d %d\n", $1*1000, $2}' "$v/t1" >>"$work/$name.vfirst"
    awk '{printf "%d %d\n", $1*1000, $2}' "$v/t2" >>"$work/$name.vnone"
    echo "vdirsyncer on $name, run $r: first $(tail -1 "$work/$name.vfirst") (ms KiB), nothing changed $(tail -1 "$work/$name.vnone"), $(ls "$v/cards" | wc -l) cards in the folder" >&2
  done
  fig[$name.vdown]="$(col "$work/$name.vfirst" 1) ms, $(mib "$work/$name.vfirst" 2) MiB"
  fig[$name.vnone]="$(col "$work/$name.vnone" 1) ms"
}
case "$vdirsyncer_on" in
  both) vdir radicale "$book"; vdir small "$small_book" ;;
  radicale) vdir radicale "$book" ;;
  small) vdir small "$small_book" ;;
esac

v() { local a=${fig[radicale.$1]:-}; local b=${fig[small.$1]:-}; [ -n "$a$b" ] && echo "${a:--} / ${b:--}" || echo "-"; }
echo
echo "medians at $entries cards; \"CPU\" is this program's process around the sync, the rest is the server's"
echo "| figure | this program on Radicale | this program on the small server | vdirsyncer (Radicale / small server) | target |"
echo "|---|---|---|---|---|"
echo "| first sync down | ${fig[radicale.down]:--} | ${fig[small.down]:--} | $(v vdown) | ≤ 3 s, ≤ 100 MB |"
echo "| first sync up | ${fig[radicale.up]:--} | ${fig[small.up]:--} | - | ≤ 3 s, ≤ 100 MB |"
echo "| one change on each side | ${fig[radicale.one]:--} | ${fig[small.one]:--} | - | ≤ 100 ms |"
echo "| nothing changed | ${fig[radicale.none]:--} | ${fig[small.none]:--} | $(v vnone) | ≤ 50 ms |"
