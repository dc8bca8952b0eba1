// Process entry: --help and --version, else start-up initialisation, then the UCI command loop or the
// command-line benchmark.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "benchmark.h"
#include "timeman.h"
#include "uci.h"
#include "ucioption.h"

namespace {

// For a person who starts the program by hand and wonders what it does.
void print_help() {
  std::cout
      << "Usage: veltrane [--help | -h | --version]\n"
         "With no argument veltrane speaks UCI on standard input and output: a chess front end, or you\n"
         "typing, sends the commands (uci, isready, position, go, stop, quit and the rest).\n"
         "Debugging commands: d (the board), key (its hash keys), flip (the colours swapped), eval (the\n"
         "static evaluation), perft N (the legal moves counted N plies deep).\n"
      << UsageLine
      << "\n"
         "Manual page: man 6 veltrane (installed by the Debian package and by cmake --install).\n"
         "README: README.md in the sources, /usr/share/doc/veltrane/README.md from the Debian package,\n"
         "and PREFIX/share/doc/veltrane/README.md after cmake --install.\n";
}

void print_version() {
  std::cout << engine_name() +
                   "\n"
                   "Licence GPL-3.0-or-later <https://www.gnu.org/licenses/gpl-3.0.html>: you may share and\n"
                   "change it; there is no warranty.\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  // Replies must reach the front end at once, and input must not be read ahead of the
  // engine, so that a pending-input test on the descriptor sees what is really pending.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);

  // Answered before the tables and threads are made, which these need none of.
  const std::string only = argc == 2 ? argv[1] : "";
  if (only == "--help" || only == "-h") {
    print_help();
    return EXIT_SUCCESS;
  }
  if (only == "--version") {
    print_version();
    return EXIT_SUCCESS;
  }

  init_engine();
  int status = EXIT_SUCCESS;

  if (argc < 2) {
    std::cout << engine_name() + " by " + EngineAuthors + "\n";

    FrontEnd(true).run();
  } else if (std::string(argv[1]) == "bench" && argc <= 7)  // "bench" and up to five parameters
    status = benchmark(argc, argv);
  else {
    // A script that started the engine wrongly must see the failure, and a person where to read more.
    std::string words;
    for (int i = 1; i < argc; i++)
      words += std::string(i > 1 ? " " : "") + argv[i];
    std::cerr << "veltrane: cannot run \"" + words + "\": veltrane --help tells how to start it\n";
    std::cout << UsageLine << std::endl;
    status = EXIT_FAILURE;
  }

  quit_engine();
  return status;
}
