// Child-process plumbing for end-to-end tests: fork/exec with three pipes, poll-driven reads.
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Clamps the time left to what poll can be given: a deadline already past yields 0, since a
// negative timeout would make poll wait forever, and 2500 ms left yields 1000. Because of that
// cap, a poll that times out does not mean the deadline has passed, so callers test the clock
// themselves.
int to_poll_timeout(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return int(std::clamp<long long>(left.count(), 0, 1000));
}

// Takes the descriptor by reference to leave -1 behind, the mark for "closed" that the other
// methods test and that poll skips. A second call does nothing.
void close_fd(int& fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

typedef std::vector<std::string> Words;

// A lone "-" is refused: the sign is skipped only when something follows it, so "-" is searched
// from its first character and is no digit. An empty string is refused too.
bool is_number(const std::string& w, bool signedToo = false) {
  const std::size_t start = signedToo && w.size() > 1 && w[0] == '-' ? 1 : 0;
  return w.size() > start && w.find_first_not_of("0123456789", start) == std::string::npos;
}

// Coordinate notation, castling included (the king's two squares, or in Chess960 the king's and
// its rook's), and "0000" for the null move.
bool is_move(const std::string& w) {
  // Reads two characters from i on, so the length test has to come first in the condition below.
  const auto square = [&](std::size_t i) {
    return w[i] >= 'a' && w[i] <= 'h' && w[i + 1] >= '1' && w[i + 1] <= '8';
  };
  return w == "0000" ||
         ((w.size() == 4 || (w.size() == 5 && std::strchr("nbrq", w[4]))) && square(0) && square(2));
}

// The engine's own lines, whose text it fixes: a prefix, then what may follow it.
enum class Rest { NOTHING, ANY, DECIMAL, HEX, BOARD_EDGE, BOARD_RANK };
// The prefix is compared literally, including its trailing space; the remainder goes to rest_fits.
struct OwnLine {
  const char* prefix;
  Rest rest;
};
const OwnLine OwnLines[] = {
    {"", Rest::NOTHING},  // the blank line before the option list, the diagram and perft's count
    {"Unknown command: ", Rest::ANY},
    {"No such option: ", Rest::ANY},
    {"Error in FEN string: ", Rest::ANY},
    {"Failed to create thread number ", Rest::DECIMAL},
    // d: the diagram, its position and key, and the last move
    {"+", Rest::BOARD_EDGE},
    {"|", Rest::BOARD_RANK},
    {"Fen is: ", Rest::ANY},
    {"Key is: ", Rest::DECIMAL},
    {"Move is: ", Rest::ANY},
    // eval, key, perft
    {"Incremental mg: ", Rest::DECIMAL},
    {"Incremental eg: ", Rest::DECIMAL},
    {"Full eval: ", Rest::DECIMAL},
    {"key: ", Rest::HEX},
    {"material key: ", Rest::HEX},
    {"pawn key: ", Rest::HEX},
    {"Nodes ", Rest::DECIMAL},
    {"Time (ms) ", Rest::DECIMAL},
    {"Nodes/second ", Rest::DECIMAL},
    // the debugging counters, printed during a search when a developer has set one
    {"Total ", Rest::ANY},
};

// Judges what follows a prefix from OwnLines. HEX accepts lower-case digits only, while DECIMAL
// may carry a minus sign.
bool rest_fits(const std::string& rest, Rest kind) {
  switch (kind) {
    case Rest::NOTHING:
      return rest.empty();
    case Rest::ANY:
      return true;
    case Rest::DECIMAL:
      return is_number(rest, true);
    case Rest::HEX:
      return !rest.empty() && rest.find_first_not_of("0123456789abcdef") == std::string::npos;
    case Rest::BOARD_EDGE:
      return rest == "---+---+---+---+---+---+---+---+";
    case Rest::BOARD_RANK:
      // After the leading bar come eight cells of four characters, 8 x 4 = 32: a filler, any
      // character, the same filler again and a bar. The filler is a space or "=", so " P |" and
      // "=P=|" both fit, but " P=|" does not.
      if (rest.size() != 32)
        return false;
      for (std::size_t i = 0; i < 32; i += 4)
        if (rest[i] != rest[i + 2] || (rest[i] != ' ' && rest[i] != '=') || rest[i + 3] != '|')
          return false;
      return true;
  }
  // Reached only if kind is none of the enumerators.
  return false;
}

// The search goes on when a prefix matches but its rest does not fit. It must, because the empty
// prefix of the first entry matches every line and would otherwise hide the entries after it.
bool is_own_line(const std::string& line) {
  for (const OwnLine& own : OwnLines)
    if (line.compare(0, std::strlen(own.prefix), own.prefix) == 0 &&
        rest_fits(line.substr(std::strlen(own.prefix)), own.rest))
      return true;
  return false;
}

// An option's name may have several words, so the first "type" from the third word on ends it. In
// "option name Mobility (Middle Game) type spin default 100 min 0 max 200" that is word 5, the
// type is word 6 and rest holds the six words from "default" on.
std::string option_fault(const Words& w) {
  std::size_t i = 2;
  while (i < w.size() && w[i] != "type")
    i++;
  // i == 2 means that "type" follows "name" directly, so the name is empty. The last test makes
  // sure that a word follows "type" before it is read.
  if (w.size() < 3 || w[1] != "name" || i == 2 || i + 1 >= w.size())
    return "option name <name> type <type> expected";
  const std::string& type = w[i + 1];
  const Words rest(w.begin() + std::ptrdiff_t(i) + 2, w.end());
  if (type == "button")
    return rest.empty() ? "" : "a button has no default";
  if (rest.empty() || rest[0] != "default")
    return "no default";
  if (type == "check")
    return rest.size() == 2 && (rest[1] == "true" || rest[1] == "false")
               ? ""
               : "a check's default is true or false";
  if (type == "spin")
    return rest.size() == 6 && is_number(rest[1], true) && rest[2] == "min" && is_number(rest[3], true) &&
                   rest[4] == "max" && is_number(rest[5], true) &&
                   std::stoll(rest[3]) <= std::stoll(rest[1]) && std::stoll(rest[1]) <= std::stoll(rest[5])
               ? ""
               : "a spin is default N min N max N, the default within";
  // The value may be empty or have several words; splitting at white space leaves nothing of an
  // empty one, so "default" alone is enough.
  if (type == "string")
    return "";
  if (type == "combo")
    return std::find(rest.begin(), rest.end(), "var") != rest.end() ? "" : "a combo lists its vars";
  return "unknown option type " + type;
}

// Walks the tokens from left to right, each branch moving i to the last word it used so that the
// loop's own step lands on the next token. Only token names are therefore looked up or entered in
// seen, not their values.
std::string info_fault(const Words& w) {
  if (w.size() < 2)
    return "an info line without tokens";
  const std::set<std::string> numbers = {"depth",          "seldepth", "time",   "nodes", "multipv",
                                         "currmovenumber", "nps",      "tbhits", "sbhits"};
  const std::set<std::string> perMille = {"hashfull", "cpuload"};
  std::set<std::string> seen;
  for (std::size_t i = 1; i < w.size(); i++) {
    const std::string& token = w[i];
    if (!seen.insert(token).second)
      return token + " twice";
    const bool hasNext = i + 1 < w.size();
    if (numbers.count(token) || perMille.count(token)) {
      if (!hasNext || !is_number(w[i + 1]))
        return token + " without a number";
      // The increment in this condition already steps onto the value, and it happens for per-mille
      // tokens only. For "hashfull 1001" it gives a fault, while 1000 passes.
      if (perMille.count(token) && std::stoll(w[++i]) > 1000)
        return token + " above 1000 per mille";
      // Adds 1 for the plain numbers, whose value the condition above did not step over, and 0 for
      // the per-mille ones.
      i += !perMille.count(token);
    } else if (token == "score") {
      if (i + 2 >= w.size() || (w[i + 1] != "cp" && w[i + 1] != "mate") || !is_number(w[i + 2], true))
        return "score is cp N or mate N";
      i += 2;
      // The bound is optional and belongs to the score, so "score cp -13 lowerbound" is used up
      // whole; a bound anywhere else is an unknown token.
      if (i + 1 < w.size() && (w[i + 1] == "lowerbound" || w[i + 1] == "upperbound"))
        i++;
    } else if (token == "wdl") {
      if (i + 3 >= w.size() || !is_number(w[i + 1]) || !is_number(w[i + 2]) || !is_number(w[i + 3]))
        return "wdl is three numbers";
      i += 3;
    } else if (token == "currmove") {
      if (!hasNext || !is_move(w[++i]))
        return "currmove without a move";
    } else if (token == "string") {
      // Free text runs to the end of the line, so nothing after "string" is checked.
      return hasNext ? "" : "info string without text";
    } else if (token == "pv" || token == "refutation" || token == "currline") {
      // "currline" may have a number before its moves: in "currline 1 e2e4" the moves start one
      // word later. The moves take the rest of the line, so a token after them is reported as no
      // move.
      std::size_t j = i + 1 + (token == "currline" && hasNext && is_number(w[i + 1]));
      if (j >= w.size())
        return token + " without moves";
      for (; j < w.size(); j++)
        if (!is_move(w[j]))
          return token + " with " + w[j] + ", no move";
      return "";
    } else
      return "unknown info token " + token;
  }
  return "";
}

}  // namespace

