#!/usr/bin/env bash
# Compiles play/book.pbk into play/book.bin with the engine's own compiler
# when the book is missing or damaged. The book is the user's from then on:
# learning rewrites it after each game, and git does not track it. Delete it
# to start afresh from the text. Needs build/quib.
#   BOOK=FILE  writes FILE instead of play/book.bin (a check's scratch book).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
book=${BOOK:-play/book.bin}
case $book in /*) ;; *) book=$root/$book ;; esac

# A whole book is the magic and 16-byte records: anything else was cut short
# (a full disk under an older compiler, a copy that stopped) and is set
# aside, not played from.
if [ -e "$book" ]; then
  size=$(stat -c %s "$book")
  if [ "$(head -c 4 "$book")" = QB03 ] && [ $(((size - 4) % 16)) -eq 0 ]; then exit 0; fi
  echo "$book is damaged ($size bytes); moved to $book.damaged and compiled again" >&2
  mv -f "$book" "$book.damaged"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# In a folder without quib.ini, so that no book is loaded while compiling.
# The compiler writes the book whole or not at all, and says on standard
# error why it failed.
if ! (cd "$scratch" && "$root/build/quib" "compilemb $root/play/book.pbk $book" >compile.txt 2>errors.txt); then
  echo "Could not compile play/book.pbk into $book:" >&2
  cat "$scratch/errors.txt" >&2
  exit 1
fi
if grep -q "Skipping" "$scratch/compile.txt"; then
  echo "play/book.pbk has lines the compiler skipped; $book left out:" >&2
  grep "Skipping" "$scratch/compile.txt" | tail -5 >&2
  rm -f "$book"
  exit 1
fi
