// The blocks of angular and arc-length dimensions against the definition: the arc through the
// arc point with its centre at the vertex, the arrowheads' tips on the measured lines, the
// measured angle (reflex when the arc point lies on the reflex side), the two-line sides, an arc
// that crosses +X laid out like one that does not, the angle texts of every angular unit, and
// the arc length of a half circle, the arc symbol DIMARCSYM asks for and a dimension arc inside
// the measured arc.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvAngularDimRecomputor.h"
#include "KvDbArcDimension.h"
#include "KvDbDimVarSet.h"
#include "KvDimBlockTestHelpers.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvangulardimblocktest {

namespace {

using namespace kvdimblocktesthelpers;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

KvGePoint3d turned(const KvGePoint3d& p, double a) {
  return pt(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a));
}

double measurementOf(KvDbObjectId id) {
  return KvDbDimension::cast(id.openOrThrow().get())->fetchMeasurement();
}

}  // namespace

class AngularDimBlock : public KvRecomputeDimTest {
 protected:
  KvDbObjectId add3Point(const KvGePoint3d& vertex, const KvGePoint3d& side1,
                         const KvGePoint3d& side2, const KvGePoint3d& arc) {
    const auto d = KvDb3PointAngularDimension::createInstance();
    d->putCenterPoint(vertex);
    d->putXLine1Point(side1);
    d->putXLine2Point(side2);
    d->putArcPoint(arc);
    return addToModelSpace(d.get());
  }
  KvDbObjectId add2Line(const KvGePoint3d& p13, const KvGePoint3d& p14, const KvGePoint3d& p15,
                        const KvGePoint3d& p10, const KvGePoint3d& arc) {
    const auto d = KvDb2LineAngularDimension::createInstance();
    d->putXLine1Start(p13);
    d->putXLine1End(p14);
    d->putXLine2Start(p15);
    d->putXLine2End(p10);
    d->putArcPoint(arc);
    return addToModelSpace(d.get());
  }
};

