// Parallel search: the worker threads, their idle loop, and the split points at
// which several threads share the remaining moves of one node.
#ifndef VELTRANE_THREAD_H
#define VELTRANE_THREAD_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "history.h"
#include "misc.h"
#include "searchstack.h"
#include "types.h"

class MovePicker;
class Position;

constexpr int MAX_SPLIT_POINTS_PER_THREAD = 8;

// The locks of the search are held for a few hundred nanoseconds at most
// (taking a move, merging a value, booking threads), far less than a system
// call to sleep and wake takes. A waiter spins, and yields its processor only
// after a while, in case the holder was preempted on a crowded machine.
class SpinLock {
 public:
  void lock() {
    for (unsigned spins = 0; locked.exchange(true, std::memory_order_acquire);)
      while (locked.load(std::memory_order_relaxed))
        if (++spins % 1024 == 0)
          std::this_thread::yield();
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

// What a thread keeps between two of its moves at a split point: its copy of
// the shared best value, refreshed whenever it merges a result, and the number
// of the move in hand.
struct SplitPointShare {
  Value bestValue;
  int moveCount;
};

// A node whose remaining moves are searched by several threads at once.
struct SplitPoint {
  // A participant's turns at the node, on its own copy of the position. Each
  // call takes the lock and releases it before it returns, handing out the
  // next move while the share's best value is below beta, the picker has one
  // and no split point of the thread's chain has stopped; otherwise MOVE_NONE,
  // and the thread has left the split point (its nodes added, its worker
  // entry cleared).

  // The thread's first move; its best value is the shared one.
  Move first_move(const Position& own, SplitPointShare& share);
  // After a move that was pruned: a bound above the shared best value raises
  // it (-VALUE_INFINITE for a move pruned without one).
  Move next_move_after_pruning(const Position& own, Value bound, SplitPointShare& share);
  // After move m was searched to value: the value is merged unless the chain
  // stopped meanwhile, and one above alpha fails high, stopping the split
  // point, or raises alpha within the window of a PV node.
  Move next_move_after_search(const Position& own, Move m, Value value, SplitPointShare& share);

  // A participant's entry of the node in its own stack.
  SearchStack* node_entry(int threadID) { return sstack[threadID] + 1; }

  SplitPoint* parent;   // the split point enclosing this node, or null
  const Position* pos;  // the master's position at the node, unchanged while open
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

 private:
  // The end of every turn, with the lock held; releases it.
  Move next_move_or_leave(const Position& own, SplitPointShare& share);
};

struct alignas(CACHE_LINE_SIZE) SearchThread {
  std::atomic<ThreadState> state;
  SplitPoint* splitPoint;              // the split point the thread works for, or null
  std::atomic<int> activeSplitPoints;  // its own split points now open
  std::atomic<int> selDepth;           // the deepest ply it reached in this iteration
  History history;                     // its own: shared, every node's write would cross processors
  // Until then the thread sleeps at once when idle: its processor is wanted.
  std::chrono::steady_clock::time_point sleepOnlyUntil;
  SplitPoint splitPoints[MAX_SPLIT_POINTS_PER_THREAD];
};

class ThreadsManager {
 public:
  // Whether thread i may help `master`: it is idle, and a thread waiting at
  // its own split point only helps threads that work for it.
  bool thread_may_join(int i, int master) const;
  bool available_thread_for(int master) const;
  // A split point between the thread's current work and the root failed high.
  bool split_chain_stopped(int threadID) const;

  // Shares the remaining moves of the node with idle threads; *alpha and
  // *bestValue come back merged. Returns at once if no thread is free.
  template <bool Fake>
  void split(Position& pos, SearchStack* ss, int ply, Value* alpha, Value beta, Value* bestValue, Depth depth,
             Move threatMove, bool mateThreat, int moveCount, MovePicker* mp, bool pvNode);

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

  Depth minSplitDepth = Depth(8);
  std::atomic<int> maxThreadsPerSplitPoint{5};  // read by idle threads looking for work
  std::atomic<bool> useSleepingThreads{false};
  std::atomic<int> activeThreads{1};
  std::atomic<bool> exitRequested{false};
  std::atomic<int> splitPointsOpened{0};  // since the search started, by every thread
  std::atomic<int> splitPointsJoined{0};  // since the search started, by threads not booked
  SearchThread threads[MAX_SEARCH_THREADS];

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

  SpinLock splitLock;
  std::mutex sleepLock[MAX_SEARCH_THREADS];
  std::condition_variable sleepCond[MAX_SEARCH_THREADS];
};

extern ThreadsManager& ThreadsMgr;

// The search of thread threadID at its split point, called from the idle loop;
// defined by the search, which this module does not include.
void search_split_point(SplitPoint& sp, int threadID);

void init_threads();  // starts threads 1 to 15, which wait until a search needs them
void exit_threads();  // ends them; returns once all have left their idle loops

#endif  // VELTRANE_THREAD_H
