// The tracer engine on problems whose zero curves are known exactly: the lines parallel to the
// x axis, and the circles about the z axis in planes z = const.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeZeroCurveTracer.h"

namespace {

using namespace KvGeZeroCurveTracerNamespace;

struct P2 {
  double x, y;
};
struct P3 {
  double x, y, z;
};

constexpr double kZctPi = 3.14159265358979323846;

// Coordinates (x, y, z). Lines: the curve through a point runs along x. Circles: about the z
// axis through the point.
class ZctTestTracer : public ZeroCurveTracer {
 public:
  enum Shape { kLines, kCircles, kNowhere };

  explicit ZctTestTracer(Shape shape, double tolerance = 1e-6) : shape_(shape) {
    bounds_.resize(3);
    for (int32_t i = 0; i < 3; ++i)
      bounds_[i] = CoordinateBounds{-1e100, 1e100};
    prepareBase();
    firstSpatial_ = 0;
    setTolerance(tolerance);
  }
  void setBounds(int32_t i, double lower, double upper) { bounds_[i] = {lower, upper}; }
  void keepFailedCurves() { setDiscardFailedCurves(false); }
  void prepareAgain() { prepareBase(); }
  int32_t seed(int32_t kind, double x, double y, double z, const void* owner) {
    const double c[3] = {x, y, z};
    return appendSeed(kind, owner, 0.0, c);
  }
  // A user direction (blocked when not explicit).
  void direction(int32_t seedIndex, double x, double y, double z, bool isExplicit) {
    double* v = newVector(false);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    appendDirection(*seedRecord(seedIndex), v, nullptr, !isExplicit, isExplicit);
  }
  // A direction with neither flag, as one computed by the problem.
  void plainDirection(int32_t seedIndex, double x, double y, double z) {
    double* v = newVector(false);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    appendDirection(*seedRecord(seedIndex), v, nullptr, false, false);
  }
  // An explicit direction whose curve starts at (x, y, z) instead of at the seed.
  void startingDirection(int32_t seedIndex, double dx, double x, double y, double z) {
    double* v = newVector(false);
    v[0] = dx;
    v[1] = 0.0;
    v[2] = 0.0;
    double* at = newVector(false);
    at[0] = x;
    at[1] = y;
    at[2] = z;
    appendDirection(*seedRecord(seedIndex), v, at, false, true);
  }
  int32_t seedWithRadius(int32_t kind, double x, double y, double z, double radius) {
    const double c[3] = {x, y, z};
    return appendSeed(kind, &zctOwner, radius, c);
  }
  void errorMarginsNow(double& c, double& b) const { errorMargins(c, b); }
  int64_t stepCalls = 0;
  // Seeds are moved by this much in y when asked (none when 0).
  double projectionOffset = 0.0;
  int32_t projectCalls = 0;
  int32_t askedMax = -1;
  // Where each trace started: the first point's y and tangent x, at its first step.
  std::vector<std::pair<double, double>> starts;
  // The margins of a step by the start end's retries while the curve holds one point, and of
  // the second step of a curve retried once.
  std::map<int32_t, std::pair<double, double>> firstStepMargins;
  std::pair<double, double> secondStepMargins{-1, -1};
  static int zctOwner;

