// Pseudo-legal move generators by kind, the legality filter, the single-move
// legality tests, mate and draw detection, and perft. Within a set of targets
// moves come out in ascending square order, pieces of a type in piece-list order.
#include "movegen.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

#include "misc.h"

namespace {

// Selects a half of the pawn moves at compile time. The halves go by value rather than by the
// literal word: a queen promotion by a plain push belongs to CAPTURE, and a capture that promotes
// to a rook, bishop or knight belongs to NON_CAPTURE. Each pawn move falls in exactly one half, so
// running both gives no duplicates.
enum MoveType { CAPTURE, NON_CAPTURE };
enum CastlingSide { KING_SIDE, QUEEN_SIDE };

// Pawn geometry of one colour: "up" is towards the promotion rank, "right"
// towards the h-file.
template <Color Us>
struct PawnSide {
  static constexpr Color Them = opposite_color(Us);
  static constexpr int Up = pawn_push(Us);
  static constexpr int UpRight = Up + DELTA_E;
  static constexpr int UpLeft = Up + DELTA_W;
  // Ranks are relative to Us: for Black, Rank7 is the second rank of the board and Rank3 the
  // sixth.
  static constexpr Bitboard Rank7 = RelativeRankBB[Us][RANK_7];
  static constexpr Bitboard Rank3 = RelativeRankBB[Us][RANK_3];
  // Used for looking up pawn attacks backwards: the squares from which our pawns attack s are
  // those an enemy pawn standing on s would attack.
  static constexpr Piece TheirPawn = piece_of_color_and_type(Them, PAWN);

