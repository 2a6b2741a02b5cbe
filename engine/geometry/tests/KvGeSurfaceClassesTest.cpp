#include <gtest/gtest.h>

#include <functional>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExternalSurface.h"
#include "KvGeNotImplemented.h"
#include "KvGeSphere.h"

namespace kvgesurfaceclassestest {

namespace {

TEST(KvGeSurfaceClasses, SphereKeepsItsDefinitionThroughCopiesAndRedefinition) {
  KvGeSphere sphere(3.0, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1), -0.5,
                    0.7, 0.1, 2.9);
  sphere.flipNormal();
  const KvGeSphere copy(sphere);
  for (const KvGeSphere* s : {static_cast<const KvGeSphere*>(&sphere), &copy}) {
    EXPECT_EQ(s->kind(), kSphere);
    EXPECT_TRUE(s->isOfKind(kSurface));
    EXPECT_EQ(s->radius(), 3.0);
    EXPECT_EQ(s->center(), KvGePoint3d(1, 2, 3));
    EXPECT_EQ((s->northAxis() - KvGeVector3d(0, 1, 0)).length(), 0.0);
    EXPECT_EQ((s->refAxis() - KvGeVector3d(0, 0, 1)).length(), 0.0);
    double start = 0, end = 0;
    s->getAnglesInU(start, end);
    EXPECT_EQ(start, -0.5);
    EXPECT_EQ(end, 0.7);
    s->getAnglesInV(start, end);
    EXPECT_EQ(start, 0.1);
    EXPECT_EQ(end, 2.9);
    EXPECT_TRUE(s->isNormalFlipped());
  }
  sphere.setRadiusCenter(5.0, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(sphere.radius(), 5.0);
  EXPECT_EQ(copy.radius(), 3.0);
  sphere.redefine(1.0, KvGePoint3d(9, 9, 9), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 0, 1, 2,
                  3);
  double start = 0, end = 0;
  sphere.getAnglesInV(start, end);
  EXPECT_EQ(start, 2.0);
  EXPECT_EQ(end, 3.0);
  EXPECT_EQ(sphere.center(), KvGePoint3d(9, 9, 9));
  // Redefinition keeps the normal's orientation.
  EXPECT_TRUE(sphere.isNormalFlipped());
}

TEST(KvGeSurfaceClasses, ConesAndCylinderKeepTheirFields) {
  const KvGeParamInterval height(-1.0, 4.0);
  KvGeCone cone(0.6, 0.8, KvGePoint3d(1, 0, 0), 2.0, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                height, 0.5, 3.0);
  double c = 0, s = 0;
  cone.halfAngleCosSin(c, s);
  EXPECT_EQ(c, 0.6);
  EXPECT_EQ(s, 0.8);
  EXPECT_EQ(cone.baseRadius(), 2.0);
  EXPECT_EQ(cone.baseCenter(), KvGePoint3d(1, 0, 0));
  KvGeParamInterval range;
  cone.heightRange(range);
  EXPECT_EQ(range.lowerBound, -1.0);
  EXPECT_EQ(range.upperBound, 4.0);
  EXPECT_EQ(cone.setUScale(2.5).uScale(), 2.5);
  cone.setHeightRange(KvGeParamInterval(0.0, 1.0));
  cone.heightRange(range);
  EXPECT_EQ(range.upperBound, 1.0);
  EXPECT_EQ(KvGeCone(cone).uScale(), 2.5);

  KvGeEllipCone ellipCone(0.6, -0.8, KvGePoint3d(0, 0, 0), 1.0, 2.0, KvGeVector3d(0, 0, 1),
                          KvGeVector3d(1, 0, 0), height, 0.0, 6.0);
  ellipCone.setUScale(3.0);
  // u x the u scale x |cos|.
  EXPECT_DOUBLE_EQ(ellipCone.uScaled(2.0), 2.0 * 3.0 * 0.6);
  KvGeVector3d cross;
  EXPECT_EQ((ellipCone.crossAxis(cross) - KvGeVector3d(0, 1, 0)).length(), 0.0);
  EXPECT_EQ(ellipCone.minorRadius(), 1.0);
  EXPECT_EQ(ellipCone.majorRadius(), 2.0);

  KvGeEllipCylinder cylinder(1.0, 3.0, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1),
                             KvGeVector3d(0, 1, 0), height, 0.0, 1.0);
  cylinder.setUScale(-2.0);
  EXPECT_EQ(cylinder.uScaled(1.5), -3.0);
  EXPECT_FALSE(cylinder.setOuterNormal(false).hasOuterNormal());
  EXPECT_EQ(cylinder.majorRadius(), 3.0);
  EXPECT_EQ((cylinder.majorAxis() - KvGeVector3d(0, 1, 0)).length(), 0.0);
}

TEST(KvGeSurfaceClasses, CylinderHeightRangeFollowsTheSignOfTheUScale) {
  struct Case {
    double uScale;
    KvGeParamInterval given;
    double lower;
    double upper;
  };
  const Case cases[] = {
      {1.0, KvGeParamInterval(0.0, 2.0), 0.0, 2.0},
      {1.0, KvGeParamInterval(2.0, 0.0), 0.0, 2.0},
      {-1.0, KvGeParamInterval(0.0, 2.0), 2.0, 0.0},
      {-1.0, KvGeParamInterval(2.0, 0.0), 2.0, 0.0},
  };
  for (const Case& c : cases) {
    KvGeEllipCylinder cylinder;
    cylinder.setUScale(c.uScale).setHeightRange(c.given);
    KvGeParamInterval stored;
    cylinder.getHeight(stored);
    EXPECT_EQ(stored.lowerBound, c.lower) << c.uScale << " " << c.given.lowerBound;
    EXPECT_EQ(stored.upperBound, c.upper) << c.uScale << " " << c.given.lowerBound;
  }
  // Half-bounded ranges are stored as given.
  KvGeEllipCylinder cylinder;
  cylinder.setUScale(-1.0).setHeightRange(KvGeParamInterval(true, 5.0));
  KvGeParamInterval stored;
  cylinder.getHeight(stored);
  EXPECT_TRUE(stored.boundedBelow);
  EXPECT_FALSE(stored.boundedAbove);
  EXPECT_EQ(stored.lowerBound, 5.0);
}

TEST(KvGeSurfaceClasses, ApexQueriesNameTheirMissingOperation) {
  const KvGeCone cone;
  const KvGeEllipCone ellipCone;
  struct Case {
    std::function<void()> call;
    const char16_t* description;
  };
  const Case cases[] = {
      {[&] { (void)cone.apexParam(); },
       u"Not implemented yet method KvGeConeImpl::apexParam for Ge type kCone"},
      {[&] {
         KvGePoint3d apex;
         ellipCone.apexPoint(apex);
       },
       u"Not implemented yet method KvGeEllipConeImpl::apexPoint for Ge type kEllipCone"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "expected the not-implemented error";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), KvString(c.description));
    }
  }
}

