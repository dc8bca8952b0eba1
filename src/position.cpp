// The board: set-up from FEN and back, hash keys, piece-square values,
// making and unmaking moves, the attack, check and legality queries,
// exchange evaluation and the draw rules that need no move generation.
#include "position.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <sstream>

#include "misc.h"
#include "tt.h"

const std::string StartPositionFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

Key Position::zobrist[2][8][64];
Key Position::zobEp[64];
Key Position::zobCastle[16];
Key Position::zobSideToMove;
Key Position::zobExclusion;
Score Position::PieceSquareTable[16][64];

PieceLetters::PieceLetters() {
  (*this)['K'] = WK, (*this)['k'] = BK, (*this)['Q'] = WQ, (*this)['q'] = BQ;
  (*this)['R'] = WR, (*this)['r'] = BR, (*this)['B'] = WB, (*this)['b'] = BB;
  (*this)['N'] = WN, (*this)['n'] = BN, (*this)['P'] = WP, (*this)['p'] = BP;
  (*this)[' '] = PIECE_NONE, (*this)['.'] = DARK_SQUARE_MARK;
}

char PieceLetters::from_piece(Piece p) const {
  for (const auto& [letter, piece] : *this)
    if (piece == p)
      return letter;
  return 0;
}

const PieceLetters pieceLetters;

namespace {

const Score TempoValue = make_score(48, 22);

// Piece-square values from White's side, material included. Rows run from
// rank 8 down to rank 1, columns over files a to d; files e to h mirror them.
typedef int HalfTable[8][4];

const HalfTable MgHalf[7] = {{},
                             {{0, 0, 0, 0},
                              {170, 192, 202, 212},
                              {170, 192, 207, 212},
                              {170, 192, 215, 234},
                              {170, 192, 215, 256},
                              {170, 192, 207, 234},
                              {170, 192, 202, 212},
                              {0, 0, 0, 0}},
                             {{624, 750, 778, 792},
                              {764, 792, 818, 830},
                              {806, 830, 858, 872},
                              {806, 830, 858, 872},
                              {792, 818, 844, 858},
                              {764, 792, 818, 830},
                              {724, 750, 778, 792},
                              {682, 710, 737, 750}},
                             {{819, 819, 823, 828},
                              {819, 836, 832, 836},
                              {823, 832, 844, 840},
                              {828, 836, 840, 853},
                              {828, 836, 840, 853},
                              {823, 832, 844, 840},
                              {819, 836, 832, 836},
                              {796, 796, 801, 806}},
                             {{1258, 1263, 1268, 1272},
                              {1258, 1263, 1268, 1272},
                              {1258, 1263, 1268, 1272},
                              {1258, 1263, 1268, 1272},
                              {1258, 1263, 1268, 1272},
                              {1258, 1263, 1268, 1272},
                              {1258, 1263, 1268, 1272},
                              {1258, 1263, 1268, 1272}},
                             {{2529, 2529, 2529, 2529},
                              {2529, 2529, 2529, 2529},
                              {2529, 2529, 2529, 2529},
                              {2529, 2529, 2529, 2529},
                              {2529, 2529, 2529, 2529},
                              {2529, 2529, 2529, 2529},
                              {2529, 2529, 2529, 2529},
                              {2529, 2529, 2529, 2529}},
                             {{94, 119, 69, 21},
                              {119, 142, 94, 46},
                              {142, 167, 119, 69},
                              {167, 190, 142, 94},
                              {190, 214, 167, 119},
                              {214, 238, 190, 142},
                              {262, 287, 238, 190},
                              {287, 311, 262, 214}}};

const HalfTable EgHalf[7] = {{},
                             {{0, 0, 0, 0},
                              {250, 250, 250, 250},
                              {250, 250, 250, 250},
                              {250, 250, 250, 250},
                              {250, 250, 250, 250},
                              {250, 250, 250, 250},
                              {250, 250, 250, 250},
                              {0, 0, 0, 0}},
                             {{742, 767, 791, 804},
                              {767, 791, 816, 829},
                              {791, 816, 840, 851},
                              {804, 829, 851, 864},
                              {804, 829, 851, 864},
                              {791, 816, 840, 851},
                              {767, 791, 816, 829},
                              {742, 767, 791, 804}},
                             {{798, 815, 822, 831},
                              {815, 831, 839, 846},
                              {822, 839, 846, 853},
                              {831, 846, 853, 861},
                              {831, 846, 853, 861},
                              {822, 839, 846, 853},
                              {815, 831, 839, 846},
                              {798, 815, 822, 831}},
                             {{1281, 1281, 1281, 1281},
                              {1281, 1281, 1281, 1281},
                              {1281, 1281, 1281, 1281},
                              {1281, 1281, 1281, 1281},
                              {1281, 1281, 1281, 1281},
                              {1281, 1281, 1281, 1281},
                              {1281, 1281, 1281, 1281},
                              {1281, 1281, 1281, 1281}},
                             {{2478, 2504, 2516, 2528},
                              {2504, 2528, 2540, 2552},
                              {2516, 2540, 2552, 2564},
                              {2528, 2552, 2564, 2576},
                              {2528, 2552, 2564, 2576},
                              {2516, 2540, 2552, 2564},
                              {2504, 2528, 2540, 2552},
                              {2478, 2504, 2516, 2528}},
                             {{18, 77, 105, 135},
                              {77, 135, 165, 193},
                              {105, 165, 193, 222},
                              {135, 193, 222, 251},
                              {135, 193, 222, 251},
                              {105, 165, 193, 222},
                              {77, 135, 165, 193},
                              {18, 77, 105, 135}}};

int half_table_value(const HalfTable& t, Square s) {
  const int f = square_file(s);
  return t[RANK_8 - square_rank(s)][f < 4 ? f : FILE_H - f];
}

// True when one of the three squares lies between the other two on a line.
inline bool squares_aligned(Square s1, Square s2, Square s3) {
  return (BetweenBB[s1][s2] | BetweenBB[s1][s3] | BetweenBB[s2][s3]) &
         (SetMaskBB[s1] | SetMaskBB[s2] | SetMaskBB[s3]);
}

inline Score tempo_for(Color sideNowToMove) { return sideNowToMove == WHITE ? TempoValue : -TempoValue; }

// Where castling puts the king and the rook, whatever the files they start on: the g and f files on
// the king's side, the c and d files on the queen's.
struct CastleSquares {
  Square king, rook;
};

inline CastleSquares castle_destinations(Color us, Square kfrom, Square rfrom) {
  const bool kingSide = rfrom > kfrom;
  return {relative_square(us, kingSide ? SQ_G1 : SQ_C1), relative_square(us, kingSide ? SQ_F1 : SQ_D1)};
}

}  // namespace

