// The static evaluation and its weights. Every term is a Score, White minus Black, until
// the final blend by game phase.
#include "evaluate.h"

#include <algorithm>
#include <iostream>

#include "bitboard.h"
#include "material.h"
#include "pawns.h"
#include "position.h"
#include "ucioption.h"

namespace {

constexpr Score S(int mg, int eg) { return make_score(mg, eg); }

// Keeps every static value clear of the mate scores and of the 16-bit table fields.
constexpr Value MaxStaticValue = Value(29799);

// Non-pawn material of queen plus rook: below it a side does not attack the king.
constexpr Value KingAttackMaterial = QueenValueMidgame + RookValueMidgame;

// The weights scale a term by w / WeightUnit.
constexpr int WeightUnit = 256;

// The blended evaluation is rounded down to a multiple of this: finer differences are noise.
constexpr int EvalGrain = 8;

// [piece kind][number of safe squares attacked]
const Score MobilityBonus[8][32] = {
    {},
    {},
    {S(-38, -33), S(-25, -23), S(-12, -13), S(0, -3), S(12, 7), S(25, 17), S(31, 22), S(38, 27), S(38, 27)},
    {S(-25, -30), S(-11, -16), S(3, -2), S(17, 12), S(31, 26), S(45, 40), S(57, 52), S(65, 60), S(71, 65),
     S(74, 69), S(76, 71), S(78, 73), S(79, 74), S(80, 75), S(81, 76), S(81, 76)},
    {S(-20, -36), S(-14, -19), S(-8, -3), S(-2, 13), S(4, 29), S(10, 46), S(14, 62), S(19, 79), S(23, 95),
     S(26, 106), S(27, 111), S(28, 114), S(29, 116), S(30, 117), S(31, 118), S(32, 118)},
    {S(-10, -18), S(-8, -13), S(-6, -7), S(-3, -2), S(-1, 3),  S(1, 8),   S(3, 13),  S(5, 19),
     S(8, 23),    S(10, 27),  S(12, 32), S(15, 34), S(16, 35), S(17, 35), S(18, 35), S(20, 35),
     S(20, 35),   S(20, 35),  S(20, 35), S(20, 35), S(20, 35), S(20, 35), S(20, 35), S(20, 35),
     S(20, 35),   S(20, 35),  S(20, 35), S(20, 35), S(20, 35), S(20, 35), S(20, 35), S(20, 35)},
};

// [0 knight, 1 bishop][relative square]; both halves take the same value.
const Value OutpostBonus[2][64] = {
    {Value(0), Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0), Value(0),
     Value(0), Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0), Value(0),
     Value(0), Value(0), Value(4),  Value(8),  Value(8),  Value(4),  Value(0), Value(0),
     Value(0), Value(4), Value(17), Value(26), Value(26), Value(17), Value(4), Value(0),
     Value(0), Value(8), Value(26), Value(35), Value(35), Value(26), Value(8), Value(0),
     Value(0), Value(4), Value(17), Value(17), Value(17), Value(17), Value(4), Value(0),
     Value(0), Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0), Value(0),
     Value(0), Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0), Value(0)},
    {Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0),
     Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0),
     Value(0), Value(0),  Value(5),  Value(5),  Value(5),  Value(5),  Value(0),  Value(0),
     Value(0), Value(5),  Value(10), Value(10), Value(10), Value(10), Value(5),  Value(0),
     Value(0), Value(10), Value(21), Value(21), Value(21), Value(21), Value(10), Value(0),
     Value(0), Value(5),  Value(8),  Value(8),  Value(8),  Value(8),  Value(5),  Value(0),
     Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0),
     Value(0), Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0),  Value(0)}};

// [piece kind] of a piece standing on a square attacked by an enemy pawn.
const Score ThreatedByPawnPenalty[8] = {S(0, 0),   S(0, 0),    S(56, 70), S(56, 70),
                                        S(76, 99), S(86, 118), S(0, 0),   S(0, 0)};

// [attacker kind][victim kind], for undefended victims.
const Score ThreatBonus[8][8] = {
    {},
    {},
    {S(0, 0), S(7, 39), S(0, 0), S(24, 49), S(41, 100), S(41, 100)},
    {S(0, 0), S(7, 39), S(24, 49), S(0, 0), S(41, 100), S(41, 100)},
    {S(0, 0), S(-1, 29), S(15, 49), S(15, 49), S(0, 0), S(24, 49)},
    {S(0, 0), S(15, 39), S(15, 39), S(15, 39), S(15, 39), S(0, 0)},
};

constexpr Score RookOn7thBonus = S(47, 98);
constexpr Score QueenOn7thBonus = S(27, 54);
constexpr Score RookOpenFileBonus = S(43, 43);
constexpr Score RookHalfOpenFileBonus = S(19, 19);
constexpr Score TrappedBishopA1H1Penalty = S(100, 100);

// A supported outpost gains half its value, or one and a half times its value when no
// enemy minor piece can challenge it.
constexpr int OutpostSupportShare = 2;

// A rook with at most TrappedRookMobility moves, hemmed in by its own king: a middlegame
// penalty falling with each move it has, doubled when the king can no longer castle.
constexpr int TrappedRookMobility = 6;
constexpr int TrappedRookPenalty = 90;
constexpr int TrappedRookPenaltyPerMove = 8;
constexpr int TrappedRookNoCastlingFactor = 2;

