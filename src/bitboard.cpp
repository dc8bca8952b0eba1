// Bitboard tables: the constant masks, the tables built at start-up and the
// magic multipliers of the sliding-attack lookup.
#include "bitboard.h"

#include <cstdio>

// clang-format off
// The 64-bit multipliers where Is64Bit holds (types.h), the 32-bit ones elsewhere.
#if VELTRANE_IS_64BIT

const uint64_t RMult[64] = {
    0x8080102040008000ULL, 0x5440041000200048ULL, 0x008020008010000AULL, 0x0200084200100420ULL,
    0x0200081020040200ULL, 0x0600019002002824ULL, 0x040050811008020CULL, 0x0100004881000126ULL,
    0x0005800440008020ULL, 0x2882002042090880ULL, 0x0002802000801004ULL, 0x0240808010000800ULL,
    0x4480800800040082ULL, 0x0408808004000200ULL, 0x00BA0004A8020001ULL, 0x1106000042040091ULL,
    0x0020208010400080ULL, 0x0022060045028020ULL, 0x0020008020100080ULL, 0x0202020008102041ULL,
    0x0C50808008000400ULL, 0x0068808002000400ULL, 0x00510400C8100201ULL, 0x400006000100A444ULL,
    0x483424818008400AULL, 0x8840008080200040ULL, 0x0800100080802000ULL, 0x0440100080800800ULL,
    0x4000080080040080ULL, 0x9124040080020080ULL, 0x0089000300040E00ULL, 0x080001020020488CULL,
    0x9040002040800080ULL, 0x80D0002001400242ULL, 0x0000401901002002ULL, 0x0030220901001000ULL,
    0x0080580005003100ULL, 0x0022006C0A001008ULL, 0x0802301144001248ULL, 0x0020010042000084ULL,
    0x4AC0400084228004ULL, 0x0010004020004000ULL, 0x3110004020010100ULL, 0x0598100009050020ULL,
    0x4200080011010004ULL, 0x0818020004008080ULL, 0x02A0708102040008ULL, 0x5201010080420004ULL,
    0x100B124063800100ULL, 0x7808200240048980ULL, 0x8800200010008080ULL, 0x1099201001000900ULL,
    0x0100050010080100ULL, 0x0400800200040080ULL, 0x2040280190020400ULL, 0x00100C0100608200ULL,
    0x0000201241088202ULL, 0x1040002042801B01ULL, 0x0124090010200041ULL, 0x0831002004081001ULL,
    0x2003000800021005ULL, 0x80010002040008C1ULL, 0x0208008122081004ULL, 0x4000008844002102ULL,
};

// Each entry belongs with the BShift entry of the same square: the product's top bits, 6 of them
// for a1, are the index into the square's block. The fill in init_sliding_attacks() does not test
// for clashes, so a replacement must be proven to send no two occupancies with different attacks
// to one index.
const uint64_t BMult[64] = {
    0x0020011019010028ULL, 0x0122100912208000ULL, 0x1498082308200080ULL, 0x0004106600000000ULL,
    0x2082021000405600ULL, 0x68508804C0820201ULL, 0xA004140422080010ULL, 0x0120402084202004ULL,
    0x0000F0101014C080ULL, 0x014002300A022041ULL, 0x000084080A004020ULL, 0x2061949202010083ULL,
    0x0407820210050008ULL, 0x00500101084008A2ULL, 0x2000040404420880ULL, 0x00090044041C0710ULL,
    0x0804004030841140ULL, 0x002580A001240100ULL, 0x2081000214090200ULL, 0x0812022C01220050ULL,
    0x0602001012100010ULL, 0x0003004080454024ULL, 0x0000400088084800ULL, 0x8000800040480850ULL,
    0x1010040110602230ULL, 0x8428204002044D32ULL, 0x0340240028880200ULL, 0x1804080018220040ULL,
    0x0C10101041004001ULL, 0x0422208008080100ULL, 0x0010810610941000ULL, 0x0302122002050140ULL,
    0x8304104008054400ULL, 0x1000AC5003A45026ULL, 0x0202402080100508ULL, 0xC801042008040100ULL,
    0x00400020210A0080ULL, 0x4010404200004104ULL, 0x0401180120008C00ULL, 0x0811450200110052ULL,
    0xB10110825000A020ULL, 0x8104008405001050ULL, 0x0908094050030803ULL, 0x000414C204800804ULL,
    0x2000202414004042ULL, 0x044001040020A100ULL, 0x0008100400440082ULL, 0x210101050A040102ULL,
    0x8004442420080000ULL, 0x0906008421080000ULL, 0x0220208048081004ULL, 0x0000004084240800ULL,
    0x00080020A0864200ULL, 0x40010484880E0000ULL, 0x9040100440808008ULL, 0x0010028089020002ULL,
    0x100082004202C000ULL, 0x4049051042022000ULL, 0x010100010C110400ULL, 0x8200000B02208810ULL,
    0x0000001008210100ULL, 0x0000180410241840ULL, 0x0880100401680A01ULL, 0x04021A0809040081ULL,
};

