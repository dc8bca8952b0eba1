// Pawn structure analysis and the per-thread pawn hash tables.
#include "pawns.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <type_traits>

namespace {

#define S(mg, eg) make_score(mg, eg)

// Penalties are indexed by [opposed][file].
const Score DoubledPawnPenalty[2][8] = {
    {S(13, 43), S(20, 48), S(23, 48), S(23, 48), S(23, 48), S(23, 48), S(20, 48), S(13, 43)},
    {S(13, 43), S(20, 48), S(23, 48), S(23, 48), S(23, 48), S(23, 48), S(20, 48), S(13, 43)}};

const Score IsolatedPawnPenalty[2][8] = {
    {S(37, 45), S(54, 52), S(60, 52), S(60, 52), S(60, 52), S(60, 52), S(54, 52), S(37, 45)},
    {S(25, 30), S(36, 35), S(40, 35), S(40, 35), S(40, 35), S(40, 35), S(36, 35), S(25, 30)}};

const Score BackwardPawnPenalty[2][8] = {
    {S(30, 42), S(43, 46), S(49, 46), S(49, 46), S(49, 46), S(49, 46), S(43, 46), S(30, 42)},
    {S(20, 28), S(29, 31), S(33, 31), S(33, 31), S(33, 31), S(33, 31), S(29, 31), S(20, 28)}};

const Score ChainBonus[8] = {S(11, -1), S(13, -1), S(13, -1), S(14, -1),
                             S(14, -1), S(13, -1), S(13, -1), S(11, -1)};

// Indexed by relative rank.
const Score CandidateBonus[8] = {S(0, 0),   S(6, 13),   S(6, 13), S(14, 29),
                                 S(34, 68), S(83, 166), S(0, 0),  S(0, 0)};

#undef S

}  // namespace

// Made with calloc: the system's new pages come zeroed, so no slot is touched before the thread
// that owns the table looks it up, and a search's thread tables cost nothing to make. One line
// more than the entries lets the table start on a line boundary.
PawnInfoTable::PawnInfoTable() {
  static_assert(std::is_trivial_v<PawnInfo>, "zeroed memory is a table of empty slots");
  memory = std::calloc(Size * sizeof(PawnInfo) + CACHE_LINE_SIZE, 1);
  const uintptr_t address = reinterpret_cast<uintptr_t>(memory);
  entries = reinterpret_cast<PawnInfo*>((address + CACHE_LINE_SIZE - 1) & ~uintptr_t(CACHE_LINE_SIZE - 1));
  if (!memory) {
    std::cerr << "Failed to allocate " << Size * sizeof(PawnInfo) << " bytes for pawn hash table."
              << std::endl;
    std::exit(EXIT_FAILURE);
  }
  // A zeroed slot 0 would pass for the structure without pawns (key 0)
  // before it is ever computed; key 1 can never be looked up in slot 0.
  entries[0].key = 1;
}

PawnInfoTable::~PawnInfoTable() { std::free(memory); }

PawnInfo* PawnInfoTable::compute_entry(const Position& pos, Key key, PawnInfo* pi) const {
  std::memset(static_cast<void*>(pi), 0, sizeof(PawnInfo));
  pi->halfOpen[WHITE] = pi->halfOpen[BLACK] = 0xFF;
  pi->shelterSquare[WHITE] = pi->shelterSquare[BLACK] = SQ_NONE;
  pi->key = key;

  const Bitboard whitePawns = pos.pieces(PAWN, WHITE);
  const Bitboard blackPawns = pos.pieces(PAWN, BLACK);
  pi->attacks[WHITE] = shift_bb<DELTA_NW>(whitePawns) | shift_bb<DELTA_NE>(whitePawns);
  pi->attacks[BLACK] = shift_bb<DELTA_SW>(blackPawns) | shift_bb<DELTA_SE>(blackPawns);

  pi->score = evaluate_pawns<WHITE>(pos, whitePawns, blackPawns, pi) -
              evaluate_pawns<BLACK>(pos, blackPawns, whitePawns, pi);
  return pi;
}

