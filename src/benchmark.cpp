// The command-line benchmark: options, limits, the positions and the report.
#include "benchmark.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "misc.h"
#include "movegen.h"
#include "position.h"
#include "search.h"
#include "thread.h"
#include "tt.h"
#include "uci.h"
#include "ucioption.h"

// Turns a bench command line into a run over a list of chess positions and a closing report.
// benchmark() drives it: the arguments are picked by position and vetted first, then written into
// the shared Options, from which the hash table size and the search settings are read back. Each
// position then goes through either perft or think, one after the other, and its node count is
// added to a single total. The clock starts only once the table and the position list are ready,
// so neither is part of the reported time.
const char* const BenchmarkPositions[61] = {
    "8/7p/6pB/1pK1k3/2b4P/8/8/8 b - - 2 43",
    "2rb1rk1/pp1n1p2/4b1pp/3Np2q/4P1n1/1B3NB1/PPP1Q1PP/4RR1K w - - 6 23",
    "2r2rk1/3n2Np/pp4p1/3P4/2P3N1/6R1/PB4PK/1b6 b - - 5 31",
    "5k2/5p2/p1QB2r1/2P5/2bP4/P5Pp/2q4P/5RK1 b - - 2 51",
    "1k1r3r/1p5p/p1p3p1/5p1P/Nb6/4BB2/1P3PP1/R5K1 b - - 1 24",
    "r2qnrk1/3nb1p1/5pp1/3PpP2/ppb5/4B3/PPPQN2P/1KNR1B1R w - - 0 20",
    "8/pp4k1/4pb2/7b/2P3p1/PKN2nP1/1P2Q1B1/8 b - - 0 41",
    "k3r3/q7/3Brp1p/3pn1p1/Q4RP1/1P6/P6P/2R3K1 w - - 4 36",
    "1k1r4/2p1n3/1pn1q3/p4pR1/2P2P1p/2B1PB2/P1Q2P1P/5K2 w - - 2 32",
    "3k4/1N2r1p1/pP3p1p/2K4P/P4p2/4B3/6P1/8 b - - 0 43",
    "3k4/p1p2p2/8/1P1N4/1P2KPP1/3B4/7r/4b3 w - - 0 34",
    "1r4k1/p5p1/4pp1p/3nN3/P1R2P2/1P4P1/5PKP/8 w - - 0 39",
    "8/1p3p1k/2p1b2p/p7/Pb5q/5R2/1P4P1/2Q4K w - - 6 36",
    "8/2b5/2Pk4/2nP4/1R6/1P6/2K5/8 w - - 1 57",
    "2b5/2kq4/1ppn1p1p/p1p5/2P1PP1P/PP2NKN1/8/3Q4 b - - 0 40",
    "8/8/3k1p2/2pb4/4p1PP/pP1pK3/P2N4/8 w - - 0 41",
    "1r4k1/1R3pp1/3q4/1Qp5/4n1B1/8/6NK/8 w - - 5 56",
    "3n1rk1/r2q4/p2p2Pn/2pPp3/2P4N/2NB2P1/P2Q1P2/1R4K1 b - - 4 38",
    "4r1k1/1b6/1N5p/2p2NP1/p5P1/P7/4rn1K/2R3R1 b - - 0 35",
    "5nrk/4r2p/3p4/2qPp2R/p1P5/3B1RP1/7P/1Q5K w - - 2 39",
    "6k1/5pp1/2P4p/3Q4/3R4/8/P1PK2P1/1q1r4 w - - 7 43",
    "4rk1r/qp1b1ppp/p2p4/4pN2/1P2P1n1/3Q4/P1PR1PPP/1K3B1R b - - 4 20",
    "3rr1k1/5ppp/p7/1p2q3/2nb4/P1P5/6PP/RNBQ1R1K w - - 0 22",
    "2r2r2/p3p1k1/1p1q2p1/4P3/P2p2P1/3Q4/1PPN2bb/R1R4K w - - 0 35",
    "4r3/5R2/p1kp4/7p/3P4/6P1/P1P4P/K7 b - - 0 31",
    "R7/3k2p1/4npP1/7P/1P2p3/3rN3/8/2K5 w - - 8 48",
    "3r4/1p1Pkpp1/8/p1r1pBnP/P5P1/1R6/1PP5/1K1R4 b - - 8 40",
    "2R5/5ppk/8/2pp1P2/1p2nQ2/1P5P/6P1/q6K w - - 11 45",
    "7k/5r1p/rnb1q1p1/3pPNR1/pQpP1P2/5B2/1PP4P/R6K w - - 1 32",
    "8/5p1k/4q2p/8/4b1pP/3Q2B1/5PPK/8 w - - 5 40",
    "8/3Q1pk1/3N1bp1/7p/1p2p3/1q2P1P1/5PKP/8 b - - 1 41",
    "R7/5pkp/1pp1p1p1/4q3/2r4P/6P1/P2Q1PB1/6K1 b - - 0 29",
    "2r5/6rk/7p/p1NP4/1P1Q4/6qP/4R1P1/6K1 b - - 2 48",
    "r1q1r1k1/1pp2pbp/3pbnp1/1Pn1p3/P3P3/3P2PP/1BQNNPBK/R4R2 b - - 4 22",
    "q1kr3r/1ppn1pp1/p2bp2P/P2P1b2/R1BN4/1PN1B2n/2PQ1PK1/4R3 b - - 2 22",
    "r1b2r2/6kp/2pq2p1/2N1p3/PpQ2p2/2PP2P1/7P/1R3RK1 w - - 0 26",
    "1r5k/4n2p/3qPn2/pQ1pp1r1/4Pp2/P2N1PpP/4B1P1/2RR2K1 w - - 0 31",
    "2r3k1/5p1p/4pb2/5q2/5P2/8/PP1Q2PP/3KRR2 b - - 2 31",
    "rn1R1r1k/4N2p/5ppb/q5N1/4Q2P/8/PP3PP1/1K5R w - - 1 24",
    "8/2p2ppk/3p4/p1r1q3/P1P1Pn1p/5P1P/B1R3PK/1Q6 w - - 10 46",
    "3b4/8/5k1p/4p3/1P3p2/3B1K2/5PPP/8 w - - 2 43",
    "8/2n2k2/p5pB/P2qp2p/2r1p2R/7P/6PK/1Q6 w - - 7 47",
    "2rb4/pp4pk/1q1n1rp1/3pN3/3P4/1P1P3Q/PB5P/R4RK1 b - - 4 25",
    "8/1p1r1pbk/pB4p1/P6p/3p1N1P/5PP1/q1rR1NK1/4Q3 w - - 8 36",
    "1r6/5k2/2b1p2p/8/1p4RP/8/P1B5/1K6 w - - 4 38",
    "4nr2/1kpnq3/bp1p2BP/3P4/2PBP1p1/2P5/4Q1P1/R5K1 w - - 0 33",
    "3qr1k1/pp3pP1/2p1r2p/3p1N2/2PP2P1/P1Q1B2P/6K1/5R2 b - - 3 31",
    "3qrk2/1p3pp1/r2b4/p2Pp2Q/P1P5/1P1n2PP/3B1P2/4RRK1 w - - 0 29",
    "r1br4/1p3pk1/p1n1p2p/2N2q1B/7Q/8/2PR2PP/4KR2 b - - 1 27",
    "2kr3r/ppbn1pp1/2p3p1/3pP3/3P1PPn/1P1B3P/1P1BN3/2KR1R2 b - - 0 22",
    "5r1k/6pp/8/1N3p2/2B2P2/2p3P1/R2b2KP/8 w - - 1 44",
    "8/1pk2pp1/p2np1p1/4Q1P1/3P1P2/7P/PP4BK/2q5 w - - 4 32",
    "1q6/6k1/4p1p1/2QpP2p/3P2r1/8/8/5R1K b - - 13 65",
    "6k1/r3r1p1/8/8/2R2P2/p7/8/K2R4 w - - 0 45",
    "5r2/1pqbppbk/r2p2np/p1pP3n/2P1P1P1/PP1BBN1P/3QN3/1R3RK1 b - - 0 23",
    "8/2q2kp1/1p2pp1p/r7/2P5/PQ1NR1nP/6P1/6K1 b - - 5 44",
    "3r4/1p2n2k/3qP1pp/5r2/1P1p4/1B6/1B1Q1PPP/R5K1 w - - 1 28",
    "4rnk1/1pqbppb1/6p1/p6P/7P/1NP2Q2/P1PB4/K2R3R b - - 0 28",
    "8/p7/1p6/1P3k2/P4bpB/1P1K1p2/7P/8 w - - 0 42",
    "2rr2k1/1p3ppp/p3b3/qn1p4/3P4/P1P1RB2/1B1Q1PPP/4R1K1 w - - 4 20",
    ""};

