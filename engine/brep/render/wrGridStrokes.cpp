#include "wrGridStrokes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "KvGeExtents2d.h"
#include "KvGeHatchStrokes.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeRegionCutter.h"
#include "KvGeTolerance.h"
#include "wrDrawContext.h"
#include "wrFaceTessellator.h"
#include "wrGridLineSet.h"
#include "wrNurbSurface.h"
#include "wrSurface.h"

namespace {

constexpr double kZeroStep = 1e-10;
constexpr double kSameValue = 1e-10;
constexpr double kShortStroke = 1e-6;
constexpr double kSameStroke = 1e-6;
constexpr double kKnotMargin = 1e-4;
constexpr double kKnotTolerance = 1e-9;
constexpr KvGeTolerance kStrokeTolerance{1e-10, 1e-10};
// Knot lines of one direction; more would only mean a knot vector from hostile data.
constexpr int64_t kMostKnotLines = 100000;

struct StrokeEnds {
  KvGePoint2d start, end;
};

StrokeEnds endsOf(const KvGeLineSeg2d& s) {
  StrokeEnds e;
  s.pointAtStart(e.start);
  s.pointAtEnd(e.end);
  return e;
}

// The face's loops as closed chains of segments, with the loop of each and, for the stroke
// data, the flat loop-node index each segment leaves from. withSinglePoints: a loop of one node
// gives its closing segment of length 0.
struct Boundary {
  KvArray<KvGeLineSeg2d> segments;
  KvArray<int32_t> segmentLoop;
  KvArray<int32_t> loopTypes;
  KvArray<int32_t> segmentNode;
};

Boundary boundaryOf(const wrFaceTessellator& tessellator, bool withSinglePoints) {
  Boundary b;
  int32_t flat = 0;
  const int32_t least = withSinglePoints ? 1 : 2;
  for (int32_t li = 0; li < tessellator.loops.length(); ++li) {
    const KvArray<stNode*>& nodes = tessellator.loops[li].nodes;
    const int32_t n = nodes.length();
    b.loopTypes.pushBack(kvgeLoopExternal);
    if (n >= least) {
      for (int32_t i = 0; i < n; ++i) {
        b.segments.pushBack(KvGeLineSeg2d(nodes[i]->uv, nodes[i + 1 < n ? i + 1 : 0]->uv));
        b.segmentLoop.pushBack(li);
        b.segmentNode.pushBack(flat + i);
      }
    }
    flat += n;
  }
  return b;
}

// The stroke data name boundary segments; the end set wants the loop nodes they leave from.
void toNodeIndices(KvArray<KvGeSegmentPair>& data, const Boundary& b) {
  auto node = [&](int32_t s) {
    return s >= 0 && s < b.segmentNode.length() ? b.segmentNode[s] : -1;
  };
  for (int32_t i = 0; i < data.length(); ++i) {
    KvGeSegmentPair& p = data.writableAt(i);
    p = {node(p.lower), node(p.upper)};
  }
}

// The inside pieces of one family; direction 0: lines of constant u, 1: of constant v.
void cutFamily(const Boundary& b, KvGeHatchStrokes& family, int32_t direction,
               KvArray<KvGeLineSeg2d>& strokes, KvArray<KvGeSegmentPair>& data) {
  strokes.clear();
  data.clear();
  if (b.segments.isEmpty()) return;
  if (direction == 0)
    kvgeCutRegionByLinesX(b.segments, b.segmentLoop, b.loopTypes, family, kvgeHatchNormal, false,
                          &strokes, kStrokeTolerance, &data, nullptr, false);
  else
    kvgeCutRegionByLinesY(b.segments, b.segmentLoop, b.loopTypes, family, kvgeHatchNormal, false,
                          &strokes, kStrokeTolerance, &data, nullptr);
  toNodeIndices(data, b);
}

void appendStrokes(const Boundary& b, const KvArray<double>& values, int32_t direction,
                   KvArray<KvGeLineSeg2d>& strokes, KvArray<KvGeSegmentPair>& data) {
  if (values.isEmpty()) return;
  KvGeNonEqualStepHatchStrokes family(values);
  KvArray<KvGeLineSeg2d> more;
  KvArray<KvGeSegmentPair> moreData;
  cutFamily(b, family, direction, more, moreData);
  strokes.appendArray(more);
  data.appendArray(moreData);
}

bool finite(const KvGeExtents2d& box) {
  return std::isfinite(box.minPoint.x) && std::isfinite(box.minPoint.y) &&
         std::isfinite(box.maxPoint.x) && std::isfinite(box.maxPoint.y);
}

bool anyWithin(const KvArray<double>& values, double lo, double hi) {
  for (double v : values)
    if (v >= lo && v <= hi) return true;
  return false;
}

// Ascending, without repeats: the stroke family steps strictly upward through its positions.
void sortValues(KvArray<double>& values) {
  if (values.isEmpty()) return;
  std::sort(values.beginWritable(), values.endWritable());
  values.resize(
      int32_t(std::unique(values.beginWritable(), values.endWritable()) - values.begin()));
}

// The direction that gets the extra lines: v without extra u values, or with fewer extra v
// values than extra u values; u otherwise.
bool extraLinesAlongV(int32_t extraU, int32_t extraV) {
  return extraU == 0 || (extraV != 0 && extraV < extraU);
}

void enterDirection(wrFaceTessellator& tessellator, KvArray<KvGeLineSeg2d>& strokes,
                    KvArray<KvGeSegmentPair>& data, int32_t direction, wrGridLineSet& lines,
                    wrGridEndSet& ends) {
  wrSurfaceImpl::sortAndDedupStrokes(strokes, data, direction);
  lines.addSegments(strokes, direction);
  ends.addLineEnds(tessellator, lines, data);
}

// The kept knots with the spline subdivisions between them, less those within the margin of the
// face's box.
// limit: the largest step the surface allows between two lines (+infinity for none); a span
// gets more lines than the subdivisions when they would leave wider steps.
KvArray<double> knotLines(const KvGeKnotSequence& knots, double spacing, int32_t subdivisions,
                          double limit, double lo, double hi) {
  KvArray<double> kept;
  wrNurbSurface::minKnotSpan(knots, spacing, &kept);
  KvArray<double> values;
  if (kept.isEmpty()) return values;
  int64_t per = int64_t(subdivisions);
  const int64_t spans = kept.length() > 1 ? kept.length() - 1 : 1;
  if ((per + 1) * spans > kMostKnotLines) per = kMostKnotLines / spans - 1;
  if (per < 0) per = 0;
  values.reserve(int32_t(std::min<int64_t>(kMostKnotLines + 1, (per + 1) * spans + 1)));
  for (int32_t i = 0; i < kept.length(); ++i) {
    values.pushBack(kept[i]);
    if (i + 1 >= kept.length()) break;
    const double span = kept[i + 1] - kept[i];
    int64_t here = per;
    if (limit > 0.0 && std::isfinite(limit) && span / limit > double(here + 1)) {
      const double wanted = std::ceil(span / limit - 1e-8) - 1.0;
      const double room = double(kMostKnotLines - values.length());
      here = int64_t(std::max(double(here), std::min(wanted, room)));
    }
    const double step = span / double(here + 1);
    double v = kept[i];
    for (int64_t k = 0; k < here; ++k) {
      v += step;
      values.pushBack(v);
    }
  }
  int32_t first = 0;
  int32_t last = values.length();
  while (first < last && !(values[first] > lo + kKnotMargin))
    ++first;
  while (last > first && !(values[last - 1] < hi - kKnotMargin))
    --last;
  KvArray<double> inside;
  inside.reserve(last - first);
  for (int32_t i = first; i < last; ++i)
    inside.pushBack(values[i]);
  return inside;
}

// The first of the values nearest to m.
double nearestValue(const KvArray<double>& values, double m) {
  double best = values[0];
  for (double v : values)
    if (std::fabs(v - m) < std::fabs(best - m)) best = v;
  return best;
}

}  // namespace

