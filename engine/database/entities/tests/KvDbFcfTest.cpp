#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotationTestSupport.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbFcf.h"
#include "KvDbFcfImpl.h"
#include "KvDbFcfLayout.h"
#include "KvDbFcfObjectContextData.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecordingDraw.h"
#include "KvDbScaleList.h"
#include "KvDbTestFilers.h"
#include "KvDxfTextLines.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

namespace kvdbfcftest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

class FcfTest : public KvDbAnnotationTest {
 protected:
  KvDbObjectId addFrame(const KvChar* text) {
    const KvDbFcfPtr frame = KvDbFcf::createInstance();
    frame->setText(KvString(text));
    frame->setLocation(P(1, 2, 0));
    const KvDbObjectId id = addToModel(frame.get());
    frame->applyDatabaseDefaults();
    return id;
  }
  static KvDbFcfPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbFcf::cast(id.openOrThrow(mode).get());
  }
};

TEST_F(FcfTest, IsTheBuiltInClassOfTypeFortySix) {
  ASSERT_NE(KvDbFcf::staticClass(), nullptr);
  EXPECT_EQ(KvDbFcf::staticClass(), kvdbBuiltinClass(KvDbBuiltinType::kFcf));
  EXPECT_EQ(KvDbFcf::staticClass()->dxfClassName(), KvString(u"TOLERANCE"));
  EXPECT_EQ(KvDbFcf::staticClass()->className(), KvString(u"AcDbFcf"));
}

// Release 14 and older files carry a height nothing else uses; later ones do not.
TEST_F(FcfTest, LegacyHeightTravelsOnlyThroughRelease14Files) {
  const KvDbObjectId id = addFrame(u"{\\Fgdt;j}%%v0.1");
  open(id, KvDb::openForWriting)->fcfImpl()->legacyHeight_ = 0.18;
  for (const auto& [version, kept] :
       {std::pair{KvDb::kDwgAC1012, true}, std::pair{KvDb::kDwgAC1014, true},
        std::pair{KvDb::kDwgAC1015, false}, std::pair{KvDb::kDwgAC1032, false}}) {
    SCOPED_TRACE(int(version));
    const KvDbFcfPtr back = open(dwgRoundTrip(id, version));
    EXPECT_EQ(back->fcfImpl()->legacyHeight_, kept ? 0.18 : 0.0);
    EXPECT_EQ(back->text(), KvString(u"{\\Fgdt;j}%%v0.1"));
    EXPECT_EQ(back->location(), P(1, 2, 0));
    EXPECT_EQ(kvdbDimStyleNameOf(back->dimensionStyle()), KvString(u"Standard"));
  }
}

// A scaling stores the scaled gap and text height as overrides, even without earlier ones; a
// mirroring flips the normal only while MIRRTEXT is on.
TEST_F(FcfTest, TransformationScalesTheLookAndMirrorsByMirrtext) {
  const KvDbObjectId id = addFrame(u"A");
  const double gap = KvDbDimOverrides::dimgap(open(id)->dimensionStyle(), *open(id));
  const double txt = KvDbDimOverrides::dimtxt(open(id)->dimensionStyle(), *open(id));
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)),
            eOk);
  EXPECT_EQ(open(id)->location(), P(2, 4, 0));
  ASSERT_NE(KvDbDimOverrides::overrideItem(*open(id), 147).get(), nullptr);
  EXPECT_DOUBLE_EQ(KvDbDimOverrides::dimgap(open(id)->dimensionStyle(), *open(id)), 2 * gap);
  EXPECT_DOUBLE_EQ(KvDbDimOverrides::dimtxt(open(id)->dimensionStyle(), *open(id)), 2 * txt);

  EXPECT_EQ(
      open(id, KvDb::openForWriting)->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1))),
      eCannotScaleNonUniformly);
  EXPECT_EQ(open(id)->location(), P(2, 4, 0));

  const KvGeMatrix3d mirror = KvGeMatrix3d::mirrorMatrix(KvGePlane(P(0, 0, 0), V(1, 0, 0)));
  for (bool mirrtext : {false, true}) {
    SCOPED_TRACE(mirrtext);
    database->assignMIRRTEXT(mirrtext);
    const KvDbObjectId frame = addFrame(u"B");
    ASSERT_EQ(open(frame, KvDb::openForWriting)->transformBy(mirror), eOk);
    expectVector(open(frame)->normal(), mirrtext ? V(0, 0, -1) : V(0, 0, 1));
    expectVector(open(frame)->direction(), V(-1, 0, 0));
  }
}

