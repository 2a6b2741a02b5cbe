// The hatch's pattern evaluation: the loops sampled into segments, the cheap density estimates,
// the pattern lines laid over the area and the fill triangulated, kept in the evaluation cache
// (or the representation of the annotation scale in force) until the hatch changes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbHostAppServices.h"
#include "KvDbLine.h"
#include "KvError.h"
#include "KvGeHatchStrokes.h"
#include "KvGeRegionCutter.h"
#include "KvGeMatrix3d.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace {

using Loop = KvDbHatchLoop;

// A loop without type bits of the ones the fills leave out.
bool fillSkipsLoop(int32_t f) {
  return (f & Loop::kNotClosed) || (f & Loop::kDuplicate) ||
         ((f & Loop::kTextbox) && (f & Loop::kTextIsland));
}

// An edge loop of three edges, one a closed curve and two lines: the text frame a solid fill
// leaves out.
bool isClosedCurveWithTwoLines(const Loop& loop) {
  if (loop.isPolyline() || loop.edges.size() != 3) return false;
  int32_t lines = 0, closedCurves = 0;
  for (const KvDbHatchEdge& e : loop.edges) {
    if (e.kind == KvDbHatchEdge::kLine) {
      ++lines;
      continue;
    }
    try {
      const auto ends = kvdbHatchEdgeEnds(e);
      if (ends.first.distanceTo(ends.second) <= 1e-6) ++closedCurves;
    } catch (const KvError&) {
    }
  }
  return lines == 2 && closedCurves == 1;
}