 protected:
  double* projectSeed(TracerSeed& seed) override {
    ++projectCalls;
    if (projectionOffset == 0.0) return nullptr;
    double* v = newVector(false);
    copyVector(v, seed.coordinates);
    v[1] += projectionOffset;
    return v;
  }
  // The unit tangent of the curve through c.
  void tangentAt(const double* c, double* t) const {
    if (shape_ == kCircles) {
      const double r = std::hypot(c[0], c[1]);
      t[0] = -c[1] / r;
      t[1] = c[0] / r;
    } else {
      t[0] = 1.0;
      t[1] = 0.0;
    }
    t[2] = 0.0;
  }
  int32_t branchDirections(TracerSeed& seed, BranchPair* pairs, int32_t max) override {
    askedMax = max;
    if (max < 2) return 0;
    return 2 * fill(seed, pairs);
  }
  int32_t fill(TracerSeed& seed, BranchPair* pairs) {
    for (int32_t k = 0; k < 2; ++k) {
      double* d = newVector(false);
      tangentAt(seed.coordinates, d);
      for (int32_t i = 0; i < 3; ++i)
        d[i] *= k == 0 ? 1.0 : -1.0;
      pairs[k] = BranchPair{d, nullptr};
    }
    return 1;
  }
  TracePoint* stepFrom(double h) override {
    ++stepCalls;
    if (currentCurve_ && currentCurve_->pointCount == 1 && currentCurve_->end->seed == nullptr)
      starts.push_back({lastPoint().coordinates[1], lastPoint().tangent[0]});
    if (shape_ == kNowhere) return nullptr;
    const TracePoint& last = lastPoint();
    TracePoint* p = newPoint(true);
    p->parameter = last.parameter + h;
    const double* c = last.coordinates;
    if (shape_ == kLines) {
      const double sign = last.tangent[0] >= 0 ? 1.0 : -1.0;
      p->coordinates[0] = c[0] + sign * h;
      p->coordinates[1] = c[1];
      p->coordinates[2] = c[2];
    } else {
      const double r = std::hypot(c[0], c[1]);
      double t[3];
      tangentAt(c, t);
      const double sign = t[0] * last.tangent[0] + t[1] * last.tangent[1] >= 0 ? 1.0 : -1.0;
      const double a = std::atan2(c[1], c[0]) + sign * h / r;
      p->coordinates[0] = r * std::cos(a);
      p->coordinates[1] = r * std::sin(a);
      p->coordinates[2] = c[2];
    }
    tangentAt(p->coordinates, p->tangent);
    if (p->tangent[0] * last.tangent[0] + p->tangent[1] * last.tangent[1] < 0)
      for (int32_t i = 0; i < 3; ++i)
        p->tangent[i] = -p->tangent[i];
    return p;
  }
  double errorRatio(const TracePoint& p, const TracePoint& q) override {
    double c = 0, b = 0;
    errorMargins(c, b);
    if (currentCurve_->end->seed == nullptr) {
      if (currentCurve_->pointCount == 1)
        firstStepMargins.emplace(currentCurve_->start->retries, std::make_pair(c, b));
      else if (currentCurve_->pointCount == 2 && currentCurve_->start->retries == 1)
        secondStepMargins = {c, b};
    }
    double dp = 0, dt = 0;
    for (int32_t i = 0; i < 3; ++i) {
      dp += (p.coordinates[i] - q.coordinates[i]) * (p.coordinates[i] - q.coordinates[i]);
      dt += (p.tangent[i] - q.tangent[i]) * (p.tangent[i] - q.tangent[i]);
    }
    return std::max(std::sqrt(dp) / c, std::sqrt(dt) / b);
  }

 private:
  Shape shape_;
};

int zctOwners[8];
int ZctTestTracer::zctOwner = 0;

// A tracer as it is constructed, before any preparation.
class ZctUnprepared : public ZeroCurveTracer {
 public:
  void prepare(int32_t coordinates) {
    bounds_.resize(coordinates);
    for (int32_t i = 0; i < coordinates; ++i)
      bounds_[i] = CoordinateBounds{-1.0, 1.0};
    prepareBase();
  }