// Set-up

Position::Position(const std::string& fen, bool chess960, int thread, FenCheck check) {
  threadID = thread;
  if (!from_fen(fen, chess960, check))
    from_fen(StartPositionFEN, false, FEN_TRUSTED);
}

Position::Position(const Position& pos, int thread) {
  *this = pos;
  detach();
  threadID = thread;
  pawnTable = TableSlots();
}

bool Position::from_fen(const std::string& fen, bool chess960, FenCheck check) {
  Position scratch{};
  scratch.threadID = threadID;
  if (!scratch.parse_fen(fen, chess960, check)) {
    std::cout << "Error in FEN string: " << fen << std::endl;
    return false;
  }
  *this = scratch;
  st = &startState;
  return true;
}

void Position::clear() {
  st = &startState;
  std::memset(&startState, 0, sizeof(StateInfo));
  startState.epSquare = SQ_NONE;
  startPosPlyCounter = 0;
  std::memset(byTypeBB, 0, sizeof(byTypeBB));
  std::memset(byColorBB, 0, sizeof(byColorBB));
  std::memset(pieceCount, 0, sizeof(pieceCount));
  std::memset(index, 0, sizeof(index));
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    board[s] = PIECE_NONE;
  for (auto& byType : pieceList)
    for (auto& list : byType)
      for (Square& s : list)
        s = SQ_NONE;
  for (int& mask : castleRightsMask)
    mask = ALL_CASTLES;
  sideToMove = WHITE;
  initialKFile = FILE_E;
  initialKRFile = FILE_H;
  initialQRFile = FILE_A;
}

void Position::put_piece(Piece p, Square s) {
  const Color c = color_of_piece(p);
  const PieceType pt = type_of_piece(p);
  board[s] = p;
  index[s] = pieceCount[c][pt]++;
  pieceList[c][pt][index[s]] = s;
  set_bit(&byTypeBB[pt], s);
  set_bit(&byColorBB[c], s);
  set_bit(&byTypeBB[0], s);
}

bool Position::parse_fen(const std::string& fen, bool chess960, FenCheck check) {
  clear();
  size_t i = 0;
  const auto next = [&](char& ch) {
    if (i >= fen.size())
      return false;
    ch = fen[i++];
    return true;
  };
  char ch;

  // Piece placement. A square past the h-file or below rank 1 is an error
  // before anything is written, and a side's men never outgrow a piece list.
  int file = FILE_A, rank = RANK_8;
  while (next(ch) && ch != ' ') {
    if (ch >= '1' && ch <= '8') {
      file += ch - '0';
      if (file > 8)
        return false;
    } else if (ch == '/') {
      if (--rank < RANK_1)
        return false;
      file = FILE_A;
    } else {
      const auto it = pieceLetters.find(ch);
      if (it == pieceLetters.end() || it->second == PIECE_NONE || it->second == DARK_SQUARE_MARK)
        return false;
      const Color c = color_of_piece(it->second);
      if (file > FILE_H || count_1s<CNT_FULL>(byColorBB[c]) >= 16)
        return false;
      put_piece(it->second, make_square(File(file), Rank(rank)));
      file++;
    }
  }
  if (pieceCount[WHITE][KING] != 1 || pieceCount[BLACK][KING] != 1)
    return false;

  // Side to move, followed by a blank.
  if (!next(ch) || (ch != 'w' && ch != 'b'))
    return false;
  sideToMove = ch == 'w' ? WHITE : BLACK;
  if (!next(ch) || ch != ' ')
    return false;

  // Castling rights
  while (next(ch) && ch != ' ')
    if (ch != '-' && !set_castling_rights(ch))
      return false;
  drop_unplayable_castling();

  // En passant: kept only when the last move can have been a double step
  // and a pawn of the side to move can take.
  char epFile, epRank;
  if (next(epFile) && epFile >= 'a' && epFile <= 'h' && next(epRank) && (epRank == '3' || epRank == '6')) {
    const Square ep = make_square(File(epFile - 'a'), Rank(epRank - '1'));
    const Color them = opposite_color(sideToMove);
    if (relative_rank(sideToMove, ep) == RANK_6 && square_is_empty(ep) &&
        piece_on(ep - pawn_push(sideToMove)) == piece_of_color_and_type(them, PAWN) &&
        (StepAttackBB[piece_of_color_and_type(them, PAWN)][ep] & pieces(PAWN, sideToMove)))
      st->epSquare = ep;
  }

  set_castle_masks();
  isChess960 = chess960;
  compute_state();

  return check == FEN_TRUSTED || is_reachable();
}

bool Position::set_castling_rights(char token) {
  const Color c = token > 96 ? BLACK : WHITE;
  const Piece rook = piece_of_color_and_type(c, ROOK);
  const Square ksq = king_square(c);
  const char upper = char(token > 96 ? token - 32 : token);
  const bool known = upper == 'K' || upper == 'Q' || (upper >= 'A' && upper <= 'H');
  if (!known)
    return false;

  // A right needs the king on its first rank and the rook beside it there.
  if (relative_rank(c, ksq) != RANK_1)
    return true;
  initialKFile = square_file(ksq);

  if (upper == 'K') {
    for (Square s = relative_square(c, SQ_H1); s > ksq; --s)
      if (piece_on(s) == rook) {
        st->castleRights |= 1 << c;
        initialKRFile = square_file(s);
        break;
      }
  } else if (upper == 'Q') {
    for (Square s = relative_square(c, SQ_A1); s < ksq; ++s)
      if (piece_on(s) == rook) {
        st->castleRights |= 4 << c;
        initialQRFile = square_file(s);
        break;
      }
  } else {
    const File f = File(upper - 'A');
    if (piece_on(relative_square(c, make_square(f, RANK_1))) != rook)
      return true;
    if (f > initialKFile) {
      st->castleRights |= 1 << c;
      initialKRFile = f;
    } else {
      st->castleRights |= 4 << c;
      initialQRFile = f;
    }
  }
  return true;
}

