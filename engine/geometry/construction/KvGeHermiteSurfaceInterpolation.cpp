#include "KvGeHermiteSurfaceInterpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeLightNurbSurface.h"

void kvgeHermiteToBezier(const KvGeVector3d& p0, const KvGeVector3d& d0, const KvGeVector3d& p1,
                         const KvGeVector3d& d1, double h, KvGeVector3d* out) {
  const double third = h / 3.0;
  out[0] = p0;
  out[1] = p0 + d0 * third;
  out[2] = p1 - d1 * third;
  out[3] = p1;
}

void kvgeHermitePatchToBezier(KvGeVector3d (&m)[4][4], double uStep, double vStep) {
  KvGeVector3d b[4];
  for (int j = 0; j < 4; ++j) {
    kvgeHermiteToBezier(m[0][j], m[1][j], m[2][j], m[3][j], uStep, b);
    for (int i = 0; i < 4; ++i)
      m[i][j] = b[i];
  }
  for (int i = 0; i < 4; ++i) {
    kvgeHermiteToBezier(m[i][0], m[i][1], m[i][2], m[i][3], vStep, b);
    for (int j = 0; j < 4; ++j)
      m[i][j] = b[j];
  }
}

KvGeVector3d kvgeEvalBezierPatch(double s, double t, const KvGeVector3d (&net)[4][4]) {
  const auto bernstein = [](double x, double* out) {
    const double y = 1.0 - x;
    out[0] = y * y * y;
    out[1] = 3.0 * x * y * y;
    out[2] = 3.0 * x * x * y;
    out[3] = x * x * x;
  };
  double bs[4], bt[4];
  bernstein(s, bs);
  bernstein(t, bt);
  KvGeVector3d sum(0.0, 0.0, 0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      sum += net[i][j] * (bs[i] * bt[j]);
  return sum;
}

namespace KvGeHermiteSurfaceInterpolation {

namespace {

constexpr int32_t kMaxPasses = 50;
constexpr CellError kUnmeasured{-1.0, -1.0, -1.0};

bool isSaneVector(const KvGeVector3d& v) {
  for (double x : {v.x, v.y, v.z})
    if (!std::isfinite(x) || std::fabs(x) >= 1e300) return false;
  return true;
}

// The domain's ends as numbers; an unbounded side becomes the sentinel.
void readRange(const KvGeParamInterval& range, double& lo, double& hi) {
  lo = range.boundedBelow ? range.lowerBound : -1e100;
  hi = range.boundedAbove ? range.upperBound : 1e100;
}

}  // namespace

int32_t Interpolator::addSample(const KvGePoint2d& uv) {
  if (samples_.length() >= sampleLimit_ && status_ == 0) status_ = 4;
  Sample sample{};
  const int32_t result = source_->evaluate(uv, sample, 0);
  if (result == 0) {
    // A sample that is no number would measure as no distance at all, and an infinite one would
    // keep its cells failing until it sits among the control points: neither gives a surface.
    if (!isSaneVector(sample.point) || !isSaneVector(sample.alongU) ||
        !isSaneVector(sample.alongV) || !isSaneVector(sample.mixed))
      kvgeRaiseWithText(eInvalidInput, "Invalid interpolation sample");
    samples_.pushBack(sample);
    return samples_.length() - 1;
  }
  if (result >= 1 && result <= 3) {
    if (status_ == 0) status_ = result;
    return -1;
  }
  kvgeRaiseWithText(eInvalidInput, "Source surface returned unknown error");
}

KvGePoint2d Interpolator::cellParameter(int32_t i, int32_t j, double s, double t) const {
  return KvGePoint2d(uParams_[i] * (1.0 - s) + uParams_[i + 1] * s,
                     vParams_[j] * (1.0 - t) + vParams_[j + 1] * t);
}

void Interpolator::gatherCorners(int32_t i, int32_t j, KvGeVector3d (&m)[4][4]) const {
  const int32_t columns = columnsOfNodes();
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      const Sample& s = samples_[nodes_[(2 * (i + a)) * columns + 2 * (j + b)]];
      m[2 * a][2 * b] = s.point;
      m[2 * a][2 * b + 1] = s.alongV;
      m[2 * a + 1][2 * b] = s.alongU;
      m[2 * a + 1][2 * b + 1] = s.mixed;
    }
}

CellError Interpolator::cellError(int32_t i, int32_t j, bool detailed) {
  const int32_t cell = i * (vParams_.length() - 1) + j;
  const CellError entry = cellErrors_[cell];
  if (!detailed && entry.centre != -1.0) return entry;
  if (detailed && entry.centre != -1.0 && entry.alongU != -1.0 && entry.alongV != -1.0)
    return entry;
  KvGeVector3d patch[4][4];
  gatherCorners(i, j, patch);
  kvgeHermitePatchToBezier(patch, uParams_[i + 1] - uParams_[i], vParams_[j + 1] - vParams_[j]);
  struct Probe {
    int a, b;
    double CellError::*target;
  };
  static constexpr Probe kProbes[5] = {{1, 1, &CellError::centre},
                                       {1, 0, &CellError::alongU},
                                       {1, 2, &CellError::alongU},
                                       {0, 1, &CellError::alongV},
                                       {2, 1, &CellError::alongV}};
  for (int p = 0; p < (detailed ? 5 : 1); ++p) {
    const Probe& probe = kProbes[p];
    if (entry.*probe.target != -1.0) continue;
    int32_t& index = node(2 * i + probe.a, 2 * j + probe.b);
    if (index < 0) index = addSample(cellParameter(i, j, probe.a / 2.0, probe.b / 2.0));
    if (status_ != 0) return kUnmeasured;
    const KvGeVector3d at = kvgeEvalBezierPatch(probe.a / 2.0, probe.b / 2.0, patch);
    double error = (at - samples_[index].point).length() / tolerance_;
    // No comparison fails a NaN, so a distance that is not a number counts as out of reach.
    if (std::isnan(error)) error = HUGE_VAL;
    double& target = cellErrors_[cell].*probe.target;
    target = std::fmax(target, error);
  }
  return cellErrors_[cell];
}

void Interpolator::evaluateCellNodes(int32_t i, int32_t j) {
  for (int a = 0; a <= 2; ++a)
    for (int b = 0; b <= 2; ++b) {
      int32_t& index = node(2 * i + a, 2 * j + b);
      if (index < 0) index = addSample(cellParameter(i, j, a / 2.0, b / 2.0));
    }
}

void Interpolator::initialize() {
  samples_.clear();
  cellErrors_.clear();
  nodes_.clear();
  status_ = 0;
  uParams_.clear();
  uParams_.pushBack(uLo_);
  uParams_.pushBack(uHi_);
  vParams_.clear();
  vParams_.pushBack(vLo_);
  vParams_.pushBack(vHi_);
  for (int k = 0; k < 9; ++k)
    nodes_.pushBack(-1);
  node(0, 0) = addSample(KvGePoint2d(uLo_, vLo_));
  node(0, 2) = addSample(KvGePoint2d(uLo_, vHi_));
  node(2, 0) = addSample(KvGePoint2d(uHi_, vLo_));
  node(2, 2) = addSample(KvGePoint2d(uHi_, vHi_));
  cellErrors_.pushBack(kUnmeasured);
}

void Interpolator::resetSplitFlags() {
  uSplit_.resize(0);
  uSplit_.resize(uParams_.length() - 1);
  vSplit_.resize(0);
  vSplit_.resize(vParams_.length() - 1);
}

int32_t Interpolator::countBadCells() {
  int32_t bad = 0;
  for (int32_t i = 0; i + 1 < uParams_.length(); ++i)
    for (int32_t j = 0; j + 1 < vParams_.length(); ++j) {
      if (cellError(i, j, false).centre > 1.0) ++bad;
      if (status_ != 0) return bad;
    }
  return bad;
}

void Interpolator::markSplits() {
  for (int32_t i = 0; i + 1 < uParams_.length(); ++i)
    for (int32_t j = 0; j + 1 < vParams_.length(); ++j) {
      if (!(cellError(i, j, false).centre > 1.0)) continue;
      const CellError e = cellError(i, j, true);
      if (status_ != 0) return;
      const bool uBad = e.alongU > 1.0, vBad = e.alongV > 1.0;
      if (uBad && !vBad) {
        uSplit_[i] = 1;
      } else if (vBad && !uBad) {
        vSplit_[j] = 1;
      } else {
        // Both edges out, or both in while the centre is not: the error lies across the cell.
        uSplit_[i] = 1;
        vSplit_[j] = 1;
      }
    }
}

void Interpolator::refine() {
  const int32_t oldU = uParams_.length() - 1, oldV = vParams_.length() - 1;
  int32_t newU = oldU, newV = oldV;
  for (int32_t i = 0; i < oldU; ++i)
    newU += uSplit_[i];
  for (int32_t j = 0; j < oldV; ++j)
    newV += vSplit_[j];
  for (int32_t i = 0; i < oldU; ++i)
    for (int32_t j = 0; j < oldV; ++j)
      if (uSplit_[i] || vSplit_[j]) {
        evaluateCellNodes(i, j);
        if (status_ != 0) return;
      }
  // Halved cells' middle nodes become corners of the new cells; the new middles stay unknown.
  const int32_t newColumns = 2 * newV + 1;
  const int32_t oldColumns = 2 * oldV + 1;
  scratchNodes_.clear();
  for (int64_t k = 0; k < int64_t(2 * newU + 1) * newColumns; ++k)
    scratchNodes_.pushBack(-1);
  for (int32_t i = 0, first = 0; i < oldU; first += 1 + uSplit_[i], ++i) {
    const int32_t su = uSplit_[i] ? 2 : 1;
    for (int32_t j = 0, firstV = 0; j < oldV; firstV += 1 + vSplit_[j], ++j) {
      const int32_t sv = vSplit_[j] ? 2 : 1;
      for (int a = 0; a <= 2; ++a)
        for (int b = 0; b <= 2; ++b)
          scratchNodes_[(2 * first + a * su) * newColumns + 2 * firstV + b * sv] =
              nodes_[(2 * i + a) * oldColumns + 2 * j + b];
    }
  }
  const auto halve = [this](KvVector<double>& params, const KvVector<uint8_t>& flags) {
    scratchParams_.clear();
    for (int32_t k = 0; k + 1 < params.length(); ++k) {
      const double p = params[k], q = params[k + 1];
      scratchParams_.pushBack(p);
      if (!flags[k]) continue;
      const double mid = (p + q) / 2.0;
      if (q - p <= 1e-12 || !(p < mid && mid < q)) return false;
      scratchParams_.pushBack(mid);
    }
    scratchParams_.pushBack(params[params.length() - 1]);
    params.clear();
    for (int32_t k = 0; k < scratchParams_.length(); ++k)
      params.pushBack(scratchParams_[k]);
    return true;
  };
  if (!halve(uParams_, uSplit_) || !halve(vParams_, vSplit_)) {
    status_ = 5;
    return;
  }
  nodes_.clear();
  for (int32_t k = 0; k < scratchNodes_.length(); ++k)
    nodes_.pushBack(scratchNodes_[k]);
  cellErrors_.clear();
  for (int64_t k = 0; k < int64_t(newU) * newV; ++k)
    cellErrors_.pushBack(kUnmeasured);
}

int32_t Interpolator::run() {
  if (!source_) kvgeRaiseWithText(eInvalidInput, "source not set");
  tolerance_ = source_->getTolerance();
  if (!(tolerance_ >= 1e-15) || !std::isfinite(tolerance_))
    kvgeRaiseWithText(eInvalidInput, "tolerance is wrong or too low");
  KvGeUvBox domain;
  source_->getDomain(domain);
  readRange(domain.u, uLo_, uHi_);
  readRange(domain.v, vLo_, vHi_);
  for (double x : {uLo_, uHi_, vLo_, vHi_})
    if (!std::isfinite(x) || std::fabs(x) > 1e100)
      kvgeRaiseWithText(eInvalidInput, "Invalid interpolation domain");
  if (!(uLo_ < uHi_) || !(vLo_ < vHi_))
    kvgeRaiseWithText(eInvalidInput, "Invalid interpolation domain");
  initialize();
  if (status_ != 0) return status_;
  for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
    resetSplitFlags();
    const int32_t bad = countBadCells();
    if (status_ != 0) return status_;
    if (bad == 0) return 0;
    markSplits();
    if (status_ != 0) return status_;
    refine();
    if (status_ != 0) return status_;
  }
  return 0;
}

