// Geometry in its JSON form: every kind written, turned to text, read back and sampled against
// the original; foreign files with unknown kinds or unusable values refused; the inspection
// arrows against their construction done here by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvJsonTree.h"
#include "KvString.h"

namespace {

constexpr double kGeJsonPi = 3.14159265358979323846;

// Writes through the callback, goes through text, and reads with the reader callback.
// With a list name the geometry goes in as the element of an array of that name.
template <class T>
std::unique_ptr<T> geJsonThroughText(
    const std::function<void(KvGeJsonSerializer&)>& write,
    const std::function<std::unique_ptr<T>(KvGeJsonSerializer&)>& read,
    const char* list = nullptr) {
  KvJsonTree data;
  {
    KvJsonTree::Writer w = KvJsonTree::Writer::init(data);
    if (list) w.addArray(list);
    KvGeJsonSerializer s(w);
    write(s);
  }
  KvJsonTree back;
  back.fromText(data.toText());
  KvJsonTree::Reader r = KvJsonTree::Reader::init(back);
  if (list) EXPECT_EQ(r.enterArray(list), 1);
  KvGeJsonSerializer s(r);
  return read(s);
}

void geJsonExpectSameCurve(const KvGeCurve3d& a, const KvGeCurve3d& b) {
  ASSERT_EQ(a.kind(), b.kind());
  KvGeParamInterval ia, ib;
  a.getInterval(ia);
  b.getInterval(ib);
  EXPECT_NEAR(ia.lowerBound, ib.lowerBound, 1e-12);
  EXPECT_NEAR(ia.upperBound, ib.upperBound, 1e-12);
  for (int i = 0; i <= 8; ++i) {
    const double t = ia.lowerBound + (ia.upperBound - ia.lowerBound) * i / 8.0;
    EXPECT_LT((a.evalPoint(t) - b.evalPoint(t)).length(), 1e-12) << t;
  }
}

void geJsonExpectSameSurface(const KvGeSurface& a, const KvGeSurface& b) {
  ASSERT_EQ(a.kind(), b.kind());
  EXPECT_EQ(a.isNormalFlipped(), b.isNormalFlipped());
  KvGeUvBox box;
  a.getEnvelope(box);
  auto lo = [](const KvGeParamInterval& i) { return i.boundedBelow ? i.lowerBound : -3.0; };
  auto hi = [](const KvGeParamInterval& i) { return i.boundedAbove ? i.upperBound : 3.0; };
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const KvGePoint2d uv(lo(box.u) + (hi(box.u) - lo(box.u)) * i / 4.0,
                           lo(box.v) + (hi(box.v) - lo(box.v)) * j / 4.0);
      EXPECT_LT((a.evalPoint(uv) - b.evalPoint(uv)).length(), 1e-12) << uv.x << " " << uv.y;
      KvArray<KvGeVector3d> da, db;
      KvGeVector3d na, nb;
      a.evalPoint(uv, 1, da, na);
      b.evalPoint(uv, 1, db, nb);
      if (na.length() > 1e-6) EXPECT_LT((na - nb).length(), 1e-9) << uv.x << " " << uv.y;
    }
  }
}

std::string geJsonMessage(const KvError& e) {
  std::string out;
  const KvString text = e.fullText();
  for (const char16_t ch : text.view())
    out.push_back(ch < 128 ? char(ch) : '?');
  return out;
}

}  // namespace

