#include "KvShxFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvGiConveyorGeometry.h"
#include "KvGrDataLogDraw.h"
#include "KvRxRuntime.h"
#include "KvShxTestFiles.h"

namespace kvshxinterpretertest {

using kvshxtest::Bytes;
using kvshxtest::Shape;

namespace {

constexpr double kTolerance = 1e-9;

// What a character sends to a conveyor geometry.
class Recorder : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t) override {
    polylines.emplace_back(points, points + count);
  }
  void circleProc(const KvGePoint3d& centre, double radius, const KvGeVector3d&,
                  const KvGeVector3d*) override {
    circles.push_back({centre, radius});
  }
  void circArc3ptProc(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&, int32_t,
                      const KvGeVector3d*) override {
    ++arcs;
  }
  std::vector<std::vector<KvGePoint3d>> polylines;
  struct Circle {
    KvGePoint3d centre;
    double radius;
  };
  std::vector<Circle> circles;
  int arcs = 0;
};

class KvShxInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services)); }
  void TearDown() override { kvrxStopRuntime(); }

  // A shape file of the shapes, with font information 10 above and 2 below.
  KvShxFontPtr font(std::vector<Shape> shapes, const std::string& signature = kvshxtest::kShapes10) {
    shapes.insert(shapes.begin(), kvshxtest::infoShape("test", 10, 2, 0));
    files.push_back(kvshxtest::shapeFile(shapes, signature));
    return read(files.back());
  }
  static KvShxFontPtr read(Bytes& bytes) {
    const KvSmartPtr<KvFlatMemStream> stream =
        KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
    return KvShxFont::createFromStream(stream.get());
  }

  KvFakeSystemServices services;
  std::vector<Bytes> files;
};

KvCharacterParams params(uint16_t flags = 0) {
  KvCharacterParams p;
  p.flags = flags;
  return p;
}

}  // namespace

TEST_F(KvShxInterpreterTest, MissingCodesFallBackToSpaceOrQuestionMark) {
  const KvShxFontPtr f = font({{32, "space", {0x2, 0x8, 6, 0, 0}},
                               {63, "question", {0x1, 0x10, 0x34, 0}}});
  ASSERT_TRUE(f);
  KvGePoint2d advance;
  // 160 is the space without breaks: drawn as the space.
  EXPECT_EQ(f->drawCharacter(160, advance, nullptr, params()), eOk);
  EXPECT_NEAR(advance.x, 6.0, kTolerance);
  // Any other missing code draws '?', whose pen ends at (1, 3).
  EXPECT_EQ(f->drawCharacter('Z', advance, nullptr, params()), eOk);
  EXPECT_NEAR(advance.x, 1.0, kTolerance);
  EXPECT_NEAR(advance.y, 3.0, kTolerance);
  // Without '?' a missing code has no glyph.
  const KvShxFontPtr bare = font({{65, "A", {0x1, 0x14, 0}}});
  advance = KvGePoint2d(5, 5);
  EXPECT_EQ(bare->drawCharacter('Z', advance, nullptr, params()), eCharacterNotFound);
  EXPECT_EQ(advance.x, 0.0);
  EXPECT_EQ(advance.y, 0.0);
}

