// Parallel search: one worker per search thread with what is that thread's own, the idle loop of
// the threads, and the split points at which several threads share the remaining moves of one node.
// The search hands a split point its work; this module never calls into the search.
#ifndef VELTRANE_THREAD_H
#define VELTRANE_THREAD_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <thread>

#include "evaluate.h"
#include "history.h"
#include "misc.h"
#include "searchstack.h"
#include "types.h"

// The locking protocol of the parallel search, in one place.
//
// Locks. `splitLock` (the booking lock, one per manager) guards the booking of threads: a thread's
// move from IDLE to RESERVED or WORK_READY with the `splitPoint` it is given, and a master's
// `activeSplitPoints` and `splitPoint` as split() opens and closes its split points. A thread sets its
// own `splitPoint` back without it after a turn at a split point, while BUSY, when nobody reads it.
// A split point's `lock` guards what its participants share: the work's picker and merged values,
// `nodes`, and the joining of a thread (`workers[i]` made true). `sleepLock[i]` pairs thread i's
// test of its state with its sleep, and every wake-up of it with that test, so that no wake-up is
// lost.
//
// Who writes what. A thread's `state`: STARTING -> IDLE by itself (under its sleepLock); IDLE ->
// RESERVED by the master that books it, IDLE -> WORK_READY by itself as it joins, both under the
// booking lock and only from IDLE; RESERVED -> WORK_READY by the master that booked it, once the
// thread's stack entries are copied, and BUSY -> WORK_READY by a master for itself as it opens its
// split point; WORK_READY -> BUSY and BUSY -> IDLE by itself. A master waiting at its own split
// point is IDLE and may be booked for a split point below it, and it leaves IDLE without the booking
// lock as it closes its own: both are compare-exchanges from IDLE, so that neither overwrites the
// other (booked first, it does the booked work, then closes).
// `workers[i]` becomes true under the booking lock (booked, or joined under the split point's lock
// too) and false only by thread i itself, under the split point's lock, as it leaves (leave()).
//
// Order. Each WORK_READY store is a release that the thread's acquire load pairs with: it publishes
// the split point and the copied stack entries. Two pairs must stay sequentially consistent, since
// each side stores one flag and then reads the other's (the default order of std::atomic): a
// master about to sleep stores IDLE, then reads `workers`, while a leaving worker stores
// `workers[i] = false`, then reads the master's state to wake it. Either the master sees no worker
// left, or the worker sees it IDLE and wakes it; the master's untimed sleep rests on that. A split
// point closes only when, under its lock, no worker is left: a thread joins only under that lock
// and only while a worker is left, so none can join a split point that is closing.

class ThreadsManager;
struct SplitPoint;
struct Worker;

constexpr int MAX_SPLIT_POINTS_PER_THREAD = 8;

// Adds the nanoseconds since `start` to a time figure that only its own thread writes.
inline void add_elapsed(std::atomic<int64_t>& figure, std::chrono::steady_clock::time_point start) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  figure.store(figure.load(std::memory_order_relaxed) + ns.count(), std::memory_order_relaxed);
}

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
  bool is_locked() const { return locked.load(std::memory_order_relaxed); }  // for asserts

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

// What the node that opens a split point gives it to do, made by the search and alive while the
// split point is open.
class SplitWork {
 public:
  // Worker w's turn at sp: it takes the node's moves and searches them until none is left or sp
  // stops, then leaves sp (SplitPoint::leave).
  virtual void search(SplitPoint& sp, Worker& w) = 0;
  // The main thread's poll of the input and the clock while it waits at its own split point.
  virtual void poll() = 0;

 protected:
  ~SplitWork() = default;
};

// A node whose remaining moves are searched by several threads at once: the
// master opens and closes it (ThreadsManager::split), and each participant
// does its work, which shares what it needs under `lock`.
struct SplitPoint {
  // A participant's entry of the node in its own stack.
  SearchStack* node_entry(int threadID) { return sstack[threadID] + 1; }
  // Thread threadID leaves, with the lock held, adding the nodes it searched here. After that the
  // master may close the split point.
  void leave(int threadID, int64_t searched) {
    nodes += searched;
    workers[threadID] = false;
  }

