// Specialised endgame evaluation and scaling functions and their registry.
#include "endgame.h"

#include <cctype>
#include <cstdlib>

#include "bitbase.h"
#include "bitboard.h"

const EvaluationFunction<KXK> EvaluateKXK[] = {EvaluationFunction<KXK>(WHITE),
                                               EvaluationFunction<KXK>(BLACK)};
const EvaluationFunction<KmmKm> EvaluateKmmKm[] = {EvaluationFunction<KmmKm>(WHITE),
                                                   EvaluationFunction<KmmKm>(BLACK)};
const ScalingFunction<KBPsK> ScaleKBPsK[] = {ScalingFunction<KBPsK>(WHITE), ScalingFunction<KBPsK>(BLACK)};
const ScalingFunction<KQKRPs> ScaleKQKRPs[] = {ScalingFunction<KQKRPs>(WHITE),
                                               ScalingFunction<KQKRPs>(BLACK)};
const ScalingFunction<KPsK> ScaleKPsK[] = {ScalingFunction<KPsK>(WHITE), ScalingFunction<KPsK>(BLACK)};
const ScalingFunction<KPKP> ScaleKPKP[] = {ScalingFunction<KPKP>(WHITE), ScalingFunction<KPKP>(BLACK)};

namespace {

// Drives the weak king to the edge, most strongly into the corners.
const int MateTable[64] = {
    100, 90, 80, 70, 70, 80, 90, 100,  // rank 1
    90,  70, 60, 50, 50, 60, 70, 90,   // rank 2
    80,  60, 40, 30, 30, 40, 60, 80,   // rank 3
    70,  50, 30, 20, 20, 30, 50, 70,   // rank 4
    70,  50, 30, 20, 20, 30, 50, 70,   // rank 5
    80,  60, 40, 30, 30, 40, 60, 80,   // rank 6
    90,  70, 60, 50, 50, 60, 70, 90,   // rank 7
    100, 90, 80, 70, 70, 80, 90, 100,  // rank 8
};

// Drives the weak king to a1 or h8, the corners a dark-squared bishop covers.
const int KBNKMateTable[64] = {
    200, 190, 180, 170, 160, 150, 140, 130,  // rank 1
    190, 180, 170, 160, 150, 140, 130, 140,  // rank 2
    180, 170, 155, 140, 140, 125, 140, 150,  // rank 3
    170, 160, 140, 120, 110, 140, 150, 160,  // rank 4
    160, 150, 140, 110, 120, 140, 160, 170,  // rank 5
    150, 140, 125, 140, 140, 155, 170, 180,  // rank 6
    140, 130, 140, 150, 160, 170, 180, 190,  // rank 7
    130, 140, 150, 160, 170, 180, 190, 200,  // rank 8
};

// Rewards bringing the strong king close to the weak one, by distance.
const int DistanceBonus[8] = {0, 0, 100, 80, 60, 40, 20, 10};

// A knight far from its king is easier to win.
const int KRKNKingKnightDistancePenalty[8] = {0, 0, 4, 10, 20, 32, 48, 70};

Value from_side_to_move(const Position& pos, Color strongSide, int result) {
  return Value(strongSide == pos.side_to_move() ? result : -result);
}

Square flip(Square s) { return Square(int(s) ^ 56); }
Square mirror_files(Square s) { return Square(int(s) ^ 7); }
int abs_file_distance(Square a, File f) { return std::abs(int(square_file(a)) - int(f)); }

// Probes the bitbase for the strong side's king and pawn against the weak
// king, after turning the board so that the pawn side is White and the pawn
// stands on files a to d.
bool kpk_wins(const Position& pos, Color strongSide) {
  Square wksq = pos.king_square(strongSide);
  Square wpsq = pos.piece_list(strongSide, PAWN, 0);
  Square bksq = pos.king_square(opposite_color(strongSide));
  Color stm = pos.side_to_move();
  if (strongSide == BLACK) {
    wksq = flip(wksq);
    wpsq = flip(wpsq);
    bksq = flip(bksq);
    stm = opposite_color(stm);
  }
  if (square_file(wpsq) >= FILE_E) {
    wksq = mirror_files(wksq);
    wpsq = mirror_files(wpsq);
    bksq = mirror_files(bksq);
  }
  return probe_kpk(wksq, wpsq, bksq, stm);
}

}  // namespace

