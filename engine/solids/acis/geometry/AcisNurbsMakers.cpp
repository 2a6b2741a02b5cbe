#include "AcisNurbsMakers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeBsplineKernels.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeTolerance.h"

namespace ACIS {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kGeKnotTolerance = 1e-9;
// Angles beyond this are no angles of a drawing; they would only make the turn arithmetic lose
// every digit.
constexpr double kLargestAngle = 1e6;

bool finiteAngle(double a) { return std::isfinite(a) && std::fabs(a) <= kLargestAngle; }

// end raised by whole turns until it lies above start, and at most one turn beyond it: an arc
// covers no more than the full ellipse. Without the bound a far end would take as many turns as
// its distance asks.
double arcEnd(double start, double end) {
  if (end <= start) end += kTwoPi * std::ceil((start - end) / kTwoPi);
  if (end <= start) end += kTwoPi;
  if (end - start > kTwoPi) end = start + kTwoPi;
  return end;
}

// The span whose basis functions the kernel may evaluate: a non-empty knot interval with a full
// set of control points below it.
bool usableSpan(const double* knots, int32_t span) { return knots[span] < knots[span + 1]; }

}  // namespace

AUXpPoint operator*(const KvGeMatrix3d& m, const AUXpPoint& p) {
  const auto& e = m.entry;
  return {e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3] * p.w,
          e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3] * p.w,
          e[2][0] * p.x + e[2][1] * p.y + e[2][2] * p.z + e[2][3] * p.w,
          e[3][0] * p.x + e[3][1] * p.y + e[3][2] * p.z + e[3][3] * p.w};
}

// ---- knot vector ------------------------------------------------------------------------------

ABc_KnotVector::ABc_KnotVector(int32_t lastIndex, int32_t order, const double* knots) {
  if (lastIndex <= 0 || order <= 0) return;
  lastIndex_ = lastIndex;
  order_ = order;
  const size_t count = size_t(lastIndex) + size_t(order) + 1;
  if (knots)
    knots_.assign(knots, knots + count);
  else
    knots_.assign(count, 0.0);
}

ABc_KnotVector::ABc_KnotVector(const ABc_KnotVector& source, double u, int32_t k) {
  if (source.knots_.empty() || k < 0 || k >= source.numKnots()) {
    *this = source;
    return;
  }
  lastIndex_ = source.lastIndex_ + 1;
  order_ = source.order_;
  knots_.reserve(source.knots_.size() + 1);
  knots_.assign(source.knots_.begin(), source.knots_.begin() + k + 1);
  knots_.push_back(u);
  knots_.insert(knots_.end(), source.knots_.begin() + k + 1, source.knots_.end());
}

double ABc_KnotVector::knotAt(int32_t i) const {
  if (i < 0 || i >= numKnots()) return -9999.0;
  return knots_[size_t(i)];
}

int32_t ABc_KnotVector::findSpan(double u) const {
  if (knots_.empty()) return -1;
  const double start = startParam(), end = endParam();
  const double tol = 1e-6 * (end - start);
  if (std::fabs(u - end) <= tol) return lastIndex_;
  for (int32_t i = order_ - 1; i <= lastIndex_; ++i)
    if (u >= knots_[size_t(i)] - tol && u < knots_[size_t(i) + 1] - tol) return i;
  return -1;
}

int32_t ABc_KnotVector::multiplicity(int32_t k) const {
  if (knots_.empty() || k < 0 || k > lastIndex_ + order_) return 0;
  const double tol = 1e-8 * (endParam() - startParam());
  int32_t count = 1;
  for (size_t j = size_t(k) + 1; j < knots_.size(); ++j) {
    if (std::fabs(knots_[j] - knots_[size_t(k)]) > tol) break;
    ++count;
  }
  return count;
}

int32_t ABc_KnotVector::basisFunctions(double u, double* basis) const {
  if (!basis) return -1;
  const int32_t span = findSpan(u);
  if (span < 0) return span;
  // A vector of no length has no basis; its one "span" would divide by zero.
  if (!usableSpan(knots_.data(), span)) return -1;
  kvgeBasisFunctionsAndDerivatives(u, order_ - 1, -1, span, knots_.data(), basis, 1, order_);
  return span;
}

