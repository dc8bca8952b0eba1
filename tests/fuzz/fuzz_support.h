// What every fuzz harness shares: the engine started once as the program starts it, each input run
// in a scratch folder on the default options (one thread, a small table), and the lines a harness
// hands the front end kept from asking for more memory, threads or time than a fuzzer can give.
#ifndef VELTRANE_TESTS_FUZZ_SUPPORT_H
#define VELTRANE_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "position.h"
#include "uci.h"

// Starts the engine once per process (called by LLVMFuzzerInitialize). Standard output is thrown away
// and standard input is at its end, so that a search stops at its first poll.
void start_engine();

// The path of a file of this name (any slash made an underscore) in the process's scratch folder.
std::string in_scratch(std::string name);

// Readies the engine for one input: the options at their defaults (Threads 1, Hash 4, the book and
// the search log in the scratch folder) and the scratch folder empty. The front end given sets
// Threads and Hash back, with their effects. The table keeps what earlier inputs left: emptying it
// would take most of the time of an input.
void start_input(FrontEnd& fe);

// A command line made safe to run: a table above 8 MB, more than 2 threads, a perft deeper than
// 2 plies are cut down to those, and a book or log file goes to the scratch folder. The rest is unchanged.
std::string tame_line(const std::string& line);

// `text`, or `most` when it reads as a number above `most` that a reader would take (up to `top`),
// so that the numbers a reader refuses still reach it.
std::string cut_down(const std::string& text, int most, int top);

// Every line of the text, each tamed.
std::string tame_session(const std::string& text);

// The bytes as text, cut at the first NUL, as a front end's line would be.
std::string as_text(const uint8_t* data, size_t size);

// A few positions worth starting from: the start, castling both ways, en passant, promotions,
// check, mate and stalemate, Chess960.
struct SampleFen {
  const char* fen;
  bool chess960;
};
const std::vector<SampleFen>& sample_fens();

// The position moves are read in: the FEN of the text's first line, standard or Chess960 as `pick` is
// even or odd, when that line is one; else the sample position `pick` chooses. `rest` is the text after
// the FEN, or the whole text. Returns whether the position is in Chess960 form.
bool read_start(const std::string& text, uint8_t pick, Position& pos, std::string& rest);

// Aborts, so that the fuzzer reports the input, when `ok` is false.
void require(bool ok, const char* what);

#endif  // VELTRANE_TESTS_FUZZ_SUPPORT_H