// Release 12 has no frame: each is left out and the save says how many.
TEST_F(FcfTest, Release12DxfLeavesFramesOutAndCountsThem) {
  addFrame(u"A");
  addFrame(u"B");
  host.warnings.clear();
  const std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1009, false);
  EXPECT_EQ(dxf.find("TOLERANCE"), std::string::npos);
  const auto said = [&](const std::string& text) {
    return std::count(host.warnings.begin(), host.warnings.end(), text);
  };
  EXPECT_EQ(said("Release 12 DXF has no TOLERANCE: 2 left out"), 1);
  host.warnings.clear();
  KvSmartPtr<KvDbDatabase> back;
  EXPECT_EQ(dxfRoundTrip(KvDbFcf::staticClass(), KvDb::kDwgAC1015, false, back).size(), 2u);
  EXPECT_EQ(said("Release 12 DXF has no TOLERANCE: 2 left out"), 0);
}

TEST_F(FcfTest, DxfWithoutItsSubclassGivesAFrameWithEntityFieldsOnly) {
  const KvDbObjectId id = addFrame(u"{\\Fgdt;n}%%v0.2");
  std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  // The marker's group: its code line before the name, its value line.
  const size_t name = dxf.find("AcDbFcf");
  ASSERT_NE(name, std::string::npos);
  const size_t code = dxf.rfind("100", name);
  dxf.erase(code, dxf.find('\n', name) + 1 - code);
  KvSmartPtr<KvDbDatabase> back = loadDxf(dxf, false);
  std::vector<KvDbFcfPtr> frames;
  for (const KvDbObjectId& e : modelEntities(back.get()))
    if (const KvDbFcfPtr f = kindOf<KvDbFcf>(e.openOrThrow().get())) frames.push_back(f);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0]->text().isEmpty());
  EXPECT_EQ(frames[0]->location(), P(0, 0, 0));
  (void)id;
}

namespace {

// The index of the value line of the frame's group 3 (its style name), or 0 when there is none.
size_t frameStyleNameLine(const std::vector<std::string>& lines) {
  const auto marker = std::find(lines.begin(), lines.end(), "AcDbFcf");
  if (marker == lines.end()) return 0;
  // The marker is a value line: the codes are the lines an odd count after it.
  for (size_t i = size_t(marker - lines.begin()) + 1; i + 1 < lines.size(); i += 2)
    if (lines[i] == "3") return i + 1;
  return 0;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

// A style name the drawing does not hold reads as no style (the audit's to repair); such a frame
// writes its group 3 empty.
TEST_F(FcfTest, AStyleNameTheDrawingLacksReadsAsNoStyleAndWritesAnEmptyName) {
  addFrame(u"{\\Fgdt;j}%%v0.5");
  std::vector<std::string> lines =
      kvDxfTextLines(saveDxf(database.get(), KvDb::kDwgAC1015, false));
  const size_t name = frameStyleNameLine(lines);
  ASSERT_NE(name, 0u);
  ASSERT_EQ(lines[name], "Standard");
  lines[name] = "NOSUCH";
  const KvSmartPtr<KvDbDatabase> back = loadDxf(joined(lines), false);
  std::vector<KvDbFcfPtr> frames;
  for (const KvDbObjectId& e : modelEntities(back.get()))
    if (const KvDbFcfPtr f = kindOf<KvDbFcf>(e.openOrThrow().get())) frames.push_back(f);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0]->dimensionStyle().isNull());
  frames.clear();
  const std::vector<std::string> again =
      kvDxfTextLines(saveDxf(back.get(), KvDb::kDwgAC1015, false));
  const size_t written = frameStyleNameLine(again);
  ASSERT_NE(written, 0u);
  EXPECT_EQ(again[written], "");
}