TEST_F(AngularDimBlock, ThreePointArcsPassThroughTheArcPointAroundTheVertex) {
  struct Case {
    const char* name;
    KvGePoint3d vertex, side1, side2, arc;
    double angle;
    const char* text;
  };
  const Case cases[] = {
      {"right angle", pt(0, 0), pt(10, 0), pt(0, 10), pt(3, 4), kPi / 2, "90%%d"},
      {"right angle seen from the reflex side", pt(0, 0), pt(10, 0), pt(0, 10), pt(-3, -4),
       3 * kPi / 2, "270%%d"},
      {"sides given the other way round", pt(0, 0), pt(0, 10), pt(10, 0), pt(3, 4), kPi / 2,
       "90%%d"},
      {"vertex off the origin", pt(5, 5), pt(15, 5), pt(5 + 10 * std::cos(kPi / 3),
                                                          5 + 10 * std::sin(kPi / 3)),
       pt(5 + 8 * std::cos(kPi / 6), 5 + 8 * std::sin(kPi / 6)), kPi / 3, "60%%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add3Point(c.vertex, c.side1, c.side2, c.arc);
    rebuild(id);
    EXPECT_NEAR(measurementOf(id), c.angle, 1e-9);
    const auto entities = blockEntities(id);
    const double radius = c.vertex.distanceTo(c.arc);
    const auto arcs = ofKind<KvDbArc>(entities);
    ASSERT_FALSE(arcs.empty());
    for (const auto& arc : arcs) {
      EXPECT_TRUE(near(arc->fetchCenter(), c.vertex)) << str(arc->fetchCenter());
      EXPECT_NEAR(arc->fetchRadius(), radius, 1e-9);
    }
    // The arrowheads sit where the arc meets the measured lines.
    const auto tips = arrowheadTips(entities);
    ASSERT_EQ(tips.size(), 2u);
    for (const KvGePoint3d& side : {c.side1, c.side2}) {
      const KvGeVector3d u = (side - c.vertex) * (1.0 / side.distanceTo(c.vertex));
      EXPECT_TRUE(containsPoint(tips, c.vertex + u * radius)) << str(c.vertex + u * radius);
    }
    EXPECT_EQ(textOf(entities), c.text);
    // Vertex, the two side points and the arc point (which stays on the arc).
    const auto points = trailingPoints(entities);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(near(points[0], c.vertex));
    EXPECT_TRUE(containsPoint({points[1], points[2]}, c.side1));
    EXPECT_TRUE(containsPoint({points[1], points[2]}, c.side2));
    EXPECT_NEAR(points[3].distanceTo(c.vertex), radius, 1e-9);
  }
}

TEST_F(AngularDimBlock, AnArcAcrossPlusXIsLaidOutLikeOneThatDoesNotCrossIt) {
  // The same dimension turned by a quarter turn: the crossing of +X must change nothing but
  // the angles.
  const KvGePoint3d side1 = turned(pt(10, 0), -kPi / 6), side2 = turned(pt(10, 0), kPi / 6);
  const KvDbObjectId across = add3Point(pt(0, 0), side1, side2, pt(5, 0));
  const KvDbObjectId upright =
      add3Point(pt(0, 0), turned(side1, kPi / 2), turned(side2, kPi / 2), pt(0, 5));
  // Text along the arc, so that turning the dimension turns its text too.
  for (const KvDbObjectId& id : {across, upright})
    override(id, [](KvDbDimVarSet& v) {
      v.dimtih = 0;
      v.dimtoh = 0;
    });
  rebuild(across);
  rebuild(upright);
  const auto a = blockEntities(across), b = blockEntities(upright);
  ASSERT_EQ(a.size(), b.size());
  const auto arcsA = ofKind<KvDbArc>(a), arcsB = ofKind<KvDbArc>(b);
  ASSERT_EQ(arcsA.size(), arcsB.size());
  // The text sits on the arc and cuts it: two arcs, not one unbroken arc.
  EXPECT_EQ(arcsA.size(), 2u);
  for (size_t i = 0; i < arcsA.size(); ++i) {
    auto norm = [](double x) { return std::fmod(x + 4 * kPi, 2 * kPi); };
    EXPECT_NEAR(norm(arcsA[i]->fetchStartAngle() + kPi / 2), norm(arcsB[i]->fetchStartAngle()),
                1e-9);
    EXPECT_NEAR(norm(arcsA[i]->fetchEndAngle() + kPi / 2), norm(arcsB[i]->fetchEndAngle()), 1e-9);
  }
  const auto textsA = ofKind<KvDbMText>(a), textsB = ofKind<KvDbMText>(b);
  ASSERT_EQ(textsA.size(), 1u);
  ASSERT_EQ(textsB.size(), 1u);
  EXPECT_TRUE(near(turned(textsA[0]->fetchLocation(), kPi / 2), textsB[0]->fetchLocation()))
      << str(textsA[0]->fetchLocation()) << " " << str(textsB[0]->fetchLocation());
}

TEST_F(AngularDimBlock, TwoLineSidesFollowTheArcPoint) {
  // First line (0,0)-(1,0), second line (0,1)-(0,0): the arc point picks the quadrant.
  struct Case {
    KvGePoint3d arc;
    KvGeVector3d sideA, sideB;
    int swaps;
  };
  const Case cases[] = {
      {pt(1, 1), {1, 0, 0}, {0, 1, 0}, 1},
      {pt(-1, 1), {0, 1, 0}, {-1, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(str(c.arc));
    const KvDbObjectId id = add2Line(pt(0, 0), pt(1, 0), pt(0, 1), pt(0, 0), c.arc);
    Kv2LineAngularDimRecomputor recomputor;
    recomputor.getDimParams(KvDbDimension::cast(id.openOrThrow().get()).get(), nullptr);
    KvGePoint3d vertex;
    KvGeVector3d a, b;
    double radius;
    int swaps;
    recomputor.findVertexAndSides(vertex, a, b, radius, swaps);
    EXPECT_TRUE(near(vertex, pt(0, 0)));
    EXPECT_NEAR(radius, std::sqrt(2.0), 1e-12);
    EXPECT_EQ(swaps, c.swaps);
    EXPECT_TRUE(near(KvGePoint3d() + a * (1.0 / a.length()), KvGePoint3d() + c.sideA));
    EXPECT_TRUE(near(KvGePoint3d() + b * (1.0 / b.length()), KvGePoint3d() + c.sideB));
    rebuild(id);
    EXPECT_NEAR(measurementOf(id), kPi / 2, 1e-9);
    const auto entities = blockEntities(id);
    for (const auto& arc : ofKind<KvDbArc>(entities)) {
      EXPECT_TRUE(near(arc->fetchCenter(), pt(0, 0)));
      EXPECT_NEAR(arc->fetchRadius(), std::sqrt(2.0), 1e-9);
    }
    // The arrowheads on the two sides at the arc's radius.
    const auto tips = arrowheadTips(entities);
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_TRUE(containsPoint(tips, KvGePoint3d() + c.sideA * std::sqrt(2.0)));
    EXPECT_TRUE(containsPoint(tips, KvGePoint3d() + c.sideB * std::sqrt(2.0)));
    // The arc point, then the line points 15, 13, 14, 10.
    const auto points = trailingPoints(entities);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_NEAR(points[0].distanceTo(pt(0, 0)), std::sqrt(2.0), 1e-9);
    EXPECT_TRUE(near(points[1], pt(0, 1)));
    EXPECT_TRUE(near(points[2], pt(0, 0)));
    EXPECT_TRUE(near(points[3], pt(1, 0)));
    EXPECT_TRUE(near(points[4], pt(0, 0)));
  }
}

TEST_F(AngularDimBlock, TwoLinesOfZeroLengthGiveOnlyTheDefinitionPoints) {
  const KvDbObjectId id = add2Line(pt(2, 2), pt(2, 2), pt(0, 1), pt(0, 0), pt(1, 1));
  rebuild(id);
  const auto entities = blockEntities(id);
  EXPECT_EQ(entities.size(), 5u);
  EXPECT_EQ(trailingPoints(entities).size(), 5u);
}

TEST_F(AngularDimBlock, AngleTextsInEveryUnit) {
  // 45.5 degrees.
  const double angle = 45.5 * kPi / 180.0;
  struct Case {
    int16_t unit, adec, dec;
    const char16_t* post;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, 4, u"", "45.5%%d"},
      {1, 2, 4, u"", "45%%d30'"},
      {2, 2, 4, u"", "50.56g"},
      {3, 4, 4, u"", "0.7941r"},
      {4, 1, 4, u"", "45.5%%d"},
      {0, -1, 3, u"", "45.500%%d"},
      {0, 1, 4, u"<> deg", "45.5%%d deg"},
      {3, 2, 4, u"a<>", "a0.79r"},
  };
  const KvDbObjectId id = add3Point(pt(0, 0), pt(10, 0), turned(pt(10, 0), angle), pt(5, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    override(id, [&](KvDbDimVarSet& v) {
      v.dimaunit = c.unit;
      v.dimadec = c.adec;
      v.dimdec = c.dec;
      v.dimpost = KvString(c.post);
      v.dimazin = 0;
      // No "\\A" alignment prefix in front of the text.
      v.dimtolj = 0;
    });
    rebuild(id);
    EXPECT_NEAR(measurementOf(id), angle, 1e-9);
    EXPECT_EQ(textOf(blockEntities(id)), c.text);
  }
}

class ArcLengthDimBlock : public KvRecomputeDimTest {};

TEST_F(ArcLengthDimBlock, AHalfCircleMeasuresPiTimesItsRadius) {
  struct Case {
    double lfac;
    KvGePoint3d arcPoint;
  };
  const Case cases[] = {{1.0, pt(0, 12)}, {2.0, pt(0, 12)}, {1.0, pt(0, 8)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lfac);
    const auto d = KvDbArcDimension::createInstance();
    d->putCenter(pt(0, 0));
    d->putXLine1Point(pt(10, 0));
    d->putXLine2Point(pt(-10, 0));
    d->putArcPoint(c.arcPoint);
    const KvDbObjectId id = addToModelSpace(d.get());
    override(id, [&](KvDbDimVarSet& v) { v.dimlfac = c.lfac; });
    rebuild(id);
    EXPECT_NEAR(measurementOf(id), 10 * kPi * c.lfac, 1e-9);
    const auto entities = blockEntities(id);
    const double r = c.arcPoint.y;
    // The dimension arc is concentric (half a turn is more than a quarter) through the arc
    // point; the extension lines run radially from the measured arc's ends.
    bool dimensionArc = false;
    for (const auto& arc : ofKind<KvDbArc>(entities))
      if (near(arc->fetchCenter(), pt(0, 0)) && std::fabs(arc->fetchRadius() - r) < 1e-9)
        dimensionArc = true;
    EXPECT_TRUE(dimensionArc);
    const auto tips = arrowheadTips(entities);
    EXPECT_TRUE(containsPoint(tips, pt(r, 0)));
    EXPECT_TRUE(containsPoint(tips, pt(-r, 0)));
    const auto points = trailingPoints(entities);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(near(points[0], pt(0, 0)));
    EXPECT_TRUE(near(points[1], pt(10, 0)));
    EXPECT_TRUE(near(points[2], pt(-10, 0)));
    EXPECT_NEAR(points[3].distanceTo(pt(0, 0)), r, 1e-9);
  }
}

TEST_F(ArcLengthDimBlock, BelowAQuarterTurnTheExtensionLinesAreParallel) {
  const auto d = KvDbArcDimension::createInstance();
  d->putCenter(pt(0, 0));
  d->putXLine1Point(turned(pt(10, 0), -kPi / 8));
  d->putXLine2Point(turned(pt(10, 0), kPi / 8));
  d->putArcPoint(pt(14, 0));
  const KvDbObjectId id = addToModelSpace(d.get());
  rebuild(id);
  EXPECT_NEAR(measurementOf(id), 10 * kPi / 4, 1e-9);
  const auto lines = ofKind<KvDbLine>(blockEntities(id));
  int parallel = 0;
  for (const auto& l : lines) {
    const KvGeVector3d v = l->fetchEndPoint() - l->fetchStartPoint();
    if (v.length() > 1e-9 && std::fabs(v.y) < 1e-9) ++parallel;
  }
  EXPECT_EQ(parallel, 2);
}

TEST_F(ArcLengthDimBlock, ArcSymbolFollowsDimarcsym) {
  // A half circle of radius 10 with the dimension arc at 12: the text sits at the top.
  double radiusBefore = 0.0, radiusAbove = 0.0;
  for (const int16_t kind : {int16_t(0), int16_t(1), int16_t(2)}) {
    SCOPED_TRACE(kind);
    const auto d = KvDbArcDimension::createInstance();
    d->putCenter(pt(0, 0));
    d->putXLine1Point(pt(10, 0));
    d->putXLine2Point(pt(-10, 0));
    d->putArcPoint(pt(0, 12));
    const KvDbObjectId id = addToModelSpace(d.get());
    override(id, [&](KvDbDimVarSet& v) { v.dimarcsym = kind; });
    rebuild(id);
    const auto entities = blockEntities(id);
    const auto texts = ofKind<KvDbMText>(entities);
    ASSERT_EQ(texts.size(), 1u);
    const KvGePoint3d middle = texts[0]->fetchLocation();
    const double rotation = texts[0]->fetchRotation();
    // Everything but the symbol is centred on the measured arc's centre.
    std::vector<KvSmartPtr<KvDbArc>> symbols;
    for (const auto& arc : ofKind<KvDbArc>(entities))
      if (!near(arc->fetchCenter(), pt(0, 0))) symbols.push_back(arc);
    if (kind == 2) {
      EXPECT_TRUE(symbols.empty());
      continue;
    }
    ASSERT_EQ(symbols.size(), 1u);
    const KvDbArc& symbol = *symbols[0];
    EXPECT_EQ(symbol.colorValue(), texts[0]->colorValue());
    // The symbol's centre in the text's own frame (x along the text).
    const KvGeVector3d off = symbol.fetchCenter() - middle;
    const double along = off.x * std::cos(rotation) + off.y * std::sin(rotation);
    const double across = -off.x * std::sin(rotation) + off.y * std::cos(rotation);
    const double sweep = std::remainder(symbol.fetchEndAngle() - symbol.fetchStartAngle(), 2 * kPi);
    if (kind == 0) {
      radiusBefore = symbol.fetchRadius();
      // The upper half of its circle, turned with the text, before the text.
      EXPECT_NEAR(std::fabs(sweep), kPi, 1e-9);
      EXPECT_NEAR(std::remainder(symbol.fetchStartAngle() - rotation, 2 * kPi), 0.0, 1e-9);
      EXPECT_LT(along, -radiusBefore);
      EXPECT_LT(across, 0.0);
    } else {
      radiusAbove = symbol.fetchRadius();
      // Over the middle of the text, a flat arc symmetric about the text's upright.
      EXPECT_NEAR(along, 0.0, 1e-9);
      EXPECT_NEAR(across, radiusAbove / 1.0875 / 80.0, 1e-9);
      EXPECT_NEAR(std::cos(symbol.fetchStartAngle() + symbol.fetchEndAngle() - 2 * rotation), -1.0,
                  1e-9);
    }
  }
  // One text height drives both: 0.8 of it before the text, 1.0875 of it above.
  ASSERT_GT(radiusBefore, 0.0);
  EXPECT_NEAR(radiusAbove / radiusBefore, 1.0875 / 0.8, 1e-9);
}

TEST_F(ArcLengthDimBlock, DimensionArcInsideTheMeasuredArc) {
  // Measured arc of radius 10 about the origin from -a to +a, the arc point on the bisector at 6.
  const struct {
    double half;
    bool concentric;
  } cases[] = {{kPi / 8, false}, {kPi / 5, false}, {kPi / 3, true}, {kPi / 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.half);
    const auto d = KvDbArcDimension::createInstance();
    d->putCenter(pt(0, 0));
    d->putXLine1Point(turned(pt(10, 0), -c.half));
    d->putXLine2Point(turned(pt(10, 0), c.half));
    d->putArcPoint(pt(6, 0));
    const KvDbObjectId id = addToModelSpace(d.get());
    override(id, [&](KvDbDimVarSet& v) { v.dimarcsym = 2; });
    rebuild(id);
    EXPECT_NEAR(measurementOf(id), 10 * 2 * c.half, 1e-9);
    const auto entities = blockEntities(id);
    const auto arcs = ofKind<KvDbArc>(entities);
    ASSERT_FALSE(arcs.empty());
    // Below a quarter turn: the measured arc shifted along the bisector (-x here) through the arc
    // point; from a quarter turn on: concentric through the arc point.
    const KvGePoint3d centre = c.concentric ? pt(0, 0) : pt(-4, 0);
    const double radius = c.concentric ? 6.0 : 10.0;
    for (const auto& arc : arcs) {
      EXPECT_TRUE(near(arc->fetchCenter(), centre, 1e-9)) << str(arc->fetchCenter());
      EXPECT_NEAR(arc->fetchRadius(), radius, 1e-9);
    }
    // The arrowheads at the dimension arc's ends: on the extension lines, which run along the
    // bisector below a quarter turn and radially from it.
    const auto tips = arrowheadTips(entities);
    ASSERT_EQ(tips.size(), 2u);
    for (const double side : {-1.0, 1.0}) {
      const KvGePoint3d end = c.concentric
                                  ? turned(pt(6, 0), side * c.half)
                                  : turned(pt(10, 0), side * c.half) + KvGeVector3d(-4, 0, 0);
      EXPECT_TRUE(containsPoint(tips, end, 1e-9)) << str(end);
    }
  }
}

TEST_F(ArcLengthDimBlock, TextFillMakesRoomForTheArcSymbol) {
  // The factor of the text's background grows over the symbol, by its kind and the drawing's
  // measurement system; without a symbol the text keeps the factor every dimension text gets.
  const struct {
    int16_t arcsym, tfill;
    int32_t measurement;
    double factor;
  } cases[] = {
      {0, 1, 0, -1.25}, {0, 1, 1, -1.1}, {1, 1, 0, -2.5},
      {1, 2, 1, -2.2},  {2, 1, 0, 1.25}, {2, 1, 1, 1.1},
  };
  double unfilled = 0.0;
  for (const int16_t arcsym : {int16_t(0), int16_t(2)}) {
    // DIMTFILL 0 leaves the factor alone, symbol or not.
    const auto d = KvDbArcDimension::createInstance();
    d->putCenter(pt(0, 0));
    d->putXLine1Point(pt(10, 0));
    d->putXLine2Point(pt(-10, 0));
    d->putArcPoint(pt(0, 12));
    const KvDbObjectId id = addToModelSpace(d.get());
    override(id, [&](KvDbDimVarSet& v) {
      v.dimarcsym = arcsym;
      v.dimtfill = 0;
    });
    rebuild(id);
    const auto texts = ofKind<KvDbMText>(blockEntities(id));
    ASSERT_EQ(texts.size(), 1u);
    if (arcsym == 0) unfilled = texts[0]->fetchBackgroundScaleFactor();
    EXPECT_EQ(texts[0]->fetchBackgroundScaleFactor(), unfilled);
    EXPECT_FALSE(texts[0]->fetchBackgroundFill());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.arcsym) + " " + std::to_string(c.tfill) + " " +
                 std::to_string(c.measurement));
    database->assignMEASUREMENT(c.measurement);
    const auto d = KvDbArcDimension::createInstance();
    d->putCenter(pt(0, 0));
    d->putXLine1Point(pt(10, 0));
    d->putXLine2Point(pt(-10, 0));
    d->putArcPoint(pt(0, 12));
    const KvDbObjectId id = addToModelSpace(d.get());
    override(id, [&](KvDbDimVarSet& v) {
      v.dimarcsym = c.arcsym;
      v.dimtfill = c.tfill;
    });
    rebuild(id);
    const auto texts = ofKind<KvDbMText>(blockEntities(id));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0]->fetchBackgroundFill());
    EXPECT_NEAR(texts[0]->fetchBackgroundScaleFactor(), c.factor, 1e-12);
  }
}

