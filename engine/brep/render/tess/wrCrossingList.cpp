#include "wrCrossingList.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCrossingPlaceTol = 1e-10;

bool samePlace(const stCrossing& a, const stCrossing& b) {
  return std::fabs(b.position - a.position) <= kCrossingPlaceTol;
}

}  // namespace

wrCrossingList::wrCrossingList(int32_t base) : idBase(base) { crossings.setGrowLength(-100); }

void wrCrossingList::setLine(double value) {
  present = true;
  line = value;
}

void wrCrossingList::markLoopStart() { loopStart = crossings.length(); }

int32_t wrCrossingList::add(double position, int32_t side, int32_t loopIndex, int32_t nodeRef,
                            stNode* node) {
  stCrossing c;
  c.position = position;
  c.side = side;
  c.loopIndex = loopIndex;
  c.nodeRef = nodeRef;
  c.id = idBase + counter;
  c.used = false;
  c.node = node;
  crossings.pushBack(c);
  ++counter;
  return c.id;
}

void wrCrossingList::flipSidesFrom(int32_t index) {
  for (int32_t i = std::max(index, 0); i < crossings.length(); ++i) {
    stCrossing& c = crossings.writableAt(i);
    if (c.side == stCrossing::kExit)
      c.side = stCrossing::kEntry;
    else if (c.side == stCrossing::kEntry)
      c.side = stCrossing::kExit;
  }
}

stCrossing* wrCrossingList::first() {
  return crossings.isEmpty() ? nullptr : &crossings.writableAt(0);
}

stCrossing* wrCrossingList::last() { return &crossings.writableAt(crossings.length() - 1); }

stCrossing* wrCrossingList::firstFreeCrossing() {
  for (int32_t i = 0; i < crossings.length(); ++i) {
    const stCrossing& c = crossings[i];
    if (!c.used && c.loopIndex != -1) return &crossings.writableAt(i);
  }
  return nullptr;
}

stCrossing* wrCrossingList::partnerOf(int32_t id) {
  const int32_t n = crossings.length();
  for (int32_t i = 0; i < n; ++i) {
    if (crossings[i].id != id) continue;
    stCrossing& c = crossings.writableAt(i);
    c.used = true;
    if (c.side != stCrossing::kExit) {
      if (i + 1 < n && crossings[i + 1].side == stCrossing::kExit)
        return &crossings.writableAt(i + 1);
      return nullptr;
    }
    if (i > 0 && crossings[i - 1].side == stCrossing::kEntry) return &crossings.writableAt(i - 1);
    return nullptr;
  }
  return nullptr;
}

void wrCrossingList::sort() {
  if (crossings.length() < 2) return;
  // The order within 1e-10 is no strict weak order (places a little apart chain), which the
  // standard sort must not be handed: sort by exact place, entries first at one place, then move
  // every entry before an exit next to it within 1e-10. Such a swap never passes a crossing
  // that lies clearly before or after, and each removes one exit-entry inversion, so a pass per
  // crossing ends it. Places that are no number go last as they stand.
  stCrossing* begin = crossings.beginWritable();
  stCrossing* end = crossings.endWritable();
  stCrossing* finite = std::stable_partition(
      begin, end, [](const stCrossing& c) { return std::isfinite(c.position); });
  std::sort(begin, finite, [](const stCrossing& a, const stCrossing& b) {
    if (a.position != b.position) return a.position < b.position;
    return a.side == stCrossing::kEntry && b.side == stCrossing::kExit;
  });
  const int64_t count = finite - begin;
  for (int64_t pass = 0; pass < count; ++pass) {
    bool swapped = false;
    for (stCrossing* c = begin; c + 1 < finite; ++c) {
      if (c->side == stCrossing::kExit && c[1].side == stCrossing::kEntry && samePlace(*c, c[1])) {
        std::swap(*c, c[1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void wrCrossingList::sortAndPair() {
  sort();
  int32_t expected = stCrossing::kEntry;
  const int32_t n = crossings.length();
  for (int32_t i = 0; i < n; ++i) {
    stCrossing& c = crossings.writableAt(i);
    if (c.side != expected) {
      if (i + 1 < n && samePlace(c, crossings[i + 1])) {
        c.side = expected;
        crossings.writableAt(i + 1).side = -expected;
        ++i;
        continue;
      }
      // Two of one side at one place with nothing after them at that place: the second turns,
      // the first having been what the alternation expected. Continuing from its own side
      // instead would leave two entries at one place unpaired, which no loop can cross.
      if (i > 0 && samePlace(crossings[i - 1], c) && crossings[i - 1].side == -expected) {
        c.side = expected;
      } else {
        expected = c.side;
      }
    }
    expected = -expected;
  }
}

bool wrCrossingList::sortedEndsWithExit() {
  sort();
  return !crossings.isEmpty() && crossings.last().side == stCrossing::kExit;
}

bool wrCrossingList::sortedStartsWithEntry() {
  sort();
  return !crossings.isEmpty() && crossings.first().side == stCrossing::kEntry;
}