// Drawing and extents need the frame's x axis in its plane: a direction that gives none comes
// back from a file as a perpendicular of the normal; a usable one as it was.
TEST_F(FcfTest, AFileDirectionWithoutAnAxisInThePlaneBecomesAPerpendicularOfTheNormal) {
  const struct {
    V normal, direction;
    bool kept;
  } cases[] = {
      {V(0, 0, 1), V(0, 0, 0), false},
      {V(0, 0, 1), V(0, 0, -3), false},
      {V(0, 0.6, 0.8), V(0, 1.2, 1.6), false},
      {V(0, 0, 1), V(std::nan(""), 1, 0), false},
      {V(0, 0, 1), V(2, 1, 0.5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    const KvDbObjectId id = addFrame(u"{\\Fgdt;j}%%v0.1");
    open(id, KvDb::openForWriting)->setOrientation(c.normal, c.direction);
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      const KvDbFcfPtr back = open(dwgRoundTrip(id, version));
      const V d = back->direction();
      if (c.kept) {
        EXPECT_TRUE(d.x == c.direction.x && d.y == c.direction.y && d.z == c.direction.z);
        continue;
      }
      EXPECT_NEAR(d.length(), 1.0, 1e-12);
      EXPECT_NEAR(d.dotProduct(back->normal()), 0.0, 1e-12);
    }
  }
}

// "A", the separator and "B" with DIMTXT 0.18 and DIMSCALE 1: one row of half height 0.18, a
// margin of 0.09 before and after each box's text, the row from 0.18 above to 0.18 below the
// location.
TEST_F(FcfTest, AFrameTextLaysOutInRowsOfBoxesWithMarginsOfHalfTheTextHeight) {
  const KvDbObjectId id = addFrame(u"A%%vB");
  KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.18, true);
  KvDbDimOverrides::setDimscale(*open(id, KvDb::openForWriting), 1.0, true);
  KvDbFcfLayout layout;
  kvdbLayOutFcf(*open(id), layout);
  ASSERT_EQ(layout.rows.size(), 1u);
  EXPECT_EQ(layout.halfHeights, std::vector<double>{0.18});
  const std::vector<double>& b = layout.rows[0];
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], 1.0);
  ASSERT_EQ(layout.fragments.size(), 2u);
  EXPECT_EQ(layout.fragments[0].text, KvString(u"A"));
  EXPECT_EQ(layout.fragments[1].text, KvString(u"B"));
  // Each text starts a margin into its box, less its left bearing, and sits half its size below
  // the row's middle.
  for (size_t i = 0; i < 2; ++i) {
    const double start = layout.fragments[i].position.x - b[i];
    EXPECT_LE(start, 0.09 + 1e-12) << i;
    EXPECT_GT(b[i + 1] - b[i], 0.18) << i;
    EXPECT_NEAR(layout.fragments[i].position.y,
                2.0 - 0.5 * layout.fragments[i].style.textHeight(), 1e-12);
  }
  EXPECT_NEAR(layout.fragments[0].style.textHeight(), 0.18, 1e-12);
  KvArray<KvGePoint3d> corners;
  open(id)->boundingPoints(corners);
  ASSERT_EQ(corners.length(), 4);
  expectPoint(corners[0], P(1, 2.18, 0));
  expectPoint(corners[1], P(b[2], 2.18, 0));
  expectPoint(corners[2], P(b[2], 1.82, 0));
  expectPoint(corners[3], P(1, 1.82, 0));
  KvGeExtents3d box;
  ASSERT_EQ(open(id)->geometricExtents(box), eOk);
  expectPoint(box.minPoint, P(1, 1.82, 0));
  expectPoint(box.maxPoint, P(b[2], 2.18, 0));
}

// Boxes without characters vanish, a row without any keeps one text size of border, a last row
// without characters is dropped and a closing line feed adds a half height but no row.
TEST_F(FcfTest, EmptyBoxesAndRowsShapeTheLayoutAsTheyShould) {
  const struct {
    const char* what;
    const KvChar* text;
    size_t rows;
    size_t halfHeights;
    size_t fragments;
    std::vector<size_t> bordersPerRow;
  } cases[] = {
      {"only separators", u"%%v%%v", 1, 1, 0, {2}},
      {"a closing line feed", u"A%%vB\n", 1, 2, 2, {3}},
      {"a last row of separators only", u"A%%vB\nC\n%%v%%v", 2, 3, 3, {3, 2}},
      {"leading empty boxes", u"%%v%%vA", 1, 1, 1, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addFrame(c.text);
    KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.18, true);
    KvDbDimOverrides::setDimscale(*open(id, KvDb::openForWriting), 1.0, true);
    KvDbFcfLayout layout;
    kvdbLayOutFcf(*open(id), layout);
    ASSERT_EQ(layout.rows.size(), c.rows);
    EXPECT_EQ(layout.halfHeights.size(), c.halfHeights);
    for (const double h : layout.halfHeights) EXPECT_NEAR(h, 0.18, 1e-12);
    EXPECT_EQ(layout.fragments.size(), c.fragments);
    for (size_t i = 0; i < c.rows; ++i) {
      EXPECT_EQ(layout.rows[i].size(), c.bordersPerRow[i]) << i;
      EXPECT_EQ(layout.rows[i][0], 1.0) << i;
    }
    if (c.fragments == 0) EXPECT_NEAR(layout.rows[0][1] - layout.rows[0][0], 0.18, 1e-12);
    // The corners stop at the last laid-out row.
    KvArray<KvGePoint3d> corners;
    open(id)->boundingPoints(corners);
    ASSERT_EQ(corners.length(), 4);
    EXPECT_NEAR(corners[3].y, 2.0 + 0.18 - 2 * 0.18 * double(c.rows), 1e-12);
  }
}

