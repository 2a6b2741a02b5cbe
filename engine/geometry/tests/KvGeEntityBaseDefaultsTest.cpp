// The defaults that every geometry implementation class inherits from the entity and curve bases:
// the four movers built on transformBy, the 2D comparison, the 2D split through the embedded
// space curve and the polyline-based shape tests of curves without ends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeEntityImpl.h"
#include "KvGeErrorRecorder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeOffsetCurve2d.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePolyline2d.h"
#include "KvGePosition3d.h"
#include "KvGeRay2d.h"
#include "KvGeSplineEntImpl.h"

namespace kvgeentitybasedefaultstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;

// --- independent transforms: the textbook formulas, no kernel matrix involved ----------------

P rodrigues(const P& p, double angle, const V& axis, const P& centre) {
  const double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const double kx = axis.x / len, ky = axis.y / len, kz = axis.z / len;
  const double vx = p.x - centre.x, vy = p.y - centre.y, vz = p.z - centre.z;
  const double c = std::cos(angle), s = std::sin(angle);
  const double dot = kx * vx + ky * vy + kz * vz;
  const double cx = ky * vz - kz * vy, cy = kz * vx - kx * vz, cz = kx * vy - ky * vx;
  return P(centre.x + vx * c + cx * s + kx * dot * (1 - c),
           centre.y + vy * c + cy * s + ky * dot * (1 - c),
           centre.z + vz * c + cz * s + kz * dot * (1 - c));
}

P mirrored(const P& p, const P& origin, const V& normal) {
  const double len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  const double nx = normal.x / len, ny = normal.y / len, nz = normal.z / len;
  const double d = (p.x - origin.x) * nx + (p.y - origin.y) * ny + (p.z - origin.z) * nz;
  return P(p.x - 2 * d * nx, p.y - 2 * d * ny, p.z - 2 * d * nz);
}

P scaled(const P& p, double f, const P& c) {
  return P(c.x + f * (p.x - c.x), c.y + f * (p.y - c.y), c.z + f * (p.z - c.z));
}

P2 turned2d(const P2& p, double angle, const P2& c) {
  const double s = std::sin(angle), k = std::cos(angle);
  const double x = p.x - c.x, y = p.y - c.y;
  return P2(c.x + k * x - s * y, c.y + s * x + k * y);
}

P2 mirrored2d(const P2& p, const P2& through, const V2& along) {
  const double len = std::hypot(along.x, along.y);
  const double dx = along.x / len, dy = along.y / len;
  const double x = p.x - through.x, y = p.y - through.y;
  const double dot = x * dx + y * dy;
  return P2(through.x + 2 * dot * dx - x, through.y + 2 * dot * dy - y);
}

double gap(const P& a, const P& b) { return std::sqrt((a - b).lengthSqrd()); }
double gap2d(const P2& a, const P2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// --- probes: entities of a class that supplies only transformBy, or nothing ------------------

// One point that moves by whatever matrix it is given; counts the matrices.
class MoverProbe3d : public KvGeEntity3dImpl {
 public:
  explicit MoverProbe3d(const P& p) : point(p) {}
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override {
    point.applyMatrix(m);
    ++calls;
    return *this;
  }
  P point;
  int calls = 0;
};

class MoverProbe2d : public KvGeEntity2dImpl {
 public:
  explicit MoverProbe2d(const P2& p) : point(p) {}
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override {
    point.applyMatrix(m);
    ++calls;
    return *this;
  }
  P2 point;
  int calls = 0;
};

class Unmovable3d : public KvGeEntity3dImpl {};
class Unmovable2d : public KvGeEntity2dImpl {};

// A class that names its own kind and leaves every other operation to the root.
class KindOnly3d : public KvGeEntity3dImpl {
 public:
  int32_t kind() const override { return kCircArc3d; }
};
class KindOnly2d : public KvGeEntity2dImpl {
 public:
  int32_t kind() const override { return kCircArc2d; }
};

// A replaced handler that turns the not-implemented report into another error.
void refuseAsInvalidInput(KvResult code) {
  if (code == eNotImplementedYet) throw KvError(eInvalidInput);
  throw KvError(code);
}

std::u16string notImplementedText(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError_GeNotImplemted& e) {
    const KvString text = e.description();
    return std::u16string(text.c_str());
  }
  return u"(nothing raised)";
}

KvResult codeRaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A moved entity of the 3D table: what the mover does and where it must take a point.
struct EntityMover3d {
  const char* name;
  std::function<void(KvGeEntity3dImpl&)> move;
  std::function<void(KvGeEntity3d&)> movePublic;
  std::function<P(const P&)> expected;
};

std::vector<EntityMover3d> moversOf3d(const V& shift, double angle, const V& axis, const P& pivot,
                                      const P& planeOrigin, const V& planeNormal, double factor) {
  const KvGePlane plane(planeOrigin, planeNormal);
  return {
      {"moveBy", [=](KvGeEntity3dImpl& e) { e.moveBy(shift); },
       [=](KvGeEntity3d& e) { e.moveBy(shift); },
       [=](const P& p) { return P(p.x + shift.x, p.y + shift.y, p.z + shift.z); }},
      {"rotateAbout", [=](KvGeEntity3dImpl& e) { e.rotateAbout(angle, axis, pivot); },
       [=](KvGeEntity3d& e) { e.rotateAbout(angle, axis, pivot); },
       [=](const P& p) { return rodrigues(p, angle, axis, pivot); }},
      {"reflectIn", [=](KvGeEntity3dImpl& e) { e.reflectIn(plane); },
       [=](KvGeEntity3d& e) { e.reflect(plane); },
       [=](const P& p) { return mirrored(p, planeOrigin, planeNormal); }},
      {"scaleAbout", [=](KvGeEntity3dImpl& e) { e.scaleAbout(factor, pivot); },
       [=](KvGeEntity3d& e) { e.scaleAroundPoint(factor, pivot); },
       [=](const P& p) { return scaled(p, factor, pivot); }},
  };
}