bool finite(const KvGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The fixed sampling of a polyline loop: every arc as finely as its smallest one is at 64 points
// a turn (the chord's deviation 0.0012002599 of that radius); 0 without arcs.
double fixedChainDeviation(const Loop& loop) {
  const int32_t n = loop.vertices.length();
  double smallest = 0.0;
  for (int32_t j = 0; j < n && n > 1; ++j) {
    const double b = j < loop.bulges.length() ? loop.bulges[j] : 0.0;
    if (std::fabs(b) <= 1e-10 || !std::isfinite(b)) continue;
    const KvGePoint2d& a = loop.vertices[j];
    const KvGePoint2d& next = loop.vertices[(j + 1) % n];
    if (a.distanceTo(next) <= 1e-10) continue;
    const double r = kvdbHatchBulgeArc(a, next, b).radius;
    if (std::isfinite(r) && r > 0.0 && (smallest == 0.0 || r < smallest)) smallest = r;
  }
  return 0.0012002599 * smallest;
}

struct Box {
  double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;
  bool empty() const { return minX > maxX || minY > maxY; }
  void add(const KvGePoint2d& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  void add(const Box& b) {
    if (b.empty()) return;
    add(KvGePoint2d(b.minX, b.minY));
    add(KvGePoint2d(b.maxX, b.maxY));
  }
};

// Turns the copies of the pattern lines by minus the angle about the origin.
KvArray<KvHatchPatternLine> rotatedLines(const KvArray<KvHatchPatternLine>& lines, double angle) {
  KvArray<KvHatchPatternLine> out = lines;
  if (std::fabs(angle) <= 1e-10) return out;
  const double c = std::cos(-angle), s = std::sin(-angle);
  for (int32_t i = 0; i < out.length(); ++i) {
    KvHatchPatternLine& l = out.writableAt(i);
    l.basePoint = KvGePoint2d(c * l.basePoint.x - s * l.basePoint.y, s * l.basePoint.x + c * l.basePoint.y);
    l.offset = KvGeVector2d(c * l.offset.x - s * l.offset.y, s * l.offset.x + c * l.offset.y);
    l.angle -= angle;
  }
  return out;
}

// The pieces the generator hands over, stored with the centre added back. Pieces shorter than
// the deviation that are no whole dash of the pattern are dropped: at that scale they are dots
// of noise where a clipped dash meets the boundary.
class DashTaker : public KvGeHatchDashTaker {
 public:
  DashTaker(KvArray<KvGePoint2d>& starts, KvArray<KvGePoint2d>& ends, uint64_t limit,
            const KvGePoint2d& centre, double minimumLength)
      : starts_(starts), ends_(ends), limit_(limit), centre_(centre), minimum_(minimumLength) {}

  bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) override {
    if (++count_ > limit_) return false;
    if (std::fabs(minimum_) > 1e-10) {
      const double length = start.distanceTo(end);
      if ((!hasDashes_ || length <= shortest_) && length <= minimum_ && length > 1e-10)
        return true;
    }
    try {
      starts_.pushBack(start + centre_.asVector());
      ends_.pushBack(end + centre_.asVector());
    } catch (const KvError&) {
      return false;
    }
    return true;
  }
  void setHasDashes(int32_t dashed) override { hasDashes_ = dashed != 0; }
  void setMinDashLength(double length) override { shortest_ = length; }

 private:
  KvArray<KvGePoint2d>& starts_;
  KvArray<KvGePoint2d>& ends_;
  // Ten times the line limit, in 64 bits: a limit near the 32-bit range must not wrap to a
  // handful of pieces.
  uint64_t limit_;
  uint64_t count_ = 0;
  KvGePoint2d centre_;
  double minimum_;
  double shortest_ = 0.0;
  bool hasDashes_ = false;
};

// The estimate of lines and dash pieces: per loop, in the frame of each family.
struct Estimate {
  int64_t lines = 0;
  int64_t pieces = 0;
  Box running;
};

Estimate estimateLineCount(const KvGeHatchBoundary& b, const KvArray<KvHatchPatternLine>& lines) {
  Estimate e;
  constexpr double kCap = 4e18;
  for (const KvHatchPatternLine& line : lines) {
    const double turn = 3.14159265358979323846 / 2.0 - line.angle;
    const double c = std::cos(turn), s = std::sin(turn);
    double spacing = c * line.offset.x - s * line.offset.y;
    if (!std::isfinite(spacing) || std::fabs(spacing) <= 1e-10) continue;
    spacing = std::fabs(spacing);
    int64_t n = 0;
    double total = 0.0;
    for (double d : line.dashes) {
      total += std::fabs(d);
      if (d >= 0.0) ++n;
    }
    Box loopBox;
    const auto finish = [&]() {
      if (loopBox.empty()) return;
      e.running.add(loopBox);
      const int64_t k = int64_t(std::min(kCap, std::ceil((loopBox.maxX - loopBox.minX) / spacing)));
      e.lines = int64_t(std::min(kCap, double(e.lines) + double(k)));
      const double perLine =
          total > 1e-6 && n > 0 ? std::ceil((loopBox.maxY - loopBox.minY) / total * double(n)) : 1.0;
      e.pieces = int64_t(std::min(kCap, double(e.pieces) + double(k) * std::min(kCap, perLine)));
      loopBox = Box();
    };
    for (size_t i = 0; i < b.segments.size(); ++i) {
      if (i > 0 && b.loopOfSegment[i] != b.loopOfSegment[i - 1]) finish();
      const KvGePoint2d& p = b.segments[i].start;
      loopBox.add(KvGePoint2d(c * p.x - s * p.y, s * p.x + c * p.y));
    }
    finish();
  }
  return e;
}

}  // namespace

KvGeTolerance kvdbHatchSegmentsTolerance(double width, double height, double cacheDeviation) {
  KvGeTolerance tolerance;
  tolerance.equalVector = 1e-12 / 3.0;
  tolerance.equalPoint = std::max(1.0, width + height) * 1e-12;
  if (tolerance.equalPoint > 1e-10 && std::fabs(cacheDeviation) <= 1e-10) tolerance.equalPoint /= 10.0;
  return tolerance;
}

