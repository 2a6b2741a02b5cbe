#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGePointEntImpl.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePointOnImpl.h"
#include "KvGePosition2d.h"

namespace kvgepointenttest {

namespace {

using P = KvGePoint3d;
using P2 = KvGePoint2d;

// The bare bases are never made by the kernel itself; these stand for an entity of a class
// that answers nothing of its own.
struct Bare2d : KvGePointEnt2dImpl {};
struct Bare3d : KvGePointEnt3dImpl {};

void expectNotImplemented(const std::function<void()>& call, const char16_t* description) {
  try {
    call();
    ADD_FAILURE() << "expected the not-implemented error";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(e.description(), KvString(description));
  }
}

TEST(KvGePointEnt, TheBasesAnswerTheirKindsAndNothingElse) {
  Bare2d bare2d;
  Bare3d bare3d;
  EXPECT_EQ(bare2d.kind(), kPointEnt2d);
  EXPECT_TRUE(bare2d.isOfKind(kPointEnt2d));
  EXPECT_TRUE(bare2d.isOfKind(kEntity2d));
  EXPECT_FALSE(bare2d.isOfKind(kPointOnCurve2d));
  EXPECT_EQ(bare3d.kind(), kPointEnt3d);
  EXPECT_TRUE(bare3d.isOfKind(kEntity3d));
  EXPECT_FALSE(bare3d.isOfKind(kPosition3d));
  // A bare 2D point entity is not even equal to itself.
  EXPECT_FALSE(bare2d.isEqualTo(bare2d, kvgeDefaultTolerance));

  expectNotImplemented([&] { (void)bare2d.copy(); },
                       u"Not implemented yet method KvGePointEnt2dImpl::copy for Ge type "
                       u"kPointEnt2d");
  expectNotImplemented([&] { (void)bare2d.point2d(); },
                       u"Not implemented yet method KvGePointEnt2dImpl::point2d for Ge type "
                       u"kPointEnt2d");
  expectNotImplemented([&] { (void)bare3d.copy(); },
                       u"Not implemented yet method KvGePointEnt3dImpl::copy for Ge type "
                       u"kPointEnt3d");
  expectNotImplemented([&] { (void)bare3d.asPoint3d(); },
                       u"Not implemented yet method KvGePointEnt3dImpl::point3d for Ge type "
                       u"kPointEnt3d");
  expectNotImplemented([&] { (void)bare3d.isEqualTo(bare3d, kvgeDefaultTolerance); },
                       u"Not implemented yet method KvGeEntity3dImpl::isEqualTo for Ge type "
                       u"kPointEnt3d");

  // With a handler that returns: no copy and the origin.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(bare2d.copy(), nullptr);
  EXPECT_EQ(bare3d.copy(), nullptr);
  EXPECT_EQ(bare2d.point2d(), P2(0, 0));
  EXPECT_EQ(bare3d.asPoint3d(), P(0, 0, 0));
  EXPECT_EQ(KvGeErrorRecorder::codes().size(), 4u);
}

TEST(KvGePointEnt, APositionAnswersItsPointThroughTheBase) {
  KvGePosition3dImpl position;
  EXPECT_EQ(position.point3d(), P(0, 0, 0));
  position.set(1, 2, 3);
  const KvGePointEnt3dImpl& asBase = position;
  EXPECT_EQ(asBase.asPoint3d(), P(1, 2, 3));
  EXPECT_EQ(asBase.point3d(), P(1, 2, 3));
  EXPECT_TRUE(position.isOfKind(kPointEnt3d));

  std::unique_ptr<KvGeEntity3dImpl> copy(position.copy());
  EXPECT_EQ(static_cast<const KvGePosition3dImpl&>(*copy).point3d(), P(1, 2, 3));
  EXPECT_TRUE(copy->isEqualTo(position, kvgeDefaultTolerance));
  // A position cannot be moved.
  expectNotImplemented([&] { position.transformBy(KvGeMatrix3d()); },
                       u"Not implemented yet method KvGeEntity3dImpl::transformBy for Ge type "
                       u"kPosition3d");
  // Other kinds of point are never equal to a position, even at the same place.
  const KvGeLineSeg3d segment(P(1, 2, 3), P(4, 2, 3));
  KvGePointOnCurve3dImpl onCurve;
  onCurve.point(segment, 0.0);
  EXPECT_EQ(onCurve.point3d(), P(1, 2, 3));
  EXPECT_FALSE(position.isEqualTo(onCurve, kvgeDefaultTolerance));
  EXPECT_FALSE(onCurve.isEqualTo(position, kvgeDefaultTolerance));

  KvGePosition2d flat(4, 5);
  KvGePointOnCurve2d flatOnCurve;
  EXPECT_FALSE(flat.isEqualTo(flatOnCurve));
  EXPECT_TRUE(flat.isOfKind(kPointEnt2d));
}

TEST(KvGePointEnt, APlanePositionComparesItsPointWithinTheTolerance) {
  const struct {
    P2 other;
    bool equal;
  } cases[] = {
      {P2(1, 2), true},
      {P2(1, 2 + 1e-11), true},
      {P2(1 + 1e-11, 2 - 1e-11), true},
      {P2(1, 2.1), false},
      {P2(1, 2 + 1e-9), false},
  };
  const KvGePosition2d position(P2(1, 2));
  for (const auto& c : cases) {
    EXPECT_EQ(position.isEqualTo(KvGePosition2d(c.other)), c.equal) << c.other.y;
    // Both setters store the point.
    KvGePosition2d byXY;
    byXY.set(c.other.x, c.other.y);
    EXPECT_EQ(byXY.point2d(), c.other);
    KvGePosition2d byPoint;
    byPoint.set(c.other);
    EXPECT_EQ(byPoint.point2d(), c.other);
    EXPECT_EQ(position.isEqualTo(byXY), c.equal);
  }
  // Another kind of entity at the same place is never equal to it.
  const KvGeLineSeg2d segment(P2(1, 2), P2(3, 2));
  KvGePointOnCurve2d onCurve(segment, 0.0);
  EXPECT_EQ(onCurve.point(), P2(1, 2));
  EXPECT_FALSE(position.isEqualTo(onCurve));
  // The copy holds the same point.
  std::unique_ptr<KvGeEntity2d> copy(position.copy());
  EXPECT_EQ(copy->kind(), kPosition2d);
  EXPECT_TRUE(copy->isEqualTo(position));
  // It cannot be moved: every move is a matrix, and the 2D entity base refuses the matrix.
  KvGePosition2d moved(P2(1, 2));
  expectNotImplemented([&] { moved.transformBy(KvGeMatrix2d()); },
                       u"Not implemented yet method KvGeEntity2dImpl::transformBy for Ge type "
                       u"kPosition2d");
  expectNotImplemented([&] { moved.moveBy(KvGeVector2d(1, 0)); },
                       u"Not implemented yet method KvGeEntity2dImpl::transformBy for Ge type "
                       u"kPosition2d");
  EXPECT_EQ(moved.point2d(), P2(1, 2));
  expectNotImplemented([&] { (void)moved.isOn(P2(1, 2)); },
                       u"Not implemented yet method KvGeEntity2dImpl::isOn for Ge type "
                       u"kPosition2d");
  // A position is a point entity of the plane and nothing else.
  const struct {
    int32_t kind;
    bool is;
  } kinds[] = {{kPosition2d, true},  {kPointEnt2d, true},   {kEntity2d, true},
               {kPosition3d, false}, {kPointOnCurve2d, false}, {kEntity3d, false}};
  for (const auto& k : kinds)
    EXPECT_EQ(position.isOfKind(k.kind), k.is) << k.kind;
  EXPECT_EQ(position.kind(), 4);
}

TEST(KvGePointEnt, APointOnACurveEvaluatesTheCurveAtEveryQuery) {
  KvGePointOnCurve3dImpl point;
  EXPECT_EQ(point.curve(), nullptr);
  EXPECT_EQ(point.parameter(), 0.0);
  {
    KvGeErrorRecorder recorder;
    EXPECT_EQ(point.point(), P(0, 0, 0));
    EXPECT_EQ(point.asPoint3d(), P(0, 0, 0));
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 2u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotInitializedYet);
  }

