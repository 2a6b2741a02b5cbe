#include "KvGiDefaultContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <vector>

#include "KvDbObjectId.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvFontTable.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiTextStyle.h"
#include "KvGrDataLogDraw.h"
#include "KvRxRuntime.h"
#include "KvShxFont.h"
#include "KvShxTestFiles.h"
#include "KvTrueTypeFont.h"

namespace kvgidefaultcontexttest {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Font files of the machine are reached by their paths (the DejaVu faces).
class Services : public KvFakeSystemServices {
 public:
  bool accessFile(const KvString& name, uint32_t) override {
    std::error_code error;
    return std::filesystem::is_regular_file(std::string(name.toAnsi()), error);
  }
};

class KvGiDefaultContextTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvDbRootModuleAcquire();
  }
  void TearDown() override {
    kvDbRootModuleRelease();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  // A style drawn with the built-in simple font (capital height 21).
  static KvGiTextStyle simpleStyle(double height) {
    KvGiTextStyle style;
    style.assignTextHeight(height);
    style.assignFont(kvFontTableGlobal()->simpleFont());
    style.assignFontsLoaded(true);
    return style;
  }

  Services services;
};

// The context's own answers stand in for a derived context's.
class Context : public KvStaticRxObject<KvGiDummyContext<KvGiDefaultContext>> {
 public:
  void defaultTextStyle(KvGiTextStyle& style) const override {
    KvGiDefaultContext::defaultTextStyle(style);
  }
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t flags,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    KvGiDefaultContext::textBox(style, text, length, flags, low, high, end);
  }
  void shapeExtentsBox(const KvGiTextStyle& style, int32_t code, KvGePoint3d& low,
                       KvGePoint3d& high) override {
    KvGiDefaultContext::shapeExtentsBox(style, code, low, high);
  }
  void drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                const KvGeVector3d& direction, const KvGeVector3d& up, const KvChar* text,
                int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override {
    KvGiDefaultContext::drawText(geometry, position, direction, up, text, length, raw, style,
                                 extrusion);
  }
  void drawShape(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                 const KvGeVector3d& direction, const KvGeVector3d& up, int32_t code,
                 const KvGiTextStyle* style, const KvGeVector3d* extrusion) override {
    KvGiDefaultContext::drawShape(geometry, position, direction, up, code, style, extrusion);
  }
  void drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& end, const KvChar* text, int32_t length,
                     const KvGiTextStyle* style, uint32_t options) override {
    KvGiDefaultContext::drawTextLocal(draw, end, text, length, style, options);
  }
};

// What reaches the geometry a text is drawn into: polylines with their extrusion, and shells.
class Recorder : public KvGiEmptyGeometry {
 public:
  struct Polyline {
    std::vector<KvGePoint3d> points;
    bool extruded = false;
    KvGeVector3d extrusion;
  };
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d* extrusion, intptr_t) override {
    Polyline line;
    line.points.assign(points, points + count);
    line.extruded = extrusion != nullptr;
    if (extrusion) line.extrusion = *extrusion;
    polylines.push_back(line);
  }
  void shellProc(int32_t count, const KvGePoint3d* points, int32_t, const int32_t*,
                 const KvGiEdgeData*, const KvGiFaceData*, const KvGiVertexData*) override {
    shells.emplace_back(points, points + count);
  }
  std::vector<Polyline> polylines;
  std::vector<std::vector<KvGePoint3d>> shells;
};

// A shape font 10 units high whose 'I' is a stroke up the y axis with an advance of 6.
KvSmartPtr<KvFont> tenHighFont() {
  using namespace kvshxtest;
  static const Bytes file =
      shapeFile({infoShape("ten", 10, 2, 0), {'I', "", {0x01, 0xA4, 0x02, 0xAC, 0x60, 0x00}}});
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(const_cast<uint8_t*>(file.data()), file.size(), 0);
  return KvSmartPtr<KvFont>(KvShxFont::createFromStream(stream.get()).get());
}

// A shape font 10 units high that also draws vertically: its 'I' goes 6 right when horizontal;
// vertically it comes back 6 and goes 10 down (one text height).
KvSmartPtr<KvFont> verticalFont() {
  using namespace kvshxtest;
  static const Bytes file =
      shapeFile({infoShape("v", 10, 2, 2),
                 {'I', "", {0x01, 0x84, 0x02, 0x8C, 0x60, 0x0E, 0x68, 0x0E, 0xAC, 0x00}}});
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(const_cast<uint8_t*>(file.data()), file.size(), 0);
  return KvSmartPtr<KvFont>(KvShxFont::createFromStream(stream.get()).get());
}

KvGePoint3d applied(const KvGeMatrix3d& m, const KvGePoint3d& p) { return m * p; }

