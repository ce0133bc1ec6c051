// The evaluation network's trainer: floating-point weights fitted to the
// self-play records (tune/marlin.h), written as the engine's quantised
// network file (eval/nnue.h).
//
// Target of a position, from the side to move's view:
//     (1 - wdl) * sigmoid(score / SCALE) + wdl * result (1 win, 0.5 draw, 0 loss)
// Prediction: sigmoid(output), the output being the network's score divided
// by SCALE; loss: the mean squared difference. Adam on mini-batches, the
// rate multiplied by LR_DROP every lrStep epochs, every weight clipped to
// +-CLIP after each step so that the quantised values fit. A tenth of the
// games (told apart by the fullmove number falling between two records) is
// held out for the validation loss. Shuffling is seeded per epoch, so a run
// resumed from its checkpoint goes on as it would have.
//
// The threads share each batch: the forward passes by records, the
// gradient by hidden units (each thread owns a slice of every row, so no
// two write the same value), Adam's step by weights. Every sum runs in the
// same order whatever the number of threads, which therefore changes
// nothing but the time.
//
// With `mirror`, each training record without a castling right is read
// mirrored left to right (files a and h swapped) in about half the epochs,
// drawn per record and epoch from the seed: without castling the rules
// are the same on both wings, so the mirrored position is worth the same
// and the data counts nearly twice. The held-out records are never
// mirrored. A network whose king buckets mirror sees both alike already.
//
// King buckets (`kings`): each perspective's inputs come from the bucket
// its own king's square names, mirrored (eval/nnue.h); the presets split
// the first ranks finely, where the king mostly stands.
//
// A run may start from the weights of an earlier network file (--init)
// rather than from random ones: a network trained on the data one machine
// made goes on learning from the next data set. Adam's moments start at
// zero, as in a fresh run.
//
// In DIR: checkpoint.bin (floats and Adam's moments after the last whole
// epoch), quib-EPOCH.nnue (the quantised network of each epoch), loss.csv
// and loss.svg (training and validation loss per epoch).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "eval/nnue.h"
#include "tune/compact.h"
#include "tune/marlin.h"

struct TrainOptions {
    std::string outDir;
    int32_t hidden = 256;
    int32_t buckets = 1;  // output buckets by the number of men (nnue::bucketOf)
    int32_t epochs = 30;
    int32_t batch = 16384;
    double lr = 0.001;
    int32_t lrStep = 10;  // epochs between two drops of the rate
    double wdl = 0.25;    // the result's share of the target
    int32_t threads = 2;
    uint64_t seed = 1;
    bool resume = false;
    std::string init;         // a network file whose weights the run starts from
    bool mirror = false;      // read half the training records mirrored left to right (see above)
    nnue::KingBuckets kings;  // the input buckets (eval/nnue.h); one unmirrored by default
};

// The king buckets a --king-buckets text names, mirrored: a preset by its
// number of buckets (1, 2, 4, 8 or 16; KING_BUCKET_PRESETS), or 32 numbers
// separated by commas, the buckets of the own king on files a to d of
// ranks 1 to 8 in turn (files e to h mirror them). False for anything else.
bool kingBucketsOf(std::string_view text, nnue::KingBuckets& kings);

// The floating-point network; input weights by feature and output
// weights by bucket, as in the file.
struct FloatNetwork {
    int32_t hidden = 0;
    int32_t buckets = 1;
    nnue::KingBuckets kings;
    std::vector<float> inputWeights, inputBias, outputWeights, outputBias;
};

struct EpochLoss {
    int32_t epoch;
    double train, validation;
};

// The input indices of a record, per perspective ([0] White's, [1]
// Black's) through the views its kings give, of the position mirrored left
// to right when asked; the side to move in `blackToMove`, and in
// `castling` whether a rook may still castle.
struct RecordFeatures {
    int32_t count = 0;
    uint16_t index[2][PACKED_MAX_MEN];
    bool blackToMove = false;
    bool castling = false;
};
RecordFeatures featuresOf(const PackedPosition& record, const nnue::KingBuckets& kings = {}, bool mirrored = false);

// The training target of a record, from the side to move's view.
float targetOf(const PackedPosition& record, double wdl);

// The network's output of a record, in centipawns from the side to move's view.
double floatScore(const FloatNetwork& net, const PackedPosition& record);

// The network rounded to the file's integers.
nnue::Network quantise(const FloatNetwork& net);

// Splits the records by game (a record whose fullmove number is below the
// one before starts the next game): one game in ten, drawn from the seed,
// goes to `heldOut`, the others to `training`. Returns the number of games.
uint64_t splitRecords(const std::vector<PackedPosition>& records, uint64_t seed, std::vector<size_t>& training,
                      std::vector<size_t>& heldOut);

// How well a static score predicts the records: the mean squared
// difference of the sigmoids to the record's score and to its result (the
// trainer's loss with --wdl 0 and 1), and the mean difference in centipawns.
struct Prediction {
    double scoreLoss = 0, resultLoss = 0, meanDifference = 0;
};

// The fitted evaluation and the network in use, each on the records the
// trainer holds out with the same seed: a network can be judged against
// the evaluation that scored its data before any match.
struct RecordCheck {
    uint64_t games = 0;
    size_t records = 0;
    Prediction fitted, network;
};
RecordCheck checkRecords(const std::vector<PackedPosition>& records, uint64_t seed);

// Trains on the records as the options say, reporting on `log`; returns
// the losses of the epochs run (empty on an error, which it reports).
std::vector<EpochLoss> trainNetwork(const TrainOptions& options, const std::vector<PackedPosition>& records,
                                    std::ostream& log, FloatNetwork* trained = nullptr);
