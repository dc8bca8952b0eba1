// Attack tables, masks, bit counting and scanning.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "bitboard.h"
#include "test_support.h"

namespace {

// Attack set by walking rays, independent of the tables under test.
Bitboard walk(Square s, Bitboard occ, const int (*dirs)[2]) {
  // Directions are pairs of file step and rank step, and each ray starts one step away from s, so
  // s itself is never in the result.
  Bitboard b = 0;
  for (int i = 0; i < 4; i++)
    for (int f = square_file(s) + dirs[i][0], r = square_rank(s) + dirs[i][1];
         f >= 0 && f < 8 && r >= 0 && r < 8; f += dirs[i][0], r += dirs[i][1]) {
      b |= 1ULL << (8 * r + f);
      // The occupied square joins the set before the ray stops, so a blocker counts as attacked
      // whatever its colour: a rook on a1 with a2 occupied gets a2 and nothing beyond it on that
      // file.
      if (occ & (1ULL << (8 * r + f)))
        break;
    }
  return b;
}

const int RookDirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
const int BishopDirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Every subset of every mask must index its own attack set: this proves the
// index of this build (the magic multipliers of its word size, or PEXT) valid.
TEST(Bitboard, SlidingIndexGivesWalkedAttacksForEveryOccupancySubset) {
  for (Square s = SQ_A1; s <= SQ_H8; ++s) {
    for (int pass = 0; pass < 2; pass++) {
      const Bitboard mask = pass ? BishopMagics[s].mask : RookMagics[s].mask;
      // Starting from the empty subset with the test at the bottom checks the empty occupancy too,
      // and the loop ends when the subset wraps back to zero after the full mask.
      Bitboard subset = 0;
      do {
        const Bitboard got = pass ? bishop_attacks_bb(s, subset) : rook_attacks_bb(s, subset);
        ASSERT_EQ(got, walk(s, subset, pass ? BishopDirs : RookDirs)) << "square " << s << " pass " << pass;
        // Unsigned wrap-around makes this work. With mask 101 in binary the subsets run 000, 001,
        // 100, 101 and then 000 again.
        subset = (subset - mask) & mask;  // next subset (Carry-Rippler)
      } while (subset);
    }
  }
}

// Each square's block of attack sets holds one set per occupancy of its mask, right after the
// block before it, and the blocks fill the tables exactly: none runs past the end.
TEST(Bitboard, AttackBlocksFollowTheMasksAndFillTheTables) {
  // Running offsets: where the block of the current square must start, as the sum of the sizes of
  // all earlier blocks.
  int rook = 0, bishop = 0;
  for (Square s = SQ_A1; s <= SQ_H8; ++s) {
    EXPECT_EQ(RookMagics[s].attacks - RAttacks, rook);
    EXPECT_EQ(BishopMagics[s].attacks - BAttacks, bishop);
    // A mask of n squares has 2^n occupancies. The rook mask of a1 has 12, so its block takes 4096
    // entries and the block of b1 must start at offset 4096.
    rook += 1 << count_1s<CNT32>(RookMagics[s].mask);
    bishop += 1 << count_1s<CNT32>(BishopMagics[s].mask);
  }
  EXPECT_EQ(rook, int(std::size(RAttacks)));
  EXPECT_EQ(bishop, int(std::size(BAttacks)));
  // The edge squares of a ray never change its attacks, so the masks leave them out.
  EXPECT_EQ(count_1s<CNT32>(BishopMagics[SQ_D4].mask), 9);
  // From a1 the mask holds a2 to a7 and b1 to g1, six each. From d4 it holds d2, d3, d5, d6, d7
  // and b4, c4, e4, f4, g4, which makes ten.
  EXPECT_EQ(count_1s<CNT32>(RookMagics[SQ_A1].mask), 12);
  EXPECT_EQ(count_1s<CNT32>(RookMagics[SQ_D4].mask), 10);
}

TEST(Bitboard, SlidingAttackEdgeCases) {
  EXPECT_EQ(count_1s<CNT64>(rook_attacks_bb(SQ_A1, 0)), 14);
  EXPECT_EQ(rook_attacks_bb(SQ_A1, squares({SQ_A2, SQ_B1})), squares({SQ_A2, SQ_B1}));
  EXPECT_EQ(bishop_attacks_bb(SQ_D4, 0), BishopPseudoAttacks[SQ_D4]);
  EXPECT_EQ(count_1s<CNT64>(BishopPseudoAttacks[SQ_D4]), 13);
  // Both blockers stand on the last square of their ray, where the attack ends anyway, so the
  // result equals that of an empty board.
  EXPECT_EQ(bishop_attacks_bb(SQ_D4, squares({SQ_H8, SQ_A1})), BishopPseudoAttacks[SQ_D4]);
  // The slider's own square must not count as a blocker, so an occupancy that includes the piece
  // itself gives the same attacks.
  EXPECT_EQ(rook_attacks_bb(SQ_D4, squares({SQ_D4})), RookPseudoAttacks[SQ_D4]);
  EXPECT_EQ(queen_attacks_bb(SQ_E4, 0), QueenPseudoAttacks[SQ_E4]);
  EXPECT_EQ(QueenPseudoAttacks[SQ_E4], RookPseudoAttacks[SQ_E4] | BishopPseudoAttacks[SQ_E4]);
}

TEST(Bitboard, BetweenSquares) {
  EXPECT_EQ(BetweenBB[SQ_A1][SQ_H8], squares({SQ_B2, SQ_C3, SQ_D4, SQ_E5, SQ_F6, SQ_G7}));
  // Squares that share no rank, file or diagonal have nothing between them, and neither do
  // adjacent or equal squares. Both ends are left out of a set.
  EXPECT_EQ(BetweenBB[SQ_A1][SQ_B3], 0u);
  EXPECT_EQ(BetweenBB[SQ_A1][SQ_A2], 0u);
  EXPECT_EQ(BetweenBB[SQ_E4][SQ_E4], 0u);
  EXPECT_EQ(BetweenBB[SQ_H1][SQ_A1], squares({SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1}));
  for (Square a = SQ_A1; a <= SQ_H8; ++a)
    for (Square b = SQ_A1; b <= SQ_H8; ++b)
      ASSERT_EQ(BetweenBB[a][b], BetweenBB[b][a]);
}

TEST(Bitboard, StepAttacks) {
  EXPECT_EQ(StepAttackBB[WP][SQ_A2], squares({SQ_B3}));
  // Pawns on the a and h files attack one square only: a step off the board edge must not wrap
  // round to the opposite file.
  EXPECT_EQ(StepAttackBB[WP][SQ_H7], squares({SQ_G8}));
  EXPECT_EQ(StepAttackBB[BP][SQ_H2], squares({SQ_G1}));
  EXPECT_EQ(StepAttackBB[WN][SQ_A1], squares({SQ_B3, SQ_C2}));
  EXPECT_EQ(StepAttackBB[BN][SQ_H8], squares({SQ_G6, SQ_F7}));
  EXPECT_EQ(StepAttackBB[WK][SQ_A1], squares({SQ_A2, SQ_B1, SQ_B2}));
  EXPECT_EQ(count_1s<CNT64>(StepAttackBB[BK][SQ_E5]), 8);
  EXPECT_EQ(StepAttackBB[WB][SQ_A1], squares({SQ_B2}));
  for (File f = FILE_A; f <= FILE_H; ++f)
    EXPECT_EQ(StepAttackBB[WP][make_square(f, RANK_8)], 0u);
  // Indices 0, 7 and 15 must hold empty sets for every square. Joining the three with OR lets one
  // comparison check them all.
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    EXPECT_EQ(StepAttackBB[15][s] | StepAttackBB[0][s] | StepAttackBB[7][s], 0u);
}

TEST(Bitboard, PawnMasksAndSingleSquares) {
  // SQ_NONE is a valid index here: its set mask adds nothing and its clear mask removes nothing.
  EXPECT_EQ(SetMaskBB[SQ_NONE], 0u);
  EXPECT_EQ(ClearMaskBB[SQ_NONE], ~0ULL);
  EXPECT_EQ(InFrontBB[WHITE][RANK_8], 0u);
  EXPECT_EQ(InFrontBB[BLACK][RANK_1], 0u);
  EXPECT_EQ(InFrontBB[WHITE][RANK_1], ~RankBB[RANK_1]);
  EXPECT_EQ(InFrontBB[BLACK][RANK_3], RankBB[RANK_1] | RankBB[RANK_2]);
  EXPECT_EQ(SquaresInFrontMask[WHITE][SQ_E6], squares({SQ_E7, SQ_E8}));
  // For Black, in front means towards rank 1. The passed pawn mask covers the pawn's own file and
  // its neighbours, while the attack span below leaves the own file out.
  EXPECT_EQ(PassedPawnMask[BLACK][SQ_A3], squares({SQ_A2, SQ_A1, SQ_B2, SQ_B1}));
  EXPECT_EQ(AttackSpanMask[WHITE][SQ_H6], squares({SQ_G7, SQ_G8}));
  EXPECT_EQ(NeighboringFilesBB[FILE_A], FileBB[FILE_B]);
  EXPECT_EQ(ThisAndNeighboringFilesBB[FILE_H], FileBB[FILE_G] | FileBB[FILE_H]);
  EXPECT_TRUE(SquaresByColorBB[0] & SetMaskBB[SQ_A1]);
  for (int b = 0; b < 256; b++)
    ASSERT_EQ(BitCount8Bit[b], __builtin_popcount(b));
}

// The software counts are checked in every build, and count_1s (the
// processor's count in a popcnt build) against them.
TEST(Bitboard, BitCountVariantsAgreeWhereValid) {
  RKISS rk;
  for (int i = 0; i < 20000; i++) {
    Bitboard b = rk.rand64();
    // Odd rounds keep a bit only if three random words have it, about 8 of 64 on average. A plain
    // random word averages 32 and would hardly ever reach the variants limited to 15 bits.
    if (i & 1)
      b &= rk.rand64() & rk.rand64();
    const int n = __builtin_popcountll(b);
    ASSERT_EQ(count_1s_swar<CNT64>(b), n);
    ASSERT_EQ(count_1s_swar<CNT32>(b), n);
    ASSERT_EQ(count_1s<CNT64>(b), n);
    ASSERT_EQ(count_1s<CNT32>(b), n);
    // The MAX15 variants are held to the right answer only up to 15 set bits, so denser boards
    // skip them.
    if (n <= 15) {
      ASSERT_EQ(count_1s_swar<CNT64_MAX15>(b), n);
      ASSERT_EQ(count_1s_swar<CNT32_MAX15>(b), n);
      ASSERT_EQ(count_1s<CNT64_MAX15>(b), n);
      ASSERT_EQ(count_1s<CNT32_MAX15>(b), n);
    }
  }
  EXPECT_EQ(count_1s_swar<CNT64>(0), 0);
  EXPECT_EQ(count_1s_swar<CNT32>(~0ULL), 64);
  EXPECT_EQ(count_1s_swar<CNT64>(~0ULL), 64);
  // Fifteen bits, the limit, packed into the upper half and then the lower half, so that each end
  // of the word is filled as densely as the variant must handle.
  EXPECT_EQ(count_1s_swar<CNT32_MAX15>(0x7FFF000000000000ULL), 15);
  EXPECT_EQ(count_1s_swar<CNT64_MAX15>(0x00000000000007FFFULL), 15);
  EXPECT_EQ(count_1s<CNT64>(~0ULL), 64);
  EXPECT_EQ(count_1s<CNT32_MAX15>(0x7FFF000000000000ULL), 15);
}

TEST(Bitboard, ScanningVisitsSquaresInOrder) {
  RKISS rk;
  for (int i = 0; i < 2000; i++) {
    Bitboard b = rk.rand64() & rk.rand64(), copy = b;
    // One below SQ_A1, so that a first bit on a1 also passes the strictly ascending check.
    Square last = Square(-1);
    while (b) {
      const Square s = first_1(b);
      // first_1 has to be read before this call, since popping removes the bit from b.
      ASSERT_EQ(pop_1st_bit(&b), s);
      ASSERT_GT(s, last);
      ASSERT_TRUE(copy & SetMaskBB[s]);
      ASSERT_FALSE(b & SetMaskBB[s]);
      last = s;
    }
  }
  // Both squares lie in the upper 32 bits (e5 is bit 36, h8 is bit 63), so a scan working on half
  // words must move on from an empty lower half.
  Bitboard high = squares({SQ_E5, SQ_H8});
  EXPECT_EQ(pop_1st_bit(&high), SQ_E5);
  EXPECT_EQ(uint32_t(high), 0u);
  EXPECT_EQ(high, squares({SQ_H8}));
  EXPECT_EQ(first_1(squares({SQ_H8})), SQ_H8);
}

TEST(Bitboard, RkissIsDeterministic) {
  RKISS fixed;
  // Fixed values pin the sequence itself, which comparing two generators with each other could not
  // do.
  EXPECT_EQ(fixed.rand64(), 0xa23f7e2075fc0663ULL);
  EXPECT_EQ(fixed.rand64(), 0x87e7fbeca8338670ULL);
  EXPECT_EQ(fixed.rand64(), 0x76294e6bd7bd1704ULL);

  RKISS a, b;
  const uint64_t first = a.rand64();
  EXPECT_EQ(first, b.rand64());
  EXPECT_NE(first, a.rand64());
  // raninit restarts the sequence from its beginning, however many numbers were drawn before.
  b.raninit();
  EXPECT_EQ(b.rand64(), first);
  RKISS c;
  // A narrower type receives the low bits of the same 64-bit number.
  EXPECT_EQ(c.rand<uint32_t>(), uint32_t(first));
}

TEST(Bitboard, PrintDrawsTheBox) {
  testing::internal::CaptureStdout();
  print_bitboard(squares({SQ_A8, SQ_H1}));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string sep = "+---+---+---+---+---+---+---+---+\n";
  const std::string empty = "|   |   |   |   |   |   |   |   |\n";
  std::string expected = sep + "| X |   |   |   |   |   |   |   |\n";
  // Ranks 7 to 2 are empty. Rank 8 is drawn first, so a8 is the top left cell and h1 the bottom
  // right one.
  for (int i = 0; i < 6; i++)
    expected += sep + empty;
  expected += sep + "|   |   |   |   |   |   |   | X |\n" + sep;
  EXPECT_EQ(out, expected);
}

}  // namespace
