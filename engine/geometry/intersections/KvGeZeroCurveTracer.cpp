#include "KvGeZeroCurveTracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeAngle.h"
#include "KvGeLightNurbCurve.h"
#include "KvGePeriodicParams.h"
#include "KvGePoint2d.h"
#include "KvGeRegionIndicator.h"
#include "KvRaise.h"

namespace KvGeZeroCurveTracerNamespace {

namespace {

double spatialDot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double spatialLength(const double* a) { return std::sqrt(spatialDot(a, a)); }

struct Vec3 {
  double x, y, z;
};
Vec3 vec(const double* a) { return {a[0], a[1], a[2]}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }

// Whether the cubic Bezier arc b[0..3] comes within r of the point, by halving the arc while its
// control box (widened by r) holds the point. The depth bound only matters for an r far below the
// arc's size; there the box test alone answers.
bool bezierNearPoint(const Vec3 (&b)[4], Vec3 point, double r, int32_t depth) {
  Vec3 lo = b[0], hi = b[0];
  for (const Vec3& p : b) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  if (!(point.x >= lo.x - r && point.x <= hi.x + r && point.y >= lo.y - r && point.y <= hi.y + r &&
        point.z >= lo.z - r && point.z <= hi.z + r))
    return false;
  const double side = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  if (side <= r || depth >= 60) return true;
  const Vec3 m01 = 0.5 * (b[0] + b[1]), m12 = 0.5 * (b[1] + b[2]), m23 = 0.5 * (b[2] + b[3]);
  const Vec3 m012 = 0.5 * (m01 + m12), m123 = 0.5 * (m12 + m23);
  const Vec3 mid = 0.5 * (m012 + m123);
  const Vec3 first[4] = {b[0], m01, m012, mid};
  const Vec3 second[4] = {mid, m123, m23, b[3]};
  if (dot(point - mid, m123 - mid) > 0.0)
    return bezierNearPoint(second, point, r, depth + 1) ||
           bezierNearPoint(first, point, r, depth + 1);
  return bezierNearPoint(first, point, r, depth + 1) ||
         bezierNearPoint(second, point, r, depth + 1);
}

// Grows a record array through the allocator to max(2 x capacity, needed), keeping its contents.
template <class T>
void growArray(KvGeAllocator& allocator, T*& data, int32_t count, int32_t& capacity,
               int32_t needed) {
  if (needed <= capacity) return;
  const int32_t grown = std::max(capacity * 2, needed);
  T* block = static_cast<T*>(allocator.allocate(size_t(grown) * sizeof(T)));
  if (!block) kvThrowError(eOutOfMemory);
  if (count > 0) std::memcpy(static_cast<void*>(block), data, size_t(count) * sizeof(T));
  allocator.release(data);
  data = block;
  capacity = grown;
}

const double kSqrt06 = std::sqrt(0.6);

// Two unit directions closer than this are one way out of a point; two opposite ones closer
// than this to cancelling are the two ways of a curve through it.
constexpr double kTwinTurn = 0.001;
// Relative agreement of the parameter coordinates of the two positions of one point. Seam
// positions come from one parameter value and its bound one period on, so they agree to
// rounding; a point whose parameters differ more lies on another sheet or on a pole.
constexpr double kTwinParameterGap = 1e-6;

}  // namespace

ZeroCurveTracer::ZeroCurveTracer() : bounds_(-200), regions_(-200), seeds_(-200), curves_(-200) {}

ZeroCurveTracer::~ZeroCurveTracer() {
  for (int32_t i = 0; i < regions_.length(); ++i)
    delete regions_[i].indicator;
}

void ZeroCurveTracer::clearRecords() {
  seeds_.clear();
  curves_.clear();
  currentCurve_ = nullptr;
}

void ZeroCurveTracer::prepareBase() {
  // The records of an earlier preparation live in its allocator: they go with it.
  clearRecords();
  permanent_.reset();
  dimension_ = bounds_.length();
  periods_.clear();
  for (int32_t i = 0; i < dimension_; ++i)
    periods_.pushBack(0.0);
  permanent_ = std::make_unique<KvGeStackAllocator>();
}

void ZeroCurveTracer::setCoordinatePeriod(int32_t index, double period) {
  if (index < 0 || index >= periods_.length()) kvrxThrowInvalidIndex();
  // A period that is no positive number would wrap nothing sound.
  periods_[index] = period > 0.0 && std::isfinite(period) ? period : 0.0;
}

void ZeroCurveTracer::wrapNear(double* point, const double* reference) const {
  for (int32_t i = 0; i < periods_.length() && i < dimension_; ++i)
    if (periods_[i] > 0.0) point[i] = kvgeWrapPeriodic(point[i], reference[i], periods_[i]);
}

template <class T>
T* ZeroCurveTracer::newRecord() {
  void* block = permanent_->allocateAligned(sizeof(T), alignof(T));
  std::memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

double* ZeroCurveTracer::newVector(bool scratch) {
  KvGeStackAllocator* allocator = scratch ? scratch_ : permanent_.get();
  if (!allocator) kvThrowError(eInvalidContext);
  return static_cast<double*>(allocator->allocateAligned(size_t(dimension_) * sizeof(double), 8));
}

void ZeroCurveTracer::copyVector(double* to, const double* from) const {
  std::memcpy(to, from, size_t(dimension_) * sizeof(double));
}

TracePoint* ZeroCurveTracer::newPoint(bool scratch) {
  KvGeStackAllocator* allocator = scratch ? scratch_ : permanent_.get();
  if (!allocator) kvThrowError(eInvalidContext);
  auto* point =
      static_cast<TracePoint*>(allocator->allocateAligned(sizeof(TracePoint), alignof(TracePoint)));
  point->parameter = 0.0;
  point->coordinates = newVector(scratch);
  point->tangent = newVector(scratch);
  return point;
}

const TracePoint& ZeroCurveTracer::lastPoint() const {
  return *currentCurve_->points[currentCurve_->pointCount - 1];
}

void ZeroCurveTracer::emptyScratch() {
  if (scratch_) scratch_->freeAll();
}

int32_t ZeroCurveTracer::appendSeed(int32_t kind, const void* owner, double radius,
                                    const double* coordinates) {
  if (!permanent_) kvThrowError(eInvalidContext);
  auto* seed = newRecord<TracerSeed>();
  seed->kind = kind;
  seed->owner = owner;
  seed->radius = radius;
  seed->coordinates = newVector(false);
  copyVector(seed->coordinates, coordinates);
  seed->index = -1;
  seeds_.pushBack(seed);
  return seeds_.length() - 1;
}

TracerSeed* ZeroCurveTracer::seedRecord(int32_t index) {
  if (index < 0 || index >= seeds_.length()) kvrxThrowInvalidIndex();
  return seeds_[index];
}

void ZeroCurveTracer::removeSeed(int32_t index) {
  seedRecord(index);
  seeds_[index] = nullptr;
}

const TracerSeed* ZeroCurveTracer::seedAt(int32_t index) const {
  if (index < 0 || index >= seeds_.length()) kvrxThrowInvalidIndex();
  return seeds_[index];
}

void ZeroCurveTracer::appendDirection(TracerSeed& seed, double* direction, double* start,
                                      bool blocked, bool isExplicit) {
  growArray(*permanent_, seed.directions, seed.directionCount, seed.directionCapacity,
            seed.directionCount + 1);
  seed.directions[seed.directionCount++] =
      SeedDirection{direction, start, nullptr, blocked, isExplicit};
}

void ZeroCurveTracer::markFixedDirections(int32_t index) {
  TracerSeed* seed = seedRecord(index);
  if (seed) seed->fixedDirections = true;
}

const TraceCurve& ZeroCurveTracer::curveAt(int32_t index) const {
  if (index < 0 || index >= curves_.length()) kvrxThrowInvalidIndex();
  return *curves_[index];
}

void ZeroCurveTracer::getCurveEndOwners(int32_t index, const void*& startOwner,
                                        const void*& endOwner) const {
  startOwner = nullptr;
  endOwner = nullptr;
  const TraceCurve& curve = curveAt(index);
  if (curve.start && curve.start->seed) startOwner = curve.start->seed->owner;
  if (curve.end && curve.end->seed) endOwner = curve.end->seed->owner;
}

double* ZeroCurveTracer::projectSeed(TracerSeed&) { return nullptr; }

bool ZeroCurveTracer::settleOnSeam(TracePoint&, int32_t) { return false; }

void ZeroCurveTracer::errorMargins(double& c, double& b) const {
  c = tolerance_ / 2.0;
  b = 0.5;
  if (!currentCurve_) return;
  auto widen = [&](const TracerSeed* seed, int32_t retries) {
    if (!seed) return;
    if (retries == 1) c = std::max(c, 0.9 * tolerance_);
    if (retries == 2) {
      c = std::max(c, std::max(4.5 * tolerance_, seed->projected ? 0.0 : seed->radius));
      b = std::max(b, 0.9);
    }
  };
  if (currentCurve_->pointCount == 1)
    widen(currentCurve_->start->seed, currentCurve_->start->retries);
  widen(currentCurve_->end->seed, currentCurve_->end->retries);
}

bool ZeroCurveTracer::isInDomain(const double* vector) const {
  // A periodic coordinate is tested by its representative within the bounds: a curve crossing
  // the seam runs on past the period (its coordinates stay continuous), and only the face's
  // bounds and region, given over one period, decide where it leaves.
  double wrapped[kMaxWrappedCoordinates];
  const int32_t tested = std::min(dimension_, kMaxWrappedCoordinates);
  for (int32_t i = 0; i < dimension_; ++i) {
    double value = vector[i];
    const CoordinateBounds& b = bounds_[i];
    const double period = i < periods_.length() ? periods_[i] : 0.0;
    if (period > 0.0 && std::isfinite(value) && !(value >= b.lower && value <= b.upper) &&
        b.lower > -1e100 && b.upper < 1e100)
      value = kvgeShiftIntoPeriod(b.lower, b.upper, value, period);
    // Written so that NaN falls outside.
    if (!(value >= b.lower && value <= b.upper)) return false;
    if (i < tested) wrapped[i] = value;
  }
  for (int32_t i = 0; i < regions_.length(); ++i) {
    const DomainRegion& region = regions_[i];
    if (!region.indicator || region.firstCoordinate < 0) continue;
    const int32_t k = region.firstCoordinate;
    const bool inWrapped = k + 1 < tested;
    const KvGePoint2d uv(inWrapped ? wrapped[k] : vector[k],
                         inWrapped ? wrapped[k + 1] : vector[k + 1]);
    try {
      if (region.indicator->classifyPoint(uv) == KvGeRegionIndicator::kOutside) return false;
    } catch (const KvError&) {
      return false;
    }
  }
  return true;
}

void ZeroCurveTracer::computeInitialStep() {
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    const TracerSeed* seed = seeds_[i];
    if (!seed) continue;
    for (int32_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], seed->coordinates[firstSpatial_ + k]);
      hi[k] = std::max(hi[k], seed->coordinates[firstSpatial_ + k]);
    }
  }
  double b = 0.0;
  if (lo[0] <= hi[0]) {
    const Vec3 d{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    b = length(d);
  }
  initialStep_ = std::max(b, 5.0 * tolerance_);
  if (initialStep_ < 0.01) initialStep_ = 0.01;
}

