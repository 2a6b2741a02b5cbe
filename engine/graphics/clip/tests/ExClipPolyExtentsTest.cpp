// How the polygon prism classifies axis-aligned boxes, with and without the precise flag: a
// convex outline is decided by its side planes whatever the flag says; anything else is decided
// by the swept bounding rectangle when the box lies beyond it, and is otherwise crossing unless
// the precise test is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ExClipSpace.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace exclippolyextentstest {
namespace {

using ExClip::ClipPoly;
using ExClip::ClipSpace;

// A prism over rings in the plane z = height, swept along z; mode 1 for an inverted one.
struct ExtentsPrism {
  ExtentsPrism(const std::vector<std::vector<std::pair<double, double>>>& rings, int32_t mode,
               double height = 0.0) {
    poly = space.createPoly();
    for (const auto& ring : rings) {
      std::vector<KvGePoint3d> pts;
      for (const auto& [x, y] : ring)
        pts.emplace_back(x, y, height);
      ExClip::PolygonDefinition def;
      def.count = static_cast<int32_t>(pts.size());
      def.points = pts.data();
      def.extrusion = KvGeVector3d(0, 0, 1);
      EXPECT_TRUE(space.setPoly(poly, def, mode));
    }
    space.attachShape(poly);
  }
  ~ExtentsPrism() { space.reset(true); }

  ClipSpace space;
  ClipPoly* poly = nullptr;
};

using ExtentsOutline = std::vector<std::pair<double, double>>;

const ExtentsOutline kExtentsTriangle = {{0, 0}, {4, 0}, {0, 4}};
const ExtentsOutline kExtentsClockwiseSquare = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
const ExtentsOutline kExtentsEll = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
const ExtentsOutline kExtentsOuter = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
const ExtentsOutline kExtentsHole = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};

ExtentsOutline extentsRegularPolygon(int sides, double radius) {
  ExtentsOutline ring;
  for (int i = 0; i < sides; ++i) {
    const double a = 2.0 * std::numbers::pi * i / sides;
    ring.emplace_back(radius * std::cos(a), radius * std::sin(a));
  }
  return ring;
}

struct ExtentsCase {
  const char* shape;
  const char* box;
  std::vector<ExtentsOutline> rings;
  int32_t mode;
  KvGePoint3d lo, hi;
  int precise, quick;
};