// [piece kind] units added to the attack weight of a piece that reaches the king ring.
const int KingAttackWeights[8] = {0, 0, 2, 2, 3, 5, 0, 0};

// [relative king square] attack units the king's place alone is worth.
const int InitKingDanger[64] = {2,  0,  2,  5,  5,  2,  0,  2,   //
                                2,  2,  4,  8,  8,  4,  2,  2,   //
                                7,  10, 12, 12, 12, 12, 10, 7,   //
                                15, 15, 15, 15, 15, 15, 15, 15,  //
                                15, 15, 15, 15, 15, 15, 15, 15,  //
                                15, 15, 15, 15, 15, 15, 15, 15,  //
                                15, 15, 15, 15, 15, 15, 15, 15,  //
                                15, 15, 15, 15, 15, 15, 15, 15};

constexpr int QueenContactCheckUnits = 6;
constexpr int RookContactCheckUnits = 4;
constexpr int QueenCheckUnits = 3;
constexpr int RookCheckUnits = 2;
constexpr int BishopCheckUnits = 1;
constexpr int KnightCheckUnits = 1;
constexpr int MaxAttackerUnits = 25;
constexpr int MaxKingDangerUnits = 99;

// Pawns count as half a ring attacker; the attackers times their weights count half.
constexpr int PawnRingAttackerShare = 2;
constexpr int AttackerUnitsShare = 2;
// The king is in danger only from at least two ring attackers, one of them next to it.
constexpr int MinRingAttackers = 2;
// Units per attack on a square next to the king and per undefended such square.
constexpr int AdjacentAttackUnits = 3;
// Every 32 points of middlegame shelter take one unit off.
constexpr int ShelterPerUnit = 32;
// Contact checks count double when the attacker is to move.
constexpr int ContactCheckToMoveFactor = 2;

// The danger of the attack units grows with their square, but by at most KingDangerMaxStep a
// unit and to at most KingDangerMax.
constexpr double KingDangerPerSquaredUnit = 0.4;
constexpr int KingDangerMaxStep = 30;
constexpr int KingDangerMax = 1280;

// Passed pawns, by r, the pawn's rank counted from 0 on its second rank, and rr = r * (r - 1),
// so that the bonus grows fast as the pawn advances. Per rr: the base halves, the distances
// of the kings to the square in front (and beyond it, for our king), and the state of the path.
constexpr int PassedPawnMgBonus = 20;
constexpr int PassedPawnEgBonus = 10;  // times rr + r + 1
constexpr int OwnKingDistancePenalty = 3;
constexpr int OwnKingDistanceBeyondPenalty = 1;
constexpr int TheirKingDistanceBonus = 6;
constexpr int SafeDefendedPathBonus = 17;
constexpr int SafePathBonus = 15;
constexpr int DefendedPathBonus = 13;  // attacked squares, all of them defended
constexpr int AttackedPathBonus = 8;
constexpr int PathWithoutOwnPiecesBonus = 1;
// Per r: a pawn of ours beside it, or diagonally behind it.
constexpr int SupportedBesideBonus = 20;
constexpr int SupportedBehindBonus = 12;
// A rook pawn gains a quarter of its endgame bonus against a knight and loses a quarter
// against a rook or queen.
constexpr int RookPawnShare = 4;

// Pawn races: a lead of this many plies wins, with a bonus falling with each ply the winner
// still needs. A candidate of the loser trades itself for a blocker in its distance less
// SacrificeReach moves.
constexpr int RaceLeadPlies = 3;
constexpr int UnstoppablePawnBonus = 1280;
constexpr int UnstoppablePawnPerPly = 32;
constexpr int SacrificeReach = 2;
constexpr int PliesPerMove = 2;

// Opposite-coloured bishops and nothing else but pawns: with one pawn, and with more; with
// other pieces on the board.
constexpr ScaleFactor OppositeBishopsOnePawnScale = ScaleFactor(8);
constexpr ScaleFactor OppositeBishopsScale = ScaleFactor(32);
constexpr ScaleFactor OppositeBishopsWithPiecesScale = ScaleFactor(50);

// Files c to f on ranks 2 to 4 (White) and 5 to 7 (Black).
constexpr Bitboard CenterFiles = FileBB[FILE_C] | FileBB[FILE_D] | FileBB[FILE_E] | FileBB[FILE_F];
constexpr Bitboard WhiteSpaceArea = CenterFiles & (RankBB[RANK_2] | RankBB[RANK_3] | RankBB[RANK_4]);
constexpr Bitboard BlackSpaceArea = CenterFiles & (RankBB[RANK_5] | RankBB[RANK_6] | RankBB[RANK_7]);
constexpr Bitboard SpaceMask[2] = {WhiteSpaceArea, BlackSpaceArea};

// square_distance from each square of the board to each square from one rank below the board
// to one rank above it, where the square beyond a passed pawn's stop square may lie: a look-up
// in place of the arithmetic in the passed-pawn loop.
class KingDistances {
 public:
  constexpr KingDistances() : distance() {
    for (int s = 0; s < 64; s++)
      for (int t = -8; t < 72; t++)
        distance[s][t + 8] = uint8_t(square_distance(Square(s), Square(t)));
  }
  int operator()(Square ksq, Square t) const { return distance[ksq][int(t) + 8]; }

