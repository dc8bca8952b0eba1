// Worker threads, booking, and the opening and closing of split points.
#include "thread.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <type_traits>

#include "misc.h"

// Nothing to do at exit, so no worker finds its state destroyed under it.
Worker Workers[MAX_SEARCH_THREADS];
static_assert(std::is_trivially_destructible_v<Worker>, "the threads' state is never destroyed");

// Never destroyed: a fatal exit while the workers wait must not block in the
// destruction of their condition variables.
ThreadsManager& ThreadsMgr = *new ThreadsManager(Workers);

namespace {

// Milliseconds between the polls of the main thread while it waits for its workers, and between
// the wake-ups of a sleeping thread of a running search that looks for a split point to join: no
// split point wakes it when it has moves and room left.
constexpr int WaitingPollInterval = 1;

// With "Use Sleeping Threads" off, an idle thread spins before it sleeps: most
// waits for a split point are short (8 threads, one middlegame: two in three
// under 0.1 ms, nine in ten under 1 ms), and a sleeper costs a wake-up. It
// spins alone for IdleSpinTime, then offers its processor to any other thread
// that can run at every clock reading, and sleeps after YieldingSpinTime: on a
// machine with other work a spinner's processor is lost to that work.
constexpr auto IdleSpinTime = std::chrono::microseconds(100);
constexpr auto YieldingSpinTime = std::chrono::microseconds(2000);
// A yield that gave the processor away for this long shows other work waiting
// for it, this engine's other threads or another program. The thread then
// sleeps at once whenever it is idle, for the next SleepOnlyTime: with more
// threads than processors even the short spin is time taken from work.
constexpr auto BusyProcessorYield = std::chrono::microseconds(50);
constexpr auto SleepOnlyTime = std::chrono::milliseconds(100);
// The clock is read once per this many rounds of the spin.
constexpr unsigned SpinRoundsPerClockRead = 64;

}  // namespace

struct ThreadsManager::IdleWait {
  std::chrono::steady_clock::time_point idleSince = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point workless = idleSince;
  unsigned spins = 0;
  int lastPoll = get_system_time();
};

bool Worker::helper_available() const { return pool->available_thread_for(id); }

int64_t Worker::split(SplitWork& work, Depth depth, SearchStack* ss) {
  return pool->split(*this, work, depth, ss);
}

ThreadsManager::ThreadsManager(Worker (&table)[MAX_SEARCH_THREADS]) : threads(table) {
  for (int i = 0; i < MAX_SEARCH_THREADS; i++) {
    threads[i].id = i;
    threads[i].pool = this;
  }
}

bool ThreadsManager::thread_may_join(int i, int master) const {
  if (i == master || threads[i].state != THREAD_IDLE)
    return false;
  if (activeThreads == 2)
    return true;
  // A thread waiting at its own split point may only help a thread working for it.
  const Worker& t = threads[i];
  const int open = t.activeSplitPoints;
  return !open || t.splitPoints[open - 1].workers[master];
}

bool ThreadsManager::available_thread_for(int master) const {
  for (int i = 0; i < activeThreads; i++)
    if (thread_may_join(i, master))
      return true;
  return false;
}

void ThreadsManager::set_table_count(int count) {
  for (int i = 0; i < MAX_SEARCH_THREADS; i++) {
    EvalTables*& tables = threads[i].evalTables;
    if (i < count) {
      if (!tables)
        tables = new EvalTables();
    } else {
      delete tables;
      tables = nullptr;
    }
  }
}

void ThreadsManager::start_search(const std::atomic<bool>& stop, int count, int maxThreadsPerSplit,
                                  bool sleeping) {
  set_table_count(count);
  maxThreadsPerSplitPoint = maxThreadsPerSplit;
  useSleepingThreads = sleeping;
  for (int i = 0; i < count; i++) {
    threads[i].searchStop = &stop;
    threads[i].times.clear();
  }
  activeThreads = count;
  for (int i = 1; i < count; i++)
    wake_sleeping_thread(i);
}

void ThreadsManager::clear_histories() {
  for (int i = 0; i < activeThreads; i++)
    threads[i].history.clear();
}

int ThreadsManager::deepest_ply() const {
  int deepest = 0;
  for (const Worker& t : threads)
    deepest = std::max(deepest, t.selDepth.load(std::memory_order_relaxed));
  return deepest;
}

void ThreadsManager::clear_deepest_ply() {
  for (Worker& t : threads)
    t.selDepth.store(0, std::memory_order_relaxed);
}