// Both colours share the castling files, so a right whose king or rook is not
// on those files (after the other colour's letters moved them) is dropped.
void Position::drop_unplayable_castling() {
  for (Color c = WHITE; c <= BLACK; ++c) {
    const bool kingHome = king_square(c) == relative_square(c, make_square(initialKFile, RANK_1));
    const Piece rook = piece_of_color_and_type(c, ROOK);
    if (!kingHome || piece_on(initial_kr_square(c)) != rook || initialKRFile <= initialKFile)
      st->castleRights &= ~(1 << c);
    if (!kingHome || piece_on(initial_qr_square(c)) != rook || initialQRFile >= initialKFile)
      st->castleRights &= ~(4 << c);
  }
}

void Position::set_castle_masks() {
  castleRightsMask[make_square(initialKFile, RANK_1)] ^= WHITE_OO | WHITE_OOO;
  castleRightsMask[make_square(initialKFile, RANK_8)] ^= BLACK_OO | BLACK_OOO;
  castleRightsMask[make_square(initialKRFile, RANK_1)] ^= WHITE_OO;
  castleRightsMask[make_square(initialKRFile, RANK_8)] ^= BLACK_OO;
  castleRightsMask[make_square(initialQRFile, RANK_1)] ^= WHITE_OOO;
  castleRightsMask[make_square(initialQRFile, RANK_8)] ^= BLACK_OOO;
}

void Position::compute_state() {
  find_checkers();
  st->key = compute_key();
  st->pawnKey = compute_pawn_key();
  st->materialKey = compute_material_key();
  st->value = compute_value();
  st->npMaterial[WHITE] = compute_non_pawn_material(WHITE);
  st->npMaterial[BLACK] = compute_non_pawn_material(BLACK);
}

// A position some game can reach: the side not to move is not in check, no
// pawn on the first or last rank, and no more men or promoted pieces than
// a side can have. These limits keep every move list and swap list in size.
bool Position::is_reachable() const {
  const Color them = opposite_color(sideToMove);
  if (attackers_to(king_square(them)) & pieces_of_color(sideToMove))
    return false;
  if (pieces(PAWN) & (RankBB[RANK_1] | RankBB[RANK_8]))
    return false;
  for (Color c = WHITE; c <= BLACK; ++c) {
    const int pawns = pieceCount[c][PAWN];
    const auto extra = [&](PieceType pt, int initial) {
      return pieceCount[c][pt] > initial ? pieceCount[c][pt] - initial : 0;
    };
    const int promoted = extra(KNIGHT, 2) + extra(BISHOP, 2) + extra(ROOK, 2) + extra(QUEEN, 1);
    if (pawns > 8 || count_1s<CNT_FULL>(byColorBB[c]) > 16 || promoted > 8 - pawns)
      return false;
  }
  return true;
}

bool Position::piece_list_ok(Color c, PieceType pt) const {
  if (pieceCount[c][pt] != count_1s<CNT_FULL>(pieces(pt, c)))
    return false;
  for (int i = 0; i < pieceCount[c][pt]; i++)
    if (piece_on(pieceList[c][pt][i]) != piece_of_color_and_type(c, pt) || index[pieceList[c][pt][i]] != i)
      return false;
  return true;
}

void Position::find_checkers() {
  st->checkersBB = attackers_to(king_square(sideToMove)) & pieces_of_color(opposite_color(sideToMove));
}

void Position::flipped_copy(const Position& pos) {
  clear();
  threadID = pos.thread();
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    if (!pos.square_is_empty(s))
      put_piece(Piece(pos.piece_on(s) ^ 8), flip_square(s));
  sideToMove = opposite_color(pos.side_to_move());

  // A right of one colour goes to the other colour on the same wing.
  const int rights = pos.castle_rights();
  st->castleRights = ((rights & (WHITE_OO | WHITE_OOO)) << 1) | ((rights & (BLACK_OO | BLACK_OOO)) >> 1);
  initialKFile = pos.initialKFile;
  initialKRFile = pos.initialKRFile;
  initialQRFile = pos.initialQRFile;
  set_castle_masks();

  if (pos.ep_square() != SQ_NONE)
    st->epSquare = flip_square(pos.ep_square());
  compute_state();
}

std::string Position::to_fen() const {
  std::string fen;
  for (Rank r = RANK_8; r >= RANK_1; --r) {
    int empty = 0;
    for (File f = FILE_A; f <= FILE_H; ++f) {
      const Square s = make_square(f, r);
      if (square_is_empty(s)) {
        empty++;
        continue;
      }
      if (empty)
        fen += char('0' + empty);
      empty = 0;
      fen += pieceLetters.from_piece(piece_on(s));
    }
    if (empty)
      fen += char('0' + empty);
    if (r > RANK_1)
      fen += '/';
  }
  fen += sideToMove == WHITE ? " w " : " b ";

  // Outside Chess960, K and Q stand for the outermost rook of the wing, as the reader takes them; an
  // inner castling rook (a Chess960 position set up in standard mode) keeps its file letter.
  const auto castling_letter = [&](Color c, bool kingSide) {
    const File f = kingSide ? initialKRFile : initialQRFile;
    const int rookSquare = relative_square(c, make_square(f, RANK_1)), step = kingSide ? -1 : 1;
    bool outermost = true;
    for (int s = relative_square(c, kingSide ? SQ_H1 : SQ_A1); s != rookSquare; s += step)
      outermost &= piece_on(Square(s)) != piece_of_color_and_type(c, ROOK);
    const char letter = isChess960 || !outermost ? char('A' + f) : kingSide ? 'K' : 'Q';
    return c == WHITE ? letter : char(std::tolower(letter));
  };
  const size_t before = fen.size();
  if (can_castle_kingside(WHITE))
    fen += castling_letter(WHITE, true);
  if (can_castle_queenside(WHITE))
    fen += castling_letter(WHITE, false);
  if (can_castle_kingside(BLACK))
    fen += castling_letter(BLACK, true);
  if (can_castle_queenside(BLACK))
    fen += castling_letter(BLACK, false);
  if (fen.size() == before)
    fen += '-';

  if (ep_square() == SQ_NONE)
    fen += " -";
  else {
    fen += ' ';
    fen += char('a' + square_file(ep_square()));
    fen += char('1' + square_rank(ep_square()));
  }
  return fen;
}