template <>
Value EvaluationFunction<KXK>::apply(const Position& pos) const {
  const Square winnerKSq = pos.king_square(strongSide);
  const Square loserKSq = pos.king_square(weakSide);
  int result = pos.piece_count(strongSide, PAWN) * PawnValueEndgame + pos.non_pawn_material(strongSide) +
               MateTable[loserKSq] + DistanceBonus[square_distance(winnerKSq, loserKSq)];
  if (pos.piece_count(strongSide, QUEEN) || pos.piece_count(strongSide, ROOK) ||
      pos.piece_count(strongSide, BISHOP) > 1)
    result += VALUE_KNOWN_WIN;
  return from_side_to_move(pos, strongSide, result);
}

template <>
Value EvaluationFunction<KBNK>::apply(const Position& pos) const {
  Square winnerKSq = pos.king_square(strongSide);
  Square loserKSq = pos.king_square(weakSide);
  if (square_color(pos.piece_list(strongSide, BISHOP, 0)) == square_color(SQ_B1)) {
    winnerKSq = mirror_files(winnerKSq);
    loserKSq = mirror_files(loserKSq);
  }
  const int result =
      VALUE_KNOWN_WIN + KBNKMateTable[loserKSq] + DistanceBonus[square_distance(winnerKSq, loserKSq)];
  return from_side_to_move(pos, strongSide, result);
}

template <>
Value EvaluationFunction<KPK>::apply(const Position& pos) const {
  if (!kpk_wins(pos, strongSide))
    return VALUE_DRAW;
  const Rank pawnRank = relative_rank(strongSide, pos.piece_list(strongSide, PAWN, 0));
  return from_side_to_move(pos, strongSide, VALUE_KNOWN_WIN + PawnValueEndgame + pawnRank);
}

// Rook against pawn: the board is turned so that the strong side plays up
// the board and the pawn runs down towards the first rank.
template <>
Value EvaluationFunction<KRKP>::apply(const Position& pos) const {
  Square winnerKSq = pos.king_square(strongSide);
  Square loserKSq = pos.king_square(weakSide);
  Square rookSq = pos.piece_list(strongSide, ROOK, 0);
  Square pawnSq = pos.piece_list(weakSide, PAWN, 0);
  if (strongSide == BLACK) {
    winnerKSq = flip(winnerKSq);
    loserKSq = flip(loserKSq);
    rookSq = flip(rookSq);
    pawnSq = flip(pawnSq);
  }
  const int tempo = (pos.side_to_move() == strongSide);
  const Square queeningSq = make_square(square_file(pawnSq), RANK_1);
  int result;

  if (winnerKSq < pawnSq && square_file(winnerKSq) == square_file(pawnSq))
    result = RookValueEndgame - square_distance(winnerKSq, pawnSq);  // the king stops the pawn
  else if (square_distance(loserKSq, pawnSq) - (1 - tempo) >= 3 && square_distance(loserKSq, rookSq) >= 3)
    result = RookValueEndgame - square_distance(winnerKSq, pawnSq);  // the pawn is left alone
  else if (square_rank(loserKSq) <= RANK_3 && square_distance(loserKSq, pawnSq) == 1 &&
           square_rank(winnerKSq) >= RANK_4 && square_distance(winnerKSq, pawnSq) - tempo > 2)
    result = 80 - 8 * square_distance(winnerKSq, pawnSq);  // a supported pawn far advanced
  else {
    const Square inFront = pawnSq + DELTA_S;
    result = 200 - 8 * square_distance(winnerKSq, inFront) + 8 * square_distance(loserKSq, inFront) +
             8 * square_distance(pawnSq, queeningSq);
  }
  return from_side_to_move(pos, strongSide, result);
}

template <>
Value EvaluationFunction<KRKB>::apply(const Position& pos) const {
  return from_side_to_move(pos, strongSide, MateTable[pos.king_square(weakSide)]);
}