struct EntityMover2d {
  const char* name;
  std::function<void(KvGeEntity2dImpl&)> move;
  std::function<void(KvGeEntity2d&)> movePublic;
  std::function<P2(const P2&)> expected;
};

std::vector<EntityMover2d> moversOf2d(const V2& shift, double angle, const P2& pivot,
                                      const P2& through, const V2& along, double factor) {
  const KvGeLine2d line(through, along);
  return {
      {"moveBy", [=](KvGeEntity2dImpl& e) { e.moveBy(shift); },
       [=](KvGeEntity2d& e) { e.moveBy(shift); },
       [=](const P2& p) { return P2(p.x + shift.x, p.y + shift.y); }},
      {"rotateAbout", [=](KvGeEntity2dImpl& e) { e.rotateAbout(angle, pivot); },
       [=](KvGeEntity2d& e) { e.rotateAroundPoint(angle, pivot); },
       [=](const P2& p) { return turned2d(p, angle, pivot); }},
      {"reflectIn", [=](KvGeEntity2dImpl& e) { e.reflectIn(line); },
       [=](KvGeEntity2d& e) { e.reflect(line); },
       [=](const P2& p) { return mirrored2d(p, through, along); }},
      {"scaleAbout", [=](KvGeEntity2dImpl& e) { e.scaleAbout(factor, pivot); },
       [=](KvGeEntity2d& e) { e.scaleAroundPoint(factor, pivot); },
       [=](const P2& p) {
         return P2(pivot.x + factor * (p.x - pivot.x), pivot.y + factor * (p.y - pivot.y));
       }},
  };
}

// A curve without ends (a parabola in z = 0) of a class that keeps every shape default.
class EndlessParabola3d : public KvGeCurve3dImpl {
 public:
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  KvGeEntity3dImpl* copy() const override { return new EndlessParabola3d(*this); }
  void getInterval(KvGeParamInterval& interval) const override { interval = KvGeParamInterval(); }
  bool isPeriodic(double&) const override { return false; }
  void evaluate(double t, int32_t count, KvGeVector3d* r) const override {
    r[0] = V(t, t * t, 0);
    if (count > 0) r[1] = V(1, 2 * t, 0);
    if (count > 1) r[2] = V(0, 2, 0);
    if (count > 2) r[3] = V();
  }
};

class EndlessParabola2d : public KvGeCurve2dImpl {
 public:
  using KvGeCurve2dImpl::evaluate;
  using KvGeCurve2dImpl::getInterval;
  KvGeEntity2dImpl* copy() const override { return new EndlessParabola2d(*this); }
  void getInterval(KvGeParamInterval& interval) const override { interval = KvGeParamInterval(); }
  bool isPeriodic(double&) const override { return false; }
  void evaluate(double t, int32_t count, KvGeVector2d* r) const override {
    r[0] = V2(t, t * t);
    if (count > 0) r[1] = V2(1, 2 * t);
    if (count > 1) r[2] = V2(0, 2);
    if (count > 2) r[3] = V2();
  }
};

// Bare objects of the curve and spline bases: classes that supply none of the core.
// y = x^2 over [0, 1].
class Parabola2d : public EndlessParabola2d {
 public:
  KvGeEntity2dImpl* copy() const override { return new Parabola2d(*this); }
  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(0.0, 1.0);
  }
};

class BareCurve3d : public KvGeCurve3dImpl {};
class BareCurve2d : public KvGeCurve2dImpl {};
class BareSpline3d : public KvGeSplineEnt3dImpl {};
class BareSpline2d : public KvGeSplineEnt2dImpl {};

// A plane curve with no space counterpart at all.
class UnembeddableCurve2d : public EndlessParabola2d {
 public:
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override { return nullptr; }
};

// One default a base leaves to its subclasses: the call and the method its report names.
// (3t, 4t) plus a wave across it of the given height that vanishes at every t = i/32; the
// plain curve bases answer the shape tests for it.
V2 waveAt(double height, double t, int32_t order) {
  constexpr double w = 32.0 * 3.14159265358979323846;
  const V2 across(-0.8 * height, 0.6 * height);
  const double s = std::sin(w * t), c = std::cos(w * t);
  switch (order) {
    case 0:
      return V2(3 * t, 4 * t) + across * s;
    case 1:
      return V2(3, 4) + across * (w * c);
    case 2:
      return across * (-w * w * s);
    default:
      return across * (-w * w * w * c);
  }
}

class Wave3d : public KvGeCurve3dImpl {
 public:
  explicit Wave3d(double height) : height_(height) {}
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  KvGeEntity3dImpl* copy() const override { return new Wave3d(*this); }
  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(0.0, 1.0);
  }
  bool isPeriodic(double&) const override { return false; }
  void evaluate(double t, int32_t count, KvGeVector3d* r) const override {
    for (int32_t k = 0; k <= count; ++k) {
      const V2 v = waveAt(height_, t, k);
      r[k] = V(v.x, v.y, 0);
    }
  }

 private:
  double height_;
};