void Position::print() const {
  static bool busy = false;
  if (busy)
    return;
  busy = true;

  std::ostringstream out;
  for (Rank r = RANK_8; r >= RANK_1; --r) {
    out << "\n+---+---+---+---+---+---+---+---+\n|";
    for (File f = FILE_A; f <= FILE_H; ++f) {
      const Square s = make_square(f, r);
      const Piece p = piece_on(s);
      const bool dark = SquaresByColorBB[0] & SetMaskBB[s];
      const char letter = pieceLetters.from_piece(p != PIECE_NONE ? p : dark ? DARK_SQUARE_MARK : PIECE_NONE);
      const char side = color_of_piece(p) == BLACK ? '=' : ' ';
      out << side << letter << side << '|';
    }
  }
  out << "\n+---+---+---+---+---+---+---+---+\n"
      << "Fen is: " << to_fen() << "\nKey is: " << st->key << '\n';
  std::cout << out.str() << std::flush;

  busy = false;
}

bool Position::is_ok(int* failedStep) const {
  int step = 0;
  const auto fail = [&]() {
    if (failedStep)
      *failedStep = step;
    return false;
  };
  if (++step, sideToMove != WHITE && sideToMove != BLACK)
    return fail();
  if (++step, !square_is_ok(king_square(WHITE)) || piece_on(king_square(WHITE)) != WK)
    return fail();
  if (++step, !square_is_ok(king_square(BLACK)) || piece_on(king_square(BLACK)) != BK)
    return fail();
  if (++step,
      initialKRFile < FILE_A || initialKRFile > FILE_H || initialQRFile < FILE_A || initialQRFile > FILE_H)
    return fail();
  step = 9;
  if (ep_square() != SQ_NONE && relative_rank(sideToMove, ep_square()) != RANK_6)
    return fail();
  if (failedStep)
    *failedStep = 0;
  return true;
}

// Keys and values from scratch

Key Position::compute_key() const {
  Key result = zobCastle[st->castleRights];
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    if (!square_is_empty(s))
      result ^= zobrist[color_of_piece_on(s)][type_of_piece_on(s)][s];
  if (ep_square() != SQ_NONE)
    result ^= zobEp[ep_square()];
  if (sideToMove == BLACK)
    result ^= zobSideToMove;
  return result;
}

Key Position::compute_pawn_key() const {
  Key result = 0;
  for (Color c = WHITE; c <= BLACK; ++c)
    for (Bitboard b = pieces(PAWN, c); b;)
      result ^= zobrist[c][PAWN][pop_1st_bit(&b)];
  return result;
}

Key Position::compute_material_key() const {
  Key result = 0;
  for (Color c = WHITE; c <= BLACK; ++c)
    for (PieceType pt = PAWN; pt <= QUEEN; ++pt)
      for (int i = 0; i < pieceCount[c][pt]; i++)
        result ^= zobrist[c][pt][i];
  return result;
}

Score Position::compute_value() const {
  Score result = SCORE_ZERO;
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    if (!square_is_empty(s))
      result += pst(piece_on(s), s);
  return result + (sideToMove == WHITE ? TempoValue / 2 : (-TempoValue) / 2);
}

Value Position::compute_non_pawn_material(Color c) const {
  Value result = VALUE_ZERO;
  for (PieceType pt = KNIGHT; pt <= QUEEN; ++pt)
    result += pieceCount[c][pt] * PieceValueMidgame[pt];
  return result;
}

void Position::init_zobrist() {
  RKISS rk;
  rk.raninit();
  for (auto& byType : zobrist)
    for (auto& bySquare : byType)
      for (Key& k : bySquare)
        k = rk.rand64();
  for (Key& k : zobEp)
    k = rk.rand64();
  for (Key& k : zobCastle)
    k = rk.rand64();
  zobSideToMove = rk.rand64();
  zobExclusion = rk.rand64();
}

void Position::init_piece_square_tables() {
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    for (PieceType pt = PAWN; pt <= KING; ++pt)
      PieceSquareTable[pt][s] = make_score(half_table_value(MgHalf[pt], s), half_table_value(EgHalf[pt], s));
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    for (PieceType pt = PAWN; pt <= KING; ++pt)
      PieceSquareTable[piece_of_color_and_type(BLACK, pt)][s] = -PieceSquareTable[pt][flip_square(s)];
}

// Attacks, checks and legality

Bitboard Position::attackers_to(Square s, Bitboard occupied) const {
  return (StepAttackBB[WP][s] & pieces(PAWN, BLACK)) | (StepAttackBB[BP][s] & pieces(PAWN, WHITE)) |
         (StepAttackBB[WN][s] & pieces(KNIGHT)) | (StepAttackBB[WK][s] & pieces(KING)) |
         (rook_attacks_bb(s, occupied) & pieces(ROOK, QUEEN)) |
         (bishop_attacks_bb(s, occupied) & pieces(BISHOP, QUEEN));
}

Bitboard Position::attacks_from(Piece p, Square s, Bitboard occupied) {
  switch (type_of_piece(p)) {
    case BISHOP:
      return bishop_attacks_bb(s, occupied);
    case ROOK:
      return rook_attacks_bb(s, occupied);
    case QUEEN:
      return queen_attacks_bb(s, occupied);
    default:
      return StepAttackBB[p][s];
  }
}

