// Core value types of the engine and their inline helpers. Every type is a
// plain 32-bit integer; tables elsewhere are indexed by these exact codes.
#ifndef VELTRANE_TYPES_H
#define VELTRANE_TYPES_H

#include <cassert>
#include <cstdint>
#include <cstdlib>

typedef uint64_t Bitboard;
typedef uint64_t Key;

// 64-bit integer arithmetic in registers: 64-bit processors, and the builds that say so with
// VELTRANE_64BIT_INTEGERS (the web build: WebAssembly's integers are 64 bits wide beside its 32-bit
// pointers).
#if defined(__x86_64__) || defined(_M_X64) || defined(__LP64__) || defined(VELTRANE_64BIT_INTEGERS)
#define VELTRANE_IS_64BIT 1
#else
#define VELTRANE_IS_64BIT 0
#endif
constexpr bool Is64Bit = VELTRANE_IS_64BIT;

constexpr int MAX_MOVES = 256;
constexpr int PLY_MAX = 100;
// Search threads at most; each has its own pawn and material tables, and the "Threads" option's top.
constexpr int MAX_SEARCH_THREADS = 16;

// clang-format off
enum Square : int {
  SQ_A1, SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1, SQ_H1,
  SQ_A2, SQ_B2, SQ_C2, SQ_D2, SQ_E2, SQ_F2, SQ_G2, SQ_H2,
  SQ_A3, SQ_B3, SQ_C3, SQ_D3, SQ_E3, SQ_F3, SQ_G3, SQ_H3,
  SQ_A4, SQ_B4, SQ_C4, SQ_D4, SQ_E4, SQ_F4, SQ_G4, SQ_H4,
  SQ_A5, SQ_B5, SQ_C5, SQ_D5, SQ_E5, SQ_F5, SQ_G5, SQ_H5,
  SQ_A6, SQ_B6, SQ_C6, SQ_D6, SQ_E6, SQ_F6, SQ_G6, SQ_H6,
  SQ_A7, SQ_B7, SQ_C7, SQ_D7, SQ_E7, SQ_F7, SQ_G7, SQ_H7,
  SQ_A8, SQ_B8, SQ_C8, SQ_D8, SQ_E8, SQ_F8, SQ_G8, SQ_H8,
  SQ_NONE,

  DELTA_N = 8, DELTA_E = 1, DELTA_S = -8, DELTA_W = -1,
  DELTA_NN = 16, DELTA_SS = -16,
  DELTA_NE = 9, DELTA_NW = 7, DELTA_SE = -7, DELTA_SW = -9
};
// clang-format on

enum File : int { FILE_A, FILE_B, FILE_C, FILE_D, FILE_E, FILE_F, FILE_G, FILE_H, FILE_NONE };
enum Rank : int { RANK_1, RANK_2, RANK_3, RANK_4, RANK_5, RANK_6, RANK_7, RANK_8, RANK_NONE };

enum Color : int { WHITE, BLACK, COLOR_NONE };

enum PieceType : int { NO_PIECE_TYPE, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING };

// clang-format off
enum Piece : int {
  DARK_SQUARE_MARK = 0,
  WP = 1, WN, WB, WR, WQ, WK,
  BP = 9, BN, BB, BR, BQ, BK,
  PIECE_NONE = 16
};
// clang-format on

// Move layout (17 bits used):
//   bit  16    castling (king "captures" its own rook)
//   bit  15    en-passant capture
//   bits 12-14 promotion piece type, 0 = none
//   bits  6-11 origin square (the king for castling)
//   bits  0-5  destination square (the rook for castling)
enum Move : int { MOVE_NONE = 0, MOVE_NULL = 65 };

struct MoveStack {
  Move move;
  int score;
};

inline bool operator<(const MoveStack& a, const MoveStack& b) { return a.score < b.score; }

enum Value : int {
  VALUE_ZERO = 0,
  VALUE_DRAW = 0,
  VALUE_KNOWN_WIN = 15000,
  VALUE_MATE = 30000,
  VALUE_INFINITE = 30001,
  VALUE_NONE = 30002,
  VALUE_MATE_IN_PLY_MAX = VALUE_MATE - PLY_MAX,
  VALUE_MATED_IN_PLY_MAX = -VALUE_MATE + PLY_MAX
};

// A middlegame and an endgame value packed in one int: mg in the upper half,
// eg in the lower half as a signed 16-bit number.
enum Score : int { SCORE_ZERO = 0 };

enum Depth : int {
  ONE_PLY = 2,
  DEPTH_ZERO = 0,
  DEPTH_QS_CHECKS = -2,
  DEPTH_QS_NO_CHECKS = -4,
  DEPTH_NONE = -254
};

enum ValueType : int {
  VALUE_TYPE_NONE = 0,
  VALUE_TYPE_UPPER = 1,
  VALUE_TYPE_LOWER = 2,
  VALUE_TYPE_EXACT = VALUE_TYPE_UPPER | VALUE_TYPE_LOWER
};

