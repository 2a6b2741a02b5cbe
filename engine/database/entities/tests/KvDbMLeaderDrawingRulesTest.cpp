// Rules of the multileader drawing that measure the text: the landing that reaches on to a
// shorter first or last line, the line widths and text box lengths it reads, and the entity
// colour a drawing settles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbMLeader.h"
#include "KvDbMLeaderDrawing.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbMText.h"
#include "KvDbRawHeader.h"
#include "KvDbRecordingDraw.h"
#include "KvError.h"

namespace kvdbmleaderdrawingrulestest {

namespace {

using MLeaderDrawingRulesTest = KvDbEntitiesTest;

// Text content at (13, 1) with one root on its left: the dogleg runs from (10, 0) to (12, 0)
// along the text direction.
KvDbMLeaderPtr textLeader(const KvChar* contents) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 2;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.arrowheadSize = 0.5;
  c.landingGap = 0.25;
  c.textHeight = 1.0;
  auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
  c.hasTextContent = true;
  text->text = contents;
  text->location = {13.0, 1.0, 0.0};
  MLeaderRoot r;
  r.connectionPointSet = true;
  r.doglegDirectionSet = true;
  r.connectionPoint = {10.0, 0.0, 0.0};
  r.doglegDirection = {1.0, 0.0, 0.0};
  r.doglegLength = 2.0;
  r.rootIndex = 0;
  MLeaderLine l;
  l.vertices = {{0.0, 5.0, 0.0}};
  l.lineIndex = 0;
  r.lines = {l};
  c.appendRoot(r);
  c.rebuildPlane();
  return m;
}

// The landing drawn under the root's marker: its two ends.
std::vector<KvGePoint3d> drawnLanding(const KvDbMLeaderPtr& m) {
  KvRecordingViewportDraw d(0);
  m->drawViewport(&d);
  for (const KvRecordedPrimitive& p : d.primitives())
    if (p.kind == "polyline" && p.marker == 10001) return p.points;
  return {};
}

// The laid-out width of the text alone.
double widthOf(const KvDbMLeaderPtr& m, const KvChar* contents) {
  const KvSmartPtr<KvDbMText> mtext = m->fetchMText();
  mtext->putContents(KvString(contents));
  return mtext->fetchActualWidth();
}

}  // namespace

TEST_F(MLeaderDrawingRulesTest, ALandingExtendedToTheTextReachesItsShorterLine) {
  enum class Expect { kNone, kFull, kHalf };
  const struct Case {
    const char* name;
    bool extended;
    int16_t alignment;  // 0 left, 1 centre, 2 right
    int16_t leftAttachment;
    const KvChar* contents;
    const KvChar* selectedLine;
    Expect expect;
  } kCases[] = {
      {"centred, first line", true, 1, 1, u"AB\\PABCDEF", u"AB", Expect::kHalf},
      {"right aligned, top of the first line", true, 2, 0, u"AB\\PABCDEF", u"AB", Expect::kFull},
      {"right aligned, bottom of the first line", true, 2, 7, u"AB\\PABCDEF", u"AB", Expect::kFull},
      {"right aligned, last line", true, 2, 3, u"ABCDEF\\PAB", u"AB", Expect::kFull},
      {"right aligned, bottom of the last line", true, 2, 4, u"ABCDEF\\PAB", u"AB", Expect::kFull},
      {"middle of the text gives nothing", true, 2, 2, u"AB\\PABCDEF", u"AB", Expect::kNone},
      {"underline gives nothing", true, 2, 8, u"AB\\PABCDEF", u"AB", Expect::kNone},
      {"left aligned text leaves the left side alone", true, 0, 1, u"AB\\PABCDEF", u"AB",
       Expect::kNone},
      {"not extended", false, 1, 1, u"AB\\PABCDEF", u"AB", Expect::kNone},
      {"the longest line already meets the landing", true, 1, 1, u"ABCDEF\\PAB", u"ABCDEF",
       Expect::kFull},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = textLeader(k.contents);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->leaderExtendedToText = k.extended;
    impl->contextData.textAlignmentType = k.alignment;
    impl->contextData.textLeftAttachment = k.leftAttachment;
    impl->contextData.textRightAttachment = 1;
    add(m.get());
    const double box = m->fetchMText()->fetchActualWidth();
    const double line = widthOf(m, k.selectedLine);
    ASSERT_GT(box, line - 1e-9);
    const double reach = k.expect == Expect::kNone   ? 0.0
                         : k.expect == Expect::kFull ? box - line
                                                     : (box - line) / 2.0;
    const std::vector<KvGePoint3d> landing = drawnLanding(m);
    ASSERT_EQ(landing.size(), 2u);
    EXPECT_NEAR(landing[0].x, 10.0, 1e-9);
    EXPECT_NEAR(landing[1].x, 12.0 + reach, 1e-9);
    EXPECT_NEAR(landing[1].y, 0.0, 1e-9);
  }
}

