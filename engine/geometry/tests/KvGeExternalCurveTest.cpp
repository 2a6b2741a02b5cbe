#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePosition3d.h"
#include "KvIGeExternalCurve3d.h"

namespace kvgeexternalcurvetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;

// How often the outside objects were made, deleted, moved and asked for their nearest point.
struct Counters {
  int alive = 0;
  int transforms = 0;
  int nearestAsked = 0;
};
Counters counters;

// An arc of a circle in the XY plane, standing for a curve of another system: the library knows
// it only through the interface.
class OutsideArc : public KvIGeExternalCurve3d {
 public:
  OutsideArc(P center, double radius, double lower, double upper)
      : center_(center), radius_(radius), lower_(lower), upper_(upper) {
    ++counters.alive;
  }
  OutsideArc(const OutsideArc& other)
      : center_(other.center_), radius_(other.radius_), lower_(other.lower_), upper_(other.upper_) {
    ++counters.alive;
  }
  ~OutsideArc() override { --counters.alive; }

  bool externalTest1() const override { return true; }
  bool externalTest2() const override { return false; }
  bool externalTest3() const override { return false; }
  bool externalTest4() const override { return false; }
  bool externalTest5() const override { return false; }
  bool isNativeCurve() const override { throw KvError(eNotImplementedYet); }
  bool externalTest6() const override { return true; }
  bool isDefined() const override { return radius_ > 0.0; }
  bool getNativeCurve(KvGeCurve3d*&) const override { return false; }
  int32_t externalKind() const override { return 3; }
  void set(void*, int32_t, bool) override { throw KvError(eNotImplementedYet); }
  KvIGeExternalCurve3d& assign(const KvIGeExternalCurve3d&) override {
    throw KvError(eNotImplementedYet);
  }
  bool isOwnerOfCurve() const override { return false; }
  void setToOwnCurve() override { throw KvError(eNotImplementedYet); }

  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(lower_, upper_);
  }
  bool startPointIfBounded(P& point) const override {
    point = evalPoint(lower_);
    return true;
  }
  bool endPointIfBounded(P& point) const override {
    point = evalPoint(upper_);
    return true;
  }
  void evaluate(double t, int32_t count, V* results) const override {
    const double c = std::cos(t), s = std::sin(t);
    results[0] = V(center_.x + radius_ * c, center_.y + radius_ * s, center_.z);
    if (count >= 1) results[1] = V(-radius_ * s, radius_ * c, 0);
    if (count >= 2) results[2] = V(-radius_ * c, -radius_ * s, 0);
    if (count >= 3) results[3] = V(radius_ * s, -radius_ * c, 0);
  }
  P evalPoint(double t) const override {
    V r[1];
    evaluate(t, 0, r);
    return P(r[0].x, r[0].y, r[0].z);
  }
  void appendSamplePoints(double from, double to, double, KvArray<P>& points,
                          KvArray<double>* params) const override {
    for (int i = 0; i <= 64; ++i) {
      const double t = from + (to - from) * i / 64;
      points.pushBack(evalPoint(t));
      if (params) params->pushBack(t);
    }
  }
  double paramOf(const P& point, const KvGeTolerance&) const override {
    double a = std::atan2(point.y - center_.y, point.x - center_.x);
    if (a < lower_) a += 2 * M_PI;
    return a;
  }
  bool setInterval(const KvGeParamInterval& interval) override {
    lower_ = interval.lowerBound;
    upper_ = interval.upperBound;
    return true;
  }
  bool setInterval() override { throw KvError(eNotImplementedYet); }
  void reverseParam() override { throw KvError(eNotImplementedYet); }
  KvIGeExternalCurve3d* copy() const override { return new OutsideArc(*this); }
  bool isEqualTo(const KvIGeExternalCurve3d&, const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  bool isPeriodic(double&) const override { return false; }
  bool isClosed(const KvGeTolerance&) const override { throw KvError(eNotImplementedYet); }
  bool area(double, double, double&, const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  bool isPlanar(KvGePlane&, const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  bool isLinear(KvGeLine3d&, const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  void transformBy(const KvGeMatrix3d& m) override {
    ++counters.transforms;
    center_ = m * center_;
  }
  double length(double from, double to, const KvGeTolerance&) const override {
    return radius_ * (to - from);
  }
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance&) const override {
    return forward ? datum + length / radius_ : datum - length / radius_;
  }
  // Right for a straight curve in the arc's plane that passes outside the circle: the pair is
  // the other's foot of the centre and the arc's point towards it.
  P closestPointTo(const KvGeCurve3d& other, P& pointOnOther,
                   const KvGeTolerance& tol) const override {
    pointOnOther = other.closestPointTo(center_, tol);
    return closestPointTo(pointOnOther, tol);
  }
  P closestPointTo(const P& point, const KvGeTolerance&) const override {
    ++counters.nearestAsked;
    V d = point - center_;
    d = d * (1.0 / d.length());
    return center_ + d * radius_;
  }
  void getClosestPointTo(const KvGeCurve3d&, KvGePointOnCurve3d&, KvGePointOnCurve3d&,
                         const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  void getClosestPointTo(const P&, KvGePointOnCurve3d&, const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  void getProjClosestPointTo(const KvGeCurve3d&, const V&, KvGePointOnCurve3d&, KvGePointOnCurve3d&,
                             const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  void getProjClosestPointTo(const P&, const V&, KvGePointOnCurve3d&,
                             const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  // The foot from the point is the arc's point in the point's direction from the centre, when
  // that direction lies within the arc.
  bool getNormalPoint(const P& point, KvGePointOnCurve3d& result,
                      const KvGeTolerance& tol) const override {
    const double t = paramOf(point, tol);
    if (t > upper_) return false;
    result.setCurveParameter(t);
    return true;
  }
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& r,
                                       const KvGeParamInterval&) const override {
    return r;
  }
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& r) const override { return r; }
  // The whole circle's box, which the arc's own block never is: shows the block was asked here.
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& r, const KvGeParamInterval&) const override {
    return axisAlignedBlock(r);
  }
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& r) const override {
    return r.set(center_ - V(radius_, radius_, 0), center_ + V(radius_, radius_, 0));
  }
  double distanceTo(const P&, const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  double distanceTo(const KvGeCurve3d&, const KvGeTolerance&) const override { return -1.0; }
  KvGeEntity3d* projectOnPlane(const KvGePlane&, const V&, const KvGeTolerance&) const override {
    return nullptr;
  }
  KvGeEntity3d* projectOnPlaneAlongNormal(const KvGePlane&, const KvGeTolerance&) const override {
    return nullptr;
  }
  bool isOn(double t, const KvGeTolerance&) const override { return t >= lower_ && t <= upper_; }
  bool isOn(const P&, double&, const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }
  // Concentric arcs: outwards for a positive distance; a radius that would vanish gives none.
  void getTrimmedOffset(double distance, const V&, std::vector<std::shared_ptr<KvGeCurve3d>>& out,
                        int32_t, const KvGeTolerance&) const override {
    out.clear();
    if (radius_ + distance <= 0.0) return;
    out.push_back(std::make_shared<KvGeCircArc3d>(center_, V(0, 0, 1), V(1, 0, 0),
                                                  radius_ + distance, lower_, upper_));
  }
  bool isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const override {
    entity = nullptr;
    if (radius_ > tol.equalPoint) return false;
    entity = new KvGePosition3d(center_);
    return true;
  }
  bool isDegenerate(int32_t&, const KvGeTolerance&) const override { return false; }
  void getSplitCurves(double, KvGeCurve3d*& a, KvGeCurve3d*& b) const override { a = b = nullptr; }
  void explode(std::vector<std::shared_ptr<KvGeCurve3d>>&) const override {
    throw KvError(eNotImplementedYet);
  }
  void getLocalClosestPoints(const KvGeCurve3d&, KvGePointOnCurve3d&, KvGePointOnCurve3d&,
                             const KvGeTolerance&) const override {
    throw KvError(eNotImplementedYet);
  }

 private:
  P center_;
  double radius_, lower_, upper_;
};

// The text of the not-implemented error the call raises.
KvString notImplementedMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError_GeNotImplemted& e) {
    return e.description();
  }
  return KvString(u"(nothing raised)");
}

KvString notImplementedText(const char16_t* method, const char16_t* kind) {
  return KvString(u"Not implemented yet method ") + KvString(method) + KvString(u" for Ge type ") +
         KvString(kind);
}

void* held(const KvGeExternalCurve3d& curve) {
  void* pointer = nullptr;
  curve.getExternalCurve(pointer);
  return pointer;
}

}  // namespace

