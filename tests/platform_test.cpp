// The line reader that hands standard input over on Windows, run here on a stream that the test
// feeds piece by piece, as a pipe from a front end would.
#include <gtest/gtest.h>

#include <condition_variable>
#include <istream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "platform.h"

namespace {

// Reading waits until the test feeds more text or closes the stream.
class FedBuffer : public std::streambuf {
 public:
  void feed(const std::string& text) {
    const std::lock_guard<std::mutex> hold(lock);
    pending += text;
    changed.notify_all();
  }

  void close() {
    const std::lock_guard<std::mutex> hold(lock);
    closed = true;
    changed.notify_all();
  }

 protected:
  int_type underflow() override {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !pending.empty() || closed; });
    if (pending.empty())
      return traits_type::eof();
    current.swap(pending);
    pending.clear();
    setg(current.data(), current.data(), current.data() + current.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::mutex lock;
  std::condition_variable changed;
  std::string pending;
  std::string current;
  bool closed = false;
};

// The stream closes before the reader is destroyed, which waits for its thread, whatever a test did.
struct FedReader {
  FedBuffer buffer;
  std::istream in{&buffer};
  struct Closer {
    FedBuffer& buffer;
    ~Closer() { buffer.close(); }
  };
  LineReader reader{in};
  Closer closer{buffer};
};

std::string next_line(LineReader& reader) {
  std::string line;
  return reader.next(line) ? line : "<end>";
}

TEST(LineReader, HandsOverWholeLinesInOrderThenTheEnd) {
  FedReader fed;
  EXPECT_FALSE(fed.reader.ready());  // nothing has been sent

  fed.buffer.feed("uci\nisready\n");
  EXPECT_EQ(next_line(fed.reader), "uci");
  EXPECT_EQ(next_line(fed.reader), "isready");
  EXPECT_FALSE(fed.reader.ready());

  // A line that arrives in pieces comes whole; a blank line is a line; the last needs no line end.
  fed.buffer.feed("go inf");
  fed.buffer.feed("inite\n\nst");
  fed.buffer.feed("op");
  fed.buffer.close();
  EXPECT_EQ(next_line(fed.reader), "go infinite");
  EXPECT_EQ(next_line(fed.reader), "");
  EXPECT_EQ(next_line(fed.reader), "stop");
  // The end stays ready, as an ended pipe stays readable, and never blocks.
  EXPECT_EQ(next_line(fed.reader), "<end>");
  EXPECT_TRUE(fed.reader.ready());
  EXPECT_EQ(next_line(fed.reader), "<end>");
}

// Lines sent while the taker is busy between them: none lost, none out of order.
TEST(LineReader, KeepsEveryLineSentWhileTheyAreTaken) {
  constexpr int Lines = 2000;
  FedReader fed;
  std::thread sender([&fed] {
    std::string chunk;
    for (int i = 0; i < Lines; i++) {
      chunk += "position startpos moves " + std::to_string(i) + "\n";
      if (i % 7 == 3) {  // pieces of several lines, cut inside a line too
        fed.buffer.feed(chunk.substr(0, chunk.size() - 5));
        chunk.erase(0, chunk.size() - 5);
      }
    }
    fed.buffer.feed(chunk);
    fed.buffer.close();
  });
  int taken = 0;
  std::string line;
  while (fed.reader.next(line) && line == "position startpos moves " + std::to_string(taken))
    taken++;
  sender.join();
  EXPECT_EQ(taken, Lines) << "line " << taken << " was '" << line << "'";
}

}  // namespace