void ZeroCurveTracer::projectSeeds() {
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* seed = seeds_[i];
    if (!seed) continue;
    seed->index = i;
    if (!(seed->radius > 0.1 * tolerance_)) continue;
    double* projected = nullptr;
    try {
      projected = projectSeed(*seed);
    } catch (const KvError&) {
      projected = nullptr;
    }
    if (!projected) continue;
    const Vec3 d = vec(projected + firstSpatial_) - vec(seed->coordinates + firstSpatial_);
    const double distance = length(d);
    if (distance >= tolerance_ / 2.0 && distance <= seed->radius) seed->projected = projected;
  }
}

void ZeroCurveTracer::collectDirections() {
  BranchPair pairs[kMaxBranchDirections];
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* seed = seeds_[i];
    if (!seed || seed->fixedDirections) continue;
    int32_t found = 0;
    try {
      found = branchDirections(*seed, pairs, kMaxBranchDirections);
    } catch (const KvError&) {
      found = 0;
    }
    found = std::clamp(found, 0, kMaxBranchDirections);
    growArray(*permanent_, seed->directions, seed->directionCount, seed->directionCapacity,
              seed->directionCount + found);
    const int32_t held = seed->directionCount;
    for (int32_t k = 0; k < found; ++k) {
      const double* spatial = pairs[k].direction + firstSpatial_;
      bool dropped = false;
      for (int32_t j = 0; j < held && !dropped; ++j) {
        const SeedDirection& other = seed->directions[j];
        if (!other.blocked && !other.isExplicit) continue;
        const double* o = other.direction + firstSpatial_;
        const double cosine =
            spatialDot(spatial, o) / std::max(spatialLength(spatial) * spatialLength(o), 1e-300);
        if (std::acos(std::clamp(cosine, -1.0, 1.0)) <= 0.5) dropped = true;
      }
      if (!dropped) appendDirection(*seed, pairs[k].direction, pairs[k].start, false, false);
    }
  }
}

