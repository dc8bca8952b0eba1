// KPK bitbase: one bit per king-and-pawn-against-king position telling
// whether the pawn side wins, computed once, at the first probe.
#ifndef VELTRANE_BITBASE_H
#define VELTRANE_BITBASE_H

#include <cstdint>

#include "types.h"

// Number of positions: side to move x weak king x strong king x 24 pawn squares.
constexpr int KPKIndexMax = 2 * 64 * 64 * 24;

// Computes the bitbase into KPKIndexMax / 8 bytes at bitbase.
void generate_kpk_bitbase(uint8_t bitbase[]);

// Non-zero when White (the pawn side) wins; the pawn must stand on files a-d, ranks 2-7. Needs the
// bitboard tables.
int probe_kpk(Square wksq, Square wpsq, Square bksq, Color stm);

#endif  // VELTRANE_BITBASE_H
