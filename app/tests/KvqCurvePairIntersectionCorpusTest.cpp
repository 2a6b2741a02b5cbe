// The curve pair intersector on real drawings: in every block of every development drawing,
// pairs of curve entities whose boxes overlap are intersected through their geometry curves.
// Every reported point lies on both curves within the tolerance at its parameters, and every
// crossing that dense polylines of the two plane curves show is reported. Prints the pairs
// checked per drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvGeBoxTree.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeExtents3d.h"
#include "KvqCorpusSupport.h"

namespace kvqcurvepairintersectioncorpustest {

namespace {

// Pairs intersected per drawing: enough to meet every kind of pair the drawings hold, few
// enough for the suite's time.
constexpr int kPairsPerDrawing = 120;
constexpr int kCurvesPerBlock = 600;
constexpr int kSamples = 3000;

struct Curve {
  std::unique_ptr<KvGeCurve3d> curve;
  std::string kind;
  KvGeRange range;
  KvGeExtents3d box;
};

struct Tally {
  int pairs = 0;
  int points = 0;
  int overlaps = 0;
  int crossings = 0;
};

bool farAway(const KvGePoint3d& p) {
  return !(std::fabs(p.x) < 1e12 && std::fabs(p.y) < 1e12 && std::fabs(p.z) < 1e12);
}

double magnitude(const KvGeExtents3d& box) {
  return std::max({std::fabs(box.minPoint.x), std::fabs(box.minPoint.y),
                   std::fabs(box.minPoint.z), std::fabs(box.maxPoint.x),
                   std::fabs(box.maxPoint.y), std::fabs(box.maxPoint.z), 1.0});
}

std::vector<KvGePoint3d> densePolyline(const Curve& c) {
  std::vector<KvGePoint3d> points(kSamples);
  for (int i = 0; i < kSamples; ++i)
    points[i] = c.curve->evalPoint(c.range.lowerBound + (c.range.upperBound - c.range.lowerBound) *
                                                            i / (kSamples - 1.0));
  return points;
}

// Proper crossings of the two polylines in the XY plane, with the parameters of the crossing on
// each polyline's curve by linear interpolation; nearly parallel segments are left out (a
// tangency is no crossing a polyline can show).
struct Crossing {
  KvGePoint3d point;
  double t = 0.0;
  double s = 0.0;
};

std::vector<Crossing> polylineCrossings(const std::vector<KvGePoint3d>& a, const KvGeRange& ra,
                                        const std::vector<KvGePoint3d>& b, const KvGeRange& rb) {
  // Bucket b's segments on a grid over both polylines' box so that each segment of a meets
  // only its neighbours.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto* line : {&a, &b})
    for (const KvGePoint3d& p : *line) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  constexpr int kCells = 64;
  const double cw = std::max((x1 - x0) / kCells, 1e-300), ch = std::max((y1 - y0) / kCells, 1e-300);
  const auto cell = [&](double v, double lo, double w) {
    return std::clamp(int((v - lo) / w), 0, kCells - 1);
  };
  std::vector<std::vector<int>> grid(kCells * kCells);
  for (int j = 0; j + 1 < int(b.size()); ++j) {
    const int cx0 = cell(std::min(b[j].x, b[j + 1].x), x0, cw);
    const int cx1 = cell(std::max(b[j].x, b[j + 1].x), x0, cw);
    const int cy0 = cell(std::min(b[j].y, b[j + 1].y), y0, ch);
    const int cy1 = cell(std::max(b[j].y, b[j + 1].y), y0, ch);
    for (int cx = cx0; cx <= cx1; ++cx)
      for (int cy = cy0; cy <= cy1; ++cy) grid[cx * kCells + cy].push_back(j);
  }
  std::vector<Crossing> crossings;
  std::vector<int> seen(b.size(), -1);
  for (int i = 0; i + 1 < int(a.size()); ++i) {
    const KvGePoint3d &p = a[i], &q = a[i + 1];
    const int cx0 = cell(std::min(p.x, q.x), x0, cw), cx1 = cell(std::max(p.x, q.x), x0, cw);
    const int cy0 = cell(std::min(p.y, q.y), y0, ch), cy1 = cell(std::max(p.y, q.y), y0, ch);
    for (int cx = cx0; cx <= cx1; ++cx)
      for (int cy = cy0; cy <= cy1; ++cy)
        for (int j : grid[cx * kCells + cy]) {
          if (seen[j] == i) continue;
          seen[j] = i;
          const KvGePoint3d &r = b[j], &s = b[j + 1];
          const double dx = q.x - p.x, dy = q.y - p.y, ex = s.x - r.x, ey = s.y - r.y;
          const double den = dx * ey - dy * ex;
          const double la = std::hypot(dx, dy), lb = std::hypot(ex, ey);
          if (la == 0.0 || lb == 0.0 || std::fabs(den) < 0.05 * la * lb) continue;
          const double t = ((r.x - p.x) * ey - (r.y - p.y) * ex) / den;
          const double u = ((r.x - p.x) * dy - (r.y - p.y) * dx) / den;
          // Half-open segments: a crossing at a shared sample is counted once.
          if (t < 0.0 || t >= 1.0 || u < 0.0 || u >= 1.0) continue;
          const double stepA = (ra.upperBound - ra.lowerBound) / (a.size() - 1.0);
          const double stepB = (rb.upperBound - rb.lowerBound) / (b.size() - 1.0);
          crossings.push_back({KvGePoint3d(p.x + t * dx, p.y + t * dy, p.z),
                               ra.lowerBound + (i + t) * stepA, rb.lowerBound + (j + u) * stepB});
        }
  }
  return crossings;
}

// Newton on the two curves' XY coordinates from a polyline crossing: the true crossing near it,
// or false where the polylines cross and the curves do not (a chord cuts under a curve that
// only comes close), or the crossing lies beyond a range end.
bool trueCrossing(const Curve& c0, const Curve& c1, Crossing& x, double gap) {
  double t = x.t, s = x.s;
  for (int k = 0; k < 40; ++k) {
    KvGeVector3d d0, d1;
    const KvGePoint3d p = c0.curve->evaluate(t, 1, &d0), q = c1.curve->evaluate(s, 1, &d1);
    const double fx = p.x - q.x, fy = p.y - q.y;
    if (std::hypot(fx, fy) <= gap) {
      const double sine = std::fabs(d0.x * d1.y - d0.y * d1.x) /
                          std::max(std::hypot(d0.x, d0.y) * std::hypot(d1.x, d1.y), 1e-300);
      x.point = p;
      x.t = t;
      x.s = s;
      return sine > 0.05;
    }
    const double det = d0.x * -d1.y - -d1.x * d0.y;
    if (det == 0.0) return false;
    t -= (fx * -d1.y - -d1.x * fy) / det;
    s -= (d0.x * fy - d0.y * fx) / det;
    t = std::clamp(t, c0.range.lowerBound, c0.range.upperBound);
    s = std::clamp(s, c1.range.lowerBound, c1.range.upperBound);
  }
  return false;
}

bool isFlat(const KvGeExtents3d& box, double z, double tol) {
  return std::fabs(box.minPoint.z - z) <= tol && std::fabs(box.maxPoint.z - z) <= tol;
}

void checkPair(const Curve& c0, const Curve& c1, Tally& tally, const std::string& where) {
  const double scale = std::max(magnitude(c0.box), magnitude(c1.box));
  const double tol = std::max(1e-10, 1e-11 * scale);
  KvGeCurvePairIntersector intersector;
  intersector.setCurve(0, c0.curve.get(), c0.range, true);
  intersector.setCurve(1, c1.curve.get(), c1.range, true);
  intersector.setTolerance(KvGeTolerance{tol, tol});
  ++tally.pairs;
  if (!intersector.run()) {
    ADD_FAILURE() << where << ": the pair " << c0.kind << " / " << c1.kind << " was not decided";
    return;
  }
  const auto& results = intersector.results();
  // Room for the rounding of the two evaluations at the drawing's coordinates.
  const double slack = tol + 64 * 2.2e-16 * scale;
  for (int32_t k = 0; k < results.length(); ++k) {
    const KvGeCurvesIntersection& r = results[k];
    if (r.isOverlap) {
      ++tally.overlaps;
      continue;
    }
    ++tally.points;
    const double gap = c0.curve->evalPoint(r.param0).distanceTo(c1.curve->evalPoint(r.param1));
    if (gap > slack)
      ADD_FAILURE() << where << ": " << c0.kind << " / " << c1.kind << " point " << k
                    << " is " << gap << " off one of the curves (tolerance " << tol << ")";
  }
  // Plane curves in one plane parallel to XY: their dense polylines' crossings must be among
  // the results.
  const double z = c0.box.minPoint.z;
  if (!isFlat(c0.box, z, tol) || !isFlat(c1.box, z, tol)) return;
  const std::vector<KvGePoint3d> a = densePolyline(c0), b = densePolyline(c1);
  // A crossing at an angle of at least 0.05 radians moves by no more than this when either
  // curve moves by the tolerance.
  const double reach = 100 * slack;
  for (Crossing x : polylineCrossings(a, c0.range, b, c1.range)) {
    if (!trueCrossing(c0, c1, x, slack)) continue;
    ++tally.crossings;
    bool found = false;
    for (int32_t k = 0; k < results.length() && !found; ++k) {
      const KvGeCurvesIntersection& r = results[k];
      // A crossing inside a shared stretch is the stretch itself.
      found = r.isOverlap ? r.range0.lowerBound <= x.t && x.t <= r.range0.upperBound
                          : c0.curve->evalPoint(r.param0).distanceTo(x.point) <= reach;
    }
    if (!found)
      ADD_FAILURE() << where << ": " << c0.kind << " / " << c1.kind << " cross at ("
                    << x.point.x << ", " << x.point.y << "), parameters " << x.t << " and "
                    << x.s << ", and no result is there (" << results.length() << " results)";
  }
}

}  // namespace

TEST(KvqCurvePairIntersectionCorpus, ResultsLieOnBothCurvesAndNoCrossingIsMissed) {
  KvqServices engine;
  engine.initializeKit();
  std::mt19937 rng(118);
  int total = 0;
  const bool corpus = forEachReadableCorpusDrawing(engine, [&](const std::string& path,
                                                               KvDbDatabase* database) {
    const std::string file = std::filesystem::path(path).filename().string();
    // Candidate pairs of every block, then a seeded choice among them.
    std::vector<std::pair<std::shared_ptr<std::vector<Curve>>, KvGeBoxPair>> candidates;
    forEachBlock(database, [&](KvDbBlockTableRecord* block) {
      auto curves = std::make_shared<std::vector<Curve>>();
      for (KvDbObjectId id = block->nextEntityId(KvDbObjectId());
           !id.isNull() && int(curves->size()) < kCurvesPerBlock; id = block->nextEntityId(id)) {
        Curve c;
        try {
          const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(id.openOrThrow().get());
          c.curve = corpusGeometryCurve(entity.get(), c.kind);
        } catch (const KvError&) {
          continue;
        }
        if (!c.curve) continue;
        KvGeParamInterval interval;
        c.curve->getInterval(interval);
        if (!interval.isBounded()) continue;
        c.range = {interval.lowerBound, interval.upperBound};
        c.box = c.curve->calcExtents();
        if (!c.box.isValidExtents() || farAway(c.box.minPoint) || farAway(c.box.maxPoint)) continue;
        curves->push_back(std::move(c));
      }
      KvArray<KvGeExtents3d> boxes;
      for (const Curve& c : *curves) boxes.append(c.box);
      KvArray<KvGeBoxPair> pairs;
      if (boxes.isEmpty() || !kvgeFindOverlappingBoxPairs(boxes, boxes, pairs, 0.0)) return;
      for (int32_t k = 0; k < pairs.length(); ++k)
        if (pairs[k].first < pairs[k].second) candidates.push_back({curves, pairs[k]});
    });
    std::shuffle(candidates.begin(), candidates.end(), rng);
    if (int(candidates.size()) > kPairsPerDrawing) candidates.resize(kPairsPerDrawing);
    Tally tally;
    for (const auto& [curves, pair] : candidates)
      checkPair((*curves)[pair.first], (*curves)[pair.second], tally, file);
    total += tally.pairs;
    std::cout << "[ corpus   ] " << file << ": " << tally.pairs << " pairs, " << tally.points
              << " points, " << tally.overlaps << " overlaps, " << tally.crossings
              << " sampled crossings\n";
  });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  EXPECT_GT(total, 0);
}

}  // namespace kvqcurvepairintersectioncorpustest
