#include "KvGeRegionCutter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KvError.h"
#include "KvGeHatchStrokes.h"
#include "KvGeSwLnEventCatcherImpl.h"

namespace {

enum class Role { kPassed, kTextBox, kParity, kIgnored };

Role roleOf(int32_t style, int32_t f, bool skipFlag) {
  switch (style) {
    case kvgeHatchNormal:
      if (skipFlag && (f & (kvgeLoopSkipped32 | kvgeLoopSkipped256))) return Role::kPassed;
      return (f & kvgeLoopTextBox) ? Role::kTextBox : Role::kParity;
    case kvgeHatchOuter:
      if (skipFlag && (f & kvgeLoopSkipped32)) return Role::kPassed;
      if (!(f & (kvgeLoopExternal | kvgeLoopOutermost))) return Role::kIgnored;
      return (f & kvgeLoopTextBox) ? Role::kTextBox : Role::kParity;
    case kvgeHatchIgnore: {
      if (skipFlag && (f & kvgeLoopSkipped32)) return Role::kPassed;
      const int32_t m = f & (kvgeLoopExternal | kvgeLoopTextBox | kvgeLoopOutermost);
      if (m == (kvgeLoopExternal | kvgeLoopTextBox)) return Role::kTextBox;
      if (m == kvgeLoopExternal || m == (kvgeLoopExternal | kvgeLoopOutermost)) return Role::kParity;
      return Role::kIgnored;
    }
    default:
      return Role::kIgnored;
  }
}

void spansOf(int32_t style, const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
             KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
             const KvArray<int32_t>& loopTypes, bool skipFlag) {
  spans.clear();
  if (style < kvgeHatchNormal || style > kvgeHatchIgnore) return;
  bool inside = false;
  int32_t start = -1;
  std::vector<int32_t> openBoxes;
  const int32_t n = status.size();
  // A vertex touching the line from one side puts a third entry between a span's two: the
  // middle one of an odd count is passed over.
  const int32_t passedParity = !skipFlag && n % 2 == 1 ? n / 2 : -1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t e = status.at(k);
    const int32_t loop = segmentLoopOfRecord.checkedAt(e);
    const int32_t f = loopTypes.checkedAt(loop);
    const Role role = roleOf(style, f, skipFlag);
    if (role == Role::kParity) {
      if (k == passedParity) continue;
      if (!inside || !openBoxes.empty()) {
        if (hiddenEdges && !openBoxes.empty()) hiddenEdges->pushBack(e);
        inside = !inside;
        start = e;
      } else {
        spans.pushBack({start, e});
        inside = false;
        start = e;
      }
    } else if (role == Role::kTextBox) {
      const auto it = std::find(openBoxes.begin(), openBoxes.end(), loop);
      if (it != openBoxes.end()) {
        *it = openBoxes.back();
        openBoxes.pop_back();
        if (openBoxes.empty()) start = e;
      } else {
        const bool noneOpen = openBoxes.empty();
        openBoxes.push_back(loop);
        if (noneOpen && inside) spans.pushBack({start, e});
      }
    }
  }
}

struct SweepInput {
  KvArray<KvGeSwLnSegment> records;
  KvArray<int32_t> loopOfRecord;
  KvArray<int32_t> sourceIndex;
  std::vector<KvGeSwLnVerticalPiece> pieces;
};

