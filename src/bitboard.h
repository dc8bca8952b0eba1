// Bitboards: square-set tables, magic sliding attacks, bit counting and
// scanning, and the small RKISS generator the hash keys are drawn from.
#ifndef VELTRANE_BITBOARD_H
#define VELTRANE_BITBOARD_H

#include <cstddef>

#include "types.h"

// Instruction-set choices of this build, made at configure time (VELTRANE_ARCH).
// Only x86 needs the popcnt target: 64-bit ARM and WebAssembly count bits with an instruction of
// their base set.
#if defined(VELTRANE_POPCNT) && (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
#error "VELTRANE_POPCNT needs the compiler's popcnt target (-mpopcnt) on x86"
#endif
#if defined(VELTRANE_PEXT) && !(defined(__BMI2__) && defined(__x86_64__))
#error "VELTRANE_PEXT needs a 64-bit build with the compiler's bmi2 target (-mbmi2)"
#endif

#ifdef VELTRANE_PEXT
#include <immintrin.h>
#endif

#ifdef VELTRANE_POPCNT
constexpr bool HasPopCnt = true;
#else
constexpr bool HasPopCnt = false;
#endif

constexpr Bitboard EmptyBoardBB = 0;
constexpr Bitboard FileABB = 0x0101010101010101ULL;
constexpr Bitboard Rank1BB = 0xFFULL;

inline constexpr Bitboard SquaresByColorBB[2] = {0xAA55AA55AA55AA55ULL, 0x55AA55AA55AA55AAULL};

inline constexpr Bitboard FileBB[8] = {FileABB,      FileABB << 1, FileABB << 2, FileABB << 3,
                                       FileABB << 4, FileABB << 5, FileABB << 6, FileABB << 7};

// clang-format off
inline constexpr Bitboard NeighboringFilesBB[8] = {
    FileBB[1],             FileBB[0] | FileBB[2], FileBB[1] | FileBB[3], FileBB[2] | FileBB[4],
    FileBB[3] | FileBB[5], FileBB[4] | FileBB[6], FileBB[5] | FileBB[7], FileBB[6]};
// clang-format on

inline constexpr Bitboard ThisAndNeighboringFilesBB[8] = {
    FileBB[0] | NeighboringFilesBB[0], FileBB[1] | NeighboringFilesBB[1], FileBB[2] | NeighboringFilesBB[2],
    FileBB[3] | NeighboringFilesBB[3], FileBB[4] | NeighboringFilesBB[4], FileBB[5] | NeighboringFilesBB[5],
    FileBB[6] | NeighboringFilesBB[6], FileBB[7] | NeighboringFilesBB[7]};

inline constexpr Bitboard RankBB[8] = {Rank1BB,       Rank1BB << 8,  Rank1BB << 16, Rank1BB << 24,
                                       Rank1BB << 32, Rank1BB << 40, Rank1BB << 48, Rank1BB << 56};

inline constexpr Bitboard RelativeRankBB[2][8] = {
    {RankBB[0], RankBB[1], RankBB[2], RankBB[3], RankBB[4], RankBB[5], RankBB[6], RankBB[7]},
    {RankBB[7], RankBB[6], RankBB[5], RankBB[4], RankBB[3], RankBB[2], RankBB[1], RankBB[0]}};

// [WHITE][r]: the ranks above r; [BLACK][r]: the ranks below r.
constexpr Bitboard ranks_above(int r) { return r == 7 ? 0 : ~0ULL << (8 * (r + 1)); }
constexpr Bitboard ranks_below(int r) { return (1ULL << (8 * r)) - 1; }

inline constexpr Bitboard InFrontBB[2][8] = {
    {ranks_above(0), ranks_above(1), ranks_above(2), ranks_above(3), ranks_above(4), ranks_above(5),
     ranks_above(6), ranks_above(7)},
    {ranks_below(0), ranks_below(1), ranks_below(2), ranks_below(3), ranks_below(4), ranks_below(5),
     ranks_below(6), ranks_below(7)}};

extern Bitboard SetMaskBB[65];
extern Bitboard ClearMaskBB[65];
extern Bitboard StepAttackBB[16][64];
extern Bitboard SquaresInFrontMask[2][64];
extern Bitboard PassedPawnMask[2][64];
extern Bitboard AttackSpanMask[2][64];
extern uint8_t BitCount8Bit[256];
extern Bitboard BetweenBB[64][64];

extern const uint64_t RMult[64];
extern const uint64_t BMult[64];
extern const int RShift[64];
extern const int BShift[64];
extern Bitboard RAttacks[0x19000];
extern Bitboard BAttacks[0x1480];

// What a sliding lookup reads for one square, side by side: one cache line serves the whole lookup.
struct alignas(32) SlidingMagic {
  Bitboard mask;            // the relevant occupancy: the rays without their last square
  uint64_t mult;            // the magic multiplier
  const Bitboard* attacks;  // the square's block of attack sets in RAttacks or BAttacks
  int shift;
};

