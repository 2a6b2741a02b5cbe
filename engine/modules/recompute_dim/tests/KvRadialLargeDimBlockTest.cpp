// What a jogged radius keeps with DIMSD2 and a flipped arrowhead, and how DIMTAD moves its text
// off the chord-side segment.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvradiallargedimblocktest {

namespace {

constexpr double kTol = 1e-9;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

template <class T>
size_t countOf(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  size_t n = 0;
  for (const auto& e : entities)
    if (KvSmartPtr<T>::queryFrom(e.get())) ++n;
  return n;
}

class RadialLargeDimBlock : public KvRecomputeDimTest {
 protected:
  // Centre (0, 0), chord point (10, 0), displayed centre (2, -3), jog through (5, -1.5).
  KvDbObjectId addJogged(bool flipped) {
    const auto d = KvDbRadialDimensionLarge::createInstance();
    d->putCenter(pt(0, 0));
    d->putChordPoint(pt(10, 0));
    d->putOverrideCenter(pt(2, -3));
    d->putJogPoint(pt(5, -1.5));
    d->putArrowFirstFlipped(flipped);
    return addToModelSpace(d.get());
  }
};

}  // namespace

// DIMSD2 takes the dimension line, the stub and the arrowhead, not the text or the definition
// points; a flipped arrowhead gets a stub one arrow length beyond it, unless DIMASZ is 0.
TEST_F(RadialLargeDimBlock, SuppressionAndTheStubOfAFlippedArrowhead) {
  const struct {
    const char* name;
    bool flipped;
    std::function<void(KvDbDimVarSet&)> change;
    size_t lines, arrowheads;
    bool stub;
  } cases[] = {
      {"plain", false, [](auto&) {}, 3, 1, false},
      {"flipped", true, [](auto&) {}, 4, 1, true},
      {"flipped, no arrow size", true, [](auto& v) { v.dimasz = 0; }, 3, 0, false},
      {"DIMSD2", true, [](auto& v) { v.dimsd2 = 1; }, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addJogged(c.flipped);
    override(id, [&](KvDbDimVarSet& v) {
      v.dimtad = 1;
      v.dimtih = 0;
      v.dimgap = 0.09;
      c.change(v);
    });
    rebuild(id);
    const auto entities = blockEntities(id);
    EXPECT_EQ(countOf<KvDbLine>(entities), c.lines);
    EXPECT_EQ(countOf<KvDbSolid>(entities), c.arrowheads);
    EXPECT_EQ(countOf<KvDbMText>(entities), 1u);
    EXPECT_EQ(countOf<KvDbPoint>(entities), 3u);
    bool stub = false;
    const double a = 0.18;
    for (const auto& e : entities)
      if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(e.get()))
        if (line->fetchStartPoint().distanceTo(pt(10 + a, 0)) < kTol &&
            line->fetchEndPoint().distanceTo(pt(10 + 2 * a, 0)) < kTol)
          stub = true;
    EXPECT_EQ(stub, c.stub);
  }
}

// At its default place with DIMTAD 0 a text along the line sits on the chord-side segment and
// cuts it; with DIMTAD 1 it moves up by half its height and the gap and the segment stays whole.
TEST_F(RadialLargeDimBlock, DimtadMovesTheTextOffTheSegment) {
  for (const int16_t tad : {0, 1}) {
    SCOPED_TRACE(tad);
    const KvDbObjectId id = addJogged(false);
    override(id, [&](KvDbDimVarSet& v) {
      v.dimtad = tad;
      v.dimtih = 0;
      v.dimgap = 0.09;
      v.dimtxt = 0.18;
    });
    rebuild(id);
    const auto entities = blockEntities(id);
    KvSmartPtr<KvDbMText> text;
    size_t onChordLine = 0;
    for (const auto& e : entities) {
      if (const auto t = KvSmartPtr<KvDbMText>::queryFrom(e.get())) text = t;
      if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(e.get()))
        if (std::fabs(line->fetchStartPoint().y) < kTol &&
            std::fabs(line->fetchEndPoint().y) < kTol)
          ++onChordLine;
    }
    ASSERT_TRUE(text);
    EXPECT_EQ(onChordLine, tad == 0 ? 2u : 1u);
    if (tad == 0) {
      EXPECT_NEAR(text->fetchLocation().y, 0.0, kTol);
    } else {
      EXPECT_GT(text->fetchLocation().y, 0.09);
    }
  }
}

}  // namespace kvradiallargedimblocktest
