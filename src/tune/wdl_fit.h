// Fitting the win/draw/loss model (search/wdl.h) to the engine's own games.
//
// The data are the self-play records the network trainer reads (32-byte
// "marlinformat" records: the board, the search's score from White's view,
// the game's result). Each record gives a sample: the material on its board,
// White's score and White's result. The model's cubic coefficients are
// fitted by maximum likelihood: the mean of -log P(the game's result) over
// the samples is lowered by damped Newton steps (Levenberg-Marquardt; the
// cubic's coefficients are too entangled for plain gradient descent). Records whose score is a mate, or beyond
// WDL_FIT_SCORE_LIMIT, say nothing about the curve and are left out.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "search/wdl.h"
#include "tune/marlin.h"

constexpr int WDL_RECORD_BYTES = 32;
constexpr int WDL_FIT_SCORE_LIMIT = 2000;  // centipawns

enum class WdlResult : uint8_t { Loss, Draw, Win };  // White's, as the record's byte has it

struct WdlSample {
    int16_t score;     // centipawns, White's view
    uint8_t material;  // both sides: pawn 1, minor 3, rook 5, queen 9
    WdlResult result;
};

// The sample of one record; false when the record is none (a result byte
// beyond 2) or its score is left out.
bool sampleOfRecord(const uint8_t* record, WdlSample& sample);

// The samples of the records; `skipped` counts the records left out.
void addWdlSamples(const std::vector<PackedPosition>& records, std::vector<WdlSample>& samples, int64_t& skipped);

// The mean of -log P(result) over the samples: the fit's error.
double wdlLoss(const std::vector<WdlSample>& samples, const WdlModel& model);

// The model fitted to the samples from `start`, in `steps` Newton steps at most.
WdlModel fitWdl(const std::vector<WdlSample>& samples, WdlModel start, int steps);

// The model as the C++ initialiser search/wdl.cpp holds.
void writeWdlModel(std::ostream& out, const WdlModel& model);

// `quib-tune wdl FILE...`: reads the records of the files (either form:
// tune/compact.h), fits the model
// from the one built in (the last tenth of the samples held out), reports
// the counts and the errors on standard error and writes the model's
// source on standard output. Returns the exit code.
int runWdlFit(int fileCount, char** files);
