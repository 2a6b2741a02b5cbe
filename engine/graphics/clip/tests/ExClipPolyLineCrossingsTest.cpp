// The crossings a polygon prism reports for lines, rays and polylines, read straight from the
// shape: each position along the source (segment, parameter) with its entering flag, and the answer whether the
// source starts inside. The square (0, 0)-(4, 4) seen along z.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ExClipContext.h"
#include "ExClipSpace.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace exclippolylinecrossingstest {

enum class Kind { kLine, kRay, kPolyline };

struct Crossing {
  int32_t segment;
  double position;
  bool entering;
};

struct Case {
  const char* what;
  Kind kind;
  bool inverted;
  std::vector<KvGePoint3d> points;  // origin and origin + direction, or the polyline
  bool answer;
  std::vector<Crossing> crossings;
};

TEST(ClipPolyLineCrossings, SquarePrismReportsEachCrossingOnceWithItsDirection) {
  const Case cases[] = {
      {"line entering and leaving through two corners", Kind::kLine, false,
       {{-2, -2, 0}, {-1, -1, 0}}, false, {{0, 2.0, true}, {0, 6.0, false}}},
      {"line only touching a corner", Kind::kLine, false, {{-2, 2, 0}, {-1, 1, 0}}, false, {}},
      {"line along a side crosses at the neighbouring sides", Kind::kLine, false,
       {{-2, 0, 0}, {-1, 0, 0}}, false, {{0, 2.0, true}, {0, 6.0, false}}},
      {"ray from inside leaves once", Kind::kRay, false, {{2, 2, 0}, {3, 2, 0}}, true,
       {{0, 2.0, false}}},
      {"ray from outside enters and leaves", Kind::kRay, false, {{-2, 2, 0}, {-1, 2, 0}}, false,
       {{0, 2.0, true}, {0, 6.0, false}}},
      {"ray pointing away crosses nothing", Kind::kRay, false, {{-2, 2, 0}, {-3, 2, 0}}, false,
       {}},
      {"inverted shape swaps the flags", Kind::kLine, true, {{-2, 2, 0}, {-1, 2, 0}}, true,
       {{0, 2.0, false}, {0, 6.0, true}}},
      {"inverted shape keeps a line that misses the polygon", Kind::kLine, true,
       {{10, 10, 0}, {11, 10, 0}}, true, {}},
      {"polyline wholly inside", Kind::kPolyline, false, {{1, 1, 0}, {2, 1, 0}, {3, 2, 5}}, true,
       {}},
      {"polyline wholly outside", Kind::kPolyline, false, {{5, 1, 0}, {6, 1, 0}, {7, 2, 5}},
       false, {}},
      // The carried state changes at a vertex on the boundary: leaving is reported at the end
      // of the segment that arrives there, entering at the start of the one that leaves it.
      {"polyline leaving at a vertex on a side", Kind::kPolyline, false,
       {{2, 2, 0}, {4, 2, 0}, {6, 2, 0}}, true, {{0, 1.0, false}}},
      {"polyline entering at a vertex on a side", Kind::kPolyline, false,
       {{6, 2, 0}, {4, 2, 0}, {2, 2, 0}}, false, {{1, 0.0, true}}},
      {"polyline along the axis inside", Kind::kPolyline, false, {{1, 1, 0}, {1, 1, 5}, {1, 1, 9}},
       true, {}},
      {"polyline along the axis outside", Kind::kPolyline, false,
       {{9, 1, 0}, {9, 1, 5}, {9, 1, 9}}, false, {}},
  };
  for (const Case& c : cases) {
    ExClip::ClipSpace space;
    ExClip::ClipPoly* poly = space.createPoly();
    const KvGePoint3d square[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    ExClip::PolygonDefinition def;
    def.count = 4;
    def.points = square;
    ASSERT_TRUE(space.setPoly(poly, def, c.inverted ? 1 : 0)) << c.what;
    space.attachShape(poly);  // so that the reset deletes it
    ExClip::ClipParamList list;
    bool answer = false;
    const KvGeVector3d direction = c.points[1] - c.points[0];
    if (c.kind == Kind::kLine)
      answer = poly->clipXline(c.points[0], direction, list, nullptr);
    else if (c.kind == Kind::kRay)
      answer = poly->clipRay(c.points[0], direction, list, nullptr);
    else
      answer = poly->clipPolyline(static_cast<int32_t>(c.points.size()) - 1, c.points.data(),
                                  list, nullptr);
    EXPECT_EQ(answer, c.answer) << c.what;
    std::vector<Crossing> got;
    for (const ExClip::ClipParam* p = list.first; p; p = p->next)
      got.push_back({p->segment, p->parameter, p->entering});
    EXPECT_EQ(got.size(), c.crossings.size()) << c.what;
    for (size_t i = 0; i < got.size() && i < c.crossings.size(); ++i) {
      EXPECT_EQ(got[i].segment, c.crossings[i].segment) << c.what << " crossing " << i;
      EXPECT_NEAR(got[i].position, c.crossings[i].position, 1e-9) << c.what << " crossing " << i;
      EXPECT_EQ(got[i].entering, c.crossings[i].entering) << c.what << " crossing " << i;
    }
    list.clear();
    space.reset(true);
  }
}

}  // namespace exclippolylinecrossingstest
