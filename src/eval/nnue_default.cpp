// The default network, built into the binary from src/eval/default.nnue by
// the assembler (CMake passes the file's path and rebuilds this object when
// the file changes), so that no network file has to travel with the engine.
#include <cstdint>
#include <span>

#include "eval/nnue.h"

#ifndef QUIB_DEFAULT_NETWORK
#error "QUIB_DEFAULT_NETWORK must name the default network file"
#endif

asm(".section .rodata\n"
    ".balign 64\n"
    ".global quibDefaultNetwork\n"
    "quibDefaultNetwork:\n"
    ".incbin \"" QUIB_DEFAULT_NETWORK
    "\"\n"
    ".global quibDefaultNetworkEnd\n"
    "quibDefaultNetworkEnd:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const uint8_t quibDefaultNetwork[];
extern "C" const uint8_t quibDefaultNetworkEnd[];

namespace nnue {

std::span<const uint8_t> builtinNetworkBytes() {
    return {quibDefaultNetwork, static_cast<size_t>(quibDefaultNetworkEnd - quibDefaultNetwork)};
}

}  // namespace nnue
