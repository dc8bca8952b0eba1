// Material configuration analysis and the per-thread material hash tables.
#include "material.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <type_traits>

namespace {

// Non-pawn material of both sides at and above which the game is all middlegame, and at
// and below which it is all endgame.
const Value MidgameLimit = Value(15581);
const Value EndgameLimit = Value(3998);

// Space matters while more non-pawn material than this remains.
const Value SpaceMaterialLimit = Value(11755);

// A second rook, and a queen beside a rook, are worth less than their material.
const int RedundantRookPenalty = 554;
const int RedundantQueenPenalty = 320;

// The imbalance polynomial counts in units this much finer than a Value.
const int ImbalanceGrain = 16;

// Without pawns, a lead of at most a bishop with at least a rook is scaled by the number
// of bishops (none, one, two); with more bishops it is not scaled.
const int NoPawnsScaleByBishops[3] = {6, 12, 32};

// Polynomial material imbalance coefficients, indexed bishop pair, pawn,
// knight, bishop, rook, queen; the quadratic tables are read below the
// diagonal only.
const int LinearCoefficients[6] = {1617, -162, -1172, -190, 105, 26};

const int QuadraticCoefficientsSameColor[6][6] = {
    {7, 0, 0, 0, 0, 0},          // bishop pair
    {39, 2, 0, 0, 0, 0},         // pawn
    {35, 271, -4, 0, 0, 0},      // knight
    {7, 25, 4, 7, 0, 0},         // bishop
    {-27, -2, 46, 100, 56, 0},   // rook
    {58, 29, 83, 148, -3, -25},  // queen
};

const int QuadraticCoefficientsOppositeColor[6][6] = {
    {41, 0, 0, 0, 0, 0},          // bishop pair
    {37, 41, 0, 0, 0, 0},         // pawn
    {10, 62, 41, 0, 0, 0},        // knight
    {57, 64, 39, 41, 0, 0},       // bishop
    {50, 40, 23, -22, 41, 0},     // rook
    {106, 101, 3, 151, 171, 41},  // queen
};

// Without pawns a small material edge rarely wins: scale colour c's advantage down.
void scale_without_pawns(const Position& pos, Color c, MaterialInfo* mi) {
  const Color them = opposite_color(c);
  if (pos.piece_count(c, PAWN) || pos.non_pawn_material(c) - pos.non_pawn_material(them) > BishopValueMidgame)
    return;
  if (pos.non_pawn_material(c) == pos.non_pawn_material(them) || pos.non_pawn_material(c) < RookValueMidgame)
    mi->scale[c] = uint8_t(SCALE_FACTOR_ZERO);
  else {
    const int bishops = pos.piece_count(c, BISHOP);
    mi->scale[c] = uint8_t(bishops <= 2 ? NoPawnsScaleByBishops[bishops] : SCALE_FACTOR_NORMAL);
  }
}

// Second-degree polynomial in the piece counts, from colour c's view, plus
// the penalty for redundant major pieces.
int imbalance(const Position& pos, Color c) {
  const Color them = opposite_color(c);
  const int ours[6] = {pos.piece_count(c, BISHOP) > 1, pos.piece_count(c, PAWN), pos.piece_count(c, KNIGHT),
                       pos.piece_count(c, BISHOP),     pos.piece_count(c, ROOK), pos.piece_count(c, QUEEN)};
  const int theirs[6] = {pos.piece_count(them, BISHOP) > 1, pos.piece_count(them, PAWN),
                         pos.piece_count(them, KNIGHT),     pos.piece_count(them, BISHOP),
                         pos.piece_count(them, ROOK),       pos.piece_count(them, QUEEN)};
  int value = 0;
  if (ours[4])
    value -= RedundantRookPenalty * (ours[4] - 1) + RedundantQueenPenalty * ours[5];

  for (int i = 0; i < 6; i++) {
    if (!ours[i])
      continue;
    int v = LinearCoefficients[i];
    for (int j = 0; j <= i; j++)
      v += QuadraticCoefficientsSameColor[i][j] * ours[j] +
           QuadraticCoefficientsOppositeColor[i][j] * theirs[j];
    value += ours[i] * v;
  }
  return value;
}

}  // namespace

// Made with calloc, as the pawn table is: the system's new pages come zeroed, so a table costs
// nothing to make and its untouched slots no memory.
MaterialInfoTable::MaterialInfoTable() {
  static_assert(std::is_trivial_v<MaterialInfo>, "zeroed memory is a table of empty slots");
  entries = static_cast<MaterialInfo*>(std::calloc(Size, sizeof(MaterialInfo)));
  funcs = new (std::nothrow) EndgameFunctions();
  if (!entries || !funcs) {
    std::cerr << "Failed to allocate " << Size * sizeof(MaterialInfo) << " bytes for material hash table."
              << std::endl;
    std::exit(EXIT_FAILURE);
  }
  // A zeroed slot 0 would pass for two bare kings (key 0) before it is
  // ever computed; key 1 can never be looked up in slot 0.
  entries[0].key = 1;
}

MaterialInfoTable::~MaterialInfoTable() {
  delete funcs;
  std::free(entries);
}