int32_t ABc_KnotVector::basisFunctionDerivatives(
    double u, int32_t n, std::vector<std::vector<double>>& derivatives) const {
  const int32_t span = findSpan(u);
  if (span < 0) return span;
  if (!usableSpan(knots_.data(), span)) return -1;
  const int32_t rows = std::max(n, 0) + 1;
  std::vector<double> table(size_t(rows) * size_t(order_), 0.0);
  kvgeBasisFunctionsAndDerivatives(u, order_ - 1, rows - 1, span, knots_.data(), table.data(), rows,
                                   order_);
  derivatives.assign(size_t(rows), std::vector<double>(size_t(order_), 0.0));
  for (int32_t r = 0; r < rows; ++r)
    std::copy_n(table.begin() + ptrdiff_t(r) * order_, order_, derivatives[size_t(r)].begin());
  return span;
}

void ABc_KnotVector::reparametrize(double a, double b) {
  if (knots_.empty()) return;
  const double first = knots_.front();
  const double length = knots_.back() - first;
  if (!(length != 0.0)) return;
  const double f = (b - a) / length;
  for (double& k : knots_)
    k = a - first * f + f * k;
}

// ---- curve ------------------------------------------------------------------------------------

ABc_NURBSCurve::ABc_NURBSCurve(const KvGeNurbCurve3d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  const int32_t n = points.length();
  // The order is taken from the knot count, which must then fit the degree.
  if (knots.length() != n + degree + 1) return;
  allocateArrays(n, knots.length() - n, knots.asArray().data());
  if (!knots_) return;
  for (int32_t i = 0; i < n; ++i)
    controlPoints_[size_t(i)] =
        AUXpPoint(points[i], rational && i < weights.length() ? weights[i] : 1.0);
}

ABc_NURBSCurve::ABc_NURBSCurve(const ABc_NURBSCurve& other) { *this = other; }

ABc_NURBSCurve& ABc_NURBSCurve::operator=(const ABc_NURBSCurve& other) {
  if (this == &other) return *this;
  controlPoints_ = other.controlPoints_;
  numControlPoints_ = other.numControlPoints_;
  knots_ = other.knots_ ? std::make_unique<ABc_KnotVector>(*other.knots_) : nullptr;
  properties_ = other.properties_;
  basis_.assign(size_t(order()), 0.0);
  return *this;
}

ABc_NURBSCurve::ABc_NURBSCurve(const KvGePoint3d& start, const KvGePoint3d& end,
                               const Interval* range) {
  double a = 0.0, b = 1.0;
  if (range && range->boundedBelow && range->boundedAbove) a = range->lower, b = range->upper;
  const double knots[4] = {a, a, b, b};
  allocateArrays(2, 2, knots);
  controlPoints_[0] = AUXpPoint(start, 1.0);
  controlPoints_[1] = AUXpPoint(end, 1.0);
}

ABc_NURBSCurve::ABc_NURBSCurve(const ABc_NURBSCurve& source, double u, int32_t k) {
  if (!source.knots_ || source.numControlPoints_ < 1) return;
  const ABc_KnotVector& old = *source.knots_;
  const int32_t p = old.order() - 1;
  if (k <= old.order()) k = old.findSpan(u);
  // A span outside the curve's spans is no place to insert at.
  if (k < p || k > old.lastIndex()) return;
  const int32_t n = source.numControlPoints_;
  knots_ = std::make_unique<ABc_KnotVector>(old, u, k);
  numControlPoints_ = n + 1;
  controlPoints_.assign(size_t(n) + 1, AUXpPoint());
  basis_.assign(size_t(old.order()), 0.0);
  const double* U = old.knots();
  const std::vector<AUXpPoint>& P = source.controlPoints_;
  for (int32_t i = 0; i <= n; ++i) {
    if (i <= k - p) {
      controlPoints_[size_t(i)] = P[size_t(i)];
    } else if (i <= k) {
      const double d = U[i + p] - U[i];
      const double alpha = d != 0.0 ? (u - U[i]) / d : 0.0;
      controlPoints_[size_t(i)] = P[size_t(i)] * alpha + P[size_t(i) - 1] * (1.0 - alpha);
    } else {
      controlPoints_[size_t(i)] = P[size_t(i) - 1];
    }
  }
}