TEST(KvGeExternalCurve3d, LibraryCurveAnswersAsTheSegment) {
  KvGeLineSeg3d segment(P(1, 2, 3), P(4, 6, 3));
  const KvGeExternalCurve3d external(&segment, false);
  EXPECT_EQ(external.kind(), kExternalCurve3d);
  EXPECT_TRUE(external.isOfKind(kCurve3d));
  EXPECT_EQ(external.externalCurveKind(), kExternalCurveGeCurve);
  EXPECT_EQ(held(external), static_cast<void*>(&segment));
  EXPECT_FALSE(external.isOwnerOfCurve());
  const KvGeParamInterval range = kvgecurvetest::rangeOf(external);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);
  for (double t : {0.0, 0.25, 0.6, 1.0}) {
    KvGeVector3d derivative[1];
    const P point = external.evaluate(t, 1, derivative);
    expectNear(point, P(1 + 3 * t, 2 + 4 * t, 3));
    expectNear(derivative[0], V(3, 4, 0));
    EXPECT_NEAR(external.parameterOf(P(1 + 3 * t, 2 + 4 * t, 3)), t, 1e-12);
  }
  EXPECT_NEAR(external.length(), 5.0, 1e-12);
  // The block comes from the generic algorithm over the segment's answers: the end points'
  // box grown by 1e-8.
  KvGeBoundBlock3d block;
  external.axisAlignedBlock(block);
  expectNear(block.lowerCorner(), P(1, 2, 3) - V(1e-8, 1e-8, 1e-8), 1e-10);
  expectNear(block.upperCorner(), P(4, 6, 3) + V(1e-8, 1e-8, 1e-8), 1e-10);
  // A borrowed curve is the caller's: changing it changes the external curve.
  segment.set(P(0, 0, 0), P(0, 0, 2));
  EXPECT_NEAR(external.length(), 2.0, 1e-12);
  KvGeCurve3d* native = nullptr;
  ASSERT_TRUE(external.getNativeCurve(native));
  std::unique_ptr<KvGeCurve3d> owned(native);
  EXPECT_NE(static_cast<void*>(native), static_cast<void*>(&segment));
  expectNear(native->evalPoint(1.0), P(0, 0, 2));
}