class Wave2d : public KvGeCurve2dImpl {
 public:
  explicit Wave2d(double height) : height_(height) {}
  using KvGeCurve2dImpl::evaluate;
  using KvGeCurve2dImpl::getInterval;
  KvGeEntity2dImpl* copy() const override { return new Wave2d(*this); }
  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(0.0, 1.0);
  }
  bool isPeriodic(double&) const override { return false; }
  void evaluate(double t, int32_t count, KvGeVector2d* r) const override {
    for (int32_t k = 0; k <= count; ++k)
      r[k] = waveAt(height_, t, k);
  }

 private:
  double height_;
};

struct KeptDefault {
  std::function<void()> call;
  const char16_t* method;
  const char16_t* kind;
};

}  // namespace

// --- movers ----------------------------------------------------------------------------------

TEST(KvGeEntityBaseDefaults, TheSpaceMoversApplyOneMatrixThroughTransformBy) {
  std::mt19937 rng(20261231);
  std::uniform_real_distribution<double> coord(-5.0, 5.0), turn(-3.0, 3.0), size(0.2, 3.0);
  for (int round = 0; round < 20; ++round) {
    const V shift(coord(rng), coord(rng), coord(rng));
    const V axis(coord(rng), coord(rng), coord(rng) + 6.0);  // never zero
    const P pivot(coord(rng), coord(rng), coord(rng));
    const P planeOrigin(coord(rng), coord(rng), coord(rng));
    const V planeNormal(coord(rng), coord(rng) + 6.0, coord(rng));
    const double factor = round % 2 ? size(rng) : -size(rng);
    for (const auto& mover :
         moversOf3d(shift, turn(rng), axis, pivot, planeOrigin, planeNormal, factor)) {
      for (int k = 0; k < 3; ++k) {
        const P start(coord(rng), coord(rng), coord(rng));
        MoverProbe3d probe(start);
        mover.move(probe);
        EXPECT_EQ(probe.calls, 1) << mover.name;
        EXPECT_LT(gap(probe.point, mover.expected(start)), 1e-12) << mover.name << " " << round;
      }
    }
  }
  // Each mover hands back the object itself.
  MoverProbe3d probe(P(1, 2, 3));
  EXPECT_EQ(&probe.moveBy(V(1, 0, 0)), &probe);
  EXPECT_EQ(&probe.rotateAbout(1.0, V(0, 0, 1), P(0, 0, 0)), &probe);
  EXPECT_EQ(&probe.reflectIn(KvGePlane(P(0, 0, 0), V(1, 0, 0))), &probe);
  EXPECT_EQ(&probe.scaleAbout(2.0, P(0, 0, 0)), &probe);
}

TEST(KvGeEntityBaseDefaults, TheSpaceRotationReadsATinyAngleAsNoneAndRefusesAnAbsurdOne) {
  MoverProbe3d probe(P(1, 2, 3));
  probe.rotateAbout(1e-17, V(0, 1, 1), P(4, 5, 6));
  EXPECT_EQ(probe.point, P(1, 2, 3));
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(codeRaisedBy([&] { probe.rotateAbout(2e10, V(0, 0, 1), P(0, 0, 0)); }), eInvalidInput);
  EXPECT_EQ(probe.point, P(1, 2, 3));
}

TEST(KvGeEntityBaseDefaults, ThePlaneMoversApplyOneMatrixThroughTransformBy) {
  std::mt19937 rng(1231);
  std::uniform_real_distribution<double> coord(-5.0, 5.0), turn(-3.0, 3.0), size(0.2, 3.0);
  for (int round = 0; round < 20; ++round) {
    const V2 shift(coord(rng), coord(rng));
    const P2 pivot(coord(rng), coord(rng));
    const P2 through(coord(rng), coord(rng));
    // Every third line runs along an axis, the case the mirror builds without a turn.
    const V2 along = round % 3 == 0 ? V2(2.0, 0.0) : V2(coord(rng), coord(rng) + 6.0);
    const double factor = round % 2 ? size(rng) : -size(rng);
    for (const auto& mover : moversOf2d(shift, turn(rng), pivot, through, along, factor)) {
      for (int k = 0; k < 3; ++k) {
        const P2 start(coord(rng), coord(rng));
        MoverProbe2d probe(start);
        mover.move(probe);
        EXPECT_EQ(probe.calls, 1) << mover.name;
        EXPECT_LT(gap2d(probe.point, mover.expected(start)), 1e-12) << mover.name << " " << round;
      }
    }
  }
  MoverProbe2d probe(P2(1, 2));
  EXPECT_EQ(&probe.moveBy(V2(1, 0)), &probe);
  EXPECT_EQ(&probe.rotateAbout(1.0, P2(0, 0)), &probe);
  EXPECT_EQ(&probe.reflectIn(KvGeLine2d(P2(0, 0), V2(1, 1))), &probe);
  EXPECT_EQ(&probe.scaleAbout(2.0, P2(0, 0)), &probe);
}

