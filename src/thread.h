// Parallel search: the worker threads, their idle loop, and the split points at
// which several threads share the remaining moves of one node.
#ifndef VELTRANE_THREAD_H
#define VELTRANE_THREAD_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <thread>

#include "history.h"
#include "misc.h"
#include "searchstack.h"
#include "types.h"

class MovePicker;
class Position;
struct SearchContext;

constexpr int MAX_SPLIT_POINTS_PER_THREAD = 8;

// The locks of the search are held for a few hundred nanoseconds at most
// (taking a move, merging a value, booking threads), far less than a system
// call to sleep and wake takes. A waiter spins, and yields its processor only
// after a while, in case the holder was preempted on a crowded machine.
// Adds the nanoseconds since `start` to a time figure that only its own thread writes.
inline void add_elapsed(std::atomic<int64_t>& figure, std::chrono::steady_clock::time_point start) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  figure.store(figure.load(std::memory_order_relaxed) + ns.count(), std::memory_order_relaxed);
}

class SpinLock {
 public:
  void lock() {
    for (unsigned spins = 0; locked.exchange(true, std::memory_order_acquire);)
      while (locked.load(std::memory_order_relaxed))
        if (++spins % 1024 == 0)
          std::this_thread::yield();
  }
  // As lock(), adding to `waited` the nanoseconds that a holder made the caller wait.
  void lock(std::atomic<int64_t>& waited) {
    if (!locked.exchange(true, std::memory_order_acquire))
      return;
    const auto start = std::chrono::steady_clock::now();
    lock();
    add_elapsed(waited, start);
  }
  // Takes the lock only if it is free at once.
  bool try_lock() {
    return !locked.load(std::memory_order_relaxed) && !locked.exchange(true, std::memory_order_acquire);
  }
  void unlock() { locked.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked{false};
};

enum ThreadState : int {
  THREAD_STARTING,    // created, not yet in its idle loop
  THREAD_BUSY,        // searching
  THREAD_IDLE,        // waiting for work; may be booked
  THREAD_RESERVED,    // booked for a split point being prepared
  THREAD_WORK_READY,  // the split point is ready; start on it
  THREAD_EXITED       // its idle loop has ended
};

// A node whose remaining moves are searched by several threads at once: the
// master opens and closes it (ThreadsManager::split); each participant takes
// moves from the master's picker and merges their values under `lock`, in
// the search's move loop.
struct SplitPoint {
  // A participant's entry of the node in its own stack.
  SearchStack* node_entry(int threadID) { return sstack[threadID] + 1; }

  SearchContext* context;  // the search the node belongs to
  SplitPoint* parent;      // the split point enclosing this node, or null
  const Position* pos;     // the master's position at the node, unchanged while open
  Depth depth;
  bool pvNode;
  bool mateThreat;
  Value beta;
  int ply;
  int master;
  Move threatMove;
  // One stack per thread: entries 0-3 copy the master's ss - 1 ... ss + 2, so
  // the node itself is entry 1.
  SearchStack sstack[MAX_SEARCH_THREADS][SEARCH_STACK_SIZE];
  MovePicker* mp;             // the master's picker, shared under `lock`
  SearchStack* parentSstack;  // the master's entry of the node
  // The master's ss - 1 ... ss + 2 as they were at the split, copied by every
  // participant, also by one that joins later: the master's own entries change
  // as it searches.
  SearchStack joinStack[4];
  // What the participants write as they take moves and merge values; the
  // flags below, read at every node and by the waiting master, stay apart.
  alignas(CACHE_LINE_SIZE) SpinLock lock;  // guards mp, moveCount, nodes and the merges
  int64_t nodes;                           // participants' nodes, added as each one leaves
  std::atomic<Value> alpha;                // changes only at PV split points
  std::atomic<Value> bestValue;
  int moveCount;
  alignas(CACHE_LINE_SIZE) std::atomic<bool> stopRequest;  // a participant failed high
  std::atomic<bool> movesLeft;                             // the picker has not yet run dry
  alignas(CACHE_LINE_SIZE) std::atomic<bool> workers[MAX_SEARCH_THREADS];
};

// Where a thread's time went in the current search, in nanoseconds, for the
// search log. Written by the thread itself, read once the search is over.
struct ThreadTimes {
  std::atomic<int64_t> topLevelWork{0};  // a worker's turns at split points, from its idle loop
  std::atomic<int64_t> nestedIdle{0};    // waiting at its own split point with nothing to do
  // Waiting for a lock that another thread held: a split point's, or the one of booking.
  std::atomic<int64_t> lockWait{0};
  std::atomic<int64_t> bookingLockWait{0};