// Every boundary segment in the sweep frame, left end first; segments too short along the sweep
// axis get no record (the fill keeps them as vertical pieces of its boundary).
void buildSweepSegments(std::span<const KvGeHatchSegment> segments, std::span<const int32_t> segmentLoop,
                        bool alongY, bool keepSource, bool fillMode, double t1, SweepInput& in) {
  const int32_t n = int32_t(segments.size());
  in.records.setGrowLength(-100);
  in.loopOfRecord.setGrowLength(-100);
  // At most one record per segment.
  in.records.reserve(n);
  in.loopOfRecord.reserve(n);
  if (keepSource) in.sourceIndex.reserve(n);
  bool carryPending = false;
  double carry = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d a = segments[size_t(i)].start, b = segments[size_t(i)].end;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
      throw KvError(eInvalidInput, "A boundary segment has a coordinate that is not finite");
    double sa = alongY ? a.y : a.x, oa = alongY ? a.x : a.y;
    double sb = alongY ? b.y : b.x, ob = alongY ? b.x : b.y;
    const double startS = sa, endS = sb;
    const int32_t loop = segmentLoop[size_t(i)];
    if (carryPending) {
      carryPending = false;
      if (std::fabs(sa - carry) < t1) sa = carry;
    }
    if (sb < sa) {
      std::swap(sa, sb);
      std::swap(oa, ob);
    }
    if (sb - sa >= t1) {
      KvGeSwLnSegment r;
      r.x0 = sa;
      r.y0 = oa;
      r.x1 = sb;
      r.y1 = ob;
      r.slope = sb == sa ? KvGeSwLnSegment::kVertical : (ob - oa) / (sb - sa);
      in.records.pushBack(r);
      in.loopOfRecord.pushBack(loop);
      if (keepSource) in.sourceIndex.pushBack(i);
      continue;
    }
    const bool nextSameLoop = i + 1 < n && segmentLoop[size_t(i + 1)] == loop;
    const bool previousSameLoop = i > 0 && segmentLoop[size_t(i - 1)] == loop;
    if (sa == sb) {
      if (fillMode) in.pieces.push_back({sa, oa, ob});
    } else if (in.records.isEmpty() && nextSameLoop) {
      carryPending = true;
      carry = startS;
    } else if (previousSameLoop && !in.records.isEmpty() &&
               std::fabs(in.records.last().x1 - endS) < t1) {
      in.records.lastWritable().x1 = endS;
      // The piece covers what the dropped segment itself spans across the sweep axis.
      if (fillMode) in.pieces.push_back({endS, oa, ob});
    } else if (fillMode) {
      in.pieces.push_back({(sa + sb) / 2.0, oa, ob});
    }
  }
}

}  // namespace

void kvgeStyleSpans(int32_t style, const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                    KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                    const KvArray<int32_t>& loopTypes, bool skipFlag) {
  spansOf(style, status, spans, hiddenEdges, segmentLoopOfRecord, loopTypes, skipFlag);
}

void kvgeSpansNormal(const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                     KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                     const KvArray<int32_t>& loopTypes, bool skipFlag) {
  spansOf(kvgeHatchNormal, status, spans, hiddenEdges, segmentLoopOfRecord, loopTypes, skipFlag);
}

void kvgeSpansOuter(const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                    KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                    const KvArray<int32_t>& loopTypes, bool skipFlag) {
  spansOf(kvgeHatchOuter, status, spans, hiddenEdges, segmentLoopOfRecord, loopTypes, skipFlag);
}

void kvgeSpansIgnore(const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                     KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                     const KvArray<int32_t>& loopTypes, bool skipFlag) {
  spansOf(kvgeHatchIgnore, status, spans, hiddenEdges, segmentLoopOfRecord, loopTypes, skipFlag);
}

void KvGeSwLnEventCatcherImpl::onEvent(const KvGePoint2d& point, const KvGeSwLnStatus& status,
                                       const KvGeSwLnEvent&, const KvGeSwLnEventQueue& queue) {
  if (firstEvent) {
    previousSpans.clear();
    std::fill(openStart.begin(), openStart.end(), std::numeric_limits<double>::quiet_NaN());
  } else if (fillMode) {
    kvgeFillSlab(*this, status, point.x, queue);
  } else {
    cutSlabByStrokes(previousX, point.x, status);
  }
  firstEvent = false;
  previousX = point.x;
}

