// The board: piece placement, side to move, castling data (Chess960 too), the
// per-move state record with its incremental keys and scores, the piece values,
// FEN in and out, making and unmaking moves, the attack, check and legality
// queries, exchange evaluation and the draw rules that need no move generation.
#ifndef VELTRANE_POSITION_H
#define VELTRANE_POSITION_H

#include <map>
#include <string>

#include "bitboard.h"
#include "types.h"

// Room in the game-history array: the reversible plies of the game that can
// still repeat plus the deepest search line.
constexpr int MaxGameLength = 220;

// The reversible plies that a repetition test can look back over (the
// fifty-move rule ends the game after 100 of them).
constexpr int MaxReversiblePlies = 100;

extern const std::string StartPositionFEN;

// Piece values, the one set every module reads. A middlegame pawn is the unit of the output:
// 198 of them make 100 centipawns.
constexpr Value PawnValueMidgame = Value(198);
constexpr Value PawnValueEndgame = Value(258);
constexpr Value KnightValueMidgame = Value(817);
constexpr Value KnightValueEndgame = Value(846);
constexpr Value BishopValueMidgame = Value(836);
constexpr Value BishopValueEndgame = Value(857);
constexpr Value RookValueMidgame = Value(1270);
constexpr Value RookValueEndgame = Value(1278);
constexpr Value QueenValueMidgame = Value(2521);
constexpr Value QueenValueEndgame = Value(2558);

// v in the centipawns of the UCI protocol, where a middlegame pawn is 100.
constexpr int to_centipawns(Value v) { return int(v) * 100 / int(PawnValueMidgame); }

// Where a hash table of fixed-size entries, picked by the low bits of a key, keeps them:
// all the board needs to ask the processor for an entry before the table's owner reads it.
struct TableSlots {
  const char* entries = nullptr;  // no table: nothing to warm
  Key mask = 0;                   // the slot count less one
  size_t entrySize = 0;

  const void* slot(Key key) const { return entries + (key & mask) * entrySize; }
};

// FEN and diagram letters of the piece codes.
class PieceLetters : public std::map<char, Piece> {
 public:
  PieceLetters();
  char from_piece(Piece p) const;  // the letter of p, or NUL if none
};

extern const PieceLetters pieceLetters;

class Position;

// Check data of a position, computed once per node for all moves tried there.
struct CheckInfo {
  explicit CheckInfo(const Position& pos);

  Bitboard dcCandidates;  // our pieces whose leaving would uncover a check
  Bitboard checkSq[8];    // per piece type, the squares from which it would check
  Square ksq;             // the enemy king
};

// Everything that changes move by move. The members before capturedType are
// copied into a new record by do_move; the rest are always written afresh.
struct StateInfo {
  Key pawnKey, materialKey;
  int castleRights, rule50, gamePly, pliesFromNull;
  Square epSquare;
  Score value;
  Value npMaterial[2];

  PieceType capturedType;
  Key key;
  Bitboard checkersBB;
  StateInfo* previous;
};

// How much of a FEN text is checked. Outside text (the "position" command, a
// positions file) must describe a reachable chess position; the engine's own
// material signatures may break chess rules (pawns on the last rank, a king in
// check with the other side to move). Both keep the board's tables in bounds.
enum FenCheck { FEN_LEGAL, FEN_TRUSTED };

class Position {
 public:
  // A rejected FEN text leaves the start position.
  Position(const std::string& fen, bool isChess960, int threadID, FenCheck check = FEN_LEGAL);
  Position(const Position& pos, int threadID);  // a detached copy for another thread
  Position(const Position&) = delete;           // a plain copy would share the state records

  // Set-up. A rejected text is reported on stdout and leaves the position as
  // it was; the result tells whether the text was taken.
  bool from_fen(const std::string& fen, bool isChess960, FenCheck check = FEN_LEGAL);
  void flipped_copy(const Position& pos);  // this becomes pos with the colours exchanged
  std::string to_fen() const;
  void print() const;  // board diagram, FEN and key on stdout
  bool is_ok(int* failedStep = nullptr) const;
  void reset_game_ply() { st->gamePly = 0; }
  void inc_startpos_ply_counter() { startPosPlyCounter++; }

  // Board
  Piece piece_on(Square s) const { return board[s]; }
  PieceType type_of_piece_on(Square s) const { return type_of_piece(board[s]); }
  Color color_of_piece_on(Square s) const { return color_of_piece(board[s]); }
  bool square_is_empty(Square s) const { return board[s] == PIECE_NONE; }
  Color side_to_move() const { return sideToMove; }

