// The operating system's services, each behind one small function: the clock, standard input, the
// memory of the transposition table, the processor count (threads are the standard library's) and
// the form of the atomics whose races the search accepts. This module
// alone knows which system it runs on (POSIX, Windows or the web, where the input lines come from
// JavaScript); the rest of the engine calls these and nothing else.
#ifndef VELTRANE_PLATFORM_H
#define VELTRANE_PLATFORM_H

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

// Wall-clock milliseconds, wrapping as a signed 32-bit integer; only differences are meaningful.
int get_system_time();

// Non-zero when standard input has a line (or end of input) ready to read without waiting.
int data_available();

// The next line of standard input, waiting for it; false at the end of input. Every line the
// engine reads comes through here, so that data_available speaks of what this returns next.
bool read_input_line(std::string& line);

// Processors online; 0 when the system cannot tell.
int online_processors();

// Threads the engine may run at once, its first included: INT_MAX where the system sets no limit,
// 1 in the web build without shared memory, which can start none.
int thread_limit();

// Memory for the transposition table, not initialised, on an `alignment` boundary (at most 4096);
// `bytes` is a multiple of it. Large pages where the system grants them for a table this size,
// plain pages otherwise, silently. Nothing when the system has not the memory.
void* allocate_table_memory(size_t bytes, size_t alignment);
void free_table_memory(void* memory);

// The lines of a stream, read ahead by a thread of its own and handed over in their order, so that
// whether one is waiting is known without asking the system: a Windows pipe cannot be asked.
// Standard input is read this way on Windows; the web build queues the lines JavaScript hands it alike.
class LineReader {
 public:
  explicit LineReader(std::istream& in);
  ~LineReader();  // waits for the reading thread, which ends with the stream

  bool ready();                  // a line, or the end of the stream, can be taken without waiting
  bool next(std::string& line);  // waits for the next line; false at the end of the stream

 private:
  struct Shared;
  std::unique_ptr<Shared> shared;
};

// A value that threads share with races the search accepts (the transposition table, the histories),
// read and written with std::memory_order_relaxed: std::atomic itself. WebAssembly has only
// sequentially consistent atomics, whose every store is a full barrier (an exchange on x86), so the
// web build reads and writes these values plainly: each access still happens, whole, where the code
// says, and a stale or mixed table entry is what the search already allows for.
#ifdef __EMSCRIPTEN__
template <typename T>
class RelaxedAtomic {
 public:
  T load(std::memory_order) const { return *static_cast<const volatile T*>(&value); }
  void store(T v, std::memory_order) { *static_cast<volatile T*>(&value) = v; }

 private:
  T value;
};
#else
template <typename T>
using RelaxedAtomic = std::atomic<T>;
#endif

#endif  // VELTRANE_PLATFORM_H