template <>
Value EvaluationFunction<KRKN>::apply(const Position& pos) const {
  const Square loserKSq = pos.king_square(weakSide);
  const Square knightSq = pos.piece_list(weakSide, KNIGHT, 0);
  const int result =
      10 + MateTable[loserKSq] + KRKNKingKnightDistancePenalty[square_distance(loserKSq, knightSq)];
  return from_side_to_move(pos, strongSide, result);
}

template <>
Value EvaluationFunction<KQKR>::apply(const Position& pos) const {
  const Square winnerKSq = pos.king_square(strongSide);
  const Square loserKSq = pos.king_square(weakSide);
  const int result = QueenValueEndgame - RookValueEndgame + MateTable[loserKSq] +
                     DistanceBonus[square_distance(winnerKSq, loserKSq)];
  return from_side_to_move(pos, strongSide, result);
}

template <>
Value EvaluationFunction<KBBKN>::apply(const Position& pos) const {
  const Square winnerKSq = pos.king_square(strongSide);
  const Square loserKSq = pos.king_square(weakSide);
  const Square knightSq = pos.piece_list(weakSide, KNIGHT, 0);
  const int knightMobility = count_1s<CNT_MAX15>(StepAttackBB[WN][knightSq]);
  const int result = BishopValueEndgame + DistanceBonus[square_distance(winnerKSq, loserKSq)] +
                     32 * square_distance(loserKSq, knightSq) + 8 * (8 - knightMobility);
  return from_side_to_move(pos, strongSide, result);
}

template <>
Value EvaluationFunction<KNNK>::apply(const Position&) const {
  return VALUE_DRAW;
}

template <>
Value EvaluationFunction<KmmKm>::apply(const Position&) const {
  return VALUE_DRAW;
}

// Rook pawns with a bishop that does not control the queening square draw
// when the defending king reaches the corner.
template <>
ScaleFactor ScalingFunction<KBPsK>::apply(const Position& pos) const {
  const Bitboard pawns = pos.pieces(PAWN, strongSide);
  const File pawnFile = square_file(pos.piece_list(strongSide, PAWN, 0));
  if ((pawnFile != FILE_A && pawnFile != FILE_H) || (pawns & ~FileBB[pawnFile]))
    return SCALE_FACTOR_NONE;

  const Square queeningSq = relative_square(strongSide, make_square(pawnFile, RANK_8));
  const Square bishopSq = pos.piece_list(strongSide, BISHOP, 0);
  const Square loserKSq = pos.king_square(weakSide);
  if (square_color(queeningSq) == square_color(bishopSq) || abs_file_distance(loserKSq, pawnFile) > 1)
    return SCALE_FACTOR_NONE;

  Rank rank;
  if (strongSide == WHITE) {
    rank = RANK_7;
    while (!(pawns & RankBB[rank]))
      --rank;
  } else {
    rank = RANK_2;
    while (!(pawns & RankBB[rank]))
      ++rank;
    rank = relative_rank(BLACK, rank);
  }
  if (square_distance(loserKSq, queeningSq) <= 1 || relative_rank(strongSide, loserKSq) >= rank)
    return SCALE_FACTOR_ZERO;
  return SCALE_FACTOR_NONE;
}

// Queen against rook and pawns: the rook defended by a pawn on the third
// rank in front of the king is a fortress.
template <>
ScaleFactor ScalingFunction<KQKRPs>::apply(const Position& pos) const {
  const Square kingSq = pos.king_square(weakSide);
  const Bitboard pawns = pos.pieces(PAWN, weakSide);
  if (relative_rank(weakSide, kingSq) <= RANK_2 &&
      relative_rank(weakSide, pos.king_square(strongSide)) >= RANK_4 &&
      (pos.pieces(ROOK, weakSide) & RelativeRankBB[weakSide][RANK_3]) &&
      (pawns & RelativeRankBB[weakSide][RANK_2]) && (StepAttackBB[WK][kingSq] & pawns)) {
    const Square rookSq = pos.piece_list(weakSide, ROOK, 0);
    if (StepAttackBB[piece_of_color_and_type(strongSide, PAWN)][rookSq] & pawns)
      return SCALE_FACTOR_ZERO;
  }
  return SCALE_FACTOR_NONE;
}