enum ScaleFactor : int {
  SCALE_FACTOR_ZERO = 0,
  SCALE_FACTOR_NORMAL = 64,
  SCALE_FACTOR_MAX = 128,
  SCALE_FACTOR_NONE = 255
};

enum Phase : int { PHASE_ENDGAME = 0, PHASE_MIDGAME = 128 };

enum CastleRight : int {
  CASTLES_NONE = 0,
  WHITE_OO = 1,
  BLACK_OO = 2,
  WHITE_OOO = 4,
  BLACK_OOO = 8,
  ALL_CASTLES = 15
};

// clang-format off
// Arithmetic on the enum types, so that code reads like plain integer code.
#define ENABLE_BASE_OPERATORS(T)                                              \
  constexpr T operator+(T a, T b) { return T(int(a) + int(b)); }             \
  constexpr T operator-(T a, T b) { return T(int(a) - int(b)); }             \
  constexpr T operator-(T a) { return T(-int(a)); }                          \
  constexpr T operator*(int i, T a) { return T(i * int(a)); }                \
  constexpr T operator*(T a, int i) { return T(int(a) * i); }                \
  inline T& operator+=(T& a, T b) { return a = a + b; }                      \
  inline T& operator-=(T& a, T b) { return a = a - b; }                      \
  inline T& operator*=(T& a, int i) { return a = a * i; }

#define ENABLE_OPERATORS(T)                                                   \
  ENABLE_BASE_OPERATORS(T)                                                    \
  constexpr T operator/(T a, int i) { return T(int(a) / i); }                \
  inline T& operator/=(T& a, int i) { return a = a / i; }                    \
  inline T& operator++(T& a) { return a = T(int(a) + 1); }                   \
  inline T& operator--(T& a) { return a = T(int(a) - 1); }

ENABLE_OPERATORS(Value)
ENABLE_OPERATORS(Depth)
ENABLE_OPERATORS(Square)
ENABLE_OPERATORS(File)
ENABLE_OPERATORS(Rank)
ENABLE_OPERATORS(PieceType)
ENABLE_OPERATORS(Piece)
ENABLE_OPERATORS(Color)
ENABLE_OPERATORS(Phase)

#undef ENABLE_OPERATORS
// clang-format on

// Score arithmetic wraps like 32-bit two's complement; going through unsigned
// keeps the borrow of a negative eg half well defined.
constexpr Score operator+(Score a, Score b) { return Score(int(uint32_t(a) + uint32_t(b))); }
constexpr Score operator-(Score a, Score b) { return Score(int(uint32_t(a) - uint32_t(b))); }
constexpr Score operator-(Score a) { return Score(int(0u - uint32_t(a))); }
constexpr Score operator*(int i, Score a) { return Score(int(uint32_t(i) * uint32_t(a))); }
constexpr Score operator*(Score a, int i) { return i * a; }
inline Score& operator+=(Score& a, Score b) { return a = a + b; }
inline Score& operator-=(Score& a, Score b) { return a = a - b; }
inline Score& operator*=(Score& a, int i) { return a = a * i; }

#undef ENABLE_BASE_OPERATORS

constexpr Square operator+(Square s, int i) { return Square(int(s) + i); }
constexpr Square operator-(Square s, int i) { return Square(int(s) - i); }
inline Square& operator+=(Square& s, int i) { return s = s + i; }
inline Square& operator-=(Square& s, int i) { return s = s - i; }
constexpr Value operator+(Value v, int i) { return Value(int(v) + i); }
constexpr Value operator-(Value v, int i) { return Value(int(v) - i); }
constexpr Depth operator+(Depth d, int i) { return Depth(int(d) + i); }
constexpr Depth operator-(Depth d, int i) { return Depth(int(d) - i); }

constexpr Score make_score(int mg, int eg) {
  assert(mg >= INT16_MIN && mg <= INT16_MAX && eg >= INT16_MIN && eg <= INT16_MAX);  // else eg spills into mg
  return Score(int(uint32_t(mg) * 65536u + uint32_t(eg)));
}

constexpr Value eg_value(Score s) { return Value((int(s) & 32767) - (int(s) & 32768)); }

constexpr Value mg_value(Score s) { return Value(int((uint32_t(s) + 32768u) & ~65535u) / 65536); }

// Each half is divided separately, truncating toward zero.
constexpr Score operator/(Score s, int i) { return make_score(mg_value(s) / i, eg_value(s) / i); }

// Within PLY_MAX plies a mate score stays beyond every other value.
// Whether the front end hears v as a mate ("mate N") rather than a score ("cp N"): within 200
// plies of a mate, where a value can only be one.
constexpr bool is_mate_score(Value v) { return v >= VALUE_MATE - 200 || v <= -VALUE_MATE + 200; }

constexpr Value value_mate_in(int ply) {
  assert(ply >= 0 && ply <= PLY_MAX);
  return Value(int(VALUE_MATE) - ply);
}
constexpr Value value_mated_in(int ply) {
  assert(ply >= 0 && ply <= PLY_MAX);
  return Value(ply - int(VALUE_MATE));
}