  KvGeLineSeg3d segment(P(0, 0, 0), P(2, 0, 0));
  EXPECT_EQ(point.point(segment, 0.5), P(1, 0, 0));
  EXPECT_EQ(point.parameter(), 0.5);
  EXPECT_EQ(point.curve(), &segment);
  // Nothing is cached: a change of the curve shows at once, through every form.
  segment.set(P(0, 0, 0), P(0, 4, 0));
  EXPECT_EQ(point.point(), P(0, 2, 0));
  EXPECT_EQ(static_cast<const KvGePointEnt3dImpl&>(point).asPoint3d(), P(0, 2, 0));
  EXPECT_EQ(point.point(0.25), P(0, 1, 0));
  EXPECT_EQ(point.parameter(), 0.25);

  // A copy shares the very curve object.
  std::unique_ptr<KvGeEntity3dImpl> copy(point.copy());
  EXPECT_EQ(static_cast<const KvGePointOnCurve3dImpl&>(*copy).curve(), &segment);

  // The differential answers are not provided, and their setting forms still store.
  expectNotImplemented([&] { (void)point.deriv(1, 0.75); },
                       u"Not implemented yet method KvGePointOnCurve3dImpl::deriv for Ge type "
                       u"kPointOnCurve3d");
  EXPECT_EQ(point.parameter(), 0.75);
  double value = 0.0;
  expectNotImplemented([&] { (void)point.curvature(0.125, value); },
                       u"Not implemented yet method KvGePointOnCurve3dImpl::curvature for Ge "
                       u"type kPointOnCurve3d");
  EXPECT_EQ(point.parameter(), 0.125);
  expectNotImplemented([&] { (void)point.isSingular(kvgeDefaultTolerance); },
                       u"Not implemented yet method KvGePointOnCurve3dImpl::isSingular for Ge "
                       u"type kPointOnCurve3d");
  KvGeErrorRecorder recorder;
  EXPECT_EQ(point.deriv(2).length(), 0.0);
  EXPECT_FALSE(point.isSingular(kvgeDefaultTolerance));
  EXPECT_FALSE(point.curvature(value));
}

// Every differential query of a point on a curve, in both dimensions: the setting forms store
// their parameter (and curve) before the query reports itself as not implemented, and with a
// handler that returns the answer is the neutral one.
TEST(KvGePointEnt, PointsOnCurvesStoreWhatTheDifferentialQueriesAreGivenThenReportThem) {
  const KvGeLineSeg2d flatA(P2(0, 0), P2(2, 0)), flatB(P2(0, 1), P2(4, 1));
  const KvGeLineSeg3d spaceA(P(0, 0, 0), P(2, 0, 0)), spaceB(P(0, 0, 1), P(0, 4, 1));
  struct Case {
    const char* what;
    // Runs the query on a fresh point attached to curve A at 0.5; returns whether the answer
    // was the neutral one, and reports the parameter and whether curve B is attached after.
    std::function<bool(double& param, bool& onB)> query;
    const char16_t* name;
  };
  const auto flat = [&](const std::function<bool(KvGePointOnCurve2dImpl&)>& q) {
    return [&, q](double& param, bool& onB) {
      KvGePointOnCurve2dImpl point;
      point.setCurve(&flatA).setParameter(0.5);
      // What was stored is read on the way out, whether the query throws or returns.
      struct Reader {
        const KvGePointOnCurve2dImpl& point;
        const void* curveB;
        double& param;
        bool& onB;
        ~Reader() {
          param = point.parameter();
          onB = point.curve() == curveB;
        }
      } reader{point, &flatB, param, onB};
      return q(point);
    };
  };
  const auto space = [&](const std::function<bool(KvGePointOnCurve3dImpl&)>& q) {
    return [&, q](double& param, bool& onB) {
      KvGePointOnCurve3dImpl point;
      point.setCurve(&spaceA).setParameter(0.5);
      // What was stored is read on the way out, whether the query throws or returns.
      struct Reader {
        const KvGePointOnCurve3dImpl& point;
        const void* curveB;
        double& param;
        bool& onB;
        ~Reader() {
          param = point.parameter();
          onB = point.curve() == curveB;
        }
      } reader{point, &spaceB, param, onB};
      return q(point);
    };
  };
  struct Expect {
    Case c;
    double param;
    bool onB;
  };
  const Expect cases[] = {
      {{"2D deriv", flat([](auto& p) { return p.deriv(1).length() == 0.0; }),
        u"KvGePointOnCurve2dImpl::deriv for Ge type kPointOnCurve2d"},
       0.5, false},
      {{"2D deriv at", flat([](auto& p) { return p.deriv(2, 0.75).length() == 0.0; }),
        u"KvGePointOnCurve2dImpl::deriv for Ge type kPointOnCurve2d"},
       0.75, false},
      {{"2D deriv on", flat([&](auto& p) { return p.deriv(1, flatB, 0.25).length() == 0.0; }),
        u"KvGePointOnCurve2dImpl::deriv for Ge type kPointOnCurve2d"},
       0.25, true},
      {{"2D singular", flat([](auto& p) { return !p.isSingular(kvgeDefaultTolerance); }),
        u"KvGePointOnCurve2dImpl::isSingular for Ge type kPointOnCurve2d"},
       0.5, false},
      {{"2D curvature",
        flat([](auto& p) {
          double k = 7.0;
          return !p.curvature(k);
        }),
        u"KvGePointOnCurve2dImpl::curvature for Ge type kPointOnCurve2d"},
       0.5, false},
      {{"2D curvature at",
        flat([](auto& p) {
          double k = 7.0;
          return !p.curvature(0.125, k);
        }),
        u"KvGePointOnCurve2dImpl::curvature for Ge type kPointOnCurve2d"},
       0.125, false},
      {{"3D deriv on", space([&](auto& p) { return p.deriv(1, spaceB, 0.25).length() == 0.0; }),
        u"KvGePointOnCurve3dImpl::deriv for Ge type kPointOnCurve3d"},
       0.25, true},
      {{"3D deriv at", space([](auto& p) { return p.deriv(3, 0.75).length() == 0.0; }),
        u"KvGePointOnCurve3dImpl::deriv for Ge type kPointOnCurve3d"},
       0.75, false},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.c.what);
    double param = -1.0;
    bool onB = false;
    expectNotImplemented([&] { (void)e.c.query(param, onB); },
                         (std::u16string(u"Not implemented yet method ") + e.c.name).c_str());
    EXPECT_EQ(param, e.param);
    EXPECT_EQ(onB, e.onB);
    KvGeErrorRecorder recorder;
    EXPECT_TRUE(e.c.query(param, onB));
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotImplementedYet);
  }
}