 private:
  uint8_t distance[64][80];
};

constexpr KingDistances KingDistance;

// The size of a set that is most often empty: without a processor count, the test costs much
// less than counting.
template <BitCountType T>
int count_sparse(Bitboard b) {
  return b ? count_1s<T>(b) : 0;
}

inline Bitboard king_attacks(Square s) { return StepAttackBB[WK][s]; }
inline Bitboard knight_attacks(Square s) { return StepAttackBB[WN][s]; }

template <Color Us>
void init_attack_info(const Position& pos, EvalInfo& ei) {
  constexpr Color Them = opposite_color(Us);

  const Bitboard theirKingZone = king_attacks(pos.king_square(Them));
  ei.attackMap[Us][KING] = king_attacks(pos.king_square(Us));
  ei.attackMap[Us][PAWN] = ei.pawnInfo->attacks[Us];
  for (PieceType pt = KNIGHT; pt <= QUEEN; ++pt)
    ei.attackMap[Us][pt] = EmptyBoardBB;

  if (pos.piece_count(Us, QUEEN) && pos.non_pawn_material(Us) >= KingAttackMaterial) {
    ei.kingRing[Us] = theirKingZone | shift_bb<pawn_push(Them)>(theirKingZone);
    ei.ringAttackers[Us] =
        count_sparse<CNT_MAX15>(theirKingZone & ei.attackMap[Us][PAWN]) / PawnRingAttackerShare;
  } else {
    ei.kingRing[Us] = EmptyBoardBB;
    ei.ringAttackers[Us] = 0;
  }
  ei.ringAttackWeight[Us] = ei.adjacentAttacks[Us] = 0;
}

template <PieceType Pt, Color Us>
Bitboard piece_attacks(const Position& pos, Square s) {
  if constexpr (Pt == KNIGHT)
    return knight_attacks(s);
  else if constexpr (Pt == BISHOP)  // sees through its own queens
    return bishop_attacks_bb(s, pos.occupied_squares() & ~pos.pieces(QUEEN, Us));
  else if constexpr (Pt == ROOK)  // sees through its own rooks and queens
    return rook_attacks_bb(s, pos.occupied_squares() & ~pos.pieces(ROOK, QUEEN, Us));
  else
    return queen_attacks_bb(s, pos.occupied_squares());
}

// Knights and bishops that no enemy pawn can ever drive away; more when a pawn supports
// them, more still when no enemy minor piece can challenge them.
template <PieceType Pt, Color Us>
Score outpost_bonus(const Position& pos, const EvalInfo& ei, Square s) {
  constexpr Color Them = opposite_color(Us);

  Value v = OutpostBonus[Pt == BISHOP][relative_square(Us, s)];
  if (v && bit_is_set(ei.attackMap[Us][PAWN], s)) {
    if (!pos.pieces(KNIGHT, Them) && !(SquaresByColorBB[square_color(s)] & pos.pieces(BISHOP, Them)))
      v += v + v / OutpostSupportShare;
    else
      v += v / OutpostSupportShare;
  }
  return make_score(v, v);
}

// A Chess960 bishop in its corner behind its own pawn.
template <Color Us>
Score trapped_bishop_penalty(const Position& pos, Square s) {
  const Piece pawn = piece_of_color_and_type(Us, PAWN);
  const int d = pawn_push(Us) + (square_file(s) == FILE_A ? DELTA_E : DELTA_W);

  if (pos.piece_on(s + d) != pawn)
    return SCORE_ZERO;
  if (!pos.square_is_empty(s + d + pawn_push(Us)))
    return 2 * TrappedBishopA1H1Penalty;
  if (pos.piece_on(s + 2 * d) == pawn)
    return TrappedBishopA1H1Penalty;
  return TrappedBishopA1H1Penalty / 2;
}

// A rook with little room, hemmed in on the wing by its own uncastled king.
template <Color Us>
Score trapped_rook_penalty(const Position& pos, const EvalInfo& ei, Square s, int mobility) {
  const Square ksq = pos.king_square(Us);
  const File kf = square_file(ksq);
  const bool kingBeside = relative_rank(Us, ksq) == RANK_1 || square_rank(ksq) == square_rank(s);

  const bool trapped = kf >= FILE_E
                           ? square_file(s) > kf && kingBeside && !ei.pawnInfo->half_open_right(Us, kf)
                           : square_file(s) < kf && kingBeside && !ei.pawnInfo->half_open_left(Us, kf);
  if (!trapped)
    return SCORE_ZERO;

  const bool canCastle = pos.can_castle_kingside(Us) || pos.can_castle_queenside(Us);
  const Score penalty = make_score(TrappedRookPenalty - TrappedRookPenaltyPerMove * mobility, 0);
  return canCastle ? penalty : TrappedRookNoCastlingFactor * penalty;
}