TEST_F(KvShxInterpreterTest, OctantArcsAndCircles) {
  // Code 10, radius 3, spec 0x00: a full circle counter-clockwise from octant 0.
  // Code 11, start offset 0, end offset 128, radius 0/4, spec 0x02: two octants less one plus
  // half an octant, counter-clockwise from octant 0.
  const KvShxFontPtr f = font({{65, "circle", {0x1, 0x0a, 3, 0x00, 0}},
                               {66, "fraction", {0x1, 0x0b, 0, 128, 0, 4, 0x02, 0}}});
  const KvShxGlyphPtr circle = f->glyphFor('A', params(), false, nullptr);
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->circles.size(), 1u);
  EXPECT_TRUE(circle->arcs.empty());
  EXPECT_NEAR(circle->circles[0].radius, 3.0, kTolerance);
  EXPECT_NEAR(circle->circles[0].centre.x, -3.0, kTolerance);
  EXPECT_NEAR(circle->circles[0].centre.y, 0.0, kTolerance);
  EXPECT_NEAR(circle->extentsMin.x, -6.0, kTolerance);
  EXPECT_NEAR(circle->extentsMax.y, 3.0, kTolerance);
  // A full turn ends where it began.
  EXPECT_NEAR(circle->advance.x, 0.0, kTolerance);

  const KvShxGlyphPtr arc = f->glyphFor('B', params(), false, nullptr);
  ASSERT_TRUE(arc);
  ASSERT_EQ(arc->arcs.size(), 1u);
  // One octant (two less the one the end offset takes) and half an octant: 67.5 degrees.
  const double end = 1.5 * std::atan(1.0);
  const KvGePoint2d centre(-4.0, 0.0);
  EXPECT_NEAR(arc->arcs[0].end.x, centre.x + 4 * std::cos(end), kTolerance);
  EXPECT_NEAR(arc->arcs[0].end.y, centre.y + 4 * std::sin(end), kTolerance);
  EXPECT_NEAR(arc->advance.x, arc->arcs[0].end.x, kTolerance);
}

TEST_F(KvShxInterpreterTest, SubshapesNestFourDeepAtMost) {
  // Shape n calls shape n + 1 (code 7); shape 5 draws a line. Four shapes deep (1 to 4 with 4
  // drawing) run; five deep fail the whole glyph.
  const KvShxFontPtr f = font({{1, "", {0x7, 2, 0}},
                               {2, "", {0x7, 3, 0}},
                               {3, "", {0x7, 4, 0}},
                               {4, "", {0x7, 5, 0}},
                               {5, "", {0x1, 0x10, 0}},
                               {6, "", {0x7, 3, 0}}});
  KvGePoint2d advance;
  EXPECT_EQ(f->drawCharacter(6, advance, nullptr, params()), eOk);
  EXPECT_NEAR(advance.x, 1.0, kTolerance);
  EXPECT_EQ(f->drawCharacter(1, advance, nullptr, params()), eCharacterNotFound);
}

TEST_F(KvShxInterpreterTest, PenUpMovesWidenOnlyMeasuredExtents) {
  // Pen up, a move of 5 to the right and 3 up, pen down, a short line, then a dot (1, 2).
  const KvShxFontPtr f = font({{65, "", {0x2, 0x8, 5, 3, 0x1, 0x10, 0x1, 0x2, 0}}});
  const KvShxGlyphPtr drawn = f->glyphFor('A', params(), false, nullptr);
  ASSERT_TRUE(drawn);
  EXPECT_NEAR(drawn->extentsMin.x, 5.0, kTolerance);
  EXPECT_NEAR(drawn->extentsMin.y, 3.0, kTolerance);
  ASSERT_EQ(drawn->counts.size(), 1u);
  EXPECT_EQ(drawn->counts[0], 2);

  const KvShxGlyphPtr measured =
      f->glyphFor('A', params(KvCharacterParams::kMeasureOnly), false, nullptr);
  ASSERT_TRUE(measured);
  EXPECT_NEAR(measured->extentsMin.x, 0.0, kTolerance);
  EXPECT_NEAR(measured->extentsMin.y, 0.0, kTolerance);
  EXPECT_TRUE(measured->points.empty());

  // A pen-down, pen-up pair with nothing between marks a dot: extents without geometry.
  const KvShxFontPtr dot = font({{66, "", {0x2, 0x8, 2, 2, 0x1, 0x2, 0}}});
  const KvShxGlyphPtr g = dot->glyphFor('B', params(), false, nullptr);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->points.empty());
  EXPECT_NEAR(g->extentsMin.x, 2.0, kTolerance);
  EXPECT_NEAR(g->extentsMax.y, 2.0, kTolerance);
}