// Rook and pawn against rook, with the pawn side turned to White and the
// pawn on files a to d: known draws and wins by the placement of kings and
// rooks.
template <>
ScaleFactor ScalingFunction<KRPKR>::apply(const Position& pos) const {
  Square wksq = pos.king_square(strongSide);
  Square wrsq = pos.piece_list(strongSide, ROOK, 0);
  Square wpsq = pos.piece_list(strongSide, PAWN, 0);
  Square bksq = pos.king_square(weakSide);
  Square brsq = pos.piece_list(weakSide, ROOK, 0);
  if (strongSide == BLACK) {
    wksq = flip(wksq);
    wrsq = flip(wrsq);
    wpsq = flip(wpsq);
    bksq = flip(bksq);
    brsq = flip(brsq);
  }
  if (square_file(wpsq) >= FILE_E) {
    wksq = mirror_files(wksq);
    wrsq = mirror_files(wrsq);
    wpsq = mirror_files(wpsq);
    bksq = mirror_files(bksq);
    brsq = mirror_files(brsq);
  }
  const File f = square_file(wpsq);
  const Rank r = square_rank(wpsq);
  const Square queeningSq = make_square(f, RANK_8);
  const int tempo = (pos.side_to_move() == strongSide);

  // The defending king in front of the pawn and its rook on its own third
  // rank (the Philidor position).
  if (r <= RANK_5 && square_distance(bksq, queeningSq) <= 1 && wksq <= SQ_H5 &&
      (square_rank(brsq) == RANK_6 || (r <= RANK_3 && square_rank(wrsq) != RANK_6)))
    return SCALE_FACTOR_ZERO;

  // The pawn on the sixth with the defending king in front: the rook holds
  // from the back rank or from the side.
  if (r == RANK_6 && square_distance(bksq, queeningSq) <= 1 && square_rank(wksq) + tempo <= RANK_6 &&
      (square_rank(brsq) == RANK_1 || (!tempo && abs_file_distance(brsq, f) >= 3)))
    return SCALE_FACTOR_ZERO;

  if (r >= RANK_6 && bksq == queeningSq && square_rank(brsq) == RANK_1 &&
      (!tempo || square_distance(wksq, wpsq) >= 2))
    return SCALE_FACTOR_ZERO;

  // Rook pawn on the seventh with the rook in front of it and the defending
  // king near g7/h7.
  if (wpsq == SQ_A7 && wrsq == SQ_A8 && (bksq == SQ_H7 || bksq == SQ_G7) && square_file(brsq) == FILE_A &&
      (square_rank(brsq) <= RANK_3 || square_file(wksq) >= FILE_D || square_rank(wksq) <= RANK_5))
    return SCALE_FACTOR_ZERO;

  // The defending king blocks the pawn and the other king is too far away.
  if (r <= RANK_5 && bksq == wpsq + DELTA_N && square_distance(wksq, wpsq) - tempo >= 2 &&
      square_distance(wksq, brsq) - tempo >= 2)
    return SCALE_FACTOR_ZERO;

  // Pawn on the seventh supported by the rook from behind.
  if (r == RANK_7 && f != FILE_A && square_file(wrsq) == f && wrsq != queeningSq &&
      square_distance(wksq, queeningSq) < square_distance(bksq, queeningSq) - 2 + tempo &&
      square_distance(wksq, queeningSq) < square_distance(bksq, wrsq) + tempo)
    return ScaleFactor(SCALE_FACTOR_MAX - 2 * square_distance(wksq, queeningSq));

  // Rook behind the pawn with the strong king closer to the queening path.
  if (f != FILE_A && square_file(wrsq) == f && wrsq < wpsq &&
      square_distance(wksq, queeningSq) < square_distance(bksq, queeningSq) - 2 + tempo &&
      square_distance(wksq, wpsq + DELTA_N) < square_distance(bksq, wpsq + DELTA_N) - 2 + tempo &&
      (square_distance(bksq, wrsq) + tempo >= 3 ||
       (square_distance(wksq, queeningSq) < square_distance(bksq, wrsq) + tempo &&
        square_distance(wksq, wpsq + DELTA_N) < square_distance(bksq, wrsq) + tempo)))
    return ScaleFactor(SCALE_FACTOR_MAX - 8 * square_distance(wpsq, queeningSq) -
                       2 * square_distance(wksq, queeningSq));

  // The defending king in front of a pawn still on its first half.
  if (r <= RANK_4 && bksq > wpsq) {
    if (square_file(bksq) == f)
      return ScaleFactor(10);
    if (abs_file_distance(bksq, f) == 1 && square_distance(wksq, bksq) > 2)
      return ScaleFactor(24 - 2 * square_distance(wksq, bksq));
  }
  return SCALE_FACTOR_NONE;
}