TEST(KvGeJsonSerializer, EveryCurveKindReadsBackAsTheSameCurve) {
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  auto line = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 2, 3), KvGeVector3d(0.5, -2, 7));
  line->setInterval(KvGeParamInterval(-0.25, 3.5));
  curves.push_back(std::move(line));
  curves.push_back(
      std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0.1, 0.2, 0.3), KvGePoint3d(4, 5, 6)));
  curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(1, -1, 2), KvGeVector3d(1, 1, 1),
                                                   KvGeVector3d(1, -1, 0), 2.5, 0.3, 4.0));
  curves.push_back(
      std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0));
  curves.push_back(std::make_unique<KvGeEllipArc3d>(
      KvGePoint3d(1, 2, 3), KvGeVector3d(1, 1, 0), KvGeVector3d(-1, 1, 0.5), 3.0, 1.25, -0.5, 2.0));
  {
    const double knots[] = {0, 0, 0, 0.3, 1, 1, 1};
    const KvGePoint3d points[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 1, 1),
                                  KvGePoint3d(4, -1, 2)};
    const double weights[] = {1.0, 0.5, 2.0, 1.0};
    curves.push_back(std::make_unique<KvGeNurbCurve3d>(2, 7, knots, 4, points, weights));
    curves.push_back(std::make_unique<KvGeNurbCurve3d>(2, 7, knots, 4, points, nullptr));
  }
  for (const auto& curve : curves) {
    auto back =
        geJsonThroughText<KvGeCurve3d>([&](KvGeJsonSerializer& s) { s.writeCurve3d("c", *curve); },
                                       [](KvGeJsonSerializer& s) { return s.readCurve3d("c"); });
    ASSERT_NE(back, nullptr);
    geJsonExpectSameCurve(*curve, *back);
  }

  std::vector<std::unique_ptr<KvGeCurve2d>> flat;
  auto seg = std::make_unique<KvGeLineSeg2d>(KvGePoint2d(1, 2), KvGeVector2d(3, -4));
  seg->setInterval(KvGeParamInterval(0.5, 2.0));
  flat.push_back(std::move(seg));
  flat.push_back(
      std::make_unique<KvGeCircArc2d>(KvGePoint2d(2, 3), 1.5, 0.5, 2.5, KvGeVector2d(0, 1), true));
  flat.push_back(std::make_unique<KvGeCircArc2d>(KvGePoint2d(-1, 0), 0.5));
  {
    const double knotValues[] = {0, 0, 0, 0, 2, 2, 2, 2};
    const KvGeKnotSequence knots(8, knotValues, 1e-12);
    const KvArray<KvGePoint2d> points{KvGePoint2d(0, 0), KvGePoint2d(1, 3), KvGePoint2d(2, -1),
                                      KvGePoint2d(4, 0)};
    flat.push_back(std::make_unique<KvGeNurbCurve2d>(3, knots, points));
    flat.push_back(
        std::make_unique<KvGeNurbCurve2d>(3, knots, points, KvArray<double>{1.0, 3.0, 0.5, 1.0}));
  }
  for (const auto& curve : flat) {
    auto back = geJsonThroughText<KvGeCurve2d>(
        [&](KvGeJsonSerializer& s) { s.writeCurve2d(nullptr, *curve); },
        [](KvGeJsonSerializer& s) { return s.readCurve2d(nullptr); }, "list");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->kind(), curve->kind());
    KvGeParamInterval ia, ib;
    curve->getInterval(ia);
    back->getInterval(ib);
    for (int i = 0; i <= 8; ++i) {
      const double t = ia.lowerBound + (ia.upperBound - ia.lowerBound) * i / 8.0;
      EXPECT_LT((curve->evalPoint(t) - back->evalPoint(t)).length(), 1e-12);
    }
  }
}