TEST(KvGeEntityBaseDefaults, AMoverOfAClassThatCannotTransformReportsTransformBy) {
  Unmovable3d space;
  Unmovable2d flat;
  const std::u16string spaceText =
      u"Not implemented yet method KvGeEntity3dImpl::transformBy for Ge type kEntity3d";
  const std::u16string flatText =
      u"Not implemented yet method KvGeEntity2dImpl::transformBy for Ge type kEntity2d";
  for (const auto& mover :
       moversOf3d(V(1, 2, 3), 0.5, V(0, 0, 1), P(1, 1, 1), P(0, 0, 0), V(0, 1, 0), 2.0)) {
    EXPECT_EQ(notImplementedText([&] { mover.move(space); }), spaceText) << mover.name;
    // With a handler that returns, exactly one report: the one transformBy made.
    KvGeErrorRecorder recorder;
    mover.move(space);
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eNotImplementedYet}) << mover.name;
  }
  for (const auto& mover : moversOf2d(V2(1, 2), 0.5, P2(1, 1), P2(0, 0), V2(0, 1), 2.0)) {
    EXPECT_EQ(notImplementedText([&] { mover.move(flat); }), flatText) << mover.name;
    KvGeErrorRecorder recorder;
    mover.move(flat);
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eNotImplementedYet}) << mover.name;
  }
  // A free position has no transform, so it cannot be moved either; the report names its kind.
  KvGePosition3d position(P(1, 2, 3));
  EXPECT_EQ(notImplementedText([&] { position.moveBy(V(1, 0, 0)); }),
            u"Not implemented yet method KvGeEntity3dImpl::transformBy for Ge type kPosition3d");
  EXPECT_EQ(position.point3d(), P(1, 2, 3));
}

// Curve classes that transform but keep some of the base movers: the moved curve holds the image
// of every point of the original, and its ends are the images of the original ends.
TEST(KvGeEntityBaseDefaults, SpaceCurvesMoveThroughTheirTransform) {
  const double knotValues[] = {0, 0, 0, 1, 2, 2, 2};
  KvArray<P> control;
  for (const P& p : {P(0, 0, 0), P(1, 2, 0), P(3, 2, 1), P(4, 0, 2)})
    control.append(p);
  const KvGeNurbCurve3d nurbs(2, KvGeKnotSequence(7, knotValues, 1e-9), control, false);
  const KvGeCircArc3d arc(P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0.3, 2.1);
  const std::vector<const KvGeCurve3d*> curves = {&nurbs, &arc};
  for (const KvGeCurve3d* original : curves) {
    for (const auto& mover :
         moversOf3d(V(1, -2, 0.5), 0.9, V(1, 1, 2), P(0.5, -1, 2), P(1, 0, 1), V(1, 2, -1), -1.5)) {
      std::unique_ptr<KvGeCurve3d> moved(original->copyCurve());
      mover.movePublic(*moved);
      KvGeParamInterval range;
      original->getInterval(range);
      for (int i = 0; i <= 6; ++i) {
        const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 6.0;
        const P image = mover.expected(original->evalPoint(t));
        EXPECT_LT(moved->distanceTo(image), 1e-7) << mover.name << " kind " << original->kind();
      }
      P s0, e0, s1, e1;
      ASSERT_TRUE(original->startPointIfBounded(s0) && original->endPointIfBounded(e0));
      ASSERT_TRUE(moved->startPointIfBounded(s1) && moved->endPointIfBounded(e1));
      const P is = mover.expected(s0), ie = mover.expected(e0);
      const bool same = gap(s1, is) < 1e-9 && gap(e1, ie) < 1e-9;
      const bool swapped = gap(s1, ie) < 1e-9 && gap(e1, is) < 1e-9;
      EXPECT_TRUE(same || swapped) << mover.name << " kind " << original->kind();
    }
  }
}

TEST(KvGeEntityBaseDefaults, PlaneCurvesMoveThroughTheirTransform) {
  const double knotValues[] = {0, 0, 0, 1, 1, 1};
  KvArray<P2> control;
  for (const P2& p : {P2(0, 0), P2(2, 3), P2(4, -1)})
    control.append(p);
  const KvGeKnotSequence knots(6, knotValues, 1e-9);
  KvArray<P2> vertices;
  for (const P2& p : {P2(0, 0), P2(3, 4), P2(3, 9), P2(-1, 9)})
    vertices.append(p);
  const std::vector<std::function<KvGeCurve2d*()>> makers = {
      [&] { return new KvGeNurbCurve2d(2, knots, control); },
      [&] { return new KvGePolyline2d(vertices); },
      [] { return new KvGeCircArc2d(P2(1, -1), 1.5, 0.2, 2.5); },
  };
  for (const auto& make : makers) {
    const std::unique_ptr<KvGeCurve2d> original(make());
    for (const auto& mover : moversOf2d(V2(1, -2), 0.9, P2(0.5, -1), P2(1, 0), V2(1, 2), -1.5)) {
      const std::unique_ptr<KvGeCurve2d> moved(make());
      mover.movePublic(*moved);
      KvGeParamInterval range;
      original->getInterval(range);
      for (int i = 0; i <= 6; ++i) {
        const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 6.0;
        const P2 image = mover.expected(original->evalPoint(t));
        EXPECT_LT(moved->distanceTo(image), 1e-7) << mover.name << " kind " << original->kind();
      }
    }
  }
}

// --- comparison ------------------------------------------------------------------------------

TEST(KvGeEntityBaseDefaults, APlaneEntityThatDoesNotCompareIsEqualToNothing) {
  Unmovable2d flat;
  MoverProbe2d other(P2(0, 0));
  KvGeErrorRecorder recorder;
  EXPECT_FALSE(flat.isEqualTo(flat, kvgeDefaultTolerance));
  EXPECT_FALSE(flat.isEqualTo(other, KvGeTolerance{1e300, 1e300}));
  EXPECT_TRUE(KvGeErrorRecorder::codes().empty());
  // The space base still reports that it cannot compare.
  Unmovable3d space;
  EXPECT_FALSE(space.isEqualTo(space, kvgeDefaultTolerance));
  EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eNotImplementedYet});
}

// --- the plane split through the space curve -------------------------------------------------

