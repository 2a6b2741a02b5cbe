#include "KvGeSurfacesSeedSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeClipCurveByFace.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeParamOf.h"
#include "KvGeRegionIndicator.h"
#include "KvGePieceHullTests.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace {

// Newton never leaves this many steps: the residual must fall fourfold per step after the first
// ten, so a converging run ends long before, and a run that creeps along the last bits is cut.
constexpr int32_t kNewtonStepLimit = 400;
constexpr double kConeSlack = 1e-7;
constexpr double kPieceConeTolerance = 1e-10;
// The initial boxes stay this fraction of their length away from the given ends, so that no
// piece is built on an end where a surface may be singular.
constexpr double kBoxShrink = 1.0 / 16384.0;

bool seedSearchFinite(double value) { return std::isfinite(value); }

bool seedSearchFinite(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double rangeLength(const KvGeRange& r) { return r.upperBound - r.lowerBound; }

double clampTo(double value, const KvGeRange& r) {
  return std::clamp(value, r.lowerBound, r.upperBound);
}

// Point, Su, Suu, Sv, Svv, Suv at uv; false when the surface answers nothing finite.
bool evaluateSecond(const KvGeSurface& surface, double u, double v, KvGePoint3d& point,
                    KvGeVector3d d[5]) {
  KvArray<KvGeVector3d> derivatives;
  surface.evalPointDerivs(point, KvGePoint2d(u, v), 2, derivatives);
  if (derivatives.length() < 5) return false;
  for (int32_t i = 0; i < 5; ++i)
    d[i] = derivatives[i];
  if (!seedSearchFinite(point.asVector())) return false;
  for (int32_t i = 0; i < 5; ++i)
    if (!seedSearchFinite(d[i])) return false;
  return true;
}

// J s = r by elimination with partial pivoting; false (s untouched) when |det J| <= 1e-100. The
// same step as the adjugate over the determinant, with less rounding on badly scaled rows.
bool solve4(double J[4][4], const double r[4], double s[4]) {
  double a[4][5];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      a[i][j] = J[i][j];
    a[i][4] = r[i];
  }
  double det = 1.0;
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int i = c + 1; i < 4; ++i)
      if (std::fabs(a[i][c]) > std::fabs(a[p][c])) p = i;
    if (p != c) {
      for (int j = 0; j < 5; ++j)
        std::swap(a[p][j], a[c][j]);
      det = -det;
    }
    det *= a[c][c];
    if (a[c][c] == 0.0) return false;
    for (int i = c + 1; i < 4; ++i) {
      const double f = a[i][c] / a[c][c];
      for (int j = c; j < 5; ++j)
        a[i][j] -= f * a[c][j];
    }
  }
  if (!(std::fabs(det) > 1e-100)) return false;
  for (int i = 3; i >= 0; --i) {
    double sum = a[i][4];
    for (int j = i + 1; j < 4; ++j)
      sum -= a[i][j] * s[j];
    s[i] = sum / a[i][i];
  }
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(s[i])) return false;
  return true;
}

}  // namespace

KvGeSurfacesSeedSearch::KvGeSurfacesSeedSearch()
    : indicators_{std::make_unique<KvGeRegionIndicator>(), std::make_unique<KvGeRegionIndicator>()} {}

KvGeSurfacesSeedSearch::~KvGeSurfacesSeedSearch() = default;

void KvGeSurfacesSeedSearch::setSurface(int32_t index, const KvGeSurface* surface,
                                        const KvGeRange& uRange, const KvGeRange& vRange,
                                        const KvGeRegionInterface* region) {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  surfaces_[index] = surface;
  uRanges_[index] = uRange;
  vRanges_[index] = vRange;
  regions_[index] = region;
  indicators_[index]->setRegion(region);
  if (region) indicators_[index]->setTolerance(tolerance_);
  if (!surface || !prepareBox(index, uBoxes_[index], vBoxes_[index])) {
    uBoxes_[index] = {1e100, -1e100};
    vBoxes_[index] = {1e100, -1e100};
  }
}