void Interpolator::getResult(KvGeLightNurbSurface& surface) const {
  surface.clear();
  if (!surface.allocator) surface.allocator = &kvgeTheArrayBufferAllocator;
  const int32_t mu = uParams_.length() - 1, mv = vParams_.length() - 1;
  if (mu < 1 || mv < 1) return;
  // The arrays are written where the record keeps them: no second copy of the net.
  const int32_t countU = 2 * mu + 2, countV = 2 * mv + 2;
  const KvGeLightNurbSurface::Arrays arrays =
      surface.allocateArrays(2 * mu + 6, 2 * mv + 6, countU, countV, 0, 0);
  const auto writeKnots = [](const KvVector<double>& params, double* knots) {
    const int32_t m = params.length() - 1;
    knots = std::fill_n(knots, 4, params[0]);
    for (int32_t k = 1; k < m; ++k)
      knots = std::fill_n(knots, 2, params[k]);
    std::fill_n(knots, 4, params[m]);
  };
  writeKnots(uParams_, arrays.uKnots);
  writeKnots(vParams_, arrays.vKnots);
  KvGePoint3d* points = arrays.controlPoints;
  for (int32_t i = 0; i < mu; ++i)
    for (int32_t j = 0; j < mv; ++j) {
      KvGeVector3d net[4][4];
      gatherCorners(i, j, net);
      kvgeHermitePatchToBezier(net, uParams_[i + 1] - uParams_[i], vParams_[j + 1] - vParams_[j]);
      // Rows and columns of Bezier points on inner grid lines are no control points: with double
      // knots they follow from their neighbours.
      for (int a = i == 0 ? 0 : 1; a <= (i == mu - 1 ? 3 : 2); ++a)
        for (int b = j == 0 ? 0 : 1; b <= (j == mv - 1 ? 3 : 2); ++b)
          points[size_t(2 * i + a) * size_t(countV) + size_t(2 * j + b)] =
              KvGePoint3d::kOrigin + net[a][b];
    }
}

}  // namespace KvGeHermiteSurfaceInterpolation
