#include "KvGeHatchStrokes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>

#include "KvError.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeRegionCutter.h"

double KvGeEqualStepHatchStrokes::firstPosition(double x) {
  return base - std::floor((base - x) / step) * step;
}

double KvGeEqualStepHatchStrokes::nextPosition(double x) { return x + step; }

double KvGeNonEqualStepHatchStrokes::firstPosition(double x) {
  for (int32_t i = 0; i < positions.length(); ++i)
    if (x <= positions[i]) {
      cursor = i;
      return positions[i];
    }
  cursor = -1;
  return std::numeric_limits<double>::infinity();
}

double KvGeNonEqualStepHatchStrokes::nextPosition(double x) {
  // The positions increase: the search starts at the cursor when it lies at or below x.
  int32_t i = cursor >= 0 && cursor < positions.length() && positions[cursor] <= x ? cursor : 0;
  for (; i < positions.length(); ++i)
    if (positions[i] > x) {
      cursor = i;
      return positions[i];
    }
  return std::numeric_limits<double>::infinity();
}

double kvgeMinDashLength(const KvArray<KvHatchPatternLine>& patternLines) {
  bool found = false;
  double best = 0.0;
  for (const KvHatchPatternLine& line : patternLines)
    for (double d : line.dashes) {
      if (!(d >= 0.0)) continue;
      if (!found || d < best - 1e-10) {
        best = d;
        found = true;
      }
    }
  return found ? best : 0.0;
}

namespace {

enum class Duplicate { kNo, kYes, kUnknown };

// Whether a piece after this one, its start x within 1e-15, starts at the same point; unknown
// when the pieces end before one starting farther off says no.
template <class Piece, class StartOf>
Duplicate duplicateStart(const Piece* end, const Piece* segment, StartOf startOf) {
  const KvGePoint2d s = startOf(*segment);
  for (const Piece* p = segment + 1; p < end; ++p) {
    const KvGePoint2d q = startOf(*p);
    if (std::fabs(q.x - s.x) > 1e-15) return Duplicate::kNo;
    if (q.distanceTo(s) <= kvgeDefaultTolerance.equalPoint) return Duplicate::kYes;
  }
  return Duplicate::kUnknown;
}

KvGePoint2d startOfPiece(const KvGeHatchSegment& piece) {
  return kvgeLineSegmentStart(piece.start);
}

}  // namespace

bool kvgeHasDuplicateStart(const KvGeLineSeg2d* first, const KvGeLineSeg2d* end,
                           const KvGeLineSeg2d* segment) {
  (void)first;
  return duplicateStart(end, segment, [](const KvGeLineSeg2d& piece) {
           KvGePoint2d p;
           return piece.pointAtStart(p);
         }) == Duplicate::kYes;
}

bool kvgeHasDuplicateStart(const KvGeHatchSegment* first, const KvGeHatchSegment* end,
                           const KvGeHatchSegment* segment) {
  (void)first;
  return duplicateStart(end, segment, startOfPiece) == Duplicate::kYes;
}

void kvgeHatchBoundaryArrays(const KvGeHatchBoundary& boundary, KvArray<KvGeLineSeg2d>& segments,
                             KvArray<int32_t>& segmentLoop, KvArray<int32_t>& loopTypes) {
  segments.clear();
  segmentLoop.clear();
  loopTypes.clear();
  segments.reserve(int32_t(boundary.segments.size()));
  segmentLoop.reserve(int32_t(boundary.segments.size()));
  for (size_t i = 0; i < boundary.segments.size(); ++i) {
    segments.pushBack(KvGeLineSeg2d(boundary.segments[i].start, boundary.segments[i].end));
    segmentLoop.pushBack(i < boundary.loopOfSegment.size() ? boundary.loopOfSegment[i] : -1);
  }
  for (int32_t flags : boundary.loopFlags) loopTypes.pushBack(flags);
}

void kvgeHatchBoundaryPoints(const KvGeHatchBoundary& boundary, std::vector<KvGeHatchSegment>& segments,
                             KvArray<int32_t>& segmentLoop, KvArray<int32_t>& loopTypes) {
  segments.clear();
  segmentLoop.clear();
  loopTypes.clear();
  segments.reserve(boundary.segments.size());
  segmentLoop.reserve(int32_t(boundary.segments.size()));
  for (size_t i = 0; i < boundary.segments.size(); ++i) {
    const KvGeHatchSegment& s = boundary.segments[i];
    segments.push_back({kvgeLineSegmentStart(s.start), kvgeLineSegmentEnd(s.start, s.end)});
    segmentLoop.pushBack(i < boundary.loopOfSegment.size() ? boundary.loopOfSegment[i] : -1);
  }
  for (int32_t flags : boundary.loopFlags) loopTypes.pushBack(flags);
}

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;