// Two pawns against one, neither passed, with the defending king in front of both.
template <>
ScaleFactor ScalingFunction<KRPPKRP>::apply(const Position& pos) const {
  const Square wpsq1 = pos.piece_list(strongSide, PAWN, 0);
  const Square wpsq2 = pos.piece_list(strongSide, PAWN, 1);
  const Square bksq = pos.king_square(weakSide);
  const Bitboard theirPawns = pos.pieces(PAWN, weakSide);

  if (!(theirPawns & PassedPawnMask[strongSide][wpsq1]) || !(theirPawns & PassedPawnMask[strongSide][wpsq2]))
    return SCALE_FACTOR_NONE;

  const Rank r1 = relative_rank(strongSide, wpsq1);
  const Rank r2 = relative_rank(strongSide, wpsq2);
  const Rank r = r1 > r2 ? r1 : r2;

  if (abs_file_distance(bksq, square_file(wpsq1)) <= 1 && abs_file_distance(bksq, square_file(wpsq2)) <= 1 &&
      relative_rank(strongSide, bksq) > r) {
    switch (r) {
      case RANK_2:
      case RANK_3:
        return ScaleFactor(10);
      case RANK_4:
        return ScaleFactor(15);
      case RANK_5:
        return ScaleFactor(20);
      case RANK_6:
        return ScaleFactor(40);
      default:
        break;
    }
  }
  return SCALE_FACTOR_NONE;
}

// Rook pawns only against a bare king: drawn when the king holds the corner
// or stands in front of all of them.
template <>
ScaleFactor ScalingFunction<KPsK>::apply(const Position& pos) const {
  const Bitboard pawns = pos.pieces(PAWN, strongSide);
  const Square loserKSq = pos.king_square(weakSide);
  const bool nonePassKing = !(pawns & InFrontBB[strongSide][square_rank(loserKSq)]);

  if (!(pawns & ~FileBB[FILE_A])) {
    if (square_distance(loserKSq, relative_square(strongSide, SQ_A8)) <= 1 ||
        (square_file(loserKSq) == FILE_A && nonePassKing))
      return SCALE_FACTOR_ZERO;
  } else if (!(pawns & ~FileBB[FILE_H])) {
    if (square_distance(loserKSq, relative_square(strongSide, SQ_H8)) <= 1 ||
        (square_file(loserKSq) == FILE_H && nonePassKing))
      return SCALE_FACTOR_ZERO;
  }
  return SCALE_FACTOR_NONE;
}

template <>
ScaleFactor ScalingFunction<KBPKB>::apply(const Position& pos) const {
  const Square pawnSq = pos.piece_list(strongSide, PAWN, 0);
  const Square strongBishopSq = pos.piece_list(strongSide, BISHOP, 0);
  const Square weakBishopSq = pos.piece_list(weakSide, BISHOP, 0);
  const Square weakKingSq = pos.king_square(weakSide);

  // The defending king blocks the pawn on a square the bishop cannot attack, or far enough back.
  if (square_file(weakKingSq) == square_file(pawnSq) &&
      relative_rank(strongSide, pawnSq) < relative_rank(strongSide, weakKingSq) &&
      (square_color(weakKingSq) != square_color(strongBishopSq) ||
       relative_rank(strongSide, weakKingSq) <= RANK_6))
    return SCALE_FACTOR_ZERO;

  if (square_color(strongBishopSq) == square_color(weakBishopSq))
    return SCALE_FACTOR_NONE;

  // Opposite-coloured bishops: drawn unless the pawn is far advanced and its path is free.
  if (relative_rank(strongSide, pawnSq) <= RANK_5)
    return SCALE_FACTOR_ZERO;
  const Bitboard path = SquaresInFrontMask[strongSide][pawnSq];
  if (path & SetMaskBB[weakKingSq])
    return SCALE_FACTOR_ZERO;
  if ((bishop_attacks_bb(weakBishopSq, pos.occupied_squares()) & path) &&
      square_distance(weakBishopSq, pawnSq) >= 3)
    return SCALE_FACTOR_ZERO;
  return SCALE_FACTOR_NONE;
}