extern SlidingMagic RookMagics[64];
extern SlidingMagic BishopMagics[64];

extern Bitboard RookPseudoAttacks[64];
extern Bitboard BishopPseudoAttacks[64];
extern Bitboard QueenPseudoAttacks[64];

// Fills every computed table; the first thing the program does.
void init_bitboards();

// Writes b as an 8x8 box with an 'X' on each member square.
void print_bitboard(Bitboard b);

// The single-square masks have a 65th entry, SQ_NONE's: no square.
inline bool bit_is_set(Bitboard b, Square s) {
  assert(s >= SQ_A1 && s <= SQ_NONE);
  return b & SetMaskBB[s];
}
inline void set_bit(Bitboard* b, Square s) {
  assert(s >= SQ_A1 && s <= SQ_NONE);
  *b |= SetMaskBB[s];
}
inline void clear_bit(Bitboard* b, Square s) {
  assert(s >= SQ_A1 && s <= SQ_NONE);
  *b &= ClearMaskBB[s];
}

inline Bitboard rank_bb(Rank r) {
  assert(r >= RANK_1 && r <= RANK_8);
  return RankBB[r];
}
inline Bitboard file_bb(File f) {
  assert(f >= FILE_A && f <= FILE_H);
  return FileBB[f];
}
inline Bitboard neighboring_files_bb(File f) {
  assert(f >= FILE_A && f <= FILE_H);
  return NeighboringFilesBB[f];
}
inline Bitboard this_and_neighboring_files_bb(File f) {
  assert(f >= FILE_A && f <= FILE_H);
  return ThisAndNeighboringFilesBB[f];
}
inline Bitboard relative_rank_bb(Color c, Rank r) {
  assert((c == WHITE || c == BLACK) && r >= RANK_1 && r <= RANK_8);
  return RelativeRankBB[c][r];
}
inline Bitboard in_front_bb(Color c, Rank r) {
  assert((c == WHITE || c == BLACK) && r >= RANK_1 && r <= RANK_8);
  return InFrontBB[c][r];
}
inline Bitboard squares_in_front_of(Color c, Square s) {
  assert((c == WHITE || c == BLACK) && square_is_ok(s));
  return SquaresInFrontMask[c][s];
}
inline Bitboard passed_pawn_mask(Color c, Square s) {
  assert((c == WHITE || c == BLACK) && square_is_ok(s));
  return PassedPawnMask[c][s];
}
inline Bitboard attack_span_mask(Color c, Square s) {
  assert((c == WHITE || c == BLACK) && square_is_ok(s));
  return AttackSpanMask[c][s];
}
inline Bitboard squares_between(Square a, Square b) {
  assert(square_is_ok(a) && square_is_ok(b));
  return BetweenBB[a][b];
}

// The squares of b moved one step of D: a rank up or down (DELTA_N, DELTA_S), two ranks
// (DELTA_NN, DELTA_SS) or one diagonal step. Squares pushed off the board drop out, and a
// diagonal step never wraps from one edge file to the other.
template <int D>
constexpr Bitboard shift_bb(Bitboard b) {
  if constexpr (D == DELTA_N)
    return b << 8;
  else if constexpr (D == DELTA_S)
    return b >> 8;
  else if constexpr (D == DELTA_NN)
    return b << 16;
  else if constexpr (D == DELTA_SS)
    return b >> 16;
  else if constexpr (D == DELTA_NE)
    return (b & ~FileBB[FILE_H]) << 9;
  else if constexpr (D == DELTA_SE)
    return (b & ~FileBB[FILE_H]) >> 7;
  else if constexpr (D == DELTA_NW)
    return (b & ~FileABB) << 7;
  else {
    static_assert(D == DELTA_SW, "shift_bb: a rank, two ranks or a diagonal step");
    return (b & ~FileABB) >> 9;
  }
}

// Magic index of an occupancy. The 32-bit build avoids 64-bit products by
// XORing two 32-bit products, with multipliers made for that formula. The index
// is of the pointer's width, so that using it needs no widening.
inline size_t magic_index(Bitboard occ, Bitboard mask, uint64_t mult, int shift) {
  const Bitboard m = occ & mask;
  if constexpr (Is64Bit)
    return size_t((m * mult) >> shift);
  else
    return (uint32_t(m) * uint32_t(mult) ^ uint32_t(m >> 32) * uint32_t(mult >> 32)) >> shift;
}

// Index of an occupancy within a square's block of attack sets: parallel bit
// extraction of the mask's squares where the build has it, the magic multiply
// otherwise. The same index fills the tables and reads them.
inline size_t sliding_index(Bitboard occ, Bitboard mask, [[maybe_unused]] uint64_t mult,
                            [[maybe_unused]] int shift) {
#ifdef VELTRANE_PEXT
  return size_t(_pext_u64(occ, mask));
#else
  return magic_index(occ, mask, mult, shift);
#endif
}

