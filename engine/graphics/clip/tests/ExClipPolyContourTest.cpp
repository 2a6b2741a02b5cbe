// What a polygon prism answers for points and swept rectangles, and which polygon definitions it
// refuses: the square (0, 0)-(4, 4) swept along z, given either way round, normal or inverted.
#include <gtest/gtest.h>

#include <vector>

#include "ExClipSpace.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace exclippolycontourtest {

struct Square {
  Square(bool clockwise, bool inverted) {
    std::vector<KvGePoint3d> pts = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    if (clockwise) pts = {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}};
    poly = space.createPoly();
    space.attachShape(poly);
    ExClip::PolygonDefinition def;
    def.count = 4;
    def.points = pts.data();
    ok = space.setPoly(poly, def, inverted ? 1 : 0);
  }
  ~Square() { space.reset(true); }
  ExClip::ClipSpace space;
  ExClip::ClipPoly* poly = nullptr;
  bool ok = false;
};

// The height along the axis never matters, and the turning sense of the contour does not
// change an answer.
TEST(ClipPolyContour, PointsAreAnsweredAlikeAtEveryHeightAndEitherWayRound) {
  struct Case {
    const char* what;
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {"well inside", 2, 2, true},
      {"near a corner inside", 0.01, 3.99, true},
      {"beside a side", 4.5, 2, false},
      {"beyond a corner", -1, -1, false},
  };
  for (const bool clockwise : {false, true})
    for (const bool inverted : {false, true}) {
      Square s(clockwise, inverted);
      ASSERT_TRUE(s.ok);
      for (const Case& c : cases)
        for (const double z : {-1e4, 0.0, 3.0, 1e6})
          EXPECT_EQ(s.poly->checkPoint(KvGePoint3d(c.x, c.y, z)), c.inside != inverted)
              << c.what << " at z " << z << (clockwise ? " clockwise" : "")
              << (inverted ? " inverted" : "");
    }
}

// Definitions with fewer than three distinct vertices are refused, for the first contour and for
// a further one; a refused further contour leaves the shape answering as before.
TEST(ClipPolyContour, DefinitionsWithoutThreeDistinctVerticesAreRefused) {
  const std::vector<std::vector<KvGePoint3d>> refused = {
      {{0, 0, 0}, {1, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 0}},
  };
  for (const auto& pts : refused) {
    ExClip::ClipSpace space;
    ExClip::ClipPoly* poly = space.createPoly();
    space.attachShape(poly);
    ExClip::PolygonDefinition def;
    def.count = static_cast<int32_t>(pts.size());
    def.points = pts.data();
    EXPECT_FALSE(space.setPoly(poly, def, 0)) << pts.size() << " points";
    space.reset(true);
  }
  for (const auto& pts : refused) {
    Square s(false, false);
    ASSERT_TRUE(s.ok);
    ExClip::PolygonDefinition def;
    def.count = static_cast<int32_t>(pts.size());
    def.points = pts.data();
    EXPECT_FALSE(s.space.setPoly(s.poly, def, 1)) << pts.size() << " points, further contour";
    EXPECT_TRUE(s.poly->checkPoint(KvGePoint3d(0.5, 0.2, 0)));
    EXPECT_FALSE(s.poly->checkPoint(KvGePoint3d(5, 5, 0)));
  }
}

// An inverted prism keeps what lies outside it, so no sweep can be lost to it: it answers true
// and leaves the record as it was.
TEST(ClipPolyContour, AnInvertedPrismLeavesASweptRectangleUntouched) {
  Square s(false, true);
  ASSERT_TRUE(s.ok);
  ExClip::SweptRectangle r;
  r.centre = KvGePoint3d(20, 20, 0);
  r.direction = KvGeVector3d(1, 0.5, 0);
  r.halfAxisU = KvGeVector3d(0, 0, 1);
  r.halfAxisV = KvGeVector3d(-0.5, 1, 0);
  EXPECT_TRUE(s.poly->checkPrism(r));
  EXPECT_TRUE(r.visible);
  EXPECT_FALSE(r.hasNear);
  EXPECT_FALSE(r.hasFar);
  EXPECT_EQ(r.nearDepth, 0.0);
  EXPECT_EQ(r.farDepth, 0.0);
  EXPECT_EQ(r.centre.x, 20.0);
  // The same sweep against the normal prism is narrowed to where it can meet it.
  Square n(false, false);
  ASSERT_TRUE(n.ok);
  ExClip::SweptRectangle m = r;
  n.poly->checkPrism(m);
  EXPECT_TRUE(m.hasNear || !m.visible);
}

}  // namespace exclippolycontourtest