bool kvdbHatchFillShell(const KvGeHatchBoundary& boundary, int32_t style, KvGeHatchFillShell& shell,
                        const KvGeTolerance& tolerance) {
  std::vector<KvGeHatchSegment> segments;
  KvArray<int32_t> segmentLoop, loopTypes;
  kvgeHatchBoundaryPoints(boundary, segments, segmentLoop, loopTypes);
  // The fill runs the cutter in its fill mode: the line positions are never asked for.
  KvGeEqualStepHatchStrokes unused(0.0, 1.0);
  try {
    kvgeCutRegionByLinesX(segments, std::span<const int32_t>(segmentLoop.data(), size_t(segmentLoop.length())),
                          loopTypes, unused, style, true, nullptr, tolerance, nullptr,
                          &shell, false);
  } catch (const KvError&) {
    shell = KvGeHatchFillShell();
    return false;
  }
  return true;
}

KvDbHatchLimits kvdbHatchLimits(const KvDbDatabase* database) {
  KvDbHatchLimits limits;
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) {
    limits.boundaryLimit = 0;
    limits.fillPointLimit = 0;
    return limits;
  }
  limits.elementLimit = host->hatchElementLimit();
  limits.boundaryLimit = host->hatchBoundaryLimit();
  limits.fillPointLimit = host->hatchFillPointLimit();
  limits.fixedArcSampling = host->hatchFixedArcSampling();
  limits.linetypeFromEntity = host->hatchLinetypeFromEntity();
  return limits;
}

KvGeMatrix3d KvDbHatchImpl::planeToWorld() const {
  KvGeMatrix3d m;
  if (std::fabs(elevation_) > 1e-10)
    m = KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, elevation_));
  if (!normal_.equalsComponentwiseByDefault(KvGeVector3d(0.0, 0.0, 1.0)))
    m = KvGeMatrix3d::ocsToWcsMatrix(normal_) * m;
  return m;
}

KvDbHatchScaleContextData* KvDbHatchImpl::contextForEvaluation(KvSmartPtr<KvDbObjectContextData>& held) {
  held = currentContextData();
  KvDbHatchScaleContextData* context = KvDbHatchScaleContextData::query(held.get()).get();
  return context;
}

