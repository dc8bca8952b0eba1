// Standard algebraic notation of moves and lines.
#include "san.h"

#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include "move.h"
#include "movegen.h"
#include "position.h"

namespace {

// Fields of a SAN text that are not given hold this value.
constexpr int NOT_GIVEN = 8;

// 'F' reads as a file, but one that lies off the board and so matches nothing.
constexpr int OFF_BOARD_FILE = -1;

// A wrapped line of moves ends before this column.
constexpr int LineWidth = 80;

// Where the moves of a search-log line start, after depth, bound, score, time and nodes.
constexpr int PvColumn = 30;

// Values this close to a mate score print as the distance to mate.
constexpr int MateScoreBand = 200;

// Each state names what may come next in the text. END is reached only at an accepted last
// character or after a check sign, and no transition leaves it, so "Nf3+!" fails on its final
// character.
enum SanState { START, TO_FILE, TO_RANK, PROMOTION_OR_CHECK, PROMOTION, CHECK, END, FAILED };

enum CharClass { PIECE_LETTER, FILE_CHAR, RANK_CHAR, OTHER_CHAR };

// Case decides the class: 'b' is a file while 'B' is a bishop, so lower-case piece letters are not
// understood.
CharClass classify(char c) {
  if (c == 'P' || (c && std::string("KQRBN").find(c) != std::string::npos))
    return PIECE_LETTER;
  if ((c >= 'a' && c <= 'h') || c == 'F')
    return FILE_CHAR;
  if (c >= '1' && c <= '8')
    return RANK_CHAR;
  return OTHER_CHAR;
}

// The parts of a piece or pawn move read from SAN text.
struct SanFields {
  int piece = NO_PIECE_TYPE;
  int promotion = NO_PIECE_TYPE;
  // NOT_GIVEN lies outside 0..7, so a source field left at it puts no restriction on the move, and
  // on_board turns it down as a destination.
  int fromFile = NOT_GIVEN, toFile = NOT_GIVEN;
  int fromRank = NOT_GIVEN, toRank = NOT_GIVEN;
};

// Runs the reader over str; true when it ends in END.
bool parse_san(const std::string& str, SanFields& f) {
  SanState state = START;
  for (size_t i = 0; i < str.length() && state != FAILED; i++) {
    const char c = str[i];
    const bool more = i + 1 < str.length();
    const CharClass cls = classify(c);
    const int file = c == 'F' ? OFF_BOARD_FILE : c - 'a';
    // Any character without a transition in the current state leaves this as it is, which ends the
    // loop and rejects the text.
    SanState next = FAILED;

    if (cls == PIECE_LETTER && state == START) {
      f.piece = piece_type_from_char(c);
      next = TO_FILE;
    } else if (cls == PIECE_LETTER && state == PROMOTION) {
      f.promotion = piece_type_from_char(c);
      next = more ? CHECK : END;
    } else if (cls == FILE_CHAR && state == START) {
      f.piece = PAWN;
      // The file counts as source and destination until more text arrives. For "e4" both stay e,
      // so a pawn capturing onto e4 from d or f does not match; in "exd5" the later d replaces
      // only the destination.
      f.fromFile = f.toFile = file;
      next = TO_RANK;
    } else if (cls == FILE_CHAR && state == TO_FILE) {
      f.toFile = file;
      next = TO_RANK;
    } else if (cls == FILE_CHAR && state == TO_RANK) {
      if (f.toFile != NOT_GIVEN) {
        f.fromFile = f.toFile;
        f.toFile = file;
      }
      next = TO_RANK;
    } else if (cls == RANK_CHAR && state == TO_FILE) {
      // A rank before the destination file is the source rank, as the 1 in "R1a3". A second one is
      // rejected.
      if (f.fromRank == NOT_GIVEN) {
        f.fromRank = c - '1';
        next = TO_FILE;
      }
    } else if (cls == RANK_CHAR && state == TO_RANK) {
      f.toRank = c - '1';
      next = more ? PROMOTION_OR_CHECK : END;
    } else if ((c == 'x' || c == 'X') && state == TO_RANK) {
      // The file read so far turns out to be the source, as the b in "Nbxd2"; the destination file
      // is still to come.
      f.fromFile = f.toFile;
      next = TO_FILE;
    } else if ((c == 'x' || c == 'X') && state == TO_FILE) {
      next = TO_FILE;
    } else if (c == '=' && state == PROMOTION_OR_CHECK) {
      next = PROMOTION;
    } else if ((c == '+' || c == '#') && (state == PROMOTION_OR_CHECK || state == CHECK)) {
      next = END;
    }
    state = next;
  }
  return state == END;
}

bool on_board(int fileOrRank) { return fileOrRank >= 0 && fileOrRank < 8; }

// Castling text with or without its check or mate sign.
int castling_side(const std::string& str) {
  // Whole strings are compared, so "O-O" cannot match the start of "O-O-O". The result is 1 for
  // kingside, -1 for queenside and 0 for any other text.
  for (const char* suffix : {"", "+", "#"}) {
    if (str == std::string("O-O-O") + suffix)
      return -1;
    if (str == std::string("O-O") + suffix)
      return 1;
  }
  return 0;
}

}  // namespace