void ThreadsManager::report_times(std::ostream& log, int searchMs) const {
  const double searchNs = std::max(1.0, searchMs * 1e6);
  // Tenths of a percent: a lock wait is seldom a whole one.
  const auto percent = [searchNs](double ns) {
    const long tenths = std::lround(1000 * ns / searchNs);
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10);
  };
  int opened = 0, joined = 0;
  for (int i = 0; i < activeThreads; i++) {
    opened += threads[i].times.splitPointsOpened;
    joined += threads[i].times.splitPointsJoined;
  }
  log << "Threads: " << activeThreads << ", split points opened " << opened << ", joined " << joined
      << "\nThread: busy% idle% split-point-lock% booking-lock%\n";
  for (int i = 0; i < activeThreads; i++) {
    const ThreadTimes& t = threads[i].times;
    // A worker is idle whenever it does not work at a split point; the main thread only while it
    // waits at one of its own.
    const double idle = double(t.nestedIdle) + (i ? std::max(0.0, searchNs - double(t.topLevelWork)) : 0.0);
    const double wait = double(t.lockWait), booking = double(t.bookingLockWait);
    log << i << ": " << percent(std::max(0.0, searchNs - idle - wait - booking)) << ' ' << percent(idle)
        << ' ' << percent(wait) << ' ' << percent(booking) << '\n';
  }
}

int ThreadsManager::worker_count(const SplitPoint& sp) const {
  int count = 0;
  for (int i = 0; i < activeThreads; i++)
    count += sp.workers[i];
  return count;
}

bool ThreadsManager::may_take_helper(const SplitPoint& sp) const {
  return sp.movesLeft.load(std::memory_order_relaxed) && !sp.stopRequest &&
         worker_count(sp) + 1 < maxThreadsPerSplitPoint;
}

bool ThreadsManager::joinable_split_point_exists(int threadID) const {
  for (int m = 0; m < activeThreads; m++) {
    const Worker& t = threads[m];
    for (int k = 0, open = m == threadID ? 0 : t.activeSplitPoints.load(); k < open; k++)
      if (may_take_helper(t.splitPoints[k]))
        return true;
  }
  return false;
}

SplitPoint* ThreadsManager::split_point_to_join(int threadID) {
  // A thread waiting at its own split point helps only below it: its own node
  // must not wait on work in another part of the tree.
  const Worker& self = threads[threadID];
  const SplitPoint* own = self.activeSplitPoints ? &self.splitPoints[self.activeSplitPoints - 1] : nullptr;
  const auto below_own = [own](const SplitPoint& sp) {
    for (const SplitPoint* p = sp.parent; p; p = p->parent)
      if (p == own)
        return true;
    return !own;
  };

  SplitPoint* best = nullptr;
  for (int m = 0; m < activeThreads; m++) {
    if (m == threadID)
      continue;
    Worker& t = threads[m];
    for (int k = 0; k < t.activeSplitPoints; k++) {
      SplitPoint& sp = t.splitPoints[k];
      if ((!best || sp.depth > best->depth) && may_take_helper(sp) && below_own(sp))
        best = &sp;
    }
  }
  return best;
}

bool ThreadsManager::join_split_point(int threadID) {
  if (!joinable_split_point_exists(threadID))
    return false;
  Worker& self = threads[threadID];
  // An idle thread never waits for the booking lock: its holder is a master opening or closing a
  // split point, or another idle thread, and the thread looks again a few spins later.
  if (!splitLock.try_lock())
    return false;
  SplitPoint* sp = self.state == THREAD_IDLE ? split_point_to_join(threadID) : nullptr;
  bool joined = false;
  if (sp) {
    // The master closes its split point once no worker is left, which it
    // checks under this lock: a thread that joins while one is left is seen.
    sp->lock.lock(self.times.lockWait);
    joined = may_take_helper(*sp) && workers_left(*sp);
    if (joined)
      sp->workers[threadID] = true;
    sp->lock.unlock();
  }
  if (joined) {
    self.times.splitPointsJoined.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(static_cast<void*>(sp->sstack[threadID]), sp->joinStack, sizeof(sp->joinStack));
    self.splitPoint = sp;
    // Only the thread itself leaves IDLE without the booking lock (closing its own split point,
    // which it is not doing now): nobody changed the state read above.
    const ThreadState was = self.state.exchange(THREAD_WORK_READY, std::memory_order_release);
    assert(was == THREAD_IDLE);
    (void)was;
  }
  splitLock.unlock();
  return joined;
}

void ThreadsManager::wake_sleeping_thread(int i) {
  std::lock_guard<std::mutex> lk(sleepLock[i]);
  sleepCond[i].notify_one();
}