TEST_F(FcfTest, RowsOfDifferentWidthsStepTheOutlineAndTheFrameTurnsWithItsDirection) {
  // Three boxes over one, the rows split by a line feed.
  const KvDbObjectId id = addFrame(u"A%%vB%%vC\nD");
  KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.25, true);
  KvDbFcfLayout layout;
  kvdbLayOutFcf(*open(id), layout);
  ASSERT_EQ(layout.rows.size(), 2u);
  ASSERT_EQ(layout.rows[0].size(), 4u);
  ASSERT_EQ(layout.rows[1].size(), 2u);
  KvArray<KvGePoint3d> outline;
  open(id)->outlinePoints(outline);
  const double r0 = layout.rows[0].back(), r1 = layout.rows[1].back();
  const std::vector<P> expected = {P(1, 2.25, 0), P(r0, 2.25, 0), P(r0, 1.75, 0),
                                   P(r1, 1.75, 0), P(r1, 1.25, 0), P(1, 1.25, 0)};
  ASSERT_EQ(outline.length(), int32_t(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) expectPoint(outline[int32_t(i)], expected[i]);
  // Turned a quarter about the location: the same outline, turned.
  open(id, KvDb::openForWriting)->setOrientation(V(0, 0, 1), V(0, 1, 0));
  open(id)->outlinePoints(outline);
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(std::acos(-1.0) / 2, V(0, 0, 1), P(1, 2, 0));
  for (size_t i = 0; i < expected.size(); ++i)
    expectPoint(outline[int32_t(i)], P(expected[i]).applyMatrix(turn));
  // Drawing: the four texts, then per row its verticals, top and bottom.
  KvRecordingWorldDraw draw(2);
  EXPECT_TRUE(open(id)->drawWorld(&draw));
  EXPECT_EQ(draw.texts().size(), 4u);
  EXPECT_EQ(draw.primitives().size(), size_t(4 + 2 + 2 + 2));
}

// Two rows that begin with the same symbol of a "gdt" font share one symbol box: the first
// row's symbol goes, the second's sits on the line between them.
TEST_F(FcfTest, ACompositeFrameSharesItsSymbolBetweenTheFirstTwoRows) {
  const struct {
    const char16_t* text;
    bool merged;
    size_t fragments;
  } cases[] = {
      {u"{\\Fgdt;j}%%v0.1\n{\\Fgdt;j}%%v0.2", true, 3},
      {u"{\\Fgdt;j}%%v0.1\n{\\Fgdt;r}%%v0.2", false, 4},
      {u"j%%v0.1\nj%%v0.2", false, 4},
      {u"%%v{\\Fgdt;j}%%v0.1\n%%v{\\Fgdt;j}%%v0.2", false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    const KvDbObjectId id = addFrame(c.text);
    KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.2, true);
    KvDbFcfLayout layout;
    kvdbLayOutFcf(*open(id), layout);
    EXPECT_EQ(layout.mergedSymbol, c.merged);
    ASSERT_EQ(layout.fragments.size(), c.fragments);
    if (c.merged) {
      // The shared symbol sits on the line between the rows (y = 2 - 0.2), half its size below.
      EXPECT_NEAR(layout.fragments[1].position.y,
                  2.0 - 0.2 - 0.5 * layout.fragments[1].style.textHeight(), 1e-12);
    }
  }
}