// The matrix of a logged "push" entry.
KvGeMatrix3d pushedMatrix(const kvgrdata_log::Entry& entry) {
  KvGeMatrix3d m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m.entry[r][c] = entry.numbers[size_t(r * 4 + c)];
  return m;
}

// The box of every polyline point of a log, each under the matrix pushed before it.
KvGeExtents3d drawnBox(const std::vector<kvgrdata_log::Entry>& log) {
  KvGeExtents3d box;
  KvGeMatrix3d current;
  for (const kvgrdata_log::Entry& e : log) {
    if (e.kind == "push") current = pushedMatrix(e);
    if (e.kind == "pop") current = KvGeMatrix3d();
    if (e.kind.rfind("polyline", 0) != 0) continue;
    for (size_t i = 0; i + 2 < e.numbers.size(); i += 3)
      box.include(applied(current, KvGePoint3d(e.numbers[i], e.numbers[i + 1], e.numbers[i + 2])));
  }
  return box;
}

}  // namespace

// Each glyph lands in the text's frame, scaled by the font's height: the oracle is the font's own
// drawing of the character at the origin, moved by its advance.
TEST_F(KvGiDefaultContextTest, DrawsTheGlyphsOfATextInItsFrame) {
  Context context;
  const KvGiTextStyle style = simpleStyle(1.0);
  Recorder alone;
  KvGePoint2d advance;
  KvCharacterParams params;
  ASSERT_EQ(style.font()->drawCharacter('I', advance, &alone, params), eOk);
  ASSERT_EQ(alone.polylines.size(), 1u);
  const double h = style.font()->above();
  ASSERT_EQ(h, 21.0);
  const struct {
    KvGePoint3d position;
    KvGeVector3d direction, up;
  } frames[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},   {{10, 20, 5}, {2, 0, 0}, {0, 3, 0}},
      {{-4, 1, 0}, {0, 1, 0}, {-1, 0, 0}},  // turned a quarter
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},    // standing in the x-z plane
      {{0, 0, 0}, {21, 0, 0}, {0, 21, 0}},  // font units as they are: the identity first
  };
  const KvGeVector3d thickness(0.0, 0.0, 7.0);
  for (const auto& f : frames) {
    SCOPED_TRACE(f.position.x);
    Recorder drawn;
    context.drawText(&drawn, f.position, f.direction, f.up, u"II", 2, false, &style, &thickness);
    ASSERT_EQ(drawn.polylines.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
      const Recorder::Polyline& line = drawn.polylines[c];
      ASSERT_EQ(line.points.size(), alone.polylines[0].points.size());
      EXPECT_TRUE(line.extruded);
      EXPECT_TRUE(line.extrusion.equalsComponentwise(thickness, 0.0));
      for (size_t i = 0; i < line.points.size(); ++i) {
        const KvGePoint3d& g = alone.polylines[0].points[i];
        const KvGePoint3d expected =
            f.position + f.direction * ((g.x + c * advance.x) / h) + f.up * (g.y / h);
        EXPECT_NEAR(line.points[i].distanceTo(expected), 0.0, 1e-9);
      }
    }
  }
  // Nothing for an empty or a null text.
  Recorder none;
  context.drawText(&none, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"", 0,
                   false, &style, nullptr);
  context.drawText(&none, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), nullptr, -1,
                   false, &style, nullptr);
  EXPECT_TRUE(none.polylines.empty());
  // A shape is a text of one code.
  Recorder shape;
  context.drawShape(&shape, KvGePoint3d(1, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 'I',
                    &style, nullptr);
  ASSERT_EQ(shape.polylines.size(), 1u);
  EXPECT_FALSE(shape.polylines[0].extruded);
  EXPECT_NEAR(shape.polylines[0].points[0].x, 1 + alone.polylines[0].points[0].x / h, 1e-12);
}