void KvDbHatchImpl::tessellateLoops(const std::vector<Loop>& loops, bool fill, bool ignoreLimits,
                                    const KvDbHatchLimits& limits, KvGeHatchBoundary& out,
                                    bool closedSplineAlone) const {
  const uint32_t fillPointLimit = limits.fillPointLimit;
  out = KvGeHatchBoundary();
  // Loops are numbered by their place in the hatch, so that a skipped loop keeps the numbers of
  // the others (it has no segments and flags 0).
  out.loopFlags.assign(loops.size(), 0);
  const double deviation = evaluationCache_.cacheDeviation;
  const bool gradient = hatchObjectType_ == KvDbHatch::kGradientHatch;
  for (size_t i = 0; i < loops.size(); ++i) {
    const Loop& loop = loops[i];
    if (fill && fillSkipsLoop(loop.typeFlags)) continue;
    if (!loop.hasGeometry()) continue;
    if (isSolidFill_ && isClosedCurveWithTwoLines(loop)) continue;
    const int32_t number = int32_t(i);
    out.loopFlags[i] = loop.typeFlags;
    std::vector<KvGePoint2d> points;
    // The points of line edges: each line is a segment of its own, never merged away.
    std::vector<bool> linePoint;
    bool singleSpline = false;
    int32_t zeroLines = 0;
    if (loop.isPolyline()) {
      double d = gradient ? deviation : deviation / 10.0;
      if (std::fabs(d) <= 1e-15 && limits.fixedArcSampling) d = fixedChainDeviation(loop);
      points = kvdbHatchChainPoints(loop, d);
      // A closed chain comes back to its first vertex.
      if (!points.empty()) points.push_back(points.front());
    } else {
      singleSpline = loop.edges.size() == 1 && loop.edges[0].kind == KvDbHatchEdge::kSpline;
      for (size_t k = 0; k < loop.edges.size(); ++k) {
        const KvDbHatchEdge& e = loop.edges[k];
        const bool zero = e.kind == KvDbHatchEdge::kLine && e.start.distanceTo(e.end) <= 1e-10;
        if (zero) ++zeroLines;
        // At no deviation arcs and ellipses already take 64 points a turn, which is the host's
        // fixed sampling of edges; the setting changes only polyline loops.
        const double d = e.kind == KvDbHatchEdge::kCircArc && !gradient ? deviation / 10.0 : deviation;
        std::vector<KvGePoint2d> more;
        try {
          more = kvdbHatchEdgePoints(e, d);
          if (more.size() > 1) more.back() = kvdbHatchEdgeEnds(e).second;
        } catch (const KvError&) {
          more.clear();
        }
        if (more.empty()) continue;
        if (closedSplineAlone && loop.edges.size() > 1 && e.kind == KvDbHatchEdge::kSpline &&
            more.front().isEqualTo(more.back(), kvgeDefaultTolerance)) {
          points = std::move(more);
          linePoint.assign(points.size(), false);
          break;
        }
        // A fill joins its edges end to start, so that small gaps between them do not open it;
        // unlimited, a zero-length line stays where it is, joined to the edge before.
        const bool keepsZeroLine = ignoreLimits && zero;
        const bool joins = fill && k > 0 && !points.empty() && !keepsZeroLine &&
                           !(ignoreLimits && points.back() == more.front());
        if (joins) points.back() = more.front();
        const bool overwrote = fill && k > 0 && !points.empty() && !keepsZeroLine;
        linePoint.resize(points.size(), false);
        if (e.kind == KvDbHatchEdge::kLine && overwrote) linePoint.back() = true;
        // Outside fills a curve keeps its own first point rather than being stepped over: the
        // joint to the edge before is then a segment of (nearly) no length, which bounds nothing.
        points.insert(points.end(), more.begin() + (overwrote ? 1 : 0), more.end());
        linePoint.resize(points.size(), e.kind == KvDbHatchEdge::kLine);
      }
    }
    if (fill && points.size() > 1 && !ignoreLimits) {
      const KvGePoint2d first = points.front(), last = points.back();
      // A loop that comes back to its start but for rounding is closed: edges read from files
      // meet within a few units in the last place, and a small loop would otherwise be dropped.
      Box box;
      for (const KvGePoint2d& p : points) box.add(p);
      const double size = (box.maxX - box.minX) + (box.maxY - box.minY);
      if (first.distanceTo(last) <= 1e-6 * std::max(1.0, size)) points.back() = first;
      if (first.x != points.back().x || first.y != points.back().y) {
        if (singleSpline) {
          points.push_back(first);
        } else if (points.size() < 6) {
          points.clear();
        } else {
          points.back() = first;
        }
      }
    }
    if (zeroLines > 0 && zeroLines + 1 == int32_t(loop.isPolyline() ? 0 : loop.edges.size()))
      points.clear();
    // Coarse boundaries for fills of very many points. Otherwise the points of a polyline's arcs
    // merge within a tenth of the deviation; an edge loop's points are its edges' own and only
    // coincident ones merge.
    double merge = !loop.isPolyline() ? 1e-15 : deviation > 0.0 ? deviation / 10.0 : 1e-10;
    if (fill && fillPointLimit != 0 && fillPointLimit < points.size()) {
      Box box;
      for (const KvGePoint2d& p : points) box.add(p);
      merge = 0.00035 * std::hypot(box.maxX - box.minX, box.maxY - box.minY);
    }
    if (points.size() < 2) continue;
    linePoint.resize(points.size(), false);
    KvGePoint2d from = points.front();
    for (size_t k = 1; k < points.size(); ++k) {
      const KvGePoint2d& p = points[k];
      if (!finite(p) || !finite(from)) {
        from = p;
        continue;
      }
      const bool last = k + 1 == points.size();
      const double d = from.distanceTo(p);
      if (!last && !linePoint[k] && d <= merge && d > 1e-15) {
        const double ahead = from.distanceTo(points[k + 1]);
        // Merged away unless the path turns back there or jumps far past it.
        if (!(d - 1e-10 > ahead || ahead - 1e-10 > 10.0 * d)) continue;
      }
      out.segments.push_back({from, p});
      out.loopOfSegment.push_back(number);
      from = p;
    }
  }
}

