#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvAuditInfo.h"
#include "KvCodePageTable.h"
#include "KvCollectingAudit.h"
#include "KvDbFileType.h"
#include "KvDbObjectImpl.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSymbolTable.h"
#include "KvDbTestFilers.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbTextTestSupport.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvFallbackFont.h"
#include "KvFallbackMeasurerScope.h"
#include "KvFont.h"
#include "KvFontDescriptor.h"
#include "KvGeExtents3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiTextMeasurer.h"
#include "KvGiTextStyle.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbtexttest {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

void expectPoint(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

using Text = KvDbTextTest;

TEST_F(Text, NewTextHasUnitWidthWorldNormalAndEverythingElseZero) {
  const KvDbTextPtr t = KvDbText::createInstance();
  EXPECT_EQ(t->fetchWidthFactor(), 1.0);
  EXPECT_EQ(t->fetchNormal().z, 1.0);
  EXPECT_EQ(t->fetchNormal().x, 0.0);
  EXPECT_EQ(t->fetchHeight(), 0.0);
  EXPECT_EQ(t->fetchRotation(), 0.0);
  EXPECT_EQ(t->fetchOblique(), 0.0);
  EXPECT_EQ(t->fetchThickness(), 0.0);
  EXPECT_EQ(t->fetchHorizontalMode(), 0);
  EXPECT_EQ(t->fetchVerticalMode(), 0);
  EXPECT_EQ(t->fetchGenerationFlags(), 0);
  EXPECT_TRUE(t->fetchTextString().isEmpty());
  expectPoint(t->fetchPosition(), KvGePoint3d::kOrigin);
  expectPoint(t->fetchAlignmentPoint(), KvGePoint3d::kOrigin);
}

TEST_F(Text, ObliqueAngleIsReducedAndLimitedTo85Degrees) {
  const struct {
    double given;
    bool accepted;
    double stored;
  } cases[] = {
      {2 * kPi + 0.1, true, 0.1},         {355 * kDegree, true, -5 * kDegree},
      {85 * kDegree, true, 85 * kDegree}, {-85 * kDegree, true, -85 * kDegree},
      {86 * kDegree, false, 0.0},         {kPi, false, 0.0},
      {-86 * kDegree, false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const KvDbTextPtr t = KvDbText::createInstance();
    if (c.accepted) {
      t->putOblique(c.given);
      EXPECT_NEAR(t->fetchOblique(), c.stored, 1e-12);
    } else {
      EXPECT_EQ(errorRaisedBy([&] { t->putOblique(c.given); }), eInvalidInput);
      EXPECT_EQ(t->fetchOblique(), 0.0);
    }
  }
}

TEST_F(Text, SettersRefuseWhatATextCannotHold) {
  const KvDbTextPtr t = KvDbText::createInstance();
  t->putHeight(2.5);
  EXPECT_EQ(errorRaisedBy([&] { t->putHeight(0.0); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { t->putHeight(-1.0); }), eInvalidInput);
  EXPECT_EQ(t->fetchHeight(), 2.5);
  EXPECT_EQ(errorRaisedBy([&] { t->putNormal(KvGeVector3d(0, 0, 0)); }), eInvalidInput);
  t->putRotation(2e16);
  EXPECT_EQ(t->fetchRotation(), 0.0);
  t->putNormal(KvGeVector3d(0, 0, 3));
  EXPECT_EQ(t->fetchNormal().z, 1.0);
  EXPECT_EQ(t->fetchNormal().x, 0.0);
}

TEST_F(Text, TextStringDecodesCharacterEscapesAndKeepsPercentCodes) {
  const struct {
    const KvChar* given;
    const KvChar* stored;
  } cases[] = {
      {u"A\\U+00B0B", u"A\u00B0B"},
      {u"%%d and %%c", u"%%d and %%c"},
      {u"plain", u"plain"},
  };
  for (const auto& c : cases) {
    const KvDbTextPtr t = KvDbText::createInstance();
    t->putTextString(KvString(c.given));
    EXPECT_EQ(t->fetchTextString(), KvString(c.stored));
  }
}

TEST_F(Text, PointsAreWorldPointsKeptInTheObjectCoordinateSystem) {
  const KvDbTextPtr t = KvDbText::createInstance();
  const KvGeVector3d normal(0.0, 0.6, 0.8);
  t->putNormal(normal);
  const KvGePoint3d world(1, 2, 3);
  t->putPosition(world);
  expectPoint(t->fetchPosition(), world);
  // The elevation is the OCS z of the position; the alignment point shares it.
  KvGePoint3d ocs = world;
  ocs.applyMatrix(KvGeMatrix3d::wcsToOcsMatrix(normal));
  EXPECT_NEAR(t->textImpl()->elevation_, ocs.z, 1e-12);
  EXPECT_NEAR(t->textImpl()->position_.x, ocs.x, 1e-12);
}

TEST_F(Text, DatabaseDefaultsGiveStyleAndTextSize) {
  // The style first: a new current style brings its own last height as TEXTSIZE.
  database->assignTEXTSTYLE(notes);
  database->assignTEXTSIZE(3.5);
  const KvDbTextPtr t = KvDbText::createInstance();
  ASSERT_EQ(t->applyDatabaseDefaults(database.get()), eOk);
  EXPECT_EQ(t->fetchTextStyle(), notes);
  EXPECT_EQ(t->fetchHeight(), 3.5);
}

TEST_F(Text, NullStyleReadsAsTheFirstTextStyle) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  open<KvDbText>(id, KvDb::openForWriting)->textImpl()->textStyleId_ = KvDbObjectId();
  EXPECT_EQ(open<KvDbText>(id)->fetchTextStyle(), standard);
  EXPECT_EQ(open<KvDbText>(id)->textImpl()->textStyleId_, standard) << "the first style is kept";
  // A text outside a drawing joins the drawing of the style it is given.
  const KvDbTextPtr loose = KvDbText::createInstance();
  ASSERT_EQ(loose->textImpl()->database_, nullptr);
  loose->putTextStyle(notes);
  EXPECT_EQ(loose->textImpl()->database_, database.get());
}

// Alignment of an empty string: what depends only on the alignment point, the height and the
// rotation is computed; measured modes find an empty box and no font descent.
TEST_F(Text, AdjustAlignmentPlacesLeftTextsFromTheAlignmentPoint) {
  const struct {
    uint8_t h, v;
    double rotation;
    bool mirroredY;
    KvGePoint3d expected;
  } cases[] = {
      {0, 2, 0.0, false, {10, 19, 0}},      // middle left: half the height below
      {0, 3, 0.0, false, {10, 18, 0}},      // top left: the height below
      {0, 3, kPi / 2, false, {12, 20, 0}},  // turned a quarter: the offset turns too
      {0, 3, 0.0, true, {10, 22, 0}},       // upside down: the offset flips
      {0, 1, 0.0, false, {10, 20, 0}},      // bottom: no font, no descent
      {1, 0, 0.0, false, {10, 20, 0}},      // centred: an empty box has no width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + "/" + std::to_string(c.v));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putHeight(2.0);
    t->putRotation(c.rotation);
    t->putMirroredInY(c.mirroredY);
    t->putHorizontalMode(c.h);
    t->putVerticalMode(c.v);
    t->putPosition(KvGePoint3d(-5, -5, 0));
    t->putAlignmentPoint(KvGePoint3d(10, 20, 0));
    t->adjustAlignment();
    expectPoint(t->fetchPosition(), c.expected);
  }
}

// Font services that give a style of the font file "true.ttf" a TrueType font and every other a
// shape font.
class FileKindFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase*) override {
    class Font : public KvFont {
     public:
      explicit Font(bool shape) : shape_(shape) {}
      bool isShxFont() const override { return shape_; }

     private:
      bool shape_;
    };
    const bool shape = style.fontFileName().compareCodeUnits(KvString(u"true.ttf")) != 0;
    style.assignFont(KvSmartPtr<KvFont>(new KvRxObjectImpl<Font>(shape), kvAdopt));
  }
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return {}; }
};

// One box for every text: ink from 0.1 to 1.8 above the baseline up to 1, the pen ending at 3.
class OneBoxMeasurer : public KvGiTextMeasurer {
 public:
  void textBox(const KvGiTextStyle&, const KvChar*, int32_t, uint32_t, KvGePoint3d& low,
               KvGePoint3d& high, KvGePoint3d* end) const override {
    low = KvGePoint3d(0.1, 0.0, 0.0);
    high = KvGePoint3d(1.8, 1.0, 0.0);
    if (end) *end = KvGePoint3d(3.0, 0.0, 0.0);
  }
};

