// The transposition table: one process-wide hash table of search results,
// shared by all search threads without locks.
#ifndef VELTRANE_TT_H
#define VELTRANE_TT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "misc.h"
#include "platform.h"
#include "types.h"

// One entry, 16 bytes. Every field is its own relaxed atomic (platform.h), so a probe that
// overlaps another thread's store is well defined; it may see fields of two
// different stores, which the users tolerate (table moves are checked for
// legality before they are played).
//
//   bytes  0-3   keyHigh           high 32 bits of the position key, 0 = empty
//   bytes  4-7   packedBits        see below
//   bytes  8-9   storedValue       search value, mate scores relative to the node
//   bytes 10-11  storedDepth       half plies; DEPTH_NONE = no search result
//   bytes 12-13  storedEval        VALUE_NONE when not computed
//   bytes 14-15  storedEvalMargin
//
//   packedBits:  31  30       23 22   21 20   17 16            0
//               +---+-----------+-------+-------+---------------+
//               | 0 | generation| bound |   0   |     move      |
//               +---+-----------+-------+-------+---------------+
class TTEntry {
 public:
  // The fields of packedBits, as drawn above.
  static constexpr uint32_t MoveMask = 0x1FFFF;
  static constexpr int BoundShift = 21;
  static constexpr uint32_t BoundMask = 3;
  static constexpr int GenerationShift = 23;
  static constexpr uint32_t GenerationMask = 0xFFu << GenerationShift;

  uint32_t key_high() const { return keyHigh.load(std::memory_order_relaxed); }
  Move move() const { return Move(packed() & MoveMask); }
  ValueType type() const { return ValueType((packed() >> BoundShift) & BoundMask); }
  uint8_t generation() const { return uint8_t(packed() >> GenerationShift); }
  Value value() const { return Value(storedValue.load(std::memory_order_relaxed)); }
  Depth depth() const { return Depth(storedDepth.load(std::memory_order_relaxed)); }
  Value static_eval() const { return Value(storedEval.load(std::memory_order_relaxed)); }
  Value eval_margin() const { return Value(storedEvalMargin.load(std::memory_order_relaxed)); }

  // Overwrites every field; the 16-bit fields keep the low 16 bits.
  void save(uint32_t k, Value v, ValueType t, Depth d, Move m, uint8_t g, Value se, Value em);
  // Replaces the generation, keeping the move and the bound.
  void set_generation(uint8_t g);
  // Empty entry: every field zero.
  void clear();

 private:
  uint32_t packed() const { return packedBits.load(std::memory_order_relaxed); }

  RelaxedAtomic<uint32_t> keyHigh;
  RelaxedAtomic<uint32_t> packedBits;
  RelaxedAtomic<int16_t> storedValue;
  RelaxedAtomic<int16_t> storedDepth;
  RelaxedAtomic<int16_t> storedEval;
  RelaxedAtomic<int16_t> storedEvalMargin;
};

constexpr int ClusterSize = 4;
constexpr int HashfullSample = 1000;  // entries read for hashfull(): 250 clusters, 16 KB

// Four entries in one 64-byte cache line: a probe costs one memory fetch.
struct alignas(CACHE_LINE_SIZE) TTCluster {
  TTEntry data[ClusterSize];
};

static_assert(sizeof(TTEntry) == 16, "a table entry is 16 bytes");
static_assert(TTEntry::MoveMask == (1u << 17) - 1, "the move field holds a move's 17 bits (types.h)");
static_assert(TTEntry::MoveMask < 1u << TTEntry::BoundShift &&
                  TTEntry::BoundMask << TTEntry::BoundShift < 1u << TTEntry::GenerationShift,
              "the move, bound and generation fields do not overlap");
static_assert(VALUE_TYPE_EXACT <= TTEntry::BoundMask, "every bound fits its field");
static_assert(TTEntry::GenerationMask >> 31 == 0, "the generation's 8 bits stay below the top bit");
static_assert(sizeof(TTCluster) == CACHE_LINE_SIZE, "a cluster is one cache line");
static_assert(HashfullSample % ClusterSize == 0, "the hashfull sample is whole clusters");
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int16_t>::is_always_lock_free,
              "table fields must be plain loads and stores");

class TranspositionTable {
 public:
  // Before the first sizing the table is one empty cluster, so that a probe
  // or a prefetch (every move made prefetches) always has a valid address.
  TranspositionTable();
  ~TranspositionTable();
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;

  // Number of clusters a table of the given size holds: the largest power of
  // two that fits, at least 1024.
  static uint64_t cluster_count(size_t megabytes);

  // Resizes the table unless the cluster count stays the same. The new memory
  // is emptied by the next make_ready(), not here: a front end may size the
  // table again before it searches, and the pages are touched only once.
  // False when the machine cannot give that size: the table is then the one
  // it had (or, if even that could not be had again, the smallest one).
  bool set_size(size_t megabytes);
  // Empties every entry now; a large table with several threads at once.
  void clear();
  // Empties the table if it was resized since it was last emptied.
  void make_ready() {
    if (resized)
      clear();
  }
  // Starts a new search generation (wraps from 255 to 0).
  void new_search() { generation = uint8_t(generation + 1); }
  // The entry of the position with this key, or null.
  TTEntry* retrieve(Key key) const;
  // Writes a search result, choosing the entry to replace within the cluster.
  void store(Key key, Value v, ValueType t, Depth d, Move m, Value statEval, Value evalMargin);
  // Marks an entry as used by the current search.
  void renew(TTEntry* e) const;
  // First entry of the key's cluster; the low 32 bits of the key select it.
  TTEntry* cluster_of(Key key) const { return entries[uint32_t(key) & (size - 1)].data; }

  // How full the table is, per mille: the share of its first HashfullSample entries that the
  // current search wrote or renewed. A fixed sample of a few cache lines, read only when an info
  // line reports it, costs the search nothing.
  int hashfull() const;

  size_t clusters() const { return size; }
  size_t megabytes() const { return (size * sizeof(TTCluster)) >> 20; }
  uint8_t current_generation() const { return generation; }

 private:
  TTCluster* try_allocate(uint64_t n);
  void release();

  size_t size;
  TTCluster* entries;
  uint8_t generation;
  bool resized;       // new memory, holding anything, not yet emptied
  TTCluster unsized;  // the table's only cluster until the first sizing
};

extern TranspositionTable TT;

// Mate scores are stored relative to the node, so an entry stays right when
// the position is reached at another distance from the root.
constexpr Value value_to_table(Value v, int ply) {
  assert(ply >= 0 && ply <= PLY_MAX);
  return v >= VALUE_MATE_IN_PLY_MAX ? v + ply : v <= VALUE_MATED_IN_PLY_MAX ? v - ply : v;
}

constexpr Value value_from_table(Value v, int ply) {
  assert(ply >= 0 && ply <= PLY_MAX);
  return v >= VALUE_MATE_IN_PLY_MAX ? v - ply : v <= VALUE_MATED_IN_PLY_MAX ? v + ply : v;
}

#endif  // VELTRANE_TT_H