namespace {

struct SplitCase {
  const char* name;
  std::function<KvGeCurve2d*()> make;
  double param;
  bool split;
  // Expected ends of the pieces; a missing end (a ray's open side) is marked by NaN.
  P2 start1, end1, start2, end2;
};

const double kSplitOpen = std::nan("");

bool splitEndMatches(const KvGeCurve2d& piece, bool atStart, const P2& expected) {
  P2 end;
  const bool bounded = atStart ? piece.startPointIfBounded(end) : piece.endPointIfBounded(end);
  if (std::isnan(expected.x)) return !bounded;
  return bounded && gap2d(end, expected) < 1e-9;
}

}  // namespace

TEST(KvGeEntityBaseDefaults, APlaneCurveSplitsOnItsSpaceCounterpart) {
  const P2 open(kSplitOpen, kSplitOpen);
  KvArray<P2> vertices;
  for (const P2& p : {P2(0, 0), P2(3, 4), P2(3, 16)})
    vertices.append(p);
  const std::vector<SplitCase> cases = {
      {"segment inside", [] { return new KvGeLineSeg2d(P2(0, 0), P2(4, 2)); }, 0.25, true, P2(0, 0),
       P2(1, 0.5), P2(1, 0.5), P2(4, 2)},
      {"segment at its start", [] { return new KvGeLineSeg2d(P2(0, 0), P2(4, 2)); }, 0.0, false,
       open, open, open, open},
      {"segment at its end", [] { return new KvGeLineSeg2d(P2(0, 0), P2(4, 2)); }, 1.0, false, open,
       open, open, open},
      {"segment beyond", [] { return new KvGeLineSeg2d(P2(0, 0), P2(4, 2)); }, 1.5, false, open,
       open, open, open},
      {"polyline at a vertex", [&] { return new KvGePolyline2d(vertices); }, 5.0, true, P2(0, 0),
       P2(3, 4), P2(3, 4), P2(3, 16)},
      {"polyline inside a segment", [&] { return new KvGePolyline2d(vertices); }, 7.0, true,
       P2(0, 0), P2(3, 6), P2(3, 6), P2(3, 16)},
      {"ray", [] { return new KvGeRay2d(P2(1, 1), V2(1, 0)); }, 2.0, true, P2(1, 1), P2(3, 1),
       P2(3, 1), open},
      {"line", [] { return new KvGeLine2d(P2(0, 0), V2(0, 2)); }, 1.0, true, open, P2(0, 2),
       P2(0, 2), open},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<KvGeCurve2d> curve(c.make());
    KvGeCurve2d* raw1 = nullptr;
    KvGeCurve2d* raw2 = nullptr;
    curve->getSplitCurves(c.param, raw1, raw2);
    const std::unique_ptr<KvGeCurve2d> piece1(raw1), piece2(raw2);
    if (!c.split) {
      EXPECT_EQ(piece1, nullptr) << c.name;
      EXPECT_EQ(piece2, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(piece1, nullptr) << c.name;
    ASSERT_NE(piece2, nullptr) << c.name;
    EXPECT_TRUE(splitEndMatches(*piece1, true, c.start1)) << c.name;
    EXPECT_TRUE(splitEndMatches(*piece1, false, c.end1)) << c.name;
    EXPECT_TRUE(splitEndMatches(*piece2, true, c.start2)) << c.name;
    EXPECT_TRUE(splitEndMatches(*piece2, false, c.end2)) << c.name;
    // Both pieces lie on the original curve.
    for (const KvGeCurve2d* piece : {piece1.get(), piece2.get()}) {
      KvGeParamInterval range;
      piece->getInterval(range);
      const double lo = range.boundedBelow ? range.lowerBound : range.upperBound - 3.0;
      const double hi = range.boundedAbove ? range.upperBound : lo + 3.0;
      for (int i = 0; i <= 4; ++i)
        EXPECT_LT(curve->distanceTo(piece->evalPoint(lo + (hi - lo) * i / 4.0)), 1e-9) << c.name;
    }
  }
}

TEST(KvGeEntityBaseDefaults, APlaneCurveWithoutAnExactCounterpartReportsTheSurfaceCurve) {
  // A chain of bulged segments has no exact counterpart in space.
  KvGeSegmentChain2d chain;
  chain.vertices().append(P2(0, 0));
  chain.vertices().append(P2(4, 0));
  chain.bulges().append(0.5);
  // Both outputs start pointing somewhere, so that clearing them shows.
  KvGeCurve2d* piece1 = &chain;
  KvGeCurve2d* piece2 = piece1;
  EXPECT_EQ(notImplementedText([&] { chain.getSplitCurves(0.5, piece1, piece2); }),
            u"Not implemented yet method KvGeCurve3dImpl::getSplitCurves for Ge type "
            u"kSurfaceCurve2dTo3d");
  EXPECT_EQ(piece1, nullptr);
  EXPECT_EQ(piece2, nullptr);
}

// --- shape tests of curves without ends ------------------------------------------------------

TEST(KvGeEntityBaseDefaults, ShapeTestsOfACurveWithoutEndsRefuseTheInput) {
  const std::unique_ptr<KvGeCurve3d> space(kvgeWrapImpl(new EndlessParabola3d));
  const std::unique_ptr<KvGeCurve2d> flat(kvgeWrapImpl(new EndlessParabola2d));
  KvGeLine3d line3;
  KvGePlane plane;
  KvGeLine2d line2;
  double area = 7.0;
  const std::vector<std::pair<const char*, std::function<bool()>>> tests = {
      {"space isStraight", [&] { return space->isStraight(line3); }},
      {"space liesInPlane", [&] { return space->liesInPlane(plane); }},
      {"plane isStraight", [&] { return flat->isStraight(line2); }},
      {"plane areaBetween", [&] { return flat->areaBetween(-1.0, 1.0, area); }},
  };
  for (const auto& entry : tests) {
    const char* name = entry.first;
    const std::function<bool()>& test = entry.second;
    EXPECT_EQ(codeRaisedBy([&] { (void)test(); }), eInvalidInput) << name;
    KvGeErrorRecorder recorder;
    EXPECT_FALSE(test()) << name;
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eInvalidInput}) << name;
  }
}

