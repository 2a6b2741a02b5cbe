// Which parts an angular dimension's block holds: extension lines of two-line dimensions by where
// the arc meets the lines, and the dimension arc with both halves suppressed or the arrowheads
// outside.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "KvDbArc.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvangulardimblockpartstest {

namespace {

constexpr double kTol = 1e-9;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0); }

template <class T>
std::vector<KvSmartPtr<T>> ofKind(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  std::vector<KvSmartPtr<T>> out;
  for (const auto& e : entities)
    if (const auto t = KvSmartPtr<T>::queryFrom(e.get())) out.push_back(t);
  return out;
}

class AngularDimBlockParts : public KvRecomputeDimTest {
 protected:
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
  KvDbObjectId add3Point(const KvGePoint3d& arc) {
    const auto d = KvDb3PointAngularDimension::createInstance();
    d->putCenterPoint(pt(0, 0));
    d->putXLine1Point(pt(10, 0));
    d->putXLine2Point(pt(0, 10));
    d->putArcPoint(arc);
    return addToModelSpace(d.get());
  }
};

}  // namespace

// Arc ends inside both line segments need no extension lines; an arc end beyond the second
// line's start (seen from its end) gets extension line 1 from that start.
TEST_F(AngularDimBlockParts, TwoLineExtensionLinesByWhereTheArcMeetsTheLines) {
  const struct {
    const char* name;
    KvGePoint3d p13, p14, p15, p10, arc;
    size_t lines;
  } cases[] = {
      {"arc inside both segments", pt(0, 0), pt(10, 0), pt(0, 10), pt(0, 0), pt(3, 3), 0},
      {"arc beyond both starts", pt(0, 0), pt(2, 0), pt(0, 2), pt(0, 0), pt(6, 6), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add2Line(c.p13, c.p14, c.p15, c.p10, c.arc);
    override(id, [](KvDbDimVarSet& v) { v.dimexo = 0.0625; });
    rebuild(id);
    const auto lines = ofKind<KvDbLine>(blockEntities(id));
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines == 0) continue;
    // Each runs on from the line's far point (offset by DIMEXO) to the arc and beyond.
    const double r = std::sqrt(72.0);
    bool fromP15 = false, fromP14 = false;
    for (const auto& line : lines) {
      const KvGePoint3d s = line->fetchStartPoint(), e = line->fetchEndPoint();
      if (std::fabs(s.x) < kTol && std::fabs(s.y - (2 + 0.0625)) < kTol && e.y > r) fromP15 = true;
      if (std::fabs(s.y) < kTol && std::fabs(s.x - (2 + 0.0625)) < kTol && e.x > r) fromP14 = true;
    }
    EXPECT_TRUE(fromP15);
    EXPECT_TRUE(fromP14);
  }
}

// Both halves suppressed: no dimension arc, with the text inside or outside. Arrowheads outside
// without DIMTOFL: no arc between the extension lines; with DIMTOFL the whole arc.
TEST_F(AngularDimBlockParts, TheDimensionArcBySuppressionAndFit) {
  const struct {
    const char* name;
    KvGePoint3d arc;
    std::function<void(KvDbDimVarSet&)> change;
    bool wholeArc;
    size_t arcs;
  } cases[] = {
      {"both halves suppressed, text inside", pt(5, 5), [](auto& v) { v.dimsd1 = v.dimsd2 = 1; },
       false, 0},
      {"both halves suppressed, text outside", pt(0.1, 0.1),
       [](auto& v) {
         v.dimsd1 = v.dimsd2 = 1;
         v.dimtofl = 0;
       },
       false, 0},
      {"arrowheads outside, DIMTOFL off", pt(0.1, 0.1),
       [](auto& v) {
         v.dimtofl = 0;
         v.dimsoxd = 1;
       },
       false, 0},
      {"arrowheads outside, DIMTOFL on", pt(0.1, 0.1),
       [](auto& v) {
         v.dimtofl = 1;
         v.dimsoxd = 1;
       },
       true, 1},
  };
  const double quarter = std::acos(-1.0) / 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add3Point(c.arc);
    override(id, c.change);
    rebuild(id);
    // Arcs between the extension lines (outside arcs lie beyond them).
    std::vector<KvSmartPtr<KvDbArc>> arcs;
    for (const auto& arc : ofKind<KvDbArc>(blockEntities(id)))
      if (arc->fetchStartAngle() < quarter + kTol && arc->fetchEndAngle() < quarter + kTol)
        arcs.push_back(arc);
    EXPECT_EQ(arcs.size(), c.arcs);
    if (!c.wholeArc || arcs.empty()) continue;
    // From the start angle to the end angle: the quarter from +X to +Y.
    EXPECT_NEAR(arcs[0]->fetchStartAngle(), 0.0, kTol);
    EXPECT_NEAR(arcs[0]->fetchEndAngle(), quarter, kTol);
  }
}

}  // namespace kvangulardimblockpartstest
