// Worker threads, booking, and the opening and closing of split points.
#include "thread.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "misc.h"
#include "position.h"
#include "timeman.h"

// Never destroyed: a fatal exit while the workers wait must not block in the
// destruction of their condition variables. Value-initialised, so every thread
// starts with no split point and every split point's search stacks start
// cleared: a helper reads stack entries below the four it is given.
ThreadsManager& ThreadsMgr = *new ThreadsManager();

namespace {

// Milliseconds between the polls of the main thread while it waits for its workers.
constexpr int WaitingPollInterval = 1;

void* init_thread(void* arg) {
  ThreadsMgr.idle_loop(*static_cast<int*>(arg), nullptr);
  return nullptr;
}

}  // namespace

bool ThreadsManager::thread_may_join(int i, int master) const {
  if (i == master || threads[i].state != THREAD_IDLE)
    return false;
  if (active_threads == 2)
    return true;
  // A thread waiting at its own split point may only help a thread working for it.
  const SearchThread& t = threads[i];
  const int open = t.active_split_points;
  return !open || t.split_points[open - 1].workers[master];
}

bool ThreadsManager::available_thread_for(int master) const {
  for (int i = 0; i < active_threads; i++)
    if (thread_may_join(i, master))
      return true;
  return false;
}

bool ThreadsManager::split_chain_stopped(int threadID) const {
  for (const SplitPoint* sp = threads[threadID].split_point; sp; sp = sp->parent)
    if (sp->stop_request)
      return true;
  return false;
}

bool ThreadsManager::workers_left(const SplitPoint& sp) const {
  for (int i = 0; i < active_threads; i++)
    if (sp.workers[i])
      return true;
  return false;
}

void ThreadsManager::wake_sleeping_thread(int i) {
  std::lock_guard<std::mutex> lk(sleep_lock[i]);
  sleep_cond[i].notify_one();
}

template <bool Fake>
void ThreadsManager::split(Position& pos, SearchStack* ss, int ply, Value* alpha, Value beta,
                           Value* bestValue, Depth depth, Move threatMove, bool mateThreat, int moveCount,
                           MovePicker* mp, bool pvNode) {
  const int master = pos.thread();
  SearchThread& mt = threads[master];

  split_lock.lock();
  if (!available_thread_for(master) || mt.active_split_points >= MAX_SPLIT_POINTS_PER_THREAD) {
    split_lock.unlock();
    return;
  }

  SplitPoint& sp = mt.split_points[mt.active_split_points];
  mt.active_split_points++;
  sp.parent = mt.split_point;
  sp.master = master;
  sp.stop_request = false;
  sp.ply = ply;
  sp.depth = depth;
  sp.threat_move = threatMove;
  sp.mate_threat = mateThreat;
  sp.beta = beta;
  sp.pv_node = pvNode;
  sp.mp = mp;
  sp.alpha = *alpha;
  sp.best_value = *bestValue;
  sp.move_count = moveCount;
  sp.pos = &pos;
  sp.nodes = 0;
  sp.parent_sstack = ss;
  const int active = active_threads;
  for (int i = 0; i < active; i++)
    sp.workers[i] = false;
  mt.split_point = &sp;

  // Book idle threads in increasing number, the master counting as one.
  for (int i = 0, count = 1; i < active && count < max_threads_per_split_point; i++)
    if (thread_may_join(i, master)) {
      threads[i].state = THREAD_RESERVED;
      threads[i].split_point = &sp;
      sp.workers[i] = true;
      count++;
    }
  split_lock.unlock();

  // The state store publishes the copied stack entries and the split point.
  for (int i = 0; i < active; i++)
    if (i == master || sp.workers[i]) {
      std::memcpy(static_cast<void*>(sp.sstack[i]), ss - 1, 4 * sizeof(SearchStack));
      threads[i].state.store(THREAD_WORK_READY, std::memory_order_release);
      if (use_sleeping_threads && i != master)
        wake_sleeping_thread(i);
    }

  idle_loop(master, &sp);

  split_lock.lock();
  *alpha = sp.alpha;
  *bestValue = sp.best_value;
  mt.active_split_points--;
  mt.split_point = sp.parent;
  pos.set_nodes_searched(pos.nodes_searched() + sp.nodes);
  split_lock.unlock();
}

