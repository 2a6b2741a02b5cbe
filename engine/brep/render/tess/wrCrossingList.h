// The places where a face's parameter-space loops leave or enter the parameter domain through
// one of its four boundary lines, sorted along the line, so that loop pieces can be joined by
// walking from an entry to the matching exit.
#ifndef WR_CROSSING_LIST_H
#define WR_CROSSING_LIST_H

#include <cstdint>

#include "KvArray.h"

struct stNode;

struct stCrossing {
  static constexpr int32_t kEntry = 1;
  static constexpr int32_t kExit = -1;

  // Along the line: v on a u line, u on a v line.
  double position = 0.0;
  // kEntry or kExit; the side operations leave any other value alone.
  int32_t side = kEntry;
  // -1 for a crossing of no loop (a domain corner).
  int32_t loopIndex = -1;
  // n: the loop is followed forward from node n; ~n: backward from node n; -1 for a corner.
  int32_t nodeRef = -1;
  // The list's id base plus its running number when it was added.
  int32_t id = 0;
  // Stepped from.
  bool used = false;
  stNode* node = nullptr;
};

class wrCrossingList {
 public:
  explicit wrCrossingList(int32_t idBase);

  void setLine(double value);
  // The crossings added from now on belong to the next loop.
  void markLoopStart();
  bool isEmpty() const { return crossings.isEmpty(); }
  // Returns the new crossing's id.
  int32_t add(double position, int32_t side, int32_t loopIndex, int32_t nodeRef, stNode* node);
  // Entries become exits and exits entries from index to the end.
  void flipSidesFrom(int32_t index);
  // Null when empty.
  stCrossing* first();
  // KvError eInvalidIndex when empty.
  stCrossing* last();
  // The first crossing not yet used that belongs to a loop; null when none is left.
  stCrossing* firstFreeCrossing();
  // Marks the crossing with the id used and returns its partner in the sorted line: the next
  // crossing for an entry when that is an exit, the previous one for an exit when that is an
  // entry; null otherwise or for an unknown id.
  stCrossing* partnerOf(int32_t id);
  // Sorts, then makes the sides alternate from an entry where two crossings at one place came
  // the wrong way round.
  void sortAndPair();
  // Both sort first; false for an empty list. Sorted: along the line, and an entry before an
  // exit at one place within 1e-10.
  bool sortedEndsWithExit();
  bool sortedStartsWithEntry();

  // The domain is bounded in this line's direction.
  bool present = false;
  double line = 0.0;
  // The running number of the next crossing.
  int32_t counter = 0;
  int32_t idBase = 0;
  // Crossings before the current loop's.
  int32_t loopStart = 0;
  KvArray<stCrossing> crossings;

 private:
  void sort();
};

#endif  // WR_CROSSING_LIST_H