bool ThreadsManager::sleep(int threadID, std::unique_lock<std::mutex>& lk, bool timed) {
  if (!timed) {
    sleepCond[threadID].wait(lk);
    return true;
  }
  return sleepCond[threadID].wait_for(lk, std::chrono::milliseconds(WaitingPollInterval)) ==
         std::cv_status::no_timeout;
}

int64_t ThreadsManager::split(Worker& mt, SplitWork& work, Depth depth, SearchStack* ss) {
  const int master = mt.id;
  splitLock.lock(mt.times.bookingLockWait);
  if (!available_thread_for(master) || mt.activeSplitPoints >= MAX_SPLIT_POINTS_PER_THREAD) {
    splitLock.unlock();
    return 0;
  }

  SplitPoint& sp = mt.splitPoints[mt.activeSplitPoints];
  mt.activeSplitPoints++;
  mt.times.splitPointsOpened.fetch_add(1, std::memory_order_relaxed);
  sp.work = &work;
  sp.parent = mt.splitPoint;
  sp.master = master;
  sp.depth = depth;
  sp.stopRequest = false;
  sp.nodes = 0;
  sp.movesLeft = true;
  std::memcpy(static_cast<void*>(sp.joinStack), ss - 1, sizeof(sp.joinStack));
  const int active = activeThreads;
  for (int i = 0; i < active; i++)
    sp.workers[i] = false;
  mt.splitPoint = &sp;

  // Book idle threads in increasing number, the master counting as one. Only
  // the booked ones are started below: a thread may join on its own as soon
  // as the lock is released. A master waiting at a split point of its own
  // may close it at any time, leaving IDLE without this lock: a compare-exchange
  // books only a thread still idle.
  bool booked[MAX_SEARCH_THREADS] = {};
  booked[master] = true;
  for (int i = 0, count = 1; i < active && count < maxThreadsPerSplitPoint; i++) {
    ThreadState idle = THREAD_IDLE;
    if (thread_may_join(i, master) && threads[i].state.compare_exchange_strong(idle, THREAD_RESERVED)) {
      threads[i].splitPoint = &sp;
      sp.workers[i] = booked[i] = true;
      count++;
    }
  }
  splitLock.unlock();

  // The state store publishes the copied stack entries and the split point.
  for (int i = 0; i < active; i++)
    if (booked[i]) {
      std::memcpy(static_cast<void*>(sp.sstack[i]), sp.joinStack, sizeof(sp.joinStack));
      const ThreadState was = threads[i].state.exchange(THREAD_WORK_READY, std::memory_order_release);
      assert(was == (i == master ? THREAD_BUSY : THREAD_RESERVED));
      (void)was;
      if (i != master)
        wake_sleeping_thread(i);  // it may have spun out its time and gone to sleep
    }

  idle_loop(master, &sp);

  splitLock.lock(mt.times.bookingLockWait);
  mt.activeSplitPoints--;
  mt.splitPoint = sp.parent;
  const int64_t nodes = sp.nodes;
  splitLock.unlock();
  return nodes;
}

bool ThreadsManager::spun_out(Worker& self, IdleWait& idle) {
  if (useSleepingThreads)
    return true;
  if (++idle.spins % SpinRoundsPerClockRead)
    return false;
  if (join_split_point(self.id))
    return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < self.sleepOnlyUntil)
    return true;
  const auto idleFor = now - idle.idleSince;
  if (idleFor >= YieldingSpinTime)
    return true;
  if (idleFor < IdleSpinTime)
    return false;
  std::this_thread::yield();
  if (std::chrono::steady_clock::now() - now < BusyProcessorYield)
    return false;
  self.sleepOnlyUntil = now + SleepOnlyTime;
  return true;
}

// The main thread waiting at its own split point still reads input and watches the clock, so a
// "stop" or the end of the time is seen while the workers finish the split point's moves.
void ThreadsManager::poll_if_due(int threadID, SplitPoint* waitSp, IdleWait& idle) {
  if (threadID != 0 || !waitSp)
    return;
  const int now = get_system_time();
  if (now - idle.lastPoll >= WaitingPollInterval) {
    idle.lastPoll = now;
    waitSp->work->poll();
  }
}