TEST_F(KvShxInterpreterTest, DecorationsLieAtFixedPartsOfTheHeight) {
  const KvShxFontPtr f = font({{65, "", {0x1, 0x40, 0}}});
  const struct {
    uint16_t flag;
    double y;  // in parts of the height above the baseline (10)
  } cases[] = {{KvCharacterParams::kUnderline, -0.2},
               {KvCharacterParams::kOverline, 1.2},
               {KvCharacterParams::kStrikeThrough, 0.5}};
  for (const auto& c : cases) {
    Recorder recorder;
    KvGePoint2d advance;
    ASSERT_EQ(f->drawCharacter('A', advance, &recorder, params(c.flag)), eOk);
    ASSERT_EQ(recorder.polylines.size(), 2u);
    const std::vector<KvGePoint3d>& line = recorder.polylines[1];
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0].y, c.y * 10, kTolerance);
    EXPECT_NEAR(line[0].x, -1.5, kTolerance);
    EXPECT_NEAR(line[1].x, -1.5 + 4.0, kTolerance);
  }
  KvGePoint2d advance;
  KvGePoint3d over[2], under[2];
  f->characterDecorations('A', advance, over, under,
                          params(KvCharacterParams::kUnderline | KvCharacterParams::kOverline));
  EXPECT_NEAR(under[0].y, -2.0, kTolerance);
  EXPECT_NEAR(over[1].y, 12.0, kTolerance);
  EXPECT_NEAR(over[1].x, 2.5, kTolerance);
}

TEST_F(KvShxInterpreterTest, ScaleOtherThanOneBypassesTheCache) {
  // 'A' doubles the scale and leaves it so; 'B' draws a line.
  const KvShxFontPtr f = font({{65, "", {0x4, 2, 0x1, 0x10, 0}}, {66, "", {0x1, 0x10, 0}}});
  const KvShxGlyphPtr first = f->glyphFor('B', params(), false, nullptr);
  const KvShxGlyphPtr again = f->glyphFor('B', params(), false, nullptr);
  EXPECT_EQ(first.get(), again.get());  // cached and shared

  KvShxTextState state;
  const KvShxGlyphPtr scaled = f->glyphFor('A', params(), false, &state);
  ASSERT_TRUE(scaled);
  EXPECT_FALSE(scaled->cacheable);
  EXPECT_DOUBLE_EQ(state.scaleX, 2.0);
  // The carried scale doubles the next character and keeps it out of the cache.
  const KvShxGlyphPtr big = f->glyphFor('B', params(), false, &state);
  ASSERT_TRUE(big);
  EXPECT_NE(big.get(), first.get());
  EXPECT_NEAR(big->advance.x, 2.0, kTolerance);
  EXPECT_NEAR(f->glyphFor('B', params(), false, nullptr)->advance.x, 1.0, kTolerance);
  // Code 0 resets the text's state.
  EXPECT_FALSE(f->glyphFor(0, params(), false, &state));
  EXPECT_EQ(f->glyphFor('B', params(), false, &state).get(), first.get());
}

TEST_F(KvShxInterpreterTest, ConsecutiveVectorsFormOnePolyline) {
  const KvShxFontPtr f = font({{65, "", {0x1, 0x10, 0x14, 0x18, 0x2, 0x10, 0x1, 0x1C, 0}}});
  const KvShxGlyphPtr g = f->glyphFor('A', params(), false, nullptr);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->counts.size(), 2u);
  EXPECT_EQ(g->counts[0], 4);
  EXPECT_EQ(g->counts[1], 2);
}