// A shape font places a centred, right, aligned or fit text by its glyph box unless the text
// ends in a blank, which only the advance holds; a TrueType font always by the advance.
TEST_F(Text, ShapeFontTextsAlignByTheirInkUnlessTheyEndInABlank) {
  kvgiProvideTextMeasurer(KvRxObjectImpl<OneBoxMeasurer>::createObject().get());
  struct Withdraw {
    ~Withdraw() {
      kvgiWithdrawTextMeasurer();
      kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
    }
  } withdraw;
  const struct {
    const char* what;
    bool shape;
    const char16_t* string;
    uint8_t h;
    double x;       // of the position, the alignment point at x 10 (aligned, fit: 3.6)
    double height;  // aligned: the height found
    double width;   // fit: the width factor found
  } cases[] = {
      {"shape, right", true, u"ab", 2, 10 - 1.8, 0, 0},
      {"shape, right, blank", true, u"ab ", 2, 10 - 3.0, 0, 0},
      {"TrueType, right", false, u"ab", 2, 10 - 3.0, 0, 0},
      {"shape, centre", true, u"ab", 1, 10 - 0.95, 0, 0},
      {"shape, centre, blank", true, u"ab ", 1, 10 - 1.5, 0, 0},
      {"TrueType, centre", false, u"ab", 1, 10 - 1.5, 0, 0},
      {"shape, aligned", true, u"ab", 3, 0, 2.0, 0},
      {"shape, aligned, blank", true, u"ab ", 3, 0, 1.2, 0},
      {"TrueType, aligned", false, u"ab", 3, 0, 1.2, 0},
      {"shape, fit", true, u"ab", 5, 0, 0, 2.0},
      {"TrueType, fit", false, u"ab", 5, 0, 0, 1.2},
  };
  kvrxRootDictionary()->store(kvrxFontServicesName(),
                              KvRxObjectImpl<FileKindFontServices>::createObject().get());
  open<KvDbTextStyleTableRecord>(notes, KvDb::openForWriting)->putFileName(KvString(u"true.ttf"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextStyle(c.shape ? standard : notes);
    t->putHeight(1.0);
    t->putTextString(KvString(c.string));
    t->putHorizontalMode(c.h);
    const bool stretched = c.h == 3 || c.h == 5;
    t->putPosition(KvGePoint3d(stretched ? 0 : -5, 0, 0));
    t->putAlignmentPoint(KvGePoint3d(stretched ? 3.6 : 10, 0, 0));
    t->adjustAlignment();
    if (c.h == 3)
      EXPECT_NEAR(t->fetchHeight(), c.height, 1e-12);
    else if (c.h == 5)
      EXPECT_NEAR(t->fetchWidthFactor(), c.width, 1e-12);
    else
      EXPECT_NEAR(t->fetchPosition().x, c.x, 1e-12);
  }
}

// Measured alignment: the string's box in the fallback font places centred, right and middle
// texts, and gives aligned texts their height and fit texts their width factor.
TEST_F(Text, AdjustAlignmentMeasuresTheString) {
  const KvFallbackMeasurerScope measurer;
  const KvString string(u"Abcd");
  const auto box = [&](double height, double widthFactor) {
    KvGiTextStyle style;
    style.assignTextHeight(height);
    style.assignWidthFactor(widthFactor);
    KvGePoint3d low, high, end;
    KvFallbackFont::textBox(style, string.c_str(), string.length(), low, high, &end);
    return std::array<KvGePoint3d, 3>{low, high, end};
  };
  const auto atTwo = box(2.0, 1.0);
  ASSERT_GT(atTwo[2].x, 0.0) << "the fallback font measures";
  const double advance = atTwo[2].x;
  const double middle = -(atTwo[1].y - atTwo[0].y) / 2.0;
  const struct {
    uint8_t h, v;
    double rotation;
    KvGePoint3d expected;
  } cases[] = {
      {1, 0, 0.0, {10 - advance / 2, 20, 0}},
      {2, 0, 0.0, {10 - advance, 20, 0}},
      {2, 3, 0.0, {10 - advance, 18, 0}},
      {1, 2, 0.0, {10 - advance / 2, 19, 0}},
      {2, 0, kPi / 2, {10, 20 - advance, 0}},
      {4, 0, 0.0, {10 - advance / 2, 20 + (atTwo[0].y < -1e-10
                                              ? -(atTwo[1].y + atTwo[0].y) / 2.0
                                              : middle), 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + "/" + std::to_string(c.v));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextString(string);
    t->putHeight(2.0);
    t->putRotation(c.rotation);
    t->putHorizontalMode(c.h);
    t->putVerticalMode(c.v);
    t->putPosition(KvGePoint3d(-5, -5, 0));
    t->putAlignmentPoint(KvGePoint3d(10, 20, 0));
    t->adjustAlignment();
    expectPoint(t->fetchPosition(), c.expected);
  }
  // Aligned: the string fills the distance between the points at width factor 1.
  const KvDbObjectId aligned = add(KvDbText::createInstance().get());
  {
    const KvDbTextPtr t = open<KvDbText>(aligned, KvDb::openForWriting);
    t->putTextString(string);
    t->putHeight(2.0);
    t->putHorizontalMode(KvDbTextMode::kAligned);
    t->putPosition(KvGePoint3d(0, 0, 0));
    t->putAlignmentPoint(KvGePoint3d(0, 12, 0));
    t->adjustAlignment();
    EXPECT_NEAR(t->fetchRotation(), kPi / 2, 1e-12);
    EXPECT_NEAR(t->fetchHeight(), 12.0 / box(1.0, 1.0)[2].x, 1e-9);
    EXPECT_EQ(t->fetchWidthFactor(), 1.0);
    expectPoint(t->fetchPosition(), KvGePoint3d(0, 0, 0));
  }
  // Fit: the height stays and the width factor stretches the string between the points.
  const KvDbObjectId fit = add(KvDbText::createInstance().get());
  {
    const KvDbTextPtr t = open<KvDbText>(fit, KvDb::openForWriting);
    t->putTextString(string);
    t->putHeight(2.0);
    t->putHorizontalMode(KvDbTextMode::kFit);
    t->putPosition(KvGePoint3d(1, 1, 0));
    t->putAlignmentPoint(KvGePoint3d(-11, 1, 0));
    t->adjustAlignment();
    EXPECT_NEAR(t->fetchRotation(), kPi, 1e-12);
    EXPECT_EQ(t->fetchHeight(), 2.0);
    EXPECT_NEAR(t->fetchWidthFactor(), 12.0 / advance, 1e-9);
  }
}

TEST_F(Text, BoundingPointsAreTheMeasuredBoxCornersTurnedWithTheText) {
  const KvFallbackMeasurerScope measurer;
  const double advance = 3 * 0.6 * 2.0;  // three characters of the fallback font at height 2
  const struct {
    double rotation;
    bool mirroredX;
    KvGePoint3d expected[4];
  } cases[] = {
      {0.0, false, {{1, 4, 0}, {1 + advance, 4, 0}, {1, 2, 0}, {1 + advance, 2, 0}}},
      {kPi / 2, false, {{-1, 2, 0}, {-1, 2 + advance, 0}, {1, 2, 0}, {1, 2 + advance, 0}}},
      {0.0, true, {{1, 4, 0}, {1 - advance, 4, 0}, {1, 2, 0}, {1 - advance, 2, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextString(KvString(u"abc"));
    t->putHeight(2.0);
    t->putRotation(c.rotation);
    t->putMirroredInX(c.mirroredX);
    t->putPosition(KvGePoint3d(1, 2, 0));
    KvArray<KvGePoint3d> points;
    t->fetchBoundingPoints(points);
    ASSERT_EQ(points.length(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      expectPoint(points[i], c.expected[i]);
    }
  }
}

TEST_F(Text, TransformedCopyFlipsTheCopyUpsideDownInAMirror) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  {
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextString(KvString(u"abc"));
    t->putHeight(2.0);
    t->putPosition(KvGePoint3d(3, 4, 0));
  }
  KvGeMatrix3d mirror;
  mirror.entry[1][1] = -1.0;  // about the x axis
  KvSmartPtr<KvDbEntity> copy;
  ASSERT_EQ(open<KvDbText>(id)->transformedCopy(mirror, copy), eOk);
  const KvDbTextPtr mirrored = KvDbText::cast(copy.get());
  ASSERT_NE(mirrored.get(), nullptr);
  EXPECT_TRUE(mirrored->isMirroredInY());
  EXPECT_FALSE(mirrored->isMirroredInX());
  expectPoint(mirrored->fetchPosition(), KvGePoint3d(3, -4, 0));
  EXPECT_FALSE(open<KvDbText>(id)->isMirroredInY()) << "the original stays";
  KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, 0));
  ASSERT_EQ(open<KvDbText>(id)->transformedCopy(moved, copy), eOk);
  EXPECT_FALSE(KvDbText::cast(copy.get())->isMirroredInY());
  expectPoint(KvDbText::cast(copy.get())->fetchPosition(), KvGePoint3d(4, 5, 0));
}

TEST_F(Text, BaselineLeftTextKeepsItsPositionAndMovesTheAlignmentPointToTheOrigin) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putPosition(KvGePoint3d(4, 5, 6));
  t->putAlignmentPoint(KvGePoint3d(7, 8, 6));
  t->adjustAlignment();
  expectPoint(t->fetchPosition(), KvGePoint3d(4, 5, 6));
  expectPoint(t->fetchAlignmentPoint(), KvGePoint3d(0, 0, 6));
}

TEST_F(Text, AlignedTextTakesItsDirectionFromItsTwoPoints) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putHeight(1.5);
  t->putHorizontalMode(KvDbTextMode::kAligned);
  t->putPosition(KvGePoint3d(1, 1, 0));
  t->putAlignmentPoint(KvGePoint3d(1, 5, 0));
  t->adjustAlignment();
  EXPECT_NEAR(t->fetchRotation(), kPi / 2, 1e-12);
  EXPECT_EQ(t->fetchHeight(), 1.5);
  // Coinciding points: rotation 0, width factor 1, height kept.
  t->putWidthFactor(0.5);
  t->putHorizontalMode(KvDbTextMode::kFit);
  t->putAlignmentPoint(KvGePoint3d(1, 1, 0));
  t->adjustAlignment();
  EXPECT_EQ(t->fetchRotation(), 0.0);
  EXPECT_EQ(t->fetchWidthFactor(), 1.0);
  EXPECT_EQ(t->fetchHeight(), 1.5);
}

// A vertical style stacks the characters downwards: centred and right texts are placed by the
// string's height, aligned texts take their direction from the y axis, left and fit texts stand
// at the alignment point.
TEST_F(Text, VerticalStyleAlignsAlongTheColumnOfCharacters) {
  const KvFallbackMeasurerScope measurer;
  open<KvDbTextStyleTableRecord>(notes, KvDb::openForWriting)->putVertical(true);
  const KvString string(u"Abcd");
  const auto box = [&](double height) {
    // Measured as the text measures: without font services, the default style standing up.
    KvGiTextStyle style;
    try {
      KvDbTextStyleTableRecord::fillGiTextStyle(open<KvDbTextStyleTableRecord>(notes).get(),
                                                style);
    } catch (const KvError&) {
      style = KvGiTextStyle();
      style.assignVertical(true);
    }
    EXPECT_TRUE(style.isVertical());
    style.assignSlantAngle(0.0);
    style.assignTextHeight(height);
    style.assignWidthFactor(1.0);
    KvGiContextForDbDatabase context;
    context.attachDatabase(database.get(), false);
    std::array<KvGePoint3d, 3> b;
    context.textBox(style, string.c_str(), string.length(), 0, b[0], b[1], &b[2]);
    return b;
  };
  const auto atTwo = box(2.0);
  const auto atOne = box(1.0);
  ASSERT_GT(atOne[1].y - atOne[0].y, 1e-6) << "the fallback font measures";
  const struct {
    uint8_t h, v;
    KvGePoint3d position, alignment;
    KvGePoint3d expectedPosition, expectedAlignment;
    double expectedRotation, expectedHeight;
  } cases[] = {
      // left, baseline: the alignment point goes to the origin, the position stays
      {0, 0, {-5, -5, 0}, {10, 20, 0}, {-5, -5, 0}, {0, 0, 0}, 0.0, 2.0},
      // left, middle: the text stands at the alignment point
      {0, 2, {-5, -5, 0}, {10, 20, 0}, {10, 20, 0}, {10, 20, 0}, 0.0, 2.0},
      // centre and middle: half the column above the point
      {1, 0, {-5, -5, 0}, {10, 20, 0},
       {10, 20 - (atTwo[0].y + atTwo[1].y) / 2, 0}, {10, 20, 0}, 0.0, 2.0},
      {4, 0, {-5, -5, 0}, {10, 20, 0},
       {10, 20 - (atTwo[0].y + atTwo[1].y) / 2, 0}, {10, 20, 0}, 0.0, 2.0},
      // right: the whole column above the point
      {2, 0, {-5, -5, 0}, {10, 20, 0},
       {10, 20 - (atTwo[0].y + atTwo[1].y), 0}, {10, 20, 0}, 0.0, 2.0},
      // fit: at the alignment point
      {5, 0, {-5, -5, 0}, {10, 20, 0}, {10, 20, 0}, {10, 20, 0}, 0.0, 2.0},
      // aligned downwards from the position: turned half a turn from the y axis, the column's
      // height fills the distance, the position stays
      {3, 0, {10, 0, 0}, {10, 20, 0}, {10, 0, 0}, {10, 20, 0}, kPi,
       20.0 / (atOne[1].y - atOne[0].y)},
      // aligned with both points at one place: unturned, the column ends at the old point
      {3, 0, {10, 20, 0}, {10, 20, 0}, {10, 20, 0},
       {10, 20 + (atTwo[0].y + atTwo[1].y), 0}, 0.0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + "/" + std::to_string(c.v) + " at " +
                 std::to_string(c.position.y));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextStyle(notes);
    t->putTextString(string);
    t->putHeight(2.0);
    t->putWidthFactor(0.5);
    t->putHorizontalMode(c.h);
    t->putVerticalMode(c.v);
    t->putPosition(c.position);
    t->putAlignmentPoint(c.alignment);
    t->adjustAlignment();
    expectPoint(t->fetchPosition(), c.expectedPosition);
    expectPoint(t->fetchAlignmentPoint(), c.expectedAlignment);
    EXPECT_NEAR(t->fetchRotation(), c.expectedRotation, 1e-12);
    EXPECT_NEAR(t->fetchHeight(), c.expectedHeight, 1e-9);
    EXPECT_EQ(t->fetchWidthFactor(), c.h == KvDbTextMode::kAligned && c.position.y == 0.0 ? 1.0 : 0.5);
  }
}

// A text keeps the alignment it had under its style's metrics; when the style's metrics change,
// the next drawing aligns it again without counting the text as changed.
TEST_F(Text, DrawingAlignsTheTextAgainWhenItsStylesMetricsChanged) {
  const KvFallbackMeasurerScope measurer;
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  {
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextStyle(notes);
    t->putTextString(KvString(u"Abcd"));
    t->putHeight(2.0);
    t->putHorizontalMode(KvDbTextMode::kRight);
    t->putAlignmentPoint(KvGePoint3d(10, 20, 0));
  }
  const KvGePoint3d before = open<KvDbText>(id)->fetchPosition();
  ASSERT_LT(before.x, 10.0 - 1e-6) << "a right text stands left of its point";
  {
    // Unchanged metrics: drawing leaves the text where it is.
    const KvDbTextPtr t = open<KvDbText>(id);
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(t->drawWorld(&draw));
    expectPoint(t->fetchPosition(), before);
  }
  open<KvDbTextStyleTableRecord>(notes, KvDb::openForWriting)->putVertical(true);
  const KvDbTextPtr t = open<KvDbText>(id);
  KvRecordingWorldDraw draw(0);
  ASSERT_TRUE(t->drawWorld(&draw));
  // Now a column: the right text stands above its point, not left of it.
  EXPECT_NEAR(t->fetchPosition().x, 10.0, 1e-9);
  EXPECT_GT(t->fetchPosition().y, 20.0 + 1e-6);
  EXPECT_FALSE(t->isOpenForWrite());
  EXPECT_FALSE(t->isChanged());
}

TEST_F(Text, AdjustAlignmentOutsideADatabaseRaisesNoDatabase) {
  const KvDbTextPtr t = KvDbText::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { t->adjustAlignment(); }), eNoDatabase);
}