inline Bitboard rook_attacks_bb(Square s, Bitboard occ) {
  assert(square_is_ok(s));
  const SlidingMagic& m = RookMagics[s];
  return m.attacks[sliding_index(occ, m.mask, m.mult, m.shift)];
}

inline Bitboard bishop_attacks_bb(Square s, Bitboard occ) {
  assert(square_is_ok(s));
  const SlidingMagic& m = BishopMagics[s];
  return m.attacks[sliding_index(occ, m.mask, m.mult, m.shift)];
}

inline Bitboard queen_attacks_bb(Square s, Bitboard occ) {
  return rook_attacks_bb(s, occ) | bishop_attacks_bb(s, occ);
}

enum BitCountType { CNT64, CNT64_MAX15, CNT32, CNT32_MAX15 };

// The variant the inline code of this build uses, full or capped at 15 bits.
constexpr BitCountType CNT_FULL = Is64Bit ? CNT64 : CNT32;
constexpr BitCountType CNT_MAX15 = Is64Bit ? CNT64_MAX15 : CNT32_MAX15;

// Population count by SWAR arithmetic; the MAX15 variants are valid only
// for sets of at most 15 squares.
template <BitCountType T>
inline int count_1s_swar(Bitboard b) {
  if constexpr (T == CNT64) {
    b -= (b >> 1) & 0x5555555555555555ULL;
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((b * 0x0101010101010101ULL) >> 56);
  } else if constexpr (T == CNT64_MAX15) {
    b -= (b >> 1) & 0x5555555555555555ULL;
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    return int((b * 0x1111111111111111ULL) >> 60);
  } else if constexpr (T == CNT32) {
    uint32_t w = uint32_t(b >> 32), v = uint32_t(b);
    v -= (v >> 1) & 0x55555555;
    w -= (w >> 1) & 0x55555555;
    v = (v & 0x33333333) + ((v >> 2) & 0x33333333);
    w = (w & 0x33333333) + ((w >> 2) & 0x33333333);
    v = (v + (v >> 4)) & 0x0F0F0F0F;
    w = (w + (w >> 4)) & 0x0F0F0F0F;
    v = ((v + w) * 0x01010101) >> 24;
    return int(v);
  } else {
    uint32_t w = uint32_t(b >> 32), v = uint32_t(b);
    v -= (v >> 1) & 0x55555555;
    w -= (w >> 1) & 0x55555555;
    v = (v & 0x33333333) + ((v >> 2) & 0x33333333) + (w & 0x33333333) + ((w >> 2) & 0x33333333);
    return int((v * 0x11111111) >> 28);
  }
}

// Number of set bits: the processor's own count in a popcnt build, whatever
// the variant (it is valid wherever the variant is), else the SWAR count.
template <BitCountType T>
inline int count_1s(Bitboard b) {
  if constexpr (HasPopCnt)
    return __builtin_popcountll(b);
  else
    return count_1s_swar<T>(b);
}

// The 32-bit scan's table, defined by the 32-bit builds (bitboard.cpp).
extern const int BitTable[64];

// Where Is64Bit holds (types.h).
#if VELTRANE_IS_64BIT

// Square of the lowest set bit of a non-empty set.
inline Square first_1(Bitboard b) {
  assert(b);
  return Square(__builtin_ctzll(b));
}

// Returns the lowest set square of *b and clears it.
inline Square pop_1st_bit(Bitboard* b) {
  const Square s = first_1(*b);
  *b &= *b - 1;
  return s;
}

#else

inline Square first_1(Bitboard b) {
  assert(b);
  b ^= (b - 1);
  const uint32_t fold = uint32_t(b) ^ uint32_t(b >> 32);
  return Square(BitTable[(fold * 0x783A9B23) >> 26]);
}

// Works on the two halves so that no 64-bit arithmetic is needed.
inline Square pop_1st_bit(Bitboard* b) {
  assert(*b);
  uint32_t lo = uint32_t(*b), hi = uint32_t(*b >> 32);
  Square s;
  if (lo) {
    s = Square(BitTable[((lo ^ (lo - 1)) * 0x783A9B23) >> 26]);
    lo &= lo - 1;
  } else {
    s = Square(BitTable[((hi ^ (0u - hi)) * 0x783A9B23) >> 26]);
    hi &= hi - 1;
  }
  *b = (Bitboard(hi) << 32) | lo;
  return s;
}

#endif

// Bob Jenkins' small 64-bit generator; same sequence on every run and build.
class RKISS {
 public:
  RKISS() { raninit(); }

  void raninit() {
    a = 0xF1EA5EED;
    b = c = d = 0xD4E12C77;
    for (int i = 0; i < 73; i++)
      rand64();
  }

  uint64_t rand64() {
    const uint64_t e = a - rotl(b, 7);
    a = b ^ rotl(c, 13);
    b = c + rotl(d, 37);
    c = d + e;
    return d = e + a;
  }

  template <typename T>
  T rand() {
    return T(rand64());
  }

 private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  uint64_t a, b, c, d;
};

#endif  // VELTRANE_BITBOARD_H
