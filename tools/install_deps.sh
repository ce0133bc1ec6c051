#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, for the engine or for the tests:
#
#   tools/install_deps.sh engine   cmake, make, g++ and libfathom-dev (what tools/play.sh builds with)
#   tools/install_deps.sh tests    those, GoogleTest, clang with its fuzzer
#                                  runtime and clang-format (tools/test.sh,
#                                  tools/checks/fuzz.sh, tools/check_format.sh)
#   tools/install_deps.sh openbench  the engine's, and the Python 3 packages an
#                                  OpenBench server and its clients run on
#                                  (tools/openbench/loopback.py): Debian's, for
#                                  Debian's own python3 in /usr/bin
#
# As root it runs apt-get for the missing packages only; as anyone else it
# names them and the command to run, and fails.
set -euo pipefail
what=${1:-engine}
case $what in
  engine | tests | openbench) ;;
  *) echo "usage: $0 engine|tests|openbench" >&2; exit 2 ;;
esac

# The fuzzer runtime comes in a package of the clang's version: the one
# installed, or the one apt would install (Debian 12: 14).
clang_version() {
  local version=""
  if command -v clang++ >/dev/null; then
    version=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\)\..*/\1/p' | head -1)
  elif command -v apt-cache >/dev/null; then
    version=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9]*\)$/\1/p' | head -1)
  fi
  echo "${version:-14}"
}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/tbprobe.h ] || need+=(libfathom-dev)  # the Syzygy probing library the engine links
if [ "$what" = tests ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v clang++ >/dev/null || need+=(clang)
  command -v clang-format >/dev/null || need+=(clang-format)
  compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null ||
    need+=("libclang-rt-$(clang_version)-dev")
fi
if [ "$what" = openbench ]; then
  command -v git >/dev/null || need+=(git)
  [ -x /usr/bin/python3 ] || need+=(python3)
  for module in django scipy requests psutil cpuinfo; do
    /usr/bin/python3 -c "import $module" 2>/dev/null || need+=("python3-$module")
  done
fi
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "Quib ($what) needs these packages: ${need[*]}; install them with: sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi
echo "Installing ${need[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