TEST_F(Text, TransformMovesTurnsAndScalesTheText) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putHeight(2.0);
  t->putWidthFactor(0.8);
  t->putOblique(10 * kDegree);
  t->putPosition(KvGePoint3d(1, 0, 0));
  KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 0, 1));
  m = KvGeMatrix3d::scaleMatrix(KvGeScale3d(3, 3, 3)) * m;
  ASSERT_EQ(t->transformBy(m), eOk);
  expectPoint(t->fetchPosition(), KvGePoint3d(0, 3, 0));
  EXPECT_NEAR(t->fetchRotation(), kPi / 2, 1e-12);
  EXPECT_NEAR(t->fetchHeight(), 6.0, 1e-12);
  EXPECT_NEAR(t->fetchWidthFactor(), 0.8, 1e-12);
  EXPECT_NEAR(t->fetchOblique(), 10 * kDegree, 1e-12);
}

TEST_F(Text, TransformRefusesNonUniformMatricesAndChangesNothing) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putPosition(KvGePoint3d(1, 2, 0));
  EXPECT_EQ(t->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))),
            eCannotScaleNonUniformly);
  expectPoint(t->fetchPosition(), KvGePoint3d(1, 2, 0));
}

TEST_F(Text, MirrorWithMirrtextOnMakesTheTextReadBackwards) {
  database->assignMIRRTEXT(true);
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putHeight(1.0);
  t->putTextString(KvString(u"ABC"));
  t->putPosition(KvGePoint3d(2, 1, 0));
  const KvGeMatrix3d mirror = KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1));
  ASSERT_EQ(t->transformBy(mirror), eOk);
  EXPECT_TRUE(t->isMirroredInX());
  EXPECT_NEAR(t->fetchRotation(), 0.0, 1e-12);
  expectPoint(t->fetchPosition(), KvGePoint3d(-2, 1, 0));
  EXPECT_NEAR(t->fetchHeight(), 1.0, 1e-12);
}

