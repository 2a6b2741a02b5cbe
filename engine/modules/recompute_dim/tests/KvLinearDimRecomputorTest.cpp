// The aligned and rotated recomputors: what they read of the dimension and measure, and the
// blocks they build without a text, with a text split at "\X", with both halves of the line
// suppressed, and with the arrowheads outside a text kept inside.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvAlignedDimRecomputor.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvlineardimrecomputortest {

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0); }

template <class T>
std::vector<KvSmartPtr<T>> ofKind(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  std::vector<KvSmartPtr<T>> out;
  for (const auto& e : entities)
    if (const auto t = KvSmartPtr<T>::queryFrom(e.get())) out.push_back(t);
  return out;
}

class LinearDimRecomputor : public KvRecomputeDimTest {
 protected:
  static void putText(KvDbObjectId id, const char16_t* text) {
    KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())
        ->putDimensionText(KvString(text));
  }
};

}  // namespace

// Coinciding points measure 0 and leave the dimension-line point alone; a rotation across the
// points' difference measures 0; a huge oblique angle is read as none, the rotated kind from a
// lower magnitude on.
TEST_F(LinearDimRecomputor, MeasuresAndReadsTheObliqueAngle) {
  const struct {
    const char* name;
    bool aligned;
    KvGePoint3d p1, p2;
    double rotation, oblique;
    double measurement, readOblique;
  } cases[] = {
      {"aligned, points together", true, pt(3, 3), pt(3, 3), 0.0, 0.0, 0.0, 0.0},
      {"rotated across the points", false, pt(0, 0), pt(10, 0), kPi / 2, 0.0, 0.0, 0.0},
      {"rotated along the points", false, pt(0, 0), pt(10, 0), 0.0, 0.0, 10.0, 0.0},
      {"aligned, oblique 2e10", true, pt(0, 0), pt(10, 0), 0.0, 2e10, 10.0, 2e10},
      {"rotated, oblique 2e10", false, pt(0, 0), pt(10, 0), 0.0, 2e10, 10.0, 0.0},
      {"aligned, oblique 2e17", true, pt(0, 0), pt(10, 0), 0.0, 2e17, 10.0, 0.0},
      {"rotated, oblique 2e17", false, pt(0, 0), pt(10, 0), 0.0, 2e17, 10.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id =
        c.aligned ? addAligned(c.p1, c.p2, pt(5, 7)) : addRotated(c.p1, c.p2, pt(5, 7), c.rotation);
    {
      const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
      if (c.aligned)
        KvDbAlignedDimension::cast(d.get())->putOblique(c.oblique);
      else
        KvDbRotatedDimension::cast(d.get())->putOblique(c.oblique);
    }
    const auto d = KvDbDimension::cast(id.openOrThrow().get());
    const KvDbDimStyleTableRecordPtr style = KvDbDimStyleTableRecord::createInstance();
    d->fetchEffectiveStyle(*style);
    KvAlignedDimRecomputor aligned;
    KvRotatedDimRecomputor rotated;
    KvAlignedDimRecomputor& r = c.aligned ? aligned : rotated;
    r.getDimParams(d.get(), nullptr);
    EXPECT_EQ(r.obliqueAngle, c.readOblique);
    r.preprocessDimPoints(*style);
    if (c.p1 == c.p2) EXPECT_EQ(r.dimLinePoint, pt(5, 7));
    r.computeMeasurement(*style);
    EXPECT_NEAR(r.measurement, c.measurement, kTol);
  }
}

// Each recomputor takes only its own kind, reading and writing alike.
TEST_F(LinearDimRecomputor, TakesOnlyItsOwnKindOfDimension) {
  const KvDbObjectId alignedId = addAligned(pt(0, 0), pt(10, 0), pt(5, 3));
  const KvDbObjectId rotatedId = addRotated(pt(0, 0), pt(10, 0), pt(5, 3), 0.0);
  const auto alignedDim = KvDbDimension::cast(alignedId.openOrThrow(KvDb::openForWriting).get());
  const auto rotatedDim = KvDbDimension::cast(rotatedId.openOrThrow(KvDb::openForWriting).get());
  auto raises = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const KvError& e) {
      return e.resultCode() == eNotThatKindOfClass;
    }
    return false;
  };
  KvAlignedDimRecomputor aligned;
  KvRotatedDimRecomputor rotated;
  EXPECT_TRUE(raises([&] { aligned.getDimParams(rotatedDim.get(), nullptr); }));
  EXPECT_TRUE(raises([&] { rotated.getDimParams(alignedDim.get(), nullptr); }));
  aligned.getDimParams(alignedDim.get(), nullptr);
  rotated.getDimParams(rotatedDim.get(), nullptr);
  EXPECT_TRUE(raises([&] { aligned.setDimParams(rotatedDim.get(), nullptr); }));
  EXPECT_TRUE(raises([&] { rotated.setDimParams(alignedDim.get(), nullptr); }));
  EXPECT_FALSE(raises([&] { aligned.setDimParams(alignedDim.get(), nullptr); }));
  EXPECT_FALSE(raises([&] { rotated.setDimParams(rotatedDim.get(), nullptr); }));
}