// The frame text is one MText: a font code holds on across "%%v" and across rows until its
// group closes.
TEST_F(FcfTest, AFontCodeHoldsOnAcrossBoxesAndRowsUntilItsGroupCloses) {
  const struct {
    const char16_t* text;
    std::vector<bool> gdt;  // per fragment, its font is a "gdt" font
    bool merged;
  } cases[] = {
      {u"\\Fgdt;j%%vk", {true, true}, false},
      {u"{\\Fgdt;j}%%vk", {true, false}, false},
      {u"\\Fgdt;j%%v0.1\nj%%v0.2", {true, true, true}, true},
      {u"{\\Fgdt;j}%%v0.1\nj%%v0.2", {true, false, false, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    const KvDbObjectId id = addFrame(c.text);
    KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.2, true);
    KvDbFcfLayout layout;
    kvdbLayOutFcf(*open(id), layout);
    EXPECT_EQ(layout.mergedSymbol, c.merged);
    ASSERT_EQ(layout.fragments.size(), c.gdt.size());
    for (size_t i = 0; i < c.gdt.size(); ++i) {
      const std::string font(layout.fragments[i].style.fontFileName().toAnsi());
      EXPECT_EQ(font.rfind("gdt", 0) == 0, c.gdt[i]) << i << " " << font;
    }
  }
}

namespace {

KvCmColor indexColor(int16_t index) {
  KvCmColor color;
  color.setIndexColor(index);
  return color;
}

}  // namespace

// The texts take DIMCLRT and the default lineweight, the lines DIMCLRD and the ByBlock
// lineweight; a ByBlock colour gives the frame's own.
TEST_F(FcfTest, TextsAndLinesTakeTheirColourOrTheFramesAndTheirLineweights) {
  const struct {
    int16_t dimclrd;
    int16_t expected;
  } cases[] = {{1, 1}, {0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dimclrd);
    const KvDbObjectId id = addFrame(u"A%%vB");
    ASSERT_EQ(open(id, KvDb::openForWriting)->setColorValue(indexColor(3)), eOk);
    KvDbDimOverrides::setDimclrd(*open(id, KvDb::openForWriting), indexColor(c.dimclrd), true);
    KvDbDimOverrides::setDimclrt(*open(id, KvDb::openForWriting),
                                 indexColor(c.dimclrd == 0 ? 0 : 2), true);
    KvRecordingWorldDraw draw(2);
    ASSERT_TRUE(open(id)->drawWorld(&draw));
    ASSERT_FALSE(draw.primitives().empty());
    ASSERT_EQ(draw.texts().size(), 2u);
    for (const KvRecordedText& t : draw.texts()) {
      EXPECT_EQ(t.lineWeight, -3);
      EXPECT_EQ(t.color.indexValue(), c.expected == 1 ? 2 : 3);
    }
    for (const KvRecordedPrimitive& p : draw.primitives()) {
      EXPECT_EQ(p.kind, "polyline");
      EXPECT_EQ(p.lineWeight, -2);
      EXPECT_EQ(p.color.indexValue(), c.expected);
    }
  }
}

// The extents pass reports the box of the outline and draws nothing.
TEST_F(FcfTest, TheExtentsPassDeclaresTheOutlinesBox) {
  const KvDbObjectId id = addFrame(u"A%%vB%%vC\nD");
  KvArray<KvGePoint3d> outline;
  open(id)->outlinePoints(outline);
  KvGeExtents3d box;
  for (const KvGePoint3d& p : outline) box.include(p);
  KvRecordingWorldDraw draw(7);
  ASSERT_TRUE(open(id)->drawWorld(&draw));
  EXPECT_TRUE(draw.texts().empty());
  ASSERT_EQ(draw.primitives().size(), 1u);
  EXPECT_EQ(draw.primitives()[0].kind, "extents");
  expectPoint(draw.primitives()[0].points[0], box.minPoint);
  expectPoint(draw.primitives()[0].points[1], box.maxPoint);
}

// A later row stands its half height plus the previous one's below, with its own right border;
// in a composite frame the line between the first two rows stops at the shared symbol box.
TEST_F(FcfTest, RowsStackByTheirHalfHeightsAndACompositeFramesInnerLineSparesTheSymbol) {
  {
    const KvDbObjectId id = addFrame(u"A%%vB\nC");
    KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.18, true);
    KvDbDimOverrides::setDimscale(*open(id, KvDb::openForWriting), 1.0, true);
    KvDbFcfLayout layout;
    kvdbLayOutFcf(*open(id), layout);
    ASSERT_EQ(layout.rows.size(), 2u);
    ASSERT_EQ(layout.fragments.size(), 3u);
    EXPECT_NEAR(layout.fragments[2].position.y,
                2.0 - 0.36 - 0.5 * layout.fragments[2].style.textHeight(), 1e-12);
    ASSERT_EQ(layout.rows[1].size(), 2u);
    EXPECT_LT(layout.rows[1][1], layout.rows[0][2]);
  }
  const KvDbObjectId id = addFrame(u"{\\Fgdt;j}%%v0.1\n{\\Fgdt;j}%%v0.2");
  KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.2, true);
  KvDbDimOverrides::setDimscale(*open(id, KvDb::openForWriting), 1.0, true);
  KvDbFcfLayout layout;
  kvdbLayOutFcf(*open(id), layout);
  ASSERT_TRUE(layout.mergedSymbol);
  const double symbolRight = layout.rows[0][1];
  KvRecordingWorldDraw draw(2);
  ASSERT_TRUE(open(id)->drawWorld(&draw));
  int32_t inner = 0;
  for (const KvRecordedPrimitive& p : draw.primitives()) {
    ASSERT_EQ(p.points.size(), 2u);
    const bool horizontal = std::fabs(p.points[0].y - p.points[1].y) < 1e-12;
    if (!horizontal || std::fabs(p.points[0].y - 1.8) > 1e-12) continue;
    ++inner;
    EXPECT_GE(std::min(p.points[0].x, p.points[1].x), symbolRight - 1e-12);
  }
  EXPECT_EQ(inner, 2);  // the bottom of the first row and the top of the second
}

// With neither a style text size nor DIMTXT the texts take the layout scale as their size.
TEST_F(FcfTest, WithoutAnyTextSizeTheTextsTakeTheScale) {
  const KvDbObjectId id = addFrame(u"A");
  KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.0, false);
  KvDbDimOverrides::setDimscale(*open(id, KvDb::openForWriting), 2.0, true);
  KvDbFcfLayout layout;
  kvdbLayOutFcf(*open(id), layout);
  ASSERT_EQ(layout.fragments.size(), 1u);
  EXPECT_NEAR(layout.fragments[0].style.textHeight(), 2.0, 1e-12);
}

TEST_F(FcfTest, AnEmptyTextGivesNoRowsNothingDrawnAndNoExtents) {
  const KvDbObjectId id = addFrame(u"");
  KvArray<KvGePoint3d> points;
  open(id)->boundingPoints(points);
  EXPECT_TRUE(points.isEmpty());
  open(id)->outlinePoints(points);
  EXPECT_TRUE(points.isEmpty());
  KvGeExtents3d box;
  EXPECT_EQ(open(id)->geometricExtents(box), eNullExtents);
  KvRecordingWorldDraw draw(2);
  EXPECT_TRUE(open(id)->drawWorld(&draw));
  EXPECT_TRUE(draw.primitives().empty());
  EXPECT_TRUE(draw.texts().empty());
}