void ZeroCurveTracer::run() {
  if (!permanent_ || !(tolerance_ > 0.0) || firstSpatial_ < 0 || firstSpatial_ + 3 > dimension_)
    kvThrowError(eInvalidContext);
  computeInitialStep();
  runStepCalls_ = 0;
  // The run as a whole is bounded (kMaxRunStepCalls), beyond the limit of 10 000 steps per
  // trace, so that no input keeps it going for hours. The first step is as long as the seeds'
  // box, so each traced seed's first closing tries every seed ahead of it, up to a step per pair
  // (a try whose segment turns too sharply costs none): with more than about 632 seeds those
  // tries alone could spend every step, and the run would end undecided after them. It is given
  // up undecided at once instead, before any seed is analysed (their projection and branch
  // directions cost the problem's evaluations as well); such a problem fails (runStepsSpent),
  // as it would have after spending the steps.
  // Differs on purpose from tracing every seed unbounded: a closing try costs a step per pair of
  // seeds, so that would be quadratic in problem steps and hang on faces of many crossings.
  int64_t traced = 0;
  for (int32_t i = 0; i < seeds_.length(); ++i)
    if (seeds_[i] && seeds_[i]->kind >= 1 && seeds_[i]->kind <= 3) ++traced;
  if (traced * traced / 4 > kMaxRunStepCalls) {
    spendRunSteps();
    return;
  }
  alignas(16) unsigned char buffer[kScratchBufferSize];
  KvGeStackAllocator scratch;
  scratch.addBuffer(buffer, sizeof buffer);
  struct Install {
    KvGeStackAllocator*& slot;
    ~Install() { slot = nullptr; }
  } install{scratch_};
  scratch_ = &scratch;
  projectSeeds();
  collectDirections();
  blockTwinsOfBlocked();
  emptyScratch();
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* seed = seeds_[i];
    if (!seed || seed->kind < 1 || seed->kind > 3) continue;
    traceSeed(*seed);
    emptyScratch();
  }
  mergeThroughPassPoints();
  emptyScratch();
  if (cutAtSeams_) cutCurvesAtSeams();
  emptyScratch();
}

void ZeroCurveTracer::traceSeed(TracerSeed& seed) {
  for (int32_t k = 0; k < seed.directionCount; ++k) {
    SeedDirection& direction = seed.directions[k];
    if (direction.blocked || direction.usedBy) continue;
    TracePoint* first = newPoint(false);
    first->parameter = 0.0;
    copyVector(first->coordinates, targetOf(seed, direction));
    copyVector(first->tangent, direction.direction);
    auto* curve = newRecord<TraceCurve>();
    growArray(*permanent_, curve->points, 0, curve->pointCapacity, 1);
    curve->points[curve->pointCount++] = first;
    curve->start = newRecord<CurveEnd>();
    curve->start->state = kStartEnd;
    curve->start->seed = &seed;
    curve->start->curve = curve;
    curve->end = newRecord<CurveEnd>();
    curve->end->curve = curve;
    occupyDirection(seed, direction, *curve->start);
    curve->index = curves_.length();
    curves_.pushBack(curve);
    currentCurve_ = curve;
    traceFromDirection(*curve);
    while (curve->end->state == kFailed) {
      ++curve->start->retries;
      ++curve->end->retries;
      if (curve->start->retries >= kMaxTraces) break;
      curve->pointCount = 1;
      traceFromDirection(*curve);
    }
    currentCurve_ = nullptr;
    if (curve->pointCount < 2 || (discardFailed_ && curve->end->state == kFailed)) {
      curve->end->state = kDiscarded;
      curves_.removeRange(curves_.length() - 1, curves_.length());
      releaseDirection(seed, direction);
    }
  }
}

const double* ZeroCurveTracer::targetOf(const TracerSeed& seed,
                                        const SeedDirection& direction) const {
  if (direction.startCoordinates) return direction.startCoordinates;
  if (seed.projected) return seed.projected;
  return seed.coordinates;
}

bool ZeroCurveTracer::isTwinDirection(const TracerSeed& a, const SeedDirection& da,
                                      const TracerSeed& b, const SeedDirection& db) const {
  if (&da == &db || a.owner != b.owner) return false;
  const double* pa = targetOf(a, da);
  const double* pb = targetOf(b, db);
  const Vec3 gap = vec(pa + firstSpatial_) - vec(pb + firstSpatial_);
  if (!(length(gap) <= tolerance_)) return false;
  const Vec3 turn = vec(da.direction + firstSpatial_) - vec(db.direction + firstSpatial_);
  if (!(length(turn) <= kTwinTurn)) return false;
  bool shifted = false;
  for (int32_t i = 0; i < dimension_; ++i) {
    if (i >= firstSpatial_ && i < firstSpatial_ + 3) continue;
    const double period = i < periods_.length() ? periods_[i] : 0.0;
    const double other = period > 0.0 ? kvgeWrapPeriodic(pb[i], pa[i], period) : pb[i];
    const double scale = std::max({1.0, std::fabs(pa[i]), std::fabs(other), period});
    if (!(std::fabs(pa[i] - other) <= kTwinParameterGap * scale)) return false;
    shifted = shifted || std::fabs(other - pb[i]) > 0.5 * period;
  }
  // Only the wrap, which lets a curve close one period on, makes two positions one; seeds the
  // caller gave at one and the same position stay apart.
  return shifted;
}