void KvGeSurfacesSeedSearch::setTolerance(const KvGeTolerance& tolerance) {
  tolerance_ = tolerance;
  for (int32_t i = 0; i < 2; ++i)
    if (regions_[i]) indicators_[i]->setTolerance(tolerance);
}

void KvGeSurfacesSeedSearch::setFlags(int32_t flags) { flags_ = flags; }

void KvGeSurfacesSeedSearch::setKnownPoints(const KvArray<Seed>* points) {
  known_.clear();
  seeds_.clear();
  if (!points || !surfaces_[0] || !surfaces_[1]) return;
  for (int32_t i = 0; i < points->length(); ++i) {
    const Seed& p = (*points)[i];
    const KvGePoint2d uv1(p.u1, p.v1), uv2(p.u2, p.v2);
    KvGePoint2d out1, out2;
    KvGePoint3d point;
    const int32_t bits = checkPoint(&uv1, &uv2, out1, out2, point);
    // Negative bits name a point on a collapsed line, which a found seed would not pass either.
    if (bits > 0) known_.append(Seed{p.u1, p.v1, p.u2, p.v2, point, bits});
  }
}

void KvGeSurfacesSeedSearch::setKnownVertices(const KvGeVertexList* vertices) {
  if (!vertices) {
    setKnownPoints(nullptr);
    return;
  }
  KvArray<Seed> points;
  KvGeVertexSource* source = vertices->source();
  if (source && surfaces_[0] && surfaces_[1]) {
    const KvArray<int32_t>& indices = vertices->indices();
    for (int32_t k = 0; k < indices.length(); ++k) {
      const int32_t vertex = indices[k];
      if (source->isVertexRemoved(vertex)) continue;
      const KvGePoint3d point = source->vertexPoint(vertex);
      if (!seedSearchFinite(point.asVector())) continue;
      KvGePoint2d uv[2];
      for (int32_t i = 0; i < 2; ++i) {
        const KvGeRange& u = uRanges_[i];
        const KvGeRange& v = vRanges_[i];
        const KvGeUvBox box{KvGeParamInterval(u.lowerBound, u.upperBound),
                            KvGeParamInterval(v.lowerBound, v.upperBound)};
        KvGeParamOfOptions options;
        const auto bounded = [](const KvGeRange& r) {
          return r.lowerBound >= -1e99 && r.upperBound <= 1e99 && r.lowerBound <= r.upperBound;
        };
        if (bounded(u) && bounded(v)) options.range = &box;
        uv[i] = kvgeSurfaceParamOf(*surfaces_[i], point, tolerance_, &options);
      }
      // A vertex off either surface is no point of the intersection, even where its nearest
      // points on the two happen to meet.
      bool onBoth = true;
      for (int32_t i = 0; i < 2 && onBoth; ++i)
        onBoth = surfaces_[i]->evalPoint(uv[i]).distanceTo(point) <= tolerance_.equalPoint;
      if (onBoth) points.pushBack(Seed{uv[0].x, uv[0].y, uv[1].x, uv[1].y, point, 0});
    }
  }
  setKnownPoints(&points);
}

// The working box of a surface: the given ranges, a side beyond 1e99 taken from the envelope.
// False when a bound is not a number, the box is empty, or a side stays unbounded.
bool KvGeSurfacesSeedSearch::prepareBox(int32_t index, KvGeRange& uRange, KvGeRange& vRange) const {
  KvGeParamInterval envelope[2];
  surfaces_[index]->getEnvelope(envelope[0], envelope[1]);
  KvGeRange given[2] = {uRanges_[index], vRanges_[index]};
  KvGeRange* out[2] = {&uRange, &vRange};
  for (int32_t d = 0; d < 2; ++d) {
    KvGeRange r = given[d];
    if (std::isnan(r.lowerBound) || std::isnan(r.upperBound)) return false;
    if (r.lowerBound < -1e99) {
      if (!envelope[d].boundedBelow) return false;
      r.lowerBound = envelope[d].lowerBound;
    }
    if (r.upperBound > 1e99) {
      if (!envelope[d].boundedAbove) return false;
      r.upperBound = envelope[d].upperBound;
    }
    if (!std::isfinite(r.lowerBound) || !std::isfinite(r.upperBound) ||
        std::fabs(r.lowerBound) > 1e99 || std::fabs(r.upperBound) > 1e99 ||
        !(r.lowerBound <= r.upperBound))
      return false;
    *out[d] = r;
  }
  return true;
}