template <PieceType Pt, Color Us>
Score evaluate_pieces_of_type(const Position& pos, EvalInfo& ei, Bitboard mobilityArea, Score& mobility) {
  constexpr Color Them = opposite_color(Us);

  Score bonus = SCORE_ZERO;
  for (int i = 0, n = pos.piece_count(Us, Pt); i < n; i++) {
    const Square s = pos.piece_list(Us, Pt, i);
    const Bitboard b = piece_attacks<Pt, Us>(pos, s);
    ei.attackMap[Us][Pt] |= b;

    if (b & ei.kingRing[Us]) {
      ei.ringAttackers[Us]++;
      ei.ringAttackWeight[Us] += KingAttackWeights[Pt];
      if (const Bitboard adjacent = b & ei.attackMap[Them][KING])
        ei.adjacentAttacks[Us] += count_1s<CNT_MAX15>(adjacent);
    }

    // Only the queen can attack more than 15 squares.
    const int mob =
        Pt == QUEEN ? count_1s<CNT_FULL>(b & mobilityArea) : count_1s<CNT_MAX15>(b & mobilityArea);
    mobility += MobilityBonus[Pt][mob];

    if (bit_is_set(ei.attackMap[Them][PAWN], s))
      bonus -= ThreatedByPawnPenalty[Pt];

    if constexpr (Pt == KNIGHT || Pt == BISHOP)
      if (!(pos.pieces(PAWN, Them) & attack_span_mask(Us, s)))
        bonus += outpost_bonus<Pt, Us>(pos, ei, s);

    if constexpr (Pt == BISHOP)
      if (pos.is_chess960() && (s == relative_square(Us, SQ_A1) || s == relative_square(Us, SQ_H1)))
        bonus -= trapped_bishop_penalty<Us>(pos, s);

    if constexpr (Pt == ROOK || Pt == QUEEN)
      if (relative_rank(Us, s) == RANK_7 && relative_rank(Us, pos.king_square(Them)) == RANK_8)
        bonus += Pt == ROOK ? RookOn7thBonus : QueenOn7thBonus;

    if constexpr (Pt == ROOK) {
      const File f = square_file(s);
      if (ei.pawnInfo->half_open(Us, f))
        bonus += ei.pawnInfo->half_open(Them, f) ? RookOpenFileBonus : RookHalfOpenFileBonus;
      else if (mob <= TrappedRookMobility)
        bonus -= trapped_rook_penalty<Us>(pos, ei, s, mob);
    }
  }
  return bonus;
}

// Knights, bishops, rooks and queens of Us; fills Us's attack maps and king-ring counters.
template <Color Us>
Score evaluate_pieces(const Position& pos, EvalInfo& ei, Score& mobility) {
  constexpr Color Them = opposite_color(Us);

  const Bitboard mobilityArea = ~pos.pieces_of_color(Us) & ~ei.attackMap[Them][PAWN];
  mobility = SCORE_ZERO;
  return evaluate_pieces_of_type<KNIGHT, Us>(pos, ei, mobilityArea, mobility) +
         evaluate_pieces_of_type<BISHOP, Us>(pos, ei, mobilityArea, mobility) +
         evaluate_pieces_of_type<ROOK, Us>(pos, ei, mobilityArea, mobility) +
         evaluate_pieces_of_type<QUEEN, Us>(pos, ei, mobilityArea, mobility);
}

template <Color Us>
void set_attack_union(EvalInfo& ei) {
  ei.attackMap[Us][0] = ei.attackMap[Us][PAWN] | ei.attackMap[Us][KNIGHT] | ei.attackMap[Us][BISHOP] |
                        ei.attackMap[Us][ROOK] | ei.attackMap[Us][QUEEN] | ei.attackMap[Us][KING];
}

// Danger to Us's king from an attacker with at least two pieces near it, one of them next to it.
// Kept out of line: inlined, its registers would be saved and restored on every evaluation, in
// danger or not.
template <Color Us>
[[gnu::noinline]] Score king_danger(const Position& pos, const EvalInfo& ei, Score shelter) {
  constexpr Color Them = opposite_color(Us);

  const Square ksq = pos.king_square(Us);
  const Bitboard defendedByPieces = ei.attackMap[Us][PAWN] | ei.attackMap[Us][KNIGHT] |
                                    ei.attackMap[Us][BISHOP] | ei.attackMap[Us][ROOK] |
                                    ei.attackMap[Us][QUEEN];
  const Bitboard undefended = ei.attackMap[Them][0] & ei.attackMap[Us][KING] & ~defendedByPieces;
  const Bitboard notTheirs = ~pos.pieces_of_color(Them);
  const int contactFactor = pos.side_to_move() == Them ? ContactCheckToMoveFactor : 1;

  int units =
      InitKingDanger[relative_square(Us, ksq)] +
      std::min(MaxAttackerUnits, ei.ringAttackers[Them] * ei.ringAttackWeight[Them] / AttackerUnitsShare) +
      AdjacentAttackUnits * (ei.adjacentAttacks[Them] + count_1s<CNT_MAX15>(undefended)) -
      mg_value(shelter) / ShelterPerUnit;

  // Contact checks count only when another attacker supports the checking piece.
  Bitboard b = undefended & ei.attackMap[Them][QUEEN] & notTheirs;
  if (b) {
    b &= ei.attackMap[Them][PAWN] | ei.attackMap[Them][KNIGHT] | ei.attackMap[Them][BISHOP] |
         ei.attackMap[Them][ROOK];
    if (b)
      units += QueenContactCheckUnits * count_1s<CNT_MAX15>(b) * contactFactor;
  }

  b = undefended & ei.attackMap[Them][ROOK] & notTheirs & RookPseudoAttacks[ksq];
  if (b) {
    b &= ei.attackMap[Them][QUEEN] | ei.attackMap[Them][PAWN] | ei.attackMap[Them][KNIGHT] |
         ei.attackMap[Them][BISHOP];
    if (b)
      units += RookContactCheckUnits * count_1s<CNT_MAX15>(b) * contactFactor;
  }

  // Checks from squares Us does not attack at all.
  const Bitboard safe = notTheirs & ~ei.attackMap[Us][0];
  const Bitboard rookChecks = rook_attacks_bb(ksq, pos.occupied_squares()) & safe;
  const Bitboard bishopChecks = bishop_attacks_bb(ksq, pos.occupied_squares()) & safe;
  const Bitboard knightChecks = knight_attacks(ksq) & safe;

  units += QueenCheckUnits * count_sparse<CNT_FULL>((rookChecks | bishopChecks) & ei.attackMap[Them][QUEEN]);
  units += RookCheckUnits * count_sparse<CNT_MAX15>(rookChecks & ei.attackMap[Them][ROOK]);
  units += BishopCheckUnits * count_sparse<CNT_MAX15>(bishopChecks & ei.attackMap[Them][BISHOP]);
  units += KnightCheckUnits * count_sparse<CNT_MAX15>(knightChecks & ei.attackMap[Them][KNIGHT]);

  return ei.weights->kingDanger[Us][std::clamp(units, 0, MaxKingDangerUnits)];
}