bool wrStrokeLessU::operator()(int32_t a, int32_t b) const {
  const StrokeEnds p = endsOf((*strokes)[a]);
  const StrokeEnds q = endsOf((*strokes)[b]);
  if (std::fabs(p.start.x - q.start.x) > kSameValue) return p.start.x < q.start.x;
  return std::min(p.start.y, p.end.y) < std::min(q.start.y, q.end.y);
}

bool wrStrokeLessV::operator()(int32_t a, int32_t b) const {
  const StrokeEnds p = endsOf((*strokes)[a]);
  const StrokeEnds q = endsOf((*strokes)[b]);
  if (std::fabs(p.start.y - q.start.y) > kSameValue) return p.start.y < q.start.y;
  return std::min(p.start.x, p.end.x) < std::min(q.start.x, q.end.x);
}

void wrSurfaceImpl::sortAndDedupStrokes(KvArray<KvGeLineSeg2d>& strokes,
                                        KvArray<KvGeSegmentPair>& strokeData, int32_t direction) {
  const int32_t n = strokes.length();
  KvArray<int32_t> order;
  order.resize(n);
  if (n > 0) std::iota(order.beginWritable(), order.endWritable(), 0);
  // The orders compare within a tolerance, which is no strict weak order; a merge sort stays
  // within the array whatever the comparisons answer.
  if (n > 1) {
    if (direction == 0)
      std::stable_sort(order.beginWritable(), order.endWritable(), wrStrokeLessU{&strokes});
    else
      std::stable_sort(order.beginWritable(), order.endWritable(), wrStrokeLessV{&strokes});
  }
  KvArray<KvGeLineSeg2d> kept;
  KvArray<KvGeSegmentPair> keptData;
  kept.reserve(n);
  keptData.reserve(n);
  const KvGeTolerance same{kSameStroke, kSameStroke};
  StrokeEnds last;
  bool haveLast = false;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = order[k];
    const StrokeEnds e = endsOf(strokes[i]);
    if (!((e.end - e.start).length() > kShortStroke)) continue;
    if (haveLast && ((e.start.isEqualTo(last.start, same) && e.end.isEqualTo(last.end, same)) ||
                     (e.start.isEqualTo(last.end, same) && e.end.isEqualTo(last.start, same))))
      continue;
    kept.pushBack(strokes[i]);
    keptData.pushBack(i < strokeData.length() ? strokeData[i] : KvGeSegmentPair{});
    last = e;
    haveLast = true;
  }
  strokes = kept;
  strokeData = keptData;
}