TEST_F(KvShxInterpreterTest, DamagedFontsDrawMissingCharactersAndNeverRaise) {
  const std::vector<Shape> damaged[] = {
      // Operands past the end of the data.
      {{65, "", {0x8, 5}}},
      // A vector list that never ends.
      {{65, "", {0x9, 1, 1, 2, 2}}},
      // A subshape that calls itself.
      {{65, "", {0x7, 65, 0}}},
      // Runs of code 14 that step over nothing.
      {{65, "", std::vector<uint8_t>(300, 0x0E)}},
      // Scale factors of 0.
      {{65, "", {0x3, 0, 0x4, 0, 0x1, 0x10, 0}}},
      // A bulge arc with no chord.
      {{65, "", {0x1, 0xC, 0, 0, 0x0C, 0, 0, 0}}},
  };
  for (const auto& shapes : damaged) {
    const KvShxFontPtr f = font(shapes);
    ASSERT_TRUE(f);
    KvGePoint2d advance;
    KvResult result = eOk;
    EXPECT_NO_THROW(result = f->drawCharacter('A', advance, nullptr, params()));
    EXPECT_NO_THROW(f->glyphFor('A', params(KvCharacterParams::kMeasureOnly), true, nullptr));
    if (result != eOk) EXPECT_EQ(result, eCharacterNotFound);
  }
  // Factor 0 is ignored: the line keeps its length.
  const KvShxFontPtr zero = font({{65, "", {0x3, 0, 0x4, 0, 0x1, 0x10, 0}}});
  KvGePoint2d advance;
  EXPECT_EQ(zero->drawCharacter('A', advance, nullptr, params()), eOk);
  EXPECT_NEAR(advance.x, 1.0, kTolerance);

  // A big font whose index points below and past its data block: those characters are missing.
  Bytes big = kvshxtest::bigFont({}, {{0, "info", {8, 2, 0, 0, 0, 0}}, {0x8141, "", {0x1, 0x10, 0}}});
  const size_t index = kvshxtest::kBigfont.size() + 6;
  // The second entry's offset: 1 (below the data) then far past it.
  for (const uint32_t offset : {1u, 0x7FFFFFFFu}) {
    Bytes copy = big;
    for (int b = 0; b < 4; ++b) copy[index + 8 + 4 + size_t(b)] = uint8_t(offset >> (8 * b));
    const KvShxFontPtr f = read(copy);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->hasCharacter(0x8141));
    EXPECT_EQ(f->drawCharacter(0x8141, advance, nullptr, params()), eCharacterNotFound);
  }
}

TEST_F(KvShxInterpreterTest, PushedPositionsCarryToLaterCharacters) {
  // 'A' pushes its start and moves 4 right; 'B' pops with the pen at its origin.
  const KvShxFontPtr f = font({{65, "", {0x5, 0x2, 0x40, 0}}, {66, "", {0x6, 0}}});
  KvShxTextState state;
  const KvShxGlyphPtr a = f->glyphFor('A', params(), false, &state);
  ASSERT_TRUE(a);
  ASSERT_EQ(state.stack.size(), 1u);
  const KvShxGlyphPtr b = f->glyphFor('B', params(KvCharacterParams::kLastCharacter), false, &state);
  ASSERT_TRUE(b);
  // Minus the first character's advance, in the later character's coordinates.
  EXPECT_NEAR(b->advance.x, -4.0, kTolerance);
  EXPECT_TRUE(state.stack.empty());
}

}  // namespace kvshxinterpretertest