TEST(KvGeJsonSerializer, EverySurfaceKindReadsBackWithItsPointsAndNormals) {
  std::vector<std::unique_ptr<KvGeSurface>> surfaces;
  surfaces.push_back(std::make_unique<KvGePlane>(KvGePoint3d(1, 2, 3), KvGeVector3d(2, 0, 0),
                                                 KvGeVector3d(0.5, 3, 0)));
  auto flipped = std::make_unique<KvGePlane>(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  flipped->flipNormal();
  surfaces.push_back(std::move(flipped));
  surfaces.push_back(std::make_unique<KvGeCylinder>(1.5, KvGePoint3d(1, 0, 0),
                                                    KvGeVector3d(0, 1, 1), KvGeVector3d(1, 0, 0),
                                                    KvGeParamInterval(-1.0, 2.0), 0.2, 5.0));
  auto inner = std::make_unique<KvGeCylinder>(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 1.0),
                                              -kGeJsonPi, kGeJsonPi);
  inner->setOuterNormal(false);
  surfaces.push_back(std::move(inner));
  surfaces.push_back(std::make_unique<KvGeCone>(std::sqrt(0.75), 0.5, KvGePoint3d(0, 1, 0), 2.0,
                                                KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                                                KvGeParamInterval(-1.0, 1.0), 0.0, 2 * kGeJsonPi));
  surfaces.push_back(std::make_unique<KvGeSphere>(1.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                                                  KvGeVector3d(1, 0, 0), 0.0, 2 * kGeJsonPi,
                                                  -kGeJsonPi / 2, kGeJsonPi / 2));
  surfaces.push_back(std::make_unique<KvGeTorus>(3.0, 1.0, KvGePoint3d(0, 0, 1),
                                                 KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0), 0.0,
                                                 4.0, -1.0, 2.0));
  // Normals towards the inside, stored (a negative radius, cosine or tube radius) or flipped
  // afterwards: the outer-normal key carries the side.
  for (const bool flip : {false, true}) {
    std::vector<std::unique_ptr<KvGeSurface>> inward;
    inward.push_back(std::make_unique<KvGeSphere>(-1.5, KvGePoint3d(1, 2, 3),
                                                  KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                                  -kGeJsonPi / 2, kGeJsonPi / 2, 0.0,
                                                  2 * kGeJsonPi));
    inward.push_back(std::make_unique<KvGeCone>(-std::sqrt(0.75), -0.5, KvGePoint3d(0, 1, 0), 2.0,
                                                KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                                                KvGeParamInterval(-1.0, 1.0), 0.0,
                                                2 * kGeJsonPi));
    inward.push_back(std::make_unique<KvGeTorus>(3.0, -1.0, KvGePoint3d(0, 0, 1),
                                                 KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0),
                                                 0.0, 4.0, -1.0, 2.0));
    for (auto& surface : inward) {
      if (flip) surface->flipNormal();
      surfaces.push_back(std::move(surface));
    }
  }
  {
    // A bicubic patch over 4 x 5 control points, once plain and once rational.
    const double uValues[] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double vValues[] = {0, 0, 0, 0, 0.5, 2, 2, 2, 2};
    const KvGeKnotSequence knotsU(8, uValues, 1e-12), knotsV(9, vValues, 1e-12);
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 5; ++j) {
        points.pushBack(KvGePoint3d(i, j, std::sin(i + 0.7 * j)));
        weights.pushBack(1.0 + 0.25 * ((i + j) % 3));
      }
    surfaces.push_back(std::make_unique<KvGeNurbSurface>(
        3, 3, KvGe::kOpen, KvGe::kOpen, 4, 5, points, KvArray<double>(), knotsU, knotsV));
    surfaces.push_back(std::make_unique<KvGeNurbSurface>(3, 3, KvGe::kOpen | KvGe::kRational,
                                                         KvGe::kOpen | KvGe::kRational, 4, 5,
                                                         points, weights, knotsU, knotsV));
  }
  for (const auto& surface : surfaces) {
    auto back = geJsonThroughText<KvGeSurface>(
        [&](KvGeJsonSerializer& s) { s.writeSurface("s", *surface); },
        [](KvGeJsonSerializer& s) { return s.readSurface("s"); });
    ASSERT_NE(back, nullptr);
    geJsonExpectSameSurface(*surface, *back);
  }
}

