// The UCI command interpreter and the engine's name.
#ifndef VELTRANE_UCI_H
#define VELTRANE_UCI_H

#include <string>

constexpr char EngineAuthors[] = "the Veltrane developers";  // shown in the banner and "id author"

std::string engine_name();  // "Veltrane <version>", plus " 64bit" in a 64-bit build

// The name for a given version string; an empty version falls back to one made from
// `buildDate`, given in the compiler's "Mmm dd yyyy" form.
std::string engine_name(const std::string& version, const std::string& buildDate);

// Builds every table and starts the search threads, in dependency order; once, at start-up.
void init_engine();
// Ends the search threads and frees the evaluation tables.
void quit_engine();

// Runs one input line; false when the program must end.
bool execute_uci_command(const std::string& line);

#endif  // VELTRANE_UCI_H