  SplitWork* work;     // the node's, given by its search
  SplitPoint* parent;  // the split point enclosing this node, or null
  Depth depth;
  int master;
  // One stack per thread: entries 0-3 copy the master's ss - 1 ... ss + 2, so
  // the node itself is entry 1.
  SearchStack sstack[MAX_SEARCH_THREADS][SEARCH_STACK_SIZE];
  // The master's ss - 1 ... ss + 2 as they were at the split, copied by every
  // participant, also by one that joins later: the master's own entries change
  // as it searches.
  SearchStack joinStack[4];
  // What the participants write as they take moves and merge values; the
  // flags below, read at every node and by the waiting master, stay apart.
  alignas(CACHE_LINE_SIZE) SpinLock lock;  // guards the work's shared state, nodes and joining
  int64_t nodes;                           // participants' nodes, added as each one leaves
  alignas(CACHE_LINE_SIZE) std::atomic<bool> stopRequest;  // a participant failed high
  std::atomic<bool> movesLeft;                             // the node's picker has not yet run dry
  alignas(CACHE_LINE_SIZE) std::atomic<bool> workers[MAX_SEARCH_THREADS];
};

// Where a thread's time went in the current search, in nanoseconds, and its split points, for the
// search log. Written by the thread itself, read once the search is over.
struct ThreadTimes {
  std::atomic<int64_t> topLevelWork{0};  // a worker's turns at split points, from its idle loop
  std::atomic<int64_t> nestedIdle{0};    // waiting at its own split point with nothing to do
  // Waiting for a lock that another thread held: a split point's, or the one of booking.
  std::atomic<int64_t> lockWait{0};
  std::atomic<int64_t> bookingLockWait{0};
  std::atomic<int> splitPointsOpened{0};  // as a master
  std::atomic<int> splitPointsJoined{0};  // unbooked, on its own initiative

  void clear() {
    topLevelWork = nestedIdle = lockWait = bookingLockWait = 0;
    splitPointsOpened = splitPointsJoined = 0;
  }
};

// What belongs to one search thread, handed to every function of its search.
struct alignas(CACHE_LINE_SIZE) Worker {
  // Whether the search must return at once: it was stopped, or a split point between the thread's
  // work and the root failed high. The search's only stop test.
  bool stopped() const {
    if (searchStop->load(std::memory_order_relaxed))
      return true;
    for (const SplitPoint* sp = splitPoint; sp; sp = sp->parent)
      if (sp->stopRequest)
        return true;
    return false;
  }
  // The selective depth of an iteration: the deepest ply the thread reached.
  // Written only when it grows, so a node usually just reads its own line.
  void reach_ply(int ply) {
    if (ply > selDepth.load(std::memory_order_relaxed))
      selDepth.store(ply, std::memory_order_relaxed);
  }
  // Whether an idle thread could help this one at a split point now.
  bool helper_available() const;
  // Shares the remaining moves of a node of the given depth, whose entry in the thread's stack is
  // ss, with idle threads, all of them (this one too) doing `work` there. Returns once every move is
  // searched or the split point stopped, with the nodes the participants searched (0, at once, if
  // no thread was free).
  int64_t split(SplitWork& work, Depth depth, SearchStack* ss);

  int id;
  ThreadsManager* pool;
  const std::atomic<bool>* searchStop;  // the search's stop signal, set as each search starts
  EvalTables* evalTables;               // its own: made while the thread takes part in searches
  std::atomic<ThreadState> state;
  SplitPoint* splitPoint;              // the split point the thread works for, or null
  std::atomic<int> activeSplitPoints;  // its own split points now open
  std::atomic<int> selDepth;           // the deepest ply it reached in this iteration
  History history;                     // its own: shared, every node's write would cross processors
  // Until then the thread sleeps at once when idle: its processor is wanted.
  std::chrono::steady_clock::time_point sleepOnlyUntil;
  ThreadTimes times;
  // Its search's nodes, the moves it made, with those of the participants at its split points
  // added as each leaves: from the root for the main thread, from the start of its turn for a
  // participant at a split point. Only the thread itself reads or writes it.
  int64_t nodes;
  SplitPoint splitPoints[MAX_SPLIT_POINTS_PER_THREAD];
};

// The workers of the engine's threads. In static storage, which the system gives zeroed: every
// thread starts with no split point and every split point's search stacks start cleared (a helper
// reads stack entries below the four it is given), and no page of those 8 MB of stacks is touched
// before a split point uses it.
extern Worker Workers[MAX_SEARCH_THREADS];

// The pool of search threads over a table of workers: their lives, their idle loop and the booking
// of idle threads at split points.
class ThreadsManager {
 public:
  explicit ThreadsManager(Worker (&table)[MAX_SEARCH_THREADS]);