KvGeMatrix2d rotationBy(double rot) {
  if (rot == kQuarterPi || rot == -kQuarterPi) {
    // Sine and cosine bit-identical in magnitude, so that a 45 degree family stays exact.
    const double c = std::cos(rot), s = rot >= 0.0 ? c : -c;
    KvGeMatrix2d r;
    r.entry[0][0] = c;
    r.entry[0][1] = -s;
    r.entry[1][0] = s;
    r.entry[1][1] = c;
    return r;
  }
  return KvGeMatrix2d::rotationMatrix(rot);
}

KvGePoint2d apply(const KvGeMatrix2d& m, const KvGePoint2d& p) {
  return KvGePoint2d(m.entry[0][0] * p.x + m.entry[0][1] * p.y + m.entry[0][2],
                     m.entry[1][0] * p.x + m.entry[1][1] * p.y + m.entry[1][2]);
}

// An error the taker raised, carried past the cutter's errors to the caller.
struct TakerError {
  std::exception_ptr error;
};

template <class Call>
auto callTaker(Call call) {
  try {
    return call();
  } catch (const KvError&) {
    throw TakerError{std::current_exception()};
  }
}

// The pieces a family's cut has made so far. Every piece costs the dash walk a step at least,
// so pieces past the walk's budget already mean too dense, found before they are all made.
class CountedPieces : public KvGeHatchPieceTaker {
 protected:
  void count(const std::vector<KvGeHatchSegment>& pieces) {
    made_ += double(pieces.size() - left_);
    if (made_ > 4.0 * kvgeHatchDashCeiling) throw KvError(eHatchTooDense);
  }
  void left(const std::vector<KvGeHatchSegment>& pieces) { left_ = pieces.size(); }

 private:
  double made_ = 0.0;
  size_t left_ = 0;
};

// The first and the last piece of a cut, for the edge-line rule, which must be settled before the
// first piece is walked.
class FirstAndLastPiece final : public CountedPieces {
 public:
  void take(std::vector<KvGeHatchSegment>& pieces) override {
    count(pieces);
    if (pieces.empty()) return;
    if (!any) first = pieces.front();
    any = true;
    last = pieces.back();
    pieces.clear();
    left(pieces);
  }

  bool any = false;
  KvGeHatchSegment first, last;
};

// One family's dash walk, along the pieces in the order the cutter makes them. A refusal of the
// taker or a walk past the ceiling is raised as a KvError, which ends the cut.
class FamilyWalk final : public CountedPieces {
 public:
  // Walks the pieces whose duplicate test the pieces at hand settle, and erases them.
  void take(std::vector<KvGeHatchSegment>& pieces) override {
    count(pieces);
    pieces.erase(pieces.begin(), pieces.begin() + std::ptrdiff_t(walk(pieces, false)));
    left(pieces);
  }
  // After the cut: the pieces it left, the last of them included.
  void finish(std::vector<KvGeHatchSegment>& pieces) {
    count(pieces);
    walk(pieces, true);
    pieces.clear();
    left(pieces);
  }

  const KvHatchPatternLine* family = nullptr;
  KvGeHatchDashTaker* taker = nullptr;
  KvGeMatrix2d back;
  KvGePoint2d b;
  KvGeVector2d o;
  double cycle = 0.0, tol = 0.0, minX = 0.0, maxX = 0.0;
  bool keepEdgeLines = false;
  // The taker is told of the family's dashes before its first piece.
  bool tellDashes = false;

 private:
  size_t walk(const std::vector<KvGeHatchSegment>& pieces, bool all) {
    if (tellDashes) {
      callTaker([&] { taker->setHasDashes(1); });
      tellDashes = false;
    }
    const KvGeHatchSegment* begin = pieces.data();
    const KvGeHatchSegment* end = begin + pieces.size();
    const KvGeHatchSegment* piece = begin;
    for (; piece < end; ++piece) {
      const Duplicate duplicate = duplicateStart(end, piece, startOfPiece);
      if (duplicate == Duplicate::kUnknown && !all) break;
      if (duplicate != Duplicate::kYes) lay(*piece);
    }
    return size_t(piece - begin);
  }

