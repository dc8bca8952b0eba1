// Static evaluation: the driver, piece activity and threats, king safety, passed and
// unstoppable pawns, space, the weights taken from the UCI options, and the tables
// that one thread's evaluations keep.
#ifndef VELTRANE_EVALUATE_H
#define VELTRANE_EVALUATE_H

#include <string>

#include "material.h"
#include "pawns.h"
#include "types.h"

class Position;

struct EvalWeights;

// Scratch record of one evaluation, filled term by term.
struct EvalInfo {
  const EvalWeights* weights;
  PawnInfo* pawnInfo;
  Bitboard attackMap[2][8];  // [c][pt]: squares attacked by c's pieces of kind pt; [c][0] the union
  Bitboard kingRing[2];  // [c]: squares near the enemy king where c's attacks count; empty if c can't attack
  int ringAttackers[2];  // c's pieces attacking kingRing[c] (pawns count half)
  int ringAttackWeight[2];  // sum of the attack weights of those pieces
  int adjacentAttacks[2];   // c's attacks on squares next to the enemy king, counted per square
};

// The terms of one evaluation, unweighted and each from its own side's point of view, and the total.
struct EvalTrace {
  Score pieces[2];  // outposts, pawn threats, seventh rank, open files, trapped pieces
  Score mobility[2];
  Score king[2];  // shelter minus danger
  Score threats[2];
  Score passedPawns[2];
  Score unstoppable;  // White's point of view
  int space[2];       // safe squares, before the space factor
  Score total;        // the weighted sum the phase blend starts from (White's view)
  ScaleFactor scale;
  Phase phase;
  Value margins[2];
};

// Indices into EvalWeights::weight. The king weights follow the side at the root of the search, not a colour.
enum EvalWeight {
  WEIGHT_MOBILITY,
  WEIGHT_PAWN_STRUCTURE,
  WEIGHT_PASSED_PAWNS,
  WEIGHT_SPACE,
  WEIGHT_OWN_KING_DANGER,       // the danger to the root side's king ("Cowardice")
  WEIGHT_OPPONENT_KING_DANGER,  // the danger to the other king ("Aggressiveness")
  EVAL_WEIGHT_COUNT
};

extern const Score WeightsInternal[EVAL_WEIGHT_COUNT];  // the engine's own weight of each term

// The weights an evaluation applies: the engine's own scaled by the options, the king weights those
// of the side at the root of the search, and the danger table they give. A search reads them once.
struct EvalWeights {
  Score weight[EVAL_WEIGHT_COUNT];
  int mgWeight[EVAL_WEIGHT_COUNT];  // the halves of weight[], taken apart once rather than per evaluation
  int egWeight[EVAL_WEIGHT_COUNT];
  Score kingDanger[2][128];  // [c][attack units]: danger to c's king, middlegame half only
};

// What one thread's evaluations remember: its own pawn and material tables, which no other
// thread reads or writes.
struct EvalTables {
  PawnInfoTable pawns;
  MaterialInfoTable material;
};

// Evaluation from the side to move's view, within -29799...29799; `margin` receives that
// side's king-danger margin (0 when a specialised endgame function decides).
Value evaluate(const Position& pos, Value& margin, const EvalWeights& w, EvalTables& tables);

// The same evaluation, recording its terms; the trace is left untouched when a specialised
// endgame function decides.
Value evaluate_with_trace(const Position& pos, Value& margin, EvalTrace& trace, const EvalWeights& w,
                          EvalTables& tables);

// The weights the options give; `us` moves at the root of the search.
EvalWeights evaluation_weights(Color us);

// The internal weight `w` scaled by two percentages (middlegame, endgame), as the options give them.
Score scaled_weight(int mgPercent, int egPercent, Score w);

// Each half of `v` multiplied by the same half of `w` / 256, truncating toward zero.
Score apply_weight(Score v, Score w);

// Scale factor for the endgame half `eg` of the score: the material entry's, reduced for
// opposite-coloured bishops.
ScaleFactor endgame_scale_factor(const Position& pos, MaterialInfo* mi, Value eg);

// Blends the halves of `v` by phase `ph` with the endgame half scaled by `sf`, then rounds
// down to a multiple of 8. White's point of view.
Value interpolate(Score v, Phase ph, ScaleFactor sf);

// The "eval" command: the incremental score and the full evaluation of `pos` with the weights
// that a search from it would read.
void print_evaluation(const Position& pos);

#endif  // VELTRANE_EVALUATE_H
