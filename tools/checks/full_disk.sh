#!/usr/bin/env bash
# Writes that fail are failures: runs the book compiler, book learning and
# quib-tune's writers on a 64 KB filesystem (and a read-only one), and
# checks that each fails with a message and a non-zero exit, leaves no
# half-written file under its output's name or beside it, and keeps what
# was there. Needs root (it mounts tmpfs); the ctest cases cover what can be
# done without (/dev/full, missing folders).
#
#   sudo tools/checks/full_disk.sh
#
# Uses build/quib and build/quib-tune (made when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
if [ "$(id -u)" -ne 0 ]; then
  echo "full_disk.sh mounts a small tmpfs and needs root" >&2
  exit 2
fi
[ -x build/quib ] && [ -x build/quib-tune ] || {
  cmake --preset release >/dev/null
  cmake --build --preset release -j4 --target quib quib-tune >/dev/null
}
quib=$root/build/quib
tune=$root/build/quib-tune
scratch=$(mktemp -d)
disk=$scratch/disk
mkdir "$disk"
mount -t tmpfs -o size=64k tmpfs "$disk"
trap 'umount "$disk" 2>/dev/null || true; rm -rf "$scratch"' EXIT

failures=0
pass() { echo "ok   $1"; }
fail() {
  echo "FAIL $1" >&2
  failures=$((failures + 1))
}
# expect_failure NAME COMMAND...: exit non-zero with a message on standard error.
expect_failure() {
  local name=$1
  shift
  if "$@" >"$scratch/out.txt" 2>"$scratch/err.txt"; then
    fail "$name: exited 0"
  elif [ ! -s "$scratch/err.txt" ]; then
    fail "$name: no message on standard error"
  else
    pass "$name: $(tail -1 "$scratch/err.txt")"
  fi
}
no_part_files() {
  if find "$disk" -name '*.part' | grep -q .; then fail "$1: a .part file is left"; else pass "$1: no .part file"; fi
}

# Step 1. The book compiler and make_book.sh: the 80 KB book does not fit.
expect_failure "make_book.sh on a full disk" env BOOK="$disk/book.bin" tools/data/make_book.sh
[ ! -e "$disk/book.bin" ] && pass "no book left behind" || fail "a partial book.bin was left"
no_part_files "compiler"
printf 'QB03' >"$disk/book.bin"
head -c 16380 /dev/zero >>"$disk/book.bin"
expect_failure "make_book.sh over a cut-short book" env BOOK="$disk/book.bin" tools/data/make_book.sh
[ -e "$disk/book.bin.damaged" ] && [ ! -e "$disk/book.bin" ] && pass "the cut-short book is set aside" ||
  fail "the cut-short book is not set aside"

# Step 2. The engine refuses the cut-short book and plays without it.
mkdir "$scratch/play"
cp "$disk/book.bin.damaged" "$scratch/play/book.bin"
rm -f "$disk/book.bin.damaged"
printf 'book book.bin\n' >"$scratch/play/quib.ini"
(cd "$scratch/play" && printf 'uci\nisready\nquit\n' | "$quib" >uci.txt)
grep -q "info string The opening book book.bin is damaged" "$scratch/play/uci.txt" &&
  pass "the engine refuses the cut-short book" || fail "the engine took the cut-short book"

# Step 3. Learning into a book on a read-only filesystem: a message, and the book as it was.
printf 'e2e4 e7e5 \n' >"$scratch/lines.pbk"
"$quib" "compilemb $scratch/lines.pbk $disk/learn.bin" >/dev/null
printf 'hash 1\nbook learn.bin\n' >"$disk/quib.ini"
sum=$(md5sum <"$disk/learn.bin")
mount -o remount,ro "$disk"
(cd "$disk" && printf 'new\nforce\nusermove e2e4\nusermove e7e5\nresult 0-1 {Black wins}\nquit\n' |
  "$quib" >"$scratch/learn.txt" 2>&1) || true
mount -o remount,rw "$disk"
grep -q "Could not write what this game taught into the book" "$scratch/learn.txt" &&
  pass "learning says it could not write" || fail "learning was silent about a failed write"
[ "$(md5sum <"$disk/learn.bin")" = "$sum" ] && pass "the book is as it was" || fail "the book changed"
rm -f "$disk/learn.bin" "$disk/quib.ini"

# Step 4. quib-tune's writers: records, networks, checkpoints, generator data.
"$tune" datagen --out "$scratch/data" --games 80 --nodes 200 --workers 2 \
  --openings tools/match/openings.pgn >/dev/null 2>&1
records=$scratch/data/positions.bin
[ "$(stat -c %s "$records")" -gt 65536 ] || fail "the generated records are too few for the check"
expect_failure "expand on a full disk" "$tune" expand --data "$records" --out "$disk/expanded.bin"
[ ! -e "$disk/expanded.bin" ] && pass "no expanded file left" || fail "a partial expanded file was left"
expect_failure "train on a full disk" "$tune" train --data "$records" --out "$disk/net" --epochs 2 --hidden 32
no_part_files "train"
rm -rf "${disk:?}"/*
head -c 100000 /dev/zero >"$disk/filler" 2>/dev/null || true
expect_failure "wdl output to a full disk" sh -c "\"$tune\" wdl \"$records\" >\"$disk/model.txt\""
rm -rf "${disk:?}"/*
expect_failure "datagen on a full disk" "$tune" datagen --out "$disk/gen" --games 400 --nodes 200 \
  --workers 2 --openings tools/match/openings.pgn
vouched=$(sed -n 's/^bytes //p' "$disk/gen/progress.txt")
[ "$(stat -c %s "$disk/gen/positions.bin")" = "$vouched" ] && pass "datagen's data ends where its progress says" ||
  fail "datagen's data holds more than its progress vouches for"
no_part_files "datagen"

echo
[ "$failures" -eq 0 ] && echo "full disk: every failed write failed" || echo "full disk: $failures checks failed" >&2
exit $((failures > 0))