// --- what the bases leave to their subclasses ------------------------------------------------

TEST(KvGeEntityBaseDefaults, TheBasesLeaveTheirCoreToTheSubclassesUnderTheirOwnNames) {
  Unmovable3d entity3;
  Unmovable2d entity2;
  BareCurve3d curve3;
  BareCurve2d curve2;
  BareSpline3d spline3;
  BareSpline2d spline2;
  const std::unique_ptr<KvGeCurve3d> endless3(kvgeWrapImpl(new EndlessParabola3d));
  const std::unique_ptr<KvGeCurve2d> endless2(kvgeWrapImpl(new EndlessParabola2d));
  const std::unique_ptr<KvGeCurve2d> flatOnly(kvgeWrapImpl(new UnembeddableCurve2d));
  const KvGePosition3d anywhere(P(0, 0, 0));
  const KvGeLineSeg2d flatOwner(P2(0, 0), P2(1, 0));
  KvGeParamInterval range;
  double value = 0.0;
  int32_t type = 0;
  KvGeEntity3d* entity3Out = nullptr;
  KvGeEntity2d* entity2Out = nullptr;
  KvGeCurve3d* piece3 = nullptr;
  KvGeCurve2d* piece2 = nullptr;
  KvGePointOnCurve3d onCurve3;
  std::vector<std::shared_ptr<KvGeCurve3d>> offsets;
  V derivatives3[4];
  V2 derivatives2[4];
  const KvGeTolerance& tol = kvgeDefaultTolerance;
  const std::vector<KeptDefault> kept = {
      {[&] { (void)entity3.copy(); }, u"KvGeEntity3dImpl::copy", u"kEntity3d"},
      {[&] { (void)entity3.isEqualTo(entity3, tol); }, u"KvGeEntity3dImpl::isEqualTo",
       u"kEntity3d"},
      {[&] { entity3.transformBy(KvGeMatrix3d()); }, u"KvGeEntity3dImpl::transformBy",
       u"kEntity3d"},
      {[&] { (void)entity3.isOn(anywhere, P(0, 0, 0), tol); }, u"KvGeEntity3dImpl::isOn",
       u"kEntity3d"},
      {[&] { (void)entity2.copy(); }, u"KvGeEntity2dImpl::copy", u"kEntity2d"},
      {[&] { entity2.transformBy(KvGeMatrix2d()); }, u"KvGeEntity2dImpl::transformBy",
       u"kEntity2d"},
      {[&] { (void)entity2.isOn(flatOwner, P2(0, 0), tol); }, u"KvGeEntity2dImpl::isOn",
       u"kEntity2d"},
      {[&] { (void)curve3.copy(); }, u"KvGeCurve3dImpl::copy", u"kCurve3d"},
      {[&] { curve3.getInterval(range); }, u"KvGeCurve3dImpl::getInterval", u"kCurve3d"},
      {[&] { curve3.reverseParam(); }, u"KvGeCurve3dImpl::reverseParam", u"kCurve3d"},
      {[&] { (void)curve3.setInterval(range); }, u"KvGeCurve3dImpl::setInterval", u"kCurve3d"},
      {[&] { (void)curve3.setInterval(); }, u"KvGeCurve3dImpl::setInterval", u"kCurve3d"},
      {[&] { (void)curve3.isPeriodic(value); }, u"KvGeCurve3dImpl::isPeriodic", u"kCurve3d"},
      {[&] { (void)curve3.isDegenerate(entity3Out, tol); }, u"KvGeCurve3dImpl::isDegenerate",
       u"kCurve3d"},
      {[&] { (void)curve3.getNormalPoint(P(0, 0, 0), onCurve3, tol); },
       u"KvGeCurve3dImpl::getNormalPoint", u"kCurve3d"},
      {[&] { curve3.getTrimmedOffset(1.0, V(0, 0, 1), offsets, 0, tol); },
       u"KvGeCurve3dImpl::getTrimmedOffset", u"kCurve3d"},
      {[&] { curve3.getSplitCurves(0.5, piece3, piece3); }, u"KvGeCurve3dImpl::getSplitCurves",
       u"kCurve3d"},
      {[&] { curve3.evaluate(0.5, 1, derivatives3); }, u"KvGeCurve3dImpl::evaluate", u"kCurve3d"},
      {[&] { (void)endless3->length(tol); }, u"KvGeCurve3dImpl::length", u"kCurve3d"},
      {[&] { curve2.getInterval(range); }, u"KvGeCurve2dImpl::getInterval", u"kCurve2d"},
      {[&] { (void)curve2.setInterval(range); }, u"KvGeCurve2dImpl::setInterval", u"kCurve2d"},
      {[&] { curve2.reverseParam(); }, u"KvGeCurve2dImpl::reverseParam", u"kCurve2d"},
      {[&] { curve2.evaluate(0.5, 1, derivatives2); }, u"KvGeCurve2dImpl::evaluate", u"kCurve2d"},
      {[&] { (void)curve2.isPeriodic(value); }, u"KvGeCurve2dImpl::isPeriodic", u"kCurve2d"},
      {[&] { (void)curve2.isDegenerate(type, tol); }, u"KvGeCurve2dImpl::isDegenerate",
       u"kCurve2d"},
      {[&] { (void)curve2.isDegenerate(entity2Out, tol); }, u"KvGeCurve2dImpl::isDegenerate",
       u"kCurve2d"},
      {[&] { (void)endless2->length(tol); }, u"KvGeCurve2dImpl::length", u"kCurve2d"},
      {[&] { (void)endless2->paramAtLength(0.0, 1.0, true, tol); },
       u"KvGeCurve2dImpl::paramAtLength", u"kCurve2d"},
      {[&] { (void)flatOnly->closestPointTo(P2(1, 1)); }, u"KvGeCurve2dImpl::closestPointTo",
       u"kCurve2d"},
      {[&] { flatOnly->getSplitCurves(0.5, piece2, piece2); }, u"KvGeCurve2dImpl::getSplitCurves",
       u"kCurve2d"},
      {[&] { (void)flatOnly->paramOf(P2(1, 1)); }, u"KvGeCurve2dImpl::paramOf", u"kCurve2d"},
      {[&] { (void)spline3.numControlPoints(); }, u"KvGeSplineEnt3dImpl::numControlPoints",
       u"kSplineEnt3d"},
      {[&] { (void)spline3.controlPointAt(0); }, u"KvGeSplineEnt3dImpl::controlPointAt",
       u"kSplineEnt3d"},
      {[&] { spline3.setControlPointAt(0, P(0, 0, 0)); }, u"KvGeSplineEnt3dImpl::setControlPointAt",
       u"kSplineEnt3d"},
      {[&] { (void)spline2.numControlPoints(); }, u"KvGeSplineEnt2dImpl::numControlPoints",
       u"kSplineEnt2d"},
      {[&] { (void)spline2.controlPointAt(0); }, u"KvGeSplineEnt2dImpl::controlPointAt",
       u"kSplineEnt2d"},
      {[&] { spline2.setControlPointAt(0, P2(0, 0)); }, u"KvGeSplineEnt2dImpl::setControlPointAt",
       u"kSplineEnt2d"},
      {[&] { (void)spline2.hasFitData(); }, u"KvGeSplineEnt2dImpl::hasFitData", u"kSplineEnt2d"},
      {[&] { delete spline2.copy(); }, u"KvGeSplineEnt2dImpl::copy", u"kSplineEnt2d"},
      {[&] { (void)spline2.isRational(); }, u"KvGeSplineEnt2dImpl::isRational", u"kSplineEnt2d"},
      {[&] { (void)spline2.degree(); }, u"KvGeSplineEnt2dImpl::degree", u"kSplineEnt2d"},
      {[&] { (void)spline2.continuityAtKnot(0, tol); }, u"KvGeSplineEnt2dImpl::continuityAtKnot",
       u"kSplineEnt2d"},
  };
  for (const auto& k : kept) {
    const std::u16string expected =
        std::u16string(u"Not implemented yet method ") + k.method + u" for Ge type " + k.kind;
    EXPECT_EQ(notImplementedText(k.call), expected);
    // A handler that returns gets exactly the one report and a neutral answer.
    KvGeErrorRecorder recorder;
    k.call();
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eNotImplementedYet})
        << std::string(k.method, k.method + std::char_traits<char16_t>::length(k.method));
  }
  // A handler that throws another code is obeyed: its error arrives unchanged, not the
  // not-implemented one.
  const KvGeErrorHandlerFunc previous = kvgeSetErrorHandler(&refuseAsInvalidInput);
  for (const auto& k : kept) {
    bool notImplemented = false;
    KvResult code = eOk;
    try {
      k.call();
    } catch (const KvError_GeNotImplemted&) {
      notImplemented = true;
    } catch (const KvError& e) {
      code = e.resultCode();
    }
    EXPECT_FALSE(notImplemented);
    EXPECT_EQ(code, eInvalidInput)
        << std::string(k.method, k.method + std::char_traits<char16_t>::length(k.method));
  }
  kvgeSetErrorHandler(previous);
}

