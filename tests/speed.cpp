// Speed figures of the hot paths, printed by Google Benchmark: perft, the
// legal move generator, evaluation and the move picker, and the table's fill
// that the info lines report. Not part of the test run; build the `speed`
// target in Release and run it on a quiet machine.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "evaluate.h"
#include "history.h"
#include "movegen.h"
#include "movepick.h"
#include "position.h"
#include "search.h"
#include "test_support.h"
#include "tt.h"
#include "uci.h"

namespace {

const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - -",
    "r4rk1/1bq1bppp/p2p1n2/1p2p1B1/4P2Q/1BN2N2/PPP2PPP/R4RK1 w - -",
    "2r2rk1/pp3ppp/2n1b3/q2pP1N1/3P2Q1/2PB4/P4PPP/R4RK1 w - -",
    "8/5pk1/6p1/1P6/r7/5PK1/R5P1/8 b - -",
    "8/pp3k2/8/8/5PPP/8/8/4K3 b - -",
    "8/8/4k3/3rp3/8/8/3Q4/4K3 w - -",
};

std::deque<Position> positions() {
  std::deque<Position> list;
  for (const char* fen : Fens)
    list.emplace_back(fen, false, 0);
  return list;
}

void perft(benchmark::State& state, const char* fen, int plies) {
  Position pos(fen, false, 0);
  int64_t nodes = 0;
  for (auto _ : state)
    nodes += perft(pos, Depth(plies * ONE_PLY));
  state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(perft, startpos_6, Fens[0], 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perft, kiwipete_5, Fens[1], 5)->Unit(benchmark::kMillisecond);

void legal_moves(benchmark::State& state) {
  std::deque<Position> list = positions();
  MoveStack mlist[MAX_MOVES];
  int64_t moves = 0;
  for (auto _ : state)
    for (const Position& pos : list)
      moves += generate_moves(pos, mlist, false) - mlist;
  state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}

BENCHMARK(legal_moves);

// Warm pawn and material tables, as in a search.
void evaluation(benchmark::State& state) {
  std::deque<Position> list = positions();
  const EvalWeights weights = evaluation_weights(WHITE);
  EvalTables tables;
  Value margin;
  int64_t count = 0;
  for (auto _ : state)
    for (const Position& pos : list) {
      benchmark::DoNotOptimize(evaluate(pos, margin, weights, tables));
      count++;
    }
  state.counters["evals/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}

BENCHMARK(evaluation);

// A main-search picker taking every move of the node.
void move_picker(benchmark::State& state) {
  std::deque<Position> list = positions();
  SearchStack ss[2] = {};
  const History history;
  int64_t moves = 0;
  for (auto _ : state)
    for (const Position& pos : list) {
      MovePicker mp(pos, MOVE_NONE, Depth(6 * ONE_PLY), history, &ss[1], Value(0));
      while (mp.get_next_move() != MOVE_NONE)
        moves++;
    }
  state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}

BENCHMARK(move_picker);

// The table's fill as an info line takes it: from a sample the search has pushed out of the caches
// (cold, range 1: 64 MB read between calls, off the clock) or still in them (warm).
void hashfull(benchmark::State& state) {
  TT.set_size(64);
  TT.make_ready();
  for (uint64_t i = 0; i < 4000; i++)
    TT.store(i * 0x9E3779B97F4A7C15ULL, Value(0), VALUE_TYPE_EXACT, Depth(2), MOVE_NONE, VALUE_NONE,
             VALUE_ZERO);
  std::vector<char> evictor(state.range(0) ? size_t(64) << 20 : 0);
  for (auto _ : state) {
    if (!evictor.empty()) {
      state.PauseTiming();
      for (size_t i = 0; i < evictor.size(); i += 64)
        evictor[i]++;
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(TT.hashfull());
  }
}

BENCHMARK(hashfull)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  init_engine();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  quit_engine();
  return 0;
}
