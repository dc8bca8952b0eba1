// The cache prefetch, the insertion sort of move lists, the number reader of commands, and the debugging
// counters that a developer can call from anywhere for temporary measurements. The system's services (clock,
// pending-input test) come with it from platform.h.
#ifndef VELTRANE_MISC_H
#define VELTRANE_MISC_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform.h"

// Data written by one thread and read by others at every node gets a cache
// line of its own, so that unrelated writes do not evict it.
constexpr size_t CACHE_LINE_SIZE = 64;

// Asks the processor to bring the cache line of `addr` into the cache. What is prefetched (a table
// cluster, a pawn entry) is one line on a line boundary.
inline void prefetch(const void* addr) { __builtin_prefetch(addr, 0, 1); }

// Sorts [first, last) so that `before(a, b)` holds for no b ahead of a; stable, equal elements keep
// their order. For the short lists of moves, which are mostly in order already.
template <typename T, typename Before = std::less<T>>
void insertion_sort(T* first, T* last, Before before = Before()) {
  // An empty range may have no storage at all, and no step can be taken from a null pointer.
  if (first == last)
    return;
  for (T* p = first + 1; p < last; ++p) {
    T tmp = *p;
    T* q = p;
    for (; q != first && before(tmp, *(q - 1)); --q)
      *q = *(q - 1);
    *q = tmp;
  }
}

// The one reader of decimal numbers in commands, options and arguments: leading white space, a sign
// and digits, whatever follows ignored; the value saturates to the int range, so a huge number can
// never wrap into a valid one. Nothing when the text does not start with a number.
std::optional<int> parse_int(std::string_view text);
// v clamped to the int range.
int saturate_to_int(int64_t v);

extern bool dbg_show_hit_rate;  // set once a hit-rate counter was recorded
extern bool dbg_show_mean;      // set once a mean sample was recorded

void dbg_hit_on(bool b);            // one event, and one hit if `b`
void dbg_hit_on_c(bool c, bool b);  // dbg_hit_on(b) only when `c`
void dbg_before();                  // one event without a hit
void dbg_after();                   // one hit without an event
void dbg_mean_of(int v);            // one sample of the value `v`
void dbg_print_hit_rate();          // "Total N Hit H hit rate (%) R" on standard output
void dbg_print_mean();              // "Total N Mean M" on standard output

#endif  // VELTRANE_MISC_H