  static Bitboard up(Bitboard b) { return shift_bb<Up>(b); }
  static Bitboard up_right(Bitboard b) { return shift_bb<UpRight>(b); }
  static Bitboard up_left(Bitboard b) { return shift_bb<UpLeft>(b); }
};

// Writes one plain move per target and returns the new end of the list, which the caller must pass
// on to the next generator. The target set is a copy, so emptying it here leaves the caller's set
// alone. No bound is checked: the list must have room.
inline MoveStack* emit_moves(MoveStack* mlist, Square from, Bitboard targets) {
  while (targets)
    (mlist++)->move = make_move(from, pop_1st_bit(&targets));
  return mlist;
}

// Pawn moves by the destination set b, whose origins lie Delta behind.
template <int Delta>
inline MoveStack* emit_pawn_moves(MoveStack* mlist, Bitboard b) {
  while (b) {
    // The whole set was shifted by the same Delta, so stepping back by it recovers the origin: a
    // white double push arriving on e4 came from e2. A wrong Delta would give wrong origins
    // without any error.
    const Square to = pop_1st_bit(&b);
    (mlist++)->move = make_move(to - Delta, to);
  }
  return mlist;
}

// Promotions onto each square of b, from Delta behind, to the listed pieces in order.
template <int Delta, PieceType... Promotions>
inline MoveStack* emit_promotions(MoveStack* mlist, Bitboard b) {
  while (b) {
    // The fold below writes one move per listed piece before the next square is taken, so a list
    // of four pieces adds four moves for each square.
    const Square to = pop_1st_bit(&b);
    (((mlist++)->move = make_promotion_move(to - Delta, to, Promotions)), ...);
  }
  return mlist;
}

// En-passant captures onto the current en-passant square, if any.
template <Color Us>
inline MoveStack* emit_en_passant(const Position& pos, MoveStack* mlist, Bitboard pawns) {
  typedef PawnSide<Us> P;
  // With the square on e6 and White to move, a black pawn on e6 would attack d5 and f5, exactly
  // where capturing white pawns must stand. Hence there can be zero, one or two moves.
  const Square ep = pos.ep_square();
  if (ep != SQ_NONE)
    for (Bitboard b = pawns & StepAttackBB[P::TheirPawn][ep]; b;)
      (mlist++)->move = make_ep_move(pop_1st_bit(&b), ep);
  return mlist;
}

// CAPTURE: captures onto target, en passant and queen promotions.
// NON_CAPTURE: pushes onto target and under-promotions.
// Always inline, like generate_piece_moves below: the capture generator runs at
// nearly every quiescence node, where the calls cost more than the few moves
// they find; with their many users the compiler would keep them out of line.
template <Color Us, MoveType Type>
__attribute__((always_inline)) inline MoveStack* generate_pawn_moves(const Position& pos, MoveStack* mlist,
                                                                     Bitboard target) {
  typedef PawnSide<Us> P;
  const Bitboard pawns = pos.pieces(PAWN, Us);
  // A pawn on its seventh rank can only promote, so it is kept out of the plain moves below;
  // otherwise it would reach the last rank as an unpromoted pawn.
  const Bitboard pawns7 = pawns & P::Rank7;
  const Bitboard pawnsNot7 = pawns & ~P::Rank7;

  if (Type == CAPTURE) {
    if (pawns7) {
      mlist = emit_promotions<P::UpRight, QUEEN>(mlist, P::up_right(pawns7) & target);
      mlist = emit_promotions<P::UpLeft, QUEEN>(mlist, P::up_left(pawns7) & target);
      // A push needs an empty square, while target holds the enemy pieces in this half, so the
      // empty squares are asked for separately.
      mlist = emit_promotions<P::Up, QUEEN>(mlist, P::up(pawns7) & pos.empty_squares());
    }
    mlist = emit_pawn_moves<P::UpRight>(mlist, P::up_right(pawnsNot7) & target);
    mlist = emit_pawn_moves<P::UpLeft>(mlist, P::up_left(pawnsNot7) & target);
    return emit_en_passant<Us>(pos, mlist, pawnsNot7);
  }

  if (pawns7) {
    // In this half target is the set of empty squares, so the capturing under-promotions need the
    // enemy pieces as a set of their own.
    const Bitboard enemies = pos.pieces_of_color(P::Them);
    mlist = emit_promotions<P::UpRight, ROOK, BISHOP, KNIGHT>(mlist, P::up_right(pawns7) & enemies);
    mlist = emit_promotions<P::UpLeft, ROOK, BISHOP, KNIGHT>(mlist, P::up_left(pawns7) & enemies);
    mlist = emit_promotions<P::Up, ROOK, BISHOP, KNIGHT>(mlist, P::up(pawns7) & target);
  }
  const Bitboard single = P::up(pawnsNot7) & target;
  mlist = emit_pawn_moves<P::Up>(mlist, single);
  // A pawn that has just reached its third rank by a single step started on its second and may go
  // one further. Since single already holds only free squares, a pawn on e2 with e3 occupied gets
  // neither e3 nor e4.
  return emit_pawn_moves<2 * P::Up>(mlist, P::up(single & P::Rank3) & target);
}

// Pawn evasions: capture the checker or block its line (target), with every
// promotion; en passant only when the pawn to be taken is the checker.
template <Color Us>
MoveStack* generate_pawn_evasions(const Position& pos, MoveStack* mlist, Square checksq, Bitboard target) {
  typedef PawnSide<Us> P;
  const Bitboard pawns = pos.pieces(PAWN, Us);
  const Bitboard pawns7 = pawns & P::Rank7;
  const Bitboard pawnsNot7 = pawns & ~P::Rank7;
  const Bitboard checker = SetMaskBB[checksq];
  const Bitboard empty = pos.empty_squares();

  if (pawns7) {
    mlist = emit_promotions<P::UpRight, QUEEN, ROOK, BISHOP, KNIGHT>(mlist, P::up_right(pawns7) & checker);
    mlist = emit_promotions<P::UpLeft, QUEEN, ROOK, BISHOP, KNIGHT>(mlist, P::up_left(pawns7) & checker);
    // The target includes the checker's own square, which a push cannot take; the empty mask
    // removes it.
    mlist = emit_promotions<P::Up, QUEEN, ROOK, BISHOP, KNIGHT>(mlist, P::up(pawns7) & target & empty);
  }
  mlist = emit_pawn_moves<P::UpRight>(mlist, P::up_right(pawnsNot7) & checker);
  mlist = emit_pawn_moves<P::UpLeft>(mlist, P::up_left(pawnsNot7) & checker);

  // Not yet limited to target, because a double step may block where the single step does not.
  // With our king on a4 and a rook checking from h4, the pawn on e2 must pass over e3, which is
  // off the line, to block on e4.
  const Bitboard single = P::up(pawnsNot7) & empty;
  mlist = emit_pawn_moves<P::Up>(mlist, single & target);
  mlist = emit_pawn_moves<2 * P::Up>(mlist, P::up(single & P::Rank3) & target & empty);

  // The pawn taken en passant stands one step behind the en-passant square: for White capturing on
  // e6 it is on e5, and that must be the checking square.
  if (pos.ep_square() != SQ_NONE && pos.ep_square() - P::Up == checksq)
    mlist = emit_en_passant<Us>(pos, mlist, pawnsNot7);
  return mlist;
}

// Quiet pawn checks: knight promotions that check from the promotion square,
// then pushes onto the checking squares or uncovering a discovered check.
template <Color Us>
MoveStack* generate_pawn_checks(const Position& pos, MoveStack* mlist, Bitboard dc, Square ksq) {
  typedef PawnSide<Us> P;
  const Bitboard pawns = pos.pieces(PAWN, Us);
  const Bitboard pawns7 = pawns & P::Rank7;
  const Bitboard pawnsNot7 = pawns & ~P::Rank7;
  const Bitboard empty = pos.empty_squares();

  if (pawns7) {
    // Knight steps are symmetric, so the squares from which a knight checks are those it would
    // attack from the king's square.
    const Bitboard checking = StepAttackBB[WN][ksq];
    const Bitboard enemies = pos.pieces_of_color(P::Them);
    // Knight promotions that capture are included here because the capture generator promotes to
    // queens only. A caller that joins both lists therefore gets them once.
    mlist = emit_promotions<P::UpRight, KNIGHT>(mlist, P::up_right(pawns7) & enemies & checking);
    mlist = emit_promotions<P::UpLeft, KNIGHT>(mlist, P::up_left(pawns7) & enemies & checking);
    mlist = emit_promotions<P::Up, KNIGHT>(mlist, P::up(pawns7) & empty & checking);
  }

  const Bitboard checkSquares = StepAttackBB[P::TheirPawn][ksq] & empty;
  const Bitboard single = P::up(pawnsNot7) & empty;
  // A pawn on the king's file is left out, since a push keeps it on that file and it goes on
  // shielding the king.
  const Bitboard dcSingle = P::up(pawnsNot7 & dc & ~FileBB[square_file(ksq)]) & empty;
  // The two sets are joined before moves are written, so a push that both checks directly and
  // uncovers a check appears once.
  mlist = emit_pawn_moves<P::Up>(mlist, (single & checkSquares) | dcSingle);

  // Built from all free single steps, not just the checking ones: a double step can check even
  // though its first half does not.
  const Bitboard doubles = P::up(single & P::Rank3) & empty;
  const Bitboard dcDoubles = P::up(dcSingle & P::Rank3) & empty;
  return emit_pawn_moves<2 * P::Up>(mlist, (doubles & checkSquares) | dcDoubles);
}

// Pt is a compile-time constant, so each instance comes down to one lookup. The last line indexes
// the step table by type without a colour, which suits the knight, whose steps are the same for
// both sides; a pawn must not be passed here.
template <PieceType Pt>
inline Bitboard piece_attacks(Square s, Bitboard occupied) {
  if (Pt == BISHOP)
    return bishop_attacks_bb(s, occupied);
  if (Pt == ROOK)
    return rook_attacks_bb(s, occupied);
  if (Pt == QUEEN)
    return queen_attacks_bb(s, occupied);
  return StepAttackBB[Pt][s];
}

// Walks the piece list up to its SQ_NONE terminator. The target mask alone decides whether
// captures, quiet moves or both come out, and it must leave out our own pieces. Pinned pieces are
// not held back; the legality test drops their bad moves.
template <PieceType Pt>
__attribute__((always_inline)) inline MoveStack* generate_piece_moves(const Position& pos, MoveStack* mlist,
                                                                      Color us, Bitboard target) {
  const Bitboard occupied = pos.occupied_squares();
  for (const Square* s = pos.piece_list_begin(us, Pt); *s != SQ_NONE; ++s)
    mlist = emit_moves(mlist, *s, piece_attacks<Pt>(*s, occupied) & target);
  return mlist;
}

// Steps onto attacked squares are not filtered here, so the moves are pseudo-legal and need
// pl_move_is_legal before they are played.
inline MoveStack* generate_king_moves(const Position& pos, MoveStack* mlist, Color us, Bitboard target) {
  const Square ksq = pos.king_square(us);
  return emit_moves(mlist, ksq, StepAttackBB[WK][ksq] & target);
}

// Adds at most one move, encoded as the king taking its own rook. Squares come from the rook's
// initial square rather than from fixed files, so one routine serves both standard chess and
// Chess960.
template <CastlingSide Side>
MoveStack* generate_castle_moves(const Position& pos, MoveStack* mlist, Color us) {
  if (Side == KING_SIDE ? !pos.can_castle_kingside(us) : !pos.can_castle_queenside(us))
    return mlist;

  const Color them = opposite_color(us);
  const Square ksq = pos.king_square(us);
  const Square rsq = Side == KING_SIDE ? pos.initial_kr_square(us) : pos.initial_qr_square(us);
  const Square kto = relative_square(us, Side == KING_SIDE ? SQ_G1 : SQ_C1);
  const Square rto = relative_square(us, Side == KING_SIDE ? SQ_F1 : SQ_D1);
  // The castling king and rook may stand in each other's way and still castle: with the king on f1
  // and the rook on g1, the king's destination is the rook's square. Both are therefore taken out
  // before the paths are tested for blockers.
  const Bitboard others = pos.occupied_squares() & ClearMaskBB[ksq] & ClearMaskBB[rsq];

  // The king must not stand on, cross or reach an attacked square.
  for (Square s = std::min(ksq, kto); s <= std::max(ksq, kto); ++s)
    if (bit_is_set(others, s) || (pos.attackers_to(s) & pos.pieces_of_color(them)))
      return mlist;

  // The rook's path must be free but may be attacked. In standard queen-side castling the king's
  // loop covers c1 to e1 and this one a1 to d1, so b1 has to be empty, yet an attack on it does
  // not matter.
  for (Square s = std::min(rsq, rto); s <= std::max(rsq, rto); ++s)
    if (bit_is_set(others, s))
      return mlist;

  // With the rook on b1 the piece on a1 is shielded now but sees c1 afterwards.
  if (Side == QUEEN_SIDE && square_file(rsq) == FILE_B) {
    const Piece corner = pos.piece_on(relative_square(us, SQ_A1));
    if (corner == piece_of_color_and_type(them, ROOK) || corner == piece_of_color_and_type(them, QUEEN))
      return mlist;
  }

  (mlist++)->move = make_castle_move(ksq, rsq);
  return mlist;
}

// Each call continues the list where the one before ended. Promotions by a push and en passant
// land on empty squares outside target, so the pawn generator finds them by its own masks.
template <Color Us>
MoveStack* generate_captures_for(const Position& pos, MoveStack* mlist) {
  const Bitboard target = pos.pieces_of_color(opposite_color(Us));
  mlist = generate_piece_moves<QUEEN>(pos, mlist, Us, target);
  mlist = generate_piece_moves<ROOK>(pos, mlist, Us, target);
  mlist = generate_piece_moves<BISHOP>(pos, mlist, Us, target);
  mlist = generate_piece_moves<KNIGHT>(pos, mlist, Us, target);
  mlist = generate_pawn_moves<Us, CAPTURE>(pos, mlist, target);
  return generate_king_moves(pos, mlist, Us, target);
}

// The complement of generate_captures_for: together the two give the same moves as
// generate_non_evasions_for, in another order. Castling belongs here and is tried only by this
// generator and that one, as it is not allowed out of check.
template <Color Us>
MoveStack* generate_noncaptures_for(const Position& pos, MoveStack* mlist) {
  const Bitboard target = pos.empty_squares();
  mlist = generate_pawn_moves<Us, NON_CAPTURE>(pos, mlist, target);
  mlist = generate_piece_moves<KNIGHT>(pos, mlist, Us, target);
  mlist = generate_piece_moves<BISHOP>(pos, mlist, Us, target);
  mlist = generate_piece_moves<ROOK>(pos, mlist, Us, target);
  mlist = generate_piece_moves<QUEEN>(pos, mlist, Us, target);
  mlist = generate_king_moves(pos, mlist, Us, target);
  mlist = generate_castle_moves<KING_SIDE>(pos, mlist, Us);
  return generate_castle_moves<QUEEN_SIDE>(pos, mlist, Us);
}

template <Color Us>
MoveStack* generate_non_evasions_for(const Position& pos, MoveStack* mlist) {
  mlist = generate_pawn_moves<Us, CAPTURE>(pos, mlist, pos.pieces_of_color(opposite_color(Us)));
  mlist = generate_pawn_moves<Us, NON_CAPTURE>(pos, mlist, pos.empty_squares());
  // Pieces take captures and quiet moves in one pass, as anything but our own men is a valid
  // destination. Pawns needed two calls above because they capture and push onto different
  // squares.
  const Bitboard target = ~pos.pieces_of_color(Us);
  mlist = generate_piece_moves<KNIGHT>(pos, mlist, Us, target);
  mlist = generate_piece_moves<BISHOP>(pos, mlist, Us, target);
  mlist = generate_piece_moves<ROOK>(pos, mlist, Us, target);
  mlist = generate_piece_moves<QUEEN>(pos, mlist, Us, target);
  mlist = generate_king_moves(pos, mlist, Us, target);
  mlist = generate_castle_moves<KING_SIDE>(pos, mlist, Us);
  return generate_castle_moves<QUEEN_SIDE>(pos, mlist, Us);
}

// Call it only when the side to move is in check. Without a checker checksq would stay SQ_NONE and
// the tables below would be indexed with it. King moves come first, and the other pieces are tried
// only against a single checker.
template <Color Us>
MoveStack* generate_evasions_for(const Position& pos, MoveStack* mlist) {
  const Square ksq = pos.king_square(Us);
  const Bitboard occupied = pos.occupied_squares();

  // Squares on the line of a checking slider: the king-safety test later
  // sees the king still on its square and would take them for shielded.
  Bitboard sliderLines = 0;
  int checkersCount = 0;
  Square checksq = SQ_NONE;
  for (Bitboard b = pos.checkers(); b;) {
    checksq = pop_1st_bit(&b);
    checkersCount++;
    switch (pos.type_of_piece_on(checksq)) {
      // The empty-board attacks run on through the king. A rook on e8 checking a king on e4 also
      // covers e3, which the real occupancy would show as hidden behind the king.
      case BISHOP:
        sliderLines |= BishopPseudoAttacks[checksq];
        break;
      case ROOK:
        sliderLines |= RookPseudoAttacks[checksq];
        break;
      case QUEEN:
        // Only the checking line is extended through the king. The queen's other lines use the
        // real occupancy, since a man in between truly shields there: with a queen on a1 checking
        // a king on b2, our pawn on a2 keeps a3 available as an escape.
        if (RookPseudoAttacks[checksq] & SetMaskBB[ksq])
          sliderLines |= RookPseudoAttacks[checksq] | bishop_attacks_bb(checksq, occupied);
        else
          sliderLines |= BishopPseudoAttacks[checksq] | rook_attacks_bb(checksq, occupied);
        break;
      // A knight or a pawn has no line that runs on behind the king.
      default:
        break;
    }
  }

  mlist = emit_moves(mlist, ksq, StepAttackBB[WK][ksq] & ~pos.pieces_of_color(Us) & ~sliderLines);
  // Two checkers cannot both be captured or blocked by one move, so only the king moves remain.
  if (checkersCount > 1)
    return mlist;

  // With one checker, checksq is that checker. A piece must capture it or step in between: for a
  // rook on e8 and a king on e4 the targets are e8, e7, e6 and e5.
  const Bitboard target = SetMaskBB[checksq] | BetweenBB[checksq][ksq];
  mlist = generate_pawn_evasions<Us>(pos, mlist, checksq, target);
  mlist = generate_piece_moves<KNIGHT>(pos, mlist, Us, target);
  mlist = generate_piece_moves<BISHOP>(pos, mlist, Us, target);
  mlist = generate_piece_moves<ROOK>(pos, mlist, Us, target);
  return generate_piece_moves<QUEEN>(pos, mlist, Us, target);
}

// Direct checks of the sliders of type Pt that do not shield a discovered
// check: their attacks onto the empty squares from which they see the king.
template <PieceType Pt>
MoveStack* generate_direct_slider_checks(const Position& pos, MoveStack* mlist, Color us, Bitboard dc,
                                         Square ksq) {
  const Bitboard occupied = pos.occupied_squares();
  // Seen from the king's square outward, these are the empty squares where a slider of this type
  // would give check in the present occupancy.
  const Bitboard checkSquares = piece_attacks<Pt>(ksq, occupied) & pos.empty_squares();
  const Bitboard* pseudo = Pt == BISHOP ? BishopPseudoAttacks
                           : Pt == ROOK ? RookPseudoAttacks
                                        : QueenPseudoAttacks;
  // The empty-board table cheaply rules out pieces that could not reach a checking square even
  // without blockers. Men in dc are skipped because the discovered-check loop has already written
  // their quiet moves, direct checks included.
  for (const Square* s = pos.piece_list_begin(us, Pt); *s != SQ_NONE; ++s)
    if (!bit_is_set(dc, *s) && (pseudo[*s] & checkSquares))
      mlist = emit_moves(mlist, *s, piece_attacks<Pt>(*s, occupied) & checkSquares);
  return mlist;
}

// Three groups share the work without overlap: quiet moves of the men that shield a discovered
// check, pawn checks, and direct checks by the remaining knights and sliders. For this the
// direct-check parts must skip the men in dc.
template <Color Us>
MoveStack* generate_non_capture_checks_for(const Position& pos, MoveStack* mlist) {
  const Square ksq = pos.king_square(opposite_color(Us));
  const Bitboard dc = pos.discovered_check_candidates(Us);
  const Bitboard empty = pos.empty_squares();
  const Bitboard occupied = pos.occupied_squares();

  // Discovered checks: a knight, bishop or rook always leaves the line it
  // shields; the king must also leave every line through the enemy king.
  for (Bitboard b = dc; b;) {
    const Square from = pop_1st_bit(&b);
    switch (pos.type_of_piece_on(from)) {
      case KNIGHT:
        mlist = emit_moves(mlist, from, StepAttackBB[WN][from] & empty);
        break;
      case BISHOP:
        mlist = emit_moves(mlist, from, bishop_attacks_bb(from, occupied) & empty);
        break;
      case ROOK:
        mlist = emit_moves(mlist, from, rook_attacks_bb(from, occupied) & empty);
        break;
      case KING:
        mlist = emit_moves(mlist, from, StepAttackBB[WK][from] & empty & ~QueenPseudoAttacks[ksq]);
        break;
      // Pawns fall through here; generate_pawn_checks receives dc and handles their discovered
      // checks.
      default:
        break;
    }
  }

  mlist = generate_pawn_checks<Us>(pos, mlist, dc, ksq);

  // Intersecting a knight's steps with the steps from the king's square leaves the empty squares
  // that it can reach and check from.
  const Bitboard knightChecks = StepAttackBB[WN][ksq] & empty;
  for (const Square* s = pos.piece_list_begin(Us, KNIGHT); *s != SQ_NONE; ++s)
    if (!bit_is_set(dc, *s))
      mlist = emit_moves(mlist, *s, StepAttackBB[WN][*s] & knightChecks);

  mlist = generate_direct_slider_checks<BISHOP>(pos, mlist, Us, dc, ksq);
  mlist = generate_direct_slider_checks<ROOK>(pos, mlist, Us, dc, ksq);
  return generate_direct_slider_checks<QUEEN>(pos, mlist, Us, dc, ksq);
}

// Calls `generate` with the side to move as a compile-time constant, so that each colour runs its own
// instance of the generator.
template <typename Generator>
inline MoveStack* dispatch_by_color(const Position& pos, Generator generate) {
  if (pos.side_to_move() == WHITE)
    return generate(std::integral_constant<Color, WHITE>());
  return generate(std::integral_constant<Color, BLACK>());
}

}  // namespace