std::string uci_line_fault(const std::string& line, bool first) {
  std::istringstream in(line);
  const Words w{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
  // A blank line has no words; the empty command matches none of the branches and ends at
  // is_own_line, which accepts it.
  const std::string command = w.empty() ? "" : w[0];
  if (command == "uciok" || command == "readyok")
    return w.size() == 1 ? "" : command + " takes no words";
  if (command == "id")
    return w.size() >= 3 && (w[1] == "name" || w[1] == "author") ? "" : "id name|author <text> expected";
  if (command == "bestmove") {
    // "(none)" is accepted only on its own, not with a ponder move.
    if (w.size() == 2 && (w[1] == "(none)" || is_move(w[1])))
      return "";
    return w.size() == 4 && is_move(w[1]) && w[2] == "ponder" && is_move(w[3])
               ? ""
               : "bestmove <move> [ponder <move>] expected";
  }
  if (command == "copyprotection" || command == "registration")
    return w.size() == 2 && (w[1] == "checking" || w[1] == "ok" || w[1] == "error")
               ? ""
               : command + " status expected";
  if (command == "option")
    return option_fault(w);
  if (command == "info")
    return info_fault(w);
  // The greeting: the engine's name and its authors, once, before anything else.
  if (first && line.rfind("Veltrane ", 0) == 0 && line.find(" by ") != std::string::npos)
    return "";
  return is_own_line(line) ? "" : "neither UCI nor one of the engine's own lines";
}

// The first match wins, so a copy in the games directory goes before those on the search path.
std::string polyglot_program() {
  std::vector<std::string> dirs = {"/usr/games"};
  std::istringstream path(getenv("PATH") ? getenv("PATH") : "");
  for (std::string d; std::getline(path, d, ':');)
    dirs.push_back(d);
  for (const std::string& d : dirs) {
    const std::string program = d + "/polyglot";
    // An empty entry of the search path is skipped, as it would turn into "/polyglot" in the root
    // directory.
    if (!d.empty() && access(program.c_str(), X_OK) == 0)
      return program;
  }
  return "";
}

EngineProcess::EngineProcess(const std::vector<std::string>& args, const std::string& workDir)
    : EngineProcess(VELTRANE_BINARY, args, workDir) {
  // The delegated constructor has already started the child, but no line is checked until a method
  // takes one, so setting the flag here is early enough.
  checksGrammar = args.empty();
}

EngineProcess::EngineProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workDir) {
  // A write to an engine that already exited must fail the test, not kill the test program.
  signal(SIGPIPE, SIG_IGN);

  int in[2], out[2], err[2];
  // Close-on-exec keeps these descriptors out of the started program, and out of other children
  // started later. A later child that inherited the write end of this engine's input would keep
  // that input open after close_input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe2 failed";
    return;
  }

  // Everything the child needs is built before fork: only async-signal-safe calls may follow it.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until execv.
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not carry the close-on-exec flag, so the three standard streams
    // survive execv while the pipe's original descriptors go.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // An ignored signal stays ignored across execv, so the parent's setting is undone for the
    // program.
    signal(SIGPIPE, SIG_DFL);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0)
      _exit(127);
    execv(argv[0], argv.data());
    // _exit leaves without running the test program's exit handlers or flushing its copied
    // buffers. A failed start therefore shows up as exit code 127.
    _exit(127);
  }

  // The parent must give up the child's ends: with a write end still open here, reading the output
  // would never reach its end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  inFd = in[1];
  outFd = out[0];
  errFd = err[0];
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    close_fd(inFd);
    close_fd(outFd);
    close_fd(errFd);
    return;
  }
  // Only the parent's writing end becomes non-blocking, which lets send_raw see a full pipe as
  // EAGAIN; the child's reads still block as usual.
  fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
}