constexpr Color opposite_color(Color c) {
  assert(c == WHITE || c == BLACK);
  return Color(c ^ 1);
}
constexpr Color color_of_piece(Piece p) { return Color(int(p) >> 3); }
constexpr PieceType type_of_piece(Piece p) { return PieceType(int(p) & 7); }
constexpr Piece piece_of_color_and_type(Color c, PieceType pt) {
  assert((c == WHITE || c == BLACK) && pt >= PAWN && pt <= KING);
  return Piece((int(c) << 3) | int(pt));
}

constexpr Square make_square(File f, Rank r) {
  assert(f >= FILE_A && f <= FILE_H && r >= RANK_1 && r <= RANK_8);
  return Square((int(r) << 3) | int(f));
}
constexpr File square_file(Square s) { return File(int(s) & 7); }
constexpr Rank square_rank(Square s) { return Rank(int(s) >> 3); }
constexpr Square relative_square(Color c, Square s) {
  assert((c == WHITE || c == BLACK) && s >= SQ_A1 && s <= SQ_H8);
  return Square(int(s) ^ (int(c) * 56));
}
constexpr Rank relative_rank(Color c, Rank r) {
  assert((c == WHITE || c == BLACK) && r >= RANK_1 && r <= RANK_8);
  return Rank(int(r) ^ (int(c) * 7));
}
constexpr Rank relative_rank(Color c, Square s) { return relative_rank(c, square_rank(s)); }
constexpr Square flip_square(Square s) {
  assert(s >= SQ_A1 && s <= SQ_H8);
  return Square(int(s) ^ 56);
}
constexpr Color square_color(Square s) { return Color((int(square_file(s)) + int(square_rank(s))) & 1); }
constexpr int pawn_push(Color c) {
  assert(c == WHITE || c == BLACK);
  return c == WHITE ? DELTA_N : DELTA_S;
}

constexpr int file_distance(Square a, Square b) {
  return square_file(a) > square_file(b) ? square_file(a) - square_file(b) : square_file(b) - square_file(a);
}
constexpr int rank_distance(Square a, Square b) {
  return square_rank(a) > square_rank(b) ? square_rank(a) - square_rank(b) : square_rank(b) - square_rank(a);
}
constexpr int square_distance(Square a, Square b) {
  return file_distance(a, b) > rank_distance(a, b) ? file_distance(a, b) : rank_distance(a, b);
}

constexpr bool square_is_ok(Square s) { return s >= SQ_A1 && s <= SQ_H8; }

// A move has 17 bits: anything beyond them is some other number taken for a move. The complete
// legality test reads the squares of MOVE_NONE and MOVE_NULL too, to refuse them.
constexpr Square move_to(Move m) {
  assert((int(m) & ~0x1FFFF) == 0);
  return Square(int(m) & 63);
}
constexpr Square move_from(Move m) {
  assert((int(m) & ~0x1FFFF) == 0);
  return Square((int(m) >> 6) & 63);
}
constexpr PieceType move_promotion_piece(Move m) { return PieceType((int(m) >> 12) & 7); }
constexpr int move_is_ep(Move m) { return int(m) & (1 << 15); }
constexpr int move_is_castle(Move m) { return int(m) & (1 << 16); }
constexpr int move_is_special(Move m) { return int(m) & 0x1F000; }
constexpr int move_is_promotion(Move m) { return int(m) & (7 << 12); }

constexpr Move make_move(Square from, Square to) {
  assert(square_is_ok(from) && square_is_ok(to));
  return Move(int(to) | (int(from) << 6));
}
// A pawn's step onto the last rank.
constexpr Move make_promotion_move(Square from, Square to, PieceType pt) {
  assert(square_is_ok(from) && square_is_ok(to) && from != to && pt >= KNIGHT && pt <= QUEEN);
  assert(square_rank(to) == RANK_1 || square_rank(to) == RANK_8);
  return Move(int(to) | (int(from) << 6) | (int(pt) << 12));
}
// A pawn's capture onto the square behind a pawn that has just made a double step.
constexpr Move make_ep_move(Square from, Square to) {
  assert(square_is_ok(from) && square_is_ok(to) && from != to);
  assert(square_rank(to) == RANK_3 || square_rank(to) == RANK_6);
  return Move(int(to) | (int(from) << 6) | (1 << 15));
}
// King and rook on one back rank.
constexpr Move make_castle_move(Square kingSq, Square rookSq) {
  assert(square_is_ok(kingSq) && square_is_ok(rookSq) && kingSq != rookSq &&
         square_rank(kingSq) == square_rank(rookSq) &&
         (square_rank(kingSq) == RANK_1 || square_rank(kingSq) == RANK_8));
  return Move(int(rookSq) | (int(kingSq) << 6) | (1 << 16));
}

constexpr bool move_is_ok(Move m) { return move_from(m) != move_to(m); }

#endif  // VELTRANE_TYPES_H