bool ABc_NURBSCurve::getControlPointAt(int32_t i, KvGePoint3d& point) const {
  if (i < 0 || i >= numControlPoints_) return false;
  point = controlPoints_[size_t(i)].point();
  return true;
}

bool ABc_NURBSCurve::isClosed() const {
  if (numControlPoints_ < 1) return false;
  return controlPoints_.front().point().isEqualTo(
      controlPoints_[size_t(numControlPoints_) - 1].point());
}

bool ABc_NURBSCurve::evalHomogeneous(double u, AUXpPoint& point) const {
  point = AUXpPoint();
  if (numControlPoints_ < 1 || !knots_ || knots_->numKnots() == 0) return false;
  const double start = startParam(), end = endParam();
  if (u < start && isClosed())
    u += end - start;
  else if (u > end && isClosed())
    u -= end - start;
  const int32_t s = knots_->basisFunctions(u, basis_.data());
  const int32_t p = order() - 1;
  if (s < p || s >= numControlPoints_) return false;
  AUXpPoint sum(0.0, 0.0, 0.0, 0.0);
  for (int32_t j = 0; j <= p; ++j)
    sum += controlPoints_[size_t(s - p + j)] * basis_[size_t(j)];
  point = sum;
  return true;
}

bool ABc_NURBSCurve::evalPoint(double u, KvGePoint3d& point) const {
  AUXpPoint h;
  if (!evalHomogeneous(u, h) || h.w == 0.0) return false;
  point = h.point();
  return true;
}

bool ABc_NURBSCurve::evalHomogeneousDerivs(double u, int32_t count, KvGeVector3d* a,
                                           double* w) const {
  if (count < 0 || !a || !w) return false;
  for (int32_t k = 0; k <= count; ++k)
    a[k] = KvGeVector3d(0, 0, 0), w[k] = 0.0;
  if (numControlPoints_ < 1 || !knots_ || knots_->numKnots() == 0) return false;
  const int32_t p = order() - 1;
  const int32_t n = std::min(count, p);
  std::vector<std::vector<double>> table;
  const int32_t s = knots_->basisFunctionDerivatives(u, n, table);
  if (s < p || s >= numControlPoints_) return false;
  for (int32_t k = 0; k <= n; ++k)
    for (int32_t j = 0; j <= p; ++j) {
      const AUXpPoint& c = controlPoints_[size_t(s - p + j)];
      const double b = table[size_t(k)][size_t(j)];
      a[k] += KvGeVector3d(c.x, c.y, c.z) * b;
      w[k] += c.w * b;
    }
  return true;
}