TEST_F(FcfTest, AuditGivesAFrameWithoutStyleTheFirstStyle) {
  const KvDbObjectId id = addFrame(u"A");
  open(id, KvDb::openForWriting)->fcfImpl()->dimStyleId_ = KvDbObjectId();
  KvRecordingAudit audit;
  audit.setFixErrors(true);
  open(id, KvDb::openForWriting)->auditObject(audit);
  EXPECT_EQ(audit.errors, std::vector<std::string>{"DimensionStyle (0)|Invalid|Standard"});
  EXPECT_EQ(kvdbDimStyleNameOf(open(id)->dimensionStyle()), KvString(u"Standard"));
}

}  // namespace

namespace {

// The box of the lines a drawing drew.
KvGeExtents3d linesBox(const std::vector<KvRecordedPrimitive>& primitives) {
  KvGeExtents3d box;
  for (const KvRecordedPrimitive& p : primitives)
    if (p.kind == "polyline")
      for (const KvGePoint3d& q : p.points) box.include(q);
  return box;
}

}  // namespace

// The layouts a frame builds are kept until something changes its look: its text, placement,
// style or overrides, or the style itself.
TEST_F(FcfTest, TheKeptLayoutFollowsEveryChangeOfTheLook) {
  const KvDbObjectId id = addFrame(u"A%%vB");
  const auto bounds = [&] {
    KvArray<KvGePoint3d> points;
    open(id)->boundingPoints(points);
    return points;
  };
  // What a frame made afresh with the same look gives.
  const auto fresh = [&] {
    const KvDbFcfPtr frame = open(id);
    KvDbFcfLayout layout;
    kvdbLayOutFcf(*frame, layout);
    return kvdbFcfBoundingPoints(layout);
  };
  const auto expectFresh = [&](const char* what) {
    SCOPED_TRACE(what);
    const KvArray<KvGePoint3d> kept = bounds();
    const std::vector<KvGePoint3d> made = fresh();
    ASSERT_EQ(size_t(kept.length()), made.size());
    for (size_t i = 0; i < made.size(); ++i) expectPoint(kept[int32_t(i)], made[i]);
  };
  const KvArray<KvGePoint3d> first = bounds();
  ASSERT_EQ(first.length(), 4);
  EXPECT_EQ(open(id)->fcfImpl()->layoutCache_.size(), 1u);
  bounds();
  EXPECT_EQ(open(id)->fcfImpl()->layoutCache_.size(), 1u) << "one layout per scale";

  open(id, KvDb::openForWriting)->setText(KvString(u"A%%vB%%vC"));
  expectFresh("text");
  EXPECT_GT(bounds()[1].x, first[1].x);
  open(id, KvDb::openForWriting)->setLocation(P(-5, 7, 0));
  expectFresh("location");
  expectPoint(bounds()[0] + (first[3] - first[0]), bounds()[3]);
  open(id, KvDb::openForWriting)->setOrientation(V(0, 0, 1), V(0, 1, 0));
  expectFresh("direction");
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformBy(KvGeMatrix3d::translationMatrix(V(1, 1, 0))),
            eOk);
  expectFresh("transform");
  // An override set while the frame is open counts once it closes.
  KvDbDimOverrides::setDimtxt(*open(id, KvDb::openForWriting), 0.5, true);
  expectFresh("override");
  // A change of the style reaches the frame without touching it.
  const double before = bounds()[0].distanceTo(bounds()[3]);
  KvDbDimStyleTableRecord::cast(open(id)->dimensionStyle().openOrThrow(KvDb::openForWriting).get())
      ->putDimscale(3.0);
  expectFresh("style");
  EXPECT_NE(bounds()[0].distanceTo(bounds()[3]), before);
}

// A frame follows its style from its first close, and moves along when its style changes.
TEST_F(FcfTest, AFrameFollowsItsDimensionStyle) {
  const KvDbObjectId id = addFrame(u"A");
  const KvDbObjectId standard = open(id)->dimensionStyle();
  ASSERT_FALSE(standard.isNull());
  EXPECT_TRUE(standard.openOrThrow()->hasPersistentReactor(id));
  const KvSmartPtr<KvDbDimStyleTableRecord> record = KvDbDimStyleTableRecord::createInstance();
  record->putName(KvString(u"Other"));
  const KvDbObjectId other = KvDbSymbolTable::cast(
      database->dimStyleTableId().openOrThrow(KvDb::openForWriting).get())->addRecord(record.get());
  record->downgradeToRead();
  open(id, KvDb::openForWriting)->setDimensionStyle(other);
  EXPECT_FALSE(standard.openOrThrow()->hasPersistentReactor(id));
  EXPECT_TRUE(other.openOrThrow()->hasPersistentReactor(id));
  EXPECT_EQ(open(id)->dimensionStyle(), other);
}