// Pieces of colour c standing alone on a line between a slider and a king:
// with Pinned, the sliders are the enemy's and the king is c's own; without,
// the sliders are c's and the king is the enemy's.
template <bool Pinned>
Bitboard Position::hidden_checkers(Color c) const {
  const Color kingColor = Pinned ? c : opposite_color(c);
  const Color sliderColor = opposite_color(kingColor);
  const Square ksq = king_square(kingColor);
  Bitboard sliders =
      ((pieces(ROOK, QUEEN) & RookPseudoAttacks[ksq]) | (pieces(BISHOP, QUEEN) & BishopPseudoAttacks[ksq])) &
      pieces_of_color(sliderColor);
  if (Pinned)
    sliders &= ~st->checkersBB;

  Bitboard result = 0;
  while (sliders) {
    const Bitboard b = BetweenBB[pop_1st_bit(&sliders)][ksq] & occupied_squares();
    if (b && !(b & (b - 1)) && (b & pieces_of_color(c)))
      result |= b;
  }
  return result;
}

Bitboard Position::pinned_pieces(Color c) const { return hidden_checkers<true>(c); }

Bitboard Position::discovered_check_candidates(Color c) const { return hidden_checkers<false>(c); }

CheckInfo::CheckInfo(const Position& pos) {
  const Color us = pos.side_to_move();
  const Color them = opposite_color(us);
  const Bitboard occupied = pos.occupied_squares();
  ksq = pos.king_square(them);
  dcCandidates = pos.discovered_check_candidates(us);
  checkSq[NO_PIECE_TYPE] = 0;
  checkSq[PAWN] = StepAttackBB[piece_of_color_and_type(them, PAWN)][ksq];
  checkSq[KNIGHT] = StepAttackBB[WN][ksq];
  checkSq[BISHOP] = bishop_attacks_bb(ksq, occupied);
  checkSq[ROOK] = rook_attacks_bb(ksq, occupied);
  checkSq[QUEEN] = checkSq[BISHOP] | checkSq[ROOK];
  checkSq[KING] = 0;
  checkSq[7] = 0;
}

bool Position::move_is_check(Move m) const { return move_is_check(m, CheckInfo(*this)); }

bool Position::move_is_check(Move m, const CheckInfo& ci) const {
  const Square from = move_from(m);
  const Square to = move_to(m);
  const PieceType pt = type_of_piece_on(from);

  if (ci.checkSq[pt] & SetMaskBB[to])
    return true;

  // A knight, bishop or rook always leaves the line it shields (it cannot
  // stand on a line of its own kind without giving check already).
  if ((ci.dcCandidates & SetMaskBB[from]) &&
      ((pt != PAWN && pt != KING) || !squares_aligned(from, to, ci.ksq)))
    return true;

  return move_is_special(m) && special_move_is_check(m, ci);
}

// A promotion, en passant or castling that neither lands on a checking square of the moving piece
// nor uncovers a slider behind it may still check: with the promoted piece, with a slider behind the
// pawn taken en passant, or with the castled rook. Apart, so that the common moves pay nothing for it.
bool Position::special_move_is_check(Move m, const CheckInfo& ci) const {
  const Square from = move_from(m);
  const Square to = move_to(m);
  const Color us = side_to_move();
  Bitboard b = occupied_squares();

  if (move_is_promotion(m)) {
    clear_bit(&b, from);
    switch (move_promotion_piece(m)) {
      case KNIGHT:
        return bit_is_set(StepAttackBB[WN][to], ci.ksq);
      case BISHOP:
        return bit_is_set(bishop_attacks_bb(to, b), ci.ksq);
      case ROOK:
        return bit_is_set(rook_attacks_bb(to, b), ci.ksq);
      case QUEEN:
        return bit_is_set(queen_attacks_bb(to, b), ci.ksq);
      default:
        return false;
    }
  }

  if (move_is_ep(m)) {
    const Square capsq = make_square(square_file(to), square_rank(from));
    clear_bit(&b, from);
    clear_bit(&b, capsq);
    set_bit(&b, to);
    return (rook_attacks_bb(ci.ksq, b) & pieces(ROOK, QUEEN, us)) ||
           (bishop_attacks_bb(ci.ksq, b) & pieces(BISHOP, QUEEN, us));
  }

  // Castling: only the rook on its new square can check.
  const Square kfrom = from, rfrom = to;
  const bool kingSide = rfrom > kfrom;
  const Square kto = relative_square(us, kingSide ? SQ_G1 : SQ_C1);
  const Square rto = relative_square(us, kingSide ? SQ_F1 : SQ_D1);
  b = (b & ClearMaskBB[kfrom] & ClearMaskBB[rfrom]) | SetMaskBB[kto] | SetMaskBB[rto];
  return bit_is_set(rook_attacks_bb(rto, b), ci.ksq);
}

bool Position::pl_move_is_legal(Move m, Bitboard pinned) const {
  if (move_is_castle(m))
    return true;

  const Color us = side_to_move();
  const Color them = opposite_color(us);
  const Square from = move_from(m);

  if (move_is_ep(m)) {
    const Square to = move_to(m);
    const Square capsq = make_square(square_file(to), square_rank(from));
    const Square ksq = king_square(us);
    const Bitboard b = (occupied_squares() & ClearMaskBB[from] & ClearMaskBB[capsq]) | SetMaskBB[to];
    return !(rook_attacks_bb(ksq, b) & pieces(ROOK, QUEEN, them)) &&
           !(bishop_attacks_bb(ksq, b) & pieces(BISHOP, QUEEN, them));
  }

  // The king's own square counts as empty, so that stepping back along the
  // line of a checking slider is seen as attacked.
  if (type_of_piece_on(from) == KING)
    return !(attackers_to(move_to(m), occupied_squares() & ClearMaskBB[from]) & pieces_of_color(them));

  return !(pinned & SetMaskBB[from]) || squares_aligned(from, move_to(m), king_square(us));
}

bool Position::pl_move_is_evasion(Move m, Bitboard pinned) const {
  const Square from = move_from(m);
  if (type_of_piece_on(from) == KING || move_is_ep(m))
    return pl_move_is_legal(m, pinned);

  const Bitboard checkersBB = st->checkersBB;
  if (checkersBB & (checkersBB - 1))
    return false;

  const Square checksq = first_1(checkersBB);
  if (!bit_is_set(BetweenBB[checksq][king_square(side_to_move())] | checkersBB, move_to(m)))
    return false;
  return pl_move_is_legal(m, pinned);
}

