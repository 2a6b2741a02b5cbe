// A NURBS surface under matrices: the net follows, the normal keeps its outward sense, and a new
// definition starts with the normal of its own parameterisation.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"

namespace kvgenurbsurfacetransformtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// A curved patch over [0, 1]^2 whose normal at the middle points roughly along +z.
KvGeNurbSurface surfaceTransformPatch() {
  const P net[3][3] = {{P(0, 0, 0), P(0, 1, 0.5), P(0, 2, 0)},
                       {P(1, 0, 0.5), P(1, 1, 1.5), P(1, 2, 0.3)},
                       {P(2, 0, 0), P(2, 1, 0.4), P(2, 2, 0.1)}};
  return kvgenurbtest::biquadraticPatch(net);
}

// The unit normal by finite differences of the point evaluation, turned as the surface says.
V surfaceTransformNormal(const KvGeSurface& s, double u, double v) {
  const double h = 1e-6;
  const V su = (s.evalPoint(KvGePoint2d(u + h, v)) - s.evalPoint(KvGePoint2d(u - h, v))) * 0.5;
  const V sv = (s.evalPoint(KvGePoint2d(u, v + h)) - s.evalPoint(KvGePoint2d(u, v - h))) * 0.5;
  V n = su.cross(sv);
  n = n * (1.0 / n.length());
  return s.isNormalFlipped() ? -n : n;
}

}  // namespace

// The image of the surface is the image of its points; the reported normal is the image of the
// old normal (for the affine maps: the inverse transpose), pointing the same way.
TEST(KvGeNurbSurfaceTransform, TheNetFollowsTheMatrixAndTheNormalKeepsItsSense) {
  KvGeMatrix3d turn, mirror, squash, shear, move;
  turn.makeRotation(std::numbers::pi / 5, V(1, 1, 0), P(1, -2, 3));
  mirror.makeMirror(KvGePlane(P(0, 0, 0.7), V(0, 0.6, 0.8)));
  squash.makeScale3d(KvGeScale3d(2.0, 0.5, 3.0), P(1, 1, 1));
  shear = KvGeMatrix3d();
  shear.entry[0][1] = 0.7;
  move.makeTranslation(V(3, -4, 5));
  struct Case {
    const char* name;
    KvGeMatrix3d m;
    bool flipped;
  };
  const Case cases[] = {
      {"rotation", turn, false},
      {"mirror", mirror, true},
      {"non-uniform scaling", squash, false},
      {"shear", shear, false},
      {"translation", move, false},
      {"mirror after rotation", mirror * turn, true},
  };
  const KvGeNurbSurface original = surfaceTransformPatch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbSurface moved(original);
    moved.transformBy(c.m);
    EXPECT_EQ(moved.isNormalFlipped(), c.flipped);
    EXPECT_EQ(moved.isLeftHanded(), c.flipped);
    // The 3 x 3 part's inverse transpose carries normals.
    KvGeMatrix3d linear = c.m;
    linear.entry[0][3] = linear.entry[1][3] = linear.entry[2][3] = 0.0;
    const KvGeMatrix3d inverse = linear.inverted();
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j) {
        const KvGePoint2d uv(0.1 + 0.2 * i, 0.1 + 0.2 * j);
        const P expected = c.m * original.evalPoint(uv);
        EXPECT_LT(moved.evalPoint(uv).distanceTo(expected), 1e-12) << i << " " << j;
        const V n = surfaceTransformNormal(original, uv.x, uv.y);
        V image(inverse.entry[0][0] * n.x + inverse.entry[1][0] * n.y + inverse.entry[2][0] * n.z,
                inverse.entry[0][1] * n.x + inverse.entry[1][1] * n.y + inverse.entry[2][1] * n.z,
                inverse.entry[0][2] * n.x + inverse.entry[1][2] * n.y + inverse.entry[2][2] * n.z);
        image = image * (1.0 / image.length());
        EXPECT_GT(surfaceTransformNormal(moved, uv.x, uv.y).dotProduct(image), 1.0 - 1e-6);
      }
  }
  // Matrices no net can follow leave the surface as it was.
  KvGeMatrix3d perspective;
  perspective.entry[3][0] = 0.5;
  KvGeMatrix3d broken;
  broken.entry[1][2] = std::numeric_limits<double>::quiet_NaN();
  for (const KvGeMatrix3d& m : {perspective, broken}) {
    KvGeNurbSurface kept(original);
    kept.transformBy(m);
    EXPECT_TRUE(kept.isEqualTo(original));
    EXPECT_FALSE(kept.isNormalFlipped());
  }
}

// set installs a new definition, and with it the normal of that definition's parameterisation.
TEST(KvGeNurbSurfaceTransform, ANewDefinitionClearsAReversedNormal) {
  KvGeNurbSurface surface = surfaceTransformPatch();
  surface.flipNormal();
  ASSERT_TRUE(surface.isNormalFlipped());
  EXPECT_TRUE(surface.isLeftHanded());
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<P> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  surface.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  surface.set(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  EXPECT_FALSE(surface.isNormalFlipped());
  EXPECT_FALSE(surface.isLeftHanded());
  // A refused definition changes nothing, the flag included.
  surface.flipNormal();
  try {
    surface.set(du, dv, pu, pv, nu + 1, nv, points, weights, ku, kv);
  } catch (...) {
  }
  EXPECT_TRUE(surface.isNormalFlipped());
}

// The public projection searches the natural ranges, whatever part of the surface the envelope
// keeps in use; the parameter of a point outside the envelope is still its own.
TEST(KvGeNurbSurfaceTransform, ProjectionSearchesTheWholeSurface) {
  KvGeNurbSurface surface = surfaceTransformPatch();
  ASSERT_TRUE(surface.setEnvelope(KvGeParamInterval(0.0, 0.5), KvGeParamInterval(0.0, 1.0)));
  for (const KvGePoint2d& uv : {KvGePoint2d(0.8, 0.3), KvGePoint2d(0.25, 0.6)}) {
    const KvGePoint2d found = surface.paramOf(surface.evalPoint(uv));
    EXPECT_NEAR(found.x, uv.x, 1e-7);
    EXPECT_NEAR(found.y, uv.y, 1e-7);
  }
}

}  // namespace kvgenurbsurfacetransformtest
