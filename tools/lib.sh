# Shell functions the scripts share. Source it, from any folder:
#
#   . "$(dirname "$0")/../lib.sh"      # from a script in tools/match/ and the like
#
# It sets no options and changes no folder.

# The repository's root, whichever folder the caller runs in.
QUIB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Prints the full path of the tournament manager fastchess: the file that
# FASTCHESS names when it is set, else the fastchess on PATH, else the one
# beside the checkout (../shared/bin/fastchess). Otherwise says in one line
# on the error output what is missing and where it comes from, and fails:
#
#   fastchess=$(find_fastchess) || exit 1
#
# An explicit FASTCHESS wins over PATH, so that another build can be tried
# without touching PATH; one that names no program is an error, not a
# reason to fall back on another fastchess.
find_fastchess() {
  local found
  if [ -n "${FASTCHESS:-}" ]; then
    if [ -x "$FASTCHESS" ] && [ ! -d "$FASTCHESS" ]; then
      realpath "$FASTCHESS"
      return 0
    fi
    echo "fastchess not found: FASTCHESS=$FASTCHESS is not a program (unset it to look on PATH and in ../shared/bin)" >&2
    return 1
  fi
  if found=$(command -v fastchess); then
    realpath "$found"
    return 0
  fi
  found=$QUIB_ROOT/../shared/bin/fastchess
  if [ -x "$found" ]; then
    realpath "$found"
    return 0
  fi
  echo "fastchess not found on PATH, in FASTCHESS or at $(realpath -m "$found"): build it from https://github.com/Disservin/fastchess and put it on PATH or name it in FASTCHESS" >&2
  return 1
}
