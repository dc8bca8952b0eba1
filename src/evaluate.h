// Static evaluation and the per-thread evaluation tables.
#ifndef VELTRANE_EVALUATE_H
#define VELTRANE_EVALUATE_H

// Keeps a pawn and a material table for each of the first `threads` thread
// slots (existing tables keep their contents) and deletes the others.
void init_eval(int threads);

// Deletes every thread's tables.
void quit_eval();

#endif  // VELTRANE_EVALUATE_H