MoveStack* generate_captures(const Position& pos, MoveStack* mlist) {
  // The argument is an integral_constant, so its value can serve as a template argument inside the
  // generic lambda. Capturing by reference is fine because the lambda runs before this function
  // returns.
  return dispatch_by_color(pos, [&](auto us) { return generate_captures_for<us>(pos, mlist); });
}

MoveStack* generate_noncaptures(const Position& pos, MoveStack* mlist) {
  return dispatch_by_color(pos, [&](auto us) { return generate_noncaptures_for<us>(pos, mlist); });
}

MoveStack* generate_non_evasions(const Position& pos, MoveStack* mlist) {
  return dispatch_by_color(pos, [&](auto us) { return generate_non_evasions_for<us>(pos, mlist); });
}

MoveStack* generate_evasions(const Position& pos, MoveStack* mlist) {
  return dispatch_by_color(pos, [&](auto us) { return generate_evasions_for<us>(pos, mlist); });
}

MoveStack* generate_non_capture_checks(const Position& pos, MoveStack* mlist) {
  return dispatch_by_color(pos, [&](auto us) { return generate_non_capture_checks_for<us>(pos, mlist); });
}

MoveStack* generate_moves(const Position& pos, MoveStack* mlist, bool pseudoLegal) {
  const Bitboard pinned = pos.pinned_pieces(pos.side_to_move());
  MoveStack* last = pos.is_check() ? generate_evasions(pos, mlist) : generate_non_evasions(pos, mlist);
  if (pseudoLegal)
    return last;

  // Drop the illegal moves in place, filling each gap with the last move.
  // Only king moves, en passant and moves of pinned pieces need the test.
  const Bitboard needsTest = pinned | SetMaskBB[pos.king_square(pos.side_to_move())];
  // After a gap is filled cur stays where it is, since the move brought in has not been tested
  // yet. If the third of five moves is illegal, the fifth takes its place, is tested next, and the
  // list ends after four. Generation order is therefore lost, and only the move field is copied.
  for (MoveStack* cur = mlist; cur != last;)
    if ((!bit_is_set(needsTest, move_from(cur->move)) && !move_is_ep(cur->move)) ||
        pos.pl_move_is_legal(cur->move, pinned))
      cur++;
    else
      cur->move = (--last)->move;
  return last;
}

