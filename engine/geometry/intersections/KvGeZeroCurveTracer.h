#ifndef KV_GE_ZERO_CURVE_TRACER_H
#define KV_GE_ZERO_CURVE_TRACER_H

// The engine that follows the curves on which a problem's condition holds, in a coordinate space
// of a few doubles (the spatial point first, then surface parameters), from seed points, and
// hands every traced curve out as points with unit tangents, or as the C1 cubic B-spline through
// them. A derived tracer states the problem: the directions leaving a seed, a predictor-corrector
// step, the error of a step against its Hermite interpolation and, optionally, the projection of
// a seed onto the traced set.
//
// Lifetime: construct, set tolerance and geometry, prepare (the derived preparation calls
// prepareBase), add seeds and their directions, run once, read the curves, destroy. Every record
// (seed, direction, point, curve, end) comes from the tracer's own stack allocator and lives until
// the tracer is destroyed or prepared again; the pointers handed out are views into it.
// One thread at a time.

#include <cstdint>
#include <memory>

#include "KvArrayCompanions.h"

class KvGeAllocator;
class KvGeLightNurbCurve;
class KvGeRegionIndicator;
class KvGeRegionInterface;
class KvGeStackAllocator;

namespace KvGeZeroCurveTracerNamespace {

struct CurveEnd;
struct TraceCurve;

// One way out of a seed. The spatial part of direction is a unit vector; the other components
// are the parameter speeds that go with it.
struct SeedDirection {
  double* direction;
  // A curve leaving in this direction starts here instead of at the seed (null: at the seed).
  double* startCoordinates;
  // The end of the curve that occupies the direction, or null.
  CurveEnd* usedBy;
  // Occupied by a curve that exists outside the tracer: never traced, never closed into.
  bool blocked;
  // Given by the user (not computed from the problem).
  bool isExplicit;
};

struct TracerSeed {
  // 0 when created; 1 on the domain boundary, 2 or 3 inside (3: a curve passes through it, so it
  // joins the curves that meet there). Only kinds 1 to 3 are traced from.
  int32_t kind;
  // Identifies the topological entity the seed belongs to; seeds with equal owners are one group.
  const void* owner;
  double radius;
  double* coordinates;
  // The seed moved onto the traced set, or null.
  double* projected;
  SeedDirection* directions;
  int32_t directionCount;
  int32_t directionCapacity;
  // The directions are the user's only: the problem is not asked for more.
  bool fixedDirections;
  int32_t index;
};

struct TracePoint {
  // Arc length from the curve's first point.
  double parameter;
  double* coordinates;
  // Unit spatial part; the rest are the parameter derivatives for unit spatial speed.
  double* tangent;
};

struct CurveEnd {
  // kCreated .. kDiscarded of ZeroCurveTracer.
  int32_t state;
  // The seed at this end, or the one a closing attempt is trying.
  TracerSeed* seed;
  TraceCurve* curve;
  double step;
  // The seed group the curve is still leaving, and the group it is approaching.
  TracerSeed* startGroupSeed;
  TracerSeed* approachedSeed;
  int32_t retries;
};

struct TraceCurve {
  TracePoint** points;
  int32_t pointCount;
  int32_t pointCapacity;
  CurveEnd* start;
  CurveEnd* end;
  int32_t index;
};

// A direction a problem proposes at a seed, with the point a curve leaving that way starts from
// (null: the seed). Both vectors must live in the tracer's permanent allocator.
struct BranchPair {
  double* direction;
  double* start;
};

// Restricts the two coordinates from firstCoordinate on (a (u, v) pair) to a region.
struct DomainRegion {
  int32_t firstCoordinate;
  const KvGeRegionInterface* region;
  KvGeRegionIndicator* indicator;  // owned
};

struct CoordinateBounds {
  double lower;
  double upper;
};

class ZeroCurveTracer {
 public:
  enum EndState : int32_t {
    kCreated = 0,
    kTracing = 1,  // also a trace the step limit stopped
    kStartEnd = 2,
    kClosed = 3,
    kFailed = 4,
    kDiscarded = 5,
    // Where a curve was cut because a periodic coordinate reached a bound of its box; no seed.
    kSeamCut = 6,
  };

