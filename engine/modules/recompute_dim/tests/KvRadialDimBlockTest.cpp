// The blocks of radial, diametric, jogged radial and ordinate dimensions against the definition:
// the arrowhead at the chord point, the "R" and "%%c" prefixes (none when the post-format holds
// "<>"), centre marks and centre lines, the diameter line through the centre, the jog's three
// lines, and the ordinate's measurement and its straight or jogged leader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbArcDimension.h"
#include "KvDbDimVarSet.h"
#include "KvDimBlockTestHelpers.h"
#include "KvRecomputeDimTestSupport.h"
#include "KvResBuf.h"

namespace kvradialdimblocktest {

namespace {

using namespace kvdimblocktesthelpers;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

double measurementOf(KvDbObjectId id) {
  return KvDbDimension::cast(id.openOrThrow().get())->fetchMeasurement();
}

}  // namespace

class RadialDimBlock : public KvRecomputeDimTest {
 protected:
  KvDbObjectId addRadial(const KvGePoint3d& centre, const KvGePoint3d& chord) {
    const auto d = KvDbRadialDimension::createInstance();
    d->putCenter(centre);
    d->putChordPoint(chord);
    return addToModelSpace(d.get());
  }
  KvDbObjectId addDiametric(const KvGePoint3d& chord, const KvGePoint3d& far) {
    const auto d = KvDbDiametricDimension::createInstance();
    d->putChordPoint(chord);
    d->putFarChordPoint(far);
    return addToModelSpace(d.get());
  }
};

TEST_F(RadialDimBlock, TheArrowheadTipsTheCircleAtTheChordPoint) {
  struct Case {
    KvGePoint3d centre, chord;
  };
  const Case cases[] = {{pt(0, 0), pt(10, 0)}, {pt(1, 2), pt(1 + 3, 2 + 4)}, {pt(0, 0), pt(0, -7)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(str(c.chord));
    const KvDbObjectId id = addRadial(c.centre, c.chord);
    override(id, [](KvDbDimVarSet& v) { v.dimdec = 2; });
    rebuild(id);
    const double r = c.centre.distanceTo(c.chord);
    EXPECT_NEAR(measurementOf(id), r, 1e-9);
    const auto entities = blockEntities(id);
    const auto tips = arrowheadTips(entities);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_TRUE(near(tips[0], c.chord)) << str(tips[0]);
    char expected[32];
    std::snprintf(expected, sizeof expected, "R%.2f", r);
    EXPECT_EQ(textOf(entities), expected);
    // A dimension line runs along the chord direction outside the circle (text and arrowhead
    // outside by default), and the points are the chord point and the centre.
    const auto points = trailingPoints(entities);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(near(points[0], c.chord));
    EXPECT_TRUE(near(points[1], c.centre));
  }
}

TEST_F(RadialDimBlock, PrefixesUnlessThePostFormatHoldsThePlaceholder) {
  struct Case {
    bool diametric;
    const char16_t* post;
    const char* text;
  };
  const Case cases[] = {
      {false, u"", "R5.00"},       {false, u"mm", "R5.00mm"}, {false, u"<> mm", "5.00 mm"},
      {true, u"", "%%c10.00"},     {true, u"<>", "10.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KvDbObjectId id = c.diametric ? addDiametric(pt(5, 0), pt(-5, 0)) : addRadial(pt(0, 0), pt(5, 0));
    override(id, [&](KvDbDimVarSet& v) {
      v.dimdec = 2;
      v.dimpost = KvString(c.post);
    });
    rebuild(id);
    EXPECT_EQ(textOf(blockEntities(id)), c.text);
  }
}

TEST_F(RadialDimBlock, AUserTextsLineStopsAtTheBaseOfTheChordArrowhead) {
  // Radius 10 about the origin, chord point (10, 0), arrowheads 1 long that trim the line; the
  // user's text on the chord line, aligned and above it, under DIMATFIT 3 and DIMTMOVE 0. Where
  // the arrowhead's body lies (inside the circle, or outside), the line begins one arrowhead
  // from the chord point and never runs under the arrowhead to its tip.
  const struct {
    const char* name;
    KvGePoint3d text;
    KvGePoint3d lineStart;
  } cases[] = {
      // Beyond the centre: outside the chord segment, but nearer the centre, so the arrowhead
      // points out from inside the circle.
      {"beyond the centre", pt(-3, 0), pt(9, 0)},
      {"between centre and chord point", pt(5, 0), pt(9, 0)},
      // Beyond the chord point: the arrowhead sits outside and points in.
      {"beyond the chord point", pt(16, 0), pt(11, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addRadial(pt(0, 0), pt(10, 0));
    override(id, [](KvDbDimVarSet& v) {
      v.dimatfit = 3;
      v.dimtad = 1;
      v.dimtmove = 0;
      v.dimasz = 1.0;
      v.dimgap = 0.25;
      v.dimscale = 1.0;
      v.dimtih = v.dimtoh = 0;
    });
    {
      const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
      d->putTextPosition(c.text);
      d->useSetTextPosition();
    }
    rebuild(id);
    const auto entities = blockEntities(id);
    const auto lines = ofKind<KvDbLine>(entities);
    ASSERT_FALSE(lines.empty());
    bool starts = false;
    for (const auto& l : lines) {
      for (const KvGePoint3d& end : {l->fetchStartPoint(), l->fetchEndPoint()}) {
        EXPECT_FALSE(near(end, pt(10, 0), 1e-9)) << "a line reaches the arrowhead's tip";
        if (near(end, c.lineStart, 1e-9)) starts = true;
      }
    }
    EXPECT_TRUE(starts) << "no line begins at " << str(c.lineStart);
    const auto tips = arrowheadTips(entities);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_TRUE(near(tips[0], pt(10, 0))) << str(tips[0]);
  }
}

TEST_F(RadialDimBlock, CentreMarksAndCentreLines) {
  struct Case {
    double dimcen;
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> lines;
    size_t count;
  };
  const double e = 0.09, reach = 10.09;
  const Case cases[] = {
      {0.09, {{pt(-e, 0), pt(e, 0)}, {pt(0, -e), pt(0, e)}}, 2},
      {-0.09,
       {{pt(-e, 0), pt(e, 0)},
        {pt(0, -e), pt(0, e)},
        {pt(-2 * e, 0), pt(-reach, 0)},
        {pt(2 * e, 0), pt(reach, 0)},
        {pt(0, -2 * e), pt(0, -reach)},
        {pt(0, 2 * e), pt(0, reach)}},
       6},
      {0.0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimcen);
    const KvDbObjectId id = addRadial(pt(0, 0), pt(10, 0));
    override(id, [&](KvDbDimVarSet& v) {
      v.dimcen = c.dimcen;
      v.dimtofl = 0;
      v.dimatfit = 3;
    });
    rebuild(id);
    const auto entities = blockEntities(id);
    for (const auto& [a, b] : c.lines) EXPECT_TRUE(hasLine(entities, a, b)) << str(a) << str(b);
    // No other line lies within the circle's centre area.
    size_t nearCentre = 0;
    for (const auto& l : ofKind<KvDbLine>(entities))
      if (l->fetchStartPoint().distanceTo(pt(0, 0)) < 0.2 + 1e-9) ++nearCentre;
    EXPECT_EQ(nearCentre, c.count);
  }
  // The mark is left out with DIMTOFL on (the line is drawn inside then).
  const KvDbObjectId inside = addRadial(pt(0, 0), pt(10, 0));
  override(inside, [](KvDbDimVarSet& v) {
    v.dimcen = 0.09;
    v.dimtofl = 1;
  });
  rebuild(inside);
  EXPECT_FALSE(hasLine(blockEntities(inside), pt(-e, 0), pt(e, 0)));
}

TEST_F(RadialDimBlock, ADiametersLineRunsThroughTheCentre) {
  const KvDbObjectId id = addDiametric(pt(10, 0), pt(-10, 0));
  override(id, [](KvDbDimVarSet& v) {
    v.dimtofl = 1;
    v.dimdec = 2;
  });
  rebuild(id);
  EXPECT_NEAR(measurementOf(id), 20.0, 1e-9);
  const auto entities = blockEntities(id);
  EXPECT_TRUE(lineThrough(entities, pt(0, 0)));
  const auto tips = arrowheadTips(entities);
  EXPECT_TRUE(containsPoint(tips, pt(10, 0)));
  EXPECT_TRUE(containsPoint(tips, pt(-10, 0)));
  EXPECT_EQ(textOf(entities), "%%c20.00");
}

TEST_F(RadialDimBlock, ALeaderLengthBecomesATextPosition) {
  const KvDbObjectId id = addRadial(pt(0, 0), pt(10, 0));
  {
    const auto d = KvSmartPtr<KvDbRadialDimension>::queryFrom(
        id.openOrThrow(KvDb::openForWriting).get());
    d->putLeaderLength(3.0);
  }
  rebuild(id);
  const auto d = KvSmartPtr<KvDbRadialDimension>::queryFrom(id.openOrThrow().get());
  EXPECT_EQ(d->fetchLeaderLength(), 0.0);
  EXPECT_FALSE(d->isUsingDefaultTextPosition());
}

TEST_F(RadialDimBlock, TheJogJoinsTheTwoLinesOfTheLargeRadius) {
  // Centre (0,0), chord point (10,0), displayed centre (2,-3), jog through (5,-1.5) at 45
  // degrees: the jog runs from (3.5,0) on the chord line to (6.5,-3) on the line from the
  // displayed centre.
  const auto d = KvDbRadialDimensionLarge::createInstance();
  d->putCenter(pt(0, 0));
  d->putChordPoint(pt(10, 0));
  d->putOverrideCenter(pt(2, -3));
  d->putJogPoint(pt(5, -1.5));
  const KvDbObjectId id = addToModelSpace(d.get());
  override(id, [](KvDbDimVarSet& v) {
    v.dimjogang = kPi / 4;
    v.dimdec = 2;
  });
  rebuild(id);
  EXPECT_NEAR(measurementOf(id), 10.0, 1e-9);
  const auto entities = blockEntities(id);
  EXPECT_TRUE(hasLine(entities, pt(2, -3), pt(6.5, -3)));
  EXPECT_TRUE(hasLine(entities, pt(3.5, 0), pt(6.5, -3)));
  const auto tips = arrowheadTips(entities);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_TRUE(near(tips[0], pt(10, 0)));
  EXPECT_EQ(textOf(entities), "R10.00");
  const auto points = trailingPoints(entities);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_TRUE(near(points[0], pt(10, 0)));
  EXPECT_TRUE(near(points[1], pt(2, -3)));
  EXPECT_TRUE(near(points[2], pt(5, -1.5)));
}

// The definition points stay behind: they belong to the dimension, not to what it shows.
TEST_F(RadialDimBlock, ExplodeGivesTheBlocksEntitiesWhereTheBlockShowsThem) {
  const KvDbObjectId id = addRadial(pt(3, 4), pt(13, 4));
  rebuild(id);
  auto block = blockEntities(id);
  const size_t definitionPoints = trailingPoints(block).size();
  ASSERT_GT(definitionPoints, 0u);
  block.resize(block.size() - definitionPoints);
  const auto d = KvDbDimension::cast(id.openOrThrow().get());
  const KvGeMatrix3d placement = d->fetchBlockTransform();
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(d->explodeEntity(pieces), eOk);
  ASSERT_EQ(size_t(pieces.length()), block.size());
  for (const auto& piece : pieces) EXPECT_FALSE(KvSmartPtr<KvDbPoint>::queryFrom(piece.get()));
  for (size_t i = 0; i < block.size(); ++i) {
    const auto original = KvSmartPtr<KvDbLine>::queryFrom(block[i].get());
    if (!original) continue;
    const auto piece = KvSmartPtr<KvDbLine>::queryFrom(pieces[int32_t(i)].get());
    ASSERT_TRUE(piece);
    KvGePoint3d start = original->fetchStartPoint();
    EXPECT_TRUE(near(piece->fetchStartPoint(), start.applyMatrix(placement)));
  }
}

class OrdinateDimBlock : public KvRecomputeDimTest {
 protected:
  KvDbObjectId addOrdinate(const KvGePoint3d& origin, const KvGePoint3d& feature,
                           const KvGePoint3d& leaderEnd, bool xAxis) {
    const auto d = KvDbOrdinateDimension::createInstance();
    d->putOrigin(origin);
    d->putDefiningPoint(feature);
    d->putLeaderEndPoint(leaderEnd);
    if (xAxis)
      d->useXAxis();
    else
      d->useYAxis();
    return addToModelSpace(d.get());
  }
};

TEST_F(OrdinateDimBlock, MeasuresAlongItsAxisAndJogsTheLeader) {
  const double a = 0.18, exo = 0.0625;
  struct Case {
    const char* name;
    KvGePoint3d feature, leaderEnd;
    bool xAxis;
    double measurement;
    std::vector<std::pair<KvGePoint3d, KvGePoint3d>> lines;
  };
  const Case cases[] = {
      {"x, level", pt(5, 3), pt(5, 8), true, 5.0, {{pt(5, 3 + exo), pt(5, 8)}}},
      // J1 = leader end + 2a along the leader; J2 on the feature's line, 2a further.
      {"x, jogged",
       pt(2, 3),
       pt(5, 8),
       true,
       2.0,
       {{pt(2, 3 + exo), pt(2, 8 - 4 * a)}, {pt(2, 8 - 4 * a), pt(5, 8 - 2 * a)},
        {pt(5, 8 - 2 * a), pt(5, 8)}}},
      {"y, jogged to the left",
       pt(3, -2),
       pt(-4, 1),
       false,
       2.0,
       {{pt(3 - exo, -2), pt(-4 + 4 * a, -2)}, {pt(-4 + 4 * a, -2), pt(-4 + 2 * a, 1)},
        {pt(-4 + 2 * a, 1), pt(-4, 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addOrdinate(pt(0, 0), c.feature, c.leaderEnd, c.xAxis);
    override(id, [](KvDbDimVarSet& v) {
      v.dimdec = 2;
      v.dimtad = 0;
      v.dimasz = 0.18;
      v.dimexo = 0.0625;
    });
    rebuild(id);
    EXPECT_NEAR(measurementOf(id), c.measurement, 1e-9);
    const auto entities = blockEntities(id);
    const auto lines = ofKind<KvDbLine>(entities);
    EXPECT_EQ(lines.size(), c.lines.size());
    for (const auto& [p, q] : c.lines) EXPECT_TRUE(hasLine(entities, p, q)) << str(p) << str(q);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f", c.measurement);
    EXPECT_EQ(textOf(entities), expected);
    const auto points = trailingPoints(entities);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(near(points[0], c.feature));
    EXPECT_TRUE(near(points[1], c.leaderEnd));
    EXPECT_TRUE(near(points[2], pt(0, 0)));
  }
}

TEST_F(OrdinateDimBlock, BothExtensionLinesSuppressedLeaveTextAndPoints) {
  const KvDbObjectId id = addOrdinate(pt(0, 0), pt(2, 3), pt(5, 8), true);
  override(id, [](KvDbDimVarSet& v) {
    v.dimse1 = 1;
    v.dimse2 = 1;
  });
  rebuild(id);
  const auto entities = blockEntities(id);
  EXPECT_TRUE(ofKind<KvDbLine>(entities).empty());
  EXPECT_EQ(ofKind<KvDbMText>(entities).size(), 1u);
  EXPECT_EQ(trailingPoints(entities).size(), 3u);
}

TEST_F(OrdinateDimBlock, AUserPlacedTextWithoutATextEntityKeepsItsLeaderEnd) {
  const KvDbObjectId id = addOrdinate(pt(0, 0), pt(2, 3), pt(5, 8), true);
  {
    const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    d->putDimensionText(KvString(u" "));
    d->putTextPosition(pt(9, 9));
    d->useSetTextPosition();
  }
  rebuild(id);
  const auto d = KvSmartPtr<KvDbOrdinateDimension>::queryFrom(id.openOrThrow().get());
  EXPECT_TRUE(near(d->fetchLeaderEndPoint(), pt(5, 8)));
  EXPECT_TRUE(ofKind<KvDbMText>(blockEntities(id)).empty());
}

// An inspection dimension holds its label, its measurement and its rate in one row along the
// measurement's direction, each text facing that way.
TEST_F(RadialDimBlock, InspectionTextsLineUpAlongTheMeasurement) {
  struct Case {
    bool diametric;
    KvGePoint3d a, b;
  };
  const Case cases[] = {{false, pt(0, 0), pt(10, 0)},
                        {false, pt(1, 1), pt(4, 5)},
                        {true, pt(10, 0), pt(-10, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(str(c.b));
    const KvDbObjectId id = c.diametric ? addDiametric(c.a, c.b) : addRadial(c.a, c.b);
    {
      const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
      const KvString app(u"ACAD_DSTYLE_DIMINSPECT");
      database->ensureRegApp(app);
      const KvResBufPtr head = KvResBuf::createWithString(1001, app);
      KvResBufPtr tail = head;
      for (const KvResBufPtr& item :
           {KvResBuf::createWithInt16(1070, 393), KvResBuf::createWithInt16(1070, 1),
            KvResBuf::createWithInt16(1070, 394), KvResBuf::createWithInt16(1070, 0x30),
            KvResBuf::createWithInt16(1070, 395), KvResBuf::createWithString(1000, u"LBL"),
            KvResBuf::createWithInt16(1070, 396), KvResBuf::createWithString(1000, u"RATE")}) {
        tail->linkNext(item.get());
        tail = item;
      }
      d->setXData(head.get());
    }
    rebuild(id);
    const auto texts = ofKind<KvDbMText>(blockEntities(id));
    ASSERT_EQ(texts.size(), 3u);
    KvSmartPtr<KvDbMText> measured, label, rate;
    for (const auto& t : texts) {
      const std::string contents = t->fetchContents().toAnsi();
      (contents == "LBL" ? label : contents == "RATE" ? rate : measured) = t;
    }
    ASSERT_TRUE(measured && label && rate);
    const KvGeVector3d along = measured->fetchDirection();
    for (const auto& t : {label, rate}) {
      EXPECT_NEAR(t->fetchDirection().cross(along).length(), 0.0, 1e-9);
      const KvGeVector3d offset = t->fetchLocation() - measured->fetchLocation();
      EXPECT_GT(offset.length(), 1e-6);
      EXPECT_NEAR(offset.cross(along).length(), 0.0, 1e-6);
    }
    // The label comes first along the direction, the rate after the measurement.
    EXPECT_LT((label->fetchLocation() - measured->fetchLocation()).dotProduct(along), 0.0);
    EXPECT_GT((rate->fetchLocation() - measured->fetchLocation()).dotProduct(along), 0.0);
  }
}

}  // namespace kvradialdimblocktest