TEST(KvGeExternalCurve3d, EmptyCurveHoldsNothing) {
  const KvGeExternalCurve3d empty;
  EXPECT_FALSE(empty.isDefined());
  EXPECT_EQ(empty.externalCurveKind(), kExternalCurveNone);
  EXPECT_FALSE(empty.isOwnerOfCurve());
  EXPECT_EQ(held(empty), nullptr);
  KvGeCurve3d* native = nullptr;
  EXPECT_FALSE(empty.getNativeCurve(native));
  EXPECT_EQ(errorRaisedBy([&] { empty.evalPoint(0.0); }), eNotImplementedYet);
  EXPECT_EQ(errorRaisedBy([&] { kvgecurvetest::rangeOf(empty); }), eNotImplementedYet);
  EXPECT_FALSE(empty.externalTest1());
  // An opaque kind is stored but never asked.
  int opaque = 0;
  const KvGeExternalCurve3d stored(static_cast<void*>(&opaque), 9, false);
  EXPECT_TRUE(stored.isDefined());
  EXPECT_EQ(stored.externalCurveKind(), 9);
  EXPECT_EQ(errorRaisedBy([&] { stored.evalPoint(0.0); }), eNotImplementedYet);
  // Copying an object of an opaque kind is refused and leaves the curve as it was.
  KvGeExternalCurve3d curve(&opaque, 9, false);
  EXPECT_EQ(errorRaisedBy([&] { curve.set(&opaque, 7, true); }), eInvalidInput);
  EXPECT_EQ(curve.externalCurveKind(), 9);
  EXPECT_EQ(held(curve), static_cast<void*>(&opaque));
}

