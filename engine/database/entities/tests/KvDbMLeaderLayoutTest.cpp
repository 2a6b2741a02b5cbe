#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "KvDbBlockReference.h"
#include "KvDbConversionScope.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbMLeaderDrawing.h"
#include "KvDbMLeaderLayout.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbMText.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvGeExtents3d.h"
#include "KvGePlane.h"

namespace kvdbmleaderlayouttest {

namespace {

using MLeaderLayoutTest = KvDbEntitiesTest;

constexpr double kGap = 0.5;
constexpr double kDogleg = 2.0;

MLeaderLine lineEndingAt(const KvGePoint3d& end, int32_t index, int32_t root) {
  MLeaderLine l;
  l.vertices = {{end.x - 3.0, end.y - 4.0, 0.0}, end};
  l.lineIndex = index;
  l.rootIndex = root;
  return l;
}

// Left-aligned text "Note" of height 1 at (10, 5), attached at the top on both sides, with one
// root coming from the left whose line ends at lineEnd.
KvDbMLeaderPtr textLeader(const KvGePoint3d& lineEnd) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 2;
  impl->doglegEnabled = true;
  impl->doglegLength = kDogleg;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.textHeight = 1.0;
  c.landingGap = kGap;
  c.arrowheadSize = 0.25;
  c.textLeftAttachment = 0;
  c.textRightAttachment = 0;
  auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
  text->text = u"Note";
  text->location = {10.0, 5.0, 0.0};
  MLeaderRoot r;
  r.connectionPointSet = true;
  r.doglegDirectionSet = true;
  r.doglegDirection = {1.0, 0.0, 0.0};
  r.doglegLength = kDogleg;
  r.connectionPoint = {10.0 - kGap - kDogleg, 5.0, 0.0};
  r.lines = {lineEndingAt(lineEnd, 0, 0)};
  c.appendRoot(r);
  c.rebuildPlane();
  return m;
}

// Corners of the text box as the content's MText lays out now: top left, top right, bottom
// right, bottom left.
KvArray<KvGePoint3d> frameOf(const KvDbMLeader& m) {
  const KvSmartPtr<KvDbMText> mtext = m.fetchMText();
  return mtext ? kvdbMLeaderTextFrame(mtext.get()) : KvArray<KvGePoint3d>();
}

void expectPoint(const KvGePoint3d& p, const KvGePoint3d& q, const char* what, double tol = 1e-9) {
  EXPECT_NEAR(p.x, q.x, tol) << what;
  EXPECT_NEAR(p.y, q.y, tol) << what;
  EXPECT_NEAR(p.z, q.z, tol) << what;
}

KvSmartPtr<KvDbMText> plainText(const KvChar* contents, double factor) {
  const KvSmartPtr<KvDbMText> t = KvDbMText::createInstance();
  t->putTextHeight(1.0);
  t->putLineSpacingFactor(factor);
  t->putContents(KvString(contents));
  return t;
}

// A reflection across the line through the origin at the angle to the x axis.
KvGeMatrix3d mirrorAcross(double angle) {
  KvGeMatrix3d m;
  m.setToIdentity();
  m.entry[0][0] = std::cos(2.0 * angle);
  m.entry[0][1] = std::sin(2.0 * angle);
  m.entry[1][0] = std::sin(2.0 * angle);
  m.entry[1][1] = -std::cos(2.0 * angle);
  return m;
}

bool sameMatrix(const KvGeMatrix3d& a, const KvGeMatrix3d& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.entry[i][j] - b.entry[i][j]) > 1e-9) return false;
  return true;
}

// --- attachment offsets ------------------------------------------------------------------------

TEST_F(MLeaderLayoutTest, AttachmentOffsetsFollowTheTypeTable) {
  // The line allowance as the layout shows it: the second line's baseline stands one text
  // height plus the allowance below the first.
  for (const double factor : {1.0, 0.25}) {
    SCOPED_TRACE("spacing factor " + std::to_string(factor));
    const KvSmartPtr<KvDbMText> one = plainText(u"Note", factor);
    const KvSmartPtr<KvDbMText> two = plainText(u"Note\\PNote", factor);
    const double T = one->fetchActualHeight();
    const double H = 1.0;
    const double pitch = two->fetchActualHeight() - T;
    ASSERT_GT(T, 0.0);
    const double G = pitch - H;
    EXPECT_NEAR(kvdbMLeaderTextLineAllowance(one.get()), G, 1e-9);
    struct Case {
      int16_t type;
      double k;
    };
    const Case cases[] = {
        {0, 0.0}, {2, 0.5 * T}, {4, T}, {7, H + G}, {5, T + std::max(0.0, 0.2 * H - G)},
        {9, 0.0}, {-1, 0.0},
    };
    for (const Case& c : cases) {
      KvGeVector3d offset(1.0, 2.0, 3.0);
      kvdbMLeaderTextAttachmentOffset(offset, {0.0, 1.0, 0.0}, one.get(), c.type, false, false,
                                      false);
      EXPECT_NEAR(offset.x, 1.0, 1e-12) << c.type;
      EXPECT_NEAR(offset.y, 2.0 - c.k, 1e-9) << c.type;
      EXPECT_NEAR(offset.z, 3.0, 1e-12) << c.type;
    }
  }
  // A small spacing makes type 5 drop below the text by the part of a fifth of the height the
  // allowance does not cover.
  const KvSmartPtr<KvDbMText> tight = plainText(u"Note", 0.25);
  KvGeVector3d five, four;
  kvdbMLeaderTextAttachmentOffset(five, {0.0, 1.0, 0.0}, tight.get(), 5, false, false, false);
  kvdbMLeaderTextAttachmentOffset(four, {0.0, 1.0, 0.0}, tight.get(), 4, false, false, false);
  EXPECT_LT(five.y, four.y - 1e-3);
}

TEST_F(MLeaderLayoutTest, UnderlineTypesHalveAndEightFollowsSixWhenUnderlined) {
  const KvSmartPtr<KvDbMText> t = plainText(u"Note", 1.0);
  const auto k = [&](int16_t type, bool halve, bool first) {
    KvGeVector3d o;
    kvdbMLeaderTextAttachmentOffset(o, {0.0, 1.0, 0.0}, t.get(), type, halve, first, false);
    return -o.y;
  };
  EXPECT_NEAR(k(8, false, true), k(6, false, false), 1e-12);
  EXPECT_NEAR(k(8, false, false), 1.2, 1e-12);
  EXPECT_NEAR(k(4, true, false), 0.5 * k(4, false, false), 1e-12);
  EXPECT_NEAR(k(5, true, false), 0.5 * k(5, false, false), 1e-12);
  EXPECT_NEAR(k(6, true, false), k(6, false, false), 1e-12);
}

// --- layout ------------------------------------------------------------------------------------

