// Process entry: start-up initialisation, then the UCI command loop or the command-line benchmark.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "benchmark.h"
#include "timeman.h"
#include "uci.h"
#include "ucioption.h"

int main(int argc, char* argv[]) {
  // Replies must reach the front end at once, and input must not be read ahead of the
  // engine, so that a pending-input test on the descriptor sees what is really pending.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);

  init_engine();
  int status = EXIT_SUCCESS;

  if (argc < 2) {
    std::cout << engine_name() + " by " + EngineAuthors + "\n";

    std::string line;
    do {
      if (!read_command_line(line))
        line = "quit";
    } while (execute_uci_command(line));
  } else if (std::string(argv[1]) == "bench" && argc <= 7)  // "bench" and up to five parameters
    status = benchmark(argc, argv);
  else {
    // A script that started the engine wrongly must see the failure.
    std::cout << UsageLine << std::endl;
    status = EXIT_FAILURE;
  }

  quit_engine();
  return status;
}