void KvGeSurfacesSeedSearch::clearWork() {
  for (int32_t i = 0; i < 2; ++i) {
    patches_[i].clear();
    nextPatches_[i].clear();
    exclusions_[i].clear();
  }
  pairs_.clear();
  nextPairs_.clear();
}

bool KvGeSurfacesSeedSearch::run() {
  clearWork();
  seeds_.clear();
  connectionChecks_ = 0;
  connectionProjections_ = 0;
  gaveUp_ = true;
  if (!surfaces_[0] || !surfaces_[1]) return false;
  if (!std::isfinite(tolerance_.equalPoint) || !std::isfinite(tolerance_.equalVector) ||
      tolerance_.equalPoint < 0.0 || tolerance_.equalVector < 0.0 || tolerance_.equalPoint > 1e99)
    return false;
  for (int32_t i = 0; i < 2; ++i)
    if (!prepareBox(i, uBoxes_[i], vBoxes_[i])) return false;
  gaveUp_ = false;

  // The buffer is declared first: the arena's destructor still reads its blocks.
  alignas(16) char firstBlock[KvGeStackAllocator::kDefaultBlockSize];
  KvGeStackAllocator arena;
  arena.addBuffer(firstBlock, sizeof firstBlock);
  allocator_ = &arena;
  struct Release {
    KvGeSurfacesSeedSearch* search;
    ~Release() {
      search->clearWork();
      search->allocator_ = nullptr;
    }
  } release{this};

  for (int32_t i = 0; i < 2; ++i) {
    // A box that closes on itself (a whole turn of a sphere or cylinder) has no end to keep away
    // from, and shrinking it would cut the seam, and any touching point there, out of the search.
    KvGeParamInterval envelope[2];
    surfaces_[i]->getEnvelope(envelope[0], envelope[1]);
    auto wholeTurn = [&](int32_t d, const KvGeRange& r) {
      const KvGeParamInterval& e = envelope[d];
      const bool closed = d == 0 ? surfaces_[i]->isClosedInU() : surfaces_[i]->isClosedInV();
      return closed && e.isBounded() &&
             rangeLength(r) >= (e.upperBound - e.lowerBound) * (1.0 - 1e-12);
    };
    const double du = wholeTurn(0, uBoxes_[i]) ? 0.0 : rangeLength(uBoxes_[i]) * kBoxShrink;
    const double dv = wholeTurn(1, vBoxes_[i]) ? 0.0 : rangeLength(vBoxes_[i]) * kBoxShrink;
    const KvGeRange u{uBoxes_[i].lowerBound + du, uBoxes_[i].upperBound - du};
    const KvGeRange v{vBoxes_[i].lowerBound + dv, vBoxes_[i].upperBound - dv};
    patches_[i].push_back(makePatch(i, KvGeSurfacePiece(*surfaces_[i], u, v, &arena, false)));
  }
  pairs_.push_back(Pair{0, 0});
  subdivide();
  if (gaveUp_) return false;
  refine();
  return true;
}

KvGeSurfacesSeedSearch::Patch KvGeSurfacesSeedSearch::makePatch(int32_t index,
                                                                KvGeSurfacePiece&& piece) const {
  Patch patch;
  patch.piece = std::move(piece);
  patch.surfaceIndex = index;
  patch.box = patch.piece.boundingBox(*surfaces_[index]);
  patch.piece.getNormalCone(*surfaces_[index], patch.normalCone, *allocator_, kPieceConeTolerance);
  if (index == 1 && (flags_ & kTurning))
    patch.piece.getDirectionCone(*surfaces_[index], 0, patch.uCone, *allocator_,
                                 kPieceConeTolerance);
  return patch;
}