TEST_F(MLeaderLayoutTest, AConsistentLeaderKeepsItsPlaceAndGetsItsConnectionPoint) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  const KvArray<KvGePoint3d> frame = frameOf(*m);
  ASSERT_EQ(frame.length(), 4);
  c.leaderRoots.writableAt(0).connectionPoint = {-50.0, -50.0, 0.0};
  EXPECT_FALSE(impl->updateLeaderLayout(m.get(), c, 0));
  ASSERT_EQ(c.leaderRoots.length(), 1);
  const MLeaderRoot& root = c.leaderRoots[0];
  EXPECT_TRUE(root.doglegDirection.equalsComponentwise(KvGeVector3d(1.0, 0.0, 0.0), 1e-12));
  // Attachment type 0 meets the top of the text, one gap and one dogleg before it.
  expectPoint(root.connectionPoint, frame[0] + KvGeVector3d(-(kGap + kDogleg), 0.0, 0.0),
              "connection");
  expectPoint(c.textContent()->location, {10.0, 5.0, 0.0}, "text stays");
  EXPECT_EQ(c.textAlignmentType, 0);
}

TEST_F(MLeaderLayoutTest, ALineEndMovedAcrossFlipsTheDoglegAndTheAlignment) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  const KvArray<KvGePoint3d> before = frameOf(*m);
  ASSERT_EQ(before.length(), 4);
  const double w = before[1].x - before[0].x;
  ASSERT_GT(w, 0.0);
  c.leaderRoots.writableAt(0).lines.writableAt(0).vertices.writableAt(1) = {40.0, 0.0, 0.0};

  EXPECT_TRUE(impl->updateLeaderLayout(m.get(), c, 0));
  ASSERT_EQ(c.leaderRoots.length(), 1);
  const MLeaderRoot& root = c.leaderRoots[0];
  EXPECT_TRUE(root.doglegDirection.equalsComponentwise(KvGeVector3d(-1.0, 0.0, 0.0), 1e-12));
  EXPECT_EQ(c.textAlignmentType, 2);
  EXPECT_EQ(c.textContent()->alignment, 3);
  // The text reads where it did: right-attached at its right end.
  expectPoint(c.textContent()->location, {10.0 + w, 5.0, 0.0}, "location");
  const KvArray<KvGePoint3d> after = frameOf(*m);
  ASSERT_EQ(after.length(), 4);
  for (int32_t i = 0; i < 4; ++i)
    expectPoint(after[i], before[i], "frame corner");
  expectPoint(root.connectionPoint, after[1] + KvGeVector3d(kGap + kDogleg, 0.0, 0.0),
              "connection on the right");
  // The line keeps its vertices.
  expectPoint(root.lines[0].vertices[1], {40.0, 0.0, 0.0}, "line end");

  // Back across: left alignment again.
  c.leaderRoots.writableAt(0).lines.writableAt(0).vertices.writableAt(1) = {0.0, 0.0, 0.0};
  EXPECT_TRUE(impl->updateLeaderLayout(m.get(), c, 0));
  EXPECT_TRUE(
      c.leaderRoots[0].doglegDirection.equalsComponentwise(KvGeVector3d(1.0, 0.0, 0.0), 1e-12));
  EXPECT_EQ(c.textAlignmentType, 0);
  EXPECT_EQ(c.textContent()->alignment, 1);
  expectPoint(c.textContent()->location, {10.0, 5.0, 0.0}, "location back");
}