// Pawn shelter, and the danger from an attacker strong enough to threaten the king; the
// danger also raises Us's margin.
template <Color Us>
Score evaluate_king(const Position& pos, EvalInfo& ei, Value margins[]) {
  constexpr Color Them = opposite_color(Us);

  const Score shelter = ei.pawnInfo->king_shelter_of(Us, pos, pos.king_square(Us));
  if (ei.ringAttackers[Them] < MinRingAttackers || !ei.adjacentAttacks[Them])
    return shelter;

  const Score danger = king_danger<Us>(pos, ei, shelter);
  margins[Us] += mg_value(danger);
  return shelter - danger;
}

// Bonuses for undefended enemy pieces under attack, once per attacker and victim kind.
template <Color Us>
Score evaluate_threats(const Position& pos, const EvalInfo& ei) {
  constexpr Color Them = opposite_color(Us);

  const Bitboard weak = pos.pieces_of_color(Them) & ~ei.attackMap[Them][PAWN] & ei.attackMap[Us][0];
  if (!weak)
    return SCORE_ZERO;

  Score bonus = SCORE_ZERO;
  for (PieceType attacker = KNIGHT; attacker <= QUEEN; ++attacker) {
    const Bitboard b = ei.attackMap[Us][attacker] & weak;
    if (!b)
      continue;
    for (PieceType victim = PAWN; victim <= QUEEN; ++victim)
      if (b & pos.pieces(victim))
        bonus += ThreatBonus[attacker][victim];
  }
  return bonus;
}

// The bonus of Us's passed pawns, a set that is not empty; out of line for the reason
// king_danger is.
template <Color Us>
[[gnu::noinline]] Score passed_pawns_bonus(const Position& pos, const EvalInfo& ei, Bitboard passed) {
  constexpr Color Them = opposite_color(Us);
  constexpr int Push = pawn_push(Us);

  Score bonus = SCORE_ZERO;
  while (passed) {
    const Square s = pop_1st_bit(&passed);
    const int r = int(relative_rank(Us, s)) - int(RANK_2);
    const int rr = r * (r - 1);

    int mbonus = PassedPawnMgBonus * rr;
    int ebonus = PassedPawnEgBonus * (rr + r + 1);

    if (rr) {
      const Square blockSq = s + Push;

      // The square beyond blockSq may lie off the board; the distance is still defined.
      ebonus -= OwnKingDistancePenalty * rr * KingDistance(pos.king_square(Us), blockSq);
      ebonus -= OwnKingDistanceBeyondPenalty * rr * KingDistance(pos.king_square(Us), blockSq + Push);
      ebonus += TheirKingDistanceBonus * rr * KingDistance(pos.king_square(Them), blockSq);

      if (pos.square_is_empty(blockSq)) {
        const Bitboard path = squares_in_front_of(Us, s);
        const Bitboard defended = path & ei.attackMap[Us][0];

        // A rook or queen behind the pawn attacks the whole path through it.
        const Bitboard behind = squares_in_front_of(Them, s) & pos.pieces(ROOK, QUEEN, Them);
        const Bitboard unsafe = (behind && (behind & rook_attacks_bb(s, pos.occupied_squares())))
                                    ? path
                                    : path & (ei.attackMap[Them][0] | pos.pieces_of_color(Them));

        if (!unsafe)
          ebonus += rr * (defended == path ? SafeDefendedPathBonus : SafePathBonus);
        else
          ebonus += rr * ((unsafe & ~defended) ? AttackedPathBonus : DefendedPathBonus);

        if (!(path & pos.pieces_of_color(Us)))
          ebonus += PathWithoutOwnPiecesBonus * rr;
      }
    }

    const Bitboard supporters = pos.pieces(PAWN, Us) & neighboring_files_bb(square_file(s));
    if (supporters & rank_bb(square_rank(s)))
      ebonus += SupportedBesideBonus * r;
    else if (supporters & rank_bb(square_rank(s - Push)))
      ebonus += SupportedBehindBonus * r;

    // Rook pawns: easier against a knight, harder against a rook or queen.
    if (square_file(s) == FILE_A || square_file(s) == FILE_H) {
      if (pos.non_pawn_material(Them) <= KnightValueMidgame)
        ebonus += ebonus / RookPawnShare;
      else if (pos.pieces(ROOK, QUEEN, Them))
        ebonus -= ebonus / RookPawnShare;
    }
    bonus += make_score(mbonus, ebonus);
  }
  return bonus;
}