// Accepts any move value, since m must equal a generated move before the legality test sees it.
// That costs a full generation.
bool move_is_legal(const Position& pos, Move m) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = pos.is_check() ? generate_evasions(pos, mlist) : generate_non_evasions(pos, mlist);
  for (MoveStack* cur = mlist; cur != last; cur++)
    if (cur->move == m)
      return pos.pl_move_is_legal(m, pos.pinned_pieces(pos.side_to_move()));
  return false;
}

bool move_is_legal(const Position& pos, Move m, Bitboard pinned) {
  // Castling, promotions and en passant go through full generation; the checks below know only
  // plain moves. The pinned set must be that of the side to move in this very position.
  if (move_is_special(m))
    return move_is_legal(pos, m);

  const Color us = pos.side_to_move();
  const Color them = opposite_color(us);
  const Square from = move_from(m);
  const Square to = move_to(m);
  const Piece pc = pos.piece_on(from);
  const Piece cap = pos.piece_on(to);

  // Rejects an origin without a man of ours, and a destination held by one of our own.
  if (color_of_piece(pc) != us || color_of_piece(cap) == us)
    return false;

  if (type_of_piece(pc) != PAWN) {
    if (!bit_is_set(pos.attacks_from(pc, from), to))
      return false;
  } else {
    const int d = int(to) - int(from);
    if ((us == WHITE) != (d > 0))
      return false;
    // A pawn reaching the last rank must carry a promotion, and such moves were sent to the full
    // test above, so a plain one is no move at all.
    if (square_rank(to) == RANK_1 || square_rank(to) == RANK_8)
      return false;
    switch (d) {
      case DELTA_NW:
      case DELTA_NE:
      case DELTA_SW:
      case DELTA_SE:
        // The square difference alone is not enough, as it can wrap round the board's edge: a2
        // plus DELTA_NW is h2. The attack table rejects that, and the second condition demands an
        // enemy man to capture.
        if (!bit_is_set(StepAttackBB[pc][from], to) || color_of_piece(cap) != them)
          return false;
        break;
      case DELTA_N:
      case DELTA_S:
        if (cap != PIECE_NONE)
          return false;
        break;
      case DELTA_NN:
        // Arriving on the fourth rank proves that the pawn began on its second; the square it
        // passes over must be free too.
        if (square_rank(to) != RANK_4 || cap != PIECE_NONE || !pos.square_is_empty(from + DELTA_N))
          return false;
        break;
      case DELTA_SS:
        if (square_rank(to) != RANK_5 || cap != PIECE_NONE || !pos.square_is_empty(from + DELTA_S))
          return false;
        break;
      default:
        return false;
    }
  }

  // In check the move must also answer the check, so the evasion test takes the place of the plain
  // one.
  return pos.is_check() ? pos.pl_move_is_evasion(m, pinned) : pos.pl_move_is_legal(m, pinned);
}