EngineProcess::~EngineProcess() {
  // The lines already read from the pipe that the test never asked for are held to the grammar too.
  while (take_line()) {
  }
  close_fd(inFd);
  // Once exitCode is set the child has been reaped and its number may belong to another process,
  // so it must not be killed then. Otherwise waitpid after the kill leaves no zombie.
  if (pid > 0 && !exitCode) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close_fd(outFd);
  close_fd(errFd);
}

void EngineProcess::send(const std::string& line) { send_raw(line + "\n"); }

void EngineProcess::send_raw(const std::string& bytes) {
  // Keep reading the engine's output while writing, so that neither side can block the other.
  const auto deadline = hung ? Clock::now() : Clock::now() + DefaultTimeout;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (inFd < 0) {
      ADD_FAILURE() << "send after close_input";
      return;
    }
    const ssize_t n = write(inFd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "the engine does not read its input any more";
      return;
    }
    if (Clock::now() >= deadline) {
      hung = true;
      ADD_FAILURE() << "timed out sending to the engine";
      return;
    }
    pollfd fds[] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    // Waits for room in the input pipe or for output, whichever comes first. Output is then
    // collected with a deadline of now, so that pump does not wait a second time.
    poll(fds, 3, to_poll_timeout(deadline));
    if (fds[1].revents || fds[2].revents)
      pump(Clock::now());
  }
}

