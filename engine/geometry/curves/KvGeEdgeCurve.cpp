#include "KvGeEdgeCurve.h"

#include <algorithm>
#include <memory>

#include "KvError.h"

#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeExtents3d.h"
#include "KvGeHeapPool.h"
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

// The implementation: the record by value, the mode and the ownership bits.
class KvGeEdgeCurveImpl : public KvGeCurve3dImpl, public KvGePooledObject<KvGeEdgeCurveImpl> {
 public:
  using KvGePooledObject<KvGeEdgeCurveImpl>::operator new;
  using KvGePooledObject<KvGeEdgeCurveImpl>::operator delete;

  KvGeEdgeCurveImpl(const KvGeEdgeCurveData& record, uint32_t ownership, bool noCopy) {
    setRecord(record, ownership, noCopy);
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
    const double bounds[2] = {record_.lower, record_.upper};
    interval = kvgeIntervalFromBounds(bounds);
  }
  using KvGeCurve3dImpl::getInterval;
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override {
    if (mode_ == 0) return curve3d().calcExtents(range, matrix);
    // A box in another frame is not the frame's image of this one: sampled through evaluate.
    if (matrix) return KvGeCurve3dImpl::calcExtents(range, matrix);
    KvGeExtents3d box;
    record_.extents(box, range);
    return box;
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
    double p = r;
    if (!record_.paramOf(point, p)) return r;
    // The refined parameter must answer the question asked: within the range when there is one.
    if (range) return range->contains(p) ? p : r;
    KvGeParamInterval domain;
    getInterval(domain);
    return domain.contains(p) ? p : r;
  }
  bool isPeriodic(double& period) const override { return curve3d().isPeriodic(period); }
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override {
    if (mode_ == 0) {
      results[0] = curve3d().evaluate(param, count, results + 1).asVector();
      return;
    }
    // A false answer came from the stored curves, which is all there is to give.
    record_.evaluate(param, count, results);
  }

  void setRecord(const KvGeEdgeCurveData& record, uint32_t ownership, bool noCopy) {
    // The record may be this curve's own, or hold parts this curve owns: it is taken, and its
    // parts copied, before anything owned goes, and a part it still holds is not deleted.
    KvGeEdgeCurveData incoming = record;
    if (!noCopy) copyParts(incoming, ownership);
    releaseOwnedParts(&incoming);
    record_ = incoming;
    owned_ = ownership;
    mode_ = 1;
  }
  KvGeEdgeCurveData* data() { return &record_; }
  uint32_t ownership() const { return owned_; }
  int32_t mode() const { return mode_; }
  void setMode(int32_t mode) { mode_ = mode; }

 private:
  const KvGeCurve3d& curve3d() const {
    if (!record_.curve3d) throw KvError(eNotInitializedYet);
    return *record_.curve3d;
  }
  // Replaces each owned object by a copy of itself, so no two edge curves own one object.
  void copyOwnedParts() { copyParts(record_, owned_); }
  static void copyParts(KvGeEdgeCurveData& record, uint32_t parts) {
    KvGeEdgeFaceLink* l = record.links;
    if (parts & KvGeEdgeCurve::kOwnsCurve3d) record.curve3d = copyOf(record.curve3d);
    if (parts & KvGeEdgeCurve::kOwnsSurface0) l[0].surface = copyOf(l[0].surface);
    if (parts & KvGeEdgeCurve::kOwnsUvCurve0) l[0].uvCurve = copyOf(l[0].uvCurve);
    if (parts & KvGeEdgeCurve::kOwnsSurface1) l[1].surface = copyOf(l[1].surface);
    if (parts & KvGeEdgeCurve::kOwnsUvCurve1) l[1].uvCurve = copyOf(l[1].uvCurve);
  }
  // Deletes the owned parts, except those the record about to be taken (keep) still holds.
  void releaseOwnedParts(const KvGeEdgeCurveData* keep = nullptr) {
    const auto heldByKeep = [keep](const void* part) {
      if (!keep || !part) return false;
      const KvGeEdgeFaceLink* k = keep->links;
      return part == keep->curve3d || part == k[0].surface || part == k[0].uvCurve ||
             part == k[1].surface || part == k[1].uvCurve;
    };
    const auto drop = [&](auto* part) {
      if (!heldByKeep(part)) delete part;
    };
    KvGeEdgeFaceLink* l = record_.links;
    if (owned_ & KvGeEdgeCurve::kOwnsCurve3d) drop(record_.curve3d);
    if (owned_ & KvGeEdgeCurve::kOwnsSurface0) drop(l[0].surface);
    if (owned_ & KvGeEdgeCurve::kOwnsUvCurve0) drop(l[0].uvCurve);
    if (owned_ & KvGeEdgeCurve::kOwnsSurface1) drop(l[1].surface);
    if (owned_ & KvGeEdgeCurve::kOwnsUvCurve1) drop(l[1].uvCurve);
    owned_ = 0;
    record_ = KvGeEdgeCurveData();
  }

  KvGeEdgeCurveData record_;
  int32_t mode_ = 1;
  uint32_t owned_ = 0;
};

KvGeEdgeCurve::KvGeEdgeCurve(const KvGeEdgeCurveData& record, uint32_t ownership, bool noCopy)
    : KvGeCurve3d(new KvGeEdgeCurveImpl(record, ownership, noCopy)) {}
KvGeEdgeCurve::KvGeEdgeCurve(const KvGeEdgeCurve& other)
    : KvGeCurve3d(new KvGeEdgeCurveImpl(other.edge())) {}
KvGeEdgeCurve& KvGeEdgeCurve::operator=(const KvGeEdgeCurve& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeEdgeCurveImpl& KvGeEdgeCurve::edge() const { return implAs<KvGeEdgeCurveImpl>(*this, kKind); }
KvGeEdgeCurve& KvGeEdgeCurve::setRecord(const KvGeEdgeCurveData& record, uint32_t ownership,
                                        bool noCopy) {
  edge().setRecord(record, ownership, noCopy);
  return *this;
}
KvGeEdgeCurveData* KvGeEdgeCurve::data() const { return edge().data(); }
uint32_t KvGeEdgeCurve::ownership() const { return edge().ownership(); }
int32_t KvGeEdgeCurve::mode() const { return edge().mode(); }
KvGeEdgeCurve& KvGeEdgeCurve::setMode(int32_t mode) {
  edge().setMode(mode);
  return *this;
}