// Strike-through draws one line a character at half the font's height across the character's
// advance: for raw text as the style says, for other text as its own codes say; glyphs stay as
// drawn without it.
TEST_F(KvGiDefaultContextTest, StruckCharactersGetALineAtHalfTheirHeight) {
  Context context;
  const struct {
    const char16_t* text;
    bool styleStrikes;
    bool raw;
    size_t struck;  // characters with a line
  } kCases[] = {{u"II", false, true, 0},     {u"II", true, true, 2},
                {u"II", true, false, 0},     {u"%%kI%%kI", false, false, 1},
                {u"I%%kI", false, false, 1}, {u"%%kII", true, false, 2}};
  Recorder plain;
  const KvGiTextStyle unstruck = simpleStyle(1.0);
  context.drawText(&plain, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"II", 2,
                   false, &unstruck, nullptr);
  ASSERT_FALSE(plain.polylines.empty());
  const auto isStrike = [](const Recorder::Polyline& line) {
    return line.points.size() == 2 && std::fabs(line.points[0].y - 0.5) <= 1e-9 &&
           std::fabs(line.points[1].y - 0.5) <= 1e-9 &&
           std::fabs(line.points[1].x - line.points[0].x) > 1e-3;
  };
  for (const Recorder::Polyline& line : plain.polylines)
    ASSERT_FALSE(isStrike(line));
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.text).toAnsi());
    KvGiTextStyle style = simpleStyle(1.0);
    style.assignStrikeThrough(c.styleStrikes);
    Recorder drawn;
    const int32_t length = int32_t(std::char_traits<char16_t>::length(c.text));
    context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), c.text,
                     length, c.raw, &style, nullptr);
    std::vector<double> starts;
    size_t glyphs = 0;
    for (const Recorder::Polyline& line : drawn.polylines) {
      if (isStrike(line))
        starts.push_back(std::min(line.points[0].x, line.points[1].x));
      else
        ++glyphs;
    }
    EXPECT_EQ(glyphs, plain.polylines.size());
    EXPECT_EQ(starts.size(), c.struck);
    // Lines of different characters start one advance apart.
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i)
      EXPECT_GT(starts[i] - starts[i - 1], 1e-3);
  }
}

// With a big font beside the main font, each font draws in its own height and both pens move
// together: the main font's 'I' after a big-font character stands where that character ended.
TEST_F(KvGiDefaultContextTest, BigFontCharactersShareThePenOfTheText) {
  using namespace kvshxtest;
  // A big font 8 units high whose 0x8341 is a stroke 8 up with an advance of 8.
  static const Bytes file = bigFont(
      {{0x81, 0x9F}}, {infoShape("big", 8, 0, 0), {0x8341, "", {0x01, 0x84, 0x02, 0x8C, 0x80, 0}}});
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(const_cast<uint8_t*>(file.data()), file.size(), 0);
  const KvSmartPtr<KvFont> big(KvShxFont::createFromStream(stream.get()).get());
  ASSERT_TRUE(big);
  ASSERT_EQ(big->above(), 8.0);
  Context context;
  KvGiTextStyle style = simpleStyle(1.0);
  style.assignBigFont(big);
  Recorder drawn;
  context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                   u"I\u0083AI", 4, true, &style, nullptr);
  ASSERT_EQ(drawn.polylines.size(), 3u);
  const double iStroke = 4.0 / 21, iAdvance = 8.0 / 21;
  const double x[3] = {iStroke, iAdvance, iAdvance + 1.0 + iStroke};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    for (const KvGePoint3d& p : drawn.polylines[size_t(k)].points)
      EXPECT_NEAR(p.x, x[k], 1e-12);
    EXPECT_NEAR(std::fabs(drawn.polylines[size_t(k)].points.back().y -
                          drawn.polylines[size_t(k)].points.front().y),
                1.0, 1e-12);  // both fonts' characters stand one text height
  }
  // Through a draw object the text ends after both fonts' advances.
  kvgrdata_log::LogDraw draw;
  KvGePoint3d end;
  context.drawTextLocal(&draw, end, u"I\u0083AI", 4, &style, KvGiDefaultContext::kRawText);
  EXPECT_NEAR(end.x, 2 * iAdvance + 1.0, 1e-12);
}

// Vertical text runs the commands its shapes keep for vertical text, and the pen goes down.
TEST_F(KvGiDefaultContextTest, VerticalTextRunsTheVerticalCommandsAndGoesDown) {
  const KvSmartPtr<KvFont> font = verticalFont();
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->supportsVertical());
  Context context;
  KvGiTextStyle style;
  style.assignTextHeight(1.0);
  style.assignFont(font);
  style.assignFontsLoaded(true);
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    style.assignVertical(vertical);
    Recorder drawn;
    context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"II", 2,
                     true, &style, nullptr);
    ASSERT_EQ(drawn.polylines.size(), 2u);
    const KvGePoint3d first = drawn.polylines[0].points.front();
    const KvGePoint3d second = drawn.polylines[1].points.front();
    EXPECT_NEAR(second.x - first.x, vertical ? 0.0 : 0.6, 1e-12);
    EXPECT_NEAR(second.y - first.y, vertical ? -1.0 : 0.0, 1e-12);
  }
}