// A root on the text's right takes the right attachment, and only flush-left or centred text
// leaves a gap there.
TEST_F(MLeaderDrawingRulesTest, ARootOnTheRightReadsTheRightAttachment) {
  const struct Case {
    int16_t alignment;
    int16_t rightAttachment;
    bool reaches;
  } kCases[] = {{0, 1, true}, {2, 1, false}, {0, 2, false}, {1, 3, false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.alignment << " " << k.rightAttachment);
    const KvDbMLeaderPtr m = textLeader(u"AB\\PABCDEF");
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->leaderExtendedToText = true;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textAlignmentType = k.alignment;
    c.textLeftAttachment = 1;
    c.textRightAttachment = k.rightAttachment;
    MLeaderRoot& root = c.leaderRoots.writableAt(0);
    root.connectionPoint = {30.0, 0.0, 0.0};
    root.doglegDirection = {-1.0, 0.0, 0.0};
    add(m.get());
    const double reach = k.reaches ? m->fetchMText()->fetchActualWidth() - widthOf(m, u"AB") : 0.0;
    const std::vector<KvGePoint3d> landing = drawnLanding(m);
    ASSERT_EQ(landing.size(), 2u);
    EXPECT_NEAR(landing[1].x, 28.0 - reach, 1e-9);
  }
}