KvResult KvDbHatchImpl::evaluateHatch(const KvDbHatch* self, uint32_t maxLines,
                                      KvDbHatchScaleContextData* context, double angle,
                                      bool ignoreLimits) {
  KvArray<KvGePoint2d> starts, ends;
  KvDbHatchEvaluationCache& cache = evaluationCache_;
  const bool ownCache = !context || context->isDefaultRepresentation();
  if (!context) {
    cache.hatchLineStarts.clear();
    cache.hatchLineEnds.clear();
    cache.cacheValid = true;
  } else {
    context->putStrokes(starts, ends);
    context->invalidateStrokes(true);
  }
  cache.fillShell.reset();
  if (loops_.empty()) return eOk;
  const KvDbHatchLimits limits = kvdbHatchLimits(database_);
  if (!ignoreLimits && limits.boundaryLimit != 0 && limits.boundaryLimit / 2 < loops_.size())
    return eHatchTooDense;
  if (!isSolidFill_ && patternLines_.isEmpty() && !patternName_.isEmpty()) cache.shellRequested = true;

  // The context's loops when it holds its own for every loop.
  std::vector<Loop> own;
  const std::vector<Loop>* loops = &loops_;
  if (context) {
    const std::vector<Loop>& scaled = context->hatchDataImpl()->loops;
    if (scaled.size() == loops_.size()) {
      own = loops_;
      for (size_t i = 0; i < own.size(); ++i)
        if (scaled[i].hasGeometry()) own[i] = scaled[i];
      loops = &own;
    }
  }
  KvGeHatchBoundary boundary;
  tessellateLoops(*loops, isSolidFill_ || cache.shellRequested, ignoreLimits, limits, boundary);
  const size_t count = boundary.segments.size();
  if (!ignoreLimits && limits.boundaryLimit != 0 && limits.boundaryLimit < count)
    return eHatchTooDense;
  if (count == 0) return eOk;
  if (isSolidFill_ && count < 3) return eOk;

  Box extents;
  for (const KvGeHatchSegment& s : boundary.segments) extents.add(s.start);
  const KvGeTolerance tolerance = kvdbHatchSegmentsTolerance(
      extents.maxX - extents.minX, extents.maxY - extents.minY, cache.cacheDeviation);
  double minimum = std::min(extents.maxX - extents.minX, extents.maxY - extents.minY);
  minimum = std::min(minimum, cache.cacheDeviation);
  if (minimum > 1.0) minimum /= 10.0;

  const KvArray<KvHatchPatternLine>& source = context ? context->patternLines() : patternLines_;
  if (!isSolidFill_ && !cache.shellRequested) {
    const KvArray<KvHatchPatternLine> lines = rotatedLines(source, angle);
    const Estimate e = estimateLineCount(boundary, lines);
    if (boundary.segments.empty()) return eHatchTooDense;
    if (loops_.size() > 10 && e.lines > int64_t(maxLines)) return eHatchTooDense;
    bool tooDense = false;
    // A single loop of many pieces may fill only a little of its box: its count is scaled by
    // the part of the box it covers. Every other hatch is judged by its lines.
    const uint64_t pieceLimit = isEmbeddedInMPolygon_ ? uint64_t(maxLines) : 10ull * maxLines;
    if (loops_.size() == 1 && uint64_t(e.pieces) > pieceLimit) {
      const KvGePoint2d p0 = boundary.segments[0].start;
      double area = 0.0;
      for (size_t i = 1; i < count; ++i) {
        const KvGeVector2d a = boundary.segments[i].start - p0, b = boundary.segments[i].end - p0;
        area += (a.x * b.y - a.y * b.x) / 2.0;
      }
      const double box = (e.running.maxX - e.running.minX) * (e.running.maxY - e.running.minY);
      tooDense = box > 0.0 && double(e.pieces) * std::fabs(area) / box > double(pieceLimit);
    } else {
      tooDense = e.lines > int64_t(maxLines);
    }
    cache.shellRequested = tooDense;
    if (tooDense && !ignoreLimits && limits.fillPointLimit != 0 && limits.fillPointLimit < count)
      tessellateLoops(*loops, true, ignoreLimits, limits, boundary);
  }

  // Laid in coordinates about the boundary's middle, for precision far from the origin.
  const KvGePoint2d centre((extents.minX + extents.maxX) / 2.0, (extents.minY + extents.maxY) / 2.0);
  for (KvGeHatchSegment& s : boundary.segments) {
    s.start = s.start - centre.asVector();
    s.end = s.end - centre.asVector();
  }
  if (!isSolidFill_ && !cache.shellRequested) {
    starts.reserve(1024);
    ends.reserve(1024);
    DashTaker taker(starts, ends, 10ull * uint64_t(maxLines), centre, minimum);
    KvArray<KvHatchPatternLine> lines = rotatedLines(source, angle);
    for (int32_t i = 0; i < lines.length(); ++i)
      lines.writableAt(i).basePoint = lines[i].basePoint - centre.asVector();
    std::vector<KvGeHatchSegment> segments;
    KvArray<int32_t> segmentLoop, loopTypes;
    kvgeHatchBoundaryPoints(boundary, segments, segmentLoop, loopTypes);
    try {
      // A hatch in a drawing gives up a family whose dashes are estimated past the limit before
      // laying any; one outside a drawing lays up to the taker's limit.
      const KvResult result = kvgeGenerateHatchDashes(
          lines, segments, std::span<const int32_t>(segmentLoop.data(), size_t(segmentLoop.length())),
          loopTypes, tolerance, hatchStyle_, maxLines, &taker, !id_.isNull(), false);
      if (result == eHatchTooDense || result == eExtendedError) {
        cache.shellRequested = true;
      } else if (result != eOk) {
        return result;
      }
    } catch (const KvError& error) {
      if (error.resultCode() != eOutOfMemory) return error.resultCode();
      cache.shellRequested = true;
    }
    if (cache.shellRequested) {
      starts.clear();
      ends.clear();
    }
  }

  if (isSolidFill_ || cache.shellRequested ||
      self->fetchBackgroundColor().methodCode() != KvCmEntityColor::kNone) {
    auto fill = std::make_shared<KvDbHatchFillData>();
    KvGeHatchFillShell made;
    if (kvdbHatchFillShell(boundary, hatchStyle_, made, tolerance)) {
      for (const KvGePoint3d& p : made.vertices)
        fill->vertices.pushBack(KvGePoint3d(p.x + centre.x, p.y + centre.y, 0.0));
      fill->faces = made.faces;
      fill->edgeVisibility = made.edgeVisible;
    }
    if (hatchObjectType_ == KvDbHatch::kGradientHatch && !fill->faces.isEmpty() &&
        !cache.shellRequested)
      computeGradientColors(*fill);
    cache.fillShell = fill;
  }
  if (cache.shellRequested) return eHatchTooDense;
  if (ownCache) {
    cache.hatchLineStarts = starts;
    cache.hatchLineEnds = ends;
  }
  if (context) {
    context->putStrokes(starts, ends);
    context->invalidateStrokes(false);
  }
  return eOk;
}