void wrSurfaceImpl::addGridStrokes(wrFaceTessellator& tessellator, wrGridLineSet& uLines,
                                   wrGridLineSet& vLines, wrGridEndSet& ends) {
  const Boundary b = boundaryOf(tessellator, false);
  wrGridLines grid;
  if (subdivisionGrid(nullptr, &grid, settings))
    subdivisionGrid(&tessellator.uvExtents(), &grid, settings);
  const bool hasU =
      std::fabs(grid.uStep) > kZeroStep && std::isfinite(grid.uStep) && std::isfinite(grid.uStart);
  const bool hasV =
      std::fabs(grid.vStep) > kZeroStep && std::isfinite(grid.vStep) && std::isfinite(grid.vStart);
  KvArray<KvGeLineSeg2d> uStrokes, vStrokes;
  KvArray<KvGeSegmentPair> uData, vData;
  // The family wants a positive step; lines at base + k step are the same either way.
  if (hasU) {
    KvGeEqualStepHatchStrokes family(grid.uStart, std::fabs(grid.uStep));
    cutFamily(b, family, 0, uStrokes, uData);
  }
  if (hasV) {
    KvGeEqualStepHatchStrokes family(grid.vStart, std::fabs(grid.vStep));
    cutFamily(b, family, 1, vStrokes, vData);
  }

  KvArray<double> extraU, extraV;
  if ((hasU || hasV) && tessellator.hasCounterClockwiseLoop()) {
    for (const stLoop2d& loop : tessellator.loops) {
      if (loop.nodes.isEmpty()) continue;
      const KvGeExtents2d box = wrFaceTessellator::loopExtents(loop);
      if (!finite(box)) continue;
      if (hasV && !anyWithin(extraV, box.minPoint.y, box.maxPoint.y)) {
        const double middle = 0.5 * (box.minPoint.y + box.maxPoint.y);
        const double line =
            grid.vStart - std::floor((grid.vStart - middle) / grid.vStep) * grid.vStep;
        if (!(line >= box.minPoint.y && line <= box.maxPoint.y)) extraV.pushBack(middle);
      }
      if (hasU && !anyWithin(extraU, box.minPoint.x, box.maxPoint.x)) {
        const double middle = 0.5 * (box.minPoint.x + box.maxPoint.x);
        const double line =
            grid.uStart - std::floor((grid.uStart - middle) / grid.uStep) * grid.uStep;
        if (!(line >= box.minPoint.x && line <= box.maxPoint.x)) extraU.pushBack(middle);
      }
    }
  }
  if (!extraU.isEmpty() || !extraV.isEmpty()) {
    if (extraLinesAlongV(extraU.length(), extraV.length())) {
      sortValues(extraV);
      if (hasV) appendStrokes(b, extraV, 1, vStrokes, vData);
    } else {
      sortValues(extraU);
      if (hasU) appendStrokes(b, extraU, 0, uStrokes, uData);
    }
  }
  if (hasU) enterDirection(tessellator, uStrokes, uData, 0, uLines, ends);
  if (hasV) enterDirection(tessellator, vStrokes, vData, 1, vLines, ends);
}