TEST_F(MLeaderDrawingRulesTest, LineWidthsAreThoseOfTheFirstAndLastLineOfWidth) {
  const KvDbMLeaderPtr m = textLeader(u"AB");
  add(m.get());
  const struct Case {
    const KvChar* contents;
    const KvChar* first;
    const KvChar* last;
  } kCases[] = {
      {u"ABC", u"ABC", u"ABC"},
      {u"A\\PABCD\\PAB", u"A", u"AB"},
      // A line without width is passed over.
      {u"ABC\\P\\PA", u"ABC", u"A"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(KvString(k.contents).toAnsi());
    const KvSmartPtr<KvDbMText> mtext = m->fetchMText();
    mtext->putContents(KvString(k.contents));
    double first = -1.0, last = -1.0;
    ASSERT_TRUE(KvDbMLeaderImpl::textLineWidths(mtext.get(), first, last));
    EXPECT_NEAR(first, widthOf(m, k.first), 1e-9);
    EXPECT_NEAR(last, widthOf(m, k.last), 1e-9);
  }
  const KvSmartPtr<KvDbMText> empty = m->fetchMText();
  empty->putContents(KvString());
  double first = 0.0, last = 0.0;
  EXPECT_FALSE(KvDbMLeaderImpl::textLineWidths(empty.get(), first, last));
  EXPECT_FALSE(KvDbMLeaderImpl::textLineWidths(nullptr, first, last));
}

TEST_F(MLeaderDrawingRulesTest, TextBoxExtentReadsAcrossOrDownTheBox) {
  KvDbMLeaderAnnotContextImpl c;
  const KvArray<KvGePoint3d> corners = {{1.0, 9.0, 0.0}, {6.0, 8.0, 0.0}, {4.0, 2.0, 0.0}};
  const struct Case {
    KvGeVector3d xAxis;
    bool third;
    int32_t kind;
    double expected;
  } kCases[] = {
      {{1.0, 0.0, 0.0}, false, 0, 5.0}, {{1.0, 0.0, 0.0}, true, 0, 3.0},
      {{0.0, 1.0, 0.0}, false, 0, 1.0}, {{0.0, -1.0, 0.0}, true, 0, 7.0},
      {{0.0, 1.0, 0.0}, true, 3, 3.0},
  };
  for (const Case& k : kCases) {
    c.planeXAxis = k.xAxis;
    EXPECT_DOUBLE_EQ(KvDbMLeaderImpl::textBoxExtent(corners, c, k.third, k.kind), k.expected);
  }
  const KvArray<KvGePoint3d> two = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  c.planeXAxis = {1.0, 0.0, 0.0};
  EXPECT_DOUBLE_EQ(KvDbMLeaderImpl::textBoxExtent(two, c, false, 0), 1.0);
  try {
    KvDbMLeaderImpl::textBoxExtent(two, c, true, 0);
    ADD_FAILURE() << "two corners have no third";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

}  // namespace kvdbmleaderdrawingrulestest

namespace kvdbmleaderdrawingrulestest {

// Only a multileader without a colour is changed by being drawn: it becomes ByLayer and stays so.
TEST_F(MLeaderDrawingRulesTest, DrawingGivesAMultileaderWithoutAColourByLayer) {
  const struct Case {
    int16_t before;
    int16_t after;
  } kCases[] = {{KvCmEntityColor::kIndexNone, KvCmEntityColor::kIndexByLayer},
                {KvCmEntityColor::kIndexByLayer, KvCmEntityColor::kIndexByLayer},
                {KvCmEntityColor::kIndexByBlock, KvCmEntityColor::kIndexByBlock},
                {1, 1}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.before);
    const KvDbMLeaderPtr m = textLeader(u"AB");
    ASSERT_EQ(m->putColorIndex(k.before), eOk);
    ASSERT_EQ(m->fetchColorIndex(), k.before);
    KvRecordingViewportDraw d(0);
    m->drawViewport(&d);
    EXPECT_EQ(m->fetchColorIndex(), k.after);
    EXPECT_FALSE(d.primitives().empty());
  }
}

}  // namespace kvdbmleaderdrawingrulestest

namespace kvdbmleaderdrawingrulestest {

// Horizontal text without a dogleg reads along the x direction the drawing's header holds, when
// the multileader's plane runs along it too; a multileader outside a drawing reads the world's.
TEST_F(MLeaderDrawingRulesTest, HorizontalTextFollowsTheHeadersXDirection) {
  const struct Case {
    const char* name;
    bool inDrawing;
    KvGeVector3d headerX;
    KvGeVector3d planeX;
    bool dogleg;
    KvGeVector3d direction;
    KvGeVector3d expected;
  } kCases[] = {
      {"world x", true, {1, 0, 0}, {1, 0, 0}, false, {0.6, 0.8, 0}, {1, 0, 0}},
      {"header y, against it", true, {0, 1, 0}, {0, 1, 0}, false, {0.8, -0.6, 0}, {0, -1, 0}},
      {"header y, along it", true, {0, 2, 0}, {0, -1, 0}, false, {0.8, 0.6, 0}, {0, 1, 0}},
      {"plane across the header's x",
       true,
       {0, 1, 0},
       {1, 0, 0},
       false,
       {0.6, 0.8, 0},
       {0.6, 0.8, 0}},
      {"with a dogleg", true, {0, 1, 0}, {0, 1, 0}, true, {0.8, 0.6, 0}, {0.8, 0.6, 0}},
      {"outside a drawing", false, {0, 1, 0}, {1, 0, 0}, false, {0.6, 0.8, 0}, {1, 0, 0}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    kvdbRawHeader(database.get()).vars.UCSXDIR = k.headerX;
    const KvDbMLeaderPtr m = textLeader(u"AB");
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->doglegEnabled = k.dogleg;
    impl->textAngleType = 1;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.planeXAxis = k.planeX;
    c.planeYAxis = KvGeVector3d(0.0, 0.0, 1.0).cross(k.planeX).unitCopy();
    c.textContent()->direction = k.direction;
    if (k.inDrawing) add(m.get());
    const KvSmartPtr<KvDbMText> mtext = impl->mtextContentEntity(m.get(), c, false);
    ASSERT_TRUE(mtext);
    EXPECT_TRUE(mtext->fetchDirection().equalsComponentwise(k.expected, 1e-12))
        << mtext->fetchDirection().x << " " << mtext->fetchDirection().y;
  }
}

}  // namespace kvdbmleaderdrawingrulestest

namespace kvdbmleaderdrawingrulestest {

// Under horizontal text an underline on a slanted landing is laid along the header's x direction
// when the multileader's plane runs along it; otherwise it follows the landing.
TEST_F(MLeaderDrawingRulesTest, AttachmentLinesOfHorizontalTextFollowTheHeadersXDirection) {
  const struct Case {
    const char* name;
    KvGeVector3d headerX;
    KvGeVector3d along;
  } kCases[] = {
      {"world x", {1, 0, 0}, {1, 0, 0}},
      {"header x across the plane", {0, 1, 0}, {0.6, 0.8, 0}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    kvdbRawHeader(database.get()).vars.UCSXDIR = k.headerX;
    const KvDbMLeaderPtr m = textLeader(u"ABCD");
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->textAngleType = 1;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textLeftAttachment = 8;
    c.textRightAttachment = 8;
    c.contentBasePoint = {12.0, 0.0, 0.0};
    c.leaderRoots.writableAt(0).doglegDirection = {0.6, 0.8, 0.0};
    add(m.get());
    const double w = m->fetchMText()->fetchActualWidth();
    KvRecordingViewportDraw d(0);
    m->drawViewport(&d);
    std::vector<KvRecordedPrimitive> lines;
    for (const KvRecordedPrimitive& p : d.primitives())
      if (p.kind == "polyline" && p.marker == 15002) lines.push_back(p);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 2u);
    const KvGeVector3d run = lines[0].points[1] - lines[0].points[0];
    EXPECT_NEAR(run.length(), 0.25 + w, 1e-9);
    EXPECT_TRUE(run.unitCopy().equalsComponentwise(k.along, 1e-9))
        << run.x << " " << run.y << " " << run.z;
  }
}

}  // namespace kvdbmleaderdrawingrulestest
