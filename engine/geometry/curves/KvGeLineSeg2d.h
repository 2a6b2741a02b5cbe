#ifndef KV_GE_LINE_SEG2D_H
#define KV_GE_LINE_SEG2D_H

#include "KvGeLine2d.h"

class KvGeLineSeg2dImpl;

// The segment between two parameters; made from two points it runs from the first (parameter 0)
// to the second (parameter 1).
class KvGeLineSeg2d : public KvGeLinearEnt2d {
 public:
  // From the origin to (1, 0), parameters 0 to 1.
  KvGeLineSeg2d();
  KvGeLineSeg2d(const KvGeLineSeg2d& other);
  KvGeLineSeg2d(const KvGePoint2d& start, const KvGePoint2d& end);
  // Over [0, 1] of origin + t * direction.
  KvGeLineSeg2d(const KvGePoint2d& origin, const KvGeVector2d& direction);

  KvGePoint2d& pointAtStart(KvGePoint2d& point) const;
  KvGePoint2d& pointAtEnd(KvGePoint2d& point) const;
  // Both ends at once, the very points pointAtStart and pointAtEnd give, for readers of many
  // segments.
  void endPoints(KvGePoint2d& start, KvGePoint2d& end) const;
  // Base point = start, direction = end - start, the range 0 to 1 again.
  KvGeLineSeg2d& set(const KvGePoint2d& start, const KvGePoint2d& end);

  // Between two segments the data are copied into the implementation object already held;
  // otherwise as the generic assignment.
  KvGeLineSeg2d& operator=(const KvGeLineSeg2d& other);

 private:
  KvGeLineSeg2dImpl& segmentImpl() const;
};

#endif  // KV_GE_LINE_SEG2D_H