TEST(KvGePointEnt, APointOnAPlaneCurveAnswersItsEvaluatedPointThroughEveryForm) {
  KvGePointOnCurve2dImpl point;
  EXPECT_EQ(point.curve(), nullptr);
  EXPECT_EQ(point.parameter(), 0.0);
  {
    KvGeErrorRecorder recorder;
    EXPECT_EQ(point.point(), P2(0, 0));
    EXPECT_EQ(point.point2d(), P2(0, 0));
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 2u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[1], eNotInitializedYet);
  }
  KvGeLineSeg2d segment(P2(0, 0), P2(2, 0));
  EXPECT_EQ(point.point(segment, 0.5), P2(1, 0));
  EXPECT_EQ(point.curve(), &segment);
  segment.set(P2(0, 0), P2(0, 4));
  EXPECT_EQ(point.point(), P2(0, 2));
  EXPECT_EQ(point.point(0.25), P2(0, 1));
  EXPECT_EQ(point.parameter(), 0.25);
  EXPECT_EQ(static_cast<const KvGePointEnt2dImpl&>(point).point2d(), P2(0, 1));
  std::unique_ptr<KvGeEntity2dImpl> copy(point.copy());
  ASSERT_EQ(copy->kind(), kPointOnCurve2d);
  EXPECT_EQ(static_cast<const KvGePointOnCurve2dImpl&>(*copy).curve(), &segment);
  EXPECT_EQ(static_cast<const KvGePointOnCurve2dImpl&>(*copy).parameter(), 0.25);
  EXPECT_TRUE(copy->isEqualTo(point, kvgeDefaultTolerance));
}