void ZeroCurveTracer::blockTwinsOfBlocked() {
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* seed = seeds_[i];
    if (!seed) continue;
    for (int32_t k = 0; k < seed->directionCount; ++k) {
      const SeedDirection& direction = seed->directions[k];
      if (!direction.blocked) continue;
      for (int32_t j = 0; j < seeds_.length(); ++j) {
        TracerSeed* other = seeds_[j];
        if (!other || other->owner != seed->owner) continue;
        for (int32_t m = 0; m < other->directionCount; ++m) {
          SeedDirection& twin = other->directions[m];
          if (!twin.blocked && isTwinDirection(*seed, direction, *other, twin))
            twin.blocked = true;
        }
      }
    }
  }
}

void ZeroCurveTracer::occupyDirection(TracerSeed& seed, SeedDirection& direction, CurveEnd& end) {
  direction.usedBy = &end;
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* other = seeds_[i];
    if (!other || other->owner != seed.owner) continue;
    for (int32_t k = 0; k < other->directionCount; ++k) {
      SeedDirection& twin = other->directions[k];
      if (twin.blocked || twin.usedBy) continue;
      if (isTwinDirection(seed, direction, *other, twin)) twin.usedBy = &end;
    }
  }
}

void ZeroCurveTracer::releaseDirection(TracerSeed& seed, SeedDirection& direction) {
  CurveEnd* end = direction.usedBy;
  direction.usedBy = nullptr;
  if (!end) return;
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* other = seeds_[i];
    if (!other || other->owner != seed.owner) continue;
    for (int32_t k = 0; k < other->directionCount; ++k) {
      SeedDirection& twin = other->directions[k];
      if (twin.usedBy == end && isTwinDirection(seed, direction, *other, twin))
        twin.usedBy = nullptr;
    }
  }
}

void ZeroCurveTracer::appendPoint(TraceCurve& curve, const TracePoint& point) {
  TracePoint* copy = newPoint(false);
  copy->parameter = point.parameter;
  copyVector(copy->coordinates, point.coordinates);
  copyVector(copy->tangent, point.tangent);
  growArray(*permanent_, curve.points, curve.pointCount, curve.pointCapacity, curve.pointCount + 1);
  curve.points[curve.pointCount++] = copy;
  emptyScratch();
}

void ZeroCurveTracer::traceFromDirection(TraceCurve& curve) {
  CurveEnd& end = *curve.end;
  end.state = kTracing;
  end.step = initialStep_;
  end.seed = nullptr;
  end.startGroupSeed = curve.start->seed;
  end.approachedSeed = nullptr;
  stepCalls_ = 0;
  for (int32_t steps = 0; steps < kMaxSteps; ++steps) {
    if (TracePoint* closing = closeAtSeed(end)) {
      appendPoint(curve, *closing);
      return;
    }
    TracePoint* next = advance(end);
    if (!next) {
      end.state = kFailed;
      emptyScratch();
      return;
    }
    appendPoint(curve, *next);
  }
}

TracePoint* ZeroCurveTracer::guardedStep(double h) {
  if (++stepCalls_ > kMaxStepCalls) return nullptr;
  if (++runStepCalls_ > kMaxRunStepCalls) return nullptr;
  try {
    return stepFrom(h);
  } catch (const KvError&) {
    return nullptr;
  }
}

ZeroCurveTracer::Candidate ZeroCurveTracer::candidate(double h) {
  Candidate result;
  TracePoint* point = guardedStep(h);
  if (!point || !isInDomain(point->coordinates)) return result;
  if (!checkSeedPassage(lastPoint(), *point, result.nearStart, result.near)) return result;
  result.point = point;
  return result;
}

TracePoint* ZeroCurveTracer::advance(CurveEnd& end) {
  const TracePoint& last = lastPoint();
  double h = end.step;
  Candidate r = candidate(h);
  if (r.point) {
    bool doubled = false;
    while (2.0 * h <= kMaxStep) {
      const Candidate q = candidate(2.0 * h);
      if (!q.point) break;
      const TracePoint* middle = hermiteAt(last, *q.point, r.point->parameter);
      if (!(errorRatio(*r.point, *middle) <= 1.0) || !turnCheck(last, *q.point)) break;
      h *= 2.0;
      r = q;
      doubled = true;
    }
    if (doubled) {
      end.step = h;
      end.startGroupSeed = r.nearStart;
      end.approachedSeed = r.near;
      return r.point;
    }
  }
  for (;;) {
    const double s = h / 2.0;
    if (s < kMinStep || stepCalls_ > kMaxStepCalls || runStepsSpent()) return nullptr;
    const Candidate m = candidate(s);
    if (r.point && m.point) {
      const TracePoint* middle = hermiteAt(last, *r.point, m.point->parameter);
      if (errorRatio(*m.point, *middle) <= 1.0 && turnCheck(last, *r.point)) {
        end.step = h;
        end.startGroupSeed = r.nearStart;
        end.approachedSeed = r.near;
        return r.point;
      }
    }
    r = m;
    h = s;
  }
}

