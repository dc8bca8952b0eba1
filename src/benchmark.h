// The command-line benchmark: a list of positions searched (or perft-counted)
// one after the other, then the total time, nodes and speed on standard error.
// Its node total for fixed arguments is the search's behaviour signature.
#ifndef VELTRANE_BENCHMARK_H
#define VELTRANE_BENCHMARK_H

#include <cstdint>
#include <string>

// The 60 built-in positions, each a full FEN, ended by an empty string.
extern const char* const BenchmarkPositions[61];

// "veltrane bench [hash] [threads] [limit] [positions file] [limit type]":
// argv[1] is "bench", missing arguments take their defaults. Ends the process
// with status 1 when the positions file cannot be opened.
void benchmark(int argc, char* argv[]);

// The closing report of a run; a run under a millisecond counts as one.
std::string benchmark_report(int elapsedMs, int64_t nodes);

#endif  // VELTRANE_BENCHMARK_H
