#!/usr/bin/env bash
# Renders the PNG icons from icon.svg (package librsvg2-bin); run after changing it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "icon-$size.png"
done