// The position is changed and restored on the way, because the check or mate sign is found by
// playing the move. The piece, ambiguity and capture tests must come first, while the board still
// shows the position before m.
std::string move_to_san(Position& pos, Move m) {
  if (m == MOVE_NONE)
    return "(none)";
  if (m == MOVE_NULL)
    return "(null)";

  const Square from = move_from(m), to = move_to(m);
  const Piece piece = pos.piece_on(from);
  const PieceType pt = type_of_piece(piece);
  std::string san;

  if (move_is_castle(m))
    san = to > from ? "O-O" : "O-O-O";
  else {
    if (pt != PAWN) {
      san += piece_type_to_char(pt);
      // A lone piece of its type cannot be ambiguous, which saves generating the moves.
      if (pos.piece_count(pos.side_to_move(), pt) > 1) {
        MoveStack mlist[MAX_MOVES];
        const MoveStack* last = generate_moves(pos, mlist, false);
        // The counts include m itself, so 1 means no competitor. Knights on b1 and f3 that both
        // reach d2 give rivals 2 and sameFile 1, hence "Nbd2"; rooks on a1 and a5 going to a3 give
        // sameFile 2 and sameRank 1, hence "R1a3".
        int rivals = 0, sameFile = 0, sameRank = 0;
        for (const MoveStack* cur = mlist; cur != last; cur++) {
          const Square f = move_from(cur->move);
          if (move_to(cur->move) != to || pos.piece_on(f) != piece)
            continue;
          rivals++;
          sameFile += square_file(f) == square_file(from);
          sameRank += square_rank(f) == square_rank(from);
        }
        // No generated move matches, not even m, so the full source square is written.
        if (rivals == 0)
          san += square_to_string(from);
        else if (rivals > 1) {
          if (sameFile == 1)
            san += char('a' + square_file(from));
          else if (sameRank == 1)
            san += char('1' + square_rank(from));
          else
            san += square_to_string(from);
        }
      }
    }
    if (pos.move_is_capture(m)) {
      if (pt == PAWN)
        san += char('a' + square_file(from));
      san += 'x';
    }
    san += square_to_string(to);
    if (move_is_promotion(m)) {
      san += '=';
      san += piece_type_to_char(move_promotion_piece(m));
    }
  }

  // pos refers to this record until undo_move, so it has to live across both calls.
  StateInfo st;
  pos.do_move(m, st);
  if (pos.is_check())
    san += is_mate(pos) ? "#" : "+";
  pos.undo_move(m);
  return san;
}

Move move_from_san(const Position& pos, const std::string& str) {
  MoveStack mlist[MAX_MOVES];
  const MoveStack* last = generate_moves(pos, mlist, false);

  if (const int side = castling_side(str)) {
    // Castling is stored as the king moving onto its own rook, so a target above the king's square
    // means kingside, wherever the rook started.
    for (const MoveStack* cur = mlist; cur != last; cur++)
      if (move_is_castle(cur->move) && (side > 0) == (move_to(cur->move) > move_from(cur->move)))
        return cur->move;
    return MOVE_NONE;
  }

  SanFields f;
  // This has to precede make_square: an 'F' as destination file parses well but yields -1.
  if (str.empty() || !parse_san(str, f) || !on_board(f.toFile) || !on_board(f.toRank))
    return MOVE_NONE;

  const Square to = make_square(File(f.toFile), Rank(f.toRank));
  Move found = MOVE_NONE;
  // The text must single out one move. With knights on b1 and f3, "Nd2" matches twice and gives
  // MOVE_NONE, as does a text that matches nothing. A promotion has to name its piece, since the
  // promotion types are compared too.
  int matches = 0;
  for (const MoveStack* cur = mlist; cur != last; cur++) {
    const Move m = cur->move;
    const Square from = move_from(m);
    // Castling is only ever read from its O-O form, never as a king move onto the rook.
    if (move_is_castle(m) || move_to(m) != to || pos.type_of_piece_on(from) != f.piece ||
        move_promotion_piece(m) != f.promotion)
      continue;
    if ((f.fromFile != NOT_GIVEN && square_file(from) != f.fromFile) ||
        (f.fromRank != NOT_GIVEN && square_rank(from) != f.fromRank))
      continue;
    found = m;
    matches++;
  }
  return matches == 1 ? found : MOVE_NONE;
}