// Taken only while other threads run: a single thread cannot race itself over the cache.
void kvdbHatchPoolLock(const KvDbHatchImpl* impl, std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl->database_ ? impl->database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && !impl->id_.isNull() && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(impl->id_.stub(), db->mutexPool_.get());
}

int32_t KvDbHatch::numHatchLines() const {
  requireOpenForRead();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  if (impl->isSolidFill_) return 0;
  std::optional<KvMutexPoolLock> lock;
  kvdbHatchPoolLock(impl, lock);
  KvSmartPtr<KvDbObjectContextData> held;
  KvDbHatchScaleContextData* context = impl->contextForEvaluation(held);
  if (context && context->strokesValid()) return context->numStrokes();
  if (!context && impl->evaluationCache_.cacheValid) return impl->evaluationCache_.hatchLineStarts.length();
  impl->evaluationCache_.shellRequested = false;
  impl->evaluateHatch(this, kvdbHatchLimits(impl->database_).elementLimit, context, 0.0, false);
  if (context) return context->strokesValid() ? context->numStrokes() : 0;
  return impl->evaluationCache_.hatchLineStarts.length();
}

KvResult KvDbHatch::evaluate(bool limited) const {
  requireOpenForRead();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  std::optional<KvMutexPoolLock> lock;
  kvdbHatchPoolLock(impl, lock);
  KvSmartPtr<KvDbObjectContextData> held;
  KvDbHatchScaleContextData* context = impl->contextForEvaluation(held);
  impl->evaluationCache_.shellRequested = false;
  const uint32_t limit = limited ? kvdbHatchLimits(impl->database_).elementLimit : 0xFFFFFFFFu;
  return impl->evaluateHatch(this, limit, context, 0.0, false);
}