#else

// Multipliers for the XOR-of-two-32-bit-products index.
const uint64_t RMult[64] = {
    0x0840048020804020ULL, 0x20001A8101010040ULL, 0x2401380000200009ULL, 0xA400720010808408ULL,
    0x04880A0000800804ULL, 0x140100C02540010AULL, 0x0019408008081022ULL, 0x8100804404808081ULL,
    0x0080022400048040ULL, 0x8112404810180408ULL, 0x2082110001440401ULL, 0x0808211204210030ULL,
    0x0404D120000E000AULL, 0x0886890000890004ULL, 0x2003212008010006ULL, 0x000464811001000BULL,
    0x80008020884E6201ULL, 0x20004A2820100040ULL, 0x0402012001021010ULL, 0x0102000800001010ULL,
    0x8094802900044408ULL, 0x0010220046D04404ULL, 0x0151020928402402ULL, 0x0002112804000401ULL,
    0x0081004000800025ULL, 0x0043108040422022ULL, 0x0120001024014821ULL, 0x010030000004209DULL,
    0x0A31203C00020801ULL, 0x0600043001200B82ULL, 0x080108100000E304ULL, 0x0084008102000062ULL,
    0x2880002100908240ULL, 0x00404000C1906010ULL, 0x2040104042402408ULL, 0x4100210409088813ULL,
    0x2042040404380041ULL, 0x008024000A008026ULL, 0x1100030000151402ULL, 0x0020004008002895ULL,
    0x00808021208110C0ULL, 0x3024200000208802ULL, 0xA001802812004190ULL, 0x4402080608000F10ULL,
    0x01088004800400A8ULL, 0x0415000220460C01ULL, 0x0081001C0011005AULL, 0x0140808008001643ULL,
    0x8140108001222880ULL, 0x002000800002A048ULL, 0x0090008000008020ULL, 0xE400404001000810ULL,
    0x0004004002020848ULL, 0x5802104018C04004ULL, 0x0081002000603442ULL, 0x0400804002002641ULL,
    0x0010C0A200220823ULL, 0x0084204200C1011EULL, 0x0014200100424409ULL, 0x0010040A002C4922ULL,
    0x402815020800100EULL, 0x060402010001022CULL, 0x8500008101190412ULL, 0x0000224300000089ULL,
};

