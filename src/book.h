// The opening book: a Polyglot book file, read entry by entry from disk, its
// position key, and the choice of a book move by weight.
#ifndef VELTRANE_BOOK_H
#define VELTRANE_BOOK_H

#include <cstdint>
#include <fstream>
#include <string>

#include "bitboard.h"
#include "types.h"

class Position;

// One 16-byte entry, every field big-endian in the file; entries are sorted
// by key, those of one key adjacent.
//   bytes  0-7   key     book key of the position
//   bytes  8-9   move    bits 0-5 destination, 6-11 origin, 12-14 promotion
//                        (knight 1 ... queen 4); castling is king takes own rook
//   bytes 10-11  weight  relative frequency of the move, 0 = never chosen
//   bytes 12-15  learn   learning data, read and not used
struct BookEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint16_t learn[2];
};

// The Polyglot key of pos, which books are indexed by (not the engine's own key).
Key book_key(const Position& pos);

class Book {
 public:
  Book();  // closed; the random choices differ from run to run

  // Closes the open book and opens name. A file that does not exist, cannot
  // be opened or cannot be read (a folder) leaves no book open.
  void open(const std::string& name);
  void close();
  std::string file_name() const;  // the open book's name, "" when none is open

  // A legal move of pos from the book, or MOVE_NONE: the first one of the highest
  // weight, or one drawn with probability proportional to its weight.
  Move get_move(const Position& pos, bool findBestMove);

  // Why the open file is no Polyglot book, or "" when it looks like one: it must hold whole
  // entries, and the keys of a sample of them must ascend.
  std::string format_fault();

  // Index of the first entry of key, or the number of entries when key has none.
  int64_t find_key(Key key);

 private:
  bool read_entry(BookEntry& e, int64_t n);  // false, with the book closed, on a failed read

  std::ifstream file;
  std::string fileName;
  int64_t bookSize;  // whole entries in the file; bytes after the last one are ignored
  int extraBytes;    // bytes after the last whole entry
  RKISS RKiss;
};

#endif  // VELTRANE_BOOK_H
