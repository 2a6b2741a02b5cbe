#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbRecordingDraw.h"
#include "KvDbXline.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvDbTestEntity.h"

namespace kvdbxlinetest {

namespace {

using XlineTest = KvDbEntitiesTest;

template <class T>
KvSmartPtr<T> unbounded(const KvGePoint3d& base, const KvGeVector3d& direction) {
  KvSmartPtr<T> e = T::createInstance();
  e->putBasePoint(base);
  e->putDirection(direction);
  return e;
}

TEST_F(XlineTest, DefaultsPointUpFromTheOrigin) {
  const auto x = KvDbXline::createInstance();
  const auto r = KvDbRay::createInstance();
  EXPECT_EQ(x->fetchBasePoint(), KvGePoint3d(0, 0, 0));
  EXPECT_TRUE(x->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(r->fetchBasePoint(), KvGePoint3d(0, 0, 0));
  EXPECT_TRUE(r->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(x->dynamicClass()->dxfClassName(), KvString(u"XLINE"));
  EXPECT_EQ(r->dynamicClass()->dxfClassName(), KvString(u"RAY"));
  EXPECT_TRUE(x->isKindOf(KvDbCurve::staticClass()));
  EXPECT_TRUE(r->isKindOf(KvDbCurve::staticClass()));
}

TEST_F(XlineTest, TheXlineRunsBothWaysAndTheRayOneWay) {
  const auto x = unbounded<KvDbXline>(KvGePoint3d(1, 2, 0), KvGeVector3d(3, 0, 0));
  const auto r = unbounded<KvDbRay>(KvGePoint3d(1, 2, 0), KvGeVector3d(3, 0, 0));
  EXPECT_TRUE(x->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)))
      << "stored unit";

  double t = 7;
  KvGePoint3d p;
  EXPECT_EQ(x->paramOfStart(t), eNotApplicable);
  EXPECT_EQ(x->pointOfStart(p), eNotApplicable);
  EXPECT_EQ(r->paramOfStart(t), eOk);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(r->pointOfStart(p), eOk);
  EXPECT_EQ(p, KvGePoint3d(1, 2, 0));
  for (const KvDbCurve* c :
       {static_cast<const KvDbCurve*>(x.get()), static_cast<const KvDbCurve*>(r.get())}) {
    EXPECT_EQ(c->paramOfEnd(t), eNotApplicable);
    EXPECT_EQ(c->pointOfEnd(p), eNotApplicable);
    bool closed = true;
    EXPECT_EQ(c->curveIsClosed(closed), eOk);
    EXPECT_FALSE(closed);
    KvGeExtents3d box;
    EXPECT_EQ(c->geometricExtents(box), eInvalidExtents);
  }

  const struct {
    double param;
    KvResult xline, ray;
  } kParams[] = {{2.5, eOk, eOk}, {-0.5, eOk, eInvalidInput}, {-1e-11, eOk, eOk}, {0, eOk, eOk}};
  for (const auto& c : kParams) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(x->pointFromParam(c.param, p), c.xline);
    EXPECT_TRUE(p.isEqualTo(KvGePoint3d(1 + c.param, 2, 0)));
    EXPECT_EQ(r->pointFromParam(c.param, p), c.ray);
  }

  const struct {
    KvGePoint3d point;
    KvResult xline, ray;
    double param;
  } kPoints[] = {
      {{1, 2, 0}, eOk, eOk, 0},              // the base point
      {{4, 2, 0}, eOk, eOk, 3},              // ahead
      {{-1, 2, 0}, eOk, eInvalidInput, -2},  // behind the ray's start
      {{4, 2.5, 0}, eInvalidInput, eInvalidInput, 0},
  };
  for (const auto& c : kPoints) {
    SCOPED_TRACE(c.param);
    double xt = 99, rt = 99;
    EXPECT_EQ(x->paramFromPoint(c.point, xt), c.xline);
    EXPECT_EQ(r->paramFromPoint(c.point, rt), c.ray);
    if (c.xline == eOk) {
      EXPECT_DOUBLE_EQ(xt, c.param);
    }
    if (c.ray == eOk) {
      EXPECT_DOUBLE_EQ(rt, c.param);
    }
  }

  double d = 0;
  EXPECT_EQ(x->distFromParam(-4, d), eOk);
  EXPECT_EQ(d, 4.0);
  KvGeVector3d v;
  EXPECT_EQ(r->firstDerivAtParam(9, v), eOk);
  EXPECT_TRUE(v.equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)));
  EXPECT_EQ(r->secondDerivAtParam(9, v), eOk);
  EXPECT_TRUE(v.equalsComponentwiseByDefault(KvGeVector3d(0, 0, 0)));
  EXPECT_EQ(x->reverseDirection(), eNotImplementedYet);
  EXPECT_TRUE(x->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)));
}

