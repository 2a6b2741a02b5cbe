#ifndef KV_GE_COMPOSITE_CURVE_IMPL_H
#define KV_GE_COMPOSITE_CURVE_IMPL_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

// What the 2D and 3D composite curves share: a chain of component curves parameterised by arc
// length, so the parameter of a point is its distance along the chain from the start of the
// first component. Components are shared by reference: a list handed out or taken in is the same
// list of objects, while a copy of the composite copies each component; an edit that changes the
// components (transformBy, reverseParam) first replaces one the caller still holds by a copy, so
// moving a chain never moves a curve that another holder goes on using where it was.
//
// Derived names the concrete class and supplies makeDefaultComponent (the unit segment along x)
// and isDroppedWhenEmpty (the kinds a zero-length component of which is left out: segments,
// circular and elliptical arcs).
template <class Derived, class CurveImpl, class Curve, class Point, class Vector, class Matrix,
          class EntityImpl>
class KvGeCompositeCurveImpl : public CurveImpl {
 public:
  using CurveList = std::vector<std::shared_ptr<Curve>>;
  using CurveImpl::evaluate;
  using CurveImpl::getInterval;
  using CurveImpl::length;
  using CurveImpl::setInterval;

  // The unit segment along x.
  KvGeCompositeCurveImpl() { setCurveList(CurveList{Derived::makeDefaultComponent()}); }
  explicit KvGeCompositeCurveImpl(const CurveList& curves) { setCurveList(curves); }
  // Each component copied; the interval (perhaps restricted) kept.
  KvGeCompositeCurveImpl(const KvGeCompositeCurveImpl& other)
      : CurveImpl(other),
        lengths_(other.lengths_),
        sums_(other.sums_),
        curveIntervals_(other.curveIntervals_),
        interval_(other.interval_),
        closed_(other.closed_) {
    curves_.reserve(other.curves_.size());
    for (const auto& curve : other.curves_)
      curves_.push_back(copyOf(*curve));
  }
  // Copy first, then take the copy's state: a throwing component copy leaves this composite
  // untouched.
  KvGeCompositeCurveImpl& operator=(const KvGeCompositeCurveImpl& other) {
    if (this != &other) {
      Derived copied(static_cast<const Derived&>(other));
      CurveImpl::operator=(copied);
      curves_.swap(copied.curves_);
      lengths_.swap(copied.lengths_);
      sums_.swap(copied.sums_);
      curveIntervals_.swap(copied.curveIntervals_);
      interval_ = copied.interval_;
      closed_ = copied.closed_;
    }
    return *this;
  }