template void ThreadsManager::split<false>(Position&, SearchStack*, int, Value*, Value, Value*, Depth, Move,
                                           bool, int, MovePicker*, bool);

void ThreadsManager::idle_loop(int threadID, SplitPoint* waitSp) {
  SearchThread& self = threads[threadID];
  // The main thread waiting at its own split point still reads input and watches the clock, so a
  // "stop" or the end of the time is seen while the workers finish the split point's moves.
  const bool pollsWhileWaiting = threadID == 0 && waitSp;
  int lastPoll = get_system_time();
  const auto poll_if_due = [&] {
    if (!pollsWhileWaiting)
      return;
    const int now = get_system_time();
    if (now - lastPoll >= WaitingPollInterval) {
      lastPoll = now;
      poll(*waitSp->pos);
    }
  };

  while (true) {
    if (exit_requested) {
      self.state = THREAD_EXITED;
      return;
    }

    // Sleep while not needed; the state test and the wake-up signal both
    // happen under sleep_lock, so a wake-up cannot be lost.
    while (threadID >= active_threads || self.state == THREAD_STARTING ||
           (use_sleeping_threads && self.state == THREAD_IDLE)) {
      if (self.state == THREAD_STARTING)
        self.state = THREAD_IDLE;
      std::unique_lock<std::mutex> lk(sleep_lock[threadID]);
      if ((waitSp && !workers_left(*waitSp)) || exit_requested)
        break;
      if (threadID >= active_threads || self.state == THREAD_IDLE) {
        if (pollsWhileWaiting)
          sleep_cond[threadID].wait_for(lk, std::chrono::milliseconds(WaitingPollInterval));
        else
          sleep_cond[threadID].wait(lk);
      }
      lk.unlock();
      poll_if_due();
    }

    if (self.state.load(std::memory_order_acquire) == THREAD_WORK_READY) {
      self.state = THREAD_BUSY;
      SplitPoint& sp = *self.split_point;
      // Once this thread has left, the master may reuse the split point.
      const int master = sp.master;
      search_split_point(sp, threadID);
      self.state = THREAD_IDLE;
      if (use_sleeping_threads && master != threadID && threads[master].state == THREAD_IDLE)
        wake_sleeping_thread(master);
    }

    if (waitSp && !workers_left(*waitSp)) {
      // No worker may still hold the lock when the split point closes.
      waitSp->lock.lock();
      waitSp->lock.unlock();
      self.state = THREAD_BUSY;
      return;
    }
    poll_if_due();
  }
}

void init_threads() {
  ThreadsMgr.exit_requested = false;
  ThreadsMgr.active_threads = 1;
  ThreadsMgr.threads[0].state = THREAD_BUSY;
  for (int i = 1; i < MAX_SEARCH_THREADS; i++)
    ThreadsMgr.threads[i].state = THREAD_STARTING;

  for (int i = 1; i < MAX_SEARCH_THREADS; i++) {
    int number = i;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, init_thread, &number) != 0) {
      std::cout << "Failed to create thread number " + std::to_string(i) + "\n";
      std::exit(EXIT_FAILURE);
    }
    pthread_detach(thread);
    // The thread reads its number before it leaves THREAD_STARTING.
    while (ThreadsMgr.threads[i].state == THREAD_STARTING) {
    }
  }
}

void exit_threads() {
  ThreadsMgr.exit_requested = true;
  for (int i = 1; i < MAX_SEARCH_THREADS; i++) {
    ThreadsMgr.wake_sleeping_thread(i);
    while (ThreadsMgr.threads[i].state != THREAD_EXITED) {
    }
  }
}