// Making and unmaking moves

// Keeps the newest keys when the array is full: no repetition test looks
// further back than the reversible plies of the fifty-move rule.
void Position::compact_history() {
  const int keep = st->gamePly < MaxReversiblePlies ? st->gamePly : MaxReversiblePlies;
  std::memmove(history, history + st->gamePly - keep, keep * sizeof(Key));
  st->gamePly = keep;
}

inline void Position::push_history(Key key) {
  if (st->gamePly >= MaxGameLength)
    compact_history();
  history[st->gamePly++] = key;
}

void Position::detach() {
  startState = *st;
  st = &startState;
  st->previous = nullptr;
  compact_history();
}

void Position::do_move(Move m, StateInfo& newSt) {
  const CheckInfo ci(*this);
  do_move(m, newSt, ci, move_is_check(m, ci));
}

void Position::do_move(Move m, StateInfo& newSt, const CheckInfo& ci, bool moveIsCheck) {
  assert(is_ok());
  assert(move_is_ok(m) && square_is_ok(move_from(m)) && square_is_ok(move_to(m)));
  assert(color_of_piece_on(move_from(m)) == side_to_move());

  Key key = st->key;

  if (&newSt != st)
    std::memcpy(&newSt, st, offsetof(StateInfo, capturedType));
  newSt.previous = st;
  st = &newSt;

  push_history(key);

  key ^= zobSideToMove;
  st->rule50++;
  st->pliesFromNull++;

  if (move_is_castle(m)) {
    st->key = key;
    do_castle_move(m);
    return;
  }

  const Color us = side_to_move();
  const Color them = opposite_color(us);
  const Square from = move_from(m);
  const Square to = move_to(m);
  const bool ep = move_is_ep(m);
  const Piece piece = piece_on(from);
  const PieceType pt = type_of_piece(piece);
  const PieceType capture = ep ? PAWN : type_of_piece_on(to);
  assert(color_of_piece_on(to) != us && capture != KING);
  assert(!ep || (pt == PAWN && to == st->epSquare &&
                 piece_on(to - pawn_push(us)) == piece_of_color_and_type(them, PAWN)));
  assert(!move_is_promotion(m) || (pt == PAWN && relative_rank(us, to) == RANK_8));

  if (capture) {
    const Square capsq = ep ? to + pawn_push(them) : to;
    key ^= zobrist[them][capture][capsq];
    do_capture_move(capture, them, capsq);
  }

  key ^= zobrist[us][pt][from] ^ zobrist[us][pt][to];

  if (st->epSquare != SQ_NONE) {
    key ^= zobEp[st->epSquare];
    st->epSquare = SQ_NONE;
  }

  const int cm = castleRightsMask[from] & castleRightsMask[to];
  if (cm != ALL_CASTLES && (st->castleRights & cm) != st->castleRights) {
    key ^= zobCastle[st->castleRights];
    st->castleRights &= cm;
    key ^= zobCastle[st->castleRights];
  }

  // The search will probe the new position's cluster next.
  prefetch(TT.cluster_of(key));

  const Bitboard moveBB = SetMaskBB[from] | SetMaskBB[to];
  byColorBB[us] ^= moveBB;
  byTypeBB[pt] ^= moveBB;
  byTypeBB[0] ^= moveBB;
  board[to] = board[from];
  board[from] = PIECE_NONE;
  index[to] = index[from];
  pieceList[us][pt][index[to]] = to;

  if (pt == PAWN) {
    st->rule50 = 0;
    st->pawnKey ^= zobrist[us][PAWN][from] ^ zobrist[us][PAWN][to];
    if (pawnTable.entries)
      prefetch(pawnTable.slot(st->pawnKey));

    if ((int(to) ^ int(from)) == DELTA_NN) {  // a double step: only the two-ranks bit differs
      const Square passed = from + pawn_push(us);
      if (StepAttackBB[piece_of_color_and_type(us, PAWN)][passed] & pieces(PAWN, them)) {
        st->epSquare = passed;
        key ^= zobEp[passed];
      }
    }

    if (move_is_promotion(m))
      key ^= do_promotion(move_promotion_piece(m), us, to);
  }

  st->value += pst(piece, to) - pst(piece, from);
  st->capturedType = capture;
  st->key = key;
  st->checkersBB = moveIsCheck ? checkers_after(m, ci, pt) : 0;

  sideToMove = them;
  st->value += tempo_for(them);
  assert(piece_list_ok(us, type_of_piece_on(to)) && (!capture || piece_list_ok(them, capture)));
}

// The pawn on `to` becomes a `promotion`: it leaves its list (the last entry fills its slot) and the
// new piece is appended to its own. The result is the change of the position's key.
Key Position::do_promotion(PieceType promotion, Color us, Square to) {
  const Piece promoted = piece_of_color_and_type(us, promotion);
  clear_bit(&byTypeBB[PAWN], to);
  set_bit(&byTypeBB[promotion], to);
  board[to] = promoted;

  const int pawns = --pieceCount[us][PAWN];
  const Square lastPawn = pieceList[us][PAWN][pawns];
  index[lastPawn] = index[to];
  pieceList[us][PAWN][index[lastPawn]] = lastPawn;
  pieceList[us][PAWN][pawns] = SQ_NONE;
  index[to] = pieceCount[us][promotion]++;
  pieceList[us][promotion][index[to]] = to;

  st->materialKey ^= zobrist[us][PAWN][pawns] ^ zobrist[us][promotion][index[to]];
  st->pawnKey ^= zobrist[us][PAWN][to];
  st->value += pst(promoted, to) - pst(piece_of_color_and_type(us, PAWN), to);
  st->npMaterial[us] += PieceValueMidgame[promotion];
  return zobrist[us][PAWN][to] ^ zobrist[us][promotion][to];
}