// Through a draw object: the linetype is off and the thickness is in font units while the
// characters are drawn, each under its own matrix; both are set back afterwards.
TEST_F(KvGiDefaultContextTest, DrawsThroughADrawWithScaledThicknessAndNoLinetype) {
  Context context;
  KvGiTextStyle style;
  style.assignTextHeight(5.0);
  style.assignFont(tenHighFont());
  style.assignFontsLoaded(true);
  ASSERT_TRUE(style.font());
  ASSERT_EQ(style.font()->above(), 10.0);
  // The log reads the handle of every id it is given: a stub of its own stands in for a linetype.
  const KvSmartPtr<KvDbStubFactory> stubs = kvdbNewStubExtFactory();
  KvDbStub* const lineTypeStandIn = stubs->createStub(nullptr, KvDbHandle(0x16));
  const KvGiObjectId lineType = KvGiObjectId(lineTypeStandIn);
  for (const double thickness : {2.0, 0.0}) {
    SCOPED_TRACE(thickness);
    kvgrdata_log::LogDraw draw;
    draw.traitsLog.data.thickness = thickness;
    draw.traitsLog.data.lineType = lineType;
    KvGePoint3d end;
    context.drawTextLocal(&draw, end, u"II", 2, &style, 0);
    EXPECT_NEAR(end.distanceTo(KvGePoint3d(6.0, 0.0, 0.0)), 0.0, 1e-12);  // 2 x 6 x 5 / 10
    std::vector<std::string> kinds;
    for (const kvgrdata_log::Entry& e : draw.log)
      kinds.push_back(e.kind);
    const std::vector<std::string> expected =
        thickness != 0.0
            ? std::vector<std::string>{"trait:linetype",
                                       "trait:thickness",
                                       "push",
                                       "polyline",
                                       "pop",
                                       "push",
                                       "polyline",
                                       "pop",
                                       "trait:linetype",
                                       "trait:thickness"}
            : std::vector<std::string>{"trait:linetype", "push",     "polyline", "pop",
                                       "push",           "polyline", "pop",      "trait:linetype",
                                       "trait:thickness"};
    ASSERT_EQ(kinds, expected);
    EXPECT_EQ(draw.log[0].numbers[0], 0.0);
    if (thickness != 0.0) EXPECT_DOUBLE_EQ(draw.log[1].numbers[0], 4.0);
    EXPECT_EQ(draw.traitsLog.data.thickness, thickness);
    EXPECT_EQ(draw.traitsLog.data.lineType, lineType);
    // The linetype set back is the one the draw had, logged by its handle.
    EXPECT_EQ(draw.log[kinds.size() - 2].numbers.back(), double(0x16));
    // The second character stands one advance (6 font units, 3 drawing units) further on.
    const size_t firstPush = thickness != 0.0 ? 2 : 1;
    const KvGeMatrix3d second = pushedMatrix(draw.log[firstPush + 3]);
    EXPECT_NEAR(applied(second, KvGePoint3d(0, 10, 0)).distanceTo(KvGePoint3d(3, 5, 0)), 0.0,
                1e-12);
  }
  // An empty text draws nothing and leaves the traits alone.
  kvgrdata_log::LogDraw draw;
  KvGePoint3d end;
  context.drawTextLocal(&draw, end, u"", 0, &style, 0);
  EXPECT_TRUE(draw.log.empty());
  stubs->freeStub(lineTypeStandIn);
}

// What is drawn through a draw object and what is measured agree, whatever the width factor,
// slant and tracking; mirrored text is drawn mirrored about the start. Slanted text is measured by
// its glyphs' boxes, which for upright strokes ('I') are the strokes themselves.
TEST_F(KvGiDefaultContextTest, DrawnTextCoversTheMeasuredBox) {
  Context context;
  const struct {
    double width, slantDegrees, tracking;
    bool backwards, upsideDown;
  } styles[] = {
      {1.0, 0, 1.0, false, false},  {2.0, 15, 1.0, false, false}, {0.5, 280, 1.0, false, false},
      {1.5, 30, 2.0, false, false}, {1.0, 0, 1.0, true, false},   {2.0, 15, 1.0, true, true},
  };
  for (const auto& c : styles) {
    SCOPED_TRACE(c.width * 1000 + c.slantDegrees);
    KvGiTextStyle style = simpleStyle(3.0);
    style.assignWidthFactor(c.width);
    style.assignSlantAngle(c.slantDegrees * kDegree);
    style.assignTracking(c.tracking);
    KvGePoint3d low, high, measuredEnd;
    const KvChar* text = c.slantDegrees == 0 ? u"AVIL" : u"IIII";
    context.textBox(style, text, 4, 0, low, high, &measuredEnd);
    style.assignMirroredX(c.backwards);
    style.assignMirroredY(c.upsideDown);
    kvgrdata_log::LogDraw draw;
    KvGePoint3d end;
    context.drawTextLocal(&draw, end, text, 4, &style, 0);
    const KvGeExtents3d box = drawnBox(draw.log);
    ASSERT_TRUE(box.isValidExtents());
    const double sx = c.backwards ? -1.0 : 1.0, sy = c.upsideDown ? -1.0 : 1.0;
    EXPECT_NEAR(box.minPoint.x, std::min(sx * low.x, sx * high.x), 1e-9);
    EXPECT_NEAR(box.maxPoint.x, std::max(sx * low.x, sx * high.x), 1e-9);
    EXPECT_NEAR(box.minPoint.y, std::min(sy * low.y, sy * high.y), 1e-9);
    EXPECT_NEAR(box.maxPoint.y, std::max(sy * low.y, sy * high.y), 1e-9);
    EXPECT_NEAR(end.x, sx * measuredEnd.x, 1e-9);
  }
}