const char* const UsageLine =
    "Usage: veltrane bench [hash size = 128] [threads = 1] [limit = 12] [fen positions file = default] "
    "[depth, time, perft or node limited = depth]";

namespace {

// The names argument_fault() lets through. benchmark() takes the last of them as whatever is left
// over, so a name added here without a branch of its own there would be taken as a node limit.
const char* const LimitTypes[] = {"depth", "perft", "time", "nodes"};

bool is_whole_number(const std::string& text) {
  // One leading sign is skipped only if it stands alone: "-5" gives 1 and is checked from its
  // digit on, while "--5" gives 0, so its first minus is then met as a non-digit and refused.
  const size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Why the text does not suit the spin option; "" if it does.
std::string spin_fault(const std::string& text, OptionHandle<int> option) {
  if (!is_whole_number(text))
    return "not a whole number";
  return Options.entry(option).option.refusal(text);
}

// What is wrong with the first unusable argument, naming it; "" if none is.
std::string argument_fault(const std::string& hash, const std::string& threads, const std::string& limit,
                           const std::string& limitType) {
  // An empty fault passes through unchanged, so a check can be wrapped first and its result tested
  // afterwards. A bad thread count x comes out as: threads "x": not a whole number.
  const auto named = [](const char* what, const std::string& text, const std::string& fault) {
    return fault.empty() ? fault : std::string(what) + " \"" + text + "\": " + fault;
  };
  // Both texts are checked before the loop starts, and the order of the list decides which is
  // reported when both are bad: the hash size.
  for (const std::string& fault : {named("hash size", hash, spin_fault(hash, OPT_HASH)),
                                   named("threads", threads, spin_fault(threads, OPT_THREADS))})
    if (!fault.empty())
      return fault;
  // A text parse_int gives no value for counts as 0 and is refused with the zeros and negatives,
  // which is what lets benchmark() dereference the parsed limit without a test.
  if (!is_whole_number(limit) || parse_int(limit).value_or(0) < 1)
    return named("limit", limit, "not a whole number of 1 or more");
  if (std::find(std::begin(LimitTypes), std::end(LimitTypes), limitType) == std::end(LimitTypes))
    return named("limit type", limitType, "not depth, perft, time or nodes");
  return "";
}

// Command-line argument i (after the program name, "bench" being 1), or its default.
std::string argument(int argc, char* argv[], int i, const char* defaultValue) {
  // With "veltrane bench 64" argc is 3: argument 1 is argv[2], and argument 2 would be argv[3], so
  // it takes its default.
  return i + 1 < argc ? argv[i + 1] : defaultValue;
}

// The built-in list, or the non-empty lines of the file that are valid FENs;
// any other line gets the FEN error message and is left out.
std::vector<std::string> load_positions(const std::string& fileName) {
  std::vector<std::string> fens;
  if (fileName == "default") {
    // The empty string that closes the array is the only stop, so it must stay last.
    for (int i = 0; *BenchmarkPositions[i]; i++)
      fens.push_back(BenchmarkPositions[i]);
    return fens;
  }

  std::ifstream file(fileName);
  if (!file.is_open()) {
    std::cerr << "Unable to open positions file " << fileName << std::endl;
    std::exit(EXIT_FAILURE);
  }
  // One position is reused to test each line; only the text is kept, and benchmark() sets up a new
  // Position from it.
  Position probe(StartPositionFEN, false, 0);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r')  // a file written with CR LF line ends
      line.pop_back();
    if (!line.empty() && probe.from_fen(line, false))
      fens.push_back(line);
  }
  return fens;
}

}  // namespace