TEST(KvGeEntityBaseDefaults, TheRootsAnswerTheirKindAndEveryKindOnTheirPath) {
  const Unmovable3d entity3;
  const Unmovable2d entity2;
  const BareCurve3d curve3;
  const BareCurve2d curve2;
  EXPECT_EQ(entity2.kind(), 0);
  EXPECT_EQ(entity3.kind(), 1);
  EXPECT_EQ(curve2.kind(), 14);
  EXPECT_EQ(curve3.kind(), 15);
  struct Case {
    const char* name;
    bool answer;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"entity2 kEntity2d", entity2.isOfKind(kEntity2d), true},
      {"entity2 kEntity3d", entity2.isOfKind(kEntity3d), false},
      {"entity3 kEntity3d", entity3.isOfKind(kEntity3d), true},
      {"entity3 kEntity2d", entity3.isOfKind(kEntity2d), false},
      {"curve2 kEntity2d", curve2.isOfKind(kEntity2d), true},
      {"curve2 kCurve2d", curve2.isOfKind(kCurve2d), true},
      {"curve2 kCurve3d", curve2.isOfKind(kCurve3d), false},
      {"curve3 kEntity2d", curve3.isOfKind(kEntity2d), false},
      {"curve3 kEntity3d", curve3.isOfKind(kEntity3d), true},
      {"curve3 kCurve3d", curve3.isOfKind(kCurve3d), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.name;
}

TEST(KvGeEntityBaseDefaults, TheReportNamesTheDeclaringBaseAndTheCalledObjectsKind) {
  KindOnly3d space;
  KindOnly2d flat;
  EXPECT_EQ(notImplementedText([&] { (void)space.copy(); }),
            u"Not implemented yet method KvGeEntity3dImpl::copy for Ge type kCircArc3d");
  EXPECT_EQ(notImplementedText([&] { space.moveBy(V(1, 0, 0)); }),
            u"Not implemented yet method KvGeEntity3dImpl::transformBy for Ge type kCircArc3d");
  EXPECT_EQ(notImplementedText([&] { (void)flat.copy(); }),
            u"Not implemented yet method KvGeEntity2dImpl::copy for Ge type kCircArc2d");
  EXPECT_EQ(notImplementedText([&] { flat.scaleAbout(2.0, P2(0, 0)); }),
            u"Not implemented yet method KvGeEntity2dImpl::transformBy for Ge type kCircArc2d");
}

}  // namespace kvgeentitybasedefaultstest