// The line must end with MOVE_NONE, which is how its length is found. Moves are played on a copy
// and never taken back, so each one is written from the position it is played in.
std::string line_to_san(const Position& pos, Move line[], int startColumn, bool breakLines) {
  Position p(pos, pos.thread());
  size_t length = 0;
  while (line[length] != MOVE_NONE)
    length++;
  // One record per move: the position refers to each until it goes away.
  std::vector<StateInfo> states(length);

  std::string text;
  int column = 0;
  for (size_t i = 0; i < length; i++) {
    const std::string san = move_to_san(p, line[i]);
    // The width includes the space after the move. With startColumn 30 a row holds 50 characters;
    // a move that would exceed this starts a new row, indented to the same column.
    column += int(san.length()) + 1;
    if (breakLines && column > LineWidth - startColumn) {
      text += '\n' + std::string(size_t(startColumn), ' ');
      column = int(san.length()) + 1;
    }
    text += san + ' ';
    // A null move has its own make function; move_to_san has already written it as "(null)".
    if (line[i] == MOVE_NULL)
      p.do_null_move(states[i]);
    else
      p.do_move(line[i], states[i]);
  }
  return text;
}

void print_with_move(const Position& pos, Move m) {
  // move_to_san needs a position it may change. The diagram printed below comes from pos, so it
  // shows the board before the move.
  Position copy(pos, pos.thread());
  const bool black = pos.color_of_piece_on(move_from(m)) == BLACK;
  std::cout << "\nMove is: " << (black ? ".." : "") << move_to_san(copy, m);
  pos.print();
}

// The fields before the moves take 2+2+1+7+8+1+8+1 = 30 characters, which must agree with PvColumn
// or wrapped rows lose their alignment. The widths are minimums, so a longer field shifts the
// first row.
std::string pretty_pv(const Position& pos, int time, int64_t nodes, int depth, Value value, ValueType type,
                      Move pv[]) {
  constexpr int HOUR = 60 * 60 * 1000, MINUTE = 60 * 1000, SECOND = 1000;
  std::ostringstream s;

  s << std::setw(2) << depth << "  ";
  s << (type == VALUE_TYPE_LOWER ? ">" : type == VALUE_TYPE_UPPER ? "<" : " ");

  // Score and clock are built in streams of their own, so that the fixed precision and the zero
  // fill do not carry over into the columns of s.
  std::ostringstream score;
  if (value >= VALUE_MATE - MateScoreBand)
    score << "#" << (VALUE_INFINITE - value) / 2;
  else if (value <= -VALUE_MATE + MateScoreBand)
    score << "-#" << (value + VALUE_MATE) / 2;
  else
    score << (value >= 0 ? "+" : "") << std::fixed << std::setprecision(2)
          << float(value) / float(PawnValueMidgame);
  s << std::setw(7) << score.str();

  std::ostringstream clock;
  // Hours appear only when there are any: 3725000 ms prints as "1:02:05", 125000 ms as "02:05".
  if (time >= HOUR)
    clock << time / HOUR << ":";
  clock << std::setfill('0') << std::setw(2) << (time % HOUR) / MINUTE << ":" << std::setw(2)
        << (time % MINUTE) / SECOND;
  s << std::setw(8) << clock.str() << " ";

  // Larger counts are cut, not rounded: 1234567 prints as "1234K". The suffix takes one place from
  // the number, which keeps the column width.
  if (nodes < 1000000)
    s << std::setw(8) << nodes << " ";
  else if (nodes < 1000000000)
    s << std::setw(7) << nodes / 1000 << "K ";
  else
    s << std::setw(7) << nodes / 1000000 << "M ";

  s << line_to_san(pos, pv, PvColumn, true);
  return s.str();
}