int benchmark(int argc, char* argv[]) {
  const std::string hash = argument(argc, argv, 1, "128"), threads = argument(argc, argv, 2, "1");
  const std::string limitText = argument(argc, argv, 3, "12"), limitType = argument(argc, argv, 5, "depth");
  // Vetted before the first Options.set, so a refused command line leaves the options and the
  // table as they were.
  const std::string fault = argument_fault(hash, threads, limitText, limitType);
  if (!fault.empty()) {
    std::cerr << "bench: " << fault << std::endl;
    std::cout << UsageLine << std::endl;
    return EXIT_FAILURE;
  }

  Options.set(OPT_HASH, hash);
  Options.set(OPT_THREADS, threads);
  Options.set(OPT_OWN_BOOK, "false");
  Options.set(OPT_USE_SEARCH_LOG, "true");
  Options.set(OPT_SEARCH_LOG_FILENAME, "bench.txt");
  if (!TT.set_size(size_t(Options[OPT_HASH]))) {
    std::cerr << "bench: hash size \"" << hash << "\": more memory than this machine gives" << std::endl;
    return EXIT_FAILURE;
  }
  TT.make_ready();  // before the clock starts

  const int limit = *parse_int(limitText);
  // One of the three is set and the others stay 0. A time limit of 12 becomes 12000 ms; one of
  // 3000000 would be 3000000000 ms, more than an int holds, and is saturated.
  int depth = 0, nodes = 0, moveTime = 0;
  if (limitType == "depth" || limitType == "perft")
    depth = limit;
  else if (limitType == "time")  // seconds; in 64 bits, so a long limit cannot wrap negative
    moveTime = saturate_to_int(int64_t(limit) * 1000);
  else
    nodes = limit;

  const std::vector<std::string> fens = load_positions(argument(argc, argv, 4, "default"));

  // Scripts, CI and cron start the benchmark with no input: running out of it
  // must not cut the run short and leave a wrong total.
  FrontEnd input(false);
  const SearchSettings settings = SearchSettings::from_options();

  int64_t total = 0;
  const int start = get_system_time();
  for (size_t i = 0; i < fens.size(); i++) {
    Position pos(fens[i], false, 0);
    std::cerr << "\nBench position: " << i + 1 << '/' << fens.size() << "\n\n";

    // Perft counts without a search context, so this branch skips the limits and think() below; it
    // reads limit itself, not depth.
    if (limitType == "perft") {
      // Clamped so that the conversion to half plies cannot overflow.
      const int64_t n = perft(pos, Depth(std::clamp(limit, 0, PLY_MAX) * ONE_PLY));
      std::cerr << "\nPerft " << limit << " result (nodes searched): " << n << "\n\n";
      total += n;
      continue;
    }

    SearchLimits limits;
    limits.maxDepth = depth;
    limits.maxNodes = nodes;
    limits.maxTime = moveTime;
    SearchContext context(limits, settings, input.signals, input, &input.memory);
    // False ends the run early: the nodes of this position are not added, and the report covers
    // those before it.
    if (!think(pos, context, ThreadsMgr))
      break;
    total += ThreadsMgr.main_worker().nodes;
  }
  // Unsigned subtraction gives the right span across a wrap: from 2147483640 to -2147483640 is
  // 2147483656 - 2147483640 = 16 ms.
  const int elapsed = int(uint32_t(get_system_time()) - uint32_t(start));  // the clock may wrap

  std::cerr << benchmark_report(elapsed, total);
  return EXIT_SUCCESS;
}

// A run of 2500 ms with 1000000 nodes gives 1000000 / 2.5 = 400000 nodes per second. At 0 ms the
// speed is worked out as for 1 ms, which avoids dividing by zero, while the time line still prints
// 0.
std::string benchmark_report(int elapsedMs, int64_t nodes) {
  // Saturated: a double beyond the int64 range has no defined conversion.
  const double speed = double(nodes) / (std::max(elapsedMs, 1) / 1000.0);
  // The bound lies just under 2^63, about 9.22e18, so whatever stays below it converts; 10^16
  // nodes in 1 ms make 10^19 and print as INT64_MAX.
  const int64_t nodesPerSecond = speed >= 9.2e18 ? INT64_MAX : int64_t(speed);

  std::ostringstream out;
  out << "==============================="
      << "\nTotal time (ms) : " << elapsedMs << "\nNodes searched  : " << nodes
      << "\nNodes/second    : " << nodesPerSecond << "\n\n";
  return out.str();
}
