// The command loop as a whole: the input is the engine's standard input, a session of lines, read
// as the program reads it, searches polling it; its end ends the session as it ends the program.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "fuzz_support.h"

namespace {

// A pipe holds this much without a reader.
constexpr size_t MostSessionBytes = 60000;

// Standard input becomes a pipe that holds the text and then ends.
void feed_standard_input(const std::string& text) {
  int ends[2];
  if (pipe(ends) != 0)
    std::abort();
  const std::string bytes = text.substr(0, MostSessionBytes);
  require(write(ends[1], bytes.data(), bytes.size()) == ssize_t(bytes.size()), "the session fits the pipe");
  close(ends[1]);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
  std::clearerr(stdin);
  std::cin.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrontEnd fe(true);
  start_input(fe);
  feed_standard_input(tame_session(as_text(data, size)));
  fe.run();
  return 0;
}
