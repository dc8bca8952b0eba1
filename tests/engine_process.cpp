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
#include <fstream>
#include <sstream>
#include <thread>

namespace {

int to_poll_timeout(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return int(std::clamp<long long>(left.count(), 0, 1000));
}

void close_fd(int& fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

}  // namespace

std::string polyglot_program() {
  std::vector<std::string> dirs = {"/usr/games"};
  std::istringstream path(getenv("PATH") ? getenv("PATH") : "");
  for (std::string d; std::getline(path, d, ':');)
    dirs.push_back(d);
  for (const std::string& d : dirs) {
    const std::string program = d + "/polyglot";
    if (!d.empty() && access(program.c_str(), X_OK) == 0)
      return program;
  }
  return "";
}

EngineProcess::EngineProcess(const std::vector<std::string>& args, const std::string& workDir)
    : EngineProcess(VELTRANE_BINARY, args, workDir) {}

EngineProcess::EngineProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workDir) {
  // A write to an engine that already exited must fail the test, not kill the test program.
  signal(SIGPIPE, SIG_IGN);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe2 failed";
    return;
  }

  // Everything the child needs is built before fork: only async-signal-safe calls may follow it.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0)
      _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }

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
  fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
}

EngineProcess::~EngineProcess() {
  close_fd(inFd);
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
    poll(fds, 3, to_poll_timeout(deadline));
    if (fds[1].revents || fds[2].revents)
      pump(Clock::now());
  }
}

void EngineProcess::close_input() { close_fd(inFd); }

void EngineProcess::close_output() {
  close_fd(outFd);
  outText.clear();
}

bool EngineProcess::pump(Clock::time_point deadline) {
  if (outFd < 0 && errFd < 0)
    return false;

  pollfd fds[] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  if (poll(fds, 2, to_poll_timeout(deadline)) <= 0)
    return false;

  bool progress = false;
  int* fd[] = {&outFd, &errFd};
  std::string* text[] = {&outText, &errText};
  for (int i = 0; i < 2; i++) {
    if (!fds[i].revents)
      continue;
    char buffer[65536];
    const ssize_t n = read(*fd[i], buffer, sizeof buffer);
    if (n > 0)
      text[i]->append(buffer, std::size_t(n));
    else if (n == 0 || errno != EINTR)
      close_fd(*fd[i]);
    progress = true;
  }
  return progress;
}

std::optional<std::string> EngineProcess::take_line() {
  const std::size_t end = outText.find('\n');
  if (end == std::string::npos)
    return std::nullopt;
  std::string line = outText.substr(0, end);
  outText.erase(0, end + 1);
  return line;
}

std::optional<std::string> EngineProcess::read_line(Timeout timeout) {
  const auto deadline = hung ? Clock::now() : Clock::now() + timeout;
  for (;;) {
    if (auto line = take_line())
      return line;
    if (outFd < 0) {
      if (outText.empty())
        return std::nullopt;
      std::string last;
      last.swap(outText);
      return last;
    }
    if (!pump(deadline) && Clock::now() >= deadline)
      return std::nullopt;
  }
}

std::vector<std::string> EngineProcess::read_until(const std::string& prefix, Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> lines;
  while (auto line = read_line(std::chrono::duration_cast<Timeout>(deadline - Clock::now()))) {
    lines.push_back(*line);
    if (line->compare(0, prefix.size(), prefix) == 0)
      return lines;
  }
  hung = outFd >= 0;
  ADD_FAILURE() << "no line starting with \"" << prefix << "\" after " << lines.size() << " lines";
  return lines;
}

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
  if (mkdtemp(pattern.data()))
    dir = pattern;
  else
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
}

ScratchFolder::~ScratchFolder() {
  if (!dir.empty())
    std::filesystem::remove_all(dir);
}
