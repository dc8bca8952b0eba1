// Coordinate move text: reading and writing UCI moves.
#include "move.h"

#include <cctype>
#include <ostream>

#include "position.h"

namespace {

const char PieceTypeLetters[] = " PNBRQK";

// The square named by two characters, SQ_NONE unless they are a-h and 1-8.
Square parse_square(char file, char rank) {
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8')
    return SQ_NONE;
  return make_square(File(file - 'a'), Rank(rank - '1'));
}

// Castling in UCI text is the king's step of two or more squares along the
// back rank; the rook met first in that direction is the castling rook.
Move castle_from_king_walk(const Position& pos, Square from, Square to) {
  const Color us = pos.side_to_move();
  const Rank backRank = relative_rank(us, RANK_1);
  const Piece ourRook = piece_of_color_and_type(us, ROOK);
  const int step = to > from ? 1 : -1;
  // Only a step along the back rank can name castling: "e1e3" or "e1g3" are no king moves at all.
  if (square_rank(from) != backRank || square_rank(to) != backRank)
    return MOVE_NONE;
  for (int s = int(from) + step; s >= 0 && s < 64 && square_rank(Square(s)) == backRank; s += step)
    if (pos.piece_on(Square(s)) == ourRook)
      return make_castle_move(from, Square(s));
  return MOVE_NONE;
}

}  // namespace

std::string square_to_string(Square s) { return {char('a' + square_file(s)), char('1' + square_rank(s))}; }

char piece_type_to_char(PieceType pt) { return PieceTypeLetters[pt]; }

int piece_type_from_char(char c) {
  for (int i = 0; PieceTypeLetters[i]; i++)
    if (PieceTypeLetters[i] == c)
      return i;
  return -1;
}

std::string move_to_uci(Move m, bool chess960) {
  if (m == MOVE_NONE)
    return "(none)";
  if (m == MOVE_NULL)
    return "0000";
  const Square from = move_from(m), to = move_to(m);
  // Standard castling is the king's step of two squares from e1 or e8. A castling king elsewhere,
  // in a Chess960 position set up in standard mode, has no such step: it is written taking its
  // rook, as in Chess960, which reads back as the same move.
  if (move_is_castle(m) && !chess960 && square_file(from) == FILE_E)
    return square_to_string(from) +
           square_to_string(make_square(to > from ? FILE_G : FILE_C, square_rank(from)));
  std::string s = square_to_string(from) + square_to_string(to);
  if (move_is_promotion(m))
    s += char(std::tolower(piece_type_to_char(move_promotion_piece(m))));
  return s;
}

std::ostream& operator<<(std::ostream& os, Move m) { return os << move_to_uci(m, os.iword(0) != 0); }

Move move_from_uci(const Position& pos, const std::string& str) {
  if (str.length() < 4)
    return MOVE_NONE;
  const Square from = parse_square(str[0], str[1]);
  const Square to = parse_square(str[2], str[3]);
  if (from == SQ_NONE || to == SQ_NONE)
    return MOVE_NONE;

  const Color us = pos.side_to_move();
  const Piece piece = pos.piece_on(from);

  // A promotion letter names a pawn's step onto its last rank, or no move at all: no move value
  // carries a promotion to another square. Any other fifth character is ignored.
  if (str.length() > 4) {
    const int pt = piece_type_from_char(char(std::toupper(static_cast<unsigned char>(str[4]))));
    const bool promotes = piece == piece_of_color_and_type(us, PAWN) && relative_rank(us, to) == RANK_8;
    if (pt >= KNIGHT && pt <= QUEEN)
      return promotes && from != to ? make_promotion_move(from, to, PieceType(pt)) : MOVE_NONE;
  }
  if (to == pos.ep_square() && piece == piece_of_color_and_type(us, PAWN))
    return make_ep_move(from, to);

  if (piece == piece_of_color_and_type(us, KING)) {
    // The king takes its own rook only in castling, on its back rank.
    const bool onBackRank =
        square_rank(from) == relative_rank(us, RANK_1) && square_rank(to) == square_rank(from);
    if (pos.piece_on(to) == piece_of_color_and_type(us, ROOK) && onBackRank)
      return make_castle_move(from, to);
    if (square_distance(from, to) > 1)
      return castle_from_king_walk(pos, from, to);
  }
  return make_move(from, to);
}