bool KvGeSurfacesSeedSearch::mayHoldSeed(const Patch& a, const Patch& b) const {
  if (a.box.isSeparatedFrom(b.box, tolerance_)) return false;
  if (kvgeSurfaceHullsSeparated(a.piece, b.piece, *surfaces_[0], *surfaces_[1], tolerance_,
                                *allocator_))
    return false;
  if (flags_ & kTangency) {
    const KvGeDirectionCone& c1 = a.normalCone;
    const KvGeDirectionCone& c2 = b.normalCone;
    if (c1.cosine <= 0.0 || c2.cosine <= 0.0 || c1.overlapsAsLines(c2, kConeSlack)) return true;
  }
  if ((flags_ & kTurning) && conesAllowTurning(a.normalCone, b.uCone)) return true;
  return false;
}

bool KvGeSurfacesSeedSearch::conesAllowTurning(const KvGeDirectionCone& c1,
                                               const KvGeDirectionCone& c2) {
  if (c1.cosine <= -1.0 || c2.cosine <= -1.0) return true;
  // Half-angles that add up to a right angle or more let the cones hold a perpendicular pair
  // whatever their axes; the sine of the sum would fall again past 90 degrees.
  const double cosSum = c1.cosine * c2.cosine - c1.sine * c2.sine;
  if (cosSum <= 0.0) return true;
  const double sinSum = c1.sine * c2.cosine + c1.cosine * c2.sine;
  const double cosAxes = c1.axis.dotProduct(c2.axis);
  return std::fabs(cosAxes) <= sinSum + kConeSlack;
}

void KvGeSurfacesSeedSearch::splitPatch(int32_t index, int32_t patchIndex) {
  if (patches_[index][size_t(patchIndex)].split) return;
  const KvGeSurface& surface = *surfaces_[index];
  KvGeSurfacePiece lower, upper;
  {
    const KvGeSurfacePiece& piece = patches_[index][size_t(patchIndex)].piece;
    const int32_t direction = piece.netLength(1, surface) > piece.netLength(0, surface) ? 1 : 0;
    const KvGeRange& r = piece.interval(direction);
    const double middle = 0.5 * (r.lowerBound + r.upperBound);
    double t = piece.snapToKnot(direction, middle);
    // A knot at an end would leave an empty half and a copy of the patch.
    if (!(t > r.lowerBound && t < r.upperBound)) t = middle;
    piece.split(direction, t, lower, upper, allocator_, 0.0);
  }
  std::vector<Patch>& next = nextPatches_[index];
  next.push_back(makePatch(index, std::move(lower)));
  next.push_back(makePatch(index, std::move(upper)));
  Patch& patch = patches_[index][size_t(patchIndex)];
  patch.children[0] = int32_t(next.size()) - 2;
  patch.children[1] = int32_t(next.size()) - 1;
  patch.split = 1;
}

void KvGeSurfacesSeedSearch::subdivide() {
  for (int32_t level = 0; level < kMaxLevels; ++level) {
    if (pairs_.empty()) return;
    // The bound counts the pairs that may hold a seed: the children of a level are mostly
    // dropped by the first tests, and a band of them beside a crossing that runs at a small
    // angle would otherwise end the search before those tests had run.
    nextPairs_.clear();
    for (const Pair& pair : pairs_)
      if (mayHoldSeed(patches_[0][size_t(pair.a)], patches_[1][size_t(pair.b)]))
        nextPairs_.push_back(pair);
    std::swap(pairs_, nextPairs_);
    if (pairs_.size() > size_t(kMaxPairs)) {
      clearWork();
      seeds_.clear();
      gaveUp_ = true;
      return;
    }
    nextPairs_.clear();
    for (int32_t i = 0; i < 2; ++i)
      nextPatches_[i].clear();
    for (const Pair& pair : pairs_) {
      splitPatch(0, pair.a);
      splitPatch(1, pair.b);
      const int32_t* ca = patches_[0][size_t(pair.a)].children;
      const int32_t* cb = patches_[1][size_t(pair.b)].children;
      for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j)
          nextPairs_.push_back(Pair{ca[i], cb[j]});
    }
    std::swap(pairs_, nextPairs_);
    nextPairs_.clear();
    for (int32_t i = 0; i < 2; ++i) {
      std::swap(patches_[i], nextPatches_[i]);
      nextPatches_[i].clear();
    }
  }
}