  void clear() { topLevelWork = nestedIdle = lockWait = bookingLockWait = 0; }
};

struct alignas(CACHE_LINE_SIZE) SearchThread {
  std::atomic<ThreadState> state;
  SplitPoint* splitPoint;              // the split point the thread works for, or null
  std::atomic<int> activeSplitPoints;  // its own split points now open
  std::atomic<int> selDepth;           // the deepest ply it reached in this iteration
  History history;                     // its own: shared, every node's write would cross processors
  // Until then the thread sleeps at once when idle: its processor is wanted.
  std::chrono::steady_clock::time_point sleepOnlyUntil;
  ThreadTimes times;
  SplitPoint splitPoints[MAX_SPLIT_POINTS_PER_THREAD];
};

// Each thread's state, beside its manager. In static storage, which the system gives zeroed: every
// thread starts with no split point and every split point's search stacks start cleared (a helper
// reads stack entries below the four it is given), and no page of those 8 MB of stacks is touched
// before a split point uses it.
extern SearchThread SearchThreads[MAX_SEARCH_THREADS];

class ThreadsManager {
 public:
  void init_threads();  // starts threads 1 to 15, which wait until a search needs them
  void exit_threads();  // ends them and joins them

  // Whether thread i may help `master`: it is idle, and a thread waiting at
  // its own split point only helps threads that work for it.
  bool thread_may_join(int i, int master) const;
  bool available_thread_for(int master) const;
  // A split point between the thread's current work and the root failed high.
  bool split_chain_stopped(int threadID) const;

  // Shares the remaining moves of the node with idle threads; *alpha and
  // *bestValue come back merged. Returns at once if no thread is free.
  void split(SearchContext& context, Position& pos, SearchStack* ss, int ply, Value* alpha, Value beta,
             Value* bestValue, Depth depth, Move threatMove, bool mateThreat, int moveCount, MovePicker* mp,
             bool pvNode);

  // Lifetime of a worker (waitSp null), or a master's work at and wait for
  // its own split point.
  void idle_loop(int threadID, SplitPoint* waitSp);
  void wake_sleeping_thread(int i);

  // The selective depth of an iteration: the deepest ply any thread reached.
  // Written only when it grows, so a node usually just reads its own line.
  void reach_ply(int threadID, int ply) {
    std::atomic<int>& deepest = threads[threadID].selDepth;
    if (ply > deepest.load(std::memory_order_relaxed))
      deepest.store(ply, std::memory_order_relaxed);
  }
  int deepest_ply() const;
  void clear_deepest_ply();

  // Clears the figures of every thread at the start of a search; after
  // searchMs of it, writes per thread the shares of its time spent busy, idle
  // and waiting for a lock, with the split points opened and joined.
  void clear_times();
  void report_times(std::ostream& log, int searchMs) const;

  Depth minSplitDepth = Depth(8);
  std::atomic<int> maxThreadsPerSplitPoint{5};  // read by idle threads looking for work
  std::atomic<bool> useSleepingThreads{false};
  std::atomic<int> activeThreads{1};
  std::atomic<bool> exitRequested{false};
  std::atomic<int> splitPointsOpened{0};  // since the search started, by every thread
  std::atomic<int> splitPointsJoined{0};  // since the search started, by threads not booked
  SearchThread (&threads)[MAX_SEARCH_THREADS] = SearchThreads;

 private:
  bool workers_left(const SplitPoint& sp) const;
  // An idle thread's offer to help at a split point that is open and still
  // has moves, under the booking limits of split(); true if it joined.
  bool join_split_point(int threadID);
  int worker_count(const SplitPoint& sp) const;  // the master not counted
  // Whether sp still has moves and room for one more thread, the master
  // counting as one.
  bool may_take_helper(const SplitPoint& sp) const;
  // Whether another thread's split point may take this one: a hint read
  // without the booking lock, so that an idle thread takes it only when
  // worth trying.
  bool joinable_split_point_exists(int threadID) const;
  // The open split point with the most depth left that the thread may join,
  // or null; called under the booking lock.
  SplitPoint* split_point_to_join(int threadID);
  // Waits on the thread's condition variable, at most a poll interval if
  // timed; true when it was woken rather than timed out.
  bool sleep(int threadID, std::unique_lock<std::mutex>& lk, bool timed);

  std::thread systemThreads[MAX_SEARCH_THREADS];  // 1 to 15; thread 0 runs the search driver
  SpinLock splitLock;
  std::mutex sleepLock[MAX_SEARCH_THREADS];
  std::condition_variable sleepCond[MAX_SEARCH_THREADS];
};

extern ThreadsManager& ThreadsMgr;

// Called from the idle loop and defined by the search, which this module does
// not include: the search of thread threadID at its split point, and the main
// thread's poll of the input and the clock while it waits at one of its own.
void search_split_point(SplitPoint& sp, int threadID);
void poll_at_split_point(const SplitPoint& sp);

#endif  // VELTRANE_THREAD_H