TEST_F(XlineTest, TransformKeepsAUnitDirectionAndPlaneHoldsTheLine) {
  const auto x = unbounded<KvDbXline>(KvGePoint3d(1, 1, 0), KvGeVector3d(0, 1, 0));
  ASSERT_EQ(x->transformBy(KvGeMatrix3d::uniformScaleMatrix(3.0)), eOk);
  EXPECT_TRUE(x->fetchBasePoint().isEqualTo(KvGePoint3d(3, 3, 0)));
  EXPECT_TRUE(x->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
  KvGePlane plane;
  int32_t planarity = 0;
  ASSERT_EQ(x->planeOf(plane, planarity), eOk);
  EXPECT_EQ(planarity, 2);
  EXPECT_NEAR(plane.unitNormal().dotProduct(x->fetchDirection()), 0.0, 1e-12);
  EXPECT_TRUE(plane.isOnPlane(x->fetchBasePoint()));
}

TEST_F(XlineTest, ThePlaneQueryOfAnyEntityReachesTheUnboundedLines) {
  const KvGePoint3d base(1, 2, 3);
  const KvGeVector3d direction(0, 0.6, 0.8);
  const struct {
    const char* name;
    KvSmartPtr<KvDbEntity> entity;
    KvResult result;
    int32_t planarity;
  } kCases[] = {
      {"xline", unbounded<KvDbXline>(base, direction), eOk, 2},
      {"ray", unbounded<KvDbRay>(base, direction), eOk, 2},
      // An entity that knows no plane of its own keeps the entity's answer.
      {"plain entity", KvDbTestEntity::create(), eNotApplicable, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbEntity& entity = *c.entity;
    KvGePlane plane;
    int32_t planarity = -1;
    ASSERT_EQ(entity.fetchPlane(plane, planarity), c.result);
    EXPECT_EQ(planarity, c.planarity);
    if (c.result != eOk) continue;
    // The line lies in the plane: the base point and a point further along it.
    EXPECT_TRUE(plane.isOnPlane(base));
    EXPECT_TRUE(plane.isOnPlane(base + direction * 7.0));
    EXPECT_NEAR(plane.unitNormal().dotProduct(direction), 0.0, 1e-12);
  }
}

TEST_F(XlineTest, GeometryCurvesOfTheirOwnKindOnly) {
  const auto x = KvDbXline::createInstance();
  const auto r = KvDbRay::createInstance();
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  EXPECT_EQ(x->fromGeCurve(segment, nullptr, kvgeDefaultTolerance), eWrongObjectType);
  EXPECT_EQ(r->fromGeCurve(segment, nullptr, kvgeDefaultTolerance), eWrongObjectType);
  EXPECT_TRUE(x->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)))
      << "unchanged";

  const KvGeLine3d line(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 4, 0));
  const KvGeRay3d ray(KvGePoint3d(4, 5, 6), KvGeVector3d(2, 0, 0));
  EXPECT_EQ(r->fromGeCurve(line, nullptr, kvgeDefaultTolerance), eWrongObjectType);
  ASSERT_EQ(x->fromGeCurve(line, nullptr, kvgeDefaultTolerance), eOk);
  ASSERT_EQ(r->fromGeCurve(ray, nullptr, kvgeDefaultTolerance), eOk);
  EXPECT_EQ(x->fetchBasePoint(), KvGePoint3d(1, 2, 3));
  EXPECT_TRUE(x->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
  EXPECT_EQ(r->fetchBasePoint(), KvGePoint3d(4, 5, 6));

  std::unique_ptr<KvGeCurve3d> back;
  ASSERT_EQ(x->toGeCurve(back), eOk);
  EXPECT_EQ(back->kind(), kLine3d);
  ASSERT_EQ(r->toGeCurve(back), eOk);
  EXPECT_EQ(back->kind(), kRay3d);
  EXPECT_EQ(static_cast<KvGeLinearEnt3d&>(*back).originPoint(), KvGePoint3d(4, 5, 6));
}

