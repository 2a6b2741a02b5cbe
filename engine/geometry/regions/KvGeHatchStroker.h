// Strokes the line families of a hatch pattern across a region bounded by 2-D segments.
#ifndef KV_GE_HATCH_STROKER_H
#define KV_GE_HATCH_STROKER_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvHatchPatternLine.h"

class KvGeCurve2d;

// Receives the dashes of the stroker. The two notifications are for receivers that track the
// stroking; the stroker sends the tolerance through the second one before the first dash.
class KvGeHatchDashTaker {
 public:
  virtual ~KvGeHatchDashTaker() = default;
  // A dash from start to end in the boundary's coordinates (a dot has equal ends); false stops.
  virtual bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) = 0;
  virtual void notifyValue(int32_t) {}
  virtual void notifyDouble(double) {}
  // The shortest dash of the whole pattern (0 without one), told once before any piece.
  virtual void setShortestDash(double) {}
  // Told before each family's pieces: whether the family is dashed.
  virtual void setHasDashes(bool) {}
};

// Every family of lines strokes the region that the boundary encloses (even-odd over all its
// segments; curves other than line segments take no part, callers sample them first). Answers
// the number of dashes handed over; stops at maxDashes, and also once the lines of one family
// outnumber maxDashes, so that a pattern far too fine for its region cannot run away.
int64_t kvgeStrokeHatchLines(const KvArray<KvHatchPatternLine>& lines,
                             const KvArray<KvGeCurve2d*>& boundary, double tolerance,
                             int64_t maxDashes, KvGeHatchDashTaker& taker);

#endif  // KV_GE_HATCH_STROKER_H