TEST(KvGeExternalCurve3d, InterfaceCurveIsAskedThroughTheInterface) {
  counters = Counters();
  {
    OutsideArc arc(P(1, 1, 2), 2.0, 0.0, M_PI / 2);
    const KvGeExternalCurve3d external(&arc, kExternalCurveInterface, false);
    EXPECT_TRUE(external.externalTest1());
    EXPECT_FALSE(external.externalTest2());
    EXPECT_TRUE(external.externalTest6());
    // The object's own answer, not the stored kind.
    EXPECT_EQ(external.externalCurveKind(), 3);
    EXPECT_TRUE(external.isDefined());
    // Whole-curve nearest point: the object's answer; with a range: the generic search over
    // the object's evaluation.
    const P far(5, 5, 2);
    double param = -1.0;
    const P nearest = external.closestPointTo(far, param, nullptr);
    EXPECT_EQ(counters.nearestAsked, 1);
    expectNear(nearest, P(1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 2), 1e-12);
    EXPECT_NEAR(param, M_PI / 4, 1e-12);
    const KvGeParamInterval firstHalf(0.0, M_PI / 8);
    const P clamped = external.closestPointTo(far, param, &firstHalf);
    EXPECT_EQ(counters.nearestAsked, 1);
    expectNear(clamped, P(1 + 2 * std::cos(M_PI / 8), 1 + 2 * std::sin(M_PI / 8), 2), 1e-7);
    EXPECT_NEAR(param, M_PI / 8, 1e-7);
    // The block is the object's (the full circle's box), not one made from samples.
    KvGeBoundBlock3d block;
    external.axisAlignedBlock(block);
    expectNear(block.lowerCorner(), P(-1, -1, 2));
    EXPECT_NEAR(external.length(), M_PI, 1e-12);
    // The conversion the solid-model reader makes: every NURBS point lies on the circle.
    std::unique_ptr<KvGeNurbCurve3d> nurbs(external.toNurbsCurve(KvGeTolerance{1e-6, 1e-6}));
    ASSERT_NE(nurbs, nullptr);
    const KvGeParamInterval span = kvgecurvetest::rangeOf(*nurbs);
    for (int i = 0; i <= 200; ++i) {
      const P p = nurbs->evalPoint(span.lowerBound + (span.upperBound - span.lowerBound) * i / 200);
      EXPECT_NEAR(std::hypot(p.x - 1, p.y - 1), 2.0, 1e-5);
      EXPECT_NEAR(p.z, 2.0, 1e-9);
    }
    // A component of a composite is asked through its public interface.
    const KvGeCurve3dList parts{std::make_shared<KvGeLineSeg3d>(P(3, -2, 2), P(3, 1, 2)),
                                std::make_shared<KvGeExternalCurve3d>(external)};
    const KvGeCompositeCurve3d chain(parts);
    EXPECT_NEAR(kvgecurvetest::rangeOf(chain).upperBound, 3.0 + M_PI, 1e-9);
    expectNear(chain.evalPoint(3.0 + M_PI / 2), P(1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 2), 1e-9);
  }
  EXPECT_EQ(counters.alive, 0);
}

TEST(KvGeExternalCurve3d, OnlyTheTransformingKindMoves) {
  counters = Counters();
  OutsideArc arc(P(0, 0, 0), 1.0, 0.0, M_PI);
  KvGeExternalCurve3d fixed(&arc, kExternalCurveInterface, true);
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(V(3, 0, 0));
  EXPECT_EQ(errorRaisedBy([&] { fixed.transformBy(shift); }), eNotImplementedYet);
  EXPECT_EQ(counters.transforms, 0);
  KvGeExternalCurve3d moving(&arc, kExternalCurveTransformable, true);
  moving.transformBy(shift);
  EXPECT_EQ(counters.transforms, 1);
  expectNear(moving.evalPoint(0.0), P(4, 0, 0));
  // The owned copy moved, the caller's object did not.
  expectNear(arc.evalPoint(0.0), P(1, 0, 0));
}