// TrueType glyphs arrive as filled faces and reach the geometry; their points lie in the box
// the text measures.
TEST_F(KvGiDefaultContextTest, TrueTypeGlyphsReachTheGeometryAsFaces) {
  const char* folder = std::getenv("KV_DEJAVU_FOLDER");
  const std::string file =
      std::string(folder ? folder : "/usr/share/fonts/truetype/dejavu") + "/DejaVuSans.ttf";
  const KvSmartPtr<KvFont> font =
      kvFontTableGlobal()->createFont(KvString(file.c_str(), int32_t(file.size()), KvCodePage(30)));
  ASSERT_TRUE(font) << file;
  ASSERT_FALSE(font->isShapeFont());
  Context context;
  KvGiTextStyle style;
  style.assignTextHeight(1.0);
  style.assignFont(font);
  style.assignFontsLoaded(true);
  Recorder drawn;
  const KvGeVector3d extrusion(0.0, 0.0, 1.0);
  context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"Ho", 2,
                   false, &style, &extrusion);
  ASSERT_EQ(drawn.shells.size(), 2u);
  for (const Recorder::Polyline& line : drawn.polylines)
    EXPECT_FALSE(line.extruded);
  KvGePoint3d low, high;
  context.textBox(style, u"Ho", 2, 0, low, high, nullptr);
  KvGeExtents3d box;
  for (const auto& shell : drawn.shells)
    for (const KvGePoint3d& p : shell)
      box.include(p);
  // Outlines are flattened within the text quality's deviation of the curves.
  EXPECT_NEAR(box.minPoint.x, low.x, 0.01);
  EXPECT_NEAR(box.maxPoint.x, high.x, 0.01);
  EXPECT_NEAR(box.minPoint.y, low.y, 0.01);
  EXPECT_NEAR(box.maxPoint.y, high.y, 0.01);
  // 'o' starts after the advance of 'H'.
  double oLeft = 1e9;
  for (const KvGePoint3d& p : drawn.shells[1])
    oLeft = std::min(oLeft, p.x);
  double hRight = -1e9;
  for (const KvGePoint3d& p : drawn.shells[0])
    hRight = std::max(hRight, p.x);
  EXPECT_GT(oLeft, hRight);
}

// The context's three output switches decide how TrueType glyphs reach the geometry: shells with
// per-contour faces by default, plain shells, triangles with their edge visibility, or PolyDraw
// outlines; through a draw object the last two follow the draw's own context.
class SwitchedContext : public Context {
 public:
  bool plainTextShells() const override { return plain; }
  bool textAsTriangles() const override { return triangles; }
  bool textAsPolyDraw() const override { return polyDraw; }
  bool plain = false, triangles = false, polyDraw = false;
};

class OutputRecorder : public Recorder {
 public:
  struct Shell {
    bool edges = false, faces = false;
    std::vector<int32_t> faceList;
  };
  void shellProc(int32_t count, const KvGePoint3d* points, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData) override {
    Recorder::shellProc(count, points, faceListSize, faceList, edges, faces, vertexData);
    Shell shell;
    shell.edges = edges != nullptr;
    shell.faces = faces != nullptr;
    shell.faceList.assign(faceList, faceList + faceListSize);
    shellKinds.push_back(shell);
  }
  void ttfPolyDrawProc(int32_t count, const KvGePoint3d*, int32_t, const int32_t*,
                       const uint8_t* types, const KvGiFaceData*) override {
    polyDraws.emplace_back(types, types + count);
  }
  std::vector<Shell> shellKinds;
  std::vector<std::vector<uint8_t>> polyDraws;
};