// A line end moved across the text puts its root on the other side; the text switches its
// alignment and moves by its width only where it may: not when centred, not when the style keeps
// text left aligned, not under override bit 26.
TEST_F(MLeaderLayoutTest, AFlippedRootSwitchesTheTextAlignmentOnlyWhereItMay) {
  const KvDbMLeaderStylePtr leftOnly = KvDbMLeaderStyle::createInstance();
  leftOnly->styleImpl()->textAlignAlwaysLeft = true;
  const KvDbObjectId leftOnlyId = database->addObject(leftOnly.get());
  leftOnly->downgradeToRead();
  const struct {
    const char* name;
    int16_t alignmentType;
    bool alwaysLeft;
    uint32_t overrides;
    bool flipped;
    int16_t alignmentAfter;
    bool moved;
  } kCases[] = {
      {"left aligned switches", 0, false, 0, true, 2, true},
      // Left alone by the side correction, the line is regrouped onto a root of its own side.
      {"centred stays", 1, false, 0, true, 1, false},
      {"the style keeps it left", 0, true, 0, true, 0, false},
      {"override bit 26 keeps it", 0, false, 0x4000000, true, 0, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    if (k.alwaysLeft) impl->styleId = leftOnlyId;
    impl->overrideFlags = k.overrides;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textAlignmentType = k.alignmentType;
    c.leaderRoots.writableAt(0).lines.writableAt(0).vertices.writableAt(1) = {40.0, 0.0, 0.0};
    impl->updateLeaderLayout(m.get(), c, 0);
    ASSERT_EQ(c.leaderRoots.length(), 1);
    EXPECT_EQ(c.leaderRoots[0].doglegDirection.x < 0.0, k.flipped);
    EXPECT_EQ(c.textAlignmentType, k.alignmentAfter);
    EXPECT_EQ(!c.textContent()->location.isEqualTo({10.0, 5.0, 0.0}), k.moved);
  }
}

// The record of the default scale, once laid out, is what the embedded context holds too;
// another scale's record leaves the embedded context alone.
TEST_F(MLeaderLayoutTest, TheDefaultScalesRecordIsCopiedIntoTheEmbeddedContext) {
  for (const bool isDefault : {true, false}) {
    SCOPED_TRACE(isDefault);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl scaled;
    scaled.copyFrom(impl->contextData);
    scaled.isDefault = isDefault;
    scaled.textContent()->location = {30.0, 7.0, 0.0};
    impl->updateLeaderLayout(m.get(), scaled, 0);
    EXPECT_EQ(impl->contextData.textContent()->location.isEqualTo(scaled.textContent()->location),
              isDefault);
    EXPECT_EQ(impl->contextData.leaderRoots[0].connectionPoint.isEqualTo(
                  scaled.leaderRoots[0].connectionPoint),
              isDefault);
  }
}

// Roots without lines go; a lone root left with one line is numbered 0, and so is its line.
TEST_F(MLeaderLayoutTest, EmptyRootsGoAndALoneRootWithOneLineIsNumberedZero) {
  for (const int32_t lines : {1, 2}) {
    SCOPED_TRACE(lines);
    KvDbMLeaderAnnotContextImpl c;
    MLeaderRoot kept;
    kept.rootIndex = 3;
    for (int32_t l = 0; l < lines; ++l) kept.lines.pushBack(lineEndingAt({1.0, 1.0, 0.0}, l, 3));
    MLeaderRoot empty;
    empty.rootIndex = 5;
    c.appendRoot(empty);
    c.appendRoot(kept);
    c.removeEmptyRoots();
    ASSERT_EQ(c.leaderRoots.length(), 1);
    EXPECT_EQ(c.leaderRoots[0].rootIndex, lines == 1 ? 0 : 3);
    EXPECT_EQ(c.leaderRoots[0].lines[0].rootIndex, lines == 1 ? 0 : 3);
  }
}

// Horizontal text running along the plane's y axis is turned onto its x axis by the plane's
// frame before the sides are tested; without a content reference to test against (no dogleg),
// its direction is put back.
TEST_F(MLeaderLayoutTest, TextAlongThePlanesYAxisIsTurnedOntoItsXAxis) {
  for (const bool dogleg : {true, false}) {
    SCOPED_TRACE(dogleg);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->doglegEnabled = dogleg;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.planeXAxis = {0.0, 1.0, 0.0};
    c.planeYAxis = {-1.0, 0.0, 0.0};
    c.rebuildPlane();
    c.textContent()->direction = {1.0, 0.0, 0.0};
    impl->correctLeaderSides(m.get(), c, false);
    EXPECT_TRUE(c.textContent()->direction.equalsComponentwise(
        dogleg ? KvGeVector3d(0.0, 1.0, 0.0) : KvGeVector3d(1.0, 0.0, 0.0), 1e-12));
  }
}

// The flag word of the update: 0x1000 does nothing, 0x2 keeps the grouping (no side correction,
// no regrouping) and reports a change only with 0x4, or after re-attaching the text with 0x10.
TEST_F(MLeaderLayoutTest, TheLayoutFlagsDecideWhatTheUpdateDoes) {
  const struct {
    uint32_t flags;
    bool changed;
    bool flipped;
  } kCases[] = {
      {0x0, true, true}, {0x1000, false, false}, {0x2, false, false},
      {0x6, true, false}, {0x12, true, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.flags);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.leaderRoots.writableAt(0).lines.writableAt(0).vertices.writableAt(1) = {40.0, 0.0, 0.0};
    EXPECT_EQ(impl->updateLeaderLayout(m.get(), c, k.flags), k.changed);
    ASSERT_EQ(c.leaderRoots.length(), 1);
    EXPECT_EQ(c.leaderRoots[0].doglegDirection.x < 0.0, k.flipped);
  }
}

// Corner attachment takes the frame's top left corner for a right-side root and its top right
// one otherwise, the other way round when the plane and the text both run along the world X axis.
TEST_F(MLeaderLayoutTest, TheCornerAttachmentPointDependsOnTheWorldXAxis) {
  const KvArray<KvGePoint3d> frame = {{0.0, 1.0, 0.0}, {4.0, 1.0, 0.0}, {4.0, 0.0, 0.0},
                                      {0.0, 0.0, 0.0}};
  const KvGeVector3d x(1.0, 0.0, 0.0), y(0.0, 1.0, 0.0);
  const struct {
    KvGeVector3d plane, text;
    bool right;
    int32_t corner;
  } kCases[] = {
      {x, x, true, 1}, {x, x, false, 0}, {y, x, true, 0}, {y, x, false, 1}, {x, y, true, 0},
  };
  for (const auto& k : kCases) {
    const KvGePoint3d p = kvdbMLeaderTextSidePoint(frame, k.plane, k.text, k.right);
    EXPECT_TRUE(p.isEqualTo(frame[k.corner])) << k.corner;
  }
}

TEST_F(MLeaderLayoutTest, TwoLinesEndingOnOppositeSidesSplitIntoANewRoot) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.leaderRoots.writableAt(0).lines.pushBack(lineEndingAt({40.0, 1.0, 0.0}, 1, 0));
  const KvArray<KvGePoint3d> frame = frameOf(*m);
  ASSERT_EQ(frame.length(), 4);

  EXPECT_TRUE(impl->updateLeaderLayout(m.get(), c, 0));
  ASSERT_EQ(c.leaderRoots.length(), 2);
  const MLeaderRoot& left = c.leaderRoots[0];
  const MLeaderRoot& right = c.leaderRoots[1];
  ASSERT_EQ(left.lines.length(), 1);
  ASSERT_EQ(right.lines.length(), 1);
  EXPECT_EQ(left.lines[0].lineIndex, 0);
  EXPECT_EQ(right.lines[0].lineIndex, 1);
  EXPECT_TRUE(left.doglegDirection.equalsComponentwise(KvGeVector3d(1.0, 0.0, 0.0), 1e-12));
  EXPECT_TRUE(right.doglegDirection.equalsComponentwise(KvGeVector3d(-1.0, 0.0, 0.0), 1e-12));
  EXPECT_EQ(left.rootIndex, 0);
  EXPECT_EQ(right.rootIndex, 1);
  EXPECT_EQ(right.lines[0].rootIndex, 1);
  EXPECT_TRUE(right.connectionPointSet);
  EXPECT_DOUBLE_EQ(right.doglegLength, kDogleg);
  // A left-aligned text keeps its place; each root meets its own side.
  EXPECT_EQ(c.textAlignmentType, 0);
  expectPoint(c.textContent()->location, {10.0, 5.0, 0.0}, "text stays");
  expectPoint(left.connectionPoint, frame[0] + KvGeVector3d(-(kGap + kDogleg), 0.0, 0.0), "left");
  expectPoint(right.connectionPoint, frame[1] + KvGeVector3d(kGap + kDogleg, 0.0, 0.0), "right");

  // Both ends back on the left: the empty root goes, the lone root keeps both lines.
  c.leaderRoots.writableAt(1).lines.writableAt(0).vertices.writableAt(1) = {1.0, 1.0, 0.0};
  impl->updateLeaderLayout(m.get(), c, 0);
  ASSERT_EQ(c.leaderRoots.length(), 1);
  EXPECT_EQ(c.leaderRoots[0].lines.length(), 2);
  EXPECT_EQ(c.leaderRoots[0].lines[1].rootIndex, c.leaderRoots[0].rootIndex);
}

TEST_F(MLeaderLayoutTest, AConnectionPointThatDriftedKeepsItsPlaceAndTheTextFollows) {
  struct Case {
    double drift;
    bool kept;
  };
  for (const Case& k : {Case{5e-5, true}, Case{-9e-5, true}, Case{1e-3, false}, Case{0.0, true}}) {
    SCOPED_TRACE("drift " + std::to_string(k.drift));
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    impl->updateLeaderLayout(m.get(), c, 0);
    const KvGePoint3d exact = c.leaderRoots[0].connectionPoint;
    const KvGePoint3d stored = exact + KvGeVector3d(0.0, k.drift, 0.0);
    c.leaderRoots.writableAt(0).connectionPoint = stored;
    impl->updateLeaderLayout(m.get(), c, KvDbMLeaderImpl::kLayoutKeepGrouping);
    expectPoint(c.leaderRoots[0].connectionPoint, k.kept ? stored : exact, "connection", 1e-12);
    expectPoint(c.textContent()->location, KvGePoint3d(10.0, 5.0 + (k.kept ? k.drift : 0.0), 0.0),
                "text", 1e-12);
  }
}

// The text of a leader set to the alignment: 0 left, 1 centre, 2 right (content alignment
// 1, 2, 3), with its root coming from the left (a right-side root) or from the right.
void alignAndComeFrom(KvDbMLeader& m, int16_t alignment, bool fromLeft) {
  KvDbMLeaderImpl* impl = m.mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.textAlignmentType = alignment;
  impl->textAlignmentType = alignment;
  c.textContent()->alignment = int16_t(alignment + 1);
  MLeaderRoot& root = c.leaderRoots.writableAt(0);
  root.doglegDirection = {fromLeft ? 1.0 : -1.0, 0.0, 0.0};
  root.lines.writableAt(0).vertices.writableAt(1) = {fromLeft ? 0.0 : 40.0, 0.0, 0.0};
}

// Where the layout puts the first root of the leader's text, for attachment type 0.
KvGePoint3d freshConnection(const KvDbMLeader& m) {
  const KvDbMLeaderAnnotContextImpl& c = m.mleaderImpl()->contextData;
  const KvArray<KvGePoint3d> frame = frameOf(m);
  const MLeaderRoot& root = c.leaderRoots[0];
  const bool right = root.doglegDirection.x > 0.0;
  return (right ? frame[0] : frame[1]) - root.doglegDirection * (kGap + kDogleg);
}