void KvDbHatch::fetchHatchLine(int32_t index, KvGePoint2d& start, KvGePoint2d& end) const {
  requireOpenForRead();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  KvSmartPtr<KvDbObjectContextData> held;
  KvDbHatchScaleContextData* context = impl->contextForEvaluation(held);
  if (context && !context->isDefaultRepresentation()) {
    context->fetchStroke(index, start, end);
    return;
  }
  const KvDbHatchEvaluationCache& cache = impl->evaluationCache_;
  if (index < 0 || index >= cache.hatchLineStarts.length() || index >= cache.hatchLineEnds.length())
    throw KvError(eInvalidIndex);
  start = cache.hatchLineStarts[index];
  end = cache.hatchLineEnds[index];
}

namespace {
constexpr int32_t kEdgePart = 2;
}

KvResult KvDbHatch::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                               const KvGeMatrix3d&,
                                               KvArray<KvDbFullSubentPath>& paths,
                                               const KvArray<KvDbObjectId>* insertStack) const {
  requireOpenForRead();
  if (isSolidFill()) return eInvalidInput;
  if (type != kEdgePart) return eWrongSubentityType;
  if (marker <= 0 || marker > numHatchLines()) return eInvalidIndex;
  KvDbFullSubentPath path;
  if (insertStack) path.objectIds = *insertStack;
  if (path.objectIds.isEmpty() || path.objectIds.last() != id()) path.objectIds.pushBack(id());
  path.subentId = {kEdgePart, marker};
  paths.pushBack(path);
  return eOk;
}

KvResult KvDbHatch::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                               KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  if (isSolidFill()) return eInvalidInput;
  const intptr_t index = path.subentId.index;
  if (index <= 0 || index > numHatchLines()) return eInvalidIndex;
  if (path.subentId.type != kEdgePart) return eWrongSubentityType;
  markers.pushBack(index);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDbHatch::subentObjectDefault(const KvDbFullSubentPath& path) const {
  requireOpenForRead();
  if (isSolidFill() || path.subentId.type != kEdgePart) return {};
  const intptr_t n = path.subentId.index;
  if (n <= 0 || n > numHatchLines()) return {};
  KvGePoint2d start, end;
  fetchHatchLine(int32_t(n - 1), start, end);
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(KvGePoint3d(start.x, start.y, 0.0));
  line->putEndPoint(KvGePoint3d(end.x, end.y, 0.0));
  line->transformByMatrix(KvDbHatchImpl::of(this)->planeToWorld());
  return line;
}