TEST_F(KvGiDefaultContextTest, TheContextsSwitchesChooseHowTrueTypeGlyphsAreSent) {
  const char* folder = std::getenv("KV_DEJAVU_FOLDER");
  const std::string file =
      std::string(folder ? folder : "/usr/share/fonts/truetype/dejavu") + "/DejaVuSans.ttf";
  const KvSmartPtr<KvFont> font =
      kvFontTableGlobal()->createFont(KvString(file.c_str(), int32_t(file.size()), KvCodePage(30)));
  ASSERT_TRUE(font) << file;
  KvGiTextStyle style;
  style.assignTextHeight(1.0);
  style.assignFont(font);
  style.assignFontsLoaded(true);
  enum Kind { kFaces, kPlain, kTriangles, kPolyDraw };
  const struct {
    bool plain, triangles, polyDraw;
    Kind kind;
  } cases[] = {
      {false, false, false, kFaces},
      {true, false, false, kPlain},
      {false, true, false, kTriangles},
      {false, false, true, kPolyDraw},
      // PolyDraw outlines win over triangles, as the fonts take them.
      {false, true, true, kPolyDraw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.plain)) + std::to_string(int(c.triangles)) +
                 std::to_string(int(c.polyDraw)));
    SwitchedContext context;
    context.plain = c.plain;
    context.triangles = c.triangles;
    context.polyDraw = c.polyDraw;
    OutputRecorder drawn;
    // 'o' is one face with a hole.
    context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"o", 1,
                     false, &style, nullptr);
    if (c.kind == kPolyDraw) {
      ASSERT_EQ(drawn.polyDraws.size(), 1u);
      EXPECT_TRUE(drawn.shellKinds.empty());
      const std::vector<uint8_t>& types = drawn.polyDraws[0];
      // Two contours, each opened by a move and closed by a closing line, curves as Beziers.
      EXPECT_EQ(std::count(types.begin(), types.end(), uint8_t(6)), 2);
      EXPECT_EQ(std::count(types.begin(), types.end(), uint8_t(3)), 2);
      EXPECT_GT(std::count(types.begin(), types.end(), uint8_t(4)), 0);
      continue;
    }
    EXPECT_TRUE(drawn.polyDraws.empty());
    ASSERT_EQ(drawn.shellKinds.size(), 1u);
    const OutputRecorder::Shell& shell = drawn.shellKinds[0];
    EXPECT_EQ(shell.edges, c.kind == kTriangles);
    EXPECT_EQ(shell.faces, c.kind == kFaces);
    if (c.kind == kTriangles) {
      ASSERT_FALSE(shell.faceList.empty());
      EXPECT_EQ(shell.faceList.size() % 4, 0u);
      for (size_t k = 0; k < shell.faceList.size(); k += 4)
        EXPECT_EQ(shell.faceList[k], 3) << k;
    } else {
      // The outer contour and the hole (negative count), not triangles.
      ASSERT_GE(shell.faceList.size(), 2u);
      EXPECT_GT(shell.faceList[0], 3);
    }
  }
}

// A right-to-left run is shaped and drawn in visual order: its first character stands last, at
// the right, and the pen moves right from glyph to glyph.
TEST_F(KvGiDefaultContextTest, ShapedRightToLeftTextIsDrawnInVisualOrder) {
  const char* folder = std::getenv("KV_DEJAVU_FOLDER");
  const std::string file =
      std::string(folder ? folder : "/usr/share/fonts/truetype/dejavu") + "/DejaVuSans.ttf";
  const KvSmartPtr<KvFont> font =
      kvFontTableGlobal()->createFont(KvString(file.c_str(), int32_t(file.size()), KvCodePage(30)));
  ASSERT_TRUE(font);
  Context context;
  KvGiTextStyle style;
  style.assignTextHeight(1.0);
  style.assignFont(font);
  style.assignFontsLoaded(true);
  const auto shellsOf = [&](const KvChar* text) {
    Recorder drawn;
    context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, -1,
                     true, &style, nullptr);
    return drawn.shells;
  };
  // Shin, lamed, vav, final mem: four glyphs without ligatures.
  const auto word = shellsOf(u"\u05E9\u05DC\u05D5\u05DD");
  ASSERT_EQ(word.size(), 4u);
  std::vector<double> left;
  for (const auto& shell : word) {
    double x = 1e9;
    for (const KvGePoint3d& p : shell)
      x = std::min(x, p.x);
    left.push_back(x);
  }
  for (size_t k = 1; k < left.size(); ++k)
    EXPECT_GT(left[k], left[k - 1]);
  // The last glyph drawn is the shin, the first the final mem: the same outlines alone.
  EXPECT_EQ(word.back().size(), shellsOf(u"\u05E9").at(0).size());
  EXPECT_EQ(word.front().size(), shellsOf(u"\u05DD").at(0).size());
}