TEST_F(MLeaderLayoutTest, TheFirstRootKeepsItsStoredPointWhereNothingAskedForANewOne) {
  struct Case {
    const char* what;
    int16_t alignment;
    bool fromLeft;
    bool resident;
    bool annotative;
    double contentScale;
    bool kept;
  };
  const Case cases[] = {
      {"right-aligned, from the left, outside a drawing", 2, true, false, false, 1.0, true},
      {"right-aligned, from the left, in a drawing", 2, true, true, false, 1.0, false},
      {"left-aligned text is laid out anew", 0, true, false, false, 1.0, false},
      {"annotative at another scale, from the right", 2, false, false, true, 2.0, true},
      {"annotative at scale 1, from the right", 2, false, false, true, 1.0, false},
      {"centred, from the right, not annotative", 1, false, false, false, 1.0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    alignAndComeFrom(*m, k.alignment, k.fromLeft);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    impl->annotationScaleEnabled = k.annotative;
    c.contentScale = k.contentScale;
    if (k.resident) add(m.get());
    const KvGePoint3d stored(-50.0, -50.0, 0.0);
    c.leaderRoots.writableAt(0).connectionPoint = stored;
    const KvGePoint3d location = c.textContent()->location;
    EXPECT_FALSE(impl->updateLeaderLayout(m.get(), c, 0));
    ASSERT_EQ(c.leaderRoots.length(), 1);
    expectPoint(c.leaderRoots[0].connectionPoint, k.kept ? stored : freshConnection(*m),
                "connection");
    expectPoint(c.textContent()->location, location, "text stays");
  }
}

TEST_F(MLeaderLayoutTest, UnderlinedRightTextInATrueTypeStyleMeetsItsLeaderAboveTheUnderline) {
  KvDbMTextTestStyles styles(database.get());
  const KvDbObjectId trueType = styles.add(u"Sans");
  KvDbTextStyleTableRecord::query(trueType.openOrThrow(KvDb::openForWriting).get())
      ->putFont(KvString(u"Arial"), false, false, 0, 34);
  const double H = 1.0;
  const double G = H * (5.0 / 3.0 - 1.0);
  const double underlined = H + std::max(0.2 * H, G);
  const double plain = 1.2 * H;
  struct Case {
    const char* what;
    const KvChar* contents;
    int16_t alignment;
    bool fromLeft;
    bool trueTypeStyle;
    double k;
  };
  const Case cases[] = {
      {"right, TrueType", u"\\LNote", 2, false, true, plain},
      {"centred, TrueType", u"\\LNote", 1, false, true, plain},
      {"left, TrueType", u"\\LNote", 0, false, true, underlined},
      {"right, no style", u"\\LNote", 2, false, false, underlined},
      {"right, TrueType, no underline code", u"Note", 2, false, true, underlined},
      {"right, TrueType, root from the left", u"\\LNote", 2, true, true, underlined},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    alignAndComeFrom(*m, k.alignment, k.fromLeft);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textLeftAttachment = 8;
    c.textRightAttachment = 8;
    impl->overrideFlags |=
        KvDbMLeaderImpl::kTextLeftAttachmentOverride | KvDbMLeaderImpl::kTextRightAttachmentOverride;
    c.textContent()->text = KvString(k.contents);
    c.textContent()->textStyleId = k.trueTypeStyle ? trueType : KvDbObjectId();
    add(m.get());
    impl->updateLeaderLayout(m.get(), c, 0);
    ASSERT_EQ(c.leaderRoots.length(), 1);
    const KvSmartPtr<KvDbMText> mtext = m->fetchMText();
    ASSERT_TRUE(mtext);
    ASSERT_NEAR(kvdbMLeaderTextLineAllowance(mtext.get()), G, 1e-9);
    expectPoint(c.leaderRoots[0].connectionPoint,
                freshConnection(*m) - KvGeVector3d(0.0, k.k, 0.0), "connection");
  }
}

TEST_F(MLeaderLayoutTest, VerticalAttachmentMeetsTheTextAboveOrBelowItsMiddle) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->textAttachmentDirection = 1;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  // Vertical roots keep their doglegs along the plane's x axis: +x below, -x above the text.
  MLeaderRoot& below = c.leaderRoots.writableAt(0);
  below.attachmentDirection = 1;
  below.doglegDirection = {1.0, 0.0, 0.0};
  below.lines.writableAt(0).vertices = {{11.0, -10.0, 0.0}};
  MLeaderRoot above;
  above.rootIndex = 1;
  above.attachmentDirection = 1;
  above.doglegDirection = {-1.0, 0.0, 0.0};
  above.lines = {lineEndingAt({11.0, 20.0, 0.0}, 1, 1)};
  c.appendRoot(above);
  const KvArray<KvGePoint3d> frame = frameOf(*m);
  ASSERT_EQ(frame.length(), 4);

  EXPECT_FALSE(impl->updateLeaderLayout(m.get(), c, 0));
  ASSERT_EQ(c.leaderRoots.length(), 2);
  const KvGePoint3d bottom = frame[2] + (frame[3] - frame[2]) * 0.5;
  const KvGePoint3d top = frame[0] + (frame[1] - frame[0]) * 0.5;
  expectPoint(c.contentBasePoint, bottom + KvGeVector3d(0.0, -kGap, 0.0), "base point");
  expectPoint(c.leaderRoots[0].connectionPoint, bottom + KvGeVector3d(0.0, -kGap, 0.0), "below");
  expectPoint(c.leaderRoots[1].connectionPoint, top + KvGeVector3d(0.0, kGap, 0.0), "above");
}

TEST_F(MLeaderLayoutTest, NewRootsTakeTheSmallestFreeIndexAndTheEntityDogleg) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.leaderRoots.writableAt(0).rootIndex = 1;
  c.planeOrigin = {3.0, 4.0, 0.0};
  impl->doglegLength = 7.0;
  int32_t index = -1;
  const MLeaderRoot& added = impl->addLeaderRoot(c, index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(added.rootIndex, 0);
  EXPECT_FALSE(added.connectionPointSet);
  EXPECT_TRUE(added.doglegDirectionSet);
  EXPECT_TRUE(added.connectionPoint.isEqualTo({3.0, 4.0, 0.0}));
  EXPECT_TRUE(added.doglegDirection.equalsComponentwise(c.planeXAxis, 1e-12));
  EXPECT_DOUBLE_EQ(added.doglegLength, 7.0);
  impl->addLeaderRoot(c, index);
  EXPECT_EQ(index, 2);
}

// --- the close hook ----------------------------------------------------------------------------

TEST_F(MLeaderLayoutTest, ClosingAnEditedMultileaderLaysItOutButNotWhileTheDrawingConverts) {
  for (const bool converting : {false, true}) {
    SCOPED_TRACE(converting ? "converting" : "editing");
    KvDbObjectId id;
    {
      const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
      id = add(m.get());
    }
    {
      // The scope outlives the open multileader: it closes while the drawing converts.
      std::unique_ptr<KvDbConversionScope> scope;
      if (converting) scope = std::make_unique<KvDbConversionScope>(database.get());
      const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get());
      m->mleaderImpl()
          ->contextData.leaderRoots.writableAt(0)
          .lines.writableAt(0)
          .vertices.writableAt(1) = {40.0, 0.0, 0.0};
      m->requireOpenForWrite();
      m->putColorIndex(3);
    }
    const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow(KvDb::openForReading).get());
    const KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
    ASSERT_EQ(c.leaderRoots.length(), 1);
    EXPECT_EQ(c.leaderRoots[0].doglegDirection.x, converting ? 1.0 : -1.0);
    EXPECT_EQ(c.textAlignmentType, converting ? 0 : 2);
  }
}