TracePoint* ZeroCurveTracer::closeAtSeed(CurveEnd& end) {
  // Without steps left no closing can be checked, and walking every seed for each trace still
  // to come would keep the run quadratic in the seeds.
  if (runStepsSpent()) return nullptr;
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* seed = seeds_[i];
    if (!seed) continue;
    if (end.approachedSeed && seed->owner != end.approachedSeed->owner) continue;
    for (int32_t k = 0; k < seed->directionCount; ++k) {
      SeedDirection& direction = seed->directions[k];
      if (direction.blocked || direction.usedBy) continue;
      end.seed = seed;
      if (TracePoint* point = tryCloseAtDirection(direction, end.step)) {
        occupyDirection(*seed, direction, end);
        end.state = kClosed;
        return point;
      }
      end.seed = nullptr;
    }
  }
  return nullptr;
}

TracePoint* ZeroCurveTracer::tryCloseAtDirection(const SeedDirection& direction, double h) {
  const TracerSeed& seed = *currentCurve_->end->seed;
  const double* target = targetOf(seed, direction);
  const TracePoint& last = lastPoint();
  const Vec3 d = vec(target + firstSpatial_) - vec(last.coordinates + firstSpatial_);
  const double distance = length(d);
  const double r = seed.projected ? 0.0 : seed.radius;
  // The last retry measures a closing against the seed's radius: that margin holds for a
  // segment within the seed's neighbourhood, not for one a whole step long, which could then
  // leave the traced set by as much as the radius.
  const bool radiusMargin = currentCurve_->end->retries >= 2 && r > 4.5 * tolerance_;
  const double reach = 10.0 * tolerance_ + (radiusMargin ? 0.0 : 3.0 * h) + 3.0 * r;
  if (!(distance <= reach)) return nullptr;
  if (!(dot(d, vec(last.tangent + firstSpatial_)) > 0.0 &&
        dot(d, vec(direction.direction + firstSpatial_)) < 0.0))
    return nullptr;
  TracePoint* p = newPoint(true);
  copyVector(p->coordinates, target);
  // A loop round a closed direction arrives at its seed one period on from where it left.
  wrapNear(p->coordinates, last.coordinates);
  for (int32_t i = 0; i < dimension_; ++i)
    p->tangent[i] = -direction.direction[i];
  double offset = distance;
  for (int32_t i = 0; i < 10; ++i)
    offset = hermiteLength(last, *p, offset);
  if (!(offset > 0.0) || !std::isfinite(offset)) return nullptr;
  p->parameter = last.parameter + offset;
  // The turn needs no point of the problem, so it is tested first: the verdict is the same, and
  // a run with many seeds tries far more closings than it accepts. The seed passage walks every
  // seed, so it stays behind the step, whose count bounds the run.
  if (!turnCheck(last, *p)) return nullptr;
  TracePoint* m = guardedStep(offset / 2.0);
  if (!m || !isInDomain(m->coordinates)) return nullptr;
  const TracePoint* middle = hermiteAt(last, *p, m->parameter);
  if (!(errorRatio(*m, *middle) <= 1.0)) return nullptr;
  TracerSeed* nearStart = nullptr;
  TracerSeed* near = nullptr;
  if (!checkSeedPassage(last, *p, nearStart, near)) return nullptr;
  return p;
}

bool ZeroCurveTracer::checkSeedPassage(const TracePoint& last, const TracePoint& next,
                                       TracerSeed*& nearStart, TracerSeed*& near) const {
  nearStart = nullptr;
  near = nullptr;
  const double h = next.parameter - last.parameter;
  const Vec3 p0 = vec(last.coordinates + firstSpatial_), p1 = vec(next.coordinates + firstSpatial_);
  const Vec3 arc[4] = {p0, p0 + (h / 3.0) * vec(last.tangent + firstSpatial_),
                       p1 - (h / 3.0) * vec(next.tangent + firstSpatial_), p1};
  const CurveEnd& end = *currentCurve_->end;
  TracerSeed* s = end.startGroupSeed;
  TracerSeed* a = end.approachedSeed ? end.approachedSeed : end.seed;
  double c = 0.0, b = 0.0;
  errorMargins(c, b);
  for (int32_t i = 0; i < seeds_.length(); ++i) {
    TracerSeed* g = seeds_[i];
    if (!g) continue;
    // A projected seed is looked for where it was moved to, not where it was given: that is
    // where the traced curves pass it and close into it.
    const double* at = g->projected ? g->projected : g->coordinates;
    if (!bezierNearPoint(arc, vec(at + firstSpatial_), g->radius + c, 0)) continue;
    if (s && s->owner == g->owner) {
      nearStart = s;
    } else if (a) {
      if (a->owner != g->owner) return false;
      near = a;
    } else {
      near = g;
    }
  }
  if (!near && a) near = a;
  return true;
}

bool ZeroCurveTracer::turnCheck(const TracePoint& last, const TracePoint& next) const {
  const double h = next.parameter - last.parameter;
  if (!(h > 0.0)) return false;
  const Vec3 p0 = vec(last.coordinates + firstSpatial_), p1 = vec(next.coordinates + firstSpatial_);
  Vec3 t0 = vec(last.tangent + firstSpatial_), t1 = vec(next.tangent + firstSpatial_);
  Vec3 q = (3.0 / h) * (p1 - p0) - (t0 + t1);
  Vec3* parts[3] = {&t0, &q, &t1};
  for (Vec3* part : parts) {
    const double l = length(*part);
    if (!(l > 0.1)) return false;
    *part = (1.0 / l) * *part;
  }
  Vec3 sum = t0 + q + t1;
  const double l = length(sum);
  if (!(l > 0.1)) return false;
  sum = (1.0 / l) * sum;
  return std::min({1.0, dot(sum, t0), dot(sum, q), dot(sum, t1)}) >= 0.5;
}