// The id readers answer from the id's stub alone; without a database no handle finds an id.
// A style's character spacing, when on, moves each pen by that many lengths of the text direction
// in place of the tracking factor: added to the font's advance, or as the whole advance. The
// text ends where the last character's own advance takes it, measured or drawn.
TEST_F(KvGiDefaultContextTest, CharacterSpacingMovesThePenInDirectionLengths) {
  Context context;
  // 'I' of the ten-high font advances 6 of its 10 units: 0.6 of a text height.
  const struct {
    bool on, replaces;
    double spacing, tracking, width;
    double step;  // between strokes along the direction, in direction lengths
    double end;   // of "III" through a draw object, in drawing units
  } cases[] = {
      {false, false, 0.5, 1.0, 1.0, 0.6, 1.8},
      {false, false, 0.5, 2.0, 1.0, 1.2, 3.6},             // tracking alone scales
      {true, false, 0.5, 2.0, 1.0, 1.1, 2.2 + 0.6},        // spacing added; tracking unused
      {true, true, 0.5, 2.0, 1.0, 0.5, 1.0 + 0.6},         // spacing is the advance
      {true, false, 0.25, 1.0, 2.0, 0.85, 2 * (1.7 + 0.6)},  // wide text: 0.25 of 2 wide
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << c.replaces << " s " << c.spacing << " tracking "
                                    << c.tracking << " width " << c.width);
    KvGiTextStyle style;
    style.assignTextHeight(1.0);
    style.assignFont(tenHighFont());
    style.assignFontsLoaded(true);
    style.assignTracking(c.tracking);
    style.assignWidthFactor(c.width);
    style.assignCharacterSpacing(c.spacing);
    style.assignCharacterSpacingOn(c.on);
    style.assignSpacingReplacesAdvance(c.replaces);
    // Into a conveyor along a direction of length 2: the strokes stand 2 x step apart.
    Recorder drawn;
    context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 1, 0), u"III",
                     3, true, &style, nullptr);
    ASSERT_EQ(drawn.polylines.size(), 3u);
    for (int k = 1; k < 3; ++k)
      EXPECT_NEAR(drawn.polylines[size_t(k)].points.front().x -
                      drawn.polylines[size_t(k - 1)].points.front().x,
                  2 * c.step, 1e-9);
    kvgrdata_log::LogDraw draw;
    KvGePoint3d end;
    context.drawTextLocal(&draw, end, u"III", 3, &style, 0);
    EXPECT_NEAR(end.x, c.end, 1e-9);
    KvGePoint3d low, high, measuredEnd;
    context.textBox(style, u"III", 3, 0, low, high, &measuredEnd);
    EXPECT_NEAR(measuredEnd.x, c.end, 1e-9);
  }
}

// Vertical text spaced by a distance goes down by it, counted in lengths of the direction.
TEST_F(KvGiDefaultContextTest, VerticalCharacterSpacingGoesDownInDirectionLengths) {
  const KvSmartPtr<KvFont> font = verticalFont();
  ASSERT_TRUE(font);
  Context context;
  const struct {
    bool on, replaces;
    double fall;  // between strokes, in drawing units
  } cases[] = {{false, false, 1.0}, {true, false, 1.0 + 0.5 * 2}, {true, true, 0.5 * 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << c.replaces);
    KvGiTextStyle style;
    style.assignTextHeight(1.0);
    style.assignFont(font);
    style.assignFontsLoaded(true);
    style.assignVertical(true);
    style.assignCharacterSpacing(0.5);
    style.assignCharacterSpacingOn(c.on);
    style.assignSpacingReplacesAdvance(c.replaces);
    Recorder drawn;
    context.drawText(&drawn, KvGePoint3d(), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 1, 0), u"II", 2,
                     true, &style, nullptr);
    ASSERT_EQ(drawn.polylines.size(), 2u);
    EXPECT_NEAR(drawn.polylines[0].points.front().y - drawn.polylines[1].points.front().y, c.fall,
                1e-9);
  }
}

TEST_F(KvGiDefaultContextTest, IdReadersAnswerFromTheStub) {
  Context context;
  const KvGiDefaultContext& readers = context;
  auto* const fakeDatabase = reinterpret_cast<KvDbDatabase*>(uintptr_t(0x1000));
  const KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  KvDbStub* const owner = factory->createStub(fakeDatabase, KvDbHandle(0x1F));
  KvDbStub* const stub = factory->createStub(fakeDatabase, KvDbHandle(0x1234567890ull));
  stub->setOwner(KvDbObjectId(owner));
  EXPECT_EQ(readers.KvGiDefaultContext::handleOfId(stub), 0x1234567890ull);
  EXPECT_EQ(readers.KvGiDefaultContext::databaseOf(stub), fakeDatabase);
  EXPECT_EQ(readers.ownerOfId(stub), owner);
  EXPECT_EQ(readers.ownerOfId(owner), nullptr);
  factory->freeStub(stub);
  factory->freeStub(owner);
  EXPECT_EQ(readers.KvGiDefaultContext::handleOfId(nullptr), 0u);
  EXPECT_EQ(readers.KvGiDefaultContext::databaseOf(nullptr), nullptr);
  EXPECT_EQ(readers.ownerOfId(nullptr), nullptr);
  EXPECT_EQ(readers.KvGiDefaultContext::idOfHandle(0x1F, 0), nullptr);
}

