// The operating system's services: POSIX (Linux), Windows and web (WebAssembly, in a browser or
// Node.js) forms of each.
#include "platform.h"

#include <cassert>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#else
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#endif

namespace {

// Lines handed from the threads that read them to the one that runs them, in their order, then
// the end of them.
class LineQueue {
 public:
  void push(std::string line) {
    const std::lock_guard<std::mutex> hold(lock);
    lines.push_back(std::move(line));
    changed.notify_one();
  }

  void end() {
    const std::lock_guard<std::mutex> hold(lock);
    ended = true;
    changed.notify_one();
  }

  bool ready() {
    const std::lock_guard<std::mutex> hold(lock);
    return !lines.empty() || ended;
  }

  bool next(std::string& line) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !lines.empty() || ended; });
    return pop(line);
  }

  // Without waiting: false when no line is there.
  bool take(std::string& line) {
    const std::lock_guard<std::mutex> hold(lock);
    return pop(line);
  }

 private:
  bool pop(std::string& line) {
    if (lines.empty())
      return false;
    line = std::move(lines.front());
    lines.pop_front();
    return true;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> lines;
  bool ended = false;
};

}  // namespace

struct LineReader::Shared {
  LineQueue lines;
  std::thread reader;
};

LineReader::LineReader(std::istream& in) : shared(std::make_unique<Shared>()) {
  Shared& s = *shared;
  s.reader = std::thread([&s, &in] {
    for (std::string line; std::getline(in, line);)
      s.lines.push(std::move(line));
    s.lines.end();
  });
}

LineReader::~LineReader() { shared->reader.join(); }

bool LineReader::ready() { return shared->lines.ready(); }

bool LineReader::next(std::string& line) { return shared->lines.next(line); }

#ifdef _WIN32

namespace {

// Standard input through the system's own read: a thread waiting inside the C library's reading
// of stdin would hold the stream's lock, which the library takes again as the program exits.
class StandardInputBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    DWORD n = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) || n == 0)
      return traits_type::eof();  // a closed pipe, or the end of a file
    setg(buffer, buffer, buffer + n);
    return traits_type::to_int_type(buffer[0]);
  }

 private:
  char buffer[4096];
};

// Never destroyed: its thread may still be waiting on the console or the pipe when the program
// ends. A console and a pipe are read alike, so both work while a search runs.
LineReader& standard_input() {
  static StandardInputBuffer& buffer = *new StandardInputBuffer();
  static LineReader& reader = *new LineReader(*new std::istream(&buffer));
  return reader;
}

// Milliseconds from 1601, where the system's clock starts, to 1970.
constexpr uint64_t UnixEpochMs = 11644473600000ULL;

// Large pages are granted only to a process holding the right to lock memory, and switching it on.
bool may_lock_memory() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges succeeds without the right too, saying so only in GetLastError.
  const bool granted = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &wanted.Privileges[0].Luid) &&
                       AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) &&
                       GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return granted;
}

void* allocate_large_pages(size_t bytes) {
  static const bool allowed = may_lock_memory();
  const size_t page = GetLargePageMinimum();
  if (!allowed || page == 0 || bytes < page)
    return nullptr;
  const size_t rounded = (bytes + page - 1) / page * page;
  return VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
}

}  // namespace

int get_system_time() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;  // 100 ns each
  return int(uint32_t(ticks / 10000 - UnixEpochMs));
}

int data_available() { return standard_input().ready(); }

// Lines end in CR LF on Windows; the CR is no part of the command.
bool read_input_line(std::string& line) {
  if (!standard_input().next(line))
    return false;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

int online_processors() { return int(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)); }

int thread_limit() { return INT_MAX; }

// VirtualAlloc gives whole pages, on a 64 KB boundary.
void* allocate_table_memory(size_t bytes, [[maybe_unused]] size_t alignment) {
  assert(alignment <= 4096 && bytes % alignment == 0);
  void* memory = allocate_large_pages(bytes);
  return memory ? memory : VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_table_memory(void* memory) {
  if (memory)
    VirtualFree(memory, 0, MEM_RELEASE);
}

#else

// The POSIX clock, which the web's C library keeps too (from JavaScript's Date, the same in every
// thread, where each Worker's performance.now counts from its own start).
int get_system_time() {
  timeval t;
  gettimeofday(&t, nullptr);
  const uint64_t ms = uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_usec) / 1000;
  return int(uint32_t(ms));
}