void EngineProcess::close_input() { close_fd(inFd); }

void EngineProcess::close_output() {
  close_fd(outFd);
  // Lines collected but not yet taken are dropped, and so are not checked.
  outText.clear();
}

// Makes one poll and at most one read from each stream, appending to outText and errText. Lines
// are neither split nor checked here; that is left to take_line.
bool EngineProcess::pump(Clock::time_point deadline) {
  // With both streams closed poll would have nothing to watch and would just sleep until its
  // timeout.
  if (outFd < 0 && errFd < 0)
    return false;

  pollfd fds[] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  if (poll(fds, 2, to_poll_timeout(deadline)) <= 0)
    return false;

  bool progress = false;
  int* fd[] = {&outFd, &errFd};
  std::string* text[] = {&outText, &errText};
  for (int i = 0; i < 2; i++) {
    // A hang-up sets revents as well, so the end of a stream gets to the read below, which returns
    // 0 and closes it. A stream closed earlier has -1 here and never gets revents.
    if (!fds[i].revents)
      continue;
    char buffer[65536];
    const ssize_t n = read(*fd[i], buffer, sizeof buffer);
    if (n > 0)
      text[i]->append(buffer, std::size_t(n));
    else if (n == 0 || errno != EINTR)
      close_fd(*fd[i]);
    // Closing a stream or an interrupted read counts as progress too, so that callers look at the
    // state again.
    progress = true;
  }
  return progress;
}