  void lay(const KvGeHatchSegment& piece) {
    const KvGePoint2d s = kvgeLineSegmentStart(piece.start);
    const KvGePoint2d e = kvgeLineSegmentEnd(piece.start, piece.end);
    const double x = s.x, y0 = s.y, y1 = e.y;
    if (!keepEdgeLines && (std::fabs(x - minX) <= 1e-10 || std::fabs(x - maxX) <= 1e-10)) return;
    if (cycle <= tol) {
      if (!callTaker([&] { return taker->addDash(apply(back, s), apply(back, e)); }))
        throw KvError(eExtendedError);
      return;
    }
    const KvArray<double>& dashes = family->dashes;
    const double k = std::floor((x - b.x) / o.x + 0.5);
    const double origin = b.y + k * o.y;
    double t = origin - std::ceil((origin - y0) / cycle) * cycle;
    for (int32_t j = 0; t < y1; j = (j + 1) % dashes.length()) {
      if (++steps_ > 4.0 * kvgeHatchDashCeiling) throw KvError(eHatchTooDense);
      const double d = dashes[j];
      if (d < 0.0) {
        t += -d;
        continue;
      }
      if (d <= tol) {
        if (t >= y0) {
          const KvGePoint2d p = apply(back, KvGePoint2d(x, t));
          if (!callTaker([&] { return taker->addDash(p, p); })) throw KvError(eExtendedError);
        }
      } else {
        const KvGePoint2d p = apply(back, KvGePoint2d(x, std::clamp(t, y0, y1)));
        const KvGePoint2d q = apply(back, KvGePoint2d(x, std::clamp(t + d, y0, y1)));
        if (p.distanceTo(q) > tol && !callTaker([&] { return taker->addDash(p, q); }))
          throw KvError(eExtendedError);
      }
      t += d;
    }
  }

  double steps_ = 0.0;
};

}  // namespace