  // Same number of equal components; lengths, component intervals and interval within
  // tol.equalPoint (they are lengths along the chain).
  bool isEqualTo(const EntityImpl& other, const KvGeTolerance& tol) const override {
    if (other.kind() != this->kind()) return false;
    const auto& o = static_cast<const KvGeCompositeCurveImpl&>(other);
    if (curves_.size() != o.curves_.size()) return false;
    const double t = tol.equalPoint;
    for (size_t i = 0; i < curves_.size(); ++i) {
      if (!curves_[i]->isEqualTo(*o.curves_[i], tol)) return false;
      if (std::fabs(lengths_[i] - o.lengths_[i]) > t) return false;
      if (std::fabs(curveIntervals_[i].lowerBound - o.curveIntervals_[i].lowerBound) > t ||
          std::fabs(curveIntervals_[i].upperBound - o.curveIntervals_[i].upperBound) > t)
        return false;
    }
    return std::fabs(interval_.lowerBound - o.interval_.lowerBound) <= t &&
           std::fabs(interval_.upperBound - o.interval_.upperBound) <= t;
  }
  EntityImpl& transformBy(const Matrix& m) override {
    for (auto& curve : curves_)
      ownForWrite(curve).transformBy(m);
    recompute();
    return *this;
  }
  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // The chain runs the other way: components in reverse order, each reversed.
  void reverseParam() override {
    std::reverse(curves_.begin(), curves_.end());
    for (auto& curve : curves_)
      ownForWrite(curve).reverseParam();
    recompute();
  }
  // Bounded on both sides only; the components are not trimmed.
  bool setInterval(const KvGeParamInterval& interval) override {
    if (!interval.boundedBelow || !interval.boundedAbove) return false;
    interval_ = interval;
    return true;
  }
  // The interval back to the whole chain: [0, total length], tolerance 0.
  void resetIntervalToChain() { interval_ = KvGeParamInterval(0.0, totalLength(), 0.0); }
  bool isPeriodic(double&) const override { return false; }
  // The parameter is arc length.
  double length(double from, double to, const KvGeTolerance&) const override { return to - from; }
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance&) const override {
    return forward ? datum + length : datum - length;
  }
  // Copies of the whole composite restricted to [lower, param] and [param, upper]; both null
  // outside the interval.
  void getSplitCurves(double param, Curve*& piece1, Curve*& piece2) const override {
    piece1 = piece2 = nullptr;
    const KvGeParamInterval& r = interval_;
    if (!std::isfinite(param) || (r.boundedBelow && param < r.lowerBound - r.tolerance) ||
        (r.boundedAbove && param > r.upperBound + r.tolerance))
      return;
    const auto piece = [this](double lower, double upper) {
      std::unique_ptr<Derived> copied(new Derived(static_cast<const Derived&>(*this)));
      copied->interval_ = KvGeParamInterval(lower, upper);
      std::unique_ptr<Curve> wrapped(kvgeWrapImpl(copied.get()));
      copied.release();
      return wrapped;
    };
    std::unique_ptr<Curve> first = piece(r.lowerBound, param);
    std::unique_ptr<Curve> second = piece(param, r.upperBound);
    piece1 = first.release();
    piece2 = second.release();
  }
  bool startPointIfBounded(Point& point) const override {
    if (curves_.empty()) {
      point = Point();
      return true;
    }
    if (interval_.lowerBound == 0.0) return implOf(0).startPointIfBounded(point);
    point = this->evalPoint(interval_.lowerBound);
    return true;
  }
  bool endPointIfBounded(Point& point) const override {
    point = curves_.empty() ? Point() : this->evalPoint(interval_.upperBound);
    return true;
  }
  // The point and up to two derivatives with respect to arc length (unit tangent, curvature
  // vector); KvError eNotImplementedYet for more.
  void evaluate(double param, int32_t count, Vector* results) const override {
    if (count > 2) throw KvError(eNotImplementedYet);
    if (!results) return;
    int32_t index = -1;
    const double local = globalToLocal(param, index);
    if (index < 0) return kvgeErrorHandler(eInvalidInput);
    implOf(size_t(index)).evaluate(local, count, results);
    if (count < 1) return;
    Vector& tangent = results[1];
    const double speed = tangent.length();
    if (!(speed > 1e-300)) return;
    tangent = tangent * (1.0 / speed);
    if (count < 2) return;
    Vector& second = results[2];
    second = (second - tangent * second.dotProduct(tangent)) * (1.0 / (speed * speed));
  }

  using CurveImpl::closestPointTo;
  // The nearest of the components' nearest points within the range; an open side of the range
  // stands for the composite's own end there.
  Point closestPointTo(const Curve&, const Point& point, double& param,
                       const KvGeParamInterval* range, const KvGeTolerance& tol) const override {
    double lower = interval_.lowerBound, upper = interval_.upperBound;
    if (range && range->boundedBelow) lower = range->lowerBound;
    if (range && range->boundedAbove) upper = range->upperBound;
    if (lower > upper) std::swap(lower, upper);
    Point best;
    double bestDistance = -1.0;
    for (size_t i = 0; i < curves_.size(); ++i) {
      const double from = std::max(lower, before(i)), to = std::min(upper, sums_[i]);
      if (from > to) continue;
      const CurveImpl& impl = implOf(i);
      // The component's own parameters of the part of it within the range.
      KvGeParamInterval local = curveIntervals_[i];
      if (from > before(i))
        local.lowerBound = impl.paramAtLength(curveIntervals_[i].lowerBound, from - before(i), true,
                                              kLengthTolerance);
      if (to < sums_[i])
        local.upperBound = impl.paramAtLength(curveIntervals_[i].lowerBound, to - before(i), true,
                                              kLengthTolerance);
      double localParam = local.lowerBound;
      const Point nearest = impl.closestPointTo(*curves_[i], point, localParam, &local, tol);
      const double distance = nearest.distanceTo(point);
      if (bestDistance >= 0.0 && !(distance < bestDistance)) continue;
      bestDistance = distance;
      best = nearest;
      param = before(i) + impl.length(curveIntervals_[i].lowerBound, localParam, kLengthTolerance);
    }
    if (bestDistance < 0.0) {
      param = lower;
      return this->evalPoint(lower);
    }
    return best;
  }

  // The first component that holds the point answers; param is the point's arc length from the
  // chain's start through that component (0 when none holds it).
  bool isOn(const Curve&, const Point& point, double& param,
            const KvGeTolerance& tol) const override {
    param = 0.0;
    for (size_t i = 0; i < curves_.size(); ++i) {
      double local = 0.0;
      if (!implOf(i).isOn(*curves_[i], point, local, tol)) continue;
      param = before(i) + implOf(i).length(curveIntervals_[i].lowerBound, local, kLengthTolerance);
      return true;
    }
    return false;
  }

  // The global parameter of the nearest of the components' projections of the point, each kept
  // within its component. componentParamOf (index) answers the component's own parameter.
  template <class ComponentParamOf>
  double chainParamOf(const Point& point, ComponentParamOf&& componentParamOf) const {
    // No component holds parameter 0: eInvalidInput through the error handler, and 0.
    if (curves_.empty()) return localToGlobalParam(0.0, 0);
    double bestDistance = std::numeric_limits<double>::infinity(), bestParam = 0.0;
    size_t best = 0;
    for (size_t i = 0; i < curves_.size(); ++i) {
      const KvGeParamInterval& r = curveIntervals_[i];
      double local = componentParamOf(i);
      if (r.boundedAbove && !(local < r.upperBound)) local = r.upperBound;
      if (r.boundedBelow && !(local > r.lowerBound)) local = r.lowerBound;
      const double distance = implOf(i).evalPoint(local).distanceTo(point);
      if (!(distance < bestDistance)) continue;
      bestDistance = distance;
      bestParam = local;
      best = i;
    }
    return localToGlobalParam(bestParam, int32_t(best));
  }

  // The box over the range (the whole chain when null) clipped to the interval, merged from the
  // components' boxes over the parts of them within it. componentExtents (index, local range)
  // answers one component's box. A range that misses the interval reports eInvalidInput.
  template <class Extents, class ComponentExtents>
  Extents chainExtents(const KvGeParamInterval* range, ComponentExtents&& componentExtents) const {
    Extents result;
    double lower = interval_.lowerBound, upper = interval_.upperBound;
    if (range && range->boundedBelow) lower = std::max(lower, range->lowerBound);
    if (range && range->boundedAbove) upper = std::min(upper, range->upperBound);
    if (!(lower <= upper) || curves_.empty()) {
      kvgeErrorHandler(eInvalidInput);
      return result;
    }
    int32_t first = -1, last = -1;
    const double a = globalToLocal(lower, first), b = globalToLocal(upper, last);
    if (first < 0 || last < 0) {
      kvgeErrorHandler(eInvalidInput);
      return result;
    }
    const auto merge = [&result](const Extents& piece) {
      if (!piece.isValidExtents()) return;
      result.include(piece.minPoint);
      result.include(piece.maxPoint);
    };
    const size_t i = size_t(first), j = size_t(last);
    if (i == j) {
      merge(componentExtents(i, KvGeParamInterval(a, b, 1e-12)));
      return result;
    }
    merge(componentExtents(i, KvGeParamInterval(a, curveIntervals_[i].upperBound, 1e-12)));
    for (size_t k = i + 1; k < j; ++k)
      merge(componentExtents(k, curveIntervals_[k]));
    merge(componentExtents(j, KvGeParamInterval(curveIntervals_[j].lowerBound, b, 1e-12)));
    return result;
  }

  // Appends the samples of each component between the global parameters within approxEps, their
  // global parameters into params (when given); a sample equal to the one before it (default
  // tolerance: a joint between components) is kept once, while the ends on either side of a gap
  // between components are both kept. A closed chain asked from a later to an earlier parameter is
  // walked over its end.
  // sampleComponent (impl, localFrom, localTo, approxEps, points, params) clears both arrays and
  // fills them.
  template <class SampleComponent>
  void appendChainSamples(double from, double to, double approxEps, KvArray<Point>& points,
                          KvArray<double>* params, SampleComponent&& sampleComponent) const {
    if (!std::isfinite(from) || !std::isfinite(to)) return kvgeErrorHandler(eInvalidInput);
    const double total = sums_.empty() ? 0.0 : sums_.back();
    if (from > to && closed_ && total > 1e-10 && from <= total && to >= 0.0) {
      // A closed chain is walked forward over its end: from the later parameter to the end, then
      // from the start, the joint where it closes sampled once.
      const int32_t before = points.length();
      appendChainSamples(from, total, approxEps, points, params, sampleComponent);
      KvArray<Point> rest;
      KvArray<double> restParams;
      appendChainSamples(0.0, to, approxEps, rest, &restParams, sampleComponent);
      const bool joined = points.length() > before && rest.length() > 0 &&
                          points[points.length() - 1].isEqualTo(rest[0]);
      for (int32_t k = joined ? 1 : 0; k < rest.length(); ++k) {
        points.pushBack(rest[k]);
        if (params) params->pushBack(restParams[k]);
      }
      return;
    }
    // An open chain asked backwards is walked backwards, not over its end: that would join its
    // last point to its first across the gap between them.
    const bool reversed = from > to;
    const double lower = reversed ? to : from, upper = reversed ? from : to;
    KvArray<Point> chainPoints;
    KvArray<double> chainParams;
    for (size_t i = 0; i < curves_.size(); ++i) {
      const double a = std::max(lower, before(i)), b = std::min(upper, sums_[i]);
      if (a > b || (a == b && !chainPoints.isEmpty())) continue;
      const CurveImpl& impl = implOf(i);
      const double localFrom = a > before(i)
                                   ? impl.paramAtLength(curveIntervals_[i].lowerBound,
                                                        a - before(i), true, kLengthTolerance)
                                   : curveIntervals_[i].lowerBound;
      const double localTo = b < sums_[i]
                                 ? impl.paramAtLength(curveIntervals_[i].lowerBound, b - before(i),
                                                      true, kLengthTolerance)
                                 : curveIntervals_[i].upperBound;
      KvArray<Point> piecePoints;
      KvArray<double> pieceParams;
      sampleComponent(impl, localFrom, localTo, approxEps, piecePoints, pieceParams);
      for (int32_t k = 0; k < piecePoints.length(); ++k) {
        chainPoints.pushBack(piecePoints[k]);
        chainParams.pushBack(before(i) + impl.length(curveIntervals_[i].lowerBound, pieceParams[k],
                                                     kLengthTolerance));
      }
    }
    const int32_t n = chainPoints.length();
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = reversed ? n - 1 - k : k;
      // Each sample is held against its neighbour in the list as it stood, not against the last
      // one kept.
      const int32_t previous = reversed ? j + 1 : j - 1;
      if (k > 0 && chainPoints[j].isEqualTo(chainPoints[previous])) continue;
      points.pushBack(chainPoints[j]);
      if (params) params->pushBack(chainParams[j]);
    }
  }

  const CurveList& curveList() const { return curves_; }
  // Shares the caller's components.
  void setCurveList(const CurveList& curves) {
    curves_ = curves;
    recompute();
  }
  // Copies of the count curves, each under a counter of its own: the caller keeps its objects
  // and later changes to them do not reach the chain. A negative count, or no array for a
  // positive one, reports eInvalidInput and changes nothing; a null entry is reported and left
  // out by the recompute.
  void setCurveList(const Curve* const* curves, int32_t count) {
    if (count < 0 || (count > 0 && !curves)) return kvgeErrorHandler(eInvalidInput);
    CurveList copied;
    copied.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
      copied.push_back(curves[i] ? copyOf(*curves[i]) : std::shared_ptr<Curve>());
    curves_.swap(copied);
    recompute();
  }
  // The length of the whole chain, whatever interval it is restricted to.
  double totalLength() const { return sums_.empty() ? 0.0 : sums_.back(); }
  double globalToLocalParam(double global, int32_t& index) const {
    return globalToLocal(global, index);
  }
  // The global parameter of a component's parameter; an index outside the components reports
  // eInvalidInput and gives 0.
  double localToGlobalParam(double local, int32_t index) const {
    if (index < 0 || size_t(index) >= curves_.size()) {
      kvgeErrorHandler(eInvalidInput);
      return 0.0;
    }
    const size_t i = size_t(index);
    const double before = i == 0 ? 0.0 : sums_[i - 1];
    return before + implOf(i).length(curveIntervals_[i].lowerBound, local, kLengthTolerance);
  }
  // The names the conversions to NURBS and the replayed documents use for the two mappings.
  double localParamOf(double global, int32_t& index) const { return globalToLocal(global, index); }
  double globalParamOf(double local, int32_t index) const {
    return localToGlobalParam(local, index);
  }
  // The component holding the global parameter and the parameter on it (index -1, 0 without
  // components). A closed chain takes the parameter modulo its length first.
  double globalToLocal(double param, int32_t& index) const {
    if (curves_.empty()) {
      index = -1;
      return 0.0;
    }
    if (param == 0.0) {
      index = 0;
      return curveIntervals_[0].lowerBound;
    }
    const double total = sums_.back();
    // One remainder, not a loop of additions: huge or tiny parameters must not hang.
    if (closed_ && total > 1e-10 && std::isfinite(param) && (param < 0.0 || param > total)) {
      param = std::fmod(param, total);
      if (param < 0.0) param += total;
    }
    // The last running sum is taken 1e-10 longer, so the very end lands on the last component.
    size_t i = size_t(std::lower_bound(sums_.begin(), sums_.end() - 1, param) - sums_.begin());
    if (i == sums_.size() - 1 && !(param <= sums_.back() + 1e-10)) {
      index = int32_t(i);
      return implOf(i).paramAtLength(curveIntervals_[i].lowerBound, param - before(i), true,
                                     kLengthTolerance);
    }
    while (lengths_[i] == 0.0 && i + 1 < curves_.size())
      ++i;
    index = int32_t(i);
    // The very end too gives the last component's upper parameter exactly: its paramAtLength of
    // the whole length could only come near it.
    if (param == sums_[i]) return curveIntervals_[i].upperBound;
    return implOf(i).paramAtLength(curveIntervals_[i].lowerBound, param - before(i), true,
                                   kLengthTolerance);
  }

 protected:
  static constexpr KvGeTolerance kLengthTolerance{1e-10, 1e-10};

  const CurveImpl& implOf(size_t i) const { return CurveImpl::implOfCurve(*curves_[i]); }

 private:
  double before(size_t i) const { return i == 0 ? 0.0 : sums_[i - 1]; }

  static std::shared_ptr<Curve> copyOf(const Curve& curve) {
    std::unique_ptr<CurveImpl> copied(
        static_cast<CurveImpl*>(CurveImpl::implOfCurve(curve).copy()));
    std::shared_ptr<Curve> wrapped(kvgeWrapImpl(copied.get()));
    copied.release();
    return wrapped;
  }
  // The component itself when only this composite holds it, else a copy put in its place.
  Curve& ownForWrite(std::shared_ptr<Curve>& curve) {
    if (curve.use_count() > 1) curve = copyOf(*curve);
    return *curve;
  }

  // Lengths, component intervals and the interval [0, total] from the components; null ones and
  // zero-length segments and arcs are left out.
  void recompute() {
    lengths_.clear();
    sums_.clear();
    curveIntervals_.clear();
    double total = 0.0;
    for (size_t i = 0; i < curves_.size();) {
      KvGeParamInterval range;
      if (curves_[i]) curves_[i]->getInterval(range);
      if (!curves_[i] || !range.boundedBelow || !range.boundedAbove) {
        kvgeErrorHandler(eInvalidInput);
        curves_.erase(curves_.begin() + std::ptrdiff_t(i));
        continue;
      }
      const double length = CurveImpl::implOfCurve(*curves_[i])
                                .length(range.lowerBound, range.upperBound, kLengthTolerance);
      if (std::fabs(length) <= 1e-10 && Derived::isDroppedWhenEmpty(curves_[i]->kind())) {
        curves_.erase(curves_.begin() + std::ptrdiff_t(i));
        continue;
      }
      lengths_.push_back(length);
      curveIntervals_.push_back(range);
      total += length;
      sums_.push_back(total);
      ++i;
    }
    interval_ = KvGeParamInterval(0.0, total, 0.0);
    closed_ = false;
    if (!curves_.empty()) {
      Point start, end;
      constexpr KvGeTolerance kClosing{1e-5, 1e-5};
      closed_ = implOf(0).startPointIfBounded(start) &&
                implOf(curves_.size() - 1).endPointIfBounded(end) && start.isEqualTo(end, kClosing);
    }
  }

  CurveList curves_;
  std::vector<double> lengths_;
  // sums_[i]: the lengths of components 0 to i.
  std::vector<double> sums_;
  std::vector<KvGeParamInterval> curveIntervals_;
  KvGeParamInterval interval_;
  bool closed_ = false;
};

#endif  // KV_GE_COMPOSITE_CURVE_IMPL_H