// Each entry packs two 32-bit multipliers: magic_index() multiplies the low half of the occupancy
// by the low half of the entry, the high half by the high half, and XORs the products. The 64-bit
// entries cannot stand in for these.
const uint64_t BMult[64] = {
    0x4808494808230444ULL, 0x0082420204324404ULL, 0x003000208D0842C4ULL, 0x000C110082090407ULL,
    0x0200012040020210ULL, 0x0C00000080920210ULL, 0x0484040000110410ULL, 0x0421200221820A49ULL,
    0x82008C2608041410ULL, 0x044404A700000411ULL, 0xC202C0020C002418ULL, 0x0021420028200441ULL,
    0x061000000020620AULL, 0x0806009000000132ULL, 0x0824040010000508ULL, 0x020A030114001A02ULL,
    0x60180A2000042009ULL, 0x0108009010100028ULL, 0x4200115008140602ULL, 0x2522000404020104ULL,
    0x205420200000601AULL, 0x1005410250028001ULL, 0x2A02222200260004ULL, 0x00A4040000002006ULL,
    0x0490040000044010ULL, 0x2A040902E4821010ULL, 0x0115050101480620ULL, 0x0082020081108490ULL,
    0x8809080800002400ULL, 0x0032040020082081ULL, 0x0444030024010104ULL, 0x0101488208510042ULL,
    0x1018105080042006ULL, 0x0103900040148414ULL, 0x00012580A2110042ULL, 0x0825808009013208ULL,
    0x02002020A4408086ULL, 0xA002050000010041ULL, 0x2002120402014106ULL, 0x048A00A022030041ULL,
    0xC0002400000C0414ULL, 0x04000A0028031808ULL, 0x621291080B041842ULL, 0x080001880000000AULL,
    0x04000A9000002401ULL, 0x00A0014000400808ULL, 0x00C884AA01200494ULL, 0x02080340002840C1ULL,
    0x0688010980040444ULL, 0x1111010401420101ULL, 0x0104002010002104ULL, 0x1054088060900002ULL,
    0x2022001104002013ULL, 0x080182C0408EC012ULL, 0x0440BC001C100210ULL, 0x0084A10120180868ULL,
    0x08200A8180828349ULL, 0x8A02060900000111ULL, 0x0284B010A0000103ULL, 0x0542120020810000ULL,
    0x3006060008008002ULL, 0x4290610034800210ULL, 0x0101030800004008ULL, 0x4406418100033012ULL,
};

// Indexed by the top six bits of a 32-bit product, giving the lowest set square. For a set holding
// only square 0, first_1() folds to 1, the multiplier's own top six bits are 30, and entry 30 is
// 0. Table and multiplier belong together.
const int BitTable[64] = {
    63, 30, 3,  32, 25, 41, 22, 33, 15, 50, 42, 13, 11, 53, 19, 34, 61, 29, 2,  51, 21, 43,
    45, 10, 18, 47, 1,  54, 9,  57, 0,  35, 62, 31, 40, 4,  49, 5,  52, 26, 60, 6,  23, 44,
    46, 27, 56, 16, 7,  39, 48, 24, 59, 14, 12, 55, 38, 28, 58, 20, 37, 17, 36, 8};

#endif

// Shift = word size minus the number of relevant occupancy squares.
#define S(n) ((Is64Bit ? 64 : 32) - (n))

// A rook on a1 has six relevant squares up the file and six along the rank, so 12 bits index 4096
// entries: the shift is 52 with 64-bit products and 20 with 32-bit ones.
const int RShift[64] = {
    S(12), S(11), S(11), S(11), S(11), S(11), S(11), S(12),
    S(11), S(10), S(10), S(10), S(10), S(10), S(10), S(11),
    S(11), S(10), S(10), S(10), S(10), S(10), S(10), S(11),
    S(11), S(10), S(10), S(10), S(10), S(10), S(10), S(11),
    S(11), S(10), S(10), S(10), S(10), S(10), S(10), S(11),
    S(11), S(10), S(10), S(10), S(10), S(10), S(10), S(11),
    S(11), S(10), S(10), S(10), S(10), S(10), S(10), S(11),
    S(12), S(11), S(11), S(11), S(11), S(11), S(11), S(12),
};

// A bishop on d4 has 3 + 2 + 2 + 2 = 9 relevant squares, the longest ray stopping at g7, so its
// block holds 512 entries.
const int BShift[64] = {
    S(6), S(5), S(5), S(5), S(5), S(5), S(5), S(6),
    S(5), S(5), S(5), S(5), S(5), S(5), S(5), S(5),
    S(5), S(5), S(7), S(7), S(7), S(7), S(5), S(5),
    S(5), S(5), S(7), S(9), S(9), S(7), S(5), S(5),
    S(5), S(5), S(7), S(9), S(9), S(7), S(5), S(5),
    S(5), S(5), S(7), S(7), S(7), S(7), S(5), S(5),
    S(5), S(5), S(5), S(5), S(5), S(5), S(5), S(5),
    S(6), S(5), S(5), S(5), S(5), S(5), S(5), S(6),
};

#undef S
// clang-format on