TEST_F(XlineTest, DrawsAsAnXlineOrARayThroughTwoPoints) {
  const auto x = unbounded<KvDbXline>(KvGePoint3d(1, 2, 0), KvGeVector3d(1, 0, 0));
  const auto r = unbounded<KvDbRay>(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 1, 0));
  for (const auto& [entity, kind, through] :
       {std::tuple<const KvDbEntity*, std::string, KvGePoint3d>{x.get(), "xline", {2, 2, 0}},
        {r.get(), "ray", {1, 3, 0}}}) {
    KvRecordingWorldDraw draw(KvDbPoint::kStandardDisplay);
    EXPECT_TRUE(entity->drawWorld(&draw));
    ASSERT_EQ(draw.primitives().size(), 1u);
    EXPECT_EQ(draw.primitives()[0].kind, kind);
    EXPECT_EQ(draw.primitives()[0].points[0], KvGePoint3d(1, 2, 0));
    EXPECT_EQ(draw.primitives()[0].points[1], through);
  }
}

TEST_F(XlineTest, DxfWritesTheDirectionToSixteenDigitsAndNothingForReleaseTwelve) {
  const KvDbObjectId id =
      add(unbounded<KvDbXline>(KvGePoint3d(1, 2, 3), KvGeVector3d(1, 1, 0)).get());
  EXPECT_EQ(dxfGroups(writeDxf(id, KvDb::kDwgAC1009)).size(), 0u);
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbXline");
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(groupValue(g, 10), "1.0");
  EXPECT_EQ(groupValue(g, 30), "3.0");
  EXPECT_EQ(groupValue(g, 11), "0.7071067811865475");
  EXPECT_EQ(groupValue(g, 21), "0.7071067811865475");
  EXPECT_EQ(groupValue(g, 31), "0.0");
  const KvDbObjectId rayId =
      add(unbounded<KvDbRay>(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1)).get());
  EXPECT_FALSE(dxfGroups(writeDxf(rayId, KvDb::kDwgAC1032), 100, "AcDbRay").empty());
}

// A group inside the subclass that is not the entity's: the xline gives it to the common entity
// groups, the ray passes it over.
TEST_F(XlineTest, DxfGroupsOfNeitherPointAreTheCommonOnesForTheXlineOnly) {
  const std::string body =
      "  5\n1A\n100\nAcDbEntity\n  8\nWalls\n100\nSUBCLASS\n 10\n1.0\n 20\n2.0\n 30\n0.0\n"
      " 62\n3\n 11\n0.0\n 21\n2.0\n 31\n0.0\n  0\nEOF\n";
  for (const auto& [name, subclass, colour] :
       {std::tuple<std::string, std::string, int>{"XLINE", "AcDbXline", 3},
        {"RAY", "AcDbRay", 256}}) {
    SCOPED_TRACE(name);
    std::string text = "  0\n" + name + "\n" + body;
    text.replace(text.find("SUBCLASS"), 8, subclass);
    const auto loaded = KvDbCurve::cast(loadDxf(database.get(), text, KvDb::kDwgAC1015).get());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(loaded->fetchColorIndex(), colour);
    KvGePoint3d p;
    ASSERT_EQ(loaded->pointFromParam(1.0, p), eOk);
    EXPECT_EQ(p, KvGePoint3d(1, 4, 0)) << "the direction as read, not made unit";
  }
}

TEST_F(XlineTest, ReleaseTwelveSavesTakeALineOfNoLengthAtTheBasePoint) {
  for (const bool ray : {false, true}) {
    const KvSmartPtr<KvDbCurve> e =
        ray ? KvSmartPtr<KvDbCurve>(unbounded<KvDbRay>(KvGePoint3d(1, 2, 0), {1, 0, 0}).get())
            : KvSmartPtr<KvDbCurve>(unbounded<KvDbXline>(KvGePoint3d(1, 2, 0), {1, 0, 0}).get());
    e->putColorIndex(4);
    // A save has its drawing: the explode finds its styles there.
    add(e.get());
    KvSmartPtr<KvDbObject> replacement;
    KvDbObjectId replacementId;
    bool keepData = false;
    e->replacementForSave(KvDb::kDwgAC1015, 0, replacement, replacementId, keepData);
    EXPECT_EQ(replacement.get(), nullptr) << "later versions keep the entity";
    e->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId, keepData);
    const auto line = KvDbLine::cast(replacement.get());
    ASSERT_NE(line.get(), nullptr);
    EXPECT_TRUE(keepData);
    EXPECT_EQ(line->fetchStartPoint(), KvGePoint3d(1, 2, 0));
    EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(1, 2, 0));
    EXPECT_EQ(line->fetchColorIndex(), 4);
  }
}

}  // namespace

}  // namespace kvdbxlinetest