template <>
ScaleFactor ScalingFunction<KBPPKB>::apply(const Position& pos) const {
  const Square strongBishopSq = pos.piece_list(strongSide, BISHOP, 0);
  const Square weakBishopSq = pos.piece_list(weakSide, BISHOP, 0);
  if (square_color(strongBishopSq) == square_color(weakBishopSq))
    return SCALE_FACTOR_NONE;

  const Square kingSq = pos.king_square(weakSide);
  const Square pawnSq1 = pos.piece_list(strongSide, PAWN, 0);
  const Square pawnSq2 = pos.piece_list(strongSide, PAWN, 1);
  Square blockSq1, blockSq2;
  if (relative_rank(strongSide, pawnSq1) > relative_rank(strongSide, pawnSq2)) {
    blockSq1 = pawnSq1 + pawn_push(strongSide);
    blockSq2 = make_square(square_file(pawnSq2), square_rank(pawnSq1));
  } else {
    blockSq1 = pawnSq2 + pawn_push(strongSide);
    blockSq2 = make_square(square_file(pawnSq1), square_rank(pawnSq2));
  }
  const Bitboard weakBishops = pos.pieces(BISHOP, weakSide);
  const bool kingOffBishopColor = square_color(kingSq) != square_color(strongBishopSq);
  switch (file_distance(pawnSq1, pawnSq2)) {
    case 0:
      // Doubled pawns: the king in front of both, on a square the bishop cannot attack.
      if (square_file(kingSq) == square_file(blockSq1) &&
          relative_rank(strongSide, kingSq) >= relative_rank(strongSide, blockSq1) && kingOffBishopColor)
        return SCALE_FACTOR_ZERO;
      return SCALE_FACTOR_NONE;

    case 1:
      // Adjacent pawns: the king blocks one, the bishop the other.
      if (kingSq == blockSq1 && kingOffBishopColor &&
          (weakBishopSq == blockSq2 || (bishop_attacks_bb(blockSq2, pos.occupied_squares()) & weakBishops) ||
           rank_distance(pawnSq1, pawnSq2) >= 2))
        return SCALE_FACTOR_ZERO;
      if (kingSq == blockSq2 && kingOffBishopColor &&
          (weakBishopSq == blockSq1 || (bishop_attacks_bb(blockSq1, pos.occupied_squares()) & weakBishops)))
        return SCALE_FACTOR_ZERO;
      return SCALE_FACTOR_NONE;

    default:
      return SCALE_FACTOR_NONE;
  }
}

template <>
ScaleFactor ScalingFunction<KBPKN>::apply(const Position& pos) const {
  const Square pawnSq = pos.piece_list(strongSide, PAWN, 0);
  const Square bishopSq = pos.piece_list(strongSide, BISHOP, 0);
  const Square weakKingSq = pos.king_square(weakSide);
  if (square_file(weakKingSq) == square_file(pawnSq) &&
      relative_rank(strongSide, pawnSq) < relative_rank(strongSide, weakKingSq) &&
      (square_color(weakKingSq) != square_color(bishopSq) || relative_rank(strongSide, weakKingSq) <= RANK_6))
    return SCALE_FACTOR_ZERO;
  return SCALE_FACTOR_NONE;
}