// Takes a complete line only; a partial one stays in outText until its end arrives or read_line
// finds the output closed.
std::optional<std::string> EngineProcess::take_line() {
  const std::size_t end = outText.find('\n');
  if (end == std::string::npos)
    return std::nullopt;
  std::string line = outText.substr(0, end);
  outText.erase(0, end + 1);
  check(line);
  return line;
}

void EngineProcess::check(const std::string& line) {
  if (!checksGrammar)
    return;
  const std::string fault = uci_line_fault(line, firstLine);
  firstLine = false;
  if (!fault.empty())
    ADD_FAILURE() << "the engine printed a line that does not parse (" << fault << "): \"" << line << "\"";
}

std::optional<std::string> EngineProcess::read_line(Timeout timeout) {
  const auto deadline = hung ? Clock::now() : Clock::now() + timeout;
  for (;;) {
    if (auto line = take_line())
      return line;
    // At end of output a last line without a line end is still handed out, once: the swap empties
    // outText, so the next call returns nothing.
    if (outFd < 0) {
      if (outText.empty())
        return std::nullopt;
      std::string last;
      last.swap(outText);
      check(last);
      return last;
    }
    // Both tests are needed: pump also returns false when its poll reaches the one-second cap, and
    // it returns true when only standard error had something.
    if (!pump(deadline) && Clock::now() >= deadline)
      return std::nullopt;
  }
}

std::vector<std::string> EngineProcess::read_until(const std::string& prefix, Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> lines;
  // Each call gets only the time left, so the timeout covers all the lines together. Once it is
  // used up, lines already collected are still returned.
  while (auto line = read_line(std::chrono::duration_cast<Timeout>(deadline - Clock::now()))) {
    lines.push_back(*line);
    if (line->compare(0, prefix.size(), prefix) == 0)
      return lines;
  }
  // Output that has ended is no hang: only a stream still open means that the engine kept silent.
  hung = outFd >= 0;
  ADD_FAILURE() << "no line starting with \"" << prefix << "\" after " << lines.size() << " lines";
  return lines;
}

// The answer to "isready" marks the end of the reply. Lines left unread from earlier commands come
// out in front of it, so read those first.
std::vector<std::string> EngineProcess::reply_to(const std::string& line, Timeout timeout) {
  send(line);
  send("isready");
  std::vector<std::string> lines = read_until("readyok", timeout);
  if (!lines.empty() && lines.back() == "readyok")
    lines.pop_back();
  return lines;
}

std::vector<std::string> EngineProcess::read_all(Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> lines;
  while (auto line = read_line(std::chrono::duration_cast<Timeout>(deadline - Clock::now())))
    lines.push_back(*line);
  // read_line returns nothing both at a timeout and at the end of output; the open descriptor
  // tells that it was a timeout.
  if (outFd >= 0) {
    hung = true;
    ADD_FAILURE() << "the engine's output did not end in time";
  }
  return lines;
}

std::optional<int> EngineProcess::wait_exit(Timeout timeout) {
  const auto deadline = hung ? Clock::now() : Clock::now() + timeout;
  while (!exitCode && pid > 0) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else if (Clock::now() >= deadline) {
      hung = true;
      return std::nullopt;
    } else if (!pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(5))))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Collects what the child wrote just before it exited, so that error_output and later reads have
  // it.
  while (pump(deadline)) {
  }
  return exitCode;
}

long EngineProcess::resident_mb() const {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmRSS:") == 0)
      return std::stol(line.substr(6)) / 1024;
  return -1;
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the name it chose over the X's in place, so it needs the writable buffer, and
  // pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()))
    dir = pattern;
  else
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
}

ScratchFolder::~ScratchFolder() {
  // dir stays empty if the folder could not be made, and then there is nothing to remove.
  if (!dir.empty())
    std::filesystem::remove_all(dir);
}