template <Color Us>
Score evaluate_passed_pawns(const Position& pos, const EvalInfo& ei) {
  const Bitboard passed = ei.pawnInfo->passed[Us];
  return passed ? passed_pawns_bonus<Us>(pos, ei, passed) : SCORE_ZERO;
}

// Moves the pawn on s needs to promote for colour c, counting a double step.
inline int pawn_moves(Color c, Square s) {
  return int(RANK_8) - int(relative_rank(c, s)) - (relative_rank(c, s) == RANK_2);
}

// Plies until colour c has made that many moves.
inline int plies_of(const Position& pos, Color c, int moves) {
  return PliesPerMove * moves - (c == pos.side_to_move());
}

inline int pawn_plies(const Position& pos, Color c, Square s) { return plies_of(pos, c, pawn_moves(c, s)); }

// A pawn race: a passed pawn the lone king cannot catch, promoting at least three plies
// before anything the other side has. White's point of view, endgame half only.
Score evaluate_unstoppable_pawns(const Position& pos, const EvalInfo& ei) {
  constexpr int NoRace = 256;
  int plies[2] = {NoRace, NoRace};

  for (Color c = WHITE; c <= BLACK; ++c) {
    const Color them = opposite_color(c);
    if (pos.non_pawn_material(them))
      continue;

    Bitboard passed = ei.pawnInfo->passed[c];
    while (passed) {
      const Square s = pop_1st_bit(&passed);
      const Square queenSq = relative_square(c, make_square(square_file(s), RANK_8));
      const Bitboard path = squares_in_front_of(c, s);
      const bool defended = (ei.attackMap[c][0] & path) == path;

      int moves = pawn_moves(c, s);
      const int kingMoves = square_distance(pos.king_square(them), queenSq) - (c != pos.side_to_move());
      if (moves >= kingMoves && !defended)
        continue;

      moves += count_1s<CNT_MAX15>(path & pos.occupied_squares());
      if (moves >= kingMoves && !defended)
        continue;

      plies[c] = std::min(plies[c], plies_of(pos, c, moves));
    }
  }

  if (std::abs(plies[WHITE] - plies[BLACK]) < RaceLeadPlies)
    return SCORE_ZERO;

  const Color winner = plies[WHITE] < plies[BLACK] ? WHITE : BLACK;
  const Color loser = opposite_color(winner);
  const int winnerPlies = plies[winner];

  // The loser's pawns that could matter: fast enough, and frontmost on their file.
  Bitboard candidates = pos.pieces(PAWN, loser);
  for (Bitboard b = candidates; b;) {
    const Square s = pop_1st_bit(&b);
    if (pawn_plies(pos, loser, s) >= winnerPlies + RaceLeadPlies)
      clear_bit(&candidates, s);
    else if (bit_is_set(ei.pawnInfo->passed[loser], s))
      return SCORE_ZERO;
    else if (squares_in_front_of(loser, s) & pos.pieces(PAWN, loser))
      clear_bit(&candidates, s);
  }

  // Each candidate must be stoppable: its blockers cost the loser too many plies to remove.
  for (Bitboard b = candidates; b;) {
    const Square s = pop_1st_bit(&b);
    const int p = pawn_plies(pos, loser, s);
    Bitboard blockers = pos.pieces(PAWN, winner) & passed_pawn_mask(loser, s);
    const Bitboard opposed = blockers & file_bb(square_file(s));

    int sac = 0, count = 0, nearest = NoRace;
    while (blockers) {
      const Square t = pop_1st_bit(&blockers);
      int mv = NoRace;

      if (!opposed)
        for (Bitboard u = candidates & neighboring_files_bb(square_file(s)) &
                          in_front_bb(winner, square_rank(t + pawn_push(winner)));
             u;)
          mv = std::min(mv, square_distance(t, pop_1st_bit(&u)) - SacrificeReach);

      for (Bitboard u = candidates & ~SetMaskBB[s] & attack_span_mask(winner, t); u;)
        mv = std::min(mv, square_distance(t, pop_1st_bit(&u)) - SacrificeReach);

      if (mv <= 0)
        continue;

      sac += PliesPerMove * mv;
      count++;
      nearest = std::min(nearest, square_distance(pos.king_square(loser), t));
    }
    if (winnerPlies + RaceLeadPlies > p + sac)
      return SCORE_ZERO;
    if (winnerPlies + RaceLeadPlies > p + PliesPerMove * (nearest + count))
      return SCORE_ZERO;
  }

  const Score bonus = make_score(0, UnstoppablePawnBonus - UnstoppablePawnPerPly * winnerPlies);
  return winner == WHITE ? bonus : -bonus;
}