#ifdef __EMSCRIPTEN__

namespace {

// The input of the command loop: lines that the JavaScript side hands over (from standard input
// under Node.js, from the messages of a page's Worker in a browser), read as on Windows. Never
// destroyed: JavaScript may still hand a line over as the program ends.
LineQueue& web_input() {
  static LineQueue& queue = *new LineQueue();
  return queue;
}

}  // namespace

// Called on the runtime's JavaScript thread (src/platform.pre.js, web/veltrane-worker.js). With
// threads the command loop runs on a thread of its own; without, it has yielded to JavaScript
// (below). Either way this never waits for a search.
extern "C" EMSCRIPTEN_KEEPALIVE void veltrane_input_line(const char* line) { web_input().push(line); }
extern "C" EMSCRIPTEN_KEEPALIVE void veltrane_input_end() { web_input().end(); }

#ifdef __EMSCRIPTEN_PTHREADS__

int data_available() { return web_input().ready(); }

bool read_input_line(std::string& line) { return web_input().next(line); }

int thread_limit() { return INT_MAX; }

#else

namespace {

// Without threads the engine runs on JavaScript's own thread, so the lines arrive only while the
// engine has handed it back (emscripten_sleep, through Asyncify): the command loop does so while it
// waits, and a search as it polls, at most this often, since each return costs a timer's delay (4 ms
// in a browser): a "stop" is heard within about this time.
constexpr int InputYieldInterval = 100;  // milliseconds
constexpr int InputWaitInterval = 10;    // milliseconds between looks while the command loop waits

}  // namespace

int data_available() {
  static int lastYield = get_system_time();
  const int now = get_system_time();
  if (int(uint32_t(now) - uint32_t(lastYield)) >= InputYieldInterval) {
    emscripten_sleep(0);
    lastYield = get_system_time();
  }
  return web_input().ready();
}

bool read_input_line(std::string& line) {
  while (!web_input().ready())
    emscripten_sleep(InputWaitInterval);
  return web_input().take(line);
}

int thread_limit() { return 1; }

#endif

// The browser's navigator.hardwareConcurrency; the system's count under Node.js.
int online_processors() { return std::max(emscripten_num_logical_cores(), 0); }

// Inside the WebAssembly memory, which grows up to its maximum (WEB_MAXIMUM_MEMORY in
// cmake/web.cmake); past that, or when the browser refuses to grow it, the allocation fails.
void* allocate_table_memory(size_t bytes, size_t alignment) {
  assert(alignment <= 4096 && bytes % alignment == 0);
  return std::aligned_alloc(alignment, bytes);
}

void free_table_memory(void* memory) { std::free(memory); }

#else

namespace {

// A table of 2 MB and more starts on a 2 MB boundary and asks the kernel for huge pages, which it
// may or may not grant.
constexpr size_t HugePageSize = size_t(2) << 20;

}  // namespace

int data_available() {
  fd_set readfds;
  FD_ZERO(&readfds);
  FD_SET(STDIN_FILENO, &readfds);
  timeval timeout = {0, 0};
  // A failed call leaves the set as it was: report nothing pending then.
  return select(16, &readfds, nullptr, nullptr, &timeout) > 0 && FD_ISSET(STDIN_FILENO, &readfds);
}

// Standard input is unbuffered (main), so what select sees waiting is what this reads next.
bool read_input_line(std::string& line) { return bool(std::getline(std::cin, line)); }

int online_processors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return int(std::clamp<long>(n, 0, INT_MAX));
}

int thread_limit() { return INT_MAX; }

void* allocate_table_memory(size_t bytes, size_t alignment) {
  assert(alignment <= 4096 && bytes % alignment == 0);
  const size_t boundary = bytes % HugePageSize == 0 ? HugePageSize : alignment;
  void* memory = std::aligned_alloc(boundary, bytes);
#ifdef MADV_HUGEPAGE
  if (memory && boundary == HugePageSize)
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

void free_table_memory(void* memory) { std::free(memory); }

#endif  // __EMSCRIPTEN__

#endif