// A knight cannot drive the king out of the corner in front of a rook pawn on the seventh.
template <>
ScaleFactor ScalingFunction<KNPK>::apply(const Position& pos) const {
  const Square pawnSq = pos.piece_list(strongSide, PAWN, 0);
  const Square weakKingSq = pos.king_square(weakSide);
  if ((pawnSq == relative_square(strongSide, SQ_A7) &&
       square_distance(weakKingSq, relative_square(strongSide, SQ_A8)) <= 1) ||
      (pawnSq == relative_square(strongSide, SQ_H7) &&
       square_distance(weakKingSq, relative_square(strongSide, SQ_H8)) <= 1))
    return SCALE_FACTOR_ZERO;
  return SCALE_FACTOR_NONE;
}

// One pawn each: drawn when the strong side's pawn alone would not win,
// judged by the bitbase with the other pawn taken off.
template <>
ScaleFactor ScalingFunction<KPKP>::apply(const Position& pos) const {
  Square pawnSq = pos.piece_list(strongSide, PAWN, 0);
  if (strongSide == BLACK)
    pawnSq = flip(pawnSq);
  if (square_file(pawnSq) >= FILE_E)
    pawnSq = mirror_files(pawnSq);
  if (square_rank(pawnSq) >= RANK_5 && square_file(pawnSq) != FILE_A)
    return SCALE_FACTOR_NONE;
  return kpk_wins(pos, strongSide) ? SCALE_FACTOR_NONE : SCALE_FACTOR_ZERO;
}

EndgameFunctions::EndgameFunctions() {
  add<EvaluationFunction<KNNK>>("KNNK");
  add<EvaluationFunction<KPK>>("KPK");
  add<EvaluationFunction<KBNK>>("KBNK");
  add<EvaluationFunction<KRKP>>("KRKP");
  add<EvaluationFunction<KRKB>>("KRKB");
  add<EvaluationFunction<KRKN>>("KRKN");
  add<EvaluationFunction<KQKR>>("KQKR");
  add<EvaluationFunction<KBBKN>>("KBBKN");

  add<ScalingFunction<KNPK>>("KNPK");
  add<ScalingFunction<KRPKR>>("KRPKR");
  add<ScalingFunction<KBPKB>>("KBPKB");
  add<ScalingFunction<KBPPKB>>("KBPPKB");
  add<ScalingFunction<KBPKN>>("KBPKN");
  add<ScalingFunction<KRPPKRP>>("KRPPKRP");
}

EndgameFunctions::~EndgameFunctions() {
  for (auto& entry : maps.first)
    delete entry.second;
  for (auto& entry : maps.second)
    delete entry.second;
}

template <>
const EndgameFunctions::EFMap& EndgameFunctions::get<EndgameFunctionBase<Value>>() const {
  return maps.first;
}

template <>
const EndgameFunctions::SFMap& EndgameFunctions::get<EndgameFunctionBase<ScaleFactor>>() const {
  return maps.second;
}

template <>
EndgameFunctions::EFMap& EndgameFunctions::map<EndgameFunctionBase<Value>>() {
  return maps.first;
}

template <>
EndgameFunctions::SFMap& EndgameFunctions::map<EndgameFunctionBase<ScaleFactor>>() {
  return maps.second;
}

template <class F>
void EndgameFunctions::add(const std::string& keyCode) {
  typedef typename F::Base Base;
  map<Base>().insert(std::make_pair(buildKey(keyCode), static_cast<Base*>(new F(WHITE))));
  map<Base>().insert(std::make_pair(buildKey(swapColors(keyCode)), static_cast<Base*>(new F(BLACK))));
}

std::string EndgameFunctions::swapColors(const std::string& keyCode) {
  const size_t secondKing = keyCode.find('K', 1);
  return keyCode.substr(secondKing) + keyCode.substr(0, secondKing);
}

// The signature becomes the first rank of a FEN: the pieces up to the
// second king are White's, the rest Black's. Only the counts matter to the
// material key, so pawns on the back rank are fine.
Key EndgameFunctions::buildKey(const std::string& keyCode) {
  std::string fen;
  bool upperCase = false;
  for (char c : keyCode) {
    if (c == 'K')
      upperCase = !upperCase;
    fen += char(upperCase ? std::toupper(c) : std::tolower(c));
  }
  fen += char('0' + 8 - int(keyCode.length()));
  fen += "/8/8/8/8/8/8/8 w - -";
  return Position(fen, false, 0, FEN_TRUSTED).get_material_key();
}