Bitboard SetMaskBB[65];
Bitboard ClearMaskBB[65];
// Indexed by piece code and square. The slider rows hold a single step, not whole rays, and the
// pawn rows hold the captures, not the pushes. Codes whose Steps row is empty keep the zero of
// static storage.
Bitboard StepAttackBB[16][64];
Bitboard SquaresInFrontMask[2][64];
Bitboard PassedPawnMask[2][64];
Bitboard AttackSpanMask[2][64];
uint8_t BitCount8Bit[256];
Bitboard BetweenBB[64][64];

// The sum of all rook blocks: 4 corners of 4096, 24 other edge squares of 2048 and 36 inner ones
// of 1024 make 102400 entries.
Bitboard RAttacks[0x19000];
Bitboard BAttacks[0x1480];
SlidingMagic RookMagics[64];
SlidingMagic BishopMagics[64];

Bitboard RookPseudoAttacks[64];
Bitboard BishopPseudoAttacks[64];
Bitboard QueenPseudoAttacks[64];

namespace {

// clang-format off
// Square deltas per piece code; a row ends at its first 0.
const int Steps[16][8] = {
    {},
    {7, 9},
    {17, 15, 10, 6, -6, -10, -15, -17},
    {9, 7, -7, -9},
    {8, 1, -1, -8},
    {9, 7, -7, -9, 8, 1, -1, -8},
    {9, 7, -7, -9, 8, 1, -1, -8},
    {},
    {},
    {-7, -9},
    {17, 15, 10, 6, -6, -10, -15, -17},
    {9, 7, -7, -9},
    {8, 1, -1, -8},
    {9, 7, -7, -9, 8, 1, -1, -8},
    {9, 7, -7, -9, 8, 1, -1, -8},
    {}};

// File and rank are stepped apart so that each edge shows up by itself; a single delta of 1 would
// lead from h1 to a2 unnoticed.
struct Direction {
  int fileStep, rankStep;
};
// clang-format on

const Direction RookDirections[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
const Direction BishopDirections[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

void init_attacks() {
  for (Square s = SQ_A1; s <= SQ_H8; ++s)
    for (int p = 0; p < 15; p++)
      for (int k = 0; k < 8 && Steps[p][k]; k++) {
        const int t = int(s) + Steps[p][k];
        // The file test drops steps that wrap round the board: h1 + 9 is a3, seven files away. Two
        // files must pass, for the knight.
        if (t >= 0 && t <= 63 && std::abs(int(square_file(s)) - int(square_file(Square(t)))) <= 2)
          StepAttackBB[p][s] |= SetMaskBB[t];
      }
}

// Walks each direction from s; with edgeless set, stops before the board's
// edge in the direction of travel (the relevant-occupancy mask).
Bitboard sliding_attacks(Square s, Bitboard occupied, const Direction dirs[4], bool edgeless) {
  Bitboard attacks = 0;
  for (int i = 0; i < 4; i++) {
    int f = int(square_file(s)) + dirs[i].fileStep;
    int r = int(square_rank(s)) + dirs[i].rankStep;
    for (; f >= 0 && f <= 7 && r >= 0 && r <= 7; f += dirs[i].fileStep, r += dirs[i].rankStep) {
      // Only the coordinate that moves is tested, so a rook on a1 keeps a2 to a7 though the whole
      // ray lies on the a-file.
      if (edgeless && ((dirs[i].fileStep && (f < 1 || f > 6)) || (dirs[i].rankStep && (r < 1 || r > 6))))
        break;
      const Square t = make_square(File(f), Rank(r));
      // Added before the occupancy test: the blocker's square is attacked too, whichever side it
      // belongs to.
      attacks |= SetMaskBB[t];
      if (occupied & SetMaskBB[t])
        break;
    }
  }
  return attacks;
}

void init_sliding_attacks(Bitboard attacks[], SlidingMagic magics[], const int shift[], const uint64_t mult[],
                          const Direction dirs[4]) {
  int offset = 0;
  for (Square s = SQ_A1; s <= SQ_H8; ++s) {
    // A piece on a ray's last square blocks nothing beyond it, so leaving that square out keeps
    // the attacks exact and halves the block each time.
    const Bitboard mask = sliding_attacks(s, 0, dirs, true);
    magics[s] = {mask, mult[s], attacks + offset, shift[s]};
    // Every subset of the mask, the empty one first (the carry-rippler trick).
    Bitboard occupancy = 0;
    // The test comes last because 0 is both the first subset and the sign that all have been
    // visited.
    do {
      attacks[offset + sliding_index(occupancy, mask, mult[s], shift[s])] =
          sliding_attacks(s, occupancy, dirs, false);
      // With mask 1010 in binary this goes 0000, 0010, 1000, 1010 and back to 0000.
      occupancy = (occupancy - mask) & mask;
    } while (occupancy);
    // One entry for each subset: with 12 mask squares the next block begins 4096 further on. The
    // shift tables must match these bit counts, or an index could reach into the next block.
    offset += 1 << count_1s<CNT32>(mask);
  }
}

void init_between_bitboards() {
  for (Square a = SQ_A1; a <= SQ_H8; ++a)
    for (Square b = SQ_A1; b <= SQ_H8; ++b) {
      // Also skips a == b, as no square is in its own attack set, so the distance below is never
      // 0.
      if (!(QueenPseudoAttacks[a] & SetMaskBB[b]))
        continue;
      // From a1 (0) to d4 (27) the distance is 3 and the step 27 / 3 = 9, which visits b2 and c3;
      // the other way round it is -9.
      const int step = (int(b) - int(a)) / square_distance(a, b);
      for (Square s = a + step; s != b; s += step)
        BetweenBB[a][b] |= SetMaskBB[s];
    }
}

}  // namespace

// The order matters: the single-square masks feed the other fills, the sliding tables give the
// empty-board attacks, and those decide which pairs of squares share a line. Until it has run, the
// attack pointers in RookMagics and BishopMagics are null, so no sliding lookup may come first.
void init_bitboards() {
  for (Square s = SQ_A1; s <= SQ_H8; ++s) {
    SetMaskBB[s] = 1ULL << s;
    ClearMaskBB[s] = ~SetMaskBB[s];
  }
  // Set by hand, since a shift by 64 is undefined. With these two values, setting or clearing
  // SQ_NONE leaves a set as it was.
  SetMaskBB[SQ_NONE] = 0;
  ClearMaskBB[SQ_NONE] = ~0ULL;

  for (Color c = WHITE; c <= BLACK; ++c)
    for (Square s = SQ_A1; s <= SQ_H8; ++s) {
      // For White on e4 these hold e5 to e8, then the 12 squares of d5 to f8, then the 8 of those
      // off the e-file: the second is the union of the others.
      SquaresInFrontMask[c][s] = InFrontBB[c][square_rank(s)] & FileBB[square_file(s)];
      PassedPawnMask[c][s] = InFrontBB[c][square_rank(s)] & ThisAndNeighboringFilesBB[square_file(s)];
      AttackSpanMask[c][s] = InFrontBB[c][square_rank(s)] & NeighboringFilesBB[square_file(s)];
    }

  for (int b = 0; b < 256; b++)
    BitCount8Bit[b] = uint8_t(count_1s<CNT32>(b));

  init_attacks();
  init_sliding_attacks(RAttacks, RookMagics, RShift, RMult, RookDirections);
  init_sliding_attacks(BAttacks, BishopMagics, BShift, BMult, BishopDirections);

  for (Square s = SQ_A1; s <= SQ_H8; ++s) {
    // An empty occupancy has index 0 under both the multiply and the bit extraction, so slot 0
    // holds the attacks on an empty board.
    BishopPseudoAttacks[s] = BishopMagics[s].attacks[0];
    RookPseudoAttacks[s] = RookMagics[s].attacks[0];
    QueenPseudoAttacks[s] = BishopPseudoAttacks[s] | RookPseudoAttacks[s];
  }

  init_between_bitboards();
}

void print_bitboard(Bitboard b) {
  // From the eighth rank down, so that White's side is at the bottom.
  for (Rank r = RANK_8; r >= RANK_1; --r) {
    std::printf("+---+---+---+---+---+---+---+---+\n");
    for (File f = FILE_A; f <= FILE_H; ++f)
      std::printf("| %c ", bit_is_set(b, make_square(f, r)) ? 'X' : ' ');
    std::printf("|\n");
  }
  std::printf("+---+---+---+---+---+---+---+---+\n");
}