// The pieces that check after the checking move m of a `pt`, made on the board but with the side to
// move not yet changed: the piece itself from its new square, those its departure uncovered, or for a
// special move whatever attacks the king.
inline Bitboard Position::checkers_after(Move m, const CheckInfo& ci, PieceType pt) const {
  const Color us = sideToMove;
  if (move_is_special(m))
    return attackers_to(king_square(opposite_color(us))) & pieces_of_color(us);

  Bitboard checkers = ci.checkSq[pt] & SetMaskBB[move_to(m)];
  if (ci.dcCandidates & SetMaskBB[move_from(m)]) {
    if (pt != ROOK)
      checkers |= rook_attacks_bb(ci.ksq, occupied_squares()) & pieces(ROOK, QUEEN, us);
    if (pt != BISHOP)
      checkers |= bishop_attacks_bb(ci.ksq, occupied_squares()) & pieces(BISHOP, QUEEN, us);
  }
  return checkers;
}

// The enemy `capture` leaves capsq. Emptying the board square matters for en passant only, as
// elsewhere the mover lands on it; the caller updates the key.
inline void Position::do_capture_move(PieceType capture, Color them, Square capsq) {
  board[capsq] = PIECE_NONE;

  if (capture == PAWN)
    st->pawnKey ^= zobrist[them][PAWN][capsq];
  else
    st->npMaterial[them] -= PieceValueMidgame[capture];

  clear_bit(&byColorBB[them], capsq);
  clear_bit(&byTypeBB[capture], capsq);
  clear_bit(&byTypeBB[0], capsq);
  st->value -= pst(piece_of_color_and_type(them, capture), capsq);

  const int count = --pieceCount[them][capture];
  st->materialKey ^= zobrist[them][capture][count];
  const Square last = pieceList[them][capture][count];
  index[last] = index[capsq];
  pieceList[them][capture][index[last]] = last;
  pieceList[them][capture][count] = SQ_NONE;

  st->rule50 = 0;
}

void Position::do_castle_move(Move m) {
  const Color us = side_to_move();
  const Color them = opposite_color(us);
  const Square kfrom = move_from(m);
  const Square rfrom = move_to(m);
  const auto [kto, rto] = castle_destinations(us, kfrom, rfrom);
  const Piece king = piece_of_color_and_type(us, KING);
  const Piece rook = piece_of_color_and_type(us, ROOK);
  assert(piece_on(kfrom) == king && piece_on(rfrom) == rook);

  st->capturedType = NO_PIECE_TYPE;
  move_castling_pieces(us, kfrom, rfrom, kto, rto);

  st->value += pst(king, kto) - pst(king, kfrom) + pst(rook, rto) - pst(rook, rfrom);
  Key key = st->key ^ zobrist[us][KING][kfrom] ^ zobrist[us][KING][kto] ^ zobrist[us][ROOK][rfrom] ^
            zobrist[us][ROOK][rto];

  if (st->epSquare != SQ_NONE) {
    key ^= zobEp[st->epSquare];
    st->epSquare = SQ_NONE;
  }

  key ^= zobCastle[st->castleRights];
  st->castleRights &= castleRightsMask[kfrom];
  key ^= zobCastle[st->castleRights];
  st->key = key;

  st->rule50 = 0;
  st->checkersBB = attackers_to(king_square(them)) & pieces_of_color(us);

  sideToMove = them;
  st->value += tempo_for(them);
}

void Position::undo_move(Move m) {
  sideToMove = opposite_color(sideToMove);

  if (move_is_castle(m)) {
    undo_castle_move(m);
    return;
  }

  const Color us = side_to_move();
  const Color them = opposite_color(us);
  const Square from = move_from(m);
  const Square to = move_to(m);
  assert(move_is_ok(m) && square_is_empty(from) && color_of_piece_on(to) == us);

  if (move_is_promotion(m)) {
    const PieceType promotion = move_promotion_piece(m);
    clear_bit(&byTypeBB[promotion], to);
    set_bit(&byTypeBB[PAWN], to);

    const int count = --pieceCount[us][promotion];
    const Square last = pieceList[us][promotion][count];
    index[last] = index[to];
    pieceList[us][promotion][index[last]] = last;
    pieceList[us][promotion][count] = SQ_NONE;
    index[to] = pieceCount[us][PAWN]++;
    pieceList[us][PAWN][index[to]] = to;
    board[to] = piece_of_color_and_type(us, PAWN);
  }

  const PieceType pt = type_of_piece_on(to);
  const Bitboard moveBB = SetMaskBB[from] | SetMaskBB[to];
  byColorBB[us] ^= moveBB;
  byTypeBB[pt] ^= moveBB;
  byTypeBB[0] ^= moveBB;
  board[from] = board[to];
  board[to] = PIECE_NONE;
  index[from] = index[to];
  pieceList[us][pt][index[from]] = from;

  const PieceType capture = st->capturedType;
  if (capture) {
    Square capsq = to;
    if (move_is_ep(m))
      capsq = to - pawn_push(us);
    set_bit(&byColorBB[them], capsq);
    set_bit(&byTypeBB[capture], capsq);
    set_bit(&byTypeBB[0], capsq);
    board[capsq] = piece_of_color_and_type(them, capture);
    index[capsq] = pieceCount[them][capture]++;
    pieceList[them][capture][index[capsq]] = capsq;
  }

  st = st->previous;
  assert(st->key == compute_key() && st->materialKey == compute_material_key());
  assert(piece_list_ok(us, pt) && (!capture || piece_list_ok(them, capture)));
}

void Position::undo_castle_move(Move m) {
  const Color us = side_to_move();
  const Square kfrom = move_from(m);
  const Square rfrom = move_to(m);
  const auto [kto, rto] = castle_destinations(us, kfrom, rfrom);
  move_castling_pieces(us, kto, rto, kfrom, rfrom);

  st = st->previous;
  assert(st->key == compute_key() && piece_list_ok(us, KING) && piece_list_ok(us, ROOK));
}

