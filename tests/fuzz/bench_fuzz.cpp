// The benchmark's arguments and positions file. The first line is the arguments after "bench": hash,
// threads, limit, file, limit type; the file named is the rest of the input (unless it is "default",
// the built-in positions). The work is kept small: a table of 4 MB (each run empties it), one thread,
// a shallow search or perft, a node count for a time limit, and a few lines of the file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "benchmark.h"
#include "fuzz_support.h"
#include "ucioption.h"

namespace {

constexpr size_t MostFileLines = 6;
constexpr char BenchLog[] = "bench.txt";  // the benchmark's search log, in the working folder

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrontEnd fe(true);
  start_input(fe);
  std::istringstream in(as_text(data, size));
  std::string first;
  std::getline(in, first);
  std::vector<std::string> args;
  std::istringstream words(first);
  for (std::string w; args.size() < 5 && words >> w;)
    args.push_back(w);

  const std::string file = in_scratch("positions.fen");
  std::ofstream positions(file);
  std::string line;
  for (size_t n = 0; n < MostFileLines && std::getline(in, line); n++)
    positions << line << "\n";
  positions.close();

  const bool builtIn = args.size() < 4 || args[3] == "default";
  if (args.size() >= 4 && !builtIn)
    args[3] = file;
  if (args.size() >= 1)
    args[0] = cut_down(args[0], 4, Options.entry(OPT_HASH).option.max_value());
  if (args.size() >= 2)
    args[1] = cut_down(args[1], 1, Options.entry(OPT_THREADS).option.max_value());
  // A second a position is too long: a node count stands in for the time.
  if (args.size() >= 5 && args[4] == "time")
    args[4] = "nodes";
  const std::string type = args.size() >= 5 ? args[4] : "depth";
  const int most = type == "nodes"   ? (builtIn ? 200 : 2000)
                   : type == "perft" ? (builtIn ? 1 : 2)
                                     : (builtIn ? 1 : 3);
  // Missing ones take small values in place of the defaults (128 MB, 12 plies).
  for (const char* missing : {"4", "1"})
    if (args.size() < 2)
      args.push_back(missing);
  if (args.size() < 3)
    args.push_back(std::to_string(most));
  args[2] = cut_down(args[2], most, INT32_MAX);

  std::vector<std::string> argvText = {"veltrane", "bench"};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  benchmark(int(argvText.size()), argv.data());
  std::error_code ignored;
  std::filesystem::remove(BenchLog, ignored);
  return 0;
}