// With MIRRTEXT off a mirrored text keeps reading forwards and is moved so that its box covers
// the mirror image of the box it had: the corners before, mirrored, span the same extent as the
// corners after. Right texts keep their alignment point at the right end of the mirrored box,
// centred ones at the mirrored centre.
TEST_F(Text, MirrorWithMirrtextOffKeepsTheTextReadableOverTheMirroredExtent) {
  database->assignMIRRTEXT(false);
  const KvFallbackMeasurerScope measurer;
  const KvString string(u"ABC");
  KvGiTextStyle style;
  style.assignTextHeight(1.0);
  KvGePoint3d low, high, end;
  KvFallbackFont::textBox(style, string.c_str(), string.length(), low, high, &end);
  const double width = high.x - low.x;
  ASSERT_GT(width, 0.0);
  const KvGeMatrix3d acrossY = KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1));
  const KvGeMatrix3d acrossX = KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, -1, 1));
  const struct {
    const char* what;
    uint8_t h;
    double rotation;
    const KvGeMatrix3d* mirror;
    double rotationAfter;
  } cases[] = {
      {"left across the y axis", 0, 0.0, &acrossY, 0.0},
      {"left across the x axis", 0, 0.0, &acrossX, 0.0},
      {"left upright across the y axis", 0, kPi / 2, &acrossY, kPi / 2},
      {"centred across the y axis", 1, 0.0, &acrossY, 0.0},
      {"right across the y axis", 2, 0.0, &acrossY, 0.0},
  };
  const auto extentOf = [](const KvArray<KvGePoint3d>& points, const KvGeMatrix3d& by) {
    KvGeExtents3d extents;
    for (int32_t i = 0; i < points.length(); ++i) extents.include(KvGePoint3d(points[i]).applyMatrix(by));
    return extents;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putHeight(1.0);
    t->putTextString(string);
    t->putRotation(c.rotation);
    t->putHorizontalMode(c.h);
    t->putPosition(KvGePoint3d(2, 1, 0));
    t->putAlignmentPoint(KvGePoint3d(2 + (c.h == 2 ? width : c.h == 1 ? width / 2 : 0.0), 1, 0));
    KvArray<KvGePoint3d> before, after;
    t->fetchBoundingPoints(before);
    const KvGePoint3d alignment = t->fetchAlignmentPoint();
    ASSERT_EQ(t->transformBy(*c.mirror), eOk);
    EXPECT_FALSE(t->isMirroredInX());
    EXPECT_FALSE(t->isMirroredInY());
    EXPECT_NEAR(t->fetchRotation(), c.rotationAfter, 1e-12);
    t->fetchBoundingPoints(after);
    const KvGeExtents3d mirrored = extentOf(before, *c.mirror);
    const KvGeExtents3d moved = extentOf(after, KvGeMatrix3d());
    expectPoint(moved.minPoint, mirrored.minPoint);
    expectPoint(moved.maxPoint, mirrored.maxPoint);
    const KvGePoint3d image = KvGePoint3d(alignment).applyMatrix(*c.mirror);
    if (c.h == 1) expectPoint(t->fetchAlignmentPoint(), image);
    if (c.h == 2) expectPoint(t->fetchAlignmentPoint(), image + KvGeVector3d(width, 0, 0));
  }
  // The edge case in numbers: the mirrored insertion point less the width.
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putHeight(1.0);
  t->putTextString(string);
  t->putPosition(KvGePoint3d(2, 1, 0));
  ASSERT_EQ(t->transformBy(acrossY), eOk);
  expectPoint(t->fetchPosition(), KvGePoint3d(-2 - width, 1, 0));
}

// After a DWG read up to 2004 a style with a big font re-reads the string in the big font's
// code page: the file's bytes were decoded in the drawing's code page. Later versions and DXF
// files hold characters, and a code page 38 big font in a code page 40 drawing reads as it is.
TEST_F(Text, LoadRereadsTheStringInTheBigFontsCodePage) {
  const char bytes[] = "\xC4\xE3";
  const KvString asRead(KvAnsiString(bytes, 2, KvCodePage(30)));
  const KvString asBigFont(KvAnsiString(bytes, 2, KvCodePage(39)));
  if (!kvrxIsCodePageAvailable(KvCodePage(39)) || asBigFont == asRead)
    GTEST_SKIP() << "no table for the big font's code page";
  const struct {
    const char* what;
    int32_t format;
    KvDb::DwgVersion version;
    const KvChar* bigFont;
    int32_t drawingCodePage;
    bool reread;
  } cases[] = {
      {"DWG 2000 with a big font", kFileTypeDwg, KvDb::kDwgAC1015, u"gbcbig", 30, true},
      {"DWG 2004 with a big font", kFileTypeDwg, KvDb::kDwgAC1018, u"gbcbig.shx", 30, true},
      {"DWG 2007", kFileTypeDwg, KvDb::kDwgAC1021, u"gbcbig", 30, false},
      {"DXF 2000", kFileTypeAsciiDxf, KvDb::kDwgAC1015, u"gbcbig", 30, false},
      {"no big font", kFileTypeDwg, KvDb::kDwgAC1015, u"", 30, false},
      {"code page 38 in a code page 40 drawing", kFileTypeDwg, KvDb::kDwgAC1015, u"bigfont", 40,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.DWGCODEPAGE = c.drawingCodePage;
    open<KvDbTextStyleTableRecord>(notes, KvDb::openForWriting)
        ->putBigFontFileName(KvString(c.bigFont));
    const KvString stored = c.drawingCodePage == 30
                                ? asRead
                                : KvString(KvAnsiString(bytes, 2, KvCodePage(c.drawingCodePage)));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextStyle(notes);
    t->putTextString(stored);
    KvDbObjectImpl::of(t.get())->upgradeAfterLoad(t.get(), c.format, c.version);
    EXPECT_EQ(t->fetchTextString(), c.reread ? asBigFont : stored);
  }
}

// A DWG file before 2007 holds the string of a big-font text in the big font's code page; the
// load takes the bytes back in that code page, so the characters come back as they were. From
// 2007 on the string is stored as characters.
TEST_F(Text, BigFontTextTravelsThroughOlderDwgFilesInTheBigFontsCodePage) {
  KvChar wide = 0;
  if (!kvrxIsCodePageAvailable(KvCodePage(39)) ||
      kvrxMultiByteCodeToWide(0xC4E3, KvCodePage(39), wide) != eOk || wide < 0x100)
    GTEST_SKIP() << "no table for the big font's code page";
  const KvString original = KvString(u"ab") + KvString(&wide, 1);
  database->databaseImpl()->header_.vars.DWGCODEPAGE = 30;
  open<KvDbTextStyleTableRecord>(notes, KvDb::openForWriting)
      ->putBigFontFileName(KvString(u"gbcbig.shx"));
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putHeight(1.0);
      t->putTextStyle(notes);
      t->putTextString(original);
    }
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const std::string written(reinterpret_cast<const char*>(bytes.data()),
                              size_t(bytes.length()));
    // The record is a bit stream: the string's bytes follow its length at any bit offset, so
    // the test looks for them at every shift.
    bool found = false;
    for (int shift = 0; shift < 8 && !found; ++shift) {
      std::string shifted;
      for (size_t i = 0; i + 1 < written.size(); ++i)
        shifted.push_back(char(((uint8_t(written[i]) << shift) |
                                (uint8_t(written[i + 1]) >> (8 - shift))) & 0xFF));
      found = shifted.find("ab\xC4\xE3") != std::string::npos;
    }
    EXPECT_TRUE(found) << "the big font's bytes are in the record";
    const KvDbObjectId back = readDwg(KvDbText::staticClass(), bytes, version);
    const KvDbTextPtr t = open<KvDbText>(back, KvDb::openForWriting);
    KvDbObjectImpl::of(t.get())->upgradeAfterLoad(t.get(), kFileTypeDwg, version);
    EXPECT_EQ(t->fetchTextString(), original);
  }
}

