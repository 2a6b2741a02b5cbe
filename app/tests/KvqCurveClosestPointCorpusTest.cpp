// Closest points on the curves of real drawings: for every line, arc, circle, ellipse, spline
// and polyline of the development corpus (up to a number per drawing), 100 random points around
// the curve find a point of the curve no farther than the best of a dense sample of it. Prints
// the curves checked per drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvGeCurve3d.h"
#include "KvqCorpusSupport.h"

namespace kvqcurveclosestpointcorpustest {

namespace {

// Curves checked per kind and drawing: enough to meet every shape the drawings use, few enough
// for the suite's time.
constexpr int kPerKind = 12;
constexpr int kTargets = 100;
constexpr int kDenseSamples = 4000;

struct Check {
  int curves = 0;
  int worse = 0;
};

// The dense sample of the curve over [lo, hi]: evaluated once per curve for all its targets.
std::vector<KvGePoint3d> denseSample(const KvGeCurve3d& curve, double lo, double hi) {
  std::vector<KvGePoint3d> points;
  points.reserve(kDenseSamples);
  for (int i = 0; i < kDenseSamples; ++i)
    points.push_back(curve.evalPoint(lo + (hi - lo) * i / (kDenseSamples - 1.0)));
  return points;
}

// The dense sample's best distance from target. Squared distances, compared in line: this loop
// over every sample point for every target was most of the suite's time.
double denseBest(const std::vector<KvGePoint3d>& sample, const KvGePoint3d& target) {
  double best = std::numeric_limits<double>::infinity();
  for (const KvGePoint3d& point : sample) {
    const double dx = point.x - target.x, dy = point.y - target.y, dz = point.z - target.z;
    const double squared = dx * dx + dy * dy + dz * dz;
    if (squared < best) best = squared;
  }
  return std::sqrt(best);
}

void checkCurve(const KvGeCurve3d& curve, std::mt19937& rng, Check& check,
                const std::string& where) {
  KvGeParamInterval range;
  curve.getInterval(range);
  if (!range.isBounded()) return;
  const KvGeExtents3d box = curve.calcExtents();
  if (!box.isValidExtents()) return;
  // Some drawings keep entities at 1e100 and the like (unset coordinates): a point there has no
  // digits left for a distance of the drawing's scale, so no nearer point can be told apart.
  const auto far = [](const KvGePoint3d& p) {
    return !(std::fabs(p.x) < 1e15 && std::fabs(p.y) < 1e15 && std::fabs(p.z) < 1e15);
  };
  if (far(box.minPoint) || far(box.maxPoint)) return;
  const double size = std::max(box.minPoint.distanceTo(box.maxPoint), 1e-6);
  std::uniform_real_distribution<double> x(box.minPoint.x - size, box.maxPoint.x + size);
  std::uniform_real_distribution<double> y(box.minPoint.y - size, box.maxPoint.y + size);
  std::uniform_real_distribution<double> z(box.minPoint.z - size, box.maxPoint.z + size);
  ++check.curves;
  const std::vector<KvGePoint3d> sample = denseSample(curve, range.lowerBound, range.upperBound);
  for (int k = 0; k < kTargets; ++k) {
    const KvGePoint3d target(x(rng), y(rng), z(rng));
    double param = 0.0;
    const KvGePoint3d found = curve.closestPointTo(target, param, nullptr);
    const double dense = denseBest(sample, target);
    if (found.distanceTo(target) > dense + 1e-9 * size) {
      ++check.worse;
      ADD_FAILURE() << where << ": " << found.distanceTo(target) << " against " << dense
                    << " at parameter " << param;
      return;
    }
  }
}

}  // namespace

TEST(KvqCurveClosestPointCorpus, ClosestPointsAreNoFartherThanADenseSample) {
  KvqServices engine;
  engine.initializeKit();
  std::mt19937 rng(117);
  int total = 0;
  const bool corpus = forEachReadableCorpusDrawing(engine, [&](const std::string& path,
                                                               KvDbDatabase* database) {
    std::map<std::string, Check> byKind;
    forEachBlockEntityId(database, [&](const KvDbObjectId& id) {
      KvSmartPtr<KvDbEntity> entity;
      try {
        entity = KvDbEntity::cast(id.openOrThrow().get());
      } catch (const KvError&) {
        return;
      }
      std::string kind;
      std::unique_ptr<KvGeCurve3d> curve;
      try {
        curve = corpusGeometryCurve(entity.get(), kind);
      } catch (const KvError&) {
        return;
      }
      if (!curve || byKind[kind].curves >= kPerKind) return;
      checkCurve(*curve, rng, byKind[kind],
                 std::filesystem::path(path).filename().string() + " " + kind);
    });
    std::string summary;
    for (const auto& [kind, check] : byKind) {
      summary += " " + kind + ":" + std::to_string(check.curves);
      total += check.curves;
    }
    std::cout << "[ corpus   ] " << std::filesystem::path(path).filename().string()
              << ": curves checked" << summary << "\n";
  });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  EXPECT_GT(total, 0);
}

}  // namespace kvqcurveclosestpointcorpustest