// A copy made by cloning is the source's geometry as it stands: its own closes lay nothing out,
// while the first edit of the copy does, as it would on the source.
TEST_F(MLeaderLayoutTest, ACloneKeepsItsGeometryUntilItIsEdited) {
  KvDbObjectId source;
  {
    // Stored with its line ending on the far side of the text, as an older program left it.
    const KvDbConversionScope scope(database.get());
    source = add(textLeader({40.0, 0.0, 0.0}).get());
  }
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbTestDrawing otherDrawing(other.get());
  for (const bool intoOther : {false, true}) {
    SCOPED_TRACE(intoOther ? "into another drawing" : "deep copy");
    KvStaticRxObject<KvDbIdMappingImpl> map;
    if (intoOther)
      database->copyObjectsForOtherDatabase({source}, otherDrawing.modelSpace, map, 1);
    else
      database->copyObjectsDeep({source}, drawing->modelSpace, map);
    const KvDbObjectId copyId = kvdbCloneIdOf(map, source);
    ASSERT_FALSE(copyId.isNull());
    {
      const KvDbMLeaderPtr m = KvDbMLeader::cast(copyId.openOrThrow(KvDb::openForWriting).get());
      EXPECT_EQ(m->mleaderImpl()->contextData.leaderRoots[0].doglegDirection.x, 1.0);
    }
    {
      const KvDbMLeaderPtr m = KvDbMLeader::cast(copyId.openOrThrow().get());
      ASSERT_EQ(m->mleaderImpl()->contextData.leaderRoots.length(), 1);
      EXPECT_EQ(m->mleaderImpl()->contextData.leaderRoots[0].doglegDirection.x, 1.0)
          << "kept as cloned";
      EXPECT_EQ(m->mleaderImpl()->contextData.textAlignmentType, 0);
    }
    {
      const KvDbMLeaderPtr m = KvDbMLeader::cast(copyId.openOrThrow(KvDb::openForWriting).get());
      m->putColorIndex(3);
    }
    const KvDbMLeaderPtr m = KvDbMLeader::cast(copyId.openOrThrow().get());
    EXPECT_EQ(m->mleaderImpl()->contextData.leaderRoots[0].doglegDirection.x, -1.0)
        << "laid out by its first edit";
    EXPECT_EQ(m->mleaderImpl()->contextData.textAlignmentType, 2);
  }
  // The source itself was never laid out again.
  const KvDbMLeaderPtr m = KvDbMLeader::cast(source.openOrThrow().get());
  EXPECT_EQ(m->mleaderImpl()->contextData.leaderRoots[0].doglegDirection.x, 1.0);
}

// --- scale -------------------------------------------------------------------------------------

// Rescaled without an entity to lay it out, a text leader of two roots scales the first about the
// base point and moves the last along its dogleg by what the longer dogleg and gap take up.
TEST_F(MLeaderLayoutTest, ARescaleWithoutTheEntityMovesTheLastRootAlongItsDogleg) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  MLeaderRoot second = c.leaderRoots[0];
  second.rootIndex = 1;
  second.doglegDirection = {-1.0, 0.0, 0.0};
  second.connectionPoint = {30.0, 5.0, 0.0};
  c.appendRoot(second);
  c.contentBasePoint = {10.0, 5.0, 0.0};
  const KvGePoint3d firstBefore = c.leaderRoots[0].connectionPoint;
  c.rescale(*impl, nullptr, 2.0, false);
  const double d = 2.0;
  // About the base point (10, 5) by 2.
  expectPoint(c.leaderRoots[0].connectionPoint,
              KvGePoint3d(10.0, 5.0, 0.0) + (firstBefore - KvGePoint3d(10.0, 5.0, 0.0)) * d,
              "first root");
  const double along = (1.0 - 1.0 / d) * (kDogleg * d + kGap * d);
  expectPoint(c.leaderRoots[1].connectionPoint, KvGePoint3d(30.0 - along, 5.0, 0.0), "last root");
}

TEST_F(MLeaderLayoutTest, TheScaleFactorRescalesTheContextInUse) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  impl->updateLeaderLayout(m.get(), c, 0);
  const KvGePoint3d connection = c.leaderRoots[0].connectionPoint;
  const KvGeVector3d toText = c.textContent()->location - connection;
  const double arrow = c.arrowheadSize;

  for (const double bad : {0.0, -1.0, 1e-11}) {
    EXPECT_EQ(m->putScaleFactor(bad), eInvalidInput);
    EXPECT_DOUBLE_EQ(m->fetchScaleFactor(), 1.0);
    EXPECT_DOUBLE_EQ(c.textHeight, 1.0);
    EXPECT_EQ(impl->overrideFlags & KvDbMLeaderImpl::kScaleOverride, 0u);
  }
  EXPECT_EQ(m->putScaleFactor(2.0), eOk);
  EXPECT_DOUBLE_EQ(m->fetchScaleFactor(), 2.0);
  EXPECT_NE(impl->overrideFlags & KvDbMLeaderImpl::kScaleOverride, 0u);
  EXPECT_DOUBLE_EQ(impl->doglegLength, 2.0 * kDogleg);
  EXPECT_DOUBLE_EQ(c.contentScale, 2.0);
  EXPECT_DOUBLE_EQ(c.leaderRoots[0].doglegLength, 2.0 * kDogleg);
  EXPECT_DOUBLE_EQ(c.textHeight, 2.0);
  EXPECT_DOUBLE_EQ(c.arrowheadSize, 2.0 * arrow);
  EXPECT_DOUBLE_EQ(c.landingGap, 2.0 * kGap);
  // A single root keeps its connection point; the text moves away by the doubled distances.
  expectPoint(c.leaderRoots[0].connectionPoint, connection, "connection");
  expectPoint(c.textContent()->location, connection + toText * 2.0, "text");

  impl->annotationScaleEnabled = true;
  EXPECT_EQ(m->putScaleFactor(3.0), eInvalidContext);
  EXPECT_DOUBLE_EQ(m->fetchScaleFactor(), 2.0);
}

TEST_F(MLeaderLayoutTest, RescalingABlockContentScalesTheBlock) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  auto* block = static_cast<MLContent_Block*>(c.setContentType(1));
  block->scale = {1.0, 2.0, 3.0};
  c.rescale(*impl, nullptr, 0.5, false);
  EXPECT_DOUBLE_EQ(block->scale.sx, 0.5);
  EXPECT_DOUBLE_EQ(block->scale.sy, 1.0);
  EXPECT_DOUBLE_EQ(block->scale.sz, 1.5);
  EXPECT_DOUBLE_EQ(c.leaderRoots[0].doglegLength, 0.5 * kDogleg);
  EXPECT_DOUBLE_EQ(c.landingGap, 0.5 * kGap);
}

// --- transform -----------------------------------------------------------------------------------

