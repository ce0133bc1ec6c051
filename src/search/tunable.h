// The modern style's tunable constants, each declared once, here, with its
// default, the range a tuner may move it in and the step it should try it
// by: the search's margins, reductions and depths, the history bonus, the
// correction's weights, the root's aspiration window, the table's age
// margin and the time manager's factors. Fractions are whole hundredths or
// thousandths, as their comments say.
//
// In the normal build each is a compile-time constant. The tuning build
// (CMake option QUIB_TUNABLE, preset "tunable") makes each a variable: the
// option table (shell/options.cpp) adds a UCI spin option of the same name
// and range for every entry of Tunables, and the "spsa" command prints the
// list in the form OpenBench's SPSA tuner reads (writeSpsaInput).
#pragma once

#include <cstdint>
#include <iosfwd>

// X(name, default, min, max, step)
// clang-format off
#define QUIB_TUNABLES(X)                                                                                               \
    /* The modern search's node pruning. */                                                                            \
    X(RFP_MAX_DEPTH, 6, 1, 12, 1)               /* reverse futility up to this depth... */                             \
    X(RFP_MARGIN, 66, 20, 200, 8)               /* ...when the static score beats beta by this a ply */                \
    X(NULL_MOVE_MIN_DEPTH, 2, 1, 8, 1)          /* the null move from this depth on, */                                \
    X(NULL_MOVE_REDUCTION, 4, 1, 6, 1)          /* searched at least this much shallower... */                         \
    X(NULL_MOVE_DEPTH_DIVISOR, 3, 1, 8, 1)      /* ...and a ply more per this much depth... */                         \
    X(NULL_MOVE_EVAL_STEP, 203, 50, 400, 20)    /* ...and per this much the static score stands above beta, */         \
    X(NULL_MOVE_MAX_EVAL_PLIES, 4, 0, 6, 1)     /* ...by at most this many plies */                                    \
    X(PROBCUT_MIN_DEPTH, 5, 3, 10, 1)           /* ProbCut from this depth on: a capture whose search, */              \
    X(PROBCUT_REDUCTION, 4, 2, 6, 1)            /* this much shallower, beats beta... */                               \
    X(PROBCUT_MARGIN, 200, 50, 400, 15)         /* ...by this... */                                                    \
    X(PROBCUT_IMPROVING, 49, 0, 150, 8)         /* ...less this when improving, cuts the node */                       \
    X(IIR_MIN_DEPTH, 4, 2, 10, 1)               /* nodes without a table move this deep are reduced */                 \
    /* Singular extensions. */                                                                                         \
    X(SINGULAR_MIN_DEPTH, 8, 4, 14, 1)          /* a table move is tested for singularity this deep... */              \
    X(SINGULAR_TABLE_PLIES, 2, 1, 6, 1)         /* ...when its entry is at most this much shallower... */              \
    X(SINGULAR_MARGIN_PER_PLY, 2, 1, 8, 1)      /* ...against its score less this a ply... */                          \
    X(SINGULAR_MAX_ROOT_DEPTHS, 1, 1, 4, 1)     /* ...within this many times the root's depth of the root */           \
    /* Late moves. */                                                                                                  \
    X(LMP_MAX_DEPTH, 8, 1, 16, 1)               /* late-move pruning up to this depth... */                            \
    X(LMP_BASE, 3, 0, 12, 1)                    /* ...after this + depth^2 quiet moves */                              \
    X(FUTILITY_MAX_DEPTH, 6, 1, 12, 1)          /* futility pruning of quiet moves up to this depth... */              \
    X(FUTILITY_BASE, 97, 0, 300, 12)            /* ...when the static score plus this... */                            \
    X(FUTILITY_PER_PLY, 97, 20, 250, 8)         /* ...and this a ply cannot reach alpha */                             \
    X(HISTORY_PRUNING_MAX_DEPTH, 3, 0, 8, 1)    /* quiet moves are pruned up to this depth... */                       \
    X(HISTORY_PRUNING_PER_PLY, 3153, 500, 8000, 250) /* ...when their history is below minus this a ply */             \
    X(SEE_MAX_DEPTH, 5, 1, 12, 1)               /* losing exchanges are pruned up to this depth: */                    \
    X(SEE_QUIET_MARGIN, 40, 5, 150, 5)          /* quiet moves losing more than this x depth^2, */                     \
    X(SEE_CAPTURE_MARGIN, 95, 20, 300, 10)      /* captures losing more than this x depth */                           \
    X(LMR_MIN_MOVES, 2, 1, 6, 1)                /* moves searched before reductions start */                           \
    X(LMR_MIN_DEPTH, 2, 1, 6, 1)                /* the least depth a move is reduced at */                             \
    X(LMR_QUIET_BASE, 76, 0, 200, 8)            /* reductions, in hundredths: base + ln(depth) ln(moves) / */          \
    X(LMR_QUIET_DIVISOR, 212, 100, 500, 15)     /* divisor for quiet moves, */                                         \
    X(LMR_NOISY_BASE, 18, -100, 200, 8)         /* and for captures, reduced less */                                   \
    X(LMR_NOISY_DIVISOR, 334, 100, 600, 20)                                                                            \
    X(LMR_HISTORY_PER_PLY, 7761, 2000, 20000, 500) /* history and continuations that take a ply off */                 \
    X(QUIESCE_SEE_FLOOR, -53, -200, 0, 8)       /* the capture search skips captures losing this much */               \
    /* The history and the correction of the static score. */                                                          \
    X(HISTORY_BONUS_PER_PLY2, 16, 4, 64, 2)     /* a cutoff's history bonus: this x depth^2... */                      \
    X(MAX_HISTORY_BONUS, 1626, 400, 4000, 120)  /* ...up to this */                                                    \
    X(CORRECTION_MAX_WEIGHT, 17, 1, 64, 2)      /* a result moves a correction by min(depth + 1, this) / 256 */        \
    X(CORRECTION_LIMIT, 66, 16, 256, 8)         /* ...of the way, and corrections stay within this (cp) */             \
    X(PAWN_CORRECTION_WEIGHT, 2, 1, 8, 1)       /* the corrected score weighs the pawn table this much... */           \
    X(PIECE_CORRECTION_WEIGHT, 2, 0, 8, 1)      /* ...and each colour's other men this much */                         \
    /* The root, the table and the clock. */                                                                           \
    X(ASPIRATION_MIN_ITERATION, 6, 1, 10, 1)    /* earlier iterations are cheap: full window */                        \
    X(ASPIRATION_DELTA, 23, 5, 100, 4)          /* the first window's half width */                                    \
    X(ASPIRATION_MAX_DELTA, 595, 100, 2000, 50) /* wider than this: open on that side */                               \
    X(AGE_DEPTH_MARGIN, 3, 0, 6, 1)             /* an entry of this search this much deeper stays */                   \
    X(SUDDEN_DEATH_MOVES, 30, 10, 60, 2)        /* the moves a sudden-death clock is spread over */                    \
    X(INCREMENT_PERCENT, 75, 0, 100, 5)         /* the share of the increment the soft limit adds */                   \
    X(HARD_PER_SOFT, 4, 2, 8, 1)                /* the hard limit, in soft limits */                                   \
    X(SOFT_SCALE_CHANGED, 1230, 300, 2000, 50)  /* the soft limit, in thousandths, after 0, 1, 2, and 3 */             \
    X(SOFT_SCALE_STABLE_1, 1026, 300, 2000, 50) /* or more iterations with the same best move, */                      \
    X(SOFT_SCALE_STABLE_2, 853, 300, 2000, 50)                                                                         \
    X(SOFT_SCALE_STABLE_3, 715, 300, 2000, 50)                                                                         \
    X(SOFT_SCALE_PER_CHANGE, 317, 0, 1000, 30)  /* each change of the best move adds this (thousandths) */             \
    X(SOFT_SCALE_MAX_CHANGES, 4, 0, 8, 1)       /* ...up to this many changes */
