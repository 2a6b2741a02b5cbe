#include "KvGeHatchStroker.h"

#include <algorithm>
#include <limits>

#include "KvGeEntityKind.h"
#include "KvGeHatchLines.h"
#include "KvGeLineSeg2d.h"

namespace {

// Counts what it passes on and refuses once the count is reached.
class CountingTaker : public KvGeHatchDashTaker {
 public:
  CountingTaker(KvGeHatchDashTaker& target, int64_t most) : target_(target), most_(most) {}
  bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) override {
    if (emitted >= most_) return false;
    ++emitted;
    return target_.addDash(start, end) && emitted < most_;
  }
  void setShortestDash(double length) override { target_.setShortestDash(length); }
  void setHasDashes(bool dashed) override { target_.setHasDashes(dashed); }
  int64_t emitted = 0;

 private:
  KvGeHatchDashTaker& target_;
  int64_t most_;
};

}  // namespace

int64_t kvgeStrokeHatchLines(const KvArray<KvHatchPatternLine>& lines,
                             const KvArray<KvGeCurve2d*>& boundary, double tolerance,
                             int64_t maxDashes, KvGeHatchDashTaker& taker) {
  KvGeHatchBoundary b;
  b.loopFlags.push_back(0);
  for (const KvGeCurve2d* curve : boundary) {
    if (!curve || !curve->isOfKind(kLineSeg2d)) continue;
    const auto* seg = static_cast<const KvGeLineSeg2d*>(curve);
    KvGeHatchSegment s;
    seg->pointAtStart(s.start);
    seg->pointAtEnd(s.end);
    b.segments.push_back(s);
    b.loopOfSegment.push_back(0);
  }
  taker.notifyDouble(tolerance);
  if (b.segments.empty() || maxDashes <= 0) return 0;
  CountingTaker counting(taker, maxDashes);
  // The line limit keeps a family of more lines than dashes allowed from being laid at all.
  const uint32_t lineLimit =
      uint32_t(std::min<int64_t>(maxDashes / 10 + 1, std::numeric_limits<uint32_t>::max()));
  kvgeGenerateHatchLines(lines, b, kvgeHatchNormal, lineLimit, counting, false);
  return counting.emitted;
}