void KvGeSwLnEventCatcherImpl::cutSlabByStrokes(double a, double b, const KvGeSwLnStatus& status) {
  const double t1 = tolerance.t1;
  const double inf = std::numeric_limits<double>::infinity();
  // The slab ends are event abscissas with their rounding: a line a few units in the last place
  // off an end must still fall into one of the two slabs beside it, so the small margins scale
  // with the abscissas (8e-16, a few units in the last place, and 1e-15 at unit size), and the
  // first line is looked for from just before the slab.
  const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  const double tiny = 8e-16 * scale, onEnd = std::max(1e-15, tiny);
  double p = strokes->firstPosition(a - tiny);
  if (!(p < b - tiny)) return;
  const double e = closedSlabs ? t1 : 0.0;
  if (p + e + tiny < a) return;
  kvgeStyleSpans(style, status, spans, nullptr, *segmentLoopOfRecord, *loopTypes, false);
  if (spans.isEmpty()) return;
  // The line was emitted already, at the previous slab's end.
  if (!alongY && !closedSlabs && madePiece && p - (0.0 + lastPieceX) < t1)
    p = strokes->nextPosition(p);
  const KvArray<KvGeSwLnSegment>& seg = *sweepSegments;
  for (const KvGeSwLnSpan& span : spans) {
    double q = p;
    bool halfOpen = false;
    if (!closedSlabs && std::fabs(q - a) > onEnd)
      halfOpen = true;
    else if (!closedSlabs)
      closedSlabs = true;
    const KvGeSwLnSegment& L = seg[span.lower];
    const KvGeSwLnSegment& U = seg[span.upper];
    while (q < inf && (halfOpen ? q < b - tiny : q <= b + t1 + tiny)) {
      const double yL = L.yAt(q), yU = U.yAt(q);
      if (yL < yU && yU - yL > t1) {
        if (alongY)
          outSegments->push_back({KvGePoint2d(yL, q), KvGePoint2d(yU, q)});
        else
          outSegments->push_back({KvGePoint2d(q, yL), KvGePoint2d(q, yU)});
        madePiece = true;
        lastPieceX = q;
        if (outPairs) outPairs->pushBack({(*sourceIndex)[span.lower], (*sourceIndex)[span.upper]});
        if (pieceTaker && outSegments->size() >= takeAt) handPieces();
      }
      const double next = strokes->nextPosition(q);
      // A step lost in the magnitude of q would never leave the slab.
      if (!(next > q)) break;
      q = next;
    }
  }
}

void KvGeSwLnEventCatcherImpl::handPieces() {
  pieceTaker->take(*outSegments);
  // The few pieces a taker leaves fit into the batch; many left wait until they are twice as
  // many, so that a long wait costs a bounded amount of work per piece.
  takeAt = std::max(kvgeHatchPieceBatch, 2 * outSegments->size());
}

void kvgeCutRegionByLines(std::span<const KvGeHatchSegment> segments,
                          std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                          KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                          std::vector<KvGeHatchSegment>* outSegments,
                          const KvGeTolerance& tolerance, KvArray<KvGeSegmentPair>* outPairs,
                          KvGeHatchFillShell* shell, bool alongY, bool closedSlabs,
                          KvGeHatchPieceTaker* pieceTaker) {
  if (!fillMode && !outSegments) throw KvError(eInvalidInput, "The cutter was given no output");
  if (fillMode && !shell) throw KvError(eInvalidInput, "The cutter was given no shell");
  if (outSegments) outSegments->clear();
  if (segmentLoop.size() < segments.size())
    throw KvError(eInvalidIndex, "Every boundary segment needs the number of its loop");
  const KvGeSwLnTolerances tol{tolerance.equalVector, tolerance.equalPoint};
  if (fillMode) {
    shell->vertices.setGrowLength(-100);
    shell->faces.setGrowLength(-100);
    shell->edgeVisible.setGrowLength(-100);
  }
  SweepInput in;
  buildSweepSegments(segments, segmentLoop, alongY, outPairs != nullptr, fillMode, tol.t1, in);
  for (int32_t loop : in.loopOfRecord)
    if (loop < 0 || loop >= loopTypes.length())
      throw KvError(eInvalidIndex, "A boundary segment names a loop that has no type flags");

  KvGeSwLnEventCatcherImpl catcher;
  catcher.fillMode = fillMode;
  catcher.sweepSegments = &in.records;
  catcher.segmentLoopOfRecord = &in.loopOfRecord;
  catcher.loopTypes = &loopTypes;
  catcher.style = style;
  catcher.strokes = &strokes;
  catcher.outSegments = outSegments;
  catcher.pieceTaker = fillMode ? nullptr : pieceTaker;
  catcher.outPairs = outPairs;
  catcher.sourceIndex = &in.sourceIndex;
  catcher.shell = shell;
  catcher.tolerance = tol;
  catcher.alongY = alongY;
  catcher.closedSlabs = closedSlabs;
  // Only the fill's trapezoids start anywhere; the strokes have no use for the array.
  if (fillMode)
    catcher.openStart.assign(size_t(in.records.length()), std::numeric_limits<double>::quiet_NaN());
  if (fillMode) kvgeBuildColumns(in.pieces, tol.t1, catcher.columns);
  KvGeSwLnSweep::run(catcher, in.records, tol);
  if (fillMode) {
    shell->vertices.setCapacity(std::max(1, shell->vertices.length()));
    shell->faces.setCapacity(std::max(1, shell->faces.length()));
    shell->edgeVisible.setCapacity(std::max(1, shell->edgeVisible.length()));
    kvgeFillColumns(catcher.columns, *shell);
  }
}