// DXF files and Release 12 drawings may carry positions their reader never aligned: with the
// host's "DxfTextAdjustAlignment" on, an aligned text is placed again from its alignment point.
TEST_F(Text, LoadAlignsTextsFromDxfFilesWhenTheHostAsksForIt) {
  const KvFallbackMeasurerScope measurer;
  const KvString string(u"Abcd");
  KvGiTextStyle style;
  style.assignTextHeight(2.0);
  KvGePoint3d low, high, end;
  KvFallbackFont::textBox(style, string.c_str(), string.length(), low, high, &end);
  ASSERT_GT(end.x, 0.0);
  const KvGePoint3d stale(-5, -5, 0), aligned(10 - end.x, 20, 0);
  const struct {
    const char* what;
    int32_t format;
    KvDb::DwgVersion version;
    bool setting;
    uint8_t h;
    KvGePoint3d expected;
  } cases[] = {
      {"DXF 2000, asked", kFileTypeAsciiDxf, KvDb::kDwgAC1015, true, 2, aligned},
      {"binary DXF 2018, asked", kFileTypeBinaryDxf, KvDb::kDwgAC1032, true, 2, aligned},
      {"DXF 2000, not asked", kFileTypeAsciiDxf, KvDb::kDwgAC1015, false, 2, stale},
      {"Release 12 DWG, asked", kFileTypeDwg, KvDb::kDwgAC1009, true, 2, aligned},
      {"DWG 2000, asked", kFileTypeDwg, KvDb::kDwgAC1015, true, 2, stale},
      {"left baseline DXF, asked", kFileTypeAsciiDxf, KvDb::kDwgAC1015, true, 0, stale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.assignDxfTextAdjustAlignment(c.setting);
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextString(string);
    t->putHeight(2.0);
    t->putHorizontalMode(c.h);
    t->putPosition(stale);
    t->putAlignmentPoint(KvGePoint3d(10, 20, 0));
    KvDbObjectImpl::of(t.get())->upgradeAfterLoad(t.get(), c.format, c.version);
    expectPoint(t->fetchPosition(), c.expected);
  }
  host.assignDxfTextAdjustAlignment(false);
}

TEST_F(Text, AuditReportsAndRepairsWhatTheTextCannotHold) {
  database->assignTEXTSIZE(2.5);
  const struct {
    const char* what;
    double height, width, oblique;
    uint8_t generation;
    int errors;
  } cases[] = {
      {"sound", 1.0, 1.0, 0.0, 0, 0},
      {"height 0", 0.0, 1.0, 0.0, 0, 1},
      {"width 0", 1.0, 0.0, 0.0, 0, 1},
      {"oblique 86", 1.0, 1.0, 86 * kDegree, 0, 1},
      {"oblique -85", 1.0, 1.0, -85 * kDegree, 0, 0},
      {"oblique 275", 1.0, 1.0, 275 * kDegree, 0, 0},
      {"invalid mirror bits are repaired and counted", 1.0, 1.0, 0.0, 0x09, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      KvDbTextImpl* impl = t->textImpl();
      impl->height_ = c.height;
      impl->widthFactor_ = c.width;
      impl->oblique_ = c.oblique;
      impl->generation_ = c.generation;
    }
    KvDbAuditInfo audit;
    audit.setFixErrors(true);
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->textImpl()->audit(t.get(), audit);
    EXPECT_EQ(audit.numErrors(), c.errors);
    EXPECT_EQ(audit.numFixes(), c.errors);
    EXPECT_GT(t->fetchHeight(), 0.0);
    if (c.height == 0.0) {
      EXPECT_EQ(t->fetchHeight(), 2.5);
    }
    EXPECT_GT(t->fetchWidthFactor(), 0.0);
    EXPECT_EQ(t->fetchGenerationFlags() & ~0x06, 0);
    if (c.oblique > 85.5 * kDegree && c.oblique < kPi) {
      EXPECT_EQ(t->fetchOblique(), 0.0);
    }
  }
}

// What the audit says of each value it finds wrong, and that it repairs only when fixing.
TEST_F(Text, AuditNamesEachFindingAndRepairsOnlyWhenFixing) {
  database->assignTEXTSTYLE(notes);
  database->assignTEXTSIZE(2.5);
  const KvDbObjectId notAStyle = add(KvDbText::createInstance().get());
  const struct {
    const char* what;
    std::function<void(KvDbTextImpl&)> spoil;
    std::string finding;  // value|validation|default
    std::function<bool(KvDbText&)> repaired;
  } cases[] = {
      {"height", [](KvDbTextImpl& t) { t.height_ = 0.0; }, "Height (0)|Not >0|Set to 2.5",
       [](KvDbText& t) { return t.fetchHeight() == 2.5; }},
      {"width factor", [](KvDbTextImpl& t) { t.widthFactor_ = -1.0; },
       "WidthFactor (-1)|Not >0|Set to 1", [](KvDbText& t) { return t.fetchWidthFactor() == 1.0; }},
      {"oblique", [](KvDbTextImpl& t) { t.oblique_ = 86 * kDegree; },
       "ObliqueAngle (86)|Not -85.000000..85.000000 degrees|Set to 0.000000 degrees",
       [](KvDbText& t) { return t.fetchOblique() == 0.0; }},
      {"style", [&](KvDbTextImpl& t) { t.textStyleId_ = notAStyle; },
       "TextStyle (" + std::string(notAStyle.handleText().toAnsi()) + ")|Invalid|Set to Default",
       [&](KvDbText& t) { return t.fetchTextStyle() == notes; }},
      {"mirroring", [](KvDbTextImpl& t) { t.generation_ = 0x09; },
       "Mirroring invalid bits|Invalid|Set to 0",
       [](KvDbText& t) { return t.fetchGenerationFlags() == 0; }},
  };
  for (const auto& c : cases) {
    for (const bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? " fixed" : " found"));
      const KvDbObjectId id = add(KvDbText::createInstance().get());
      {
        const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
        t->putHeight(1.0);
        t->putTextStyle(standard);
        c.spoil(*t->textImpl());
      }
      KvCollectingAudit audit;
      audit.setFixErrors(fixing);
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->textImpl()->audit(t.get(), audit);
      ASSERT_EQ(audit.findings.size(), 1u);
      const std::string& finding = audit.findings[0];
      EXPECT_EQ(finding.substr(finding.find('|') + 1), c.finding);
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
      EXPECT_EQ(c.repaired(*t), fixing);
    }
  }
}

TEST_F(Text, StrikethroughCodesAreStrippedWithPercentSignsKept) {
  const struct {
    const KvChar* given;
    const KvChar* stripped;
  } cases[] = {
      {u"a%%Kb%%kc", u"abc"},
      {u"%%%K", u"%%%K"},
      {u"%%%%%K", u"%%%"},
      {u"none", u"none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvdbStripStrikethroughCodes(KvString(c.given)), KvString(c.stripped));
  EXPECT_EQ(kvdbTextChecksum(KvString(u"abc")), 590.0);
}

TEST_F(Text, StrikethroughTextTravelsThroughOlderVersionsInARoundTripRecord) {
  const struct {
    const KvChar* text;
    KvDb::DwgVersion version;
    bool stripped;
  } cases[] = {
      {u"x%%Ky%%%z", KvDb::kDwgAC1024, true},
      {u"x%%ky", KvDb::kDwgAC1024, false},  // only an upper-case code asks for the record
      {u"x%%Ky", KvDb::kDwgAC1027, false},  // 2013 files hold the codes themselves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextString(KvString(c.text));
    t->textImpl()->downgradeForSave(t.get(), 0, c.version);
    const KvString saved = t->fetchTextString();
    EXPECT_EQ(saved == KvString(c.text), !c.stripped);
    EXPECT_EQ(!t->extensionDictionaryId().isNull(), c.stripped);
    if (c.stripped) {
      EXPECT_EQ(saved, kvdbStripStrikethroughCodes(KvString(c.text)));
      t->textImpl()->upgradeAfterLoad(t.get(), 0, c.version);
      EXPECT_EQ(t->fetchTextString(), KvString(c.text));
      EXPECT_TRUE(t->extensionDictionaryId().isNull());
    }
  }
}

// A text marked annotative in its extended data but without per-scale data is saved as not
// annotative, in every version; the mark's other items stay.
TEST_F(Text, SavingClearsAnAnnotativeMarkWithoutPerScaleData) {
  database->ensureRegApp(KvString(u"AcadAnnotative"));
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(std::to_string(int(version)));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    const KvResBufPtr mark = KvResBuf::createWithString(1001, u"AcadAnnotative");
    mark->linkNext(KvResBuf::createWithString(1000, u"AnnotativeData").get())
        ->linkNext(KvResBuf::createWithString(1002, u"{").get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
        ->linkNext(KvResBuf::createWithString(1002, u"}").get());
    t->setXData(mark.get());
    ASSERT_TRUE(KvDbObjectImpl::of(t.get())->isAnnotativeByXData());
    t->textImpl()->downgradeForSave(t.get(), 0, version);
    EXPECT_FALSE(KvDbObjectImpl::of(t.get())->isAnnotativeByXData());
    std::vector<std::pair<int, std::u16string>> items;
    for (KvResBufPtr i = t->xDataFor(KvString(u"AcadAnnotative")); i; i = i->nextInChain())
      items.emplace_back(i->groupCode(), i->groupCode() == 1070
                                             ? std::u16string(1, char16_t(u'0' + i->int16Value()))
                                             : std::u16string(i->stringValue().view()));
    const std::vector<std::pair<int, std::u16string>> expected = {
        {1001, u"AcadAnnotative"}, {1000, u"AnnotativeData"}, {1002, u"{"},
        {1070, u"1"},              {1070, u"0"},              {1002, u"}"}};
    EXPECT_EQ(items, expected);
  }
}

TEST_F(Text, EditedStrippedTextIsNotOverwrittenByItsRoundTripRecord) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putTextString(KvString(u"a%%Kb"));
  t->textImpl()->downgradeForSave(t.get(), 0, KvDb::kDwgAC1018);
  t->putTextString(KvString(u"edited"));
  t->textImpl()->upgradeAfterLoad(t.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(t->fetchTextString(), KvString(u"edited"));
}

// A round-trip record's 340 references erase only what this text's extension dictionary owns,
// each once: the text, the record, another text and an object of another owner stay.
TEST_F(Text, RoundTripRecordErasesOnlyObjectsOfItsOwnExtensionDictionary) {
  const KvDbObjectId other = add(KvDbText::createInstance().get());
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
  t->putTextString(KvString(u"a%%Kb"));
  t->textImpl()->downgradeForSave(t.get(), 0, KvDb::kDwgAC1018);
  const KvSmartPtr<KvDbXrecord> own = t->openExtensionXrecord(KvString(u"HELPER"), 1);
  const KvDbObjectId ownId = own->id();
  const KvSmartPtr<KvDbXrecord> record =
      t->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
  KvResBufPtr chain = record->dataChain(database.get());
  KvResBufPtr last = chain;
  while (last->nextInChain()) last = last->nextInChain();
  for (const KvDbObjectId target : {other, id, record->id(), ownId, ownId})
    last = last->linkNext(KvResBuf::createWithObjectId(340, target).get());
  record->storeResBufChain(chain.get(), database.get());
  t->textImpl()->upgradeAfterLoad(t.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(t->fetchTextString(), KvString(u"a%%Kb"));
  EXPECT_FALSE(other.objectErased());
  EXPECT_FALSE(id.objectErased());
  EXPECT_TRUE(ownId.objectErased());
}

// A TrueType font that reports the character set it was loaded for.
class CharsetFont : public KvFont {
 public:
  explicit CharsetFont(int charset) : charset_(charset) {}
  bool isShxFont() const override { return false; }
  uint32_t kindFlags() const override { return KvFontKind::kTrueType; }
  void fontDescriptor(KvFontDescriptor& descriptor) const override {
    descriptor.flags = uint32_t(charset_) << KvFontDescriptor::kCharsetShift;
  }

 private:
  int charset_;
};

// Font services that load, for every typeface, a TrueType font of the asked character set, and
// keep the character sets asked for.
class CharsetFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase*) override {
    KvString typeface;
    bool bold = false, italic = false;
    int charset = 0, pitch = 0;
    style.typefaceData(typeface, bold, italic, charset, pitch);
    loads.push_back(charset);
    style.assignFont(KvSmartPtr<KvFont>(new KvRxObjectImpl<CharsetFont>(charset), kvAdopt));
  }
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return {}; }
  std::vector<int> loads;
};

