// Pawn structure: the per-thread pawn hash table and what an entry tells the
// evaluation about one pawn skeleton.
#ifndef VELTRANE_PAWNS_H
#define VELTRANE_PAWNS_H

#include "bitboard.h"
#include "misc.h"
#include "position.h"

// One cached pawn structure. Filled by PawnInfoTable on a miss; the shelter
// fields are filled on demand by king_shelter_of.
struct PawnInfo {
  // Non-zero when colour c has no pawn on file f.
  int half_open(Color c, File f) const { return halfOpen[c] & (1 << f); }
  // Non-zero when colour c has a half-open file beyond f towards file h.
  int half_open_right(Color c, File f) const { return halfOpen[c] & ~((1 << (f + 1)) - 1); }
  // Non-zero when colour c has a half-open file before f towards file a.
  int half_open_left(Color c, File f) const { return halfOpen[c] & ((1 << f) - 1); }
  // Shelter of colour c's king on ksq; cached for one king square per colour.
  Score king_shelter_of(Color c, const Position& pos, Square ksq) {
    return shelterSquare[c] == ksq ? shelter[c] : update_shelter(c, pos, ksq);
  }

  Key key;
  Bitboard passed[2];
  Bitboard attacks[2];
  Square shelterSquare[2];
  Score score;
  Score shelter[2];
  uint8_t halfOpen[2];  // [c]: bit f set when c has no pawn on file f

 private:
  Score update_shelter(Color c, const Position& pos, Square ksq);
};

// 62 bytes of fields in 64, on every target: with the table on a cache-line boundary, a look-up
// (and the board's prefetch of it) touches one line.
static_assert(sizeof(PawnInfo) == CACHE_LINE_SIZE, "pawn entry layout");

// A fixed-size table of pawn entries for one search thread; a miss overwrites its slot.
class PawnInfoTable {
 public:
  static constexpr int Size = 16384;

  PawnInfoTable();
  ~PawnInfoTable();
  PawnInfoTable(const PawnInfoTable&) = delete;
  PawnInfoTable& operator=(const PawnInfoTable&) = delete;

  // Entry for the pawn structure of pos, computed on a miss. Inline, so that a hit costs no call.
  PawnInfo* get_pawn_info(const Position& pos) const {
    const Key key = pos.get_pawn_key();
    PawnInfo* pi = slot(key);
    return pi->key == key ? pi : compute_entry(pos, key, pi);
  }
  // Address of the slot a pawn key maps to.
  PawnInfo* slot(Key key) const { return entries + (key & (Size - 1)); }
  // The same slots as the board sees them, for its prefetch after pawn moves.
  TableSlots table_slots() const {
    return {reinterpret_cast<const char*>(entries), Size - 1, sizeof(PawnInfo)};
  }

 private:
  // Fills slot pi with the entry of pos's pawn structure, whose key is `key`.
  PawnInfo* compute_entry(const Position& pos, Key key, PawnInfo* pi) const;
  template <Color Us>
  Score evaluate_pawns(const Position& pos, Bitboard ourPawns, Bitboard theirPawns, PawnInfo* pi) const;

  void* memory;       // as allocated
  PawnInfo* entries;  // its first cache-line boundary
};

#endif  // VELTRANE_PAWNS_H