  Bitboard occupied_squares() const { return byTypeBB[0]; }
  Bitboard empty_squares() const { return ~byTypeBB[0]; }
  Bitboard pieces_of_color(Color c) const { return byColorBB[c]; }
  Bitboard pieces(PieceType pt) const { return byTypeBB[pt]; }
  Bitboard pieces(PieceType pt, Color c) const { return byTypeBB[pt] & byColorBB[c]; }
  Bitboard pieces(PieceType pt1, PieceType pt2) const { return byTypeBB[pt1] | byTypeBB[pt2]; }
  Bitboard pieces(PieceType pt1, PieceType pt2, Color c) const {
    return (byTypeBB[pt1] | byTypeBB[pt2]) & byColorBB[c];
  }

  int piece_count(Color c, PieceType pt) const { return pieceCount[c][pt]; }
  Square piece_list(Color c, PieceType pt, int i) const { return pieceList[c][pt][i]; }
  const Square* piece_list_begin(Color c, PieceType pt) const { return pieceList[c][pt]; }
  Square king_square(Color c) const { return pieceList[c][KING][0]; }

  // Castling
  bool can_castle_kingside(Color c) const { return st->castleRights & (1 << c); }
  bool can_castle_queenside(Color c) const { return st->castleRights & (4 << c); }
  Square initial_kr_square(Color c) const { return relative_square(c, make_square(initialKRFile, RANK_1)); }
  Square initial_qr_square(Color c) const { return relative_square(c, make_square(initialQRFile, RANK_1)); }

  // State
  Square ep_square() const { return st->epSquare; }
  int castle_rights() const { return st->castleRights; }
  int rule_50_counter() const { return st->rule50; }
  int startpos_ply_counter() const { return startPosPlyCounter; }
  Bitboard checkers() const { return st->checkersBB; }
  bool is_check() const { return st->checkersBB != 0; }
  Key get_key() const { return st->key; }
  // The key after the capture m, for the picker's table prefetch: exact for a plain capture that
  // leaves the castling rights as they are; en passant and promotions only lose their prefetch.
  Key key_after_capture(Move m) const {
    const Square from = move_from(m), to = move_to(m);
    const PieceType pt = type_of_piece_on(from);
    const Key ep = st->epSquare != SQ_NONE ? zobEp[st->epSquare] : 0;
    return st->key ^ zobSideToMove ^ ep ^ zobrist[sideToMove][pt][from] ^ zobrist[sideToMove][pt][to] ^
           zobrist[opposite_color(sideToMove)][type_of_piece_on(to)][to];
  }
  Key get_pawn_key() const { return st->pawnKey; }
  Key get_material_key() const { return st->materialKey; }
  Key get_exclusion_key() const { return st->key ^ zobExclusion; }
  Score value() const { return st->value; }
  Value non_pawn_material(Color c) const { return st->npMaterial[c]; }
  static Score pst(Piece p, Square s) { return PieceSquareTable[p][s]; }
  PieceType captured_piece() const { return st->capturedType; }
  bool is_chess960() const { return isChess960; }
  int thread() const { return threadID; }
  // The pawn table whose entry of the new pawn key do_move warms after each pawn move: that of
  // the thread searching this position. A copy for another thread warms none until told its own.
  void warm_pawn_entries_of(const TableSlots& table) { pawnTable = table; }

  bool move_is_capture(Move m) const;
  bool move_is_capture_or_promotion(Move m) const { return move_is_capture(m) || move_is_promotion(m); }

  // Attacks, checks and legality
  Bitboard attackers_to(Square s) const { return attackers_to(s, byTypeBB[0]); }
  Bitboard attackers_to(Square s, Bitboard occupied) const;
  Bitboard attacks_from(Piece p, Square s) const { return attacks_from(p, s, byTypeBB[0]); }
  static Bitboard attacks_from(Piece p, Square s, Bitboard occupied);
  Bitboard pinned_pieces(Color c) const;
  Bitboard discovered_check_candidates(Color c) const;
  bool move_is_check(Move m) const;
  bool move_is_check(Move m, const CheckInfo& ci) const;
  bool pl_move_is_legal(Move m, Bitboard pinned) const;
  bool pl_move_is_evasion(Move m, Bitboard pinned) const;

  // Exchange evaluation, threats and the draw rules the board alone decides. The tests that
  // need the legal moves (mate, the fifty-move rule, mate threats) live with the move generator.
  Value see(Square from, Square to) const;  // material outcome of the capture sequence on to
  Value see(Move m) const;
  Value see_sign(Move m) const;  // same sign as see, without the exchange when it cannot lose
  bool move_attacks_square(Move m, Square s) const;  // directly or by uncovering a slider
  bool is_material_draw() const;  // no pawns and at most a bishop's worth of pieces on the board
  bool is_repetition() const;     // the key recurs since the last irreversible or null move

  // By piece type; the king is worth ten queens, so that no exchange ever gives it up.
  static constexpr Value seeValues[8] = {
      VALUE_ZERO,       PawnValueMidgame,  KnightValueMidgame,     BishopValueMidgame,
      RookValueMidgame, QueenValueMidgame, 10 * QueenValueMidgame, VALUE_ZERO};