TEST_F(MLeaderLayoutTest, AMirrorKeepsTheTextReadableUnlessMirrtextIsOn) {
  KvGeMatrix3d mirror;
  mirror.setToIdentity();
  mirror.entry[0][0] = -1.0;
  for (const bool mirrorText : {false, true}) {
    SCOPED_TRACE(mirrorText ? "MIRRTEXT on" : "MIRRTEXT off");
    database->assignMIRRTEXT(mirrorText);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    impl->updateLeaderLayout(m.get(), c, 0);
    add(m.get());
    const KvArray<KvGePoint3d> before = frameOf(*m);
    ASSERT_EQ(before.length(), 4);
    const MLeaderRoot root = c.leaderRoots[0];

    EXPECT_EQ(m->transformByMatrix(mirror), eOk);
    const MLeaderRoot& after = c.leaderRoots[0];
    for (int32_t i = 0; i < root.lines[0].vertices.length(); ++i)
      expectPoint(after.lines[0].vertices[i], mirror * root.lines[0].vertices[i], "vertex");
    expectPoint(after.connectionPoint, mirror * root.connectionPoint, "connection");
    EXPECT_TRUE(after.doglegDirection.equalsComponentwise({-1.0, 0.0, 0.0}, 1e-12));
    const MLContent_Text& text = *c.textContent();
    EXPECT_EQ(impl->textDirectionNegative, mirrorText);
    // Either way the text ends where it started and is attached at its other end.
    EXPECT_EQ(c.textAlignmentType, 2);
    EXPECT_EQ(text.alignment, 3);
    const KvArray<KvGePoint3d> frame = frameOf(*m);
    ASSERT_EQ(frame.length(), 4);
    if (mirrorText) {
      // The mirror image, seen from behind: every corner is the mirrored corner.
      EXPECT_TRUE(text.direction.equalsComponentwise({-1.0, 0.0, 0.0}, 1e-12));
      EXPECT_TRUE(text.normal.equalsComponentwise({0.0, 0.0, -1.0}, 1e-12));
      EXPECT_TRUE(c.plane.unitNormal().equalsComponentwise({0.0, 0.0, -1.0}, 1e-12));
      for (int32_t i = 0; i < 4; ++i)
        expectPoint(frame[i], mirror * before[i], "mirrored corner");
    } else {
      // Readable: same direction and plane, right-aligned where the text now ends.
      EXPECT_TRUE(text.direction.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
      EXPECT_TRUE(text.normal.equalsComponentwise({0.0, 0.0, 1.0}, 1e-12));
      EXPECT_TRUE(c.planeXAxis.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
      EXPECT_TRUE(c.planeYAxis.equalsComponentwise({0.0, 1.0, 0.0}, 1e-12));
      expectPoint(frame[0], mirror * before[1], "top left");
      expectPoint(frame[1], mirror * before[0], "top right");
    }
    // What the mirror made is what the layout makes of it.
    const KvGePoint3d placed = text.location;
    EXPECT_FALSE(impl->updateLeaderLayout(m.get(), c, 0));
    expectPoint(c.leaderRoots[0].connectionPoint, mirror * root.connectionPoint, "laid out");
    expectPoint(text.location, placed, "text laid out");
  }
}

TEST_F(MLeaderLayoutTest, AMirrorAcrossTheTextKeepsItReadableOrMakesItsImage) {
  KvGeMatrix3d acrossX;
  acrossX.setToIdentity();
  acrossX.entry[1][1] = -1.0;
  const KvGeMatrix3d acrossY = mirrorAcross(std::numbers::pi / 2.0);
  struct Case {
    const char* what;
    KvGeMatrix3d matrix;
    bool mirrorText;
    bool copy;
    bool image;     // the text becomes its mirror image, seen from behind
    bool swapSides; // a readable text's left and right corners change places
  };
  const Case cases[] = {
      {"across x, MIRRTEXT off", acrossX, false, false, false, false},
      {"across x, MIRRTEXT on", acrossX, true, false, true, false},
      {"across x, MIRRTEXT off, copy", acrossX, false, true, false, false},
      {"across y, MIRRTEXT on", acrossY, true, false, true, false},
      // A copy hung on a leader coming from the text's start stays readable.
      {"across y, MIRRTEXT on, copy", acrossY, true, true, false, true},
      {"across y, MIRRTEXT off, copy", acrossY, false, true, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    database->assignMIRRTEXT(k.mirrorText);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->updateLeaderLayout(m.get(), impl->contextData, 0);
    add(m.get());
    const KvArray<KvGePoint3d> before = frameOf(*m);
    ASSERT_EQ(before.length(), 4);
    const KvGePoint3d connection = impl->contextData.leaderRoots[0].connectionPoint;
    KvDbMLeaderPtr result = m;
    if (k.copy) {
      KvSmartPtr<KvDbEntity> copy;
      ASSERT_EQ(m->copyTransformed(k.matrix, copy), eOk);
      result = KvDbMLeader::query(copy.get());
      ASSERT_TRUE(result);
      // The original stays as it was.
      const KvArray<KvGePoint3d> original = frameOf(*m);
      for (int32_t i = 0; i < 4; ++i)
        expectPoint(original[i], before[i], "original");
    } else {
      ASSERT_EQ(m->transformByMatrix(k.matrix), eOk);
    }
    KvDbMLeaderImpl* r = result->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = r->contextData;
    const MLContent_Text& text = *c.textContent();
    expectPoint(c.leaderRoots[0].connectionPoint, k.matrix * connection, "connection");
    const KvArray<KvGePoint3d> frame = frameOf(*result);
    ASSERT_EQ(frame.length(), 4);
    EXPECT_TRUE(text.normal.equalsComponentwise({0.0, 0.0, k.image ? -1.0 : 1.0}, 1e-12));
    if (k.image) {
      for (int32_t i = 0; i < 4; ++i)
        expectPoint(frame[i], k.matrix * before[i], "mirrored corner");
    } else {
      // Readable: it runs along +x with its top up, over the mirrored box.
      EXPECT_TRUE(text.direction.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
      EXPECT_TRUE(c.planeXAxis.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
      EXPECT_TRUE(c.planeYAxis.equalsComponentwise({0.0, 1.0, 0.0}, 1e-12));
      const double w = before[1].x - before[0].x;
      EXPECT_NEAR(frame[1].x - frame[0].x, w, 1e-9);
      EXPECT_GT(frame[0].y, frame[3].y);
      if (k.swapSides) {
        expectPoint(frame[0], k.matrix * before[1], "top left");
        expectPoint(frame[1], k.matrix * before[0], "top right");
      }
    }
    EXPECT_EQ(r->textDirectionNegative, k.image && !(k.matrix.entry[1][1] < 0.0));
    // What the mirror made is what the layout makes of it.
    const KvGePoint3d placed = text.location;
    r->updateLeaderLayout(result.get(), c, 0);
    expectPoint(text.location, placed, "text laid out");
    expectPoint(c.leaderRoots[0].connectionPoint, k.matrix * connection, "laid out");
  }
}

TEST_F(MLeaderLayoutTest, ALeaderlessTextKeepsItsDistanceFromTheStylesHeightWhenMirrored) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  style->styleImpl()->textHeight = 0.5;
  const KvDbObjectId styleId = database->addObject(style.get());
  struct Case {
    bool gapOverridden;
    double shift;
  };
  // Half the text's height above the style's: 0.5 * (1.0 - 0.5).
  for (const Case& k : {Case{false, 0.25}, Case{true, 0.0}}) {
    SCOPED_TRACE(k.gapOverridden ? "landing gap overridden" : "landing gap from the style");
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.leaderRoots.clear();
    impl->styleId = styleId;
    if (k.gapOverridden) impl->overrideFlags |= KvDbMLeaderImpl::kLandingGapOverride;
    add(m.get());
    const KvGePoint3d location = c.textContent()->location;
    const KvGeMatrix3d mirror = mirrorAcross(std::numbers::pi / 2.0);
    ASSERT_EQ(m->transformByMatrix(mirror), eOk);
    expectPoint(c.textContent()->location, mirror * location + KvGeVector3d(0.0, k.shift, 0.0),
                "location");
    // A move is not a mirror: the text goes with it and nothing more.
    const KvGePoint3d there = c.textContent()->location;
    ASSERT_EQ(m->transformByMatrix(KvGeMatrix3d::translationMatrix({1.0, 0.0, 0.0})), eOk);
    expectPoint(c.textContent()->location, there + KvGeVector3d(1.0, 0.0, 0.0), "moved");
  }
}

TEST_F(MLeaderLayoutTest, AMirrorAlongTheTextKeepsItsAlignment) {
  database->assignMIRRTEXT(false);
  KvGeMatrix3d mirror;
  mirror.setToIdentity();
  mirror.entry[1][1] = -1.0;
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  impl->updateLeaderLayout(m.get(), c, 0);
  add(m.get());
  const KvGePoint3d connection = c.leaderRoots[0].connectionPoint;
  ASSERT_EQ(m->transformByMatrix(mirror), eOk);
  const MLContent_Text& text = *c.textContent();
  EXPECT_TRUE(text.direction.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
  EXPECT_EQ(c.textAlignmentType, 0);
  EXPECT_EQ(text.alignment, 1);
  EXPECT_TRUE(c.leaderRoots[0].doglegDirection.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
  expectPoint(c.leaderRoots[0].connectionPoint, mirror * connection, "connection");
  // The text hangs on its leader as the layout would hang it.
  const KvGePoint3d placed = text.location;
  impl->updateLeaderLayout(m.get(), c, 0);
  expectPoint(text.location, placed, "text laid out");
  expectPoint(c.leaderRoots[0].connectionPoint, mirror * connection, "laid out");
}

// A block of one rectangle 4 x 1 from the origin, and a multileader showing it at (10, 4.5) with
// the text leader's root from the left.
KvDbObjectId boxBlock(KvDbDatabase* db) {
  const KvDbObjectId block = kvdbmleadertestsupport::addBlock(db, u"Box", 0);
  const KvDbBlockTableRecordPtr record =
      KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
  const KvGePoint3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(corners[i]);
    line->putEndPoint(corners[(i + 1) % 4]);
    record->addEntity(line.get());
  }
  return block;
}

KvDbMLeaderPtr blockLeader(KvDbObjectId block) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 1;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  auto* content = static_cast<MLContent_Block*>(c.setContentType(1));
  content->blockRecordId = block;
  content->location = {10.0, 4.5, 0.0};
  c.blockConnectionType = 0;
  impl->overrideFlags |= KvDbMLeaderImpl::kBlockScaleOverride;
  return m;
}

TEST_F(MLeaderLayoutTest, ABlockIsMetAtItsOutlineFromEitherSide) {
  const KvDbMLeaderPtr m = blockLeader(boxBlock(database.get()));
  add(m.get());
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  impl->updateLeaderLayout(m.get(), c, 0);
  expectPoint(c.leaderRoots[0].connectionPoint, {10.0 - kDogleg, 5.0, 0.0}, "from the left");
  // The line's end moved past the block: the root goes round to its right side.
  c.leaderRoots.writableAt(0).lines.writableAt(0).vertices.writableAt(1) = {30.0, 0.0, 0.0};
  EXPECT_TRUE(impl->updateLeaderLayout(m.get(), c, 0));
  ASSERT_EQ(c.leaderRoots.length(), 1);
  EXPECT_TRUE(c.leaderRoots[0].doglegDirection.equalsComponentwise({-1.0, 0.0, 0.0}, 1e-12));
  expectPoint(c.leaderRoots[0].connectionPoint, {14.0 + kDogleg, 5.0, 0.0}, "from the right");
  expectPoint(c.blockContent()->location, {10.0, 4.5, 0.0}, "the block stays");

  // Hung on a point, the block's outline lies one dogleg away along the dogleg.
  struct Case {
    KvGeVector3d d;
    KvGePoint3d location;
  };
  for (const Case& k :
       {Case{{1.0, 0.0, 0.0}, {22.0, 0.5, 0.0}}, Case{{-1.0, 0.0, 0.0}, {14.0, 0.5, 0.0}}}) {
    impl->placeContentAtConnection(m.get(), c, {20.0, 1.0, 0.0}, k.d, nullptr);
    expectPoint(c.blockContent()->location, k.location, "hung");
  }
}

TEST_F(MLeaderLayoutTest, AMirroredBlockTurnsOverAndItsLeaderMeetsItsOutlineAgain) {
  const KvDbMLeaderPtr m = blockLeader(boxBlock(database.get()));
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  MLContent_Block* content = c.blockContent();
  add(m.get());
  impl->updateLeaderLayout(m.get(), c, 0);
  const KvGePoint3d connection = c.leaderRoots[0].connectionPoint;
  // The leader meets the block's left side, one dogleg before it.
  expectPoint(connection, {10.0 - kDogleg, 5.0, 0.0}, "before");

  KvGeMatrix3d mirror;
  mirror.setToIdentity();
  mirror.entry[0][0] = -1.0;
  ASSERT_EQ(m->transformByMatrix(mirror), eOk);
  EXPECT_DOUBLE_EQ(content->scale.sx, -1.0);
  EXPECT_DOUBLE_EQ(content->scale.sy, 1.0);
  EXPECT_NEAR(content->rotation, 0.0, 1e-12);
  expectPoint(content->location, {-10.0, 4.5, 0.0}, "location");
  const KvSmartPtr<KvDbBlockReference> reference = impl->blockContentReference(c, nullptr);
  ASSERT_TRUE(reference);
  KvGeExtents3d box;
  ASSERT_EQ(reference->geometricExtents(box), eOk);
  expectPoint(box.minPoint, {-14.0, 4.5, 0.0}, "mirrored box min");
  expectPoint(box.maxPoint, {-10.0, 5.5, 0.0}, "mirrored box max");
  // Now on the right of the block, one dogleg past its right side.
  EXPECT_TRUE(c.leaderRoots[0].doglegDirection.equalsComponentwise({-1.0, 0.0, 0.0}, 1e-12));
  expectPoint(c.leaderRoots[0].connectionPoint, mirror * connection, "after");
  EXPECT_TRUE(c.planeXAxis.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
  EXPECT_TRUE(c.planeYAxis.equalsComponentwise({0.0, 1.0, 0.0}, 1e-12));
}

TEST_F(MLeaderLayoutTest, AMirroredBlockIsPlacedWhereTheMirrorPutsIt) {
  KvGeMatrix3d acrossXY;
  acrossXY.setToIdentity();
  acrossXY.entry[2][2] = -1.0;
  struct Case {
    const char* what;
    KvGeMatrix3d matrix;
    double rotation;
    double planeAngle;
    bool relaid;  // the leaders meet the block anew
  };
  const Case cases[] = {
      {"about the y axis, turned block", mirrorAcross(std::numbers::pi / 2.0), 0.3, 0.0, true},
      {"about a slanted line", mirrorAcross(std::numbers::pi / 6.0), 0.0, 0.0, true},
      {"about the y axis, slanted plane", mirrorAcross(std::numbers::pi / 2.0), 0.0,
       std::numbers::pi / 6.0, true},
      {"across the xy plane", acrossXY, 0.3, 0.0, false},
      {"through the origin", KvGeMatrix3d::uniformScaleMatrix(-1.0), 0.0, 0.0, false},
      {"and scaled", KvGeMatrix3d::uniformScaleMatrix(2.0) * mirrorAcross(0.0), 0.0, 0.0, true},
  };
  const KvDbObjectId box = boxBlock(database.get());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const KvDbMLeaderPtr m = blockLeader(box);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.blockContent()->rotation = k.rotation;
    c.planeXAxis = {std::cos(k.planeAngle), std::sin(k.planeAngle), 0.0};
    c.planeYAxis = {-std::sin(k.planeAngle), std::cos(k.planeAngle), 0.0};
    c.rebuildPlane();
    MLeaderRoot& root = c.leaderRoots.writableAt(0);
    root.doglegDirection = c.planeXAxis;
    add(m.get());
    impl->updateLeaderLayout(m.get(), c, 0);
    const KvSmartPtr<KvDbBlockReference> was = impl->blockContentReference(c, nullptr);
    ASSERT_TRUE(was);
    const KvGeMatrix3d placedBefore = was->insertTransform();
    const KvGePoint3d connection = c.leaderRoots[0].connectionPoint;
    const KvGeVector3d normalBefore = c.plane.unitNormal();

    ASSERT_EQ(m->transformByMatrix(k.matrix), eOk);
    const KvSmartPtr<KvDbBlockReference> is = impl->blockContentReference(c, nullptr);
    ASSERT_TRUE(is);
    EXPECT_TRUE(sameMatrix(is->insertTransform(), k.matrix * placedBefore));
    // The leader still meets the block where the mirror took the point it met.
    expectPoint(c.leaderRoots[0].connectionPoint, k.matrix * connection, "connection", 1e-8);
    // The stored matrix is the content's placement.
    EXPECT_TRUE(sameMatrix(c.blockContent()->transform,
                           KvGeMatrix3d::translationMatrix(c.blockContent()->location.asVector()) *
                               KvGeMatrix3d::scaleMatrix(c.blockContent()->scale) *
                               KvGeMatrix3d::ocsToWcsMatrix(c.blockContent()->normal) *
                               KvGeMatrix3d::rotationMatrix(c.blockContent()->rotation,
                                                            {0.0, 0.0, 1.0})));
    // Within its plane a turned-over block keeps the plane's side up; its text side swaps.
    if (k.relaid) {
      EXPECT_TRUE(c.plane.unitNormal().equalsComponentwise(normalBefore, 1e-12));
      EXPECT_EQ(c.textAlignmentType, 2);
    }
    if (c.blockContent()->scale.sx > 0.0 && c.blockContent()->scale.sz > 0.0)
      EXPECT_EQ(c.textAlignmentType, 0);
    // What the mirror made is what the layout makes of it.
    const KvGePoint3d location = c.blockContent()->location;
    impl->updateLeaderLayout(m.get(), c, 0);
    expectPoint(c.blockContent()->location, location, "block laid out", 1e-8);
    expectPoint(c.leaderRoots[0].connectionPoint, k.matrix * connection, "laid out", 1e-8);
  }
}

TEST_F(MLeaderLayoutTest, ATransformedCopyLeavesTheOriginalAndRefusesAStretch) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvGeMatrix3d stretch;
  stretch.setToIdentity();
  stretch.entry[1][1] = 3.0;
  KvSmartPtr<KvDbEntity> copy;
  EXPECT_EQ(m->copyTransformed(stretch, copy), eExplodeBeforeTransform);
  EXPECT_FALSE(copy);
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix({1.0, 2.0, 0.0});
  ASSERT_EQ(m->copyTransformed(move, copy), eOk);
  const KvDbMLeaderPtr moved = KvDbMLeader::query(copy.get());
  ASSERT_TRUE(moved);
  const KvDbMLeaderAnnotContextImpl& a = m->mleaderImpl()->contextData;
  const KvDbMLeaderAnnotContextImpl& b = moved->mleaderImpl()->contextData;
  expectPoint(b.leaderRoots[0].connectionPoint,
              a.leaderRoots[0].connectionPoint + KvGeVector3d(1, 2, 0), "moved");
  expectPoint(b.textContent()->location, KvGePoint3d(11.0, 7.0, 0.0), "text moved");
  expectPoint(a.textContent()->location, KvGePoint3d(10.0, 5.0, 0.0), "original stays");
}

TEST_F(MLeaderLayoutTest, ScalingMakesTheScaleTheEntitysOwn) {
  struct Case {
    const char* what;
    bool scaled;
  };
  for (const Case& k : {Case{"a new scale factor", true}, Case{"a scaling transform", true},
                        Case{"a move", false}}) {
    SCOPED_TRACE(k.what);
    const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
    EXPECT_FALSE(m->isOverridden(24));
    if (std::string(k.what) == "a new scale factor")
      ASSERT_EQ(m->putScaleFactor(2.0), eOk);
    else if (k.scaled)
      ASSERT_EQ(m->transformByMatrix(KvGeMatrix3d::uniformScaleMatrix(3.0)), eOk);
    else
      ASSERT_EQ(m->transformByMatrix(KvGeMatrix3d::translationMatrix({1.0, 0.0, 0.0})), eOk);
    EXPECT_EQ(m->isOverridden(24), k.scaled);
    // Only that bit: the text's height and the others stay the style's.
    for (int32_t bit = 0; bit <= 30; ++bit)
      if (bit != 24) EXPECT_FALSE(m->isOverridden(bit)) << bit;
    EXPECT_FALSE(m->isOverridden(31));
    EXPECT_FALSE(m->isOverridden(-1));
  }
}

TEST_F(MLeaderLayoutTest, ThePlaneIsTheContextsPlane) {
  const KvDbMLeaderPtr m = textLeader({0.0, 0.0, 0.0});
  KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
  c.planeOrigin = {1.0, 2.0, 3.0};
  c.planeXAxis = {0.0, 1.0, 0.0};
  c.planeYAxis = {0.0, 0.0, 1.0};
  KvGePlane plane;
  int32_t planarity = 0;
  EXPECT_EQ(m->planeOf(plane, planarity), eOk);
  EXPECT_EQ(planarity, 1);
  EXPECT_TRUE(plane.unitNormal().equalsComponentwise(KvGeVector3d(1.0, 0.0, 0.0), 1e-12));
  EXPECT_TRUE(plane.isOnPlane(KvGePoint3d(1.0, 7.0, -4.0)));
  EXPECT_FALSE(plane.isOnPlane(KvGePoint3d(1.5, 2.0, 3.0)));
}

}  // namespace

}  // namespace kvdbmleaderlayouttest