namespace kvshxinterpretertest {

// Byte programs worked out by hand: where the pen ends, the box the glyph covers and what it
// holds. A box of (0, 0) to (0, 0) means nothing was drawn.
TEST_F(KvShxInterpreterTest, CommandsMoveThePenAndFillTheGlyph) {
  const struct {
    const char* what;
    std::vector<uint8_t> program;
    uint16_t flags;
    KvGePoint2d advance, low, high;
    size_t polylines, arcs, circles;
  } cases[] = {
      // Code 14 steps over the command after it unless the text is vertical.
      {"14 before 8", {0x2, 0x0E, 0x08, 5, 5, 0x08, 3, 0, 0}, 0, {3, 0}, {0, 0}, {0, 0}, 0, 0, 0},
      {"14 before 8, vertical", {0x2, 0x0E, 0x08, 5, 5, 0x08, 3, 0, 0},
       KvCharacterParams::kVertical, {8, 5}, {0, 0}, {0, 0}, 0, 0, 0},
      {"14 before 9", {0x2, 0x0E, 0x09, 1, 1, 2, 2, 0, 0, 0x08, 4, 0, 0}, 0, {4, 0}, {0, 0},
       {0, 0}, 0, 0, 0},
      {"14 before 13", {0x2, 0x0E, 0x0D, 2, 0, 10, 3, 0, 20, 0, 0, 0x08, 1, 0, 0}, 0, {1, 0},
       {0, 0}, {0, 0}, 0, 0, 0},
      {"14 before 11", {0x2, 0x0E, 0x0B, 0, 0, 0, 4, 0x02, 0x08, 1, 0, 0}, 0, {1, 0}, {0, 0},
       {0, 0}, 0, 0, 0},
      {"14 before 12", {0x2, 0x0E, 0x0C, 4, 0, 50, 0x08, 1, 0, 0}, 0, {1, 0}, {0, 0}, {0, 0}, 0, 0,
       0},
      {"14 before 3", {0x2, 0x0E, 0x03, 2, 0x08, 1, 0, 0}, 0, {1, 0}, {0, 0}, {0, 0}, 0, 0, 0},
      // A 14 steps over the 14 after it together with the command that one guards.
      {"14 14 8", {0x2, 0x0E, 0x0E, 0x08, 5, 5, 0x08, 1, 0, 0}, 0, {1, 0}, {0, 0}, {0, 0}, 0, 0, 0},
      {"14 14 8, vertical", {0x2, 0x0E, 0x0E, 0x08, 5, 5, 0x08, 1, 0, 0},
       KvCharacterParams::kVertical, {6, 5}, {0, 0}, {0, 0}, 0, 0, 0},
      // Bulge 127 on a chord of 10 is a half circle of radius 5, right of the chord when positive.
      {"bulge right", {0x1, 0x0C, 10, 0, 127, 0}, 0, {10, 0}, {0, -5}, {10, 0}, 0, 1, 0},
      {"bulge left", {0x1, 0x0C, 10, 0, 0x81, 0}, 0, {10, 0}, {0, 0}, {10, 5}, 0, 1, 0},
      {"bulge 0 is a line", {0x1, 0x0C, 3, 4, 0, 0}, 0, {3, 4}, {0, 0}, {3, 4}, 1, 0, 0},
      // Code 13: two half circles up the y axis, then the pair (0, 0) ends it.
      {"bulge triples", {0x1, 0x0D, 0, 4, 127, 0, 4, 127, 0, 0, 0}, 0, {0, 8}, {0, 0}, {2, 8}, 0, 2,
       0},
      // Arcs draw with the pen up as well; the pen stays up after them.
      {"arc with pen up", {0x2, 0x0A, 2, 0x00, 0x08, 1, 0, 0}, 0, {1, 0}, {-4, -2}, {0, 2}, 0, 0,
       1},
      {"quarter arc", {0x1, 0x0A, 3, 0x02, 0}, 0, {-3, 3}, {-3, 0}, {0, 3}, 0, 1, 0},
      {"clockwise quarter", {0x1, 0x0A, 3, 0xFE, 0}, 0, {-3, -3}, {-3, -3}, {0, 0}, 0, 1, 0},
      // Scale multiplied by 2 and divided by 2 again.
      {"scale", {0x1, 0x04, 2, 0x08, 1, 1, 0x03, 2, 0x08, 1, 0, 0}, 0, {3, 2}, {0, 0}, {3, 2}, 1, 0,
       0},
      // Push, wander, pop: the pen returns where it was pushed.
      {"push and pop", {0x1, 0x05, 0x08, 4, 4, 0x06, 0x08, 1, 0, 0}, 0, {1, 0}, {0, 0}, {4, 4}, 2,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> program = c.program;
    const KvShxFontPtr f = font({{65, "", program}});
    ASSERT_TRUE(f);
    const KvShxGlyphPtr g = f->glyphFor('A', params(c.flags), false, nullptr);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->advance.x, c.advance.x, kTolerance);
    EXPECT_NEAR(g->advance.y, c.advance.y, kTolerance);
    EXPECT_NEAR(g->extentsMin.x, c.low.x, kTolerance);
    EXPECT_NEAR(g->extentsMin.y, c.low.y, kTolerance);
    EXPECT_NEAR(g->extentsMax.x, c.high.x, kTolerance);
    EXPECT_NEAR(g->extentsMax.y, c.high.y, kTolerance);
    EXPECT_EQ(g->counts.size(), c.polylines);
    EXPECT_EQ(g->arcs.size(), c.arcs);
    EXPECT_EQ(g->circles.size(), c.circles);
  }
}

}  // namespace kvshxinterpretertest