bool is_mate(const Position& pos) {
  // Having no moves without being in check is stalemate, not mate. The early return also saves
  // generating moves in the common case.
  if (!pos.is_check())
    return false;
  MoveStack mlist[MAX_MOVES];
  return generate_moves(pos, mlist, false) == mlist;
}

bool is_draw(const Position& pos) {
  if (pos.is_material_draw())
    return true;

  // A mate given on the hundredth ply still wins.
  const int rule50 = pos.rule_50_counter();
  // The mate test, which generates moves, runs only when the counter stands exactly at the limit;
  // beyond it the game is drawn whatever is on the board.
  if (rule50 >= MaxReversiblePlies && (rule50 > MaxReversiblePlies || !is_mate(pos)))
    return true;

  return pos.is_repetition();
}

bool has_mate_threat(Position& pos, int& movesMade) {
  // A side in check cannot pass, since its king could then be taken, so the question makes no
  // sense here.
  if (pos.is_check())
    return false;

  StateInfo backup;
  // Hands the move to the opponent. From here to undo_null_move, the side to move is the one
  // looking for mate, and backup must stay alive until then.
  pos.do_null_move(backup);

  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate_non_capture_checks(pos, mlist);
  // Captures are appended behind the quiet checks, so one loop covers both. They are not filtered
  // for check yet.
  last = generate_captures(pos, last);

  const Bitboard pinned = pos.pinned_pieces(pos.side_to_move());
  const CheckInfo ci(pos);
  bool mateFound = false;

  for (MoveStack* cur = mlist; cur != last && !mateFound; cur++) {
    const Move m = cur->move;
    // Only a legal checking move can mate, so the others are dropped before the cost of playing
    // them and are not counted in movesMade.
    if (!pos.pl_move_is_legal(m, pinned) || !pos.move_is_check(m, ci))
      continue;
    StateInfo newSt;
    pos.do_move(m, newSt, ci, true);
    movesMade++;
    // The result is kept and the move taken back before the loop condition looks at it, so the
    // position is restored even when a mate ends the search early.
    mateFound = is_mate(pos);
    pos.undo_move(m);
  }

  pos.undo_null_move();
  return mateFound;
}