TEST(KvGeJsonSerializer, ForeignGeometryWithUnknownKindsOrUnusableValuesIsRefused) {
  struct Case {
    const char* text;
    int which;  // 0 curve3d, 1 curve2d, 2 surface
    const char* message;
  };
  const Case cases[] = {
      {R"({"g":{"type":"spiral"}})", 0, "unknown curve3d type"},
      {R"({"g":{"type":"spiral"}})", 1, "unknown curve2d type"},
      {R"({"g":{"type":"spiral"}})", 2, "unknown surface type"},
      {R"({"g":{"type":"lineSeg3d","origin":[0,0,0],"direction":[0,0,0],"interval":[0,1]}})", 0,
       nullptr},
      {R"({"g":{"type":"lineSeg3d","origin":[0,0],"direction":[1,0,0],"interval":[0,1]}})", 0,
       nullptr},
      {R"({"g":{"type":"lineSeg3d","origin":[0,0,1e300],"direction":[1,0,0],"interval":[0,1]}})", 0,
       nullptr},
      {R"({"g":{"type":"lineSeg3d","origin":[0,0,0],"direction":[1,0,0],"interval":[1,0]}})", 0,
       nullptr},
      {R"({"g":{"type":"circArc3d","center":[0,0,0],"normal":[0,0,1],"refVec":[1,0,0],"radius":-1,"angles":[0,1]}})",
       0, nullptr},
      {R"({"g":{"type":"lineSeg2d","origin":[0,0],"direction":["x",0],"interval":[0,1]}})", 1,
       nullptr},
      {R"({"g":{"type":"plane","origin":[0,0,0],"uAxis":[1,0,0],"vAxis":[2,0,0],"normalFlipped":false}})",
       2, nullptr},
      {R"({"g":{"type":"cone","halfAngleCosSin":[1,0],"baseCenter":[0,0,0],"baseRadius":1,"axis":[0,0,1],"refAxis":[1,0,0],"height":[0,1],"angles":[0,1],"normalFlipped":false}})",
       2, nullptr},
      {R"({"g":{"type":"plane","origin":[0,0,0],"uAxis":[1,0,0],"vAxis":[0,1,0]}})", 2, nullptr},
      {R"({"g":7})", 2, nullptr},
      {R"({"g":{"type":"nurbSurface","degrees":[1,1],"counts":[2,2],"closed":[0,0],"knotsU":[0,0,1,1],"knotsV":[0,0,1],"controlPoints":[0,0,0,1,0,0,0,1,0,1,1,0],"normalFlipped":false}})",
       2, nullptr},
      {R"({"g":{"type":"nurbSurface","degrees":[1,1],"counts":[2,2],"closed":[0,0],"knotsU":[0,0,1,1],"knotsV":[0,0,1,1],"controlPoints":[0,0,0,1,0,0,0,1,0],"normalFlipped":false}})",
       2, nullptr},
      {R"({"g":{"type":"nurbSurface","degrees":[1.5,1],"counts":[2,2],"closed":[0,0],"knotsU":[0,0,1,1],"knotsV":[0,0,1,1],"controlPoints":[0,0,0,1,0,0,0,1,0,1,1,0],"normalFlipped":false}})",
       2, nullptr},
      {R"({"g":{"type":"nurbSurface","degrees":[1,1],"counts":[100000,100000],"closed":[0,0],"knotsU":[],"knotsV":[],"controlPoints":[],"normalFlipped":false}})",
       2, nullptr},
      {R"({"g":{"type":"nurbSurface","degrees":[1,1],"counts":[2,2],"closed":[0,0],"knotsU":[0,0,1,1],"knotsV":[0,0,1,1],"controlPoints":[0,0,0,1,0,0,0,1,0,1,1,0],"weights":[1,1,-1,1],"normalFlipped":false}})",
       2, nullptr},
      {R"({"g":{"type":"nurbCurve3d","degree":0,"knots":[0,1],"controlPoints":[0,0,0]}})", 0,
       nullptr},
      {R"({"g":{"type":"nurbCurve3d","degree":1,"knots":[0,0,2,1],"controlPoints":[0,0,0,1,1,1]}})",
       0, nullptr},
      {R"({"g":{"type":"nurbCurve3d","degree":1,"knots":[0,0,1],"controlPoints":[0,0,0,1,1,1]}})",
       0, nullptr},
      {R"({"g":{"type":"nurbCurve3d","degree":1,"knots":[0,0,1,1],"controlPoints":[0,0,0,1,1]}})",
       0, nullptr},
      {R"({"g":{"type":"nurbCurve3d","degree":1,"knots":[0,0,0,0],"controlPoints":[0,0,0,1,1,1]}})",
       0, nullptr},
      {R"({"g":{"type":"nurbCurve3d","degree":1,"knots":[0,0,1,1],"controlPoints":[0,0,0,1,1,1],"weights":[1,0]}})",
       0, nullptr},
      {R"({"g":{"type":"nurbCurve3d","degree":99,"knots":[0,0,1,1],"controlPoints":[0,0,0,1,1,1]}})",
       0, nullptr},
      {R"({"g":{"type":"nurbCurve2d","degree":1,"knots":[0,0,1,1],"controlPoints":[0,0,1,1],"weights":[1]}})",
       1, nullptr},
      {R"({"g":{"type":"ellipArc3d","center":[0,0,0],"majorAxis":[1,0,0],"minorAxis":[2,0,0],"radii":[1,1],"angles":[0,1]}})",
       0, nullptr},
  };
  for (const Case& c : cases) {
    KvJsonTree data;
    data.fromText(c.text);
    KvJsonTree::Reader r = KvJsonTree::Reader::init(data);
    KvGeJsonSerializer s(r);
    try {
      if (c.which == 0)
        s.readCurve3d("g");
      else if (c.which == 1)
        s.readCurve2d("g");
      else
        s.readSurface("g");
      ADD_FAILURE() << "read: " << c.text;
    } catch (const KvError& e) {
      if (c.message) EXPECT_NE(geJsonMessage(e).find(c.message), std::string::npos) << c.text;
    }
  }
}

