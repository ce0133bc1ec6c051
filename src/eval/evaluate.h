// Placeholder until the evaluation lands.
#pragma once
#include <cstdint>
int32_t Evaluate();