// A text of one space: no text at all, yet the lines, arrowheads and the three definition points
// (last, in the order first point, second point, dimension-line point).
TEST_F(LinearDimRecomputor, ABlockWithoutText) {
  const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(5, 3), 0.0);
  putText(id, u" ");
  rebuild(id);
  const auto entities = blockEntities(id);
  EXPECT_TRUE(ofKind<KvDbMText>(entities).empty());
  EXPECT_EQ(ofKind<KvDbSolid>(entities).size(), 2u);
  EXPECT_GE(ofKind<KvDbLine>(entities).size(), 3u);
  ASSERT_GE(entities.size(), 3u);
  const KvGePoint3d expected[] = {pt(0, 0), pt(10, 0), pt(10, 3)};
  for (int i = 0; i < 3; ++i) {
    const auto point = KvSmartPtr<KvDbPoint>::queryFrom(entities[entities.size() - 3 + i].get());
    ASSERT_TRUE(point) << i;
    EXPECT_TRUE(point->fetchPosition().isEqualTo(expected[i])) << i;
  }
}

// "\X" at the default position gives two texts: the main one above the line (DIMTAD 0 counts as
// 1 for it), the lower one with the DIMTOLJ prefix; a negative gap frames both with four lines
// and none of it frames the main text alone.
TEST_F(LinearDimRecomputor, ATextSplitAtTheLineMarker) {
  const struct {
    double gap;
    int16_t tolj;
    const char* lower;
  } cases[] = {{0.09, 1, "\\A1;34"}, {0.09, 0, "34"}, {-0.09, 0, "34"}};
  size_t unframedLines = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(5, 3), 0.0);
    putText(id, u"12\\X34");
    override(id, [&](KvDbDimVarSet& v) {
      v.dimtad = 0;
      v.dimgap = c.gap;
      v.dimtolj = c.tolj;
    });
    rebuild(id);
    const auto entities = blockEntities(id);
    const auto texts = ofKind<KvDbMText>(entities);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(std::string(texts[0]->fetchContents().toAnsi()), c.tolj ? "\\A1;12" : "12");
    EXPECT_EQ(std::string(texts[1]->fetchContents().toAnsi()), c.lower);
    EXPECT_GT(texts[0]->fetchLocation().y, 3.0);
    EXPECT_LT(texts[1]->fetchLocation().y, 3.0);
    const size_t lines = ofKind<KvDbLine>(entities).size();
    if (c.gap > 0)
      unframedLines = lines;
    else
      EXPECT_EQ(lines, unframedLines + 4);
  }
}

// Both halves suppressed with the text inside: no piece of the dimension line and, as a
// suppressed half takes its arrowhead with it, no arrowhead; DIMSOXD with the text kept inside
// and the arrowheads outside: no arrowheads.
TEST_F(LinearDimRecomputor, SuppressedHalvesAndOutsideArrowheads) {
  const struct {
    const char* name;
    KvGePoint3d p2;
    std::function<void(KvDbDimVarSet&)> change;
    size_t arrowheads;
    bool dimLine;
  } cases[] = {
      {"both halves suppressed", pt(10, 0), [](auto& v) { v.dimsd1 = v.dimsd2 = 1; }, 0, false},
      {"first half suppressed", pt(10, 0), [](auto& v) { v.dimsd1 = 1; }, 1, true},
      {"neither suppressed", pt(10, 0), [](auto&) {}, 2, true},
      {"DIMSOXD, text kept inside a short line", pt(0.3, 0),
       [](auto& v) {
         v.dimtix = 1;
         v.dimsoxd = 1;
       },
       0, false},
      {"text kept inside a short line", pt(0.3, 0), [](auto& v) { v.dimtix = 1; }, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addRotated(pt(0, 0), c.p2, pt(5, 3), 0.0);
    override(id, c.change);
    rebuild(id);
    const auto entities = blockEntities(id);
    EXPECT_EQ(ofKind<KvDbSolid>(entities).size(), c.arrowheads);
    bool alongTheLine = false;
    for (const auto& line : ofKind<KvDbLine>(entities))
      if (std::fabs(line->fetchStartPoint().y - 3.0) < kTol &&
          std::fabs(line->fetchEndPoint().y - 3.0) < kTol)
        alongTheLine = true;
    if (c.p2.x > 1) EXPECT_EQ(alongTheLine, c.dimLine);
  }
}

}  // namespace kvlineardimrecomputortest