// Safe squares behind the own pawns in the centre, counted twice.
template <Color Us>
int evaluate_space(const Position& pos, const EvalInfo& ei) {
  constexpr Color Them = opposite_color(Us);

  const Bitboard safe = SpaceMask[Us] & ~pos.pieces(PAWN, Us) & ~ei.attackMap[Them][PAWN] &
                        (ei.attackMap[Us][0] | ~ei.attackMap[Them][0]);

  Bitboard behind = pos.pieces(PAWN, Us);
  behind |= shift_bb<pawn_push(Them)>(behind);
  behind |= shift_bb<2 * pawn_push(Them)>(behind);

  return count_1s<CNT_MAX15>(safe) + count_1s<CNT_MAX15>(behind & safe);
}

Value clamp_static(Value v) { return std::clamp(v, -MaxStaticValue, MaxStaticValue); }

// Each half of v multiplied by its weight / WeightUnit, truncating toward zero.
Score weighted(Score v, int mgWeight, int egWeight) {
  return make_score(int(mg_value(v)) * mgWeight / WeightUnit, int(eg_value(v)) * egWeight / WeightUnit);
}

// v under weight i of w: apply_weight(v, w.weight[i]).
Score weighted(Score v, const EvalWeights& w, EvalWeight i) {
  return weighted(v, w.mgWeight[i], w.egWeight[i]);
}

}  // namespace

const Score WeightsInternal[EVAL_WEIGHT_COUNT] = {S(248, 271), S(233, 201), S(252, 259),
                                                  S(46, 0),    S(247, 0),   S(259, 0)};

Score apply_weight(Score v, Score w) { return weighted(v, mg_value(w), eg_value(w)); }

Score scaled_weight(int mgPercent, int egPercent, Score w) {
  return apply_weight(make_score(mgPercent * 256 / 100, egPercent * 256 / 100), w);
}

EvalWeights evaluation_weights(Color us) {
  EvalWeights w{};
  Score* const weight = w.weight;
  weight[WEIGHT_MOBILITY] =
      scaled_weight(Options[OPT_MOBILITY_MG], Options[OPT_MOBILITY_EG], WeightsInternal[WEIGHT_MOBILITY]);
  weight[WEIGHT_PAWN_STRUCTURE] = scaled_weight(
      Options[OPT_PAWN_STRUCTURE_MG], Options[OPT_PAWN_STRUCTURE_EG], WeightsInternal[WEIGHT_PAWN_STRUCTURE]);
  weight[WEIGHT_PASSED_PAWNS] = scaled_weight(Options[OPT_PASSED_PAWNS_MG], Options[OPT_PASSED_PAWNS_EG],
                                              WeightsInternal[WEIGHT_PASSED_PAWNS]);
  weight[WEIGHT_SPACE] = scaled_weight(Options[OPT_SPACE], Options[OPT_SPACE], WeightsInternal[WEIGHT_SPACE]);

  weight[WEIGHT_OWN_KING_DANGER] =
      scaled_weight(Options[OPT_COWARDICE], Options[OPT_COWARDICE], WeightsInternal[WEIGHT_OWN_KING_DANGER]);
  weight[WEIGHT_OPPONENT_KING_DANGER] = scaled_weight(
      Options[OPT_AGGRESSIVENESS], Options[OPT_AGGRESSIVENESS], WeightsInternal[WEIGHT_OPPONENT_KING_DANGER]);

  // Analysis has no side of its own: both kings get the same weight.
  if (Options[OPT_UCI_ANALYSE_MODE])
    weight[WEIGHT_OWN_KING_DANGER] = weight[WEIGHT_OPPONENT_KING_DANGER] =
        (weight[WEIGHT_OWN_KING_DANGER] + weight[WEIGHT_OPPONENT_KING_DANGER]) / 2;

  for (int i = 0; i < EVAL_WEIGHT_COUNT; i++) {
    w.mgWeight[i] = mg_value(weight[i]);
    w.egWeight[i] = eg_value(weight[i]);
  }

  int base[MaxKingDangerUnits + 1] = {0};
  for (int i = 1; i <= MaxKingDangerUnits; i++)
    base[i] =
        std::min({int(KingDangerPerSquaredUnit * i * i), base[i - 1] + KingDangerMaxStep, KingDangerMax});

  for (Color c = WHITE; c <= BLACK; ++c) {
    const int kingWeight = mg_value(weight[c == us ? WEIGHT_OWN_KING_DANGER : WEIGHT_OPPONENT_KING_DANGER]);
    for (int i = 0; i <= MaxKingDangerUnits; i++)
      w.kingDanger[c][i] = make_score(base[i] * kingWeight / WeightUnit, 0);
  }
  return w;
}