TEST(KvGeExternalCurve3d, OwnershipTable) {
  counters = Counters();
  OutsideArc arc(P(0, 0, 0), 1.0, 0.0, M_PI);
  ASSERT_EQ(counters.alive, 1);
  {
    // A borrowed object is shared by copies; an owned one is copied with them.
    const KvGeExternalCurve3d borrowed(&arc, kExternalCurveInterface, false);
    const KvGeExternalCurve3d borrowedCopy(borrowed);
    EXPECT_EQ(held(borrowedCopy), static_cast<void*>(&arc));
    EXPECT_EQ(counters.alive, 1);
    const KvGeExternalCurve3d owner(&arc, kExternalCurveInterface, true);
    EXPECT_EQ(counters.alive, 2);
    EXPECT_NE(held(owner), static_cast<void*>(&arc));
    const KvGeExternalCurve3d ownerCopy(owner);
    EXPECT_EQ(counters.alive, 3);
    EXPECT_NE(held(ownerCopy), held(owner));
    expectNear(ownerCopy.evalPoint(1.0), arc.evalPoint(1.0));
  }
  EXPECT_EQ(counters.alive, 1);

  // An owned library curve replaced by an owned interface object is deleted: the library curve
  // here is itself an external curve owning an arc, so its deletion shows in the count.
  const KvGeExternalCurve3d inner(&arc, kExternalCurveInterface, true);
  ASSERT_EQ(counters.alive, 2);
  KvGeExternalCurve3d outer(const_cast<KvGeExternalCurve3d*>(&inner), true);
  EXPECT_EQ(counters.alive, 3);
  outer.set(static_cast<KvIGeExternalCurve3d*>(&arc), kExternalCurveInterface, true);
  EXPECT_EQ(counters.alive, 3);  // the library curve's arc went, the new copy came
  EXPECT_EQ(outer.externalCurveKind(), 3);

  // Setting the held owned object again, without a copy, keeps it alive and owned.
  void* same = held(outer);
  outer.set(same, kExternalCurveInterface, false);
  EXPECT_EQ(counters.alive, 3);
  EXPECT_EQ(held(outer), same);
  expectNear(outer.evalPoint(M_PI / 2), P(0, 1, 0));
  // With a copy, the copy is taken before the old object goes.
  outer.set(same, kExternalCurveInterface, true);
  EXPECT_EQ(counters.alive, 3);
  EXPECT_NE(held(outer), same);
  expectNear(outer.evalPoint(M_PI / 2), P(0, 1, 0));

  // setToOwnCurve replaces a borrowed object by an owned copy.
  KvGeExternalCurve3d borrowing(&arc, kExternalCurveTransformable, false);
  borrowing.setToOwnCurve();
  EXPECT_EQ(counters.alive, 4);
  EXPECT_NE(held(borrowing), static_cast<void*>(&arc));
  // Setting nothing releases what is owned.
  borrowing.set(nullptr, kExternalCurveNone, true);
  EXPECT_EQ(counters.alive, 3);
  EXPECT_FALSE(borrowing.isDefined());
}