// A vectorizer that takes text without letters gets it as any other text; one that does not
// (bit 0x2 of its capabilities clear) gets nothing for an empty string and, in the world, only
// the position of a text of blanks.
TEST_F(Text, TextWithoutLettersGoesOnlyToVectorizersThatTakeIt) {
  const struct {
    uint32_t capabilities;
    const char16_t* string;
    bool viewport;
    size_t texts;
    bool extents;
  } cases[] = {
      {3, u"", false, 1, false},      {3, u"   ", false, 1, false},
      {3, u"   ", true, 1, false},    {1, u"", false, 0, false},
      {1, u"   ", false, 0, true},    {1, u"   ", true, 0, false},
      {1, u" a", false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.capabilities) + " '" + KvString(c.string).toAnsi() + "' " +
                 std::to_string(c.viewport));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putHeight(1.0);
      t->putPosition(KvGePoint3d(4, 5, 0));
      t->putTextString(KvString(c.string));
    }
    const KvDbTextPtr t = open<KvDbText>(id);
    std::vector<KvRecordedPrimitive> primitives;
    size_t texts = 0;
    if (c.viewport) {
      KvRecordingViewportDraw draw(0);
      draw.recordedTraits().capabilities = c.capabilities;
      t->drawViewport(&draw);
      primitives = draw.primitives();
      texts = draw.texts().size();
    } else {
      KvRecordingWorldDraw draw(0);
      draw.recordedTraits().capabilities = c.capabilities;
      ASSERT_TRUE(t->drawWorld(&draw));
      primitives = draw.primitives();
      texts = draw.texts().size();
    }
    EXPECT_EQ(texts, c.texts);
    size_t extents = 0;
    for (const KvRecordedPrimitive& p : primitives)
      if (p.kind == "extents") {
        ++extents;
        ASSERT_EQ(p.points.size(), 2u);
        expectPoint(p.points[0], KvGePoint3d(4, 5, 0));
        expectPoint(p.points[1], KvGePoint3d(4, 5, 0));
      }
    EXPECT_EQ(extents, c.extents ? 1u : 0u);
  }
}

// The drawn style takes the text's own size, slant and mirroring: a height of 0 draws at the
// drawing's text size, a negative width factor draws at its size mirrored the other way.
TEST_F(Text, DrawingTakesTheTextsSizeSlantAndMirroring) {
  database->assignTEXTSIZE(3.5);
  const struct {
    double height, widthFactor;
    uint8_t generation;
    double size, width;
    bool backwards, upsideDown;
  } cases[] = {
      {2.0, 0.8, 0x00, 2.0, 0.8, false, false},
      {0.0, 1.0, 0x00, 3.5, 1.0, false, false},
      {-2.0, 1.0, 0x00, 2.0, 1.0, false, false},
      {2.0, -0.5, 0x00, 2.0, 0.5, true, false},
      {2.0, -0.5, 0x02, 2.0, 0.5, false, false},
      {2.0, 1.0, 0x02, 2.0, 1.0, true, false},
      {2.0, 1.0, 0x04, 2.0, 1.0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.widthFactor) + " " +
                 std::to_string(c.generation));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putTextString(KvString(u"Abc"));
      t->putOblique(0.25);
      t->putRotation(kPi / 2);
      t->textImpl()->height_ = c.height;
      t->textImpl()->widthFactor_ = c.widthFactor;
      t->textImpl()->generation_ = c.generation;
    }
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(open<KvDbText>(id)->drawWorld(&draw));
    ASSERT_EQ(draw.texts().size(), 1u);
    const KvRecordedText& drawn = draw.texts()[0];
    ASSERT_TRUE(drawn.style.has_value());
    EXPECT_EQ(drawn.style->textHeight(), c.size);
    EXPECT_EQ(drawn.style->widthFactor(), c.width);
    EXPECT_EQ(drawn.style->slantAngle(), 0.25);
    EXPECT_EQ(drawn.style->isBackwards(), c.backwards);
    EXPECT_EQ(drawn.style->isUpsideDown(), c.upsideDown);
    EXPECT_FALSE(drawn.raw) << "the percent codes are read";
    EXPECT_NEAR(drawn.direction.x, 0.0, 1e-12);
    EXPECT_NEAR(drawn.direction.y, 1.0, 1e-12);
  }
}

// A style entry of a shape file holds shapes, not letters: a text naming one is drawn in the
// drawing's first text style.
TEST_F(Text, DrawingReplacesAShapeFileStyleWithTheFirstTextStyle) {
  kvrxRootDictionary()->store(kvrxFontServicesName(),
                              KvRxObjectImpl<FileKindFontServices>::createObject().get());
  struct Remove {
    ~Remove() { kvrxRootDictionary()->removeByKey(kvrxFontServicesName()); }
  } remove;
  open<KvDbTextStyleTableRecord>(standard, KvDb::openForWriting)
      ->putFileName(KvString(u"first.shx"));
  const KvSmartPtr<KvDbTextStyleTableRecord> shapes = KvDbTextStyleTableRecord::createInstance();
  shapes->putName(KvString(u"SHAPES"));
  shapes->putFileName(KvString(u"shapes.shx"));
  auto* impl = static_cast<KvDbTextStyleTableRecordImpl*>(KvDbObjectImpl::of(shapes.get()));
  const KvDbObjectId shapeFile =
      KvDbSymbolTable::query(database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(shapes.get());
  shapes->downgradeToRead();
  const struct {
    const char* what;
    bool flagged;
    const char16_t* drawnFile;
  } cases[] = {
      {"a shape file", true, u"first.shx"},
      {"a font file", false, u"shapes.shx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const KvDbObjectPtr record = shapeFile.openOrThrow(KvDb::openForWriting);
      const uint8_t bits = uint8_t(impl->flagBits() & ~KvDbTextStyleFlags::kShapeFile);
      impl->putFlagBits(c.flagged ? uint8_t(bits | KvDbTextStyleFlags::kShapeFile) : bits);
    }
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putTextStyle(shapeFile);
      t->putHeight(1.0);
      t->putTextString(KvString(u"Abc"));
    }
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(open<KvDbText>(id)->drawWorld(&draw));
    ASSERT_EQ(draw.texts().size(), 1u);
    ASSERT_TRUE(draw.texts()[0].style.has_value());
    EXPECT_EQ(draw.texts()[0].style->fontFileName(), KvString(c.drawnFile));
    EXPECT_FALSE(draw.texts()[0].style->isShapeFile());
  }
}

// Drawn in a TrueType style, a text whose characters leave the font's character set switches
// the style to the set of the first such character and reloads the font; the face keeps its
// bold, italic and pitch.
TEST_F(Text, TrueTypeTextSwitchesToTheCharacterSetOfItsFirstForeignCharacter) {
  const KvSmartPtr<CharsetFontServices> services =
      KvRxObjectImpl<CharsetFontServices>::createObject();
  kvrxRootDictionary()->store(kvrxFontServicesName(), services.get());
  struct Remove {
    ~Remove() { kvrxRootDictionary()->removeByKey(kvrxFontServicesName()); }
  } remove;
  open<KvDbTextStyleTableRecord>(notes, KvDb::openForWriting)
      ->putFont(KvString(u"Arial"), true, false, 0, 34);
  const struct {
    const KvChar* text;
    int charset;
  } cases[] = {
      {u"plain", 0},
      {u"ab\u05D0\u0627c", 177},  // Hebrew first, Arabic after: the first foreign one counts
      {u"x\u0627", 178},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextStyle(notes);
    t->putTextString(KvString(c.text));
    KvRecordingWorldDraw draw(0);
    ASSERT_TRUE(t->drawWorld(&draw));
    ASSERT_EQ(draw.texts().size(), 1u);
    ASSERT_TRUE(draw.texts()[0].style.has_value());
    KvString typeface;
    bool bold = false, italic = false;
    int charset = -1, pitch = 0;
    draw.texts()[0].style->typefaceData(typeface, bold, italic, charset, pitch);
    EXPECT_EQ(charset, c.charset);
    EXPECT_EQ(typeface, KvString(u"Arial"));
    EXPECT_TRUE(bold);
    EXPECT_FALSE(italic);
    EXPECT_EQ(pitch, 34);
    ASSERT_FALSE(services->loads.empty());
    EXPECT_EQ(services->loads.back(), c.charset);
  }
}