bool ThreadsManager::wait_for_work(Worker& self, SplitPoint* waitSp, IdleWait& idle) {
  if (exitRequested)
    return false;
  const int threadID = self.id;
  const bool pollsWhileWaiting = threadID == 0 && waitSp;
  // Sleep while not needed; the state test and the wake-up signal both
  // happen under sleepLock, so a wake-up cannot be lost.
  while (threadID >= activeThreads || self.state == THREAD_STARTING ||
         (self.state == THREAD_IDLE && spun_out(self, idle))) {
    std::unique_lock<std::mutex> lk(sleepLock[threadID]);
    if (self.state == THREAD_STARTING) {
      self.state = THREAD_IDLE;
      sleepCond[threadID].notify_all();  // init_threads waits for it
    }
    // The second read of the pair with a leaving worker (see the note in thread.h): the state
    // IDLE was stored before.
    if ((waitSp && !workers_left(*waitSp)) || exitRequested)
      break;
    if (threadID >= activeThreads || self.state == THREAD_IDLE) {
      // Woken, not timed out: something changed, and a new wait for work may start with a spin.
      if (sleep(threadID, lk, pollsWhileWaiting || (threadID < activeThreads && !useSleepingThreads)))
        idle.idleSince = std::chrono::steady_clock::now();
    }
    lk.unlock();
    poll_if_due(threadID, waitSp, idle);
  }
  return true;
}

void ThreadsManager::work_at_split_point(Worker& self, SplitPoint* waitSp, IdleWait& idle) {
  self.state = THREAD_BUSY;
  SplitPoint& sp = *self.splitPoint;
  // Once this thread has left, the master may reuse the split point.
  const int master = sp.master;
  const auto start = std::chrono::steady_clock::now();
  if (waitSp)
    add_elapsed(self.times.nestedIdle, idle.workless);
  sp.work->search(sp, self);
  // Back to the work it waits for, before it may be booked again.
  self.splitPoint = waitSp;
  self.state.store(THREAD_IDLE, std::memory_order_seq_cst);
  idle.idleSince = idle.workless = std::chrono::steady_clock::now();
  if (!waitSp)
    add_elapsed(self.times.topLevelWork, start);
  // The second read of the pair with a master going to sleep (see the note in thread.h): this
  // thread's worker entry was cleared before, as it left.
  if (master != self.id && threads[master].state.load(std::memory_order_seq_cst) == THREAD_IDLE)
    wake_sleeping_thread(master);
}

bool ThreadsManager::close_split_point(Worker& self, SplitPoint& sp, IdleWait& idle) {
  if (workers_left(sp))
    return false;
  // Checked again under the lock, which a joining thread holds as it enters:
  // no worker may still hold it, or have just joined, when the split point closes.
  sp.lock.lock(self.times.lockWait);
  const bool closing = !workers_left(sp);
  sp.lock.unlock();
  // A thread that booked this one first (it was idle) gets its work done before the close.
  ThreadState idleState = THREAD_IDLE;
  if (!closing || !self.state.compare_exchange_strong(idleState, THREAD_BUSY))
    return false;
  add_elapsed(self.times.nestedIdle, idle.workless);
  return true;
}

void ThreadsManager::idle_loop(int threadID, SplitPoint* waitSp) {
  Worker& self = threads[threadID];
  IdleWait idle;
  while (wait_for_work(self, waitSp, idle)) {
    if (self.state.load(std::memory_order_acquire) == THREAD_WORK_READY)
      work_at_split_point(self, waitSp, idle);
    if (waitSp && close_split_point(self, *waitSp, idle))
      return;
    poll_if_due(threadID, waitSp, idle);
  }
  self.state = THREAD_EXITED;
}

void ThreadsManager::init_threads() {
  exitRequested = false;
  activeThreads = 1;
  startedThreads = std::min(MAX_SEARCH_THREADS, thread_limit());
  threads[0].state = THREAD_BUSY;
  for (int i = 1; i < startedThreads; i++)
    threads[i].state = THREAD_STARTING;

  for (int i = 1; i < startedThreads; i++) {
    try {
      systemThreads[i] = std::thread(&ThreadsManager::idle_loop, this, i, nullptr);
    } catch (const std::system_error&) {
      std::cout << "Failed to create thread number " + std::to_string(i) + "\n";
      std::exit(EXIT_FAILURE);
    }
  }
  // All started at once, and each waited for, so that a search finds every thread in its idle loop.
  for (int i = 1; i < startedThreads; i++) {
    std::unique_lock<std::mutex> lk(sleepLock[i]);
    sleepCond[i].wait(lk, [&] { return threads[i].state != THREAD_STARTING; });
  }
}

// Every thread is told first and joined after, so that they end at the same time.
void ThreadsManager::exit_threads() {
  exitRequested = true;
  for (int i = 1; i < startedThreads; i++)
    wake_sleeping_thread(i);
  for (int i = 1; i < startedThreads; i++)
    systemThreads[i].join();
  startedThreads = 1;
}
