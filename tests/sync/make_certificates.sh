#!/bin/sh
# Makes a throw-away certificate authority and, signed by it, one server
# certificate for each list of names given, as subjectAltName writes them
# ("DNS:localhost,IP:127.0.0.1").
# Usage: make_certificates.sh FOLDER NAMES...; writes FOLDER/ca.pem, and
# FOLDER/server-N.pem with FOLDER/server-N.key for the Nth list (from 1).
set -eu
dir=$1
shift
cd "$dir"
curve="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
# shellcheck disable=SC2086
openssl req -x509 $curve -nodes -days 2 -subj "/CN=Kojin test CA" \
  -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
n=0
for san in "$@"; do
  n=$((n + 1))
  cn=${san%%,*}
  cn=${cn#*:}
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" \
    >"server-$n.ext"
  # shellcheck disable=SC2086
  openssl req $curve -nodes -subj "/CN=$cn" -keyout "server-$n.key" -out "server-$n.csr" \
    2>/dev/null
  openssl x509 -req -days 2 -in "server-$n.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
    -extfile "server-$n.ext" -out "server-$n.pem" 2>/dev/null
done
