#include "KvGeEdgeCurve.h"

#include <algorithm>
#include <memory>

#include "KvError.h"

#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGeHeapPool.h"
#include "KvGeMatrix3d.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"

namespace {

struct Peek3d : KvGeEntity3d {
  static KvGeEntity3dImpl* of(const KvGeEntity3d& e) { return implOf(e); }
};
struct Peek2d : KvGeEntity2d {
  static KvGeEntity2dImpl* of(const KvGeEntity2d& e) { return implOf(e); }
};

KvGeSurface* copyOf(const KvGeSurface* s) {
  return s ? kvgeWrapSurfaceImpl(static_cast<KvGeSurfaceImpl*>(Peek3d::of(*s)->copy())) : nullptr;
}
KvGeCurve2d* copyOf(const KvGeCurve2d* c) {
  return c ? kvgeWrapImpl(static_cast<KvGeCurve2dImpl*>(Peek2d::of(*c)->copy())) : nullptr;
}
KvGeCurve3d* copyOf(const KvGeCurve3d* c) { return c ? c->copyCurve().release() : nullptr; }

}  // namespace

KvGeParamInterval kvgeIntervalFromBounds(const double bounds[2]) {
  KvGeParamInterval interval;
  interval.tolerance = 1e-12;
  if (!(bounds[0] < -1e99)) {
    interval.boundedBelow = true;
    interval.lowerBound = bounds[0];
  }
  if (!(bounds[1] > 1e99)) {
    interval.boundedAbove = true;
    interval.upperBound = bounds[1];
  }
  return interval;
}

bool KvGeEdgeCurveRecord::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  if (usesCurve3d()) {
    if (!curve3d) return false;
    results[0] = curve3d->evaluate(param, count, results + 1).asVector();
    return true;
  }
  if (!surface0 || !uvCurve0) return false;
  // The point of side 0: its parameter-space curve on its surface, derivatives by the chain
  // rule (up to the second order).
  const int32_t order = std::clamp(count, 0, 2);
  KvGeVector2d d[3];
  KvGePoint2d uv;
  uvCurve0->evaluate(uv, param, order, d + 1);
  d[0] = uv - KvGePoint2d::kOrigin;
  for (int32_t i = 1; i <= count; ++i)
    results[i] = KvGeVector3d();
  KvGeDerivativeMatrix s(order + 1, order + 1);
  kvgeSurfaceDerivativeMatrix(*surface0, uv, order, s);
  kvgeComposeCurveOnSurfaceDerivatives(order, s, d, results);
  return true;
}

bool KvGeEdgeCurveRecord::paramOf(const KvGePoint3d& point, double& param,
                                  const KvGeTolerance& tol) const {
  if (usesCurve3d() || !surface0 || !uvCurve0) return false;
  param = uvCurve0->paramOf(surface0->paramOf(point, tol), tol);
  return true;
}

// The implementation: the record by value, the mode and the owned-part bits.
class KvGeEdgeCurveImpl : public KvGeCurve3dImpl, public KvGePooledObject<KvGeEdgeCurveImpl> {
 public:
  using KvGePooledObject<KvGeEdgeCurveImpl>::operator new;
  using KvGePooledObject<KvGeEdgeCurveImpl>::operator delete;

  KvGeEdgeCurveImpl(const KvGeEdgeCurveRecord& record, uint32_t ownedParts, bool adopt) {
    setRecord(record, ownedParts, adopt);
  }
  KvGeEdgeCurveImpl(const KvGeEdgeCurveImpl& other)
      : KvGeCurve3dImpl(other), record_(other.record_), mode_(other.mode_), owned_(other.owned_) {
    copyOwnedParts();
  }
  ~KvGeEdgeCurveImpl() override { releaseOwnedParts(); }