TEST(KvGeExternalCurve3d, LateSlotsReachTheObjectOrTheBase) {
  counters = Counters();
  {
    OutsideArc arc(P(1, 1, 2), 2.0, 0.0, M_PI);
    const KvGeExternalCurve3d external(&arc, kExternalCurveInterface, false);

    // The foot of the perpendicular, from the object.
    KvGePointOnCurve3d foot;
    foot.attachCurve(external);
    ASSERT_TRUE(external.getNormalPoint(P(1, 7, 2), foot));
    EXPECT_NEAR(foot.curveParameter(), M_PI / 2, 1e-12);
    expectNear(foot.position(), P(1, 3, 2), 1e-12);
    foot.setCurveParameter(0.25);
    EXPECT_FALSE(external.getNormalPoint(P(1, -7, 2), foot));
    EXPECT_EQ(foot.curveParameter(), 0.25);

    // The offset pieces are the object's: every point of them at radius 2.5 from the centre.
    std::vector<std::shared_ptr<KvGeCurve3d>> offsets;
    external.getTrimmedOffset(0.5, V(0, 0, 1), offsets, 0);
    ASSERT_EQ(offsets.size(), 1u);
    const KvGeParamInterval span = kvgecurvetest::rangeOf(*offsets[0]);
    for (int i = 0; i <= 50; ++i) {
      const P p =
          offsets[0]->evalPoint(span.lowerBound + (span.upperBound - span.lowerBound) * i / 50);
      EXPECT_NEAR(std::hypot(p.x - 1, p.y - 1), 2.5, 1e-12);
    }
    external.getTrimmedOffset(-3.0, V(0, 0, 1), offsets, 0);
    EXPECT_TRUE(offsets.empty());

    KvGeEntity3d* degenerate = reinterpret_cast<KvGeEntity3d*>(&arc);
    EXPECT_FALSE(external.isDegenerate(degenerate));
    EXPECT_EQ(degenerate, nullptr);
    OutsideArc point(P(4, 5, 6), 0.0, 0.0, 1.0);
    const KvGeExternalCurve3d collapsed(&point, kExternalCurveInterface, false);
    ASSERT_TRUE(collapsed.isDegenerate(degenerate));
    std::unique_ptr<KvGeEntity3d> owned(degenerate);
    ASSERT_TRUE(degenerate->isOfKind(kPosition3d));
    expectNear(static_cast<KvGePosition3d*>(degenerate)->point3d(), P(4, 5, 6));

    // The nearest pair against a line above the arc, with both parameters.
    const KvGeLineSeg3d line(P(-4, 5, 2), P(6, 5, 2));
    P onLine;
    const P onArc = external.closestPointTo(line, onLine);
    expectNear(onArc, P(1, 3, 2), 1e-12);
    expectNear(onLine, P(1, 5, 2), 1e-12);
    double thisParam = -1.0, otherParam = -1.0;
    const KvGeCurve3dImpl& impl = *external.implOfKind<KvGeCurve3dImpl>(kExternalCurve3d);
    impl.closestPointTo(external, line, onLine, thisParam, otherParam, kvgeDefaultTolerance);
    EXPECT_NEAR(thisParam, M_PI / 2, 1e-12);
    EXPECT_NEAR(otherParam, 0.5, 1e-12);
  }
  EXPECT_EQ(counters.alive, 0);

  // The object answers (its own sentinel and its own refusals), where a library curve gets the
  // generic answers.
  {
    counters = Counters();
    OutsideArc arc(P(0, 0, 0), 1.0, 0.0, M_PI);
    const KvGeExternalCurve3d outside(&arc, kExternalCurveInterface, false);
    const KvGeLineSeg3d far(P(-3, 5, 0), P(3, 5, 0));
    EXPECT_EQ(outside.distanceTo(far), -1.0);
    expectNear(outside.closestPointTo(P(0, 4, 0)), P(0, 1, 0), 1e-12);
    EXPECT_EQ(counters.nearestAsked, 1);
    KvGePointOnCurve3d on;
    EXPECT_EQ(errorRaisedBy([&] { outside.getClosestPointTo(P(0, 4, 0), on); }),
              eNotImplementedYet);
    EXPECT_EQ(errorRaisedBy([&] { outside.getProjClosestPointTo(P(0, 4, 0), V(0, 0, 1), on); }),
              eNotImplementedYet);
    KvGePointOnCurve3d other;
    EXPECT_EQ(errorRaisedBy([&] { outside.getProjClosestPointTo(far, V(0, 0, 1), on, other); }),
              eNotImplementedYet);
    const KvGePlane ground(P(0, 0, -2), V(0, 0, 1));
    EXPECT_EQ(outside.projectOnPlaneAlongNormal(ground), nullptr);

    KvGeLineSeg3d segment(P(0, 0, 0), P(2, 0, 0));
    const KvGeExternalCurve3d wrapped(&segment, false);
    EXPECT_NEAR(wrapped.distanceTo(far), 5.0, 1e-9);
    expectNear(wrapped.closestPointTo(P(1.5, 4, 0)), P(1.5, 0, 0), 1e-7);
    wrapped.getClosestPointTo(P(0.5, 4, 0), on);
    EXPECT_NEAR(on.curveParameter(), 0.25, 1e-7);
    double period = -1.0;
    EXPECT_FALSE(wrapped.isPeriodic(period));
    std::unique_ptr<KvGeEntity3d> projected(wrapped.projectOnPlaneAlongNormal(ground));
    ASSERT_NE(projected, nullptr);
    ASSERT_TRUE(projected->isOfKind(kCurve3d));
    expectNear(static_cast<const KvGeCurve3d&>(*projected).evalPoint(1.0), P(2, 0, -2), 1e-9);
  }

  // A library curve and an empty curve have no forwarding target: the base's errors name it.
  KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
  const KvGeExternalCurve3d wrapped(&segment, false);
  const KvGeExternalCurve3d empty;
  for (const KvGeExternalCurve3d* curve : {&wrapped, &empty}) {
    KvGePointOnCurve3d foot;
    EXPECT_EQ(notImplementedMessage([&] { curve->getNormalPoint(P(0.5, 1, 0), foot); }),
              notImplementedText(u"KvGeCurve3dImpl::getNormalPoint", u"kExternalCurve3d"));
    std::vector<std::shared_ptr<KvGeCurve3d>> offsets;
    EXPECT_EQ(notImplementedMessage([&] { curve->getTrimmedOffset(1, V(0, 0, 1), offsets, 0); }),
              notImplementedText(u"KvGeCurve3dImpl::getTrimmedOffset", u"kExternalCurve3d"));
    KvGeEntity3d* entity = nullptr;
    EXPECT_EQ(notImplementedMessage([&] { curve->isDegenerate(entity); }),
              notImplementedText(u"KvGeCurve3dImpl::isDegenerate", u"kExternalCurve3d"));
  }
}

}  // namespace kvgeexternalcurvetest