ScaleFactor endgame_scale_factor(const Position& pos, MaterialInfo* mi, Value eg) {
  ScaleFactor sf = mi->scale_for(pos, eg > VALUE_ZERO ? WHITE : BLACK);

  // Opposite-coloured bishops are drawish, the more so with nothing else on the board.
  if (mi->phase_of() < PHASE_MIDGAME && sf == SCALE_FACTOR_NORMAL && pos.piece_count(WHITE, BISHOP) == 1 &&
      pos.piece_count(BLACK, BISHOP) == 1 &&
      square_color(pos.piece_list(WHITE, BISHOP, 0)) != square_color(pos.piece_list(BLACK, BISHOP, 0))) {
    if (pos.non_pawn_material(WHITE) == BishopValueMidgame &&
        pos.non_pawn_material(BLACK) == BishopValueMidgame)
      sf = count_1s<CNT_FULL>(pos.pieces(PAWN)) == 1 ? OppositeBishopsOnePawnScale : OppositeBishopsScale;
    else
      sf = OppositeBishopsWithPiecesScale;
  }
  return sf;
}

Value interpolate(Score v, Phase ph, ScaleFactor sf) {
  const int mg = mg_value(v);
  const int eg = eg_value(v) * int(sf) / SCALE_FACTOR_NORMAL;
  const int blended = (mg * int(ph) + eg * (PHASE_MIDGAME - int(ph))) / PHASE_MIDGAME;
  return Value(blended & ~(EvalGrain - 1));
}

namespace {

template <bool Trace>
Value do_evaluate(const Position& pos, Value& margin, EvalTrace* trace, const EvalWeights& w,
                  EvalTables& tables) {
  Value margins[2] = {VALUE_ZERO, VALUE_ZERO};
  MaterialInfo* mi = tables.material.get_material_info(pos);

  if (mi->has_evaluator()) {
    margin = VALUE_ZERO;
    return clamp_static(mi->evaluate(pos));
  }

  Score bonus = pos.value() + mi->imbalance_score();

  EvalInfo ei;
  ei.weights = &w;
  ei.pawnInfo = tables.pawns.get_pawn_info(pos);
  bonus += weighted(ei.pawnInfo->score, w, WEIGHT_PAWN_STRUCTURE);

  init_attack_info<WHITE>(pos, ei);
  init_attack_info<BLACK>(pos, ei);

  Score mobility[2];
  const Score pieces[2] = {evaluate_pieces<WHITE>(pos, ei, mobility[WHITE]),
                           evaluate_pieces<BLACK>(pos, ei, mobility[BLACK])};
  bonus += pieces[WHITE] - pieces[BLACK] + weighted(mobility[WHITE] - mobility[BLACK], w, WEIGHT_MOBILITY);
  set_attack_union<WHITE>(ei);
  set_attack_union<BLACK>(ei);

  const Score king[2] = {evaluate_king<WHITE>(pos, ei, margins), evaluate_king<BLACK>(pos, ei, margins)};
  const Score threats[2] = {evaluate_threats<WHITE>(pos, ei), evaluate_threats<BLACK>(pos, ei)};
  const Score passed[2] = {evaluate_passed_pawns<WHITE>(pos, ei), evaluate_passed_pawns<BLACK>(pos, ei)};
  bonus += king[WHITE] - king[BLACK] + threats[WHITE] - threats[BLACK];
  bonus += weighted(passed[WHITE], w, WEIGHT_PASSED_PAWNS) - weighted(passed[BLACK], w, WEIGHT_PASSED_PAWNS);

  Score unstoppable = SCORE_ZERO;
  if (!pos.non_pawn_material(WHITE) || !pos.non_pawn_material(BLACK)) {
    unstoppable = evaluate_unstoppable_pawns(pos, ei);
    bonus += unstoppable;
  }

  int space[2] = {0, 0};
  if (const int f = mi->space_factor()) {
    space[WHITE] = evaluate_space<WHITE>(pos, ei);
    space[BLACK] = evaluate_space<BLACK>(pos, ei);
    bonus += weighted(make_score(f * (space[WHITE] - space[BLACK]), 0), w, WEIGHT_SPACE);
  }

  const ScaleFactor sf = endgame_scale_factor(pos, mi, eg_value(bonus));
  margin = margins[pos.side_to_move()];

  if constexpr (Trace) {
    for (Color c = WHITE; c <= BLACK; ++c) {
      trace->pieces[c] = pieces[c];
      trace->mobility[c] = mobility[c];
      trace->king[c] = king[c];
      trace->threats[c] = threats[c];
      trace->passedPawns[c] = passed[c];
      trace->space[c] = space[c];
      trace->margins[c] = margins[c];
    }
    trace->unstoppable = unstoppable;
    trace->total = bonus;
    trace->scale = sf;
    trace->phase = mi->phase_of();
  }

  const Value v = interpolate(bonus, mi->phase_of(), sf);
  return clamp_static(pos.side_to_move() == WHITE ? v : -v);
}

}  // namespace

Value evaluate(const Position& pos, Value& margin, const EvalWeights& w, EvalTables& tables) {
  return do_evaluate<false>(pos, margin, nullptr, w, tables);
}

Value evaluate_with_trace(const Position& pos, Value& margin, EvalTrace& trace, const EvalWeights& w,
                          EvalTables& tables) {
  return do_evaluate<true>(pos, margin, &trace, w, tables);
}

void print_evaluation(const Position& pos) {
  Value margin;
  EvalTables tables;
  const Value v = evaluate(pos, margin, evaluation_weights(pos.side_to_move()), tables);
  std::cout << "Incremental mg: " << mg_value(pos.value()) << "\nIncremental eg: " << eg_value(pos.value())
            << "\nFull eval: " << v << "\n";
}