class Counted : public KvGeExternalEntity {
 public:
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  Counted(const Counted& other) : KvGeExternalEntity(other), alive_(other.alive_) { ++*alive_; }
  ~Counted() override { --*alive_; }
  KvGeExternalEntity* clone() const override { return new Counted(*this); }

 private:
  int* alive_;
};

TEST(KvGeSurfaceClasses, ExternalSurfaceOwnsACopyOnlyWhenAsked) {
  int alive = 0;
  const Counted original(&alive);
  {
    KvGeExternalSurface referring(&original, 7, false);
    EXPECT_EQ(referring.externalSurface(), &original);
    EXPECT_FALSE(referring.ownsExternal());
    EXPECT_EQ(alive, 1);

    KvGeExternalSurface owning(&original, 7, true);
    EXPECT_NE(owning.externalSurface(), &original);
    EXPECT_TRUE(owning.ownsExternal());
    EXPECT_EQ(owning.externalKind(), 7);
    EXPECT_EQ(alive, 2);

    const KvGeExternalSurface copy(owning);
    EXPECT_EQ(alive, 3);
    EXPECT_NE(copy.externalSurface(), owning.externalSurface());

    // Re-pointing at the object it owns keeps it alive.
    owning.setExternal(owning.externalSurface(), 8, false);
    EXPECT_TRUE(owning.ownsExternal());
    EXPECT_EQ(owning.externalKind(), 8);
    EXPECT_EQ(alive, 3);
    owning.setExternal(&original, 9, false);
    EXPECT_EQ(alive, 2);

    const KvGeExternalBoundedSurface bounded(&original, 3, true);
    EXPECT_EQ(bounded.kind(), kExternalBoundedSurface);
    EXPECT_EQ(alive, 3);
  }
  EXPECT_EQ(alive, 1);
}

}  // namespace

}  // namespace kvgesurfaceclassestest
