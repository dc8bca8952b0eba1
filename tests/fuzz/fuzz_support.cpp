// What every fuzz harness shares (fuzz_support.h).
#include "fuzz_support.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "misc.h"
#include "thread.h"
#include "tt.h"
#include "ucioption.h"

namespace {

namespace fs = std::filesystem;

// The size start_engine sets and start_input goes back to. An input may still raise the table to
// MostTableMb, so resizing gets exercised too.
constexpr int TableMb = 4;
constexpr int MostTableMb = 8;
constexpr int MostThreads = 2;
constexpr int DeepestPerft = 2;

fs::path scratch;

// Takes every character and keeps none, so that the engine's reports cost no system call.
class NullBuffer : public std::streambuf {
 protected:
  // not_eof turns an end-of-file argument into another value, so the stream never takes the result
  // for a failed write.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
NullBuffer nullBuffer;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// "setoption name <name> value <value>": the name and the value as set_option reads them.
std::string tame_setoption(const std::string& line) {
  std::istringstream in(line);
  std::string word, name, value;
  in >> word;
  if (!(in >> word) || word != "name")
    return line;
  bool hasValue = false;
  // The name may be several words, as in "book file". The loop ends at the first word "value", and
  // the words are joined by single spaces whatever the spacing was.
  while (in >> word && !(hasValue = word == "value"))
    name += (name.empty() ? "" : " ") + word;
  if (!hasValue)
    return line;
  for (std::string w; in >> w;)
    value += (value.empty() ? "" : " ") + w;
  // Lowered only for the comparisons; the line rebuilt below keeps the name as it was written.
  const std::string option = lower(name);
  if (option == "hash")
    value = cut_down(value, MostTableMb, Options.entry(OPT_HASH).option.max_value());
  else if (option == "threads")
    value = cut_down(value, MostThreads, Options.entry(OPT_THREADS).option.max_value());
  else if ((option == "book file" || option == "search log filename") && !value.empty())
    value = in_scratch(value);
  return "setoption name " + name + " value " + value;
}

}  // namespace

void start_engine() {
  if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "r", stdin))
    std::abort();
  // As main has them: what select sees waiting on standard input is what a read takes next.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::cout.rdbuf(&nullBuffer);
  std::cerr.rdbuf(&nullBuffer);

  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char folder[] = "/tmp/veltrane-fuzz-XXXXXX";
  if (!mkdtemp(folder))
    std::abort();
  scratch = folder;
  // scratch is constructed before this handler is registered, so it is destroyed only after the
  // handler has run. An abort skips the handler and leaves the folder behind.
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  });

  init_engine();
  Options.set(OPT_THREADS, "1");
  Options.set(OPT_HASH, std::to_string(TableMb));
  ThreadsMgr.set_table_count(1);
  if (!TT.set_size(TableMb))
    std::abort();
}

std::string cut_down(const std::string& text, int most, int top) {
  // With most 2 and top INT_MAX, "7" becomes "2" and "1" stays. Text that gives no number, or one
  // above top, also passes unchanged.
  const std::optional<int> v = parse_int(text);
  return v && *v > most && *v <= top ? std::to_string(most) : text;
}

std::string in_scratch(std::string name) {
  // Without this, "/tmp/a" would replace the scratch path altogether, since joining an absolute
  // path drops the left side. It becomes "_tmp_a".
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  return (scratch / name).string();
}

void start_input(FrontEnd& fe) {
  for (const OptionTable::Entry& e : Options.entries())
    if (e.name != "Threads" && e.name != "Hash")
      Options.find(e.name)->option.set_value(e.option.default_value());
  // Must follow the loop above, which would put the default paths back.
  Options.set(OPT_SEARCH_LOG_FILENAME, in_scratch("SearchLog.txt"));
  Options.set(OPT_BOOK_FILE, in_scratch("book.bin"));
  // Through the command, which carries out what a change of these does.
  if (Options[OPT_THREADS] != 1)
    fe.execute("setoption name Threads value 1");
  // The command runs only when an earlier input left another size, so the table is otherwise not
  // touched.
  if (Options[OPT_HASH] != TableMb)
    fe.execute("setoption name Hash value " + std::to_string(TableMb));
  std::error_code ignored;
  // Only the contents go: the folder is made once per process and later inputs still need it.
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch, ignored))
    fs::remove_all(entry.path(), ignored);
}

std::string tame_line(const std::string& line) {
  std::istringstream in(line);
  std::string command, depth;
  in >> command;
  if (command == "setoption")
    return tame_setoption(line);
  // Words after the depth are dropped: "perft 7 x" becomes "perft 2". Without a depth the line
  // goes through as it is.
  if (command == "perft" && in >> depth)
    return "perft " + cut_down(depth, DeepestPerft, INT_MAX);
  return line;
}

std::string tame_session(const std::string& text) {
  std::istringstream in(text);
  std::string tamed;
  for (std::string line; std::getline(in, line);)
    tamed += tame_line(line) + "\n";
  return tamed;
}

std::string as_text(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // With no NUL, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\0'));
}

const std::vector<SampleFen>& sample_fens() {
  static const std::vector<SampleFen> fens = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", false},
      {"8/4P1k1/8/8/8/8/1p6/4K3 w - - 0 1", false},
      {"4k3/8/8/8/8/8/1p3K2/8 b - - 0 1", false},
      {"7k/8/5K2/8/8/8/8/R7 w - - 0 1", false},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", false},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", false},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
  };
  return fens;
}

bool read_start(const std::string& text, uint8_t pick, Position& pos, std::string& rest) {
  const size_t lineEnd = text.find('\n');
  const bool chess960 = pick & 1;
  // A text with no newline is never tried as a FEN. When the line is refused, the sample below
  // sets pos again.
  if (lineEnd != std::string::npos && pos.from_fen(text.substr(0, lineEnd), chess960)) {
    rest = text.substr(lineEnd + 1);
    return chess960;
  }
  const SampleFen& sample = sample_fens()[pick % sample_fens().size()];
  pos.from_fen(sample.fen, sample.chess960);
  rest = text;
  // The sample's own form, not the low bit of pick: 13 picks index 3 of the ten, a standard
  // position, and returns false.
  return sample.chess960;
}

void require(bool ok, const char* what) {
  if (!ok) {
    // Written to stderr directly, because start_engine points std::cerr at the null buffer.
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_engine();
  return 0;
}
