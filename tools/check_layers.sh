#!/usr/bin/env bash
# Fails when an include runs against the layers: a file in src/<folder> may
# include only headers of its own folder or of a folder to its left in
#   util  board  eval  search  book  shell  tune
# (src/main.cpp, the entry, may include anything).
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(util board eval search book shell tune)
rank() { for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo 99; }

status=0
for file in src/*/*.h src/*/*.cpp; do
  folder=$(basename "$(dirname "$file")")
  own=$(rank "$folder")
  while read -r included; do
    [ -n "$included" ] || continue
    if [ "$(rank "${included%%/*}")" -gt "$own" ]; then
      echo "$file includes $included, a layer above $folder"
      status=1
    fi
  done < <(sed -n 's/^#include "\([a-z]*\/[^"]*\)".*/\1/p' "$file")
done
[ "$status" -eq 0 ] && echo "layers: every include runs one way (${layers[*]})"
exit "$status"