TEST(KvGeJsonSerializer, VisualObjectsCarryOnlyTheSetProperties) {
  KvJsonTree data;
  KvJsonTree::Writer w = KvJsonTree::Writer::init(data);
  KvGeJsonSerializer s(w);
  KvReplayVisualProperties plain;
  KvReplayVisualProperties full;
  full.visible = false;
  full.opacity = 0.5;
  full.width = 4;
  full.color[0] = 1, full.color[1] = 0.25, full.color[2] = 0;
  s.writeVisualProperties("plain", plain);
  s.writeVisualProperties("full", full);
  s.writeVisualArrow("arrow", {KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6)});
  EXPECT_EQ(data.toText(),
            R"({"plain":{"visible":true},"full":{"visible":false,"opacity":0.5,"width":4,)"
            R"("color":[1,0.25,0]},"arrow":{"type":"visual_arrow","arrowStart":[1,2,3],)"
            R"("arrowEnd":[4,5,6]}})");
}

TEST(KvGeJsonSerializer, CoedgeArrowEndsAtTheCoedgeEndAlongTheTangent) {
  const KvGePoint3d a(1, 1, 0), b(4, 5, 0);  // length 5, unit direction (0.6, 0.8, 0)
  KvGeLineSeg3d line(a, b);
  KvGeParamInterval range;
  line.getInterval(range);
  struct Case {
    bool forward;
    double length;
    KvGePoint3d end, start;
  };
  const Case cases[] = {
      {true, 2.0, b, KvGePoint3d(4 - 1.2, 5 - 1.6, 0)},
      {false, 2.0, a, KvGePoint3d(1 + 1.2, 1 + 1.6, 0)},
      // No length given: 0.015 of the curve's length, 0.075.
      {true, 0.0, b, KvGePoint3d(4 - 0.045, 5 - 0.06, 0)},
  };
  for (const Case& c : cases) {
    KvReplayVisualArrow arrow;
    ASSERT_TRUE(KvReplayVisualArrow::fromCurveEnd(line, c.forward, c.length, range, arrow));
    EXPECT_LT((arrow.end - c.end).length(), 1e-12);
    EXPECT_LT((arrow.start - c.start).length(), 1e-12);
  }
  KvGeLineSeg3d point(a, a + KvGeVector3d(1e-14, 0, 0));
  point.getInterval(range);
  KvReplayVisualArrow none;
  EXPECT_FALSE(KvReplayVisualArrow::fromCurveEnd(point, true, 1.0, range, none));
}

TEST(KvGeJsonSerializer, NormalArrowsStandAtTheFourCornersScaledToTheSmallerLength) {
  // The plane z = 2 over [0, 10] x [0, 5]: corners (0,0), (10,0), (0,5), (10,5); the diagonal of
  // its box is sqrt(125), so 1% of it is 0.1118.
  KvGePlane plane(KvGePoint3d(0, 0, 2), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.0, 10.0);
  box.v = KvGeParamInterval(0.0, 5.0);
  const double cap = 0.01 * std::sqrt(125.0);
  for (const double length : {0.05, 1.0, 0.0}) {
    for (const bool forward : {true, false}) {
      const double n = (length > 1e-10 && length < cap ? length : cap) * (forward ? 1 : -1);
      KvArray<KvReplayVisualArrow> arrows =
          kvReplaySurfaceNormalArrows(plane, forward, length, box);
      ASSERT_EQ(arrows.length(), 4);
      const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 2), KvGePoint3d(10, 0, 2),
                                      KvGePoint3d(0, 5, 2), KvGePoint3d(10, 5, 2)};
      for (int i = 0; i < 4; ++i) {
        EXPECT_LT((arrows[i].start - (corners[i] + KvGeVector3d(0, 0, 0.1 * n))).length(), 1e-12);
        EXPECT_LT((arrows[i].end - (corners[i] + KvGeVector3d(0, 0, n))).length(), 1e-12);
      }
    }
  }
}