bool ABc_NURBSCurve::evalDerivs(double u, int32_t count, KvGeVector3d* derivatives) const {
  if (count < 1 || count > 4 || !derivatives) return false;
  KvGeVector3d a[5];
  double w[5];
  if (!evalHomogeneousDerivs(u, count, a, w) || w[0] == 0.0) return false;
  static constexpr int32_t kBinomial[5][5] = {
      {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
  for (int32_t k = 0; k <= count; ++k) {
    KvGeVector3d v = a[k];
    for (int32_t i = 1; i <= k; ++i)
      v -= derivatives[k - i] * (kBinomial[k][i] * w[i]);
    derivatives[k] = v * (1.0 / w[0]);
  }
  return true;
}

KvGeVector3d ABc_NURBSCurve::unitTangentAt(double u) const {
  KvGeVector3d d[2];
  if (!evalDerivs(u, 1, d) || d[1].length() < 1e-6) return KvGeVector3d(0, 0, 0);
  return d[1] * (1.0 / d[1].length());
}

void ABc_NURBSCurve::reverse() {
  if (numControlPoints_ < 1 || !knots_ || knots_->numKnots() == 0) return;
  std::reverse(controlPoints_.begin(), controlPoints_.begin() + numControlPoints_);
  // Reflected within the vector's own range: the start parameter stays where it was.
  const int32_t m = knots_->numKnots() - 1;
  const double* k = knots_->knots();
  const double c = k[0] + k[m];
  std::vector<double> values(size_t(m) + 1);
  for (int32_t i = 0; i <= m; ++i)
    values[size_t(i)] = c - k[m - i];
  *knots_ = ABc_KnotVector(knots_->lastIndex(), knots_->order(), values.data());
}

void ABc_NURBSCurve::getGeNurbCurve(KvGeNurbCurve3d& target) const {
  if (!knots_ || numControlPoints_ < 1) {
    target = KvGeNurbCurve3d();
    return;
  }
  try {
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    for (int32_t i = 0; i < numControlPoints_; ++i) {
      points.append(controlPoints_[size_t(i)].point());
      weights.append(controlPoints_[size_t(i)].w);
    }
    const KvGeKnotSequence knots(knots_->numKnots(), knots_->knots(), kGeKnotTolerance);
    target.set(order() - 1, points, knots, weights, false);
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
}

void ABc_NURBSCurve::copyControlPoints(const AUXpPoint* points, int32_t count) {
  const int32_t n = std::min(count, numControlPoints_);
  if (points && n > 0) std::copy_n(points, n, controlPoints_.begin());
}

void ABc_NURBSCurve::allocateArrays(int32_t count, int32_t order, const double* knots) {
  clear();
  if (count < 2 || order < 1 || order > count) return;
  knots_ = std::make_unique<ABc_KnotVector>(count - 1, order, knots);
  controlPoints_.assign(size_t(count), AUXpPoint());
  numControlPoints_ = count;
  basis_.assign(size_t(order), 0.0);
}

void ABc_NURBSCurve::clear() {
  controlPoints_.clear();
  numControlPoints_ = 0;
  knots_.reset();
  basis_.clear();
}

// ---- ellipse ----------------------------------------------------------------------------------

ABc_NURBSEllipse::ABc_NURBSEllipse(const ABc_EllipseSpec& input) {
  double start = input.startAngle, end = input.endAngle;
  if (!input.ellipse || !finiteAngle(start) || !finiteAngle(end)) return;
  // The count table has rows for one to four segments only.
  const int32_t minimum = std::clamp(input.minSegments, 1, 4);
  startAngle_ = start;
  if (std::fabs(start - end) > 1e-8)
    setArcSegments(end, minimum);
  else
    setFullSegments(minimum);
  allocateArrays(2 * segments_ + 1, 3, nullptr);
  if (!computeControlPoints(*input.ellipse)) {
    // The knots stay as allocated, all zero.
    controlPoints_.clear();
    numControlPoints_ = 0;
    return;
  }
  buildKnots();
  if (input.rangeMode == 1)
    knots_->reparametrize(startAngle_, end);
  else if (input.rangeMode == 2 && input.rangeHigh > input.rangeLow)
    knots_->reparametrize(input.rangeLow, input.rangeHigh);
}

void ABc_NURBSEllipse::setArcSegments(double& end, int32_t minimum) {
  end = arcEnd(startAngle_, end);
  const double span = end - startAngle_;
  segments_ = std::max(abcArcSegmentCount(span), minimum);
  step_ = span / segments_;
}

void ABc_NURBSEllipse::setFullSegments(int32_t minimum) {
  segments_ = minimum;
  step_ = 0.0;
}

bool ABc_NURBSEllipse::computeControlPoints(const KvGeEllipArc3d& ellipse) {
  const KvGePoint3d centre = ellipse.center();
  const KvGeVector3d x = ellipse.majorAxis() * ellipse.majorRadius();
  const KvGeVector3d y = ellipse.minorAxis() * ellipse.minorRadius();
  const auto at = [&](double t) { return centre + x * std::cos(t) + y * std::sin(t); };
  const auto tangent = [&](double t) { return y * std::cos(t) - x * std::sin(t); };
  // The box of the full ellipse: along each world axis the half-width is |(x_i, y_i)|.
  const KvGeVector3d half(std::hypot(x.x, y.x), std::hypot(x.y, y.y), std::hypot(x.z, y.z));
  const double t = 1e-8 * std::max(1.0, 2.0 * half.length());
  const KvGeTolerance tol{t, t};
  const double weight = std::cos(step_ / 2.0);
  controlPoints_[0] = AUXpPoint(at(startAngle_), 1.0);
  for (int32_t s = 0; s < segments_; ++s) {
    const double a = startAngle_ + s * step_;
    const double b = a + step_;
    const KvGePoint3d pa = at(a), pb = at(b);
    const KvGeVector3d ta = tangent(a), tb = tangent(b);
    KvGePoint3d middle;
    if (ta.length() <= t || tb.length() <= t) {
      // A degenerate ellipse has no tangent line here: its points are on the chord.
      middle = at(a + step_ / 2.0);
    } else {
      const KvGeLine3d first(pa, ta), second(pb, tb);
      if (first.isParallelToLinear(second)) {
        middle = at(a + step_ / 2.0);
      } else if (!first.intersectWith(second, middle, tol)) {
        double param = 0.0;
        if (!first.isOn(pb, param, tol)) return false;
        middle = pb;
      }
    }
    controlPoints_[size_t(2 * s + 1)] = AUXpPoint(middle, weight);
    controlPoints_[size_t(2 * s + 2)] = AUXpPoint(pb, 1.0);
  }
  return true;
}

void ABc_NURBSEllipse::buildKnots() {
  if (numControlPoints_ < 1) return;
  std::vector<double> k = {0, 0, 0};
  for (int32_t s = 1; s < segments_; ++s) {
    const double v = double(s) / segments_;
    k.push_back(v);
    k.push_back(v);
  }
  k.insert(k.end(), {1, 1, 1});
  *knots_ = ABc_KnotVector(numControlPoints_ - 1, 3, k.data());
}

// ---- surface ----------------------------------------------------------------------------------

ABc_NURBSSurface::ABc_NURBSSurface(const ABc_NURBSSurface& other) { *this = other; }

ABc_NURBSSurface& ABc_NURBSSurface::operator=(const ABc_NURBSSurface& other) {
  if (this == &other) return *this;
  controlPoints_ = other.controlPoints_;
  nu_ = other.nu_;
  nv_ = other.nv_;
  knotsU_ = other.knotsU_ ? std::make_unique<ABc_KnotVector>(*other.knotsU_) : nullptr;
  knotsV_ = other.knotsV_ ? std::make_unique<ABc_KnotVector>(*other.knotsV_) : nullptr;
  basisU_ = other.basisU_;
  basisV_ = other.basisV_;
  propertiesU_ = other.propertiesU_;
  propertiesV_ = other.propertiesV_;
  return *this;
}

ABc_NURBSSurface::ABc_NURBSSurface(const AUXpPoint* points, int32_t nu, int32_t nv,
                                   const double* knotsU, int32_t numKnotsU, const double* knotsV,
                                   int32_t numKnotsV) {
  if (!points || !knotsU || !knotsV) return;
  allocateArrays(nu, nv, numKnotsU - nu, numKnotsV - nv, knotsU, knotsV);
  copyControlPoints(points, nu_ * nv_);
}

ABc_NURBSSurface ABc_NURBSSurface::extrusionAlongU(const KvGeVector3d& a, const KvGeVector3d& b,
                                                   double low, double high,
                                                   const ABc_NURBSCurve& curve) {
  ABc_NURBSSurface s;
  const ABc_KnotVector* k = curve.knots();
  if (!k) return s;
  const double line[4] = {low, low, high, high};
  const int32_t n = curve.numControlPoints();
  s.allocateArrays(2, n, 2, k->order(), line, k->knots());
  if (s.controlPoints_.empty()) return s;
  for (int32_t j = 0; j < n; ++j) {
    const AUXpPoint& c = curve.controlPoints()[j];
    const KvGePoint3d p = c.point();
    s.controlPoints_[size_t(j) * 2] = AUXpPoint(p + a, c.w);
    s.controlPoints_[size_t(j) * 2 + 1] = AUXpPoint(p + b, c.w);
  }
  return s;
}

ABc_NURBSSurface ABc_NURBSSurface::extrusionAlongV(const ABc_NURBSCurve& curve,
                                                   const KvGeVector3d& a, const KvGeVector3d& b,
                                                   double low, double high) {
  ABc_NURBSSurface s;
  const ABc_KnotVector* k = curve.knots();
  if (!k) return s;
  const double line[4] = {low, low, high, high};
  const int32_t n = curve.numControlPoints();
  s.allocateArrays(n, 2, k->order(), 2, k->knots(), line);
  if (s.controlPoints_.empty()) return s;
  for (int32_t i = 0; i < n; ++i) {
    const AUXpPoint& c = curve.controlPoints()[i];
    const KvGePoint3d p = c.point();
    s.controlPoints_[size_t(i)] = AUXpPoint(p + a, c.w);
    s.controlPoints_[size_t(i + n)] = AUXpPoint(p + b, c.w);
  }
  return s;
}

ABc_NURBSSurface ABc_NURBSSurface::sum(const ABc_NURBSCurve& c, const ABc_NURBSCurve& d,
                                       const KvGePoint3d& q) {
  ABc_NURBSSurface s;
  if (!c.knots() || !d.knots()) return s;
  const int32_t nu = c.numControlPoints(), nv = d.numControlPoints();
  s.allocateArrays(nu, nv, c.order(), d.order(), c.knots()->knots(), d.knots()->knots());
  if (s.controlPoints_.empty()) return s;
  for (int32_t j = 0; j < nv; ++j)
    for (int32_t i = 0; i < nu; ++i) {
      const AUXpPoint& p = c.controlPoints()[i];
      const AUXpPoint& r = d.controlPoints()[j];
      s.controlPoints_[size_t(i) + size_t(j) * size_t(nu)] =
          AUXpPoint(p.point() + (r.point() - q), p.w * r.w);
    }
  return s;
}

ABc_NURBSSurface ABc_NURBSSurface::revolution(const KvGePoint3d& axisPoint,
                                              const KvGeVector3d& axis,
                                              const ABc_NURBSCurve& profile, double profileStart,
                                              double profileEnd, double startAngle,
                                              double endAngle) {
  ABc_NURBSSurface s;
  s.buildRevolution(axisPoint, axis, profile, profileStart, profileEnd, startAngle, endAngle);
  return s;
}

bool ABc_NURBSSurface::getControlPointAt(int32_t i, int32_t j, KvGePoint3d& point,
                                         double& weight) const {
  if (i < 0 || j < 0 || i >= nu_ || j >= nv_ || controlPoints_.empty()) {
    point = KvGePoint3d(0, 0, 0);
    weight = 1.0;
    return false;
  }
  const AUXpPoint& c = controlPoints_[size_t(i) + size_t(j) * size_t(nu_)];
  point = c.point();
  weight = c.w;
  return true;
}

void ABc_NURBSSurface::getGeNurbSurface(KvGeNurbSurface& target) const {
  if (!knotsU_ || !knotsV_ || controlPoints_.empty()) {
    target = KvGeNurbSurface();
    return;
  }
  try {
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    // The library's net runs v fastest.
    for (int32_t i = 0; i < nu_; ++i)
      for (int32_t j = 0; j < nv_; ++j) {
        const AUXpPoint& c = controlPoints_[size_t(i) + size_t(j) * size_t(nu_)];
        points.append(c.point());
        weights.append(c.w);
      }
    target.set(knotsU_->order() - 1, knotsV_->order() - 1, propertiesU_, propertiesV_, nu_, nv_,
               points, weights,
               KvGeKnotSequence(knotsU_->numKnots(), knotsU_->knots(), kGeKnotTolerance),
               KvGeKnotSequence(knotsV_->numKnots(), knotsV_->knots(), kGeKnotTolerance));
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory);
  }
}

void ABc_NURBSSurface::allocateArrays(int32_t nu, int32_t nv, int32_t orderU, int32_t orderV,
                                      const double* knotsU, const double* knotsV) {
  clear();
  if (nu < 2 || nv < 2 || orderU < 1 || orderV < 1 || orderU > nu || orderV > nv) return;
  nu_ = nu;
  nv_ = nv;
  knotsU_ = std::make_unique<ABc_KnotVector>(nu - 1, orderU, knotsU);
  knotsV_ = std::make_unique<ABc_KnotVector>(nv - 1, orderV, knotsV);
  controlPoints_.assign(size_t(nu) * size_t(nv), AUXpPoint());
  basisU_.assign(size_t(orderU), 0.0);
  basisV_.assign(size_t(orderV), 0.0);
}

void ABc_NURBSSurface::copyControlPoints(const AUXpPoint* points, int32_t count) {
  const int32_t n = std::min<int64_t>(count, int64_t(controlPoints_.size()));
  if (points && n > 0) std::copy_n(points, n, controlPoints_.begin());
}

void ABc_NURBSSurface::clear() {
  controlPoints_.clear();
  nu_ = nv_ = 0;
  knotsU_.reset();
  knotsV_.reset();
  basisU_.clear();
  basisV_.clear();
}

void ABc_NURBSSurface::buildRevolution(const KvGePoint3d& axisPoint, const KvGeVector3d& axis,
                                       const ABc_NURBSCurve& profile, double profileStart,
                                       double profileEnd, double startAngle, double endAngle) {
  clear();
  const ABc_KnotVector* k = profile.knots();
  if (!k || profile.numControlPoints() < 2 || !(axis.length() > 1e-12) ||
      !finiteAngle(startAngle) || !finiteAngle(endAngle))
    return;
  int32_t properties = 0;
  profile.properties(properties);
  if (profile.isClosed()) properties = (properties & ~1) | 2;
  // The knots of v follow the ellipse maker, which raises an end below the start by whole turns
  // and covers no more than one: the points take the same sweep, or the two would disagree.
  if (std::fabs(startAngle - endAngle) > 1e-8) endAngle = arcEnd(startAngle, endAngle);
  const KvGeVector3d d = axis * (1.0 / axis.length());
  KvGePoint3d middle;
  if (!profile.evalPoint((profileStart + profileEnd) / 2.0, middle))
    middle = profile.controlPoints()[0].point();
  KvGeVector3d along, radial;
  abcSplitAlongAxis(middle - axisPoint, d, along, radial);
  double radius = radial.length();
  KvGeVector3d x;
  if (radius < 1e-6) {
    radius = 5.0;
    KvGeVector3d y, z = d;
    x = KvGeVector3d(0, 0, 0);
    abcOrthonormalFrame(x, y, z);
  } else {
    x = radial * (1.0 / radius);
  }
  // The arc serves only for the v knots; its radius has no other effect.
  const KvGeEllipArc3d arc(KvGeCircArc3d(axisPoint, d, x, radius, startAngle, endAngle));
  ABc_EllipseSpec input;
  input.ellipse = &arc;
  input.startAngle = startAngle;
  input.endAngle = endAngle;
  const ABc_NURBSEllipse ellipse(input);
  if (!ellipse.knots() || ellipse.numControlPoints() < 3) return;
  const int32_t nu = profile.numControlPoints();
  const int32_t nv = ellipse.numControlPoints();
  allocateArrays(nu, nv, k->order(), 3, k->knots(), ellipse.knots()->knots());
  if (controlPoints_.empty()) return;
  propertiesU_ = properties;
  propertiesV_ = 0;
  const double sweep = endAngle - startAngle;
  if (2 * abcArcSegmentCount(sweep) + 1 != nv) {
    clear();
    return;
  }
  revolveControlPoints(profile, KvGeMatrix3d::rotationMatrix(startAngle, d, axisPoint), axisPoint,
                       d, sweep);
}

void ABc_NURBSSurface::revolveControlPoints(const ABc_NURBSCurve& profile,
                                            const KvGeMatrix3d& start, const KvGePoint3d& axisPoint,
                                            const KvGeVector3d& axis, double sweep) {
  const int32_t segments = abcArcSegmentCount(sweep);
  const double b = sweep / segments;
  const double c = std::cos(b / 2.0);
  const KvGeMatrix3d R = KvGeMatrix3d::rotationMatrix(b, axis, axisPoint);
  const KvGeMatrix3d H = KvGeMatrix3d::rotationMatrix(-b / 2.0, axis, axisPoint) *
                         abcRadialScaleMatrix(1.0 / c, axis, axisPoint);
  for (int32_t i = 0; i < nu_; ++i) {
    const AUXpPoint first = start * profile.controlPoints()[i];
    controlPoints_[size_t(i)] = first;
    KvGePoint3d q = first.point();
    const double w = first.w;
    KvGePoint3d m = q;
    m = H * m;
    for (int32_t t = 1; t <= segments; ++t) {
      q = R * q;
      m = R * m;
      controlPoints_[size_t(i) + size_t(2 * t) * size_t(nu_)] = AUXpPoint(q, w);
      controlPoints_[size_t(i) + size_t(2 * t - 1) * size_t(nu_)] = AUXpPoint(m, w * c);
    }
  }
}

// ---- free functions ---------------------------------------------------------------------------

int32_t abcArcSegmentCount(double sweep) {
  constexpr double pi = std::numbers::pi;
  if (sweep <= pi / 2) return 1;
  if (sweep <= pi) return 2;
  if (sweep <= 3 * pi / 2) return 3;
  return 4;
}

KvGeVector3d abcPerpendicularVector(const KvGeVector3d& v) {
  const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  enum { kX, kY, kZ } zeroed;
  if (ax >= ay)
    zeroed = ay > az ? kZ : kY;
  else
    zeroed = ax > az ? kZ : kX;
  switch (zeroed) {
    case kX:
      return ay > az ? KvGeVector3d(0, v.z, -v.y) : KvGeVector3d(0, -v.z, v.y);
    case kY:
      return ax > az || ax < 1e-6 ? KvGeVector3d(v.z, 0, -v.x) : KvGeVector3d(-v.z, 0, v.x);
    case kZ:
    default:
      return ax > ay ? KvGeVector3d(v.y, -v.x, 0) : KvGeVector3d(-v.y, v.x, 0);
  }
}

void abcOrthonormalFrame(KvGeVector3d& x, KvGeVector3d& y, KvGeVector3d& z) {
  constexpr double kZero = 1e-12;
  if (!(z.length() > kZero)) {
    x = KvGeVector3d(1, 0, 0);
    y = KvGeVector3d(0, 1, 0);
    z = KvGeVector3d(0, 0, 1);
    return;
  }
  z = z * (1.0 / z.length());
  if (x.length() > kZero) x = x - z * x.dotProduct(z);
  if (!(x.length() > kZero)) x = abcPerpendicularVector(z);
  x = x * (1.0 / x.length());
  y = z.cross(x);
  y = y * (1.0 / y.length());
}

void abcSplitAlongAxis(const KvGeVector3d& v, const KvGeVector3d& d, KvGeVector3d& along,
                       KvGeVector3d& radial) {
  along = d * v.dotProduct(d);
  radial = v - along;
}

KvGeMatrix3d abcRadialScaleMatrix(double k, const KvGeVector3d& d, const KvGePoint3d& p) {
  const KvGeMatrix3d frame = KvGeMatrix3d::ocsToWcsMatrix(d);
  KvGeMatrix3d scale;
  scale.entry[0][0] = scale.entry[1][1] = k;
  const KvGeVector3d shift = p - KvGePoint3d(0, 0, 0);
  return KvGeMatrix3d::translationMatrix(shift) * frame * scale * frame.inverted() *
         KvGeMatrix3d::translationMatrix(-shift);
}

bool clampRange(const Interval& range, double& start, double& end) {
  const double oldStart = start, oldEnd = end;
  if (range.boundedBelow) start = range.lower;
  if (range.boundedAbove) end = range.upper;
  constexpr double kSame = 1e-10;
  const bool changed = std::fabs(start - oldStart) > kSame || std::fabs(end - oldEnd) > kSame;
  return changed && std::fabs(start + oldEnd) <= kSame && std::fabs(end + oldStart) <= kSame;
}

}  // namespace ACIS