 protected:
  int32_t branchDirections(TracerSeed&, BranchPair*, int32_t) override { return 0; }
  TracePoint* stepFrom(double) override { return nullptr; }
  double errorRatio(const TracePoint&, const TracePoint&) override { return 0.0; }
};

double zctMaxStep(const TraceCurve& c) {
  double m = 0;
  for (int32_t i = 1; i < c.pointCount; ++i)
    m = std::max(m, c.points[i]->parameter - c.points[i - 1]->parameter);
  return m;
}

TEST(KvGeZeroCurveTracer, NoSeedsGiveNoCurveAndTheSmallestInitialStep) {
  struct Case {
    double tolerance, step;
  } cases[] = {{1e-6, 0.01}, {1e-3, 0.01}, {0.01, 0.05}};
  for (const Case& c : cases) {
    ZctTestTracer tracer(ZctTestTracer::kLines, c.tolerance);
    tracer.run();
    EXPECT_EQ(tracer.curveCount(), 0);
    EXPECT_DOUBLE_EQ(tracer.initialStep(), c.step) << c.tolerance;
  }
}

TEST(KvGeZeroCurveTracer, DoublingStopsAtOneThousandAndTheStepLimitEndsATrace) {
  // From 0.01 the step doubles to 655.36; once more would pass 1000.
  ZctTestTracer tracer(ZctTestTracer::kLines);
  tracer.seed(2, 0, 0, 0, &zctOwners[0]);
  tracer.run();
  ASSERT_EQ(tracer.curveCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TraceCurve& c = tracer.curveAt(i);
    EXPECT_EQ(c.pointCount, ZeroCurveTracer::kMaxSteps + 1);
    EXPECT_EQ(c.end->state, ZeroCurveTracer::kTracing);
    EXPECT_NEAR(zctMaxStep(c), 0.01 * 65536.0, 1e-6);
  }
  // A larger first step (the seeds' box) is taken as it is, never doubled.
  ZctTestTracer wide(ZctTestTracer::kLines);
  wide.seed(2, 0, 0, 0, &zctOwners[0]);
  wide.seed(2, 0, 2000, 0, &zctOwners[1]);
  wide.run();
  ASSERT_EQ(wide.curveCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    const TraceCurve& c = wide.curveAt(i);
    EXPECT_NEAR(zctMaxStep(c), 2000.0, 1e-6);
    EXPECT_DOUBLE_EQ(c.points[1]->parameter, 2000.0);
  }
}

TEST(KvGeZeroCurveTracer, AStepThatAlwaysFailsEndsAfterThreeTracesWithoutACurve) {
  for (bool discard : {true, false}) {
    ZctTestTracer tracer(ZctTestTracer::kNowhere);
    if (!discard) tracer.keepFailedCurves();
    tracer.seed(2, 0, 0, 0, &zctOwners[0]);
    tracer.run();
    EXPECT_EQ(tracer.curveCount(), 0);
    // Per trace: the first try, then 19 halvings from 0.01 until the step would be below 1e-8.
    EXPECT_EQ(tracer.stepCalls, 2 * ZeroCurveTracer::kMaxTraces * 20);
    const TracerSeed* seed = tracer.seedAt(0);
    ASSERT_EQ(seed->directionCount, 2);
    EXPECT_EQ(seed->directions[0].usedBy, nullptr);
    EXPECT_EQ(seed->directions[1].usedBy, nullptr);
  }
}

// Every trace tries to close at each free seed direction ahead of it within its first step, so
// with a step that never succeeds each pair of seeds costs a problem step: the run stops calling
// the problem once it has spent its steps, fails every trace still to come, and says so.
TEST(KvGeZeroCurveTracer, ThousandsOfSeedsSpendNoMoreThanTheRunsSteps) {
  // 600 seeds are traced until the steps run out; with 2000 the pairs alone would spend them,
  // and the run gives up before it asks the problem anything.
  for (const int32_t seeds : {600, 2000}) {
    SCOPED_TRACE(seeds);
    ZctTestTracer tracer(ZctTestTracer::kNowhere);
    for (int32_t i = 0; i < seeds; ++i)
      tracer.seed(2, double(i), 0, 0, &zctOwners[0]);
    tracer.run();
    EXPECT_EQ(tracer.curveCount(), 0);
    EXPECT_TRUE(tracer.runStepsSpent());
    EXPECT_LE(tracer.stepCalls, ZeroCurveTracer::kMaxRunStepCalls);
    if (seeds == 2000) EXPECT_EQ(tracer.stepCalls, 0);
    // Every direction is free for a later run to take.
    for (int32_t i = 0; i < seeds; ++i)
      for (int32_t k = 0; k < tracer.seedAt(i)->directionCount; ++k)
        EXPECT_EQ(tracer.seedAt(i)->directions[k].usedBy, nullptr);
  }

  // A few seeds stay far within the budget, and the run does not say it ran out.
  ZctTestTracer few(ZctTestTracer::kNowhere);
  for (int32_t i = 0; i < 8; ++i)
    few.seed(2, double(i), 0, 0, &zctOwners[0]);
  few.run();
  EXPECT_FALSE(few.runStepsSpent());
}

// A closing is only accepted when its segment turns gently and passes no seed of another group,
// so a try that fails those tests must not cost a step of the problem: with many seeds the tries
// are most of a run's steps.
TEST(KvGeZeroCurveTracer, AClosingThatTurnsTooSharplyCostsNoStep) {
  struct Case {
    const char* name;
    double x, y;
    // Step calls beyond those of a target the curve cannot even face.
    int64_t extra;
  } cases[] = {
      {"facing away", 1.0, 0.0, 0},
      // From +x at the origin to (1, 1) arriving along +y: a gentle quarter turn, tried with a
      // step in each of the three traces.
      {"gentle turn", 0.0, -1.0, ZeroCurveTracer::kMaxTraces},
      // Arriving along (-0.447, 0.894): the segment doubles back, which no step can mend.
      {"sharp turn", 1.0 / std::sqrt(5.0), -2.0 / std::sqrt(5.0), 0},
  };
  int64_t reference = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZctTestTracer tracer(ZctTestTracer::kNowhere);
    tracer.seed(2, 0, 0, 0, &zctOwners[0]);
    tracer.seed(0, 1, 1, 0, &zctOwners[1]);
    tracer.direction(1, c.x, c.y, 0, true);
    tracer.markFixedDirections(1);
    tracer.run();
    EXPECT_EQ(tracer.curveCount(), 0);
    if (reference < 0) reference = tracer.stepCalls;
    EXPECT_EQ(tracer.stepCalls, reference + c.extra);
  }
}