  // Starts threads 1 to 15, or as many as the system lets the engine run (thread_limit), which
  // wait until a search needs them.
  void init_threads();
  void exit_threads();  // ends them and joins them
  // Threads a search may use, the first included: those started.
  int capacity() const { return startedThreads; }

  // Keeps evaluation tables for the first `count` workers (existing ones keep their contents) and
  // deletes the others'.
  void set_table_count(int count);

  // A search of `threads` threads starts, stopped by `stop`: it sets the split rules, clears every
  // figure and each thread's history, and wakes the helpers.
  void start_search(const std::atomic<bool>& stop, int threads, int maxThreadsPerSplit, bool sleeping);
  // The search is over: the helpers go back to sleep.
  void end_search() { activeThreads = 1; }
  // Each thread's history is cleared by every search it takes part in.
  void clear_histories();
  Worker& main_worker() { return threads[0]; }
  const Worker& main_worker() const { return threads[0]; }

  // Whether thread i may help `master`: it is idle, and a thread waiting at
  // its own split point only helps threads that work for it.
  bool thread_may_join(int i, int master) const;
  bool available_thread_for(int master) const;
  // Whether sp still has moves and room for one more thread, the master
  // counting as one.
  bool may_take_helper(const SplitPoint& sp) const;
  // The open split point with the most depth left that the thread may join,
  // or null; called under the booking lock.
  SplitPoint* split_point_to_join(int threadID);
  int64_t split(Worker& master, SplitWork& work, Depth depth, SearchStack* ss);

  // The selective depth of an iteration: the deepest ply any thread reached.
  int deepest_ply() const;
  void clear_deepest_ply();
  // After searchMs of a search, writes per thread the shares of its time spent busy, idle and
  // waiting for a lock, with the split points opened and joined.
  void report_times(std::ostream& log, int searchMs) const;

  std::atomic<int> maxThreadsPerSplitPoint{5};  // read by idle threads looking for work
  std::atomic<bool> useSleepingThreads{false};
  std::atomic<int> activeThreads{1};

 private:
  // What an idle thread keeps while it waits: since when it has been idle, and workless (for its
  // figures), the rounds spun since the clock was last read, and the main thread's last poll.
  struct IdleWait;

  // The lifetime of a worker (waitSp null), or a master's work at and wait for its own split
  // point: wait for work, do it, and at the master's split point close it once no worker is left.
  void idle_loop(int threadID, SplitPoint* waitSp);
  // Sleeps or spins while the thread has nothing to do; false when the thread must exit.
  bool wait_for_work(Worker& self, SplitPoint* waitSp, IdleWait& idle);
  // The split point the thread was booked for or joined: its turn at it, then idle again.
  void work_at_split_point(Worker& self, SplitPoint* waitSp, IdleWait& idle);
  // The master closes its split point once no worker is left and nobody booked it meanwhile.
  bool close_split_point(Worker& self, SplitPoint& sp, IdleWait& idle);
  // Whether an idle thread waiting now has spun long enough and should sleep; offers to join a
  // split point now and then.
  bool spun_out(Worker& self, IdleWait& idle);
  void poll_if_due(int threadID, SplitPoint* waitSp, IdleWait& idle);

  bool workers_left(const SplitPoint& sp) const { return worker_count(sp) > 0; }
  int worker_count(const SplitPoint& sp) const;  // the master not counted
  // An idle thread's offer to help at a split point that is open and still
  // has moves, under the booking limits of split(); true if it joined.
  bool join_split_point(int threadID);
  // Whether another thread's split point may take this one: a hint read
  // without the booking lock, so that an idle thread takes it only when
  // worth trying.
  bool joinable_split_point_exists(int threadID) const;
  void wake_sleeping_thread(int i);
  // Waits on the thread's condition variable, at most a poll interval if
  // timed; true when it was woken rather than timed out.
  bool sleep(int threadID, std::unique_lock<std::mutex>& lk, bool timed);

  Worker (&threads)[MAX_SEARCH_THREADS];
  std::atomic<bool> exitRequested{false};
  std::thread systemThreads[MAX_SEARCH_THREADS];  // 1 to 15; thread 0 runs the search driver
  int startedThreads = 1;
  SpinLock splitLock;
  std::mutex sleepLock[MAX_SEARCH_THREADS];
  std::condition_variable sleepCond[MAX_SEARCH_THREADS];
};

// The engine's threads, over Workers.
extern ThreadsManager& ThreadsMgr;

#endif  // VELTRANE_THREAD_H
