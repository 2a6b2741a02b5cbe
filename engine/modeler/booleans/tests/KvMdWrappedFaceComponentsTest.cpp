// Shell components made of faces that wrap their surface's closed direction: a seamless band cut
// off a cylinder, the caps a plane cuts off a sphere, a whole sphere without loops. Their loops
// stay open in the parameter plane, or there are none, so a point inside them has to be found
// without the loops' winding.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGeSurface.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceQueries.h"
#include "KvMdFaceRegion.h"
#include "KvMdSplitRunTestSupport.h"
#include "KvMdTopology.h"

namespace kvmdwrappedfacecomponentstest {
namespace {

constexpr double kPi = std::numbers::pi;

std::unique_ptr<KvMdBody> seamlessCylinderAt(double x, double y, double z0, double r, double h) {
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeSeamlessCylinder(r, h);
  cylinder->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, z0)));
  return cylinder;
}

bool insideTheBox(const KvGePoint3d& p) {
  constexpr double kMargin = 1e-6;
  for (double coordinate : {p.x, p.y, p.z})
    if (coordinate < kMargin || coordinate > 2 - kMargin) return false;
  return true;
}

// The box [0, 2]^3 and a second operand, split and paired, their components found and
// classified as a boolean of two solids does it.
struct ClassifiedPair {
  KvMdBooleanImpl boolean{KvMdBooleanSettings()};
  kvmdsplitrun::SplitRun run;

  explicit ClassifiedPair(std::unique_ptr<KvMdBody> other)
      : run(kvmdsplitrun::boxAt(0, 0, 0, 2, 2, 2), std::move(other)) {
    run.subdivideAndRestore();
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.m_boolean = &boolean;
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.findShellComponents();
  }
  void select(int32_t operation) {
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.filterShellComponents(operation);
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.prepareTransitionCoedges();
    for (KvMdBooleanBodyModifier& m : run.modifiers)
      m.prepareTransitionData();
  }
};

TEST(KvMdWrappedFaceComponents, ASeamlessCylinderThroughABoxGivesEachOperationsResult) {
  // The cylinder's side is one band without a seam edge; the box cuts it into three seamless
  // bands, the middle one bounded by intersection curves alone.
  struct ResultCase {
    int32_t operation;
    double volume;
    double area;
  };
  const std::vector<ResultCase> cases = {
      {0, 8 + 0.5 * kPi, 24 + 2 * kPi},
      {1, 8 - 0.5 * kPi, 24 + 1.5 * kPi},
      {2, 0.5 * kPi, 2.5 * kPi},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.operation);
    ClassifiedPair pair(seamlessCylinderAt(1, 1, -1, 0.5, 4));
    ASSERT_EQ(pair.run.codes[0], 0);
    ASSERT_EQ(pair.run.codes[1], 0);
    pair.select(c.operation);
    double flux = 0.0, area = 0.0;
    for (int b = 0; b < 2; ++b)
      for (const KvMdFace* face : pair.run.bodies[b]->collectFaces()) {
        const kvmdtest::FaceMeasure measure = kvmdtest::measureFace(*face);
        flux += measure.fluxOfPosition;
        area += measure.area;
      }
    EXPECT_NEAR(flux / 3.0, c.volume, 1e-9 * (1 + c.volume));
    EXPECT_NEAR(area, c.area, 1e-9 * (1 + c.area));
  }
}

TEST(KvMdWrappedFaceComponents, SpherePiecesAreInsideTheBoxWhereTheyLie) {
  // Each component of either body is classified inside exactly when a point inside its first
  // face (found by the face's own generator) lies inside the other operand: the box, or the
  // ball of the sphere.
  struct SphereCase {
    const char* name;
    KvGePoint3d centre;
    double radius;
    // How many components of the sphere lie inside the box.
    int insideBox;
    int sphereComponents;
  };
  const std::vector<SphereCase> cases = {
      {"whole sphere inside the box", KvGePoint3d(1, 1, 1), 0.5, 1, 1},
      {"cap above the top face", KvGePoint3d(1, 1, 2), 0.5, 1, 2},
      {"sphere apart from the box", KvGePoint3d(5, 1, 1), 0.5, 0, 1},
  };
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClassifiedPair pair(kvmdtest::makeSphere(c.radius, c.centre));
    ASSERT_EQ(pair.run.codes[0], 0);
    ASSERT_EQ(pair.run.codes[1], 0);
    int inside = 0;
    for (int b = 0; b < 2; ++b) {
      const KvMdBooleanBodyModifier& m = pair.run.modifiers[b];
      if (b == 1) EXPECT_EQ(m.m_shellComponents.length(), c.sphereComponents);
      for (const KvMdFaceComponent& record : m.m_shellComponents) {
        KvGePoint3d point;
        ASSERT_TRUE(record.faces[0]->generateInnerPoint(point));
        const bool expected =
            b == 0 ? point.distanceTo(c.centre) < c.radius - 1e-6 : insideTheBox(point);
        EXPECT_EQ(record.state != 0, expected)
            << "body " << b << " at " << point.x << " " << point.y << " " << point.z;
        if (b == 1) inside += int(record.state != 0);
      }
    }
    EXPECT_EQ(inside, c.insideBox);
  }
}

TEST(KvMdWrappedFaceComponents, AnInnerPointOfAWrappedFaceLiesInsideItAndIsAccepted) {
  // The caps of a sphere cut at its equator by the box's top face, and the whole sphere. The
  // point found lies strictly inside the face; with the other body's boundary refused, it lies
  // off that boundary too.
  struct FaceCase {
    const char* name;
    KvGePoint3d centre;
  };
  const std::vector<FaceCase> cases = {
      {"cut at the equator", KvGePoint3d(1, 1, 2)},
      {"whole", KvGePoint3d(1, 1, 1)},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvmdsplitrun::SplitRun run(kvmdsplitrun::boxAt(0, 0, 0, 2, 2, 2),
                               kvmdtest::makeSphere(0.5, c.centre));
    run.subdivideAndRestore();
    for (KvMdFace* face : run.bodies[1]->collectFaces()) {
      ASSERT_TRUE(kvmdFaceWrapsClosedDirection(face));
      for (bool refuseBoundary : {false, true}) {
        SCOPED_TRACE(refuseBoundary);
        KvMdRejectPointContext context{run.bodies[0].get(), face, KvGeTolerance{1e-10, 1e-6}};
        KvGePoint2d uv;
        ASSERT_TRUE(kvmdFaceInnerPoint(face, uv,
                                       refuseBoundary ? kvmdRejectPointOnOtherBody : nullptr,
                                       &context, KvGeTolerance{1e-10, 1e-10}));
        EXPECT_EQ(face->classifyUvPoint(uv, 1e-9), kMdInside);
        const KvGePoint3d point = face->surface->evalPoint(uv);
        EXPECT_FALSE(run.bodies[0]->isPointOnBoundary(point, context.tolerance));
      }
    }
  }
}

}  // namespace
}  // namespace kvmdwrappedfacecomponentstest