TEST(KvGeZeroCurveTracer, ALoopClosesAtItsSeedAndConvertsToTheHermiteSpline) {
  ZctTestTracer tracer(ZctTestTracer::kCircles, 1e-7);
  const double radius = 3.0;
  tracer.seed(2, radius, 0, 1.5, &zctOwners[0]);
  tracer.run();
  ASSERT_EQ(tracer.curveCount(), 1);
  const TraceCurve& c = tracer.curveAt(0);
  EXPECT_EQ(c.end->state, ZeroCurveTracer::kClosed);
  const int32_t n = c.pointCount;
  ASSERT_GT(n, 8);
  EXPECT_NEAR(c.points[n - 1]->parameter, 2 * kZctPi * radius, 1e-5);
  for (int32_t k = 0; k < 3; ++k)
    EXPECT_EQ(c.points[0]->coordinates[k], c.points[n - 1]->coordinates[k]);
  const void* a = nullptr;
  const void* b = nullptr;
  tracer.getCurveEndOwners(0, a, b);
  EXPECT_EQ(a, &zctOwners[0]);
  EXPECT_EQ(b, &zctOwners[0]);

  KvGeStackAllocator arena;
  KvGeLightNurbCurve data;
  data.allocator = &arena;
  ASSERT_TRUE(tracer.toBSplineData(c, data, 0, 1, 2));
  EXPECT_EQ(data.numKnots, 2 * n + 4);
  EXPECT_EQ(data.numControlPoints, 2 * n);
  EXPECT_EQ(data.numWeights, 0);
  EXPECT_EQ(data.degree(), 3);
  // At every traced parameter the spline passes through the point with the point's tangent; in
  // between it stays within the tracing tolerance of the circle.
  for (int32_t i = 0; i < n; ++i) {
    KvGeVector3d out[2];
    ASSERT_TRUE(data.evaluate(c.points[i]->parameter, 1, out, i == n - 1));
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[0][k], c.points[i]->coordinates[k], 1e-9);
      EXPECT_NEAR(out[1][k], c.points[i]->tangent[k], 1e-9);
    }
    if (i + 1 < n) {
      const double t = 0.5 * (c.points[i]->parameter + c.points[i + 1]->parameter);
      ASSERT_TRUE(data.evaluate(t, 0, out));
      EXPECT_NEAR(std::hypot(out[0].x, out[0].y), radius, 1e-6);
      EXPECT_NEAR(out[0].z, 1.5, 1e-12);
    }
  }
  // 2D data: the third coordinate is 0.
  KvGeLightNurbCurve flat;
  ASSERT_TRUE(tracer.toBSplineData(c, flat, 0, 1, -1));
  for (int32_t i = 0; i < flat.numControlPoints; ++i)
    EXPECT_EQ(flat.controlPoints[i].z, 0.0);
}

TEST(KvGeZeroCurveTracer, TwoCurvesMeetingHeadToHeadAtAPassThroughSeedMerge) {
  // A and B on the domain's ends, C between them; kind 3 joins the curves through C.
  struct Case {
    int32_t middleKind;
    int32_t curves;
  } cases[] = {{3, 1}, {2, 2}};
  for (const Case& k : cases) {
    ZctTestTracer tracer(ZctTestTracer::kLines);
    tracer.setBounds(0, 0.0, 10.0);
    tracer.seed(1, 0, 0, 0, &zctOwners[1]);
    tracer.seed(1, 10, 0, 0, &zctOwners[2]);
    tracer.seed(k.middleKind, 5, 0, 0, &zctOwners[3]);
    tracer.run();
    ASSERT_EQ(tracer.curveCount(), k.curves) << k.middleKind;
    if (k.curves != 1) continue;
    const TraceCurve& c = tracer.curveAt(0);
    EXPECT_EQ(c.index, 0);
    const void* a = nullptr;
    const void* b = nullptr;
    tracer.getCurveEndOwners(0, a, b);
    EXPECT_EQ(a, &zctOwners[1]);
    EXPECT_EQ(b, &zctOwners[2]);
    EXPECT_EQ(c.points[0]->coordinates[0], 0.0);
    EXPECT_EQ(c.points[c.pointCount - 1]->coordinates[0], 10.0);
    for (int32_t i = 0; i < c.pointCount; ++i) {
      // The parameter is the arc length from A throughout, and the second half, traced from B,
      // now runs forwards.
      EXPECT_NEAR(c.points[i]->parameter, c.points[i]->coordinates[0], 1e-12);
      EXPECT_EQ(c.points[i]->tangent[0], 1.0);
      if (i > 0) EXPECT_GT(c.points[i]->parameter, c.points[i - 1]->parameter);
    }
    // The junction no longer holds the directions of C.
    const TracerSeed* middle = tracer.seedAt(2);
    EXPECT_EQ(middle->directions[0].usedBy, nullptr);
    EXPECT_EQ(middle->directions[1].usedBy, nullptr);
  }
}