TracePoint* ZeroCurveTracer::hermiteAt(const TracePoint& p0, const TracePoint& p1, double t) {
  TracePoint* out = newPoint(true);
  out->parameter = t;
  const double d = p1.parameter - p0.parameter;
  const double c = d != 0.0 ? (t - p0.parameter) / d : 0.0;
  const double e = 1.0 - c;
  for (int32_t i = 0; i < dimension_; ++i) {
    const double a0 = p0.coordinates[i], a3 = p1.coordinates[i];
    const double a1 = a0 + (d / 3.0) * p0.tangent[i], a2 = a3 - (d / 3.0) * p1.tangent[i];
    out->coordinates[i] =
        e * e * e * a0 + 3.0 * c * e * e * a1 + 3.0 * c * c * e * a2 + c * c * c * a3;
    const double q = d != 0.0 ? (3.0 / d) * (a3 - a0) - (p0.tangent[i] + p1.tangent[i]) : 0.0;
    out->tangent[i] = e * e * p0.tangent[i] + 2.0 * c * e * q + c * c * p1.tangent[i];
  }
  return out;
}

double ZeroCurveTracer::hermiteLength(const TracePoint& p0, const TracePoint& p1, double h) const {
  if (!(h > 0.0)) return 0.0;
  const Vec3 a = vec(p0.coordinates + firstSpatial_), b = vec(p1.coordinates + firstSpatial_);
  const Vec3 t0 = vec(p0.tangent + firstSpatial_), t1 = vec(p1.tangent + firstSpatial_);
  const Vec3 q = (3.0 / h) * (b - a) - (t0 + t1);
  const double nodes[3] = {(1.0 - kSqrt06) / 2.0, 0.5, (1.0 + kSqrt06) / 2.0};
  const double weights[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
  double sum = 0.0;
  for (int32_t i = 0; i < 3; ++i) {
    const double u = nodes[i];
    sum += weights[i] * length((1 - u) * (1 - u) * t0 + (2 * u * (1 - u)) * q + (u * u) * t1);
  }
  return h * sum;
}

bool ZeroCurveTracer::isPassThroughSeed(const TracerSeed* seed) const {
  if (!seed || seed->kind != 3 || seed->directionCount != 2) return false;
  const SeedDirection& a = seed->directions[0];
  const SeedDirection& b = seed->directions[1];
  const Vec3 sum = vec(a.direction + firstSpatial_) + vec(b.direction + firstSpatial_);
  if (!(length(sum) <= kTwinTurn)) return false;
  if (!a.usedBy || !b.usedBy) return false;
  return a.usedBy->curve != b.usedBy->curve;
}

void ZeroCurveTracer::mergeThroughPassPoints() {
  const int32_t n = curves_.length();
  if (n == 0) return;
  std::vector<uint8_t> passStart(static_cast<size_t>(n), 0), passEnd(static_cast<size_t>(n), 0),
      visited(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    passStart[size_t(i)] = isPassThroughSeed(curves_[i]->start->seed);
    passEnd[size_t(i)] = isPassThroughSeed(curves_[i]->end->seed);
  }
  struct Chain {
    std::vector<TraceCurve*> curves;
    std::vector<int32_t> sides;
    std::vector<TracerSeed*> seeds;
  };
  std::vector<Chain> chains;
  auto build = [&](int32_t first, int32_t side) {
    Chain chain;
    TraceCurve* curve = curves_[first];
    chain.curves.push_back(curve);
    chain.sides.push_back(side);
    chain.seeds.push_back(side == 0 ? curve->start->seed : curve->end->seed);
    visited[size_t(first)] = 1;
    // Every curve joins one chain, so a chain is never longer than the list.
    for (int32_t guard = 0; guard <= n; ++guard) {
      TracerSeed* far = side == 0 ? curve->end->seed : curve->start->seed;
      chain.seeds.push_back(far);
      if (!isPassThroughSeed(far) || far == chain.seeds.front()) break;
      TraceCurve* next = far->directions[0].usedBy->curve;
      if (next == curve) next = far->directions[1].usedBy->curve;
      if (next->index < 0 || next->index >= n || curves_[next->index] != next ||
          visited[size_t(next->index)])
        break;
      side = next->start->seed == far ? 0 : 1;
      curve = next;
      chain.curves.push_back(curve);
      chain.sides.push_back(side);
      visited[size_t(curve->index)] = 1;
    }
    chains.push_back(std::move(chain));
  };
  for (int32_t pass = 0; pass < 3; ++pass) {
    for (int32_t i = 0; i < n; ++i) {
      if (visited[size_t(i)]) continue;
      const int32_t ends = passStart[size_t(i)] + passEnd[size_t(i)];
      if (pass == 0 && ends == 1) build(i, passStart[size_t(i)] ? 1 : 0);
      if (pass == 1 && ends == 2) build(i, 0);
      if (pass == 2 && ends == 0) build(i, 0);
    }
  }
  KvVector<TraceCurve*> merged(-200);
  for (Chain& chain : chains) {
    if (chain.curves.size() == 1) {
      chain.curves[0]->index = merged.length();
      merged.pushBack(chain.curves[0]);
      continue;
    }
    auto* joined = newRecord<TraceCurve>();
    TraceCurve* first = chain.curves.front();
    TraceCurve* last = chain.curves.back();
    joined->start = chain.sides.front() == 0 ? first->start : first->end;
    joined->end = chain.sides.back() == 0 ? last->end : last->start;
    joined->start->curve = joined;
    joined->end->curve = joined;
    for (size_t k = 1; k + 1 < chain.seeds.size(); ++k)
      for (int32_t j = 0; j < chain.seeds[k]->directionCount; ++j)
        releaseDirection(*chain.seeds[k], chain.seeds[k]->directions[j]);
    double offset = 0.0;
    std::vector<double> periodShift(size_t(dimension_), 0.0);
    for (size_t c = 0; c < chain.curves.size(); ++c) {
      const TraceCurve& part = *chain.curves[c];
      const double length = part.points[part.pointCount - 1]->parameter;
      const bool forwards = chain.sides[c] == 0;
      // A curve that closed into the junction one period on meets the next one a period off:
      // the next is moved by whole periods to go on from the junction.
      if (c > 0) {
        const double* junction = joined->points[joined->pointCount - 1]->coordinates;
        const double* start = part.points[forwards ? 0 : part.pointCount - 1]->coordinates;
        for (int32_t i = 0; i < dimension_ && i < periods_.length(); ++i)
          periodShift[size_t(i)] =
              periods_[i] > 0.0 ? kvgeWrapPeriodic(start[i], junction[i], periods_[i]) - start[i]
                                : 0.0;
      }
      for (int32_t k = c == 0 ? 0 : 1; k < part.pointCount; ++k) {
        TracePoint* point = part.points[forwards ? k : part.pointCount - 1 - k];
        for (int32_t i = 0; i < dimension_; ++i)
          point->coordinates[i] += periodShift[size_t(i)];
        if (forwards) {
          point->parameter += offset;
        } else {
          point->parameter = (length - point->parameter) + offset;
          for (int32_t i = 0; i < dimension_; ++i)
            point->tangent[i] = -point->tangent[i];
        }
        growArray(*permanent_, joined->points, joined->pointCount, joined->pointCapacity,
                  joined->pointCount + 1);
        joined->points[joined->pointCount++] = point;
      }
      offset += length;
    }
    joined->index = merged.length();
    merged.pushBack(joined);
  }
  curves_.clear();
  for (int32_t i = 0; i < merged.length(); ++i)
    curves_.pushBack(merged[i]);
}

bool ZeroCurveTracer::isCutCoordinate(int32_t i) const {
  if (i < 0 || i >= dimension_ || i >= periods_.length() || !(periods_[i] > 0.0)) return false;
  const CoordinateBounds& b = bounds_[i];
  if (!(b.lower > -1e100 && b.upper < 1e100)) return false;
  // A box narrower than the period leaves a gap on the surface: a curve leaving the box there
  // leaves the domain, so it never runs past a bound.
  return b.upper - b.lower >= periods_[i] * (1.0 - 1e-12);
}

void ZeroCurveTracer::cutCurvesAtSeams() {
  bool any = false;
  for (int32_t i = 0; i < dimension_; ++i)
    any = any || isCutCoordinate(i);
  if (!any) return;
  auto outside = [&](const double* x, int32_t i) {
    return isCutCoordinate(i) && !(x[i] >= bounds_[i].lower && x[i] <= bounds_[i].upper);
  };
  // One coordinate of the cubic Hermite segment from p0 to p1 at parameter t.
  auto hermiteCoordinate = [](const TracePoint& p0, const TracePoint& p1, double t, int32_t i) {
    const double d = p1.parameter - p0.parameter;
    const double c = d != 0.0 ? (t - p0.parameter) / d : 0.0, e = 1.0 - c;
    const double a0 = p0.coordinates[i], a3 = p1.coordinates[i];
    const double a1 = a0 + (d / 3.0) * p0.tangent[i], a2 = a3 - (d / 3.0) * p1.tangent[i];
    return e * e * e * a0 + 3.0 * c * e * e * a1 + 3.0 * c * c * e * a2 + c * c * c * a3;
  };
  const size_t n = size_t(dimension_);
  KvVector<TraceCurve*> result(-200);
  std::vector<double> shift(n);
  for (int32_t ci = 0; ci < curves_.length(); ++ci) {
    TraceCurve* curve = curves_[ci];
    bool needed = false;
    for (int32_t k = 0; k < curve->pointCount && !needed; ++k)
      for (int32_t i = 0; i < dimension_ && !needed; ++i)
        needed = outside(curve->points[k]->coordinates, i);
    if (!needed) {
      curve->index = result.length();
      result.pushBack(curve);
      continue;
    }
    // The pieces by their points; each point of the curve goes to one piece alone, so the
    // records are moved in place.
    std::vector<std::vector<TracePoint*>> pieces(1);
    auto moveBy = [&](TracePoint& p) {
      for (size_t i = 0; i < n; ++i)
        p.coordinates[i] += shift[i];
    };
    std::fill(shift.begin(), shift.end(), 0.0);
    TracePoint* first = curve->points[0];
    for (int32_t i = 0; i < dimension_; ++i)
      if (outside(first->coordinates, i))
        shift[size_t(i)] = kvgeShiftIntoPeriod(bounds_[i].lower, bounds_[i].upper,
                                               first->coordinates[i], periods_[i]) -
                           first->coordinates[i];
    moveBy(*first);
    pieces.back().push_back(first);
    bool startsAtSeam = false;
    for (int32_t k = 1; k < curve->pointCount; ++k) {
      TracePoint* next = curve->points[k];
      moveBy(*next);
      // No step runs half a period: a jump that long is the same point taken a period off.
      const double* previous = pieces.back().back()->coordinates;
      for (int32_t i = 0; i < dimension_; ++i) {
        if (!isCutCoordinate(i)) continue;
        const double jump = next->coordinates[i] - previous[i];
        if (!(std::fabs(jump) > 0.5 * periods_[i])) continue;
        const double move = kvgeWrapPeriodic(next->coordinates[i], previous[i], periods_[i]) -
                            next->coordinates[i];
        shift[size_t(i)] += move;
        next->coordinates[i] += move;
      }
      // A step crosses at most a few seams (one per periodic coordinate); the bound keeps a
      // point that no period brings back from looping.
      for (int32_t crossings = 0; crossings < 2 * kMaxWrappedCoordinates; ++crossings) {
        TracePoint* last = pieces.back().back();
        int32_t pinned = -1;
        double at = 0.0, bound = 0.0;
        for (int32_t i = 0; i < dimension_; ++i) {
          if (!outside(next->coordinates, i) || outside(last->coordinates, i)) continue;
          const double b =
              next->coordinates[i] > bounds_[i].upper ? bounds_[i].upper : bounds_[i].lower;
          // The cubic runs from inside to beyond b: bisection keeps that bracket.
          double lo = last->parameter, hi = next->parameter;
          const bool rising = b == bounds_[i].upper;
          for (int32_t step = 0; step < 60; ++step) {
            const double mid = 0.5 * (lo + hi);
            const double value = hermiteCoordinate(*last, *next, mid, i);
            ((rising ? value > b : value < b) ? hi : lo) = mid;
          }
          if (pinned < 0 || hi < at) {
            pinned = i;
            at = hi;
            bound = b;
          }
        }
        if (pinned < 0) break;
        TracePoint* seam = newPoint(false);
        const TracePoint* interpolated = hermiteAt(*last, *next, at);
        seam->parameter = at;
        copyVector(seam->coordinates, interpolated->coordinates);
        copyVector(seam->tangent, interpolated->tangent);
        seam->coordinates[pinned] = bound;
        if (!settleOnSeam(*seam, pinned)) {
          const double l = spatialLength(seam->tangent + firstSpatial_);
          if (l > 0.0 && std::isfinite(l))
            for (size_t i = 0; i < n; ++i)
              seam->tangent[i] /= l;
        }
        seam->coordinates[pinned] = bound;
        for (int32_t i = 0; i < dimension_; ++i)
          if (i != pinned && isCutCoordinate(i) && !outside(last->coordinates, i))
            seam->coordinates[i] =
                std::clamp(seam->coordinates[i], bounds_[i].lower, bounds_[i].upper);
        emptyScratch();
        // A seam on the piece's last point replaces it; a piece that is that point alone goes.
        const double scale = std::max(1.0, std::fabs(at));
        std::vector<TracePoint*>& piece = pieces.back();
        if (at - last->parameter <= 1e-12 * scale) piece.pop_back();
        piece.push_back(seam);
        if (piece.size() < 2) piece.clear();
        // The next piece starts at the seam's other side, one period on.
        const double period = periods_[pinned];
        const bool above = bound == bounds_[pinned].upper;
        const double move = above ? -period : period;
        shift[size_t(pinned)] += move;
        next->coordinates[pinned] += move;
        TracePoint* twin = newPoint(false);
        twin->parameter = seam->parameter;
        copyVector(twin->coordinates, seam->coordinates);
        copyVector(twin->tangent, seam->tangent);
        const double other = above ? bounds_[pinned].lower : bounds_[pinned].upper;
        const double moved = bound + move;
        // A box of one period: the twin lies exactly on the other bound.
        twin->coordinates[pinned] =
            std::fabs(moved - other) <= 1e-12 * std::max(1.0, period) ? other : moved;
        if (pieces.back().empty()) pieces.pop_back();
        pieces.emplace_back(1, twin);
        startsAtSeam = true;
      }
      std::vector<TracePoint*>& piece = pieces.back();
      const double scale = std::max(1.0, std::fabs(next->parameter));
      // A point on the seam just cut stands for the seam's twin.
      if (startsAtSeam && piece.size() == 1 &&
          next->parameter - piece[0]->parameter <= 1e-12 * scale)
        piece[0] = next;
      else
        piece.push_back(next);
      startsAtSeam = false;
    }
    std::vector<std::vector<TracePoint*>> kept;
    for (std::vector<TracePoint*>& piece : pieces)
      if (piece.size() >= 2) kept.push_back(std::move(piece));
    if (kept.empty()) {
      curve->end->state = kDiscarded;
      continue;
    }
    for (size_t p = 0; p < kept.size(); ++p) {
      auto* made = newRecord<TraceCurve>();
      const std::vector<TracePoint*>& piece = kept[p];
      growArray(*permanent_, made->points, 0, made->pointCapacity, int32_t(piece.size()));
      const double origin = piece.front()->parameter;
      for (TracePoint* point : piece) {
        point->parameter -= origin;
        made->points[made->pointCount++] = point;
      }
      if (p == 0) {
        made->start = curve->start;
      } else {
        made->start = newRecord<CurveEnd>();
        made->start->state = kSeamCut;
      }
      if (p + 1 == kept.size()) {
        made->end = curve->end;
      } else {
        made->end = newRecord<CurveEnd>();
        made->end->state = kSeamCut;
      }
      made->start->curve = made;
      made->end->curve = made;
      made->index = result.length();
      result.pushBack(made);
    }
  }
  curves_.clear();
  for (int32_t i = 0; i < result.length(); ++i)
    curves_.pushBack(result[i]);
}

bool ZeroCurveTracer::toBSplineData(const TraceCurve& curve, KvGeLightNurbCurve& data, int32_t i0,
                                    int32_t i1, int32_t i2) const {
  const int32_t n = curve.pointCount;
  if (n < 2) return false;
  data.clear();
  if (!data.allocator) data.allocator = &kvgeTheMallocAllocator;
  const KvGeLightNurbCurve::Arrays arrays = data.allocateArrays(2 * n + 4, 2 * n, 0);
  const int32_t index[3] = {i0, i1, i2};
  auto pick = [&](const double* v) {
    double c[3];
    for (int32_t k = 0; k < 3; ++k)
      c[k] = index[k] >= 0 && index[k] < dimension_ ? v[index[k]] : 0.0;
    return KvGePoint3d(c[0], c[1], c[2]);
  };
  auto pickVector = [&](const double* v) {
    const KvGePoint3d p = pick(v);
    return KvGeVector3d(p.x, p.y, p.z);
  };
  int32_t k = 0;
  for (int32_t i = 0; i < 4; ++i)
    arrays.knots[k++] = curve.points[0]->parameter;
  for (int32_t i = 1; i + 1 < n; ++i) {
    arrays.knots[k++] = curve.points[i]->parameter;
    arrays.knots[k++] = curve.points[i]->parameter;
  }
  for (int32_t i = 0; i < 4; ++i)
    arrays.knots[k++] = curve.points[n - 1]->parameter;
  int32_t p = 0;
  arrays.controlPoints[p++] = pick(curve.points[0]->coordinates);
  for (int32_t i = 1; i < n; ++i) {
    const TracePoint& a = *curve.points[i - 1];
    const TracePoint& b = *curve.points[i];
    const double third = (b.parameter - a.parameter) / 3.0;
    arrays.controlPoints[p++] = pick(a.coordinates) + third * pickVector(a.tangent);
    arrays.controlPoints[p++] = pick(b.coordinates) - third * pickVector(b.tangent);
  }
  arrays.controlPoints[p++] = pick(curve.points[n - 1]->coordinates);
  return true;
}

}  // namespace KvGeZeroCurveTracerNamespace
