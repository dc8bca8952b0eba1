// The transposition table: sizing, probing and the replacement rule.
#include "tt.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform.h"

TranspositionTable TT;

namespace {

constexpr bool fits_16_bits(int v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

constexpr uint32_t pack(Move m, ValueType t, uint8_t g) {
  return (uint32_t(m) & TTEntry::MoveMask) | (uint32_t(t) << TTEntry::BoundShift) |
         (uint32_t(g) << TTEntry::GenerationShift);
}

// A table is cleared by up to this many threads, each given at least 2 MB, one large page: the
// first touch of a page is the cost, and the system serves the faults of several threads at once.
constexpr size_t ClearThreads = 16;
constexpr size_t ClustersPerClearThread = (size_t(2) << 20) / sizeof(TTCluster);

TTCluster* allocate_clusters(size_t n) {
  // Large pages where the system gives them: nearly every probe misses the cache, and with small
  // pages most misses are a page-table walk as well.
  void* memory = allocate_table_memory(n * sizeof(TTCluster), alignof(TTCluster));
  if (!memory)
    return nullptr;
  TTCluster* clusters = static_cast<TTCluster*>(memory);
  std::uninitialized_default_construct_n(clusters, n);
  return clusters;
}

}  // namespace

void TTEntry::save(uint32_t k, Value v, ValueType t, Depth d, Move m, uint8_t g, Value se, Value em) {
  keyHigh.store(k, std::memory_order_relaxed);
  packedBits.store(pack(m, t, g), std::memory_order_relaxed);
  storedValue.store(int16_t(v), std::memory_order_relaxed);
  storedDepth.store(int16_t(d), std::memory_order_relaxed);
  storedEval.store(int16_t(se), std::memory_order_relaxed);
  storedEvalMargin.store(int16_t(em), std::memory_order_relaxed);
}

void TTEntry::set_generation(uint8_t g) {
  packedBits.store((packed() & ~GenerationMask) | (uint32_t(g) << GenerationShift),
                   std::memory_order_relaxed);
}

void TTEntry::clear() {
  save(0, VALUE_ZERO, VALUE_TYPE_NONE, DEPTH_ZERO, MOVE_NONE, 0, VALUE_ZERO, VALUE_ZERO);
}

TranspositionTable::TranspositionTable() : size(1), entries(&unsized), generation(0), resized(false) {
  clear();
}

TranspositionTable::~TranspositionTable() {
  if (entries != &unsized)
    free_table_memory(entries);
}

uint64_t TranspositionTable::cluster_count(size_t megabytes) {
  // Beyond 2^44 MB the byte count itself would not fit in 64 bits.
  const uint64_t mb = std::min<uint64_t>(megabytes, uint64_t(1) << 43);
  const uint64_t bytes = mb << 20;
  uint64_t n = 1024;
  if (bytes >= 131072)
    while (n <= bytes / (2 * sizeof(TTCluster)))
      n *= 2;
  return n;
}

bool TranspositionTable::set_size(size_t megabytes) {
  const uint64_t n = cluster_count(megabytes);
  if (n == size)
    return true;

  // The new table while the old one is still there, else in its place; if
  // neither fits, the old size again.
  TTCluster* fresh = try_allocate(n);
  if (!fresh) {
    release();
    fresh = try_allocate(n);
  }
  const bool sized = fresh != nullptr;
  if (!fresh)
    fresh = try_allocate(size);
  release();
  if (fresh) {
    entries = fresh;
    size = size_t(sized ? n : size);
  } else
    size = 1;
  resized = true;
  return sized;
}

// In the 32-bit build a large table's byte count does not fit the address
// space; that is a failed allocation, not a wrapped small one.
TTCluster* TranspositionTable::try_allocate(uint64_t n) {
  if (n <= 1 || n > std::numeric_limits<size_t>::max() / sizeof(TTCluster))
    return nullptr;
  return allocate_clusters(size_t(n));
}

// Back to the one built-in cluster; `size` still names what was freed.
void TranspositionTable::release() {
  if (entries != &unsized)
    free_table_memory(entries);
  entries = &unsized;
}

void TranspositionTable::clear() {
  const auto clear_range = [this](size_t first, size_t last) {
    for (size_t i = first; i < last; i++)
      for (TTEntry& e : entries[i].data)
        e.clear();
  };
  // Writing gigabytes is bound by memory bandwidth and page faults, which
  // several processors share out.
  const size_t parts =
      std::clamp<size_t>(size / ClustersPerClearThread, 1, std::min(ClearThreads, size_t(thread_limit())));
  std::vector<std::thread> helpers;
  for (size_t p = 1; p < parts; p++) {
    const size_t first = size * p / parts, last = size * (p + 1) / parts;
    // Short of memory for a thread's stack (a process with an address-space limit), this thread
    // clears the part itself.
    try {
      helpers.emplace_back(clear_range, first, last);
    } catch (const std::system_error&) {
      clear_range(first, last);
    }
  }
  clear_range(0, size / parts);
  for (std::thread& t : helpers)
    t.join();
  resized = false;
}

TTEntry* TranspositionTable::retrieve(Key key) const {
  const uint32_t k = uint32_t(key >> 32);
  TTEntry* tte = cluster_of(key);
  for (int i = 0; i < ClusterSize; i++, tte++)
    if (tte->key_high() == k)
      return tte;
  return nullptr;
}

// An empty entry or the same position is taken at once (keeping its move when
// none is given). Otherwise the replaced entry is the one least worth keeping:
// older searches first, then the shallower, then the earlier in the cluster.
void TranspositionTable::store(Key key, Value v, ValueType t, Depth d, Move m, Value statEval,
                               Value evalMargin) {
  assert(fits_16_bits(v) && fits_16_bits(d) && fits_16_bits(statEval) && fits_16_bits(evalMargin));
  assert((uint32_t(m) & ~TTEntry::MoveMask) == 0 && t >= VALUE_TYPE_NONE && t <= VALUE_TYPE_EXACT);
  const uint32_t k = uint32_t(key >> 32);
  TTEntry* tte = cluster_of(key);
  TTEntry* replace = tte;

  for (int i = 0; i < ClusterSize; i++, tte++) {
    const uint32_t held = tte->key_high();
    if (held == 0 || held == k) {
      if (m == MOVE_NONE)
        m = tte->move();
      tte->save(k, v, t, d, m, generation, statEval, evalMargin);
      return;
    }
    if (i == 0)
      continue;
    const int score = (replace->generation() == generation ? 2 : 0) -
                      (tte->generation() == generation ? 2 : 0) + (tte->depth() < replace->depth() ? 1 : 0);
    if (score > 0)
      replace = tte;
  }
  replace->save(k, v, t, d, m, generation, statEval, evalMargin);
}

void TranspositionTable::renew(TTEntry* e) const { e->set_generation(generation); }

int TranspositionTable::hashfull() const {
  const size_t sampled = std::min<size_t>(size, HashfullSample / ClusterSize);
  int used = 0;
  for (size_t i = 0; i < sampled; i++)
    for (const TTEntry& e : entries[i].data)
      used += e.key_high() != 0 && e.generation() == generation;
  return int(used * 1000 / (sampled * ClusterSize));
}