void KvGeSurfacesSeedSearch::refine() {
  for (const Pair& pair : pairs_) {
    if (exclusions_[0].contains(pair.a) || exclusions_[1].contains(pair.b)) continue;
    const Patch& a = patches_[0][size_t(pair.a)];
    const Patch& b = patches_[1][size_t(pair.b)];
    if (!mayHoldSeed(a, b)) continue;
    for (int32_t mode = 1; mode <= 2; ++mode) {
      if (mode == 1 && !(flags_ & kTangency)) continue;
      if (mode == 2 && !(flags_ & kTurning)) continue;
      double x[4] = {0.5 * (a.piece.uInterval.lowerBound + a.piece.uInterval.upperBound),
                     0.5 * (a.piece.vInterval.lowerBound + a.piece.vInterval.upperBound),
                     0.5 * (b.piece.uInterval.lowerBound + b.piece.uInterval.upperBound),
                     0.5 * (b.piece.vInterval.lowerBound + b.piece.vInterval.upperBound)};
      solveNewton(mode, x, nullptr);
      if (addSeed(x, &pair)) {
        Seed& added = seeds_.writableAt(seeds_.length() - 1);
        if (mode == 1 && !(added.flags & kTangency)) added.flags = 0;
        break;
      }
    }
  }
}

double KvGeSurfacesSeedSearch::solveNewton(int32_t mode, double x[4], int32_t* status) const {
  const NewtonSettings settings;
  const KvGeRange boxes[4] = {uBoxes_[0], vBoxes_[0], uBoxes_[1], vBoxes_[1]};
  for (int32_t i = 0; i < 4; ++i)
    x[i] = clampTo(x[i], boxes[i]);
  double best = 1e200, previous = 1e200;
  double bestX[4] = {x[0], x[1], x[2], x[3]};
  int32_t smallCount = 0, code = 0x200;
  for (int32_t step = 0; step < kNewtonStepLimit; ++step) {
    KvGePoint3d p1, p2;
    KvGeVector3d d1[5], d2[5];
    if (!evaluateSecond(*surfaces_[0], x[0], x[1], p1, d1) ||
        !evaluateSecond(*surfaces_[1], x[2], x[3], p2, d2)) {
      code = 0x200;
      break;
    }
    const KvGeVector3d &su1 = d1[0], &suu1 = d1[1], &sv1 = d1[2], &svv1 = d1[3], &suv1 = d1[4];
    const KvGeVector3d &su2 = d2[0], &suu2 = d2[1], &sv2 = d2[2], &svv2 = d2[3], &suv2 = d2[4];
    const KvGeVector3d n1 = su1.cross(sv1);
    const KvGeVector3d n1u = suu1.cross(sv1) + su1.cross(suv1);
    const KvGeVector3d n1v = suv1.cross(sv1) + su1.cross(svv1);
    const KvGeVector3d diff = p1 - p2;
    double r[4], J[4][4];
    if (mode == 1) {
      r[0] = n1.dotProduct(su2);
      r[1] = n1.dotProduct(sv2);
      r[2] = su1.dotProduct(diff);
      r[3] = sv1.dotProduct(diff);
      const double row0[4] = {n1u.dotProduct(su2), n1v.dotProduct(su2), n1.dotProduct(suu2),
                              n1.dotProduct(suv2)};
      const double row1[4] = {n1u.dotProduct(sv2), n1v.dotProduct(sv2), n1.dotProduct(suv2),
                              n1.dotProduct(svv2)};
      const double row2[4] = {suu1.dotProduct(diff) + su1.dotProduct(su1),
                              suv1.dotProduct(diff) + su1.dotProduct(sv1), -su1.dotProduct(su2),
                              -su1.dotProduct(sv2)};
      const double row3[4] = {suv1.dotProduct(diff) + sv1.dotProduct(su1),
                              svv1.dotProduct(diff) + sv1.dotProduct(sv1), -sv1.dotProduct(su2),
                              -sv1.dotProduct(sv2)};
      std::memcpy(J[0], row0, sizeof row0);
      std::memcpy(J[1], row1, sizeof row1);
      std::memcpy(J[2], row2, sizeof row2);
      std::memcpy(J[3], row3, sizeof row3);
    } else {
      for (int32_t c = 0; c < 3; ++c) {
        r[c] = diff[c];
        J[c][0] = su1[c];
        J[c][1] = sv1[c];
        J[c][2] = -su2[c];
        J[c][3] = -sv2[c];
      }
      r[3] = n1.dotProduct(su2);
      J[3][0] = n1u.dotProduct(su2);
      J[3][1] = n1v.dotProduct(su2);
      J[3][2] = n1.dotProduct(suu2);
      J[3][3] = n1.dotProduct(suv2);
    }
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    if (!solve4(J, r, s)) s[0] = s[1] = s[2] = s[3] = 0.0;
    const double v = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    const double limit = (best + 1.0) * settings.divergenceFactor * settings.divergenceFactor;
    if (!std::isfinite(v) || v > limit) {
      code = 0x200;
      break;
    }
    if (v <= best) {
      best = v;
      std::memcpy(bestX, x, sizeof bestX);
    }
    if (v <= settings.convergedResidual) {
      code = 0x20000;
      break;
    }
    const bool small = v <= settings.smallResidual;
    if (small && ++smallCount > settings.smallResidualLimit) {
      code = 0x10000;
      break;
    }
    if (!(small || step + 1 < settings.freeIterations || 4.0 * v < previous)) {
      code = 0x200;
      break;
    }
    previous = v;
    double next[4];
    for (int32_t i = 0; i < 4; ++i)
      next[i] = clampTo(x[i] - s[i], boxes[i]);
    if (std::memcmp(next, x, sizeof next) == 0) {
      code = small ? 0x10010 : 0x210;
      break;
    }
    std::memcpy(x, next, sizeof next);
  }
  std::memcpy(x, bestX, sizeof bestX);
  if (status) *status = code;
  return std::sqrt(best);
}

