// The number reader and the debugging counters.
#include "misc.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <sstream>

bool dbg_show_hit_rate = false;
bool dbg_show_mean = false;

namespace {

// Events (or samples) and hits (or the running sum of samples). The two kinds share them.
uint64_t dbg_cnt0 = 0;
uint64_t dbg_cnt1 = 0;

}  // namespace

std::optional<int> parse_int(std::string_view text) {
  const auto is_digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string_view::npos)
    return std::nullopt;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+')
    i++;
  if (!is_digit(i))
    return std::nullopt;
  // Capped one past INT_MAX, so that INT_MIN itself still reads exactly.
  int64_t v = 0;
  for (; is_digit(i); i++)
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(INT_MAX) + 1);
  return saturate_to_int(negative ? -v : v);
}

int saturate_to_int(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

void dbg_hit_on(bool b) {
  dbg_show_hit_rate = true;
  dbg_cnt0++;
  if (b)
    dbg_cnt1++;
}

void dbg_hit_on_c(bool c, bool b) {
  if (c)
    dbg_hit_on(b);
}

void dbg_before() {
  dbg_show_hit_rate = true;
  dbg_cnt0++;
}

void dbg_after() {
  dbg_show_hit_rate = true;
  dbg_cnt1++;
}

void dbg_mean_of(int v) {
  dbg_show_mean = true;
  dbg_cnt0++;
  dbg_cnt1 += uint64_t(int64_t(v));
}

void dbg_print_hit_rate() {
  std::ostringstream line;
  line << "Total " << dbg_cnt0 << " Hit " << dbg_cnt1 << " hit rate (%) "
       << (dbg_cnt1 * 100) / (dbg_cnt0 ? dbg_cnt0 : 1) << '\n';
  std::cout << line.str();
}

void dbg_print_mean() {
  // The sum wraps like a signed 64-bit number, so read it back as one: negative sums stay right.
  const float sum = float(int64_t(dbg_cnt1));
  const float count = dbg_cnt0 ? float(dbg_cnt0) : 1.0f;
  std::ostringstream line;
  line << "Total " << dbg_cnt0 << " Mean " << double(sum / count) << '\n';
  std::cout << line.str();
}