void wrNurbSurface::addGridStrokes(wrFaceTessellator& tessellator, wrGridLineSet& uLines,
                                   wrGridLineSet& vLines, wrGridEndSet& ends) {
  const Boundary b = boundaryOf(tessellator, true);
  // The knot spacings are settled with the shaded steps.
  maxStepU(false, settings);
  const wrDrawContext* context = drawContext();
  const int32_t subdivisions = context ? int32_t(context->splineSubdivisions) : 0;
  KvGeKnotSequence knotsU(kKnotTolerance), knotsV(kKnotTolerance);
  surface()->getKnotsInU(knotsU);
  surface()->getKnotsInV(knotsV);
  const auto spacing = [&](double s) { return std::fabs(s - unsetSpacing) <= kZeroStep ? 0.0 : s; };
  const KvGeExtents2d box = tessellator.uvExtents();
  double limitU = 0.0, limitV = 0.0;
  if (context && !context->viewDependent) surfaceLimitSteps(&limitU, &limitV);
  const KvArray<double> uValues = knotLines(knotsU, spacing(knotSpacingU), subdivisions, limitU,
                                            box.minPoint.x, box.maxPoint.x);
  const KvArray<double> vValues = knotLines(knotsV, spacing(knotSpacingV), subdivisions, limitV,
                                            box.minPoint.y, box.maxPoint.y);

  KvArray<KvGeLineSeg2d> uStrokes, vStrokes;
  KvArray<KvGeSegmentPair> uData, vData;
  if (!uValues.isEmpty()) appendStrokes(b, uValues, 0, uStrokes, uData);
  if (!vValues.isEmpty()) appendStrokes(b, vValues, 1, vStrokes, vData);

  KvArray<double> extraU, extraV;
  if (tessellator.hasCounterClockwiseLoop()) {
    for (const stLoop2d& loop : tessellator.loops) {
      if (loop.nodes.isEmpty()) continue;
      const KvGeExtents2d own = wrFaceTessellator::loopExtents(loop);
      if (!finite(own)) continue;
      const double b0 = own.minPoint.y, b1 = own.maxPoint.y;
      const double mv = 0.5 * (b0 + b1);
      if (!anyWithin(extraV, b0, b1) && !(!vValues.isEmpty() && nearestValue(vValues, mv) >= b0 &&
                                          nearestValue(vValues, mv) <= b1))
        extraV.pushBack(mv);
      const double a0 = own.minPoint.x, a1 = own.maxPoint.x;
      const double mu = 0.5 * (a0 + a1);
      if (!anyWithin(extraU, a0, a1) && !(!uValues.isEmpty() && nearestValue(uValues, mu) >= a0 &&
                                          nearestValue(uValues, mu) <= a1))
        extraU.pushBack(mu);
    }
  }
  // The stroke family steps strictly upward through its positions, so the collected values go
  // in sorted.
  if (!extraU.isEmpty() || !extraV.isEmpty()) {
    if (extraLinesAlongV(extraU.length(), extraV.length())) {
      sortValues(extraV);
      appendStrokes(b, extraV, 1, vStrokes, vData);
    } else {
      sortValues(extraU);
      appendStrokes(b, extraU, 0, uStrokes, uData);
    }
  }
  if (!uValues.isEmpty()) enterDirection(tessellator, uStrokes, uData, 0, uLines, ends);
  if (!vValues.isEmpty()) enterDirection(tessellator, vStrokes, vData, 1, vLines, ends);
}

void wrUnkSurface::addGridStrokes(wrFaceTessellator& tessellator, wrGridLineSet& uLines,
                                  wrGridLineSet& vLines, wrGridEndSet& ends) {
  wrSurfaceImpl::addGridStrokes(tessellator, uLines, vLines, ends);
}