TEST_F(KvGiDefaultContextTest, DefaultStyleIsSimplexOfSizeOne) {
  Context context;
  KvGiTextStyle style;
  context.defaultTextStyle(style);
  EXPECT_EQ(style.fontFileName(), KvString(u"simplex.shx"));
  EXPECT_TRUE(style.bigFontFileName().isEmpty());
  EXPECT_EQ(style.textHeight(), 1.0);
  EXPECT_EQ(style.widthFactor(), 1.0);
  EXPECT_EQ(style.slantAngle(), 0.0);
  EXPECT_EQ(style.trackingFactor(), 0.75);
  EXPECT_FALSE(style.isVertical() || style.isBackwards() || style.isUpsideDown() ||
               style.isUnderlined() || style.isOverlined());
}

TEST_F(KvGiDefaultContextTest, MeasuresWithTheGlyphsOfTheFont) {
  Context context;
  KvGiTextStyle style = simpleStyle(2.1);
  KvGePoint3d low, high, end;
  // 'I' is one stroke from the baseline to the capital height at x = 4 of an advance of 8.
  context.textBox(style, u"I", 1, 0, low, high, &end);
  EXPECT_NEAR(low.x, 0.4, 1e-12);
  EXPECT_NEAR(high.x, 0.4, 1e-12);
  EXPECT_NEAR(low.y, 0.0, 1e-12);
  EXPECT_NEAR(high.y, 2.1, 1e-12);
  EXPECT_NEAR(end.x, 0.8, 1e-12);
  // Width factor and tracking scale the advance; the space adds advance and no box.
  style.assignWidthFactor(2.0);
  style.assignTracking(1.5);
  context.textBox(style, u"I ", 2, 0, low, high, &end);
  EXPECT_NEAR(high.x, 0.8, 1e-12);
  EXPECT_NEAR(end.x, (8 + 16) * 1.5 / 21 * 2.1 * 2.0, 1e-12);
  // An empty text measures nothing.
  context.textBox(style, u"", 0, 0, low, high, &end);
  EXPECT_EQ(high, KvGePoint3d());
  EXPECT_EQ(end, KvGePoint3d());
}

TEST_F(KvGiDefaultContextTest, SteepObliqueAnglesAreUprightAndNegativeOnesSlantBack) {
  Context context;
  const auto box = [&](double degrees) {
    KvGiTextStyle style = simpleStyle(21.0);
    style.assignSlantAngle(degrees * kDegree);
    KvGePoint3d low, high;
    context.textBox(style, u"I", 1, 0, low, high, nullptr);
    return std::make_pair(low, high);
  };
  const auto upright = box(0);
  const auto steep = box(86);
  EXPECT_NEAR(steep.first.x, upright.first.x, 1e-9);
  EXPECT_NEAR(steep.second.x, upright.second.x, 1e-9);
  const auto back = box(280);
  // The top of the stroke leans left by 21 tan(280 degrees).
  EXPECT_NEAR(back.first.x, 4 + 21 * std::tan(280 * kDegree), 1e-9);
  EXPECT_NEAR(back.second.x, 4.0, 1e-9);
  const auto forward = box(15);
  EXPECT_NEAR(forward.second.x, 4 + 21 * std::tan(15 * kDegree), 1e-9);
}

TEST_F(KvGiDefaultContextTest, ShapeBoxesOfShapeFiles) {
  Context context;
  KvGiTextStyle style = simpleStyle(21.0);
  KvGePoint3d low, high;
  context.shapeExtentsBox(style, 'I', low, high);
  EXPECT_NEAR(high.y, 21.0, 1e-9);
  context.shapeExtentsBox(style, ' ', low, high);
  EXPECT_EQ(low, KvGePoint3d());
  EXPECT_EQ(high, KvGePoint3d());
  // The box of the shape's drawing is the box its glyph measures, mirrored or not.
  for (const KvChar code : {u'A', u'V', u'g', u'8'}) {
    SCOPED_TRACE(int(code));
    const KvChar text[2] = {code, 0};
    KvGePoint3d measuredLow, measuredHigh;
    context.textBox(style, text, 1, 4, measuredLow, measuredHigh, nullptr);
    KvGiTextStyle mirrored = style;
    mirrored.assignMirroredX(true);
    mirrored.assignMirroredY(true);
    mirrored.assignWidthFactor(2.0);
    KvGiTextStyle wide = style;
    wide.assignWidthFactor(2.0);
    KvGePoint3d wideLow, wideHigh;
    context.textBox(wide, text, 1, 4, wideLow, wideHigh, nullptr);
    context.shapeExtentsBox(style, code, low, high);
    EXPECT_NEAR(low.distanceTo(measuredLow), 0.0, 1e-9);
    EXPECT_NEAR(high.distanceTo(measuredHigh), 0.0, 1e-9);
    context.shapeExtentsBox(mirrored, code, low, high);
    EXPECT_NEAR(low.distanceTo(wideLow), 0.0, 1e-9);
    EXPECT_NEAR(high.distanceTo(wideHigh), 0.0, 1e-9);
  }
}

}  // namespace kvgidefaultcontexttest