// Castling's king and rook go from kfrom and rfrom to kto and rto, and back with the squares swapped.
// Both leave before either lands: in Chess960 the king may land on the rook's square and the rook on
// the king's, or one may stay put.
void Position::move_castling_pieces(Color us, Square kfrom, Square rfrom, Square kto, Square rto) {
  const int kslot = index[kfrom], rslot = index[rfrom];
  clear_bit(&byColorBB[us], kfrom);
  clear_bit(&byColorBB[us], rfrom);
  clear_bit(&byTypeBB[KING], kfrom);
  clear_bit(&byTypeBB[ROOK], rfrom);
  clear_bit(&byTypeBB[0], kfrom);
  clear_bit(&byTypeBB[0], rfrom);
  set_bit(&byColorBB[us], kto);
  set_bit(&byColorBB[us], rto);
  set_bit(&byTypeBB[KING], kto);
  set_bit(&byTypeBB[ROOK], rto);
  set_bit(&byTypeBB[0], kto);
  set_bit(&byTypeBB[0], rto);

  board[kfrom] = board[rfrom] = PIECE_NONE;
  board[kto] = piece_of_color_and_type(us, KING);
  board[rto] = piece_of_color_and_type(us, ROOK);
  pieceList[us][KING][kslot] = kto;
  pieceList[us][ROOK][rslot] = rto;
  index[kto] = kslot;
  index[rto] = rslot;
}

void Position::do_null_move(StateInfo& backupSt) {
  assert(!is_check());
  backupSt.key = st->key;
  backupSt.epSquare = st->epSquare;
  backupSt.value = st->value;
  backupSt.previous = st->previous;
  backupSt.pliesFromNull = st->pliesFromNull;
  st->previous = &backupSt;

  push_history(st->key);

  if (st->epSquare != SQ_NONE)
    st->key ^= zobEp[st->epSquare];
  st->key ^= zobSideToMove;
  prefetch(TT.cluster_of(st->key));

  sideToMove = opposite_color(sideToMove);
  st->epSquare = SQ_NONE;
  st->rule50++;
  st->pliesFromNull = 0;
  st->value += tempo_for(sideToMove);
}

void Position::undo_null_move() {
  const StateInfo* backup = st->previous;
  assert(backup);
  st->key = backup->key;
  st->epSquare = backup->epSquare;
  st->value = backup->value;
  st->previous = backup->previous;
  st->pliesFromNull = backup->pliesFromNull;

  sideToMove = opposite_color(sideToMove);
  st->rule50--;
  st->gamePly--;
  assert(st->key == compute_key());
}

void print_keys(const Position& pos) {
  std::ostringstream out;
  out << std::hex << "key: " << pos.get_key() << "\nmaterial key: " << pos.get_material_key()
      << "\npawn key: " << pos.get_pawn_key() << '\n';
  std::cout << out.str() << std::flush;
}

// Exchange evaluation and threats

Value Position::see(Move m) const { return see(move_from(m), move_to(m)); }

Value Position::see(Square from, Square to) const {
  if (type_of_piece_on(to) == KING)
    return seeValues[KING];

  Bitboard occupied = occupied_squares();
  PieceType capturedType = type_of_piece_on(to);
  if (to == ep_square() && type_of_piece_on(from) == PAWN) {
    capturedType = PAWN;
    clear_bit(&occupied, to - pawn_push(side_to_move()));
  }
  clear_bit(&occupied, from);

  // Sliders on none of the lines through `to` never take part, and with none of a kind there the
  // attack table (large, often out of the cache) is not read for that kind.
  const Bitboard rookLines = pieces(ROOK, QUEEN) & RookPseudoAttacks[to];
  const Bitboard bishopLines = pieces(BISHOP, QUEEN) & BishopPseudoAttacks[to];

  // Not yet masked with occupied: the first mover may still be in the set,
  // and sliders behind it already see through its empty square.
  Bitboard attackers = (pieces(PAWN, WHITE) & StepAttackBB[BP][to]) |
                       (pieces(PAWN, BLACK) & StepAttackBB[WP][to]) |
                       (pieces(KNIGHT) & StepAttackBB[WN][to]) | (pieces(KING) & StepAttackBB[WK][to]);
  if (rookLines)
    attackers |= rookLines & rook_attacks_bb(to, occupied);
  if (bishopLines)
    attackers |= bishopLines & bishop_attacks_bb(to, occupied);

  Color stm = opposite_color(color_of_piece_on(from));
  Bitboard stmAttackers = attackers & pieces_of_color(stm);
  if (!stmAttackers)
    return seeValues[capturedType];

  // No sequence of captures on one square is longer than the pieces on the board.
  Value swapList[32];
  int n = 1;
  swapList[0] = seeValues[capturedType];
  capturedType = type_of_piece_on(from);

  do {
    PieceType pt = PAWN;
    while (!(stmAttackers & pieces(pt)))
      ++pt;

    // A capture uncovers only sliders behind the capturer, on its line to `to`: a diagonal for a
    // pawn or a bishop, a rank or file for a rook, either for a queen or a king, none for a knight.
    clear_bit(&occupied, first_1(stmAttackers & pieces(pt)));
    if (bishopLines && pt != KNIGHT && pt != ROOK)
      attackers |= bishopLines & bishop_attacks_bb(to, occupied);
    if (rookLines && pt >= ROOK)
      attackers |= rookLines & rook_attacks_bb(to, occupied);
    attackers &= occupied;

    swapList[n] = seeValues[capturedType] - swapList[n - 1];
    n++;

    capturedType = pt;
    stm = opposite_color(stm);
    stmAttackers = attackers & pieces_of_color(stm);

    // A king that captured into an attacked square would be lost.
    if (pt == KING && stmAttackers) {
      swapList[n++] = seeValues[KING];
      break;
    }
  } while (stmAttackers);

  // Each side may stop capturing when going on would lose more.
  while (--n)
    if (-swapList[n] < swapList[n - 1])
      swapList[n - 1] = -swapList[n];
  return swapList[0];
}

bool Position::move_attacks_square(Move m, Square s) const {
  const Square from = move_from(m), to = move_to(m);
  const Piece piece = piece_on(from);

  if (bit_is_set(attacks_from(piece, to), s))
    return true;

  // A slider behind the moved piece may now reach s.
  const Bitboard occ = occupied_squares() ^ SetMaskBB[from] ^ SetMaskBB[to];
  const Bitboard xray = ((pieces(ROOK, QUEEN) & rook_attacks_bb(s, occ)) |
                         (pieces(BISHOP, QUEEN) & bishop_attacks_bb(s, occ))) &
                        pieces_of_color(color_of_piece(piece));
  return xray && (xray & ~queen_attacks_bb(s, occupied_squares()));
}
