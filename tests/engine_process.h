// Runs the built engine (or another program, such as an adapter in front of it) as a child
// process with piped standard streams, so that tests can talk to it exactly as a front end does. Every read
// and wait has a timeout, so a hung engine fails the test instead of hanging it. After a timeout of send,
// read_until, read_all or wait_exit the engine counts as hung and later calls no longer wait, so the test
// ends quickly. The destructor kills a child still running. Every line the engine prints in UCI mode
// (started without arguments) is held to uci_line_fault: a line that does not parse fails the test.
#ifndef VELTRANE_TESTS_ENGINE_PROCESS_H
#define VELTRANE_TESTS_ENGINE_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class EngineProcess {
 public:
  typedef std::chrono::milliseconds Timeout;
  static constexpr Timeout DefaultTimeout{10000};

  // Starts the engine binary with the given command-line arguments (none: UCI mode), in the
  // folder workDir (empty: the test's own), where the files it writes are to go.
  explicit EngineProcess(const std::vector<std::string>& args = {}, const std::string& workDir = "");
  // Starts another program, found by its path, in the same way.
  EngineProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& workDir = "");
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  void send(const std::string& line);       // writes `line` and a line end
  void send_raw(const std::string& bytes);  // writes `bytes` as they are
  void close_input();                       // end of input for the engine
  void close_output();                      // the front end reads no more: the engine's writes fail

  // The next output line without its line end; nothing on timeout or at end of output.
  std::optional<std::string> read_line(Timeout timeout = DefaultTimeout);

  // Lines up to and including the first one that starts with `prefix`. On timeout or end of
  // output the test fails and the lines read so far are returned.
  std::vector<std::string> read_until(const std::string& prefix, Timeout timeout = DefaultTimeout);

  // Sends `line`, then "isready": the lines printed in reply to `line` alone.
  std::vector<std::string> reply_to(const std::string& line, Timeout timeout = DefaultTimeout);

  // Every remaining output line up to end of output; the test fails on timeout.
  std::vector<std::string> read_all(Timeout timeout = DefaultTimeout);

  // Exit code (128 + signal number if killed by a signal); nothing on timeout.
  std::optional<int> wait_exit(Timeout timeout = DefaultTimeout);

  std::string error_output() const { return errText; }  // standard error collected so far
  pid_t process_id() const { return pid; }
  long resident_mb() const;  // resident memory of the running child in megabytes; -1 if unknown

 private:
  typedef std::chrono::steady_clock Clock;

  bool pump(Clock::time_point deadline);  // reads what arrives before the deadline; false if nothing will
  std::optional<std::string> take_line();
  void check(const std::string& line);  // the line's grammar, in UCI mode

  pid_t pid = -1;
  int inFd = -1, outFd = -1, errFd = -1;
  std::string outText, errText;
  std::optional<int> exitCode;
  bool hung = false;
  bool checksGrammar = false;  // the engine in UCI mode
  bool firstLine = true;
};

// A fresh folder of its own under the system's temporary folder, removed with all it holds when the
// object goes, so that repeated, shuffled and parallel runs never share files.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return dir; }

 private:
  std::filesystem::path dir;
};

// Why `line` is neither a line of UCI's engine-to-GUI grammar (id, option, uciok, readyok, bestmove,
// copyprotection, registration, info with its tokens) nor one of the engine's own diagnostic lines
// (the greeting, allowed only as the first line, the refusals whose text the engine fixes and the
// debugging commands' output); "" if it is one of them. `first`: whether it is the first line printed.
std::string uci_line_fault(const std::string& line, bool first);

// The polyglot program (Debian package polyglot), from the games directory, which may not
// be on the search path, or from the search path; "" if it is not installed.
std::string polyglot_program();

#endif  // VELTRANE_TESTS_ENGINE_PROCESS_H