TEST_F(ArcLengthDimBlock, ALeaderToTheArcNeedsFlagWideSweepAndAnOuterDimensionArc) {
  // Measured arc of radius 10 about the origin from -half to +half, dimension arc through the
  // arc point on the bisector; the leader is one more line and one more arrowhead.
  const struct {
    bool flag;
    double half, arcRadius;
    bool leader;
  } cases[] = {
      {true, kPi / 2, 14.0, true},        {false, kPi / 2, 14.0, false},
      {true, kPi / 2, 8.0, false},        {true, kPi / 4, 14.0, false},
      {true, kPi / 4 + 0.01, 14.0, true}, {true, kPi / 5, 14.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.half) + " " +
                 std::to_string(c.arcRadius));
    size_t lines[2] = {0, 0}, tips[2] = {0, 0};
    std::vector<KvSmartPtr<KvDbEntity>> withFlag;
    for (const int pass : {0, 1}) {
      // The first pass without the flag, for comparison.
      const bool flag = pass == 1 && c.flag;
      const auto d = KvDbArcDimension::createInstance();
      d->putCenter(pt(0, 0));
      d->putXLine1Point(turned(pt(10, 0), -c.half));
      d->putXLine2Point(turned(pt(10, 0), c.half));
      d->putArcPoint(pt(c.arcRadius, 0));
      d->putHasLeader(flag);
      const KvDbObjectId id = addToModelSpace(d.get());
      override(id, [&](KvDbDimVarSet& v) { v.dimarcsym = 2; });
      rebuild(id);
      const auto entities = blockEntities(id);
      lines[pass] = ofKind<KvDbLine>(entities).size();
      tips[pass] = arrowheadTips(entities).size();
      if (pass == 1) withFlag = entities;
    }
    EXPECT_EQ(lines[1], lines[0] + (c.leader ? 1 : 0));
    EXPECT_EQ(tips[1], tips[0] + (c.leader ? 1 : 0));
    if (c.leader) {
      // The leader points at the measured arc: its arrowhead lies on it, opposite the text.
      bool onArc = false;
      for (const KvGePoint3d& t : arrowheadTips(withFlag))
        if (std::fabs(t.distanceTo(pt(0, 0)) - 10.0) < 0.5 && t.x > 0) onArc = true;
      EXPECT_TRUE(onArc);
    }
  }
}

}  // namespace kvangulardimblocktest