TEST(ClipPolyExtents, BoxesInsideOutsideAndCrossingWithAndWithoutThePreciseFlag) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ExtentsOutline twelve = extentsRegularPolygon(12, 2.0);
  const ExtentsCase cases[] = {
      // A convex outline answers from its side planes, precise or not.
      {"triangle", "inside", {kExtentsTriangle}, 0, {0.5, 0.5, -3}, {1, 1, 9}, 1, 1},
      {"triangle", "outside a side", {kExtentsTriangle}, 0, {-2, 1, 0}, {-1, 2, 1}, 0, 0},
      {"triangle", "crossing", {kExtentsTriangle}, 0, {1, 1, 0}, {3, 3, 1}, -1, -1},
      // Beyond a vertex no side plane has the whole box outside: small outlines ask the sides
      // before the bounding rectangle, so the box stays crossing.
      {"triangle", "beyond a vertex", {kExtentsTriangle}, 0, {4.2, -0.5, 0}, {4.6, 0.5, 1}, -1, -1},
      {"triangle",
       "at a great height",
       {kExtentsTriangle},
       0,
       {0.5, 0.5, 1e6},
       {1, 1, 1e6 + 1},
       1,
       1},
      {"inverted triangle", "inside", {kExtentsTriangle}, 1, {0.5, 0.5, 0}, {1, 1, 1}, 0, 0},
      {"inverted triangle", "outside a side", {kExtentsTriangle}, 1, {-2, 1, 0}, {-1, 2, 1}, 1, 1},
      {"inverted triangle", "crossing", {kExtentsTriangle}, 1, {1, 1, 0}, {3, 3, 1}, -1, -1},
      // Clockwise about the axis gives the answers of the counter-clockwise square.
      {"clockwise square",
       "inside",
       {kExtentsClockwiseSquare},
       0,
       {0.5, 0.5, 0},
       {1.5, 1.5, 1},
       1,
       1},
      {"clockwise square", "outside", {kExtentsClockwiseSquare}, 0, {3, 0, 0}, {4, 1, 1}, 0, 0},
      {"clockwise square", "crossing", {kExtentsClockwiseSquare}, 0, {1, 1, 0}, {3, 3, 1}, -1, -1},
      // Twelve sides: the bounding rectangle first, then the side planes.
      {"twelve sides", "inside", {twelve}, 0, {-0.5, -0.5, 0}, {0.5, 0.5, 1}, 1, 1},
      {"twelve sides", "beyond a vertex", {twelve}, 0, {2.1, -0.2, 0}, {2.5, 0.2, 1}, 0, 0},
      {"twelve sides", "outside a side", {twelve}, 0, {1.8, 1.8, 0}, {1.95, 1.95, 1}, 0, 0},
      {"twelve sides", "crossing", {twelve}, 0, {1.5, -0.2, 0}, {2.5, 0.2, 1}, -1, -1},
      // A concave outline: only the precise test tells inside from crossing within the
      // bounding rectangle.
      {"ell", "inside", {kExtentsEll}, 0, {0.2, 0.2, 0}, {0.8, 0.8, 1}, 1, -1},
      {"ell", "in the notch", {kExtentsEll}, 0, {2, 2, 0}, {3, 3, 1}, 0, -1},
      {"ell", "beyond the bounds", {kExtentsEll}, 0, {5, 5, 0}, {6, 6, 1}, 0, 0},
      {"ell", "crossing", {kExtentsEll}, 0, {0.5, 0.5, 0}, {2, 2, 1}, -1, -1},
      {"inverted ell", "inside", {kExtentsEll}, 1, {0.2, 0.2, 0}, {0.8, 0.8, 1}, 0, -1},
      {"inverted ell", "in the notch", {kExtentsEll}, 1, {2, 2, 0}, {3, 3, 1}, 1, -1},
      {"inverted ell", "beyond the bounds", {kExtentsEll}, 1, {5, 5, 0}, {6, 6, 1}, 1, 1},
      // Two contours never take the convex test.
      {"square with a hole",
       "in the ring",
       {kExtentsOuter, kExtentsHole},
       0,
       {0.5, 0.5, 0},
       {1.5, 1.5, 1},
       1,
       -1},
      {"square with a hole",
       "in the hole",
       {kExtentsOuter, kExtentsHole},
       0,
       {2.5, 2.5, 0},
       {3.5, 3.5, 1},
       0,
       -1},
      {"square with a hole",
       "across the hole's edge",
       {kExtentsOuter, kExtentsHole},
       0,
       {1.5, 1.5, 0},
       {2.5, 2.5, 1},
       -1,
       -1},
      {"square with a hole",
       "beyond the bounds",
       {kExtentsOuter, kExtentsHole},
       0,
       {7, 7, 0},
       {8, 8, 1},
       0,
       0},
      // A box that cannot be placed is left to the clipper.
      {"triangle", "not a number", {kExtentsTriangle}, 0, {nan, 0, 0}, {1, 1, 1}, -1, -1},
      {"ell", "not a number", {kExtentsEll}, 0, {0, 0, 0}, {1, nan, 1}, -1, -1},
  };
  for (const ExtentsCase& c : cases) {
    SCOPED_TRACE(std::string(c.shape) + ", " + c.box);
    ExtentsPrism prism(c.rings, c.mode);
    KvGeExtents3d box;
    box.minPoint = c.lo;
    box.maxPoint = c.hi;
    EXPECT_EQ(prism.poly->checkExtents(box, true), c.precise) << "precise";
    EXPECT_EQ(prism.poly->checkExtents(box, false), c.quick) << "quick";
    // The space passes its precise flag on to the shape.
    EXPECT_EQ(prism.space.checkExtents(box, ClipSpace::kCheckPrecise), c.precise) << "space";
    EXPECT_EQ(prism.space.checkExtents(box, 0), c.quick) << "space, quick";
  }
}

TEST(ClipPolyExtents, QuickAnswersNeverContradictThePreciseOnes) {
  // Seeded boxes over a concave outline and a convex one: whatever the quick test decides, the
  // precise test decides the same way.
  const ExtentsOutline star = {{0, -3}, {1, -1}, {3, 0},  {1, 1},
                               {0, 3},  {-1, 1}, {-3, 0}, {-1, -1}};
  const ExtentsOutline twelve = extentsRegularPolygon(12, 2.0);
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  auto next = [&seed](double lo, double hi) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * double(seed >> 11) / double(1ull << 53);
  };
  for (const ExtentsOutline* ring : {&star, &twelve}) {
    for (int32_t mode : {0, 1}) {
      ExtentsPrism prism({*ring}, mode);
      int decided = 0;
      for (int i = 0; i < 400; ++i) {
        const double x = next(-4, 4), y = next(-4, 4), w = next(0.05, 1.5), h = next(0.05, 1.5);
        KvGeExtents3d box;
        box.minPoint = KvGePoint3d(x, y, next(-5, 5));
        box.maxPoint = KvGePoint3d(x + w, y + h, box.minPoint.z + 1);
        const int quick = prism.poly->checkExtents(box, false);
        const int precise = prism.poly->checkExtents(box, true);
        if (quick != -1) {
          EXPECT_EQ(precise, quick) << i;
          ++decided;
        }
        // A decided answer agrees with every corner's point test.
        if (precise != -1)
          for (int k = 0; k < 4; ++k) {
            const KvGePoint3d corner((k & 1) ? box.maxPoint.x : box.minPoint.x,
                                     (k & 2) ? box.maxPoint.y : box.minPoint.y, 0.0);
            EXPECT_EQ(prism.poly->checkPoint(corner), precise == 1) << i << " corner " << k;
          }
      }
      EXPECT_GT(decided, 50);
    }
  }
}

}  // namespace
}  // namespace exclippolyextentstest