TEST(KvGeZeroCurveTracer, BlockedAndFixedDirectionsLimitWhatIsTraced) {
  // A blocked +x suppresses the computed +x; -x is traced alone.
  ZctTestTracer blocked(ZctTestTracer::kLines);
  blocked.setBounds(0, -10.0, 10.0);
  blocked.seed(2, 0, 0, 0, &zctOwners[0]);
  blocked.seed(1, -10, 0, 0, &zctOwners[1]);
  blocked.seed(1, 10, 0, 0, &zctOwners[2]);
  blocked.direction(0, std::cos(0.4), std::sin(0.4), 0, false);
  blocked.run();
  ASSERT_EQ(blocked.curveCount(), 1);
  EXPECT_EQ(blocked.curveAt(0).points[1]->coordinates[0], -10.0);
  const TracerSeed* seed = blocked.seedAt(0);
  ASSERT_EQ(seed->directionCount, 2);
  EXPECT_TRUE(seed->directions[0].blocked);

  // Fixed directions: only the user's explicit +x leaves the seed.
  ZctTestTracer fixed(ZctTestTracer::kLines);
  fixed.setBounds(0, -10.0, 10.0);
  fixed.seed(1, -10, 0, 0, &zctOwners[1]);
  fixed.seed(1, 10, 0, 0, &zctOwners[2]);
  fixed.direction(0, 1, 0, 0, true);
  fixed.direction(1, -1, 0, 0, true);
  fixed.markFixedDirections(0);
  fixed.markFixedDirections(1);
  fixed.run();
  ASSERT_EQ(fixed.curveCount(), 1);
  EXPECT_EQ(fixed.seedAt(0)->directionCount, 1);
  EXPECT_EQ(fixed.curveAt(0).end->state, ZeroCurveTracer::kClosed);
  EXPECT_THROW(fixed.markFixedDirections(2), KvError);
  EXPECT_THROW(fixed.curveAt(1), KvError);
}

TEST(KvGeZeroCurveTracer, ASecondPreparationStartsAfreshWithoutTheEarlierRecords) {
  ZctTestTracer tracer(ZctTestTracer::kCircles);
  tracer.seed(2, 1, 0, 0, &zctOwners[0]);
  tracer.seed(2, 2, 0, 0, &zctOwners[1]);
  tracer.prepareAgain();
  EXPECT_EQ(tracer.seedCount(), 0);
  tracer.seed(2, 1, 0, 0, &zctOwners[0]);
  tracer.run();
  ASSERT_EQ(tracer.curveCount(), 1);
  EXPECT_EQ(tracer.curveAt(0).end->state, ZeroCurveTracer::kClosed);
}

TEST(KvGeZeroCurveTracer, NothingIsSetBeforeThePreparationAndItSizesTheVectors) {
  ZctUnprepared tracer;
  EXPECT_EQ(tracer.dimension(), -1);
  EXPECT_EQ(tracer.tolerance(), -1.0);
  EXPECT_EQ(tracer.initialStep(), -1.0);
  EXPECT_EQ(tracer.curveCount(), 0);
  EXPECT_EQ(tracer.seedCount(), 0);
  tracer.prepare(7);
  EXPECT_EQ(tracer.dimension(), 7);
  // Index errors name themselves.
  EXPECT_THROW(tracer.markFixedDirections(0), KvError_InvalidIndex);
  EXPECT_THROW((void)tracer.seedAt(0), KvError_InvalidIndex);
  EXPECT_THROW((void)tracer.curveAt(0), KvError_InvalidIndex);
  const void* a = nullptr;
  const void* b = nullptr;
  EXPECT_THROW(tracer.getCurveEndOwners(0, a, b), KvError_InvalidIndex);
}