namespace {

struct SeedSearchCheck {
  int32_t bits = 0;
  bool onCollapsedLine = false;
};

}  // namespace

int32_t KvGeSurfacesSeedSearch::checkPoint(const KvGePoint2d* uv1, const KvGePoint2d* uv2,
                                           KvGePoint2d& uv1Out, KvGePoint2d& uv2Out,
                                           KvGePoint3d& point) const {
  if (!surfaces_[0] || !surfaces_[1] || (!uv1 && !uv2)) return 0;
  const KvGeSurface* s[2] = {surfaces_[0], surfaces_[1]};
  KvGePoint2d uv[2];
  const KvGePoint2d* given[2] = {uv1, uv2};
  for (int32_t i = 0; i < 2; ++i)
    if (given[i]) {
      if (!std::isfinite(given[i]->x) || !std::isfinite(given[i]->y)) return 0;
      uv[i] = *given[i];
    }
  for (int32_t i = 0; i < 2; ++i) {
    if (given[i]) continue;
    const KvGePoint3d other = s[1 - i]->evalPoint(uv[1 - i]);
    if (!seedSearchFinite(other.asVector())) return 0;
    const KvGeUvBox box{KvGeParamInterval(uBoxes_[i].lowerBound, uBoxes_[i].upperBound),
                        KvGeParamInterval(vBoxes_[i].lowerBound, vBoxes_[i].upperBound)};
    KvGeParamOfOptions options;
    if (uBoxes_[i].lowerBound <= uBoxes_[i].upperBound &&
        vBoxes_[i].lowerBound <= vBoxes_[i].upperBound)
      options.range = &box;
    uv[i] = kvgeSurfaceParamOf(*s[i], other, tolerance_, &options);
    if (!std::isfinite(uv[i].x) || !std::isfinite(uv[i].y)) return 0;
  }
  KvGePoint3d p[2];
  KvGeVector3d n[2], su[2];
  for (int32_t i = 0; i < 2; ++i) {
    KvArray<KvGeVector3d> derivatives;
    p[i] = s[i]->evalPoint(uv[i], 1, derivatives, n[i]);
    if (derivatives.length() < 1) return 0;
    su[i] = derivatives[0];
    if (!seedSearchFinite(p[i].asVector()) || !seedSearchFinite(n[i]) || !seedSearchFinite(su[i]))
      return 0;
  }
  uv1Out = uv[0];
  uv2Out = uv[1];
  if (!((p[0] - p[1]).length() <= tolerance_.equalPoint)) return 0;
  const bool tangent = (flags_ & kTangency) && n[0].cross(n[1]).length() <= 1e-10;
  // The magnitude: a u tangent far below the tangent plane is no turning point.
  const bool turning =
      (flags_ & kTurning) && std::fabs(su[1].dotProduct(n[0])) <= 1e-10 * su[1].length();
  const int32_t bits = (tangent ? kTangency : 0) | (turning ? kTurning : 0);
  if (!bits) return 0;
  point = p[0] + (p[1] - p[0]).times(0.5);
  // A point on a boundary line that collapses (a pole) is no seed: every parameter of the line
  // gives it.
  const KvGeRange ranges[2][2] = {{uBoxes_[0], vBoxes_[0]}, {uBoxes_[1], vBoxes_[1]}};
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t d = 0; d < 2; ++d) {
      const KvGeRange& r = ranges[i][d];
      if (!(r.lowerBound <= r.upperBound)) continue;
      const double value = d == 0 ? uv[i].x : uv[i].y;
      const double bound =
          value > 0.5 * (r.lowerBound + r.upperBound) ? r.upperBound : r.lowerBound;
      const double half = 0.5 * (value + bound);
      const KvGePoint2d atHalf = d == 0 ? KvGePoint2d(half, uv[i].y) : KvGePoint2d(uv[i].x, half);
      const KvGePoint2d atBound =
          d == 0 ? KvGePoint2d(bound, uv[i].y) : KvGePoint2d(uv[i].x, bound);
      const KvGeVector3d mid = point.asVector();
      const double eps = tolerance_.equalVector;
      if (!s[i]->evalPoint(atHalf).asVector().equalsComponentwise(mid, eps) ||
          !s[i]->evalPoint(atBound).asVector().equalsComponentwise(mid, eps))
        continue;
      // A seed that merely lies on an end of its box (a seam, a trimmed side) passes the two
      // tests above with nothing collapsing: the whole line at the bound must be that point.
      const KvGeRange& across = ranges[i][1 - d];
      bool collapsed = true;
      for (const double f : {0.0, 0.5, 1.0}) {
        const double w = across.lowerBound + f * (across.upperBound - across.lowerBound);
        const KvGePoint2d onLine = d == 0 ? KvGePoint2d(bound, w) : KvGePoint2d(w, bound);
        if (!s[i]->evalPoint(onLine).asVector().equalsComponentwise(mid, eps)) collapsed = false;
      }
      if (collapsed) return -bits;
    }
  return bits;
}