// clang-format on

namespace tunable {

#ifdef QUIB_TUNABLE
#define QUIB_DECLARE_TUNABLE(name, value, min, max, step) inline int32_t name = value;
#define QUIB_TUNABLE_VARIABLE(name) &name
#else
#define QUIB_DECLARE_TUNABLE(name, value, min, max, step) inline constexpr int32_t name = value;
#define QUIB_TUNABLE_VARIABLE(name) nullptr
#endif
QUIB_TUNABLES(QUIB_DECLARE_TUNABLE)

struct Tunable {
    const char* name;
    int32_t value, min, max, step;  // the default, its range and the tuner's step
    int32_t* current;               // the tuning build's variable; null in the normal build
};

#define QUIB_TUNABLE_ENTRY(name, value, min, max, step) {#name, value, min, max, step, QUIB_TUNABLE_VARIABLE(name)},
inline constexpr Tunable Tunables[] = {QUIB_TUNABLES(QUIB_TUNABLE_ENTRY)};
#undef QUIB_TUNABLE_ENTRY
#undef QUIB_DECLARE_TUNABLE
#undef QUIB_TUNABLE_VARIABLE

// True when every default lies in its range and every step is positive.
constexpr bool rangesHold() {
    for (const Tunable& t : Tunables)
        if (t.value < t.min || t.value > t.max || t.step <= 0) return false;
    return true;
}
static_assert(rangesHold(), "a tunable's default lies outside its range");

// The learning rate (OpenBench's R_end) every parameter line carries.
constexpr double SPSA_LEARNING_RATE = 0.002;

// True in the tuning build, whose constants the options set.
#ifdef QUIB_TUNABLE
constexpr bool TUNING_BUILD = true;
#else
constexpr bool TUNING_BUILD = false;
#endif

// One line per tunable, "name, int, value, min, max, step, rate", as
// OpenBench's SPSA form takes them (its current value in the tuning build).
void writeSpsaInput(std::ostream& out);

// After a tunable changed: rebuilds what is computed from them (the table
// of late-move reductions).
void tunablesChanged();

}  // namespace tunable