TEST(KvGePointEnt, PointsOnCurvesInThePlaneCompareLikeThoseInSpace) {
  const KvGeLineSeg2d segment(P2(0, 0), P2(2, 0));
  const KvGeLineSeg2d twin(P2(0, 0), P2(2, 0));
  const KvGeLineSeg2d other(P2(0, 0), P2(2, 2));
  // Parameters a quarter apart are exactly one tolerance apart.
  const KvGeTolerance tol{1e-10, 0.25};
  struct Case {
    const char* what;
    const KvGeCurve2d* curveB;
    double paramB;
    bool equal;
  };
  const Case cases[] = {
      {"same curve, exactly one tolerance apart", &segment, 0.75, true},
      {"same curve, a little more", &segment, 0.75 + 1e-9, false},
      {"an equal curve of its own", &twin, 0.5, true},
      {"a curve of other shape", &other, 0.5, false},
      {"detached", nullptr, 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGePointOnCurve2d a(segment, 0.5), b;
    if (c.curveB) b.setCurve(*c.curveB);
    b.setParameter(c.paramB);
    EXPECT_EQ(a.isEqualTo(b, tol), c.equal);
    EXPECT_EQ(b.isEqualTo(a, tol), c.equal);
  }
}

TEST(KvGePointEnt, APointOnASurfaceEvaluatesTheSurfaceAtEveryQuery) {
  KvGePointOnSurfaceImpl point;
  {
    KvGeErrorRecorder recorder;
    EXPECT_EQ(point.asPoint3d(), P(0, 0, 0));
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotInitializedYet);
  }
  // A plane with skewed unit axes: the point at (u, v) is origin + u U + v V.
  KvGePlane plane(P(1, 2, 3), KvGeVector3d(1, 0, 0), KvGeVector3d(0.6, 0.8, 0));
  point.attachSurface(&plane);
  point.setUvParameter(KvGePoint2d(0.5, 2));
  const KvGePointEnt3dImpl& asBase = point;
  EXPECT_NEAR(asBase.asPoint3d().distanceTo(P(1 + 0.5 + 1.2, 2 + 1.6, 3)), 0.0, 1e-12);
  plane.set(P(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  EXPECT_NEAR(asBase.asPoint3d().distanceTo(P(0.5, 0, 2)), 0.0, 1e-12);
}

}  // namespace

}  // namespace kvgepointenttest