KvResult kvgeGenerateHatchDashes(const KvArray<KvHatchPatternLine>& patternLines,
                                 std::span<const KvGeHatchSegment> segments,
                                 std::span<const int32_t> segmentLoop,
                                 const KvArray<int32_t>& loopTypes, const KvGeTolerance& tolerance,
                                 int32_t style, uint32_t maxDashes, KvGeHatchDashTaker* taker,
                                 bool abortWhenDense, bool keepEdgeLines) {
  // Without a receiver nothing could be delivered: refused as bad input rather than dereferenced.
  if (!taker) return eInvalidInput;
  taker->setMinDashLength(kvgeMinDashLength(patternLines));
  const double tol = tolerance.equalPoint;
  if (segments.empty()) return eOk;
  std::vector<KvGeHatchSegment> rotated(segments.size());
  std::vector<KvGeHatchSegment> pieces;
  for (const KvHatchPatternLine& family : patternLines) {
    const double rot = kHalfPi - family.angle;
    if (!std::isfinite(rot)) continue;
    const KvGeMatrix2d R = rotationBy(rot);
    const KvGePoint2d b = apply(R, family.basePoint);
    KvGeVector2d o = KvGeMatrix2d::transformVector(R, family.offset);
    if (!(std::fabs(o.x) > 1e-10)) continue;
    double cycle = 0.0;
    int32_t drawn = 0;
    for (double d : family.dashes) {
      cycle += std::fabs(d);
      if (d >= 0.0) ++drawn;
    }
    if (o.x < 0.0) o = KvGeVector2d(-o.x, -o.y);

    double minX = 1e10, maxX = -1e10, minY = 1e10, maxY = -1e10;
    bool finite = true;
    for (size_t i = 0; i < segments.size(); ++i) {
      const KvGePoint2d s = apply(R, segments[i].start);
      const KvGePoint2d e = apply(R, segments[i].end);
      rotated[i] = {kvgeLineSegmentStart(s), kvgeLineSegmentEnd(s, e)};
      for (const KvGePoint2d& p : {s, e}) {
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
    }
    const double lines = std::ceil((maxX - minX) / o.x);
    const double perLine = cycle > 1e-6 && drawn != 0 ? std::ceil((maxY - minY) / cycle * drawn) : 1.0;
    const double estimate = perLine * lines * 0.5;
    // A boundary whose extents are not numbers has nothing to lay; nor has a family that is not.
    if (!finite || !std::isfinite(estimate)) return eOk;
    if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(o.y) || !std::isfinite(cycle))
      continue;
    if (abortWhenDense && estimate > double(maxDashes)) return eHatchTooDense;
    // Whatever the caller allows, a family never takes more than the ceiling: lines, dashes, and
    // the steps of the dash walk (gaps and dashes below the estimate's notice included), nor a
    // spacing lost in the magnitude of the coordinates.
    const double walkSteps = cycle > tol ? lines * std::ceil((maxY - minY) / cycle + 1.0) *
                                               double(std::max(1, family.dashes.length()))
                                         : lines;
    if (estimate > kvgeHatchDashCeiling || walkSteps > 4.0 * kvgeHatchDashCeiling ||
        !(minX + o.x > minX) || !(maxX + o.x > maxX))
      return eHatchTooDense;

    // The cut closes its slabs for edge lines as the flag stands before this family settles it.
    const bool closedSlabs = keepEdgeLines;
    if (keepEdgeLines) {
      FirstAndLastPiece ends;
      KvGeEqualStepHatchStrokes strokes(std::fmod(b.x, o.x), o.x);
      try {
        kvgeCutRegionByLinesX(rotated, segmentLoop, loopTypes, strokes, style, pieces, ends,
                              tolerance, closedSlabs);
        ends.take(pieces);
      } catch (const KvError& error) {
        return error.resultCode();
      }
      if (ends.any) {
        const KvGePoint2d first = kvgeLineSegmentStart(ends.first.start);
        const KvGePoint2d last = kvgeLineSegmentStart(ends.last.start);
        // 1e-15 at unit size: a few units in the last place of the abscissas, whatever their size.
        const double near = 1e-15 * std::max({1.0, std::fabs(minX), std::fabs(maxX)});
        if (!(std::fabs(first.x - minX) <= near && std::fabs(last.x - maxX) <= near))
          keepEdgeLines = false;
      }
    }
    FamilyWalk walk;
    walk.family = &family;
    walk.taker = taker;
    walk.back = rotationBy(-rot);
    walk.b = b;
    walk.o = o;
    walk.cycle = cycle;
    walk.tol = tol;
    walk.minX = minX;
    walk.maxX = maxX;
    walk.keepEdgeLines = keepEdgeLines;
    walk.tellDashes = !family.dashes.isEmpty();
    // Reserved from the estimate, but only up to the batch the cut hands over at a time: the pieces
    // are walked batch by batch, so four times the estimate would be memory never used.
    pieces.reserve(
        std::max(size_t(1), size_t(std::min(4.0 * estimate, double(kvgeHatchPieceBatch)))));
    KvGeEqualStepHatchStrokes strokes(std::fmod(b.x, o.x), o.x);
    try {
      kvgeCutRegionByLinesX(rotated, segmentLoop, loopTypes, strokes, style, pieces, walk,
                            tolerance, closedSlabs);
      walk.finish(pieces);
    } catch (const TakerError& error) {
      std::rethrow_exception(error.error);
    } catch (const KvError& error) {
      return error.resultCode();
    }
  }
  return eOk;
}

KvResult kvgeGenerateHatchDashes(const KvArray<KvHatchPatternLine>& patternLines,
                                 const KvArray<KvGeLineSeg2d>& segments,
                                 const KvArray<int32_t>& segmentLoop,
                                 const KvArray<int32_t>& loopTypes, const KvGeTolerance& tolerance,
                                 int32_t style, uint32_t maxDashes, KvGeHatchDashTaker* taker,
                                 bool abortWhenDense, bool keepEdgeLines) {
  std::vector<KvGeHatchSegment> points(size_t(segments.length()));
  for (int32_t i = 0; i < segments.length(); ++i)
    segments[i].endPoints(points[size_t(i)].start, points[size_t(i)].end);
  return kvgeGenerateHatchDashes(patternLines, points,
                                 std::span<const int32_t>(segmentLoop.data(), size_t(segmentLoop.length())),
                                 loopTypes, tolerance, style, maxDashes, taker, abortWhenDense,
                                 keepEdgeLines);
}
