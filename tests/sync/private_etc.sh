#!/bin/sh
# Runs a command with FOLDER/hosts and FOLDER/certs in place of /etc/hosts and
# /etc/ssl/certs, for that command alone: a mount namespace of its own, inside a
# user namespace so that no privilege is needed. The machine is left as it is.
# Usage: private_etc.sh FOLDER COMMAND [ARGS...]
set -eu
dir=$1
shift
exec unshare --user --map-root-user --mount sh -c \
  'mount --bind "$1/hosts" /etc/hosts && mount --bind "$1/certs" /etc/ssl/certs && shift && exec "$@"' \
  sh "$dir" "$@"