namespace kvshxinterpretertest {

// A big font's extended subshape places and sizes the subshape in its cell; one it lacks comes
// from the companion font, scaled by the two fonts' heights.
TEST_F(KvShxInterpreterTest, BigFontSubshapesArePlacedSizedOrLent) {
  // Height 10, no depth, width 20: the extended form's width 10 halves x, its height 20 doubles y.
  files.clear();
  files.push_back(kvshxtest::bigFont(
      {{0x81, 0x81}},
      {{0, "cell", {10, 0, 0, 20, 0, 0}},
       {0x8140, "", {0x7, 0, 0x81, 0x41, 2, 3, 10, 20, 0x08, 1, 0, 0}},
       {0x8141, "", {0x1, 0x08, 4, 1, 0}},
       {0x8142, "", {0x1, 0x08, 1, 1, 0x7, 0x41, 0x08, 0, 1, 0}}}));
  const KvShxFontPtr big = read(files.back());
  ASSERT_TRUE(big);
  ASSERT_EQ(big->kindFlags(), uint32_t(KvFontKind::kBigFont));

  const KvShxGlyphPtr placed = big->glyphFor(0x8140, params(), false, nullptr);
  ASSERT_TRUE(placed);
  // The subshape's line runs from the cell origin (2, 3) by (4 x 0.5, 1 x 2); afterwards the pen
  // and the scale are back where the command found them.
  EXPECT_NEAR(placed->advance.x, 1.0, kTolerance);
  EXPECT_NEAR(placed->advance.y, 0.0, kTolerance);
  EXPECT_NEAR(placed->extentsMax.x, 4.0, kTolerance);
  EXPECT_NEAR(placed->extentsMax.y, 5.0, kTolerance);
  ASSERT_FALSE(placed->points.empty());
  EXPECT_NEAR(placed->points[0].x, 2.0, kTolerance);
  EXPECT_NEAR(placed->points[0].y, 3.0, kTolerance);

  // Without a companion the missing 'A' fails the glyph.
  EXPECT_FALSE(big->glyphFor(0x8142, params(), false, nullptr));
  // The companion's 'A' (a line of 2) drawn at big height 10 over companion height 20: half.
  const KvShxFontPtr main = font({{'A', "A", {0x1, 0x08, 2, 0, 0}}});
  ASSERT_TRUE(main);
  files.push_back(kvshxtest::shapeFile({kvshxtest::infoShape("tall", 20, 0, 0),
                                        {'A', "A", {0x1, 0x08, 2, 0, 0}}}));
  const KvShxFontPtr tall = read(files.back());
  ASSERT_TRUE(tall);
  const struct {
    KvShxFontPtr companion;
    double x;  // where the lent line ends
  } cases[] = {{main, 1.0 + 2.0 * 10 / 10}, {tall, 1.0 + 2.0 * 10 / 20}};
  // Each pairing of main and big font has a big font object of its own (its cached glyphs hold
  // what it lent), as the font services make them.
  const Bytes bigBytes = files.front();
  for (const auto& c : cases) {
    files.push_back(bigBytes);
    const KvShxFontPtr paired = read(files.back());
    ASSERT_TRUE(paired);
    paired->setCompanionFont(c.companion);
    const KvShxGlyphPtr lent = paired->glyphFor(0x8142, params(), false, nullptr);
    ASSERT_TRUE(lent);
    EXPECT_NEAR(lent->advance.x, c.x, kTolerance);
    EXPECT_NEAR(lent->advance.y, 2.0, kTolerance);
    EXPECT_NEAR(lent->extentsMax.x, c.x, kTolerance);
    EXPECT_NEAR(lent->extentsMax.y, 2.0, kTolerance);
  }
}

}  // namespace kvshxinterpretertest