TEST(KvGeZeroCurveTracer, ASeedIsProjectedOnlyWithARadiusAndOnlyWithinIt) {
  const double tol = 1e-6;
  struct Case {
    double radius, offset;
    bool asked, projected;
  } cases[] = {
      {0.0, 1e-4, false, false},
      {0.1 * tol, 1e-8, false, false},
      {1e-3, 1e-4, true, true},
      {1e-3, 1e-3, true, true},
      {1e-3, 2e-3, true, false},
      {1e-3, 0.5 * tol, true, true},
      {1e-3, 0.4 * tol, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius << " " << c.offset);
    ZctTestTracer tracer(ZctTestTracer::kLines, tol);
    tracer.projectionOffset = c.offset;
    tracer.seedWithRadius(0, 0, 0, 0, c.radius);
    EXPECT_EQ(tracer.seedAt(0)->index, -1);
    tracer.run();
    EXPECT_EQ(tracer.seedAt(0)->index, 0);
    EXPECT_EQ(tracer.projectCalls, c.asked ? 1 : 0);
    const double* projected = tracer.seedAt(0)->projected;
    EXPECT_EQ(projected != nullptr, c.projected);
    if (projected) EXPECT_EQ(projected[1], c.offset);
  }
}

TEST(KvGeZeroCurveTracer, ATraceStartsAtTheDirectionsStartElseTheProjectionElseTheSeed) {
  struct Case {
    const char* what;
    double startY;
  } cases[] = {{"direction's start", 0.25}, {"projection", 1e-4}, {"seed", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZctTestTracer tracer(ZctTestTracer::kNowhere);
    tracer.seedWithRadius(2, 0, 0, 0, 1e-3);
    if (c.startY == 0.25) {
      tracer.startingDirection(0, -1.0, 0, 0.25, 0);
      tracer.markFixedDirections(0);
    }
    if (c.startY != 0.0) tracer.projectionOffset = 1e-4;
    tracer.run();
    ASSERT_FALSE(tracer.starts.empty());
    EXPECT_EQ(tracer.starts.front().first, c.startY);
    // The tangent is the direction's: -x given, +x computed first.
    EXPECT_EQ(tracer.starts.front().second, c.startY == 0.25 ? -1.0 : 1.0);
  }
}

TEST(KvGeZeroCurveTracer, AComputedDirectionGivesWayOnlyToABlockedOrExplicitOneNearIt) {
  struct Case {
    const char* what;
    double angle;
    bool blocked, isExplicit;
    int32_t directions;
  } cases[] = {
      {"blocked near", 0.49, true, false, 2},   {"blocked apart", 0.51, true, false, 3},
      {"explicit near", 0.4, false, true, 2},   {"explicit apart", 0.6, false, true, 3},
      {"neither, near", 0.1, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZctTestTracer tracer(ZctTestTracer::kLines);
    tracer.seed(0, 0, 0, 0, &zctOwners[0]);
    if (c.isExplicit || c.blocked)
      tracer.direction(0, std::cos(c.angle), std::sin(c.angle), 0, c.isExplicit);
    else
      tracer.plainDirection(0, std::cos(c.angle), std::sin(c.angle), 0);
    tracer.run();
    EXPECT_EQ(tracer.askedMax, ZeroCurveTracer::kMaxBranchDirections);
    const TracerSeed* seed = tracer.seedAt(0);
    ASSERT_EQ(seed->directionCount, c.directions);
    // The -x one is always taken, with neither flag and free.
    const SeedDirection& back = seed->directions[seed->directionCount - 1];
    EXPECT_EQ(back.direction[0], -1.0);
    EXPECT_FALSE(back.blocked || back.isExplicit);
    EXPECT_EQ(back.usedBy, nullptr);
  }
}

TEST(KvGeZeroCurveTracer, AFailedCurveStaysOnlyWhenFailedCurvesAreKept) {
  // Lines within |x| <= 1 and no seed to close at: both traces run into the bound and fail.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    ZctTestTracer tracer(ZctTestTracer::kLines);
    tracer.setBounds(0, -1.0, 1.0);
    if (keep) tracer.keepFailedCurves();
    tracer.seed(2, 0, 0, 0, &zctOwners[0]);
    tracer.run();
    ASSERT_EQ(tracer.curveCount(), keep ? 2 : 0);
    for (int32_t i = 0; i < tracer.curveCount(); ++i) {
      const TraceCurve& c = tracer.curveAt(i);
      EXPECT_EQ(c.end->state, ZeroCurveTracer::kFailed);
      EXPECT_EQ(c.start->retries, ZeroCurveTracer::kMaxTraces);
      EXPECT_GE(c.pointCount, 2);
      EXPECT_NEAR(std::fabs(c.points[c.pointCount - 1]->coordinates[0]), 1.0, 1e-7);
    }
    const TracerSeed* seed = tracer.seedAt(0);
    EXPECT_EQ(seed->directions[0].usedBy != nullptr, keep);
  }
}

TEST(KvGeZeroCurveTracer, RetriesWidenTheMarginsOfTheFirstStep) {
  // Every trace fails at the bound, so each direction is traced three times.
  const double tol = 1e-6;
  struct Case {
    double radius;
    double lastC;
  } cases[] = {{0.0, 4.5 * tol}, {1e-3, 1e-3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.radius);
    ZctTestTracer tracer(ZctTestTracer::kLines, tol);
    tracer.setBounds(0, -1.0, 1.0);
    tracer.seedWithRadius(2, 0, 0, 0, k.radius);
    double c = 0, b = 0;
    tracer.errorMarginsNow(c, b);
    EXPECT_EQ(c, tol / 2);
    EXPECT_EQ(b, 0.5);
    tracer.run();
    const auto& m = tracer.firstStepMargins;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_DOUBLE_EQ(m.at(0).first, tol / 2);
    EXPECT_EQ(m.at(0).second, 0.5);
    EXPECT_DOUBLE_EQ(m.at(1).first, 0.9 * tol);
    EXPECT_EQ(m.at(1).second, 0.5);
    EXPECT_DOUBLE_EQ(m.at(2).first, k.lastC);
    EXPECT_EQ(m.at(2).second, 0.9);
    // Past the first point the start end's retries no longer count.
    EXPECT_DOUBLE_EQ(tracer.secondStepMargins.first, tol / 2);
    EXPECT_EQ(tracer.secondStepMargins.second, 0.5);
  }
}

// Lines along x within 0 <= x <= 10, traced from the origin along +x only; the other seeds are
// never traced from, and only one of them can be closed into, along its -x. A seed the curve
// comes near belongs to the group it approaches; it may pass or close only within that group.
TEST(KvGeZeroCurveTracer, ACurveMeetsOnlySeedsOfTheGroupItApproaches) {
  struct Case {
    const char* what;
    P2 bystander;  // (x, y) of a seed without directions
    int32_t bystanderOwner;
    P3 target;  // the closing seed, whose direction starts at (8, 0, 0) when it lies off the axis
    int32_t targetOwner;
    int32_t curves;
  } cases[] = {
      // The first step would close at (4.5, 0) but passes the bystander at x = 4 on its way.
      {"across one group to another", P2{4, 0}, 1, P3{4.5, 0, 0}, 2, 0},
      {"across its own group", P2{4, 0}, 2, P3{4.5, 0, 0}, 2, 1},
      // The curve passes the bystander at x = 1 before it could close: from then on it tries
      // only seeds of the bystander's group.
      {"after approaching another group", P2{1, 0}, 2, P3{100, 50, 0}, 3, 0},
      {"after approaching its group", P2{1, 0}, 3, P3{100, 50, 0}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZctTestTracer tracer(ZctTestTracer::kLines);
    tracer.setBounds(0, 0.0, 10.0);
    tracer.seed(2, 0, 0, 0, &zctOwners[0]);
    tracer.direction(0, 1, 0, 0, true);
    tracer.markFixedDirections(0);
    tracer.seed(0, c.bystander.x, c.bystander.y, 0, &zctOwners[c.bystanderOwner]);
    tracer.markFixedDirections(1);
    tracer.seed(0, c.target.x, c.target.y, c.target.z, &zctOwners[c.targetOwner]);
    if (c.target.x == 100)
      tracer.startingDirection(2, -1.0, 8, 0, 0);
    else
      tracer.direction(2, -1, 0, 0, true);
    tracer.markFixedDirections(2);
    tracer.run();
    ASSERT_EQ(tracer.curveCount(), c.curves);
    if (c.curves == 0) continue;
    EXPECT_EQ(tracer.curveAt(0).end->state, ZeroCurveTracer::kClosed);
    const void* a = nullptr;
    const void* b = nullptr;
    tracer.getCurveEndOwners(0, a, b);
    EXPECT_EQ(a, &zctOwners[0]);
    EXPECT_EQ(b, &zctOwners[c.targetOwner]);
  }
}

TEST(KvGeZeroCurveTracer, PassThroughNeedsAKindThreeSeedWithTwoOppositeWaysOfTwoCurves) {
  ZctTestTracer tracer(ZctTestTracer::kLines);
  TraceCurve curves[2] = {};
  CurveEnd ends[2] = {};
  ends[0].curve = &curves[0];
  ends[1].curve = &curves[1];
  double ways[3][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
  double slightlyOff[3] = {-1, 0.002, 0};
  double almost[3] = {-1, 0.0009, 0};
  struct Case {
    const char* what;
    int32_t kind, count;
    double* second;
    CurveEnd* firstUser;
    CurveEnd* secondUser;
    bool passes;
  } cases[] = {
      {"opposite, two curves", 3, 2, ways[1], &ends[0], &ends[1], true},
      {"opposite within 0.001", 3, 2, almost, &ends[0], &ends[1], true},
      {"kind 2", 2, 2, ways[1], &ends[0], &ends[1], false},
      {"three ways", 3, 3, ways[1], &ends[0], &ends[1], false},
      {"not opposite", 3, 2, slightlyOff, &ends[0], &ends[1], false},
      {"one way free", 3, 2, ways[1], &ends[0], nullptr, false},
      {"one curve both ways", 3, 2, ways[1], &ends[0], &ends[0], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeedDirection directions[3] = {{ways[0], nullptr, c.firstUser, false, false},
                                   {c.second, nullptr, c.secondUser, false, false},
                                   {ways[2], nullptr, &ends[1], false, false}};
    TracerSeed seed = {};
    seed.kind = c.kind;
    seed.directions = directions;
    seed.directionCount = c.count;
    EXPECT_EQ(tracer.isPassThroughSeed(&seed), c.passes);
  }
  EXPECT_FALSE(tracer.isPassThroughSeed(nullptr));
}

TEST(KvGeZeroCurveTracer, ASplineNeedsTwoPointsAndHasDoubleInnerKnots) {
  ZctTestTracer tracer(ZctTestTracer::kLines);
  double coordinates[3][3] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
  double tangent[3] = {1, 0, 0};
  TracePoint points[3] = {{0.0, coordinates[0], tangent},
                          {1.0, coordinates[1], tangent},
                          {3.0, coordinates[2], tangent}};
  TracePoint* list[3] = {&points[0], &points[1], &points[2]};
  TraceCurve one = {};
  one.points = list;
  one.pointCount = 1;
  KvGeLightNurbCurve untouched;
  untouched.numKnots = 7;
  EXPECT_FALSE(tracer.toBSplineData(one, untouched, 0, 1, 2));
  EXPECT_EQ(untouched.numKnots, 7);
  EXPECT_EQ(untouched.allocator, nullptr);
  untouched.numKnots = 0;

  TraceCurve three = one;
  three.pointCount = 3;
  // Without an allocator the data takes the heap's.
  KvGeLightNurbCurve data;
  ASSERT_TRUE(tracer.toBSplineData(three, data, 0, -1, 2));
  EXPECT_EQ(data.allocator, &kvgeTheMallocAllocator);
  const std::vector<double> knots(data.knots, data.knots + data.numKnots);
  EXPECT_EQ(knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 3, 3, 3, 3}));
  // P0, P0 + T0/3, P1 - T1/3, P1 + 2 T1/3, P2 - 2 T2/3, P2.
  const double xs[] = {0, 1.0 / 3, 2.0 / 3, 1 + 2.0 / 3, 3 - 2.0 / 3, 3};
  ASSERT_EQ(data.numControlPoints, 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(data.controlPoints[i].x, xs[i]) << i;
    EXPECT_EQ(data.controlPoints[i].y, 0.0) << i;
  }
}

TEST(KvGeZeroCurveTracer, CurvesClosingARingOfPassThroughSeedsBecomeOneClosedCurve) {
  // Two kind-3 seeds on one circle: the two halves between them join into the whole circle.
  ZctTestTracer tracer(ZctTestTracer::kCircles, 1e-7);
  const double radius = 3.0;
  tracer.seed(3, radius, 0, 0.5, &zctOwners[0]);
  tracer.seed(3, -radius, 0, 0.5, &zctOwners[1]);
  tracer.run();
  ASSERT_EQ(tracer.curveCount(), 1);
  const TraceCurve& c = tracer.curveAt(0);
  const int32_t n = c.pointCount;
  for (int32_t k = 0; k < 3; ++k)
    EXPECT_EQ(c.points[0]->coordinates[k], c.points[n - 1]->coordinates[k]);
  EXPECT_EQ(c.points[0]->coordinates[0], radius);
  EXPECT_NEAR(c.points[n - 1]->parameter, 2 * kZctPi * radius, 1e-5);
  for (int32_t i = 1; i < n; ++i) {
    EXPECT_GT(c.points[i]->parameter, c.points[i - 1]->parameter) << i;
    // The tangents run one way round.
    const double* p = c.points[i]->coordinates;
    const double* t = c.points[i]->tangent;
    EXPECT_GT((p[0] * t[1] - p[1] * t[0]) * (c.points[1]->coordinates[0] * c.points[1]->tangent[1] -
                                             c.points[1]->coordinates[1] * c.points[1]->tangent[0]),
              0.0)
        << i;
  }
}

}  // namespace