  // The limits that keep every trace finite whatever the problem answers.
  static constexpr int32_t kMaxSteps = 10000;
  static constexpr int32_t kMaxTraces = 3;
  static constexpr int32_t kMaxBranchDirections = 8;
  // Calls of the problem's step in one trace (a problem whose corrector keeps failing halves the
  // step about sixty times per point).
  static constexpr int32_t kMaxStepCalls = 100000;
  // Calls of the problem's step in one run, all its traces together. Every trace tries to close
  // at each free seed direction within reach of its step, so thousands of seeds (boundary hits
  // along a side that lies on the other surface) cost a step per pair of directions; past this
  // count every trace still to come fails at once. The largest runs of ordinary problems take
  // fewer than 80 000 calls; a run is given no more than one trace may take.
  static constexpr int64_t kMaxRunStepCalls = kMaxStepCalls;
  static constexpr double kMaxStep = 1000.0;
  static constexpr double kMinStep = 1e-8;
  static constexpr int32_t kScratchBufferSize = 16384;

  ZeroCurveTracer();
  virtual ~ZeroCurveTracer();
  ZeroCurveTracer(const ZeroCurveTracer&) = delete;
  ZeroCurveTracer& operator=(const ZeroCurveTracer&) = delete;

  // KvError_InvalidIndex for an index not below seedCount.
  void markFixedDirections(int32_t index);
  // Traces every free seed direction, then joins the curves that meet at pass-through seeds.
  // KvError eInvalidContext before the preparation or without a tolerance.
  virtual void run();

  int32_t curveCount() const { return curves_.length(); }
  int32_t seedCount() const { return seeds_.length(); }
  // Null for a seed removed before tracing; KvError_InvalidIndex out of range.
  const TracerSeed* seedAt(int32_t index) const;
  // KvError_InvalidIndex for an index not below curveCount.
  const TraceCurve& curveAt(int32_t index) const;
  // The owners of the seeds at the curve's two ends, null where it has none.
  void getCurveEndOwners(int32_t index, const void*& startOwner, const void*& endOwner) const;

  int32_t dimension() const { return dimension_; }
  double tolerance() const { return tolerance_; }
  double initialStep() const { return initialStep_; }
  // True when the last run spent its calls of the problem's step (kMaxRunStepCalls) or the
  // problem spent its own budget of work (see spendRunSteps), and left directions untraced, or
  // had so many seeds that their pairs alone would spend the steps and traced none: its curves
  // are not all the curves there are.
  bool runStepsSpent() const { return runStepCalls_ > kMaxRunStepCalls; }

  // A kind-3 seed with two opposite directions taken by two different curves.
  bool isPassThroughSeed(const TracerSeed* seed) const;
  // The C1 cubic through the curve's points as a degree-3 B-spline of the coordinates i0, i1, i2
  // (a negative index writes 0): knots t0 x4, each inner parameter twice, the last x4; control
  // points P0, then per segment P(k-1) + H T(k-1) and P(k) - H T(k) with H a third of the
  // parameter step, then the last point. False, data untouched, for fewer than two points. Data
  // without an allocator takes the heap's.
  bool toBSplineData(const TraceCurve& curve, KvGeLightNurbCurve& data, int32_t i0, int32_t i1,
                     int32_t i2) const;

 protected:
  // Up to max directions for the seed, each with its start point or null; the number written.
  virtual int32_t branchDirections(TracerSeed& seed, BranchPair* pairs, int32_t max) = 0;
  // A new scratch point at arc length h ahead of the current curve's last point, or null.
  virtual TracePoint* stepFrom(double h) = 0;
  // At most 1 accepts a traced point against the interpolated point at its parameter.
  virtual double errorRatio(const TracePoint& point, const TracePoint& interpolated) = 0;
  // The seed moved onto the traced set as a permanent vector, or null.
  virtual double* projectSeed(TracerSeed& seed);

  // Sizes the vectors from the coordinate bounds and makes the permanent allocator. A repeated
  // preparation lets go of the earlier allocator together with every seed and curve it held.
  void prepareBase();
  void setTolerance(double tolerance) { tolerance_ = tolerance; }
  // Ends the run's steps as if they were all spent: for a problem whose steps cost so much more
  // than usual that its own budget of work runs out first. Every step after it fails at once and
  // the run reports runStepsSpent.
  void spendRunSteps() { runStepCalls_ = kMaxRunStepCalls + 1; }
  void setDiscardFailedCurves(bool discard) { discardFailed_ = discard; }

  // A new seed with a vector of dimension doubles (the caller fills it); its index.
  int32_t appendSeed(int32_t kind, const void* owner, double radius, const double* coordinates);
  TracerSeed* seedRecord(int32_t index);
  // Empties the seed's slot: loops over seeds skip it from then on.
  void removeSeed(int32_t index);
  void appendDirection(TracerSeed& seed, double* direction, double* start, bool blocked,
                       bool isExplicit);

  double* newVector(bool scratch);
  void copyVector(double* to, const double* from) const;
  TracePoint* newPoint(bool scratch);
  const TracePoint& lastPoint() const;

