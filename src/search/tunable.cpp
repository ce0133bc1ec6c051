/*
 * Prints the tunables from their one list and, after a change, has the reductions derived from
 * them rebuilt.
 */
#include "search/tunable.h"

#include <ostream>

#include "search/modern.h"

namespace tunable {

void writeSpsaInput(std::ostream& out) {
    for (const Tunable& t : Tunables) {
        int32_t value = t.current ? *t.current : t.value;
        // At its default the first line reads "RFP_MAX_DEPTH, int, 6, 1, 12, 1, 0.002".
        out << t.name << ", int, " << value << ", " << t.min << ", " << t.max << ", " << t.step << ", "
            << SPSA_LEARNING_RATE << "\n";
    }
}

void tunablesChanged() { initReductions(); }

}  // namespace tunable