namespace kvgeentitybasedefaultstest {

TEST(KvGeEntityBaseDefaults, StraightnessSeesEveryBendOfTheApproximatingPolyline) {
  struct Case {
    double height;
    bool straight;
  };
  // A wave of 1e-3 bends well beyond the point tolerance between samples that all lie on the
  // carrier; one of 1e-12 stays within it.
  const Case cases[] = {{0.0, true}, {1e-12, true}, {1e-3, false}, {0.1, false}};
  for (const Case& c : cases) {
    const std::unique_ptr<KvGeCurve3d> space(kvgeWrapImpl(new Wave3d(c.height)));
    KvGeLine3d line3;
    EXPECT_EQ(space->isStraight(line3), c.straight) << c.height;
    const std::unique_ptr<KvGeCurve2d> flat(kvgeWrapImpl(new Wave2d(c.height)));
    KvGeLine2d line2;
    EXPECT_EQ(flat->isStraight(line2), c.straight) << c.height;
    if (!c.straight) continue;
    // The line found carries the whole curve.
    for (int i = 0; i <= 8; ++i) {
      const double t = i / 8.0;
      EXPECT_LT(line3.distanceTo(space->evalPoint(t)), 1e-9) << c.height;
      EXPECT_LT(line2.distanceTo(flat->evalPoint(t)), 1e-9) << c.height;
    }
  }
}

}  // namespace kvgeentitybasedefaultstest

namespace kvgeentitybasedefaultstest {

TEST(KvGeEntityBaseDefaults, APlaneCurveIsOnlyOnWhatItsParameterSearchAccepts) {
  const std::unique_ptr<KvGeCurve2d> line(kvgeWrapImpl(new Wave2d(0.0)));  // (3t, 4t), t in [0, 1]
  double param = 7.0;
  EXPECT_TRUE(line->isOn(P2(1.5, 2.0), param));
  EXPECT_NEAR(param, 0.5, 1e-9);
  param = 7.0;
  EXPECT_FALSE(line->isOn(P2(1.5, 2.1), param));
  EXPECT_NEAR(param, 12.9 / 25.0, 1e-9);  // the nearest point's parameter, whatever the answer
  // A point the search refuses is not on the curve, and the parameter stays as it was.
  param = 7.0;
  EXPECT_FALSE(line->isOn(P2(1e300, 0.0), param));
  EXPECT_EQ(param, 7.0);
  // Any other refusal passes through.
  const std::unique_ptr<KvGeCurve2d> flatOnly(kvgeWrapImpl(new UnembeddableCurve2d));
  EXPECT_EQ(notImplementedText([&] { (void)flatOnly->isOn(P2(1, 1), param); }),
            u"Not implemented yet method KvGeCurve2dImpl::paramOf for Ge type kCurve2d");
}

TEST(KvGeEntityBaseDefaults, APlaneCurveMeasuresItsLengthAsFinelyAsItCanWhateverTheTolerance) {
  const std::unique_ptr<KvGeCurve2d> parabola(kvgeWrapImpl(new Parabola2d));
  const double exact = 0.5 * std::sqrt(5.0) + 0.25 * std::asinh(2.0);
  const KvGeTolerance coarse{1e-2, 1e-2};
  EXPECT_NEAR(parabola->length(0.0, 1.0, coarse), exact, 1e-9);
  EXPECT_NEAR(parabola->length(coarse), exact, 1e-9);
}

TEST(KvGeEntityBaseDefaults, APlaneCurveWalksBackPastItsStartOnlyWithinTheTolerance) {
  const std::unique_ptr<KvGeCurve2d> line(kvgeWrapImpl(new Wave2d(0.0)));  // speed 5 on [0, 1]
  EXPECT_NEAR(line->paramAtLength(0.5, 1.0, false), 0.3, 1e-12);
  EXPECT_NEAR(line->paramAtLength(0.5, 1.0, true), 0.7, 1e-12);
  EXPECT_EQ(line->paramAtLength(0.5, 50.0, true), 1.0);
  EXPECT_EQ(line->paramAtLength(1.0, 5.0 + 1e-11, false), 0.0);
  EXPECT_EQ(codeRaisedBy([&] { (void)line->paramAtLength(1.0, 5.5, false); }), eInvalidInput);
  KvGeErrorRecorder recorder;
  EXPECT_EQ(line->paramAtLength(1.0, 5.5, false), 0.0);
  EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eInvalidInput});
}

}  // namespace kvgeentitybasedefaultstest