int64_t perft(Position& pos, Depth depth) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate_moves(pos, mlist, false);
  // At the last ply the length of the legal list is the count, so those moves need not be played.
  // From the starting position depth 1 gives 20 and depth 2 sums 20 replies over 20 moves, 400. A
  // depth of zero also counts the legal moves.
  if (depth <= ONE_PLY)
    return last - mlist;

  // One record serves all moves of this node, because each is undone before the next is made;
  // deeper calls have their own. The check information likewise stays valid, as the position is
  // restored each time.
  StateInfo st;
  const CheckInfo ci(pos);
  int64_t sum = 0;
  for (MoveStack* cur = mlist; cur != last; cur++) {
    const Move m = cur->move;
    pos.do_move(m, st, ci, pos.move_is_check(m, ci));
    sum += perft(pos, depth - ONE_PLY);
    pos.undo_move(m);
  }
  return sum;
}

void perft_command(Position& pos, std::istream& is) {
  std::string word;
  is >> word;
  const std::optional<int> number = parse_int(word);
  // Covers a missing word too: extraction then leaves the string empty, which does not start with
  // a number.
  if (!number) {
    std::cout << "info string perft needs a depth in plies, not \"" + word + "\"\n";
    return;
  }
  // Since parse_int saturates, a number too large for an int arrives as the largest one and is
  // refused here instead of wrapping into a small depth.
  if (*number > PLY_MAX) {
    std::cout << "info string perft depth " + word + " is beyond the deepest, " + std::to_string(PLY_MAX) +
                     "\n";
    return;
  }
  int depth = *number;
  // Any depth below one ply counts the legal moves; clamping keeps the
  // conversion to half plies from overflowing.
  depth = std::max(depth, 0);

  const int start = get_system_time();
  const int64_t nodes = perft(pos, Depth(depth * ONE_PLY));
  // Unsigned subtraction is exact modulo 2^32: a start reading of 4294967290 and an end reading of
  // 4 give 10 ms.
  const int elapsed = int(uint32_t(get_system_time()) - uint32_t(start));  // the clock may wrap

  // Under a millisecond counts as one, so the speed stays a finite number.
  const int64_t nps = int64_t(double(nodes) / ((elapsed > 0 ? elapsed : 1) / 1000.0));
  // The report is assembled first and written as a single string, then flushed so that a reading
  // program sees it at once.
  std::ostringstream out;
  out << "\nNodes " << nodes << "\nTime (ms) " << elapsed << "\nNodes/second " << nps << '\n';
  std::cout << out.str() << std::flush;
}
