#!/usr/bin/env bash
# Compiles play/book.pbk into play/book.bin with the engine's own compiler
# when the book is missing. The book is the user's from then on: learning
# rewrites it after each game, and git does not track it. Delete it to start
# afresh from the text. Needs build/quib.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
[ -f play/book.bin ] && exit 0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# In a folder without quib.ini, so that no book is loaded while compiling.
(cd "$scratch" && printf 'compilemb\n%s\n%s\nquit\n' "$root/play/book.pbk" "$root/play/book.bin" |
  "$root/build/quib" >compile.txt) || true
if [ ! -s play/book.bin ] || grep -q "Skipping\|Cannot\|Refusing" "$scratch/compile.txt"; then
  echo "Could not compile play/book.pbk into play/book.bin:" >&2
  grep -v "^$" "$scratch/compile.txt" | tail -5 >&2
  rm -f play/book.bin
  exit 1
fi