// --- filing ------------------------------------------------------------------------------------

TEST_F(Text, DefaultTextInACompactDwgRecordLeavesEveryOptionalValueOut) {
  const struct {
    const char* what;
    std::function<void(KvDbText&)> change;
    uint8_t flags;
  } cases[] = {
      {"defaults", [](KvDbText&) {}, 0xFF},
      {"elevation", [](KvDbText& t) { t.putPosition(KvGePoint3d(1, 2, 3)); }, 0xFE},
      {"alignment",
       [](KvDbText& t) {
         t.putHorizontalMode(2);
         t.putAlignmentPoint(KvGePoint3d(1, 0, 0));
       },
       0xBD},
      {"oblique", [](KvDbText& t) { t.putOblique(0.2); }, 0xFB},
      {"rotation", [](KvDbText& t) { t.putRotation(0.3); }, 0xF7},
      {"width", [](KvDbText& t) { t.putWidthFactor(0.5); }, 0xEF},
      {"mirror", [](KvDbText& t) { t.putMirroredInY(true); }, 0xDF},
      {"horizontal", [](KvDbText& t) { t.putHorizontalMode(2); }, 0xBF},
      {"vertical", [](KvDbText& t) { t.putVerticalMode(1); }, 0x7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putHeight(1.0);
      c.change(*t);
    }
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1015);
    KvStaticRxObject<KvDwgFileStream> in;
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    skipCommonFields(in, id, bytes, KvDb::kDwgAC1015, controller.get());
    EXPECT_EQ(in.readUInt8(), c.flags);
  }
}

// A rotation beyond 1e16 cannot turn a text: every reader takes it as 0, and the flags a DWG
// record holds are only the mirroring bits.
TEST_F(Text, ReadersTakeAnUnusableRotationAsZero) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  {
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putHeight(1.0);
    t->textImpl()->rotation_ = 2e17;
    t->textImpl()->generation_ = 0x07;
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1014}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId back = readDwg(KvDbText::staticClass(), writeDwg(id, version), version);
    const KvDbTextPtr t = open<KvDbText>(back);
    EXPECT_EQ(t->fetchRotation(), 0.0);
    EXPECT_EQ(t->fetchGenerationFlags(), 0x06);
  }
  const struct {
    KvDb::DwgVersion version;
    std::string record;
  } dxf[] = {
      {KvDb::kDwgAC1015,
       "0\nTEXT\n5\n2A\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n1\n20\n2\n30\n0\n40\n1\n1\nX\n"
       "50\n1e19\n0\nEOF\n"},
      {KvDb::kDwgAC1009, "0\nTEXT\n8\n0\n10\n1\n20\n2\n30\n0\n40\n1\n1\nX\n50\n1e19\n0\nEOF\n"},
  };
  for (const auto& c : dxf) {
    SCOPED_TRACE(c.record);
    const KvSmartPtr<KvDbDatabase> target = readerDatabase();
    const KvDbTextPtr t = KvDbText::cast(loadDxf(target.get(), c.record, c.version).get());
    ASSERT_NE(t.get(), nullptr);
    EXPECT_EQ(t->fetchRotation(), 0.0);
  }
  // The ASCII filer of Release 12 brings every angle within one turn before the text sees it;
  // a binary one passes the angle as stored, so only its record reaches the text's own check.
  const KvSmartPtr<KvDbDatabase> target = readerDatabase();
  const KvDbTextPtr t = KvDbText::cast(
      loadDxf(target.get(), writeDxf(id, KvDb::kDwgAC1009, true), KvDb::kDwgAC1009, true).get());
  ASSERT_NE(t.get(), nullptr);
  EXPECT_EQ(t->fetchRotation(), 0.0);
}

TEST_F(Text, Release14AndCopyFilersUseTheFullDwgLayout) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  {
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putHeight(1.0);
    t->putPosition(KvGePoint3d(1, 2, 7));
  }
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1014);
  KvStaticRxObject<KvDwgFileStream> in;
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  skipCommonFields(in, id, bytes, KvDb::kDwgAC1014, controller.get());
  EXPECT_EQ(in.readDouble(), 7.0);  // the elevation leads, no flags byte
  EXPECT_EQ(in.readPoint2d(), KvGePoint2d(1, 2));
}

// A text copied into another drawing may meet a style of the same name with other metrics: the
// copy is placed again from its alignment point. Other copies keep the position they carry.
TEST_F(Text, DwgCopyIntoAnotherDrawingAlignsTheTextAgain) {
  const KvFallbackMeasurerScope measurer;
  const KvString string(u"Abcd");
  KvGiTextStyle style;
  style.assignTextHeight(2.0);
  KvGePoint3d low, high, end;
  KvFallbackFont::textBox(style, string.c_str(), string.length(), low, high, &end);
  ASSERT_GT(end.x, 0.0);
  const KvGePoint3d stale(-5, -5, 0), aligned(10 - end.x, 20, 0);
  const struct {
    const char* what;
    KvDb::FilerKind kind;
    KvGePoint3d expected;
  } cases[] = {
      {"copy into another drawing", KvDb::kOtherDatabaseCopyFiler, aligned},
      {"copy within the drawing", KvDb::kCopyFiler, stale},
      {"undo", KvDb::kUndoFiler, stale},
  };
  const KvDbTextPtr source = KvDbText::createInstance();
  source->putTextStyle(standard);
  source->putHeight(2.0);
  source->putTextString(string);
  source->putHorizontalMode(2);
  source->putPosition(stale);
  source->putAlignmentPoint(KvGePoint3d(10, 20, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvRecordingDwgFiler written(c.kind, KvDb::kDwgAC1032, database.get());
    source->writeDwgFields(written);
    KvRecordingDwgFiler in(c.kind, KvDb::kDwgAC1032, database.get());
    in.values = written.values;
    const KvDbTextPtr copy = KvDbText::createInstance();
    copy->readDwgFields(in);
    expectPoint(copy->fetchPosition(), c.expected);
  }
}

TEST_F(Text, DxfGroupsFollowTheModesAndLeaveDefaultsOut) {
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  {
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putHeight(2.0);
    t->putTextString(KvString(u"Hello"));
    t->putTextStyle(notes);
  }
  Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbText");
  EXPECT_EQ(groupValue(g, 1), "Hello");
  EXPECT_EQ(groupValue(g, 7), "Notes");
  EXPECT_FALSE(hasGroup(g, 11));
  EXPECT_FALSE(hasGroup(g, 72));
  EXPECT_FALSE(hasGroup(g, 73));
  EXPECT_FALSE(hasGroup(g, 50));
  {
    const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
    t->putTextStyle(standard);
    t->textImpl()->verticalMode_ = 3;
  }
  g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbText");
  EXPECT_FALSE(hasGroup(g, 7));  // the first style is the default
  EXPECT_TRUE(hasGroup(g, 11));
  // The vertical mode follows a second marker.
  int markers = 0;
  size_t at73 = 0, lastMarker = 0;
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i].first == 100 && g[i].second == "AcDbText") {
      ++markers;
      lastMarker = i;
    }
    if (g[i].first == 73) at73 = i;
  }
  EXPECT_EQ(markers, 2);
  EXPECT_GT(at73, lastMarker);
  EXPECT_EQ(groupValue(g, 73), "3");
}

// A file filer that keeps the values equal to their defaults.
class TextDefaultsFiler : public KvDbXrecDxfFiler {
 public:
  bool includesDefaults() const override { return true; }
};

