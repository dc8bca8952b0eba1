// The command-line benchmark: a list of positions searched (or perft-counted)
// one after the other, then the total time, nodes and speed on standard error.
// Its node total for fixed arguments is the search's behaviour signature.
#ifndef VELTRANE_BENCHMARK_H
#define VELTRANE_BENCHMARK_H

#include <cstdint>
#include <string>

// The 60 built-in positions, each a full FEN, ended by an empty string.
extern const char* const BenchmarkPositions[61];

// The line that tells how to start the program, printed after a wrong command line.
extern const char* const UsageLine;

// "veltrane bench [hash] [threads] [limit] [positions file] [limit type]":
// argv[1] is "bench", missing arguments take their defaults. Returns the exit
// status: 1, before anything is searched, for an argument it cannot use (with a
// message naming it and the usage line). Ends the process with status 1 when
// the positions file cannot be opened.
int benchmark(int argc, char* argv[]);

// The closing report of a run; a run under a millisecond counts as one.
std::string benchmark_report(int elapsedMs, int64_t nodes);

#endif  // VELTRANE_BENCHMARK_H