template <Color Us>
Score PawnInfoTable::evaluate_pawns(const Position& pos, Bitboard ourPawns, Bitboard theirPawns,
                                    PawnInfo* pi) const {
  constexpr Color Them = opposite_color(Us);
  constexpr Piece OurPawn = piece_of_color_and_type(Us, PAWN);
  const Bitboard allPawns = ourPawns | theirPawns;
  Score value = SCORE_ZERO;

  for (int i = 0; i < pos.piece_count(Us, PAWN); i++) {
    const Square s = pos.piece_list(Us, PAWN, i);
    const File f = square_file(s);
    const Rank r = square_rank(s);

    pi->halfOpen[Us] &= uint8_t(~(1 << f));

    const bool passed = !(theirPawns & PassedPawnMask[Us][s]);
    const bool doubled = ourPawns & SquaresInFrontMask[Us][s];
    const bool opposed = theirPawns & SquaresInFrontMask[Us][s];
    const bool isolated = !(ourPawns & NeighboringFilesBB[f]);
    const Bitboard ownAndRearRank = RankBB[r] | shift_bb<pawn_push(Them)>(RankBB[r]);
    const bool chain = ourPawns & NeighboringFilesBB[f] & ownAndRearRank;

    // Backward: no friendly pawn can come to its support, and the way
    // forward to one is barred by an enemy pawn. Walking forward ends:
    // a pawn neither isolated nor in a chain nor supported from behind has
    // a friendly pawn ahead on a neighbouring file.
    bool backward = false;
    if (!(passed || isolated || chain || (ourPawns & AttackSpanMask[Them][s]) ||
          (StepAttackBB[OurPawn][s] & theirPawns))) {
      Bitboard b = StepAttackBB[OurPawn][s];
      while (!(b & allPawns))
        b = shift_bb<pawn_push(Us)>(b);
      backward = (b | shift_bb<pawn_push(Us)>(b)) & theirPawns;
    }

    // Candidate: an unopposed pawn whose supporters on the neighbouring
    // files outnumber or match the enemy pawns ahead on them.
    bool candidate = false;
    if (!opposed && !passed) {
      const Bitboard supporters = ourPawns & AttackSpanMask[Them][s + pawn_push(Us)];
      candidate = supporters &&
                  count_1s<CNT_MAX15>(supporters) >= count_1s<CNT_MAX15>(theirPawns & AttackSpanMask[Us][s]);
    }

    if (passed && !doubled)
      pi->passed[Us] |= SetMaskBB[s];

    const int o = opposed ? 1 : 0;
    if (isolated)
      value -= IsolatedPawnPenalty[o][f];
    if (doubled)
      value -= DoubledPawnPenalty[o][f];
    if (backward)
      value -= BackwardPawnPenalty[o][f];
    if (chain)
      value += ChainBonus[f];
    if (candidate)
      value += CandidateBonus[relative_rank(Us, s)];
  }
  return value;
}

// Pawns on the king's file and its neighbours, one to three ranks in front,
// weighted by nearness; a king that has left its own half gets none.
Score PawnInfo::update_shelter(Color c, const Position& pos, Square ksq) {
  int value = 0;
  if (relative_rank(c, ksq) <= RANK_4) {
    const Bitboard pawns = pos.pieces(PAWN, c) & ThisAndNeighboringFilesBB[square_file(ksq)];
    const int r = square_rank(ksq);
    const int step = (c == WHITE ? 1 : -1);
    for (int i = 1, weight = 64; i <= 3; i++, weight /= 2)
      value += weight * BitCount8Bit[(pawns >> (8 * (r + i * step))) & 0xFF];
  }
  shelterSquare[c] = ksq;
  shelter[c] = make_score(value, 0);
  return shelter[c];
}