namespace kvshxinterpretertest {

// Through a draw object: full geometry normally, only the glyph's box in an extents pass; the
// decorations of an empty glyph then reach the baseline so that its box is not empty.
TEST_F(KvShxInterpreterTest, ExtentsPassesDrawTheGlyphsBoxOnly) {
  const KvShxFontPtr f = font({{'A', "", {0x1, 0x08, 1, 2, 0x0A, 1, 0x00, 0}},
                               {' ', "", {0x2, 0x08, 6, 0, 0}}});
  ASSERT_TRUE(f);
  constexpr int32_t kNormal = 2, kExtents = 7;
  constexpr uint16_t kUnder = KvCharacterParams::kUnderline, kOver = KvCharacterParams::kOverline;
  using Line = std::vector<double>;  // x0, y0, x1, y1
  const struct {
    const char* what;
    uint32_t code;
    int32_t kind;
    uint16_t flags;
    std::vector<std::string> kinds;
    std::vector<Line> lines;  // the two-point polylines, in order
  } cases[] = {
      {"normal", 'A', kNormal, 0, {"polyline", "circle"}, {{0, 0, 1, 2}}},
      // The box of the line and of the circle of radius 1 about (0, 2).
      {"extents", 'A', kExtents, 0, {"polyline"}, {{-1, 0, 1, 3}}},
      {"extents, underlined", 'A', kExtents, kUnder, {"polyline", "polyline"},
       {{-1, 0, 1, 3}, {-1.5, -2, -0.5, -2}}},
      {"empty glyph", ' ', kExtents, 0, {}, {}},
      {"empty glyph, underlined", ' ', kExtents, kUnder, {"polyline"}, {{-1.5, -2, 4.5, 0}}},
      {"empty glyph, overlined", ' ', kExtents, kOver, {"polyline"}, {{-1.5, 0, 4.5, 12}}},
      {"empty glyph, both", ' ', kExtents, kUnder | kOver, {"polyline", "polyline"},
       {{-1.5, -2, 4.5, 0}, {-1.5, -2, 4.5, 12}}},
      {"empty glyph, normal pass", ' ', kNormal, kUnder | kOver, {"polyline", "polyline"},
       {{-1.5, -2, 4.5, -2}, {-1.5, 12, 4.5, 12}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvgrdata_log::LogDraw draw(c.kind);
    KvGePoint2d advance;
    ASSERT_EQ(f->drawCharacterInDraw(c.code, advance, &draw, params(c.flags)), eOk);
    std::vector<std::string> kinds;
    std::vector<Line> lines;
    for (const kvgrdata_log::Entry& e : draw.log) {
      if (e.kind.rfind("polyline", 0) != 0 && e.kind.rfind("circle", 0) != 0 &&
          e.kind.rfind("arc", 0) != 0)
        continue;
      kinds.push_back(e.kind.rfind("circle", 0) == 0 ? "circle" : e.kind);
      if (e.kind == "polyline" && e.numbers.size() == 6)
        lines.push_back({e.numbers[0], e.numbers[1], e.numbers[3], e.numbers[4]});
    }
    EXPECT_EQ(kinds, c.kinds);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
      for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(lines[i][k], c.lines[i][k], kTolerance) << i;
  }
}

}  // namespace kvshxinterpretertest