// The groups of a text in a file: each optional one is left out at its default unless the filer
// keeps defaults; the alignment point comes out only for an aligned text.
TEST_F(Text, DxfGroupsAtTheirDefaultsComeOutOnlyWhenTheFilerKeepsThem) {
  const std::vector<int> plain = {100, 10, 40, 1, 100};
  const std::vector<int> all = {100, 39, 10, 40, 1, 50, 41, 51, 7, 71, 72, 210, 100, 73};
  const std::vector<int> aligned = {100, 39, 10, 40, 1, 50, 41, 51, 7, 71, 72, 11, 210, 100, 73};
  const struct {
    bool defaults;     // the filer keeps defaults
    bool plainValues;  // every optional value at its default
    std::vector<int> codes;
  } cases[] = {
      {false, true, plain},
      {true, true, all},
      {false, false, aligned},
      {true, false, aligned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.defaults) + " " + std::to_string(c.plainValues));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putHeight(2.0);
      t->putTextString(KvString(u"Hello"));
      t->putTextStyle(standard);
      if (!c.plainValues) {
        t->putThickness(3.0);
        t->putRotation(0.5);
        t->putWidthFactor(0.8);
        t->putOblique(0.2);
        t->putTextStyle(notes);
        t->textImpl()->generation_ = 0x07;  // bit 0x01 is not a mirroring bit
        t->putHorizontalMode(KvDbTextMode::kRight);
        t->putVerticalMode(KvDbTextMode::kBottom);
        t->putNormal(KvGeVector3d(0, 0, -1));
      }
    }
    KvSmartPtr<KvDbXrecDxfFiler> filer =
        c.defaults ? KvSmartPtr<KvDbXrecDxfFiler>(new KvRxObjectImpl<TextDefaultsFiler>(), kvAdopt)
                   : KvDbXrecDxfFiler::createForWrite(database.get(), KvDb::kDwgAC1032);
    open<KvDbText>(id)->writeDxfFields(*filer);
    std::vector<int> codes;
    std::map<int, KvResBufPtr> values;
    bool inText = false;
    for (KvResBufPtr item = filer->takeChain(); item; item = item->nextInChain()) {
      if (item->groupCode() == 100 && item->stringValue() == KvString(u"AcDbText")) inText = true;
      if (!inText) continue;
      codes.push_back(item->groupCode());
      values[item->groupCode()] = item;
    }
    EXPECT_EQ(codes, c.codes);
    if (c.plainValues) continue;
    EXPECT_EQ(values[7]->stringValue(), KvString(u"Notes"));
    EXPECT_EQ(values[71]->int16Value(), 6);
    EXPECT_EQ(values[72]->int16Value(), 2);
    EXPECT_EQ(values[73]->int16Value(), 1);
    // Angles stay radians in the chain; the file's writer turns them into degrees.
    EXPECT_EQ(values[50]->doubleValue(), 0.5);
    EXPECT_EQ(values[51]->doubleValue(), 0.2);
    EXPECT_EQ(values[41]->doubleValue(), 0.8);
    EXPECT_EQ(values[39]->doubleValue(), 3.0);
  }
}

// A text without a style stands in the drawing's first one, which a DXF record leaves unnamed.
TEST_F(Text, DxfLeavesTheStyleOfATextWithoutOneUnnamed) {
  const struct {
    const char* what;
    bool own;
    KvDbObjectId* style;
    const char* named;  // null: no group 7
  } cases[] = {
      {"no style", false, nullptr, nullptr},
      {"the first style", true, &standard, nullptr},
      {"another style", true, &notes, "Notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putHeight(2.0);
      t->putTextString(KvString(u"Hello"));
      if (c.own) t->putTextStyle(*c.style);
    }
    ASSERT_EQ(open<KvDbText>(id)->textImpl()->textStyleId_.isNull(), !c.own);
    const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbText");
    EXPECT_EQ(hasGroup(g, 7), c.named != nullptr);
    if (c.named) EXPECT_EQ(groupValue(g, 7), c.named);
  }
}

// A Release 12 file names a text's style by the table's first style when it has none; the
// save gives the text that style, so that it keeps what the file says it has.
TEST_F(Text, Release12FileSaveGivesATextWithoutStyleTheFirstStyle) {
  database->assignTEXTSTYLE(notes);
  const KvDbObjectId id = add(KvDbText::createInstance().get());
  open<KvDbText>(id, KvDb::openForWriting)->textImpl()->textStyleId_ = KvDbObjectId();
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1009), 0, "TEXT");
  EXPECT_FALSE(hasGroup(g, 7)) << "the first style is the record's default";
  EXPECT_EQ(open<KvDbText>(id)->textImpl()->textStyleId_, standard);
}

TEST_F(Text, DxfTextWithoutHeightTakesTheDrawingTextSize) {
  const struct {
    KvDb::DwgVersion version;
    std::string record;
  } cases[] = {
      {KvDb::kDwgAC1015,
       "0\nTEXT\n5\n2A\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n1\n20\n2\n30\n0\n1\nX\n0\nEOF\n"},
      {KvDb::kDwgAC1009, "0\nTEXT\n8\n0\n10\n1\n20\n2\n30\n0\n40\n0\n1\nX\n0\nEOF\n"},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbDatabase> target = readerDatabase();
    target->assignTEXTSIZE(4.25);
    const KvDbTextPtr t = KvDbText::cast(loadDxf(target.get(), c.record, c.version).get());
    ASSERT_NE(t.get(), nullptr);
    EXPECT_EQ(t->fetchHeight(), 4.25);
    EXPECT_EQ(t->fetchTextString(), KvString(u"X"));
  }
}

// What a Release 12 record of a text holds depends on the version: before Release 12 the
// elevation has its own group and the points are flat, the normal comes from Release 12 on, and
// the vertical mode (with the alignment point of a text aligned only vertically) from Release 14.
TEST_F(Text, Release12GroupsFollowTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    uint8_t h, v;
    std::vector<int> codes;
    double z;  // of groups 10 and 11
  } cases[] = {
      {KvDb::kDwgAC1004, 1, 0, {38, 10, 40, 1, 7, 72, 11}, 0.0},
      {KvDb::kDwgAC1005, 1, 0, {10, 40, 1, 7, 72, 11, 210}, -5.0},
      {KvDb::kDwgAC1006, 0, 2, {10, 40, 1, 7, 210}, -5.0},
      {KvDb::kDwgAC1007, 0, 2, {10, 40, 1, 7, 11, 210, 73}, -5.0},
      {KvDb::kDwgAC1009, 1, 2, {10, 40, 1, 7, 72, 11, 210, 73}, -5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(KvDbText::createInstance().get());
    {
      const KvDbTextPtr t = open<KvDbText>(id, KvDb::openForWriting);
      t->putHeight(2.0);
      t->putTextString(KvString(u"Hello"));
      t->putTextStyle(notes);
      t->putNormal(KvGeVector3d(0, 0, -1));
      t->putHorizontalMode(c.h);
      t->putVerticalMode(c.v);
      t->textImpl()->position_ = KvGePoint2d(1, 2);
      t->textImpl()->alignment_ = KvGePoint2d(3, 4);
      t->textImpl()->elevation_ = -5.0;
    }
    KvRecordingDxfFiler filer(KvDb::kFileFiler, c.version, database.get());
    open<KvDbText>(id)->textImpl()->writeR12Groups(filer, true);
    std::vector<int> codes;
    for (const KvResBufPtr& item : filer.items) {
      codes.push_back(item->groupCode());
      if (item->groupCode() == 10 || item->groupCode() == 11)
        EXPECT_EQ(item->point3dValue().z, c.z) << item->groupCode();
      if (item->groupCode() == 38) EXPECT_EQ(item->doubleValue(), -5.0);
      if (item->groupCode() == 73) EXPECT_EQ(item->int16Value(), 2);
    }
    EXPECT_EQ(codes, c.codes);
  }
}

TEST_F(Text, Release12ElevationStandsInForAMissingZ) {
  const struct {
    std::string groups;
    double z;
  } cases[] = {
      {"38\n5\n10\n1\n20\n2\n", 5.0},
      {"38\n5\n10\n1\n20\n2\n30\n3\n", 3.0},
      {"10\n1\n20\n2\n30\n3\n72\n1\n11\n4\n21\n5\n31\n6\n", 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    const KvSmartPtr<KvDbDatabase> target = readerDatabase();
    const std::string record = "0\nTEXT\n8\n0\n" + c.groups + "40\n1\n1\nX\n0\nEOF\n";
    const KvDbTextPtr t = KvDbText::cast(loadDxf(target.get(), record, KvDb::kDwgAC1009).get());
    ASSERT_NE(t.get(), nullptr);
    EXPECT_EQ(t->fetchPosition().z, c.z);
    EXPECT_EQ(t->fetchPosition().x, 1.0);
  }
}

// A style named in DXF needs a drawing to look it up in: a text and a filer without one raise
// "no database".
TEST_F(Text, DxfStyleNameWithoutADatabaseRaisesNoDatabase) {
  KvRecordingDxfFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, nullptr);
  filer.items.push_back(KvResBuf::createWithString(100, u"AcDbText"));
  filer.items.push_back(KvResBuf::createWithString(7, u"Notes"));
  const KvDbTextPtr t = KvDbText::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { t->textImpl()->readDxfGroups(filer, *t); }), eNoDatabase);
  // With the filer's drawing the name is found and the text joins that drawing.
  KvRecordingDxfFiler withDrawing(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  withDrawing.items = filer.items;
  const KvDbTextPtr u = KvDbText::createInstance();
  EXPECT_EQ(u->textImpl()->readDxfGroups(withDrawing, *u), eOk);
  EXPECT_EQ(u->textImpl()->textStyleId_, notes);
}

TEST_F(Text, UnknownStyleNameLeavesTheStyleAndIsReportedToTheAudit) {
  const KvSmartPtr<KvDbDatabase> target = readerDatabase();
  KvDbAuditInfo audit;
  const std::string record =
      "0\nTEXT\n5\n2A\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n0\n20\n0\n30\n0\n40\n1\n1\nX\n"
      "7\nMISSING\n0\nEOF\n";
  const KvDbTextPtr t =
      KvDbText::cast(loadDxf(target.get(), record, KvDb::kDwgAC1015, false, &audit).get());
  ASSERT_NE(t.get(), nullptr);
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
}

}  // namespace

}  // namespace kvdbtexttest