bool KvGeSurfacesSeedSearch::insideFace(int32_t index, const KvGePoint2d& uv) const {
  const KvGeTolerance boxTolerance{1e-10, 1e-10};
  if (!kvgeIsUvInsideFace(uv, *surfaces_[index], uBoxes_[index], vBoxes_[index], nullptr, nullptr,
                          boxTolerance))
    return false;
  if (!regions_[index]) return true;
  return indicators_[index]->classifyPoint(uv) == KvGeRegionIndicator::kInside;
}

bool KvGeSurfacesSeedSearch::addSeed(const double x[4], const Pair* source) {
  const KvGePoint2d uv1(x[0], x[1]), uv2(x[2], x[3]);
  KvGePoint2d out1, out2;
  KvGePoint3d point;
  int32_t bits = checkPoint(&uv1, &uv2, out1, out2, point);
  const bool collapsed = bits < 0;
  if (collapsed) bits = -bits;
  if (bits && source) {
    exclusions_[0].append(source->a);
    exclusions_[1].append(source->b);
  }
  if (!bits || collapsed) return false;
  const Seed seed{x[0], x[1], x[2], x[3], point, bits};
  const double uSpan = 0.2 * rangeLength(uBoxes_[0]);
  const double vSpan = 0.2 * rangeLength(vBoxes_[0]);
  for (KvArray<Seed>* list : {&known_, &seeds_}) {
    for (int32_t i = 0; i < list->length(); ++i) {
      const Seed& stored = (*list)[i];
      if (seed.point.isEqualTo(stored.point, tolerance_)) {
        list->writableAt(i).flags |= bits;
        return false;
      }
      const bool near =
          std::fabs(seed.u1 - stored.u1) <= uSpan && std::fabs(seed.v1 - stored.v1) <= vSpan;
      const bool neitherTangent = !(seed.flags & kTangency) && !(stored.flags & kTangency);
      // Each test runs a dozen closest-point searches, and a pair of surfaces crossing many times
      // asks it of every new seed against every stored one: past the limit a seed is kept as
      // found, since a seed too many costs the tracer one walk it finds already done, and one
      // too few loses a curve.
      if (!(near || neitherTangent) || connectionChecks_ >= kMaxConnectionChecks) continue;
      ++connectionChecks_;
      if (seedsConnected(seed, stored)) return false;
    }
  }
  if (!insideFace(0, uv1) || !insideFace(1, uv2)) return false;
  seeds_.append(seed);
  return true;
}