void kvgeCutRegionByLines(const KvArray<KvGeLineSeg2d>& segments,
                          const KvArray<int32_t>& segmentLoop, const KvArray<int32_t>& loopTypes,
                          KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                          KvArray<KvGeLineSeg2d>* outSegments, const KvGeTolerance& tolerance,
                          KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                          bool alongY, bool closedSlabs) {
  if (outSegments) outSegments->clear();
  std::vector<KvGeHatchSegment> points(size_t(segments.length()));
  for (int32_t i = 0; i < segments.length(); ++i)
    segments[i].endPoints(points[size_t(i)].start, points[size_t(i)].end);
  std::vector<KvGeHatchSegment> pieces;
  kvgeCutRegionByLines(points, std::span<const int32_t>(segmentLoop.data(), size_t(segmentLoop.length())),
                       loopTypes, strokes, style, fillMode, outSegments ? &pieces : nullptr, tolerance,
                       outPairs, shell, alongY, closedSlabs);
  if (!outSegments) return;
  outSegments->reserve(int32_t(pieces.size()));
  for (const KvGeHatchSegment& piece : pieces) outSegments->pushBack(KvGeLineSeg2d(piece.start, piece.end));
}

void kvgeCutRegionByLinesX(std::span<const KvGeHatchSegment> segments,
                           std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                           std::vector<KvGeHatchSegment>* outPieces, const KvGeTolerance& tolerance,
                           KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                           bool closedExtra) {
  kvgeCutRegionByLines(segments, segmentLoop, loopTypes, strokes, style, fillMode, outPieces,
                       tolerance, outPairs, shell, false,
                       (!fillMode && outPairs != nullptr) || closedExtra);
}

void kvgeCutRegionByLinesX(std::span<const KvGeHatchSegment> segments,
                           std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style,
                           std::vector<KvGeHatchSegment>& pieces, KvGeHatchPieceTaker& pieceTaker,
                           const KvGeTolerance& tolerance, bool closedExtra) {
  kvgeCutRegionByLines(segments, segmentLoop, loopTypes, strokes, style, false, &pieces, tolerance,
                       nullptr, nullptr, false, closedExtra, &pieceTaker);
}

void kvgeCutRegionByLinesX(const KvArray<KvGeLineSeg2d>& segments,
                           const KvArray<int32_t>& segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                           KvArray<KvGeLineSeg2d>* outSegments, const KvGeTolerance& tolerance,
                           KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                           bool closedExtra) {
  kvgeCutRegionByLines(segments, segmentLoop, loopTypes, strokes, style, fillMode, outSegments,
                       tolerance, outPairs, shell, false,
                       (!fillMode && outPairs != nullptr) || closedExtra);
}

void kvgeCutRegionByLinesY(const KvArray<KvGeLineSeg2d>& segments,
                           const KvArray<int32_t>& segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                           KvArray<KvGeLineSeg2d>* outSegments, const KvGeTolerance& tolerance,
                           KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell) {
  kvgeCutRegionByLines(segments, segmentLoop, loopTypes, strokes, style, fillMode, outSegments,
                       tolerance, outPairs, shell, true, !fillMode && outPairs != nullptr);
}