// A copy into another drawing takes the text style the frame is laid out in along with it; its
// own override's text style goes with every filer.
TEST_F(FcfTest, CopiesIntoOtherDrawingsReferTheTextStyleOfTheStyle) {
  const KvDbObjectId id = addFrame(u"A");
  const KvDbObjectId textStyle = KvDbDimOverrides::dimtxsty(open(id)->dimensionStyle(), *open(id));
  ASSERT_FALSE(textStyle.isNull());
  const auto referenced = [&](KvDb::FilerKind kind) {
    KvRecordingDwgFiler recorded(kind, KvDb::kDwgAC1032, database.get());
    open(id)->writeDwgFields(recorded);
    for (const auto& [ref, how] : recorded.references)
      if (ref == textStyle && how == KvDb::kHardPointerReference) return true;
    return false;
  };
  EXPECT_TRUE(referenced(KvDb::kOtherDatabaseCopyFiler));
  EXPECT_FALSE(referenced(KvDb::kFileFiler));
  KvDbDimOverrides::setDimtxsty(*open(id, KvDb::openForWriting), textStyle, true);
  EXPECT_TRUE(referenced(KvDb::kFileFiler));
}

// Files before Release 2007 hold narrow text: a character the drawing's code page holds goes
// there as itself, so it comes back as the character, not as its escape.
TEST_F(FcfTest, OlderFilesCarryTheTextInTheCodePage) {
  database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
  const KvDbObjectId id = addFrame(u"{\\Fgdt;j}%%v\\U+00D80.1");
  const struct {
    KvDb::DwgVersion version;
    const KvChar* text;
  } cases[] = {
      {KvDb::kDwgAC1018, u"{\\Fgdt;j}%%v\u00D80.1"},
      {KvDb::kDwgAC1015, u"{\\Fgdt;j}%%v\u00D80.1"},
      {KvDb::kDwgAC1021, u"{\\Fgdt;j}%%v\\U+00D80.1"},
      {KvDb::kDwgAC1032, u"{\\Fgdt;j}%%v\\U+00D80.1"},
  };
  // DXF first: the DWG reads add their frames to the drawing.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    KvSmartPtr<KvDbDatabase> back;
    const std::vector<KvDbObjectId> frames =
        dxfRoundTrip(KvDbFcf::staticClass(), c.version, false, back);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(open(frames[0])->text(), KvString(c.text));
  }
  // The DWG record's text as the frame hands it to a file filer, and to a copy filer, which
  // always gets the stored text.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    for (const KvDb::FilerKind kind : {KvDb::kFileFiler, KvDb::kCopyFiler}) {
      KvRecordingDwgFiler recorded(kind, c.version, database.get());
      open(id)->writeDwgFields(recorded);
      std::vector<KvString> texts;
      for (const KvRecordingDwgFiler::Value& v : recorded.values)
        if (const KvString* t = std::get_if<KvString>(&v)) texts.push_back(*t);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.back(), kind == KvDb::kFileFiler ? KvString(c.text)
                                                      : KvString(u"{\\Fgdt;j}%%v\\U+00D80.1"));
    }
  }
  // The stored text is left as it was.
  EXPECT_EQ(open(id)->text(), KvString(u"{\\Fgdt;j}%%v\\U+00D80.1"));
}

// Copied into a drawing whose style of the same name looks otherwise, a frame keeps its look
// through overrides; what it overrides itself it keeps as it is.
TEST_F(FcfTest, ACopyIntoAnotherDrawingKeepsItsLook) {
  const KvDbObjectId id = addFrame(u"A%%vB");
  KvDbDimOverrides::setDimgap(*open(id, KvDb::openForWriting), 0.07, true);
  const double txt = KvDbDimOverrides::dimtxt(open(id)->dimensionStyle(), *open(id));
  const KvCmColor clrt = open(id)->dimclrt();
  const KvSmartPtr<KvDbDatabase> other = newDrawing(0);
  {
    const KvDbObjectId standard =
        KvDbSymbolTable::cast(other->dimStyleTableId().openOrThrow().get())
            ->fetchRecordId(kvdbDimStyleNameOf(open(id)->dimensionStyle()));
    ASSERT_FALSE(standard.isNull());
    const auto style = KvDbDimStyleTableRecord::cast(standard.openOrThrow(KvDb::openForWriting).get());
    style->putDimtxt(2 * txt);
    style->putDimgap(0.5);
  }
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(),
                                          KvDbCloneContext::kCopyToOtherDatabase);
  const KvDbObjectPtr owner = other->modelSpaceBlockId().openOrThrow();
  const KvDbObjectPtr made = open(id)->copyForOtherDatabase(owner.get(), map, true);
  const KvDbFcfPtr copy = KvDbFcf::query(made.get());
  ASSERT_NE(copy.get(), nullptr);
  // DIMTXT differs and was not overridden: the copy gets the source's value.
  ASSERT_TRUE(KvDbDimOverrides::hasDimtxt(*copy));
  EXPECT_DOUBLE_EQ(KvDbDimOverrides::overrideItem(*copy, 140)->doubleValue(), txt);
  // DIMGAP was overridden by the frame: no override of the style's value is added (the frame's
  // own travels with its extended data, which the copy's caller carries over).
  if (const KvResBufPtr gap = KvDbDimOverrides::overrideItem(*copy, 147))
    EXPECT_DOUBLE_EQ(gap->doubleValue(), 0.07);
  // Equal in both styles: no override.
  EXPECT_FALSE(KvDbDimOverrides::hasDimscale(*copy));
  EXPECT_FALSE(KvDbDimOverrides::hasDimclrt(*copy));
  EXPECT_TRUE(open(id)->dimclrt() == clrt);
  EXPECT_FALSE(KvDbDimOverrides::hasDimtxsty(*copy)) << "the other drawing has the text style";
  EXPECT_EQ(copy->text(), KvString(u"A%%vB"));
}