Phase MaterialInfoTable::game_phase(const Position& pos) {
  const Value npm = pos.non_pawn_material(WHITE) + pos.non_pawn_material(BLACK);
  if (npm >= MidgameLimit)
    return PHASE_MIDGAME;
  if (npm <= EndgameLimit)
    return PHASE_ENDGAME;
  return Phase(((npm - EndgameLimit) * int(PHASE_MIDGAME)) / (MidgameLimit - EndgameLimit));
}

MaterialInfo* MaterialInfoTable::compute_entry(const Position& pos, Key key, MaterialInfo* mi) {
  std::memset(static_cast<void*>(mi), 0, sizeof(MaterialInfo));
  mi->scale[WHITE] = mi->scale[BLACK] = uint8_t(SCALE_FACTOR_NORMAL);
  mi->key = key;
  mi->phase = game_phase(pos);

  // A specialised evaluation replaces everything else.
  const EndgameFunctions::EFMap& evaluators = funcs->get<EndgameFunctionBase<Value>>();
  const auto ef = evaluators.find(key);
  if (ef != evaluators.end() && ef->second) {
    mi->evaluator = ef->second;
    return mi;
  }

  const Value npmW = pos.non_pawn_material(WHITE), npmB = pos.non_pawn_material(BLACK);

  // Mating material against a bare king.
  if (npmB == VALUE_ZERO && !pos.piece_count(BLACK, PAWN) && npmW >= RookValueMidgame) {
    mi->evaluator = &EvaluateKXK[WHITE];
    return mi;
  }
  if (npmW == VALUE_ZERO && !pos.piece_count(WHITE, PAWN) && npmB >= RookValueMidgame) {
    mi->evaluator = &EvaluateKXK[BLACK];
    return mi;
  }

  // Only minor pieces, at most two a side: a draw.
  if (!pos.pieces(PAWN) && !pos.pieces(ROOK) && !pos.pieces(QUEEN) &&
      pos.piece_count(WHITE, KNIGHT) + pos.piece_count(WHITE, BISHOP) <= 2 &&
      pos.piece_count(BLACK, KNIGHT) + pos.piece_count(BLACK, BISHOP) <= 2) {
    mi->evaluator = &EvaluateKmmKm[WHITE];
    return mi;
  }

  const EndgameFunctions::SFMap& scalers = funcs->get<EndgameFunctionBase<ScaleFactor>>();
  const auto sf = scalers.find(key);
  if (sf != scalers.end() && sf->second) {
    mi->scaler[sf->second->strong_side()] = sf->second;
    return mi;
  }

  // Generic scaling functions, by the shape of the material.
  if (npmW == BishopValueMidgame && pos.piece_count(WHITE, BISHOP) == 1 && pos.piece_count(WHITE, PAWN) >= 1)
    mi->scaler[WHITE] = &ScaleKBPsK[WHITE];
  if (npmB == BishopValueMidgame && pos.piece_count(BLACK, BISHOP) == 1 && pos.piece_count(BLACK, PAWN) >= 1)
    mi->scaler[BLACK] = &ScaleKBPsK[BLACK];

  if (!pos.piece_count(WHITE, PAWN) && npmW == QueenValueMidgame && pos.piece_count(WHITE, QUEEN) == 1 &&
      pos.piece_count(BLACK, ROOK) == 1 && pos.piece_count(BLACK, PAWN) >= 1)
    mi->scaler[WHITE] = &ScaleKQKRPs[WHITE];
  else if (!pos.piece_count(BLACK, PAWN) && npmB == QueenValueMidgame && pos.piece_count(BLACK, QUEEN) == 1 &&
           pos.piece_count(WHITE, ROOK) == 1 && pos.piece_count(WHITE, PAWN) >= 1)
    mi->scaler[BLACK] = &ScaleKQKRPs[BLACK];

  if (npmW + npmB == VALUE_ZERO) {
    if (!pos.piece_count(BLACK, PAWN))
      mi->scaler[WHITE] = &ScaleKPsK[WHITE];
    else if (!pos.piece_count(WHITE, PAWN))
      mi->scaler[BLACK] = &ScaleKPsK[BLACK];
    else if (pos.piece_count(WHITE, PAWN) == 1 && pos.piece_count(BLACK, PAWN) == 1) {
      mi->scaler[WHITE] = &ScaleKPKP[WHITE];
      mi->scaler[BLACK] = &ScaleKPKP[BLACK];
    }
  }

  // Space matters while enough pieces remain, more so with many minors.
  if (npmW + npmB > SpaceMaterialLimit) {
    const int minors = pos.piece_count(WHITE, KNIGHT) + pos.piece_count(BLACK, KNIGHT) +
                       pos.piece_count(WHITE, BISHOP) + pos.piece_count(BLACK, BISHOP);
    mi->spaceFactor = minors * minors;
  }

  scale_without_pawns(pos, WHITE, mi);
  scale_without_pawns(pos, BLACK, mi);
  mi->imbalance = int16_t((imbalance(pos, WHITE) - imbalance(pos, BLACK)) / ImbalanceGrain);
  return mi;
}