  // (c, b): the position and tangent margins of errorRatio, widened on retries.
  void errorMargins(double& c, double& b) const;
  // Every coordinate within its bounds (a periodic one by its representative there, see
  // setCoordinatePeriod) and inside every domain region.
  bool isInDomain(const double* vector) const;
  // The coordinates isInDomain wraps; both tracers use fewer.
  static constexpr int32_t kMaxWrappedCoordinates = 16;
  // Declares coordinate index periodic with the period (a surface parameter of a closed
  // direction); prepareBase clears every period. A curve crosses the seam continuously, its
  // coordinate running on beyond the period, so a point it closes into is taken one period on
  // where that lies next to the curve's last point.
  void setCoordinatePeriod(int32_t index, double period);
  // With the switch on, run ends by cutting every curve where a periodic coordinate runs past a
  // bound of its box: the pieces meet on the seam (ends of state kSeamCut), each moved by whole
  // periods into the box, so every reported point lies within the bounds and each parameter
  // curve stays continuous. Off after construction.
  void setCutAtSeams(bool cut) { cutAtSeams_ = cut; }
  // Moves a point interpolated on a seam onto the traced set with coordinate pinned held where
  // it is, and gives it the tangent there; false, the point unchanged, when that fails (the
  // caller then keeps the interpolated point). The base keeps the point.
  virtual bool settleOnSeam(TracePoint& point, int32_t pinned);

  KvVector<CoordinateBounds> bounds_;
  KvVector<DomainRegion> regions_;
  // One per coordinate; 0 where it is not periodic.
  KvVector<double> periods_;
  int32_t firstSpatial_ = -1;
  TraceCurve* currentCurve_ = nullptr;

 private:
  struct Candidate {
    TracePoint* point = nullptr;
    TracerSeed* nearStart = nullptr;
    TracerSeed* near = nullptr;
  };

  void clearRecords();
  void computeInitialStep();
  void projectSeeds();
  void collectDirections();
  void traceSeed(TracerSeed& seed);
  void traceFromDirection(TraceCurve& curve);
  void appendPoint(TraceCurve& curve, const TracePoint& point);
  TracePoint* closeAtSeed(CurveEnd& end);
  TracePoint* tryCloseAtDirection(const SeedDirection& direction, double h);
  TracePoint* advance(CurveEnd& end);
  Candidate candidate(double h);
  TracePoint* guardedStep(double h);
  bool checkSeedPassage(const TracePoint& last, const TracePoint& next, TracerSeed*& nearStart,
                        TracerSeed*& near) const;
  bool turnCheck(const TracePoint& last, const TracePoint& next) const;
  TracePoint* hermiteAt(const TracePoint& p0, const TracePoint& p1, double t);
  double hermiteLength(const TracePoint& p0, const TracePoint& p1, double h) const;
  const double* targetOf(const TracerSeed& seed, const SeedDirection& direction) const;
  // Whether two directions are one way out of one point: seeds of one owner whose targets agree
  // once their periodic coordinates are taken next to each other (the two sides of a seam), left
  // in the same direction. A curve closing one period on takes the way of the other side.
  bool isTwinDirection(const TracerSeed& a, const SeedDirection& da, const TracerSeed& b,
                       const SeedDirection& db) const;
  // A curve that exists outside the tracer leaves by every twin of its blocked direction too.
  void blockTwinsOfBlocked();
  // Gives the direction, and every free twin of it, to the end; so a curve that closes into one
  // side of a seam leaves no copy of its way on the other side to be traced again.
  void occupyDirection(TracerSeed& seed, SeedDirection& direction, CurveEnd& end);
  // Frees the direction and the twins the same end holds.
  void releaseDirection(TracerSeed& seed, SeedDirection& direction);
  // The periodic coordinates of point moved by whole periods next to those of reference.
  void wrapNear(double* point, const double* reference) const;
  void mergeThroughPassPoints();
  void cutCurvesAtSeams();
  // Whether coordinate i is periodic with a box of at least one period: only there can a curve
  // run past a bound while staying in the domain.
  bool isCutCoordinate(int32_t i) const;
  template <class T>
  T* newRecord();
  void emptyScratch();

  std::unique_ptr<KvGeStackAllocator> permanent_;
  KvGeStackAllocator* scratch_ = nullptr;
  int32_t dimension_ = -1;
  double tolerance_ = -1.0;
  double initialStep_ = -1.0;
  KvVector<TracerSeed*> seeds_;
  KvVector<TraceCurve*> curves_;
  bool discardFailed_ = true;
  bool cutAtSeams_ = false;
  int32_t stepCalls_ = 0;
  int64_t runStepCalls_ = 0;
};

}  // namespace KvGeZeroCurveTracerNamespace

#endif  // KV_GE_ZERO_CURVE_TRACER_H