  // Making and unmaking moves. A position counts no nodes: the search counts the moves it makes
  // in its thread's worker.
  void do_move(Move m, StateInfo& newSt);
  void do_move(Move m, StateInfo& newSt, const CheckInfo& ci, bool moveIsCheck);
  void undo_move(Move m);
  void do_null_move(StateInfo& backupSt);
  void undo_null_move();
  void detach();  // stop referring to state records owned by the caller

  // From-scratch values of the incremental state
  Key compute_key() const;
  Key compute_pawn_key() const;
  Key compute_material_key() const;
  Score compute_value() const;
  Value compute_non_pawn_material(Color c) const;

  static void init_zobrist();
  static void init_piece_square_tables();

  static Key zobrist[2][8][64];
  static Key zobEp[64];
  static Key zobCastle[16];
  static Key zobSideToMove;
  static Key zobExclusion;
  static Score PieceSquareTable[16][64];

  // By piece code, so that a square's piece reads its value; kings and empty squares read 0.
  static constexpr Value PieceValueMidgame[17] = {
      VALUE_ZERO,         PawnValueMidgame,   KnightValueMidgame, BishopValueMidgame, RookValueMidgame,
      QueenValueMidgame,  VALUE_ZERO,         VALUE_ZERO,         VALUE_ZERO,         PawnValueMidgame,
      KnightValueMidgame, BishopValueMidgame, RookValueMidgame,   QueenValueMidgame,  VALUE_ZERO,
      VALUE_ZERO,         VALUE_ZERO};
  static constexpr Value PieceValueEndgame[17] = {
      VALUE_ZERO,         PawnValueEndgame,   KnightValueEndgame, BishopValueEndgame, RookValueEndgame,
      QueenValueEndgame,  VALUE_ZERO,         VALUE_ZERO,         VALUE_ZERO,         PawnValueEndgame,
      KnightValueEndgame, BishopValueEndgame, RookValueEndgame,   QueenValueEndgame,  VALUE_ZERO,
      VALUE_ZERO,         VALUE_ZERO};

 private:
  Position() = default;  // scratch object for FEN parsing, filled by parse_fen
  Position& operator=(const Position&) = default;

  bool parse_fen(const std::string& fen, bool isChess960, FenCheck check);
  bool is_reachable() const;
  void drop_unplayable_castling();
  void set_castle_masks();
  void compute_state();
  void clear();
  void put_piece(Piece p, Square s);
  bool set_castling_rights(char token);
  void find_checkers();
  bool piece_list_ok(Color c, PieceType pt) const;  // for the debug checks of do_move and undo_move

  template <bool Pinned>
  Bitboard hidden_checkers(Color c) const;

  void do_capture_move(PieceType capture, Color them, Square capsq);
  Key do_promotion(PieceType promotion, Color us, Square to);
  bool special_move_is_check(Move m, const CheckInfo& ci) const;
  Bitboard checkers_after(Move m, const CheckInfo& ci, PieceType pt) const;
  void do_castle_move(Move m);
  void undo_castle_move(Move m);
  void move_castling_pieces(Color us, Square kfrom, Square rfrom, Square kto, Square rto);
  void push_history(Key key);
  void compact_history();

  Piece board[64];
  Bitboard byTypeBB[8];
  Bitboard byColorBB[2];
  int pieceCount[2][8];
  Square pieceList[2][8][16];
  int index[64];
  Color sideToMove;
  Key history[MaxGameLength];
  int castleRightsMask[64];
  StateInfo startState;
  File initialKFile, initialKRFile, initialQRFile;
  bool isChess960;
  int startPosPlyCounter;
  int threadID;
  TableSlots pawnTable;
  StateInfo* st;
};

// Inline, as the move picker and the search ask for most moves they try.
inline bool Position::move_is_capture(Move m) const {
  // En passant takes on an empty square; castling "takes" the own rook.
  if (move_is_ep(m) | move_is_castle(m))
    return !move_is_castle(m);
  return !square_is_empty(move_to(m));
}

inline Value Position::see_sign(Move m) const {
  const Square from = move_from(m), to = move_to(m);
  if (PieceValueMidgame[piece_on(to)] >= PieceValueMidgame[piece_on(from)])
    return Value(1);
  return see(from, to);
}

// Inline: the search asks at every node.
inline bool Position::is_material_draw() const {
  return !pieces(PAWN) && non_pawn_material(WHITE) + non_pawn_material(BLACK) <= BishopValueMidgame;
}

inline bool Position::is_repetition() const {
  int window = st->gamePly < st->pliesFromNull ? st->gamePly : st->pliesFromNull;
  if (st->rule50 < window)
    window = st->rule50;
  // The same side to move again, and no earlier than two moves of each side back.
  for (int i = 4; i <= window; i += 2)
    if (history[st->gamePly - i] == st->key)
      return true;
  return false;
}

// The "key" command: the three keys of pos in hexadecimal.
void print_keys(const Position& pos);

#endif  // VELTRANE_POSITION_H