bool KvGeSurfacesSeedSearch::seedsConnected(const Seed& newSeed, const Seed& stored) {
  KvGePoint2d out1, out2;
  KvGePoint3d point;
  // Connected when the walk between the seeds' parameters stays on points of the two surfaces
  // that are seeds themselves, or when the chord between their points projects onto such points.
  // The walk runs a closest-point search only where its own parameters miss, the chord two at
  // every probe: the walk goes first, and a pair it connects costs no search at all. Along a
  // curve where the surfaces touch, every patch pair gives a seed to be tested.
  bool walked = true;
  for (int32_t k = 1; k <= 3 && walked; ++k) {
    const double t = k / 4.0;
    const KvGePoint2d a(stored.u1 + t * (newSeed.u1 - stored.u1),
                        stored.v1 + t * (newSeed.v1 - stored.v1));
    const KvGePoint2d b(stored.u2 + t * (newSeed.u2 - stored.u2),
                        stored.v2 + t * (newSeed.v2 - stored.v2));
    if (checkPoint(&a, &b, out1, out2, point) > 0) continue;
    ++connectionProjections_;
    if (checkPoint(&a, nullptr, out1, out2, point) > 0) continue;
    ++connectionProjections_;
    walked = checkPoint(nullptr, &b, out1, out2, point) > 0;
  }
  if (walked) return true;
  for (const double f : {3.0, 2.0, 4.0, 1.0}) {
    const KvGePoint3d probe = stored.point + (newSeed.point - stored.point).times(f / 5.0);
    KvGePoint2d uv[2];
    for (int32_t i = 0; i < 2; ++i) {
      const KvGeUvBox box{KvGeParamInterval(uBoxes_[i].lowerBound, uBoxes_[i].upperBound),
                          KvGeParamInterval(vBoxes_[i].lowerBound, vBoxes_[i].upperBound)};
      KvGeParamOfOptions options;
      options.range = &box;
      uv[i] = kvgeSurfaceParamOf(*surfaces_[i], probe, tolerance_, &options);
      ++connectionProjections_;
    }
    const KvGePoint3d p1 = surfaces_[0]->evalPoint(uv[0]);
    const KvGePoint3d p2 = surfaces_[1]->evalPoint(uv[1]);
    if (!((p1 - p2).length() <= tolerance_.equalPoint) ||
        checkPoint(&uv[0], &uv[1], out1, out2, point) <= 0)
      return false;
  }
  return true;
}

KvArray<KvGeSurfacesSeedSearch::Seed> KvGeSurfacesSeedSearch::seeds(int32_t mask) const {
  if (mask == (kTangency | kTurning)) return seeds_;
  KvArray<Seed> out;
  for (int32_t i = 0; i < seeds_.length(); ++i)
    if (seeds_[i].flags & mask) out.append(seeds_[i]);
  return out;
}