  bool isOfKind(int32_t kind) const override {
    return kind == KvGeEdgeCurve::kKind || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return KvGeEdgeCurve::kKind; }
  KvGeEntity3dImpl* copy() const override { return new KvGeEdgeCurveImpl(*this); }
  void getInterval(KvGeParamInterval& interval) const override {
    interval = kvgeIntervalFromBounds(record_.domain3d);
  }
  using KvGeCurve3dImpl::getInterval;
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override {
    if (mode_ == 0 || record_.usesCurve3d()) return curve3d().calcExtents(range, matrix);
    return KvGeCurve3dImpl::calcExtents(range, matrix);
  }
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override {
    return paramOf(owner, point, nullptr, tol);
  }
  double paramOf(const KvGeCurve3d&, const KvGePoint3d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override {
    const double r =
        range ? curve3d().paramOf(point, *range, tol) : curve3d().parameterOf(point, tol);
    if (mode_ != 1) return r;
    double p = 0.0;
    if (!record_.paramOf(point, p, tol)) return r;
    KvGeParamInterval own;
    getInterval(own);
    return (range ? range : &own)->contains(p) ? p : r;
  }
  bool isPeriodic(double& period) const override { return curve3d().isPeriodic(period); }
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override {
    if (mode_ == 0) {
      results[0] = curve3d().evaluate(param, count, results + 1).asVector();
      return;
    }
    if (!record_.evaluate(param, count, results)) throw KvError(eNotInitializedYet);
  }

  void setRecord(const KvGeEdgeCurveRecord& record, uint32_t ownedParts, bool adopt) {
    releaseOwnedParts();
    record_ = record;
    owned_ = ownedParts;
    if (!adopt) copyOwnedParts();
    mode_ = 1;
  }
  const KvGeEdgeCurveRecord& record() const { return record_; }
  uint32_t ownedParts() const { return owned_; }
  int32_t mode() const { return mode_; }
  void setMode(int32_t mode) { mode_ = mode; }

 private:
  const KvGeCurve3d& curve3d() const {
    if (!record_.curve3d) throw KvError(eNotInitializedYet);
    return *record_.curve3d;
  }
  // Replaces each owned part by a copy of itself, so no two edge curves own one object.
  void copyOwnedParts() {
    if (owned_ & KvGeEdgeCurveRecord::kCurve3d) record_.curve3d = copyOf(record_.curve3d);
    if (owned_ & KvGeEdgeCurveRecord::kSurface0) record_.surface0 = copyOf(record_.surface0);
    if (owned_ & KvGeEdgeCurveRecord::kUvCurve0) record_.uvCurve0 = copyOf(record_.uvCurve0);
    if (owned_ & KvGeEdgeCurveRecord::kSurface1) record_.surface1 = copyOf(record_.surface1);
    if (owned_ & KvGeEdgeCurveRecord::kUvCurve1) record_.uvCurve1 = copyOf(record_.uvCurve1);
  }
  void releaseOwnedParts() {
    if (owned_ & KvGeEdgeCurveRecord::kCurve3d) delete record_.curve3d;
    if (owned_ & KvGeEdgeCurveRecord::kSurface0) delete record_.surface0;
    if (owned_ & KvGeEdgeCurveRecord::kUvCurve0) delete record_.uvCurve0;
    if (owned_ & KvGeEdgeCurveRecord::kSurface1) delete record_.surface1;
    if (owned_ & KvGeEdgeCurveRecord::kUvCurve1) delete record_.uvCurve1;
    owned_ = 0;
    record_.reset();
  }

  KvGeEdgeCurveRecord record_;
  int32_t mode_ = 1;
  uint32_t owned_ = 0;
};

KvGeEdgeCurve::KvGeEdgeCurve(const KvGeEdgeCurveRecord& record, uint32_t ownedParts, bool adopt)
    : KvGeCurve3d(new KvGeEdgeCurveImpl(record, ownedParts, adopt)) {}
KvGeEdgeCurve::KvGeEdgeCurve(const KvGeEdgeCurve& other)
    : KvGeCurve3d(new KvGeEdgeCurveImpl(other.edge())) {}
KvGeEdgeCurve& KvGeEdgeCurve::operator=(const KvGeEdgeCurve& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeEdgeCurveImpl& KvGeEdgeCurve::edge() const { return implAs<KvGeEdgeCurveImpl>(*this, kKind); }
KvGeEdgeCurve& KvGeEdgeCurve::setRecord(const KvGeEdgeCurveRecord& record, uint32_t ownedParts,
                                        bool adopt) {
  edge().setRecord(record, ownedParts, adopt);
  return *this;
}
const KvGeEdgeCurveRecord& KvGeEdgeCurve::record() const { return edge().record(); }
uint32_t KvGeEdgeCurve::ownedParts() const { return edge().ownedParts(); }
int32_t KvGeEdgeCurve::mode() const { return edge().mode(); }
KvGeEdgeCurve& KvGeEdgeCurve::setMode(int32_t mode) {
  edge().setMode(mode);
  return *this;
}