class AnnotativeFcf : public FcfTest {
 protected:
  void SetUp() override {
    FcfTest::SetUp();
    // A metric drawing, whose scale list holds 1:2.
    database = newDrawing(1);
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    ASSERT_NE(scale(u"1:2"), nullptr);
    database->assignCANNOSCALE(scale(u"1:1"));
  }
  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(name).get();
  }
  // Representations at 1:1 (the default) and 1:2, the latter at the location given.
  KvDbObjectId addAnnotativeFrame(const KvGePoint3d& atHalf) {
    const KvDbObjectId id = addFrame(u"A%%vB");
    const KvDbFcfPtr frame = open(id, KvDb::openForWriting);
    KvDbEntityImpl::of(frame.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(frame.get());
    EXPECT_EQ(extension->attachContext(frame.get(), scale(u"1:1")), eOk);
    EXPECT_EQ(extension->attachContext(frame.get(), scale(u"1:2")), eOk);
    const KvDbFcfObjectContextDataPtr half = KvDbFcfObjectContextData::cast(
        extension->contextDataFor(frame.get(), scale(u"1:2")).get());
    EXPECT_TRUE(half);
    if (half) half->putLocation(atHalf);
    return id;
  }
};

TEST_F(AnnotativeFcf, EachViewportScaleHasItsOwnPlaceAndSize) {
  const KvDbObjectId id = addAnnotativeFrame(P(20, 5, 0));
  // A display's world pass leaves the frame to the viewports; measuring and exploding do not.
  for (const int32_t kind : {2, 4, 5, 7}) {
    SCOPED_TRACE(kind);
    KvRecordingWorldDraw world(kind);
    const bool complete = open(id)->drawWorld(&world);
    EXPECT_EQ(complete, kind >= 5);
    if (kind == 5) EXPECT_FALSE(world.primitives().empty());
    if (kind < 5) EXPECT_TRUE(world.primitives().empty());
  }
  const auto drawnAt = [&](const KvChar* current) {
    database->assignCANNOSCALE(scale(current));
    KvRecordingViewportDraw viewport(2);
    open(id)->drawViewport(&viewport);
    return linesBox(viewport.primitives());
  };
  const KvGeExtents3d full = drawnAt(u"1:1");
  const KvGeExtents3d half = drawnAt(u"1:2");
  ASSERT_TRUE(full.isValidExtents());
  ASSERT_TRUE(half.isValidExtents());
  // At 1:2 the frame is twice the size, laid out from the representation's location.
  const KvGeVector3d fullSize = full.maxPoint - full.minPoint;
  const KvGeVector3d halfSize = half.maxPoint - half.minPoint;
  EXPECT_NEAR(halfSize.x, 2 * fullSize.x, 1e-9);
  EXPECT_NEAR(halfSize.y, 2 * fullSize.y, 1e-9);
  EXPECT_NEAR(half.minPoint.x, 20.0, 1e-9);
  EXPECT_NEAR(full.minPoint.x, 1.0, 1e-9);
  // One row, centred on the location.
  EXPECT_NEAR((full.minPoint.y + full.maxPoint.y) / 2, 2.0, 1e-9);
  EXPECT_NEAR((half.minPoint.y + half.maxPoint.y) / 2, 5.0, 1e-9);
  EXPECT_EQ(open(id)->fcfImpl()->layoutCache_.size(), 2u);

  // The queries and the placement answer for the current scale; the frame's own stays.
  database->assignCANNOSCALE(scale(u"1:2"));
  KvArray<KvGePoint3d> corners;
  open(id)->boundingPoints(corners);
  ASSERT_EQ(corners.length(), 4);
  expectPoint(corners[0], P(half.minPoint.x, half.maxPoint.y, 0));
  expectPoint(corners[2], P(half.maxPoint.x, half.minPoint.y, 0));
  expectPoint(open(id)->location(), P(20, 5, 0));
  open(id, KvDb::openForWriting)->setLocation(P(30, 5, 0));
  EXPECT_EQ(open(id)->fcfImpl()->location_, P(1, 2, 0));
  EXPECT_NEAR(drawnAt(u"1:2").minPoint.x, 30.0, 1e-9);
  EXPECT_NEAR(drawnAt(u"1:1").minPoint.x, 1.0, 1e-9);
}

}  // namespace kvdbfcftest
