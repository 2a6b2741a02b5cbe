#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbEntityExtensions.h"
#include "KvDbMLeaderDrawing.h"
#include "KvDbMLeaderLayout.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvTestSupport.h"

namespace kvdbmleaderstyleapplytest {

namespace {

// A drawing with its standard contents: the style dictionary and the current style.
class MLeaderStyleApplyTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  KvDbObjectId add(KvDbEntity* entity) {
    return database->addObject(entity, database->modelSpaceBlockId());
  }
};

// Left-aligned "Note" of height 1 at (10, 5) on one root from the left.
KvDbMLeaderPtr textLeader(KvDbObjectId style) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->styleId = style;
  impl->contentType = 2;
  impl->doglegLength = 2.0;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.textHeight = 1.0;
  c.landingGap = 0.5;
  auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
  text->text = u"Note";
  text->location = {10.0, 5.0, 0.0};
  MLeaderRoot r;
  r.connectionPointSet = true;
  r.doglegDirectionSet = true;
  r.doglegDirection = {1.0, 0.0, 0.0};
  r.doglegLength = 2.0;
  r.connectionPoint = {7.5, 5.0, 0.0};
  MLeaderLine l;
  l.vertices = {{0.0, 0.0, 0.0}};
  r.lines = {l};
  c.appendRoot(r);
  c.rebuildPlane();
  return m;
}

KvDbObjectId addStyle(KvDbDatabase* db, const KvChar* name) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  return kvdbAddMLeaderStyle(style.get(), db, KvString(name));
}

KvSmartPtr<KvDbMText> mtextOf(const KvChar* contents, double height, int32_t attachment) {
  const KvSmartPtr<KvDbMText> t = KvDbMText::createInstance();
  if (height > 0.0) t->putTextHeight(height);
  t->putContents(KvString(contents));
  t->putAttachment(attachment);
  t->putLocation({10.0, 5.0, 0.0});
  return t;
}

// --- the style and its changes -----------------------------------------------------------------

TEST_F(MLeaderStyleApplyTest, AChangedStyleReachesItsMultileadersWhereTheyDoNotOverride) {
  const KvDbObjectId style = addStyle(database.get(), u"Notes");
  KvDbObjectId plain, scaled, own;
  {
    const KvDbMLeaderPtr a = textLeader(style);
    const KvDbMLeaderPtr b = textLeader(style);
    // Its own scale: the style's does not replace it.
    b->mleaderImpl()->contextData.contentScale = 2.0;
    b->mleaderImpl()->overrideFlags |= KvDbMLeaderImpl::kScaleOverride;
    const KvDbMLeaderPtr c = textLeader(style);
    c->mleaderImpl()->overrideFlags |= KvDbMLeaderImpl::kTextHeightOverride;
    plain = add(a.get());
    scaled = add(b.get());
    own = add(c.get());
  }
  {
    const KvDbMLeaderStylePtr s =
        KvDbMLeaderStyle::cast(style.openOrThrow(KvDb::openForWriting).get());
    EXPECT_TRUE(s->hasPersistentReactor(plain));
    EXPECT_TRUE(s->hasPersistentReactor(own));
    s->putTextHeight(2.5);
    s->putLandingGap(0.75);
  }
  const auto context = [](KvDbObjectId id) -> const KvDbMLeaderAnnotContextImpl& {
    return KvDbMLeader::cast(id.openOrThrow().get())->mleaderImpl()->contextData;
  };
  EXPECT_DOUBLE_EQ(context(plain).textHeight, 2.5);
  EXPECT_DOUBLE_EQ(context(plain).landingGap, 0.75);
  EXPECT_DOUBLE_EQ(context(scaled).textHeight, 5.0);
  EXPECT_DOUBLE_EQ(context(scaled).landingGap, 1.5);
  EXPECT_DOUBLE_EQ(context(own).textHeight, 1.0);
  EXPECT_DOUBLE_EQ(context(own).landingGap, 0.75);
  // The taller text still hangs on its leader: the first root keeps its point.
  const KvDbMLeaderAnnotContextImpl& c = context(plain);
  EXPECT_TRUE(c.leaderRoots[0].lines[0].vertices[0].isEqualTo({0.0, 0.0, 0.0}));
  const KvSmartPtr<KvDbMText> mtext = KvDbMLeader::cast(plain.openOrThrow().get())->fetchMText();
  ASSERT_TRUE(mtext);
  EXPECT_DOUBLE_EQ(mtext->fetchTextHeight(), 2.5);
}

// Applying a style that keeps the block keeps the values typed into its attributes; a style
// that brings another block brings its definitions' default values.
TEST_F(MLeaderStyleApplyTest, AStyleKeepingTheBlockKeepsTheAttributeValues) {
  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block =
      kvdbmleadertestsupport::addBlock(database.get(), u"TAG", 2, &definitions);
  std::vector<KvDbObjectId> otherDefinitions;
  const KvDbObjectId other =
      kvdbmleadertestsupport::addBlock(database.get(), u"OTHER", 1, &otherDefinitions);
  const KvDbObjectId style = addStyle(database.get(), u"Tags");
  for (const bool sameBlock : {true, false}) {
    SCOPED_TRACE(sameBlock);
    {
      const KvDbMLeaderStylePtr s =
          KvDbMLeaderStyle::cast(style.openOrThrow(KvDb::openForWriting).get());
      s->styleImpl()->contentType = 1;
      s->styleImpl()->blockId = sameBlock ? block : other;
    }
    const KvDbMLeaderPtr m = textLeader(style);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->contentType = 1;
    impl->blockId = block;
    auto* content = static_cast<MLContent_Block*>(impl->contextData.setContentType(1));
    content->blockRecordId = block;
    for (int16_t i = 0; i < 2; ++i) {
      MLeaderBlockAttribute a;
      a.attributeDefinitionId = definitions[i];
      a.index = int16_t(i + 1);
      a.text = KvString(i == 0 ? u"typed 1" : u"typed 2");
      impl->blockAttributes.pushBack(a);
    }
    const KvDbObjectId id = add(m.get());
    impl->applyStyle(m.get(), true, KvDbObjectId());
    if (sameBlock) {
      ASSERT_EQ(impl->blockAttributes.length(), 2);
      EXPECT_EQ(impl->blockAttributes[0].text, KvString(u"typed 1"));
      EXPECT_EQ(impl->blockAttributes[1].text, KvString(u"typed 2"));
    } else {
      ASSERT_EQ(impl->blockAttributes.length(), 1);
      EXPECT_EQ(impl->blockAttributes[0].attributeDefinitionId, otherDefinitions[0]);
      EXPECT_EQ(impl->blockAttributes[0].text, KvString(u"v1"));
    }
    (void)id;
  }
}

TEST_F(MLeaderStyleApplyTest, ANewMultileaderAttachesToItsStyleAndErasingDetachesIt) {
  const KvDbObjectId style = addStyle(database.get(), u"Notes");
  KvDbObjectId id;
  {
    const KvDbMLeaderPtr m = textLeader(style);
    id = add(m.get());
  }
  const auto attached = [&]() {
    return KvDbMLeaderStyle::cast(style.openOrThrow().get())->hasPersistentReactor(id);
  };
  EXPECT_TRUE(attached());
  EXPECT_EQ(errorRaisedBy([&] { id.openOrThrow(KvDb::openForWriting)->setErased(true); }), eOk);
  EXPECT_FALSE(attached());
}

TEST_F(MLeaderStyleApplyTest, DatabaseDefaultsTakeTheCurrentStyle) {
  const KvDbObjectId style = addStyle(database.get(), u"Current");
  {
    const KvDbMLeaderStylePtr s =
        KvDbMLeaderStyle::cast(style.openOrThrow(KvDb::openForWriting).get());
    s->putTextHeight(0.4);
    s->putDoglegLength(3.0);
    s->putLeaderColor(kvdbmleadertestsupport::indexed(5));
  }
  database->assignCMLEADERSTYLE(style);
  const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->overrideFlags = KvDbMLeaderImpl::kTextColorOverride;
  impl->textColor = kvdbmleadertestsupport::indexed(2);
  ASSERT_EQ(m->applyDatabaseDefaults(database.get()), eOk);
  EXPECT_EQ(impl->styleId, style);
  EXPECT_DOUBLE_EQ(impl->contextData.textHeight, 0.4);
  EXPECT_DOUBLE_EQ(impl->doglegLength, 3.0);
  EXPECT_DOUBLE_EQ(impl->contextData.leaderRoots[0].doglegLength, 3.0);
  EXPECT_EQ(impl->leaderColor, kvdbmleadertestsupport::indexed(5));
  // An overridden text colour stays.
  EXPECT_EQ(impl->textColor, kvdbmleadertestsupport::indexed(2));
  // A style without default text leaves the multileader's own; one with it gives it.
  EXPECT_EQ(impl->contextData.textContent()->text, KvString(u"Note"));
  KvDbMLeaderStyle::cast(style.openOrThrow(KvDb::openForWriting).get())->styleImpl()->defaultText =
      KvString(u"Default");
  impl->applyStyle(m.get(), false, KvDbObjectId());
  EXPECT_EQ(impl->contextData.textContent()->text, KvString(u"Default"));
}

TEST_F(MLeaderStyleApplyTest, TheDrawingsMultileaderScaleSizesANewMultileader) {
  struct Case {
    double mleaderScale;
    double expected;
  };
  // In model space 0 means the scale 1.
  for (const Case& k : {Case{0.0, 1.0}, Case{2.0, 2.0}, Case{0.5, 0.5}}) {
    SCOPED_TRACE(std::to_string(k.mleaderScale));
    database->assignMLEADERSCALE(k.mleaderScale);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->applyDatabaseScale(m.get(), database.get());
    EXPECT_DOUBLE_EQ(impl->scaleFactor, k.expected);
    EXPECT_DOUBLE_EQ(impl->doglegLength, 2.0 * k.expected);
    EXPECT_DOUBLE_EQ(impl->contextData.contentScale, k.expected);
    EXPECT_DOUBLE_EQ(impl->contextData.textHeight, k.expected);
    EXPECT_DOUBLE_EQ(impl->contextData.leaderRoots[0].doglegLength, 2.0 * k.expected);
  }
}

// --- text from an MText ------------------------------------------------------------------------

TEST_F(MLeaderStyleApplyTest, NoMTextRemovesTheTextOfATextMultileaderWithAStyle) {
  const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  // Without a text style nothing is removed.
  impl->putTextFromMText(m.get(), c, nullptr, nullptr);
  EXPECT_TRUE(c.textContent());
  impl->textStyleId = database->fetchTEXTSTYLE();
  impl->putTextFromMText(m.get(), c, nullptr, nullptr);
  EXPECT_FALSE(c.content);
  EXPECT_FALSE(c.hasTextContent);
  EXPECT_FALSE(c.hasBlockContent);
  EXPECT_EQ(c.contentType, 0);
}

TEST_F(MLeaderStyleApplyTest, TheMTextGivesHeightAlignmentAndContents) {
  struct Case {
    const char* name;
    double height;
    double contextHeight;
    int32_t attachment;
    double expectedHeight;
    int16_t alignment;
    int16_t alignmentType;
    bool heightBit;
  };
  const double textSize = database->fetchTEXTSIZE();
  const Case cases[] = {
      {"own height", 2.0, 1.0, 1, 2.0, 1, 0, true},
      {"no height", 0.0, 1.0, 1, 1.0, 1, 0, false},
      {"no height anywhere", 0.0, 0.0, 1, textSize, 1, 0, true},
      {"right aligned", 1.0, 1.0, 3, 1.0, 3, 2, false},
      {"centred", 1.0, 1.0, 2, 1.0, 2, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    add(m.get());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textHeight = k.contextHeight;
    const KvSmartPtr<KvDbMText> t = mtextOf(u"New text", k.height, k.attachment);
    impl->putTextFromMText(m.get(), c, t.get(), nullptr);
    EXPECT_DOUBLE_EQ(c.textHeight, k.expectedHeight);
    EXPECT_EQ((impl->overrideFlags & KvDbMLeaderImpl::kTextHeightOverride) != 0, k.heightBit);
    EXPECT_EQ(c.textContent()->alignment, k.alignment);
    EXPECT_EQ(c.textAlignmentType, k.alignmentType);
    EXPECT_EQ(impl->textAlignmentType, k.alignmentType);
    EXPECT_EQ(c.textContent()->text, KvString(u"New text"));
  }
}

TEST_F(MLeaderStyleApplyTest, TheMTextsTextStyleBecomesAnOverrideWhereItDiffers) {
  const KvDbObjectId standard = database->fetchTEXTSTYLE();
  KvDbObjectId notes;
  {
    const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(u"LeaderNotes"));
    const KvDbObjectPtr table = database->textStyleTableId().openOrThrow(KvDb::openForWriting);
    notes = KvDbSymbolTable::cast(table.get())->addRecord(record.get());
  }
  ASSERT_FALSE(standard.isNull());
  const KvDbObjectId none;
  struct Case {
    const char* name;
    KvDbObjectId entity, content, mtext;
    bool bit;
    KvDbObjectId entityAfter, contentAfter;
  };
  const Case cases[] = {
      {"all the same", standard, standard, standard, false, standard, standard},
      {"the MText's differs", standard, standard, notes, true, notes, notes},
      {"the entity's differs", notes, standard, standard, true, standard, standard},
      {"the entity has none", none, standard, notes, false, notes, notes},
      {"the MText has none", notes, standard, none, true, notes, standard},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    add(m.get());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    impl->textStyleId = k.entity;
    c.textContent()->textStyleId = k.content;
    const KvSmartPtr<KvDbMText> t = mtextOf(u"Note", 1.0, 1);
    t->putTextStyle(k.mtext);
    impl->putTextFromMText(m.get(), c, t.get(), nullptr);
    EXPECT_EQ((impl->overrideFlags & KvDbMLeaderImpl::kTextStyleOverride) != 0, k.bit);
    EXPECT_EQ(impl->textStyleId, k.entityAfter);
    EXPECT_EQ(c.textContent()->textStyleId, k.contentAfter);
  }
}

TEST_F(MLeaderStyleApplyTest, AnMTextTurnedByItsOwnDirectionTurnsTheTextPlane) {
  for (const int16_t angleType : {int16_t(2), int16_t(0)}) {
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->textAngleType = angleType;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    const KvSmartPtr<KvDbMText> t = mtextOf(u"Note", 1.0, 1);
    const KvGeVector3d turned = KvGeVector3d(1.0, 1.0, 0.0).unitCopy();
    t->putDirection(turned);
    impl->putTextFromMText(m.get(), c, t.get(), nullptr);
    EXPECT_TRUE(c.textContent()->direction.equalsComponentwise(turned, 1e-12));
    // Only turned text takes its plane along; the others keep theirs.
    EXPECT_EQ(c.planeXAxis.equalsComponentwise(turned, 1e-12), angleType == 2) << angleType;
  }
}

TEST_F(MLeaderStyleApplyTest, AnUnderlinedAttachmentPutsTheUnderlineInFrontOnce) {
  struct Case {
    const KvChar* contents;
    const KvChar* expected;
  };
  for (const Case& k : {Case{u"Note", u"\\LNote"}, Case{u"\\LNote", u"\\LNote"}, Case{u"", u""}}) {
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textLeftAttachment = 8;
    const KvSmartPtr<KvDbMText> t = mtextOf(k.contents, 1.0, 1);
    impl->putTextFromMText(m.get(), c, t.get(), &c);
    EXPECT_EQ(c.textContent()->text, KvString(k.expected));
    // Without the reference nothing is added.
    impl->putTextFromMText(m.get(), c, mtextOf(k.contents, 1.0, 1).get(), nullptr);
    EXPECT_EQ(c.textContent()->text, KvString(k.contents));
  }
}

TEST_F(MLeaderStyleApplyTest, AnotherScalesHeightConvertsUnlessTheMTextIsAnnotative) {
  struct Case {
    const char* name;
    double referenceScale;
    bool annotative;
    double expected;
  };
  // The MText stands 3 high in the reference's sizes; this record's sizes are at scale 1.
  const Case cases[] = {
      {"plain text at half the scale", 2.0, false, 1.5},
      {"plain text at twice the scale", 0.5, false, 6.0},
      {"annotative text", 2.0, true, 3.0},
      {"the same scale", 1.0, false, 3.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    add(m.get());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.contentScale = 1.0;
    KvDbMLeaderAnnotContextImpl reference;
    reference.copyFrom(c);
    reference.contentScale = k.referenceScale;
    const KvSmartPtr<KvDbMText> t = mtextOf(u"Note", 3.0, 1);
    add(t.get());
    if (k.annotative) {
      const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(t.get());
      ASSERT_TRUE(pe);
      ASSERT_EQ(pe->setAnnotative(t.get(), true), eOk);
      ASSERT_TRUE(pe->isAnnotative(t.get()));
    }
    impl->putTextFromMText(m.get(), c, t.get(), &reference);
    EXPECT_DOUBLE_EQ(c.textHeight, k.expected);
  }
}

TEST_F(MLeaderStyleApplyTest, TheMTextsColumnsReachTheContentAndComeBack) {
  struct Case {
    const char* name;
    int32_t type;
    bool autoHeight;
  };
  for (const Case& k : {Case{"none", 0, false}, Case{"static", 1, false},
                        Case{"dynamic, manual heights", 2, false}, Case{"dynamic, auto", 2, true}}) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    const KvSmartPtr<KvDbMText> t = mtextOf(u"One two three\\Pfour five six", 1.0, 1);
    if (k.type == 1) t->putStaticColumns(3.0, 0.5, 2);
    if (k.type == 2) {
      t->putColumnType(2);
      t->putDynamicColumns(4.0, 0.75, k.autoHeight);
      t->putColumnFlowReversed(true);
      if (!k.autoHeight) {
        t->putColumnCount(2);
        t->putDynamicColumnHeight(0, 2.0);
        t->putDynamicColumnHeight(1, 3.0);
      }
    }
    impl->putTextFromMText(m.get(), c, t.get(), nullptr);
    const MLContent_Text& text = *c.textContent();
    const MTextColumnData& given = KvDbMTextImpl::of(t.get())->columns_;
    ASSERT_EQ(given.columnType, k.type);
    EXPECT_EQ(text.columnType, k.type);
    if (k.type == 0) {
      EXPECT_TRUE(text.columnSizes.isEmpty());
      continue;
    }
    EXPECT_DOUBLE_EQ(text.columnWidth, given.columnWidth);
    EXPECT_DOUBLE_EQ(text.columnGutter, given.gutter);
    EXPECT_EQ(text.columnFlowReversed, given.flowReversed != 0);
    EXPECT_EQ(text.autoHeight, given.autoHeight != 0);
    if (k.autoHeight) {
      EXPECT_TRUE(text.columnSizes.isEmpty());
    } else {
      ASSERT_EQ(text.columnSizes.length(), given.columnCount);
      if (k.type == 2)
        for (int32_t i = 0; i < given.columnCount; ++i)
          EXPECT_DOUBLE_EQ(text.columnSizes[i],
                           i < given.columnHeights.length() ? given.columnHeights[i] : 0.0);
    }
    // The content's MText has the columns it was given.
    const KvSmartPtr<KvDbMText> back = m->fetchMText();
    ASSERT_TRUE(back);
    const MTextColumnData& made = KvDbMTextImpl::of(back.get())->columns_;
    EXPECT_EQ(made.columnType, given.columnType);
    EXPECT_DOUBLE_EQ(made.columnWidth, given.columnWidth);
    EXPECT_DOUBLE_EQ(made.gutter, given.gutter);
    EXPECT_EQ(made.flowReversed, given.flowReversed);
    EXPECT_EQ(made.autoHeight, given.autoHeight);
    if (!k.autoHeight) EXPECT_EQ(made.columnCount, given.columnCount);
  }
}

TEST_F(MLeaderStyleApplyTest, ATurnedMTextTakesTheLeadersAlong) {
  const KvGeVector3d up(0.0, 1.0, 0.0);
  struct Case {
    int32_t attachment;  // the MText's: 1 left, 3 right
    KvGeVector3d first, second;
  };
  for (const Case& k : {Case{1, up, -up}, Case{3, -up, -up}}) {
    SCOPED_TRACE(k.attachment);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    MLeaderRoot other = c.leaderRoots[0];
    other.rootIndex = 1;
    other.doglegDirection = {-1.0, 0.0, 0.0};
    other.connectionPoint = {20.0, 5.0, 0.0};
    other.lines.writableAt(0).vertices = {{30.0, 0.0, 0.0}};
    c.appendRoot(other);
    const KvGePoint3d first = c.leaderRoots[0].connectionPoint;
    const KvSmartPtr<KvDbMText> t = mtextOf(u"Note", 1.0, k.attachment);
    t->putDirection(up);
    impl->putTextFromMText(m.get(), c, t.get(), nullptr);
    ASSERT_EQ(c.leaderRoots.length(), 2);
    EXPECT_TRUE(c.leaderRoots[0].doglegDirection.equalsComponentwise(k.first, 1e-12));
    EXPECT_TRUE(c.leaderRoots[1].doglegDirection.equalsComponentwise(k.second, 1e-12));
    // The first leader stays where it is; the text comes to it and the next close keeps the
    // grouping.
    EXPECT_TRUE(c.leaderRoots[0].connectionPoint.isEqualTo(first));
    EXPECT_NE(impl->layoutFlags & KvDbMLeaderImpl::kLayoutKeepGrouping, 0u);
  }
}

TEST_F(MLeaderStyleApplyTest, TheBaseOffsetOfOneLeaderFollowsItsUnderline) {
  enum Correction { kNone, kFirstParagraph, kWholeUnderline };
  struct Case {
    const char* name;
    bool fromRight;
    int16_t type;
    int16_t angleType;
    const KvChar* oldText;
    Correction corrected;
  };
  const Case cases[] = {
      {"from the right, type 6", true, 6, 0, u"", kFirstParagraph},
      {"from the left, type 6", false, 6, 0, u"", kNone},
      {"from the right, type 0", true, 0, 0, u"", kNone},
      // Horizontal text on a leader along it: the whole underline, not half of it.
      {"horizontal, from the left, type 5", false, 5, 1, u"Old", kWholeUnderline},
      {"horizontal, from the right, type 8", true, 8, 1, u"Old", kWholeUnderline},
      {"turned with its leader, type 5", false, 5, 0, u"Old", kNone},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textLeftAttachment = k.type;
    c.textRightAttachment = k.type;
    impl->textAngleType = k.angleType;
    c.textContent()->text = KvString(k.oldText);
    MLeaderRoot& root = c.leaderRoots.writableAt(0);
    if (k.fromRight) {
      root.doglegDirection = {-1.0, 0.0, 0.0};
      root.lines.writableAt(0).vertices = {{40.0, 0.0, 0.0}};
    }
    // Away from where the text hangs: the layout moves the text to it.
    root.connectionPoint = {k.fromRight ? 30.0 : 2.0, 9.0, 0.0};
    const KvSmartPtr<KvDbMText> old = m->fetchMText();
    // Tight lines: the underline hangs a fifth of a height below the text, not a line below.
    const KvSmartPtr<KvDbMText> t = mtextOf(u"Note\\PMore", 1.0, 1);
    t->putLineSpacingFactor(0.25);
    impl->putTextFromMText(m.get(), c, t.get(), nullptr);
    const KvSmartPtr<KvDbMText> now = m->fetchMText();
    // A text that stays a text halves its underline; one that was empty does not.
    const bool halved = !KvString(k.oldText).isEmpty();
    const KvGeVector3d plain = kvdbMLeaderTextBaseOffset(c, k.type, now.get(), halved, true, false);
    KvGeVector3d expected;
    if (k.corrected == kWholeUnderline) {
      expected = kvdbMLeaderTextBaseOffset(c, k.type, now.get(), false, false, false);
      ASSERT_GT((expected - plain).length(), 1e-3);
    } else if (k.corrected == kFirstParagraph) {
      const KvGeVector3d up(0.0, 1.0, 0.0);
      expected = kvdbMLeaderTextBaseOffset(c, 6, now.get(), false, false, true);
      KvGeVector3d f, e;
      kvdbMLeaderTextAttachmentOffset(f, up, now.get(), 6, false, false, true);
      kvdbMLeaderTextAttachmentOffset(e, up, old.get(), 6, false, false, true);
      const KvGeVector3d g = f - e;
      KvGe::ErrorCondition status;
      if (g.sameDirectionWithin(up, kvgeDefaultTolerance, status) !=
          expected.sameDirectionWithin(up, kvgeDefaultTolerance, status))
        expected += g;
      ASSERT_GT((expected - plain).length(), 1e-3);
    } else {
      expected = plain;
    }
    const KvGeVector3d base = c.contentBasePoint - c.textContent()->location;
    EXPECT_NEAR(base.x, expected.x, 1e-9);
    EXPECT_NEAR(base.y, expected.y, 1e-9);
    EXPECT_NEAR(base.z, expected.z, 1e-9);
  }
}

// --- alignment and angle -----------------------------------------------------------------------

TEST_F(MLeaderStyleApplyTest, ANewAlignmentKeepsTheTextInPlace) {
  for (const int16_t type : {int16_t(1), int16_t(2), int16_t(0)}) {
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    const KvSmartPtr<KvDbMText> before = m->fetchMText();
    const double w = before->fetchActualWidth();
    const KvArray<KvGePoint3d> box = kvdbMLeaderTextFrame(before.get());
    impl->applyTextAlignmentType(m.get(), &c, type);
    EXPECT_EQ(c.textAlignmentType, type);
    EXPECT_EQ(c.textContent()->alignment, type + 1);
    EXPECT_NEAR(c.textContent()->location.x, 10.0 + 0.5 * w * type, 1e-9);
    EXPECT_NE(impl->overrideFlags & KvDbMLeaderImpl::kTextAlignmentOverride, 0u);
    EXPECT_NE(impl->layoutFlags & KvDbMLeaderImpl::kLayoutKeepGrouping, 0u);
    const KvArray<KvGePoint3d> after = kvdbMLeaderTextFrame(m->fetchMText().get());
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_TRUE(after[i].isEqualTo(box[i], KvGeTolerance{1e-9, 1e-9})) << type << " " << i;
  }
}

TEST_F(MLeaderStyleApplyTest, AStretchMovesTheWholeMultileader) {
  const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  impl->updateLeaderLayout(m.get(), c, 0);
  add(m.get());
  const KvGePoint3d connection = c.leaderRoots[0].connectionPoint;
  const KvGePoint3d vertex = c.leaderRoots[0].lines[0].vertices[0];
  const KvGePoint3d location = c.textContent()->location;
  EXPECT_EQ(m->moveStretchPointsByIndex({}, {1.0, 2.0, 0.0}), eInvalidInput);
  EXPECT_TRUE(c.textContent()->location.isEqualTo(location));
  ASSERT_EQ(m->moveStretchPointsByIndex({0}, {1.0, 2.0, 0.0}), eOk);
  const KvGeVector3d offset(1.0, 2.0, 0.0);
  EXPECT_TRUE(c.leaderRoots[0].connectionPoint.isEqualTo(connection + offset));
  EXPECT_TRUE(c.leaderRoots[0].lines[0].vertices[0].isEqualTo(vertex + offset));
  EXPECT_TRUE(c.textContent()->location.isEqualTo(location + offset, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(c.textContent()->direction.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
  EXPECT_EQ(impl->layoutFlags & KvDbMLeaderImpl::kLayoutStretching, 0u);
}

// The text angle turns the text along the line's last segment, which ends where the break
// recompute says the line meets its landing: at the connection point itself for vertically
// attached text, past the dogleg for horizontal text without a landing.
TEST_F(MLeaderStyleApplyTest, TheTextAngleFollowsTheSegmentToTheLinesConnectionEnd) {
  for (const int16_t attachment : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE(attachment);
    const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    impl->textAngleType = 0;
    impl->doglegEnabled = false;
    impl->textAttachmentDirection = attachment;
    MLeaderRoot& root = c.leaderRoots.writableAt(0);
    root.attachmentDirection = attachment;
    root.connectionPoint = {10.0, 10.0, 0.0};
    root.doglegDirection = {1.0, 0.0, 0.0};
    root.doglegLength = 2.0;
    ASSERT_TRUE(impl->applyTextAngle(m.get(), c, 0));
    const KvGeVector3d expected = (attachment == 1 ? KvGeVector3d(10.0, 10.0, 0.0)
                                                   : KvGeVector3d(12.0, 10.0, 0.0))
                                      .unitCopy();
    EXPECT_TRUE(c.textContent()->direction.equalsComponentwise(expected, 1e-9));
  }
}

TEST_F(MLeaderStyleApplyTest, TheTextAngleLeavesSeveralLeadersAlone) {
  const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  impl->textAngleType = 2;
  impl->doglegEnabled = false;
  MLeaderLine second = c.leaderRoots[0].lines[0];
  second.lineIndex = 1;
  c.leaderRoots.writableAt(0).lines.pushBack(second);
  const KvGePoint3d location = c.textContent()->location;
  EXPECT_FALSE(impl->applyTextAngle(m.get(), c, 0));
  EXPECT_TRUE(c.textContent()->location.isEqualTo(location));
  EXPECT_TRUE(c.leaderRoots[0].doglegDirection.equalsComponentwise({1.0, 0.0, 0.0}, 0.0));
}

TEST_F(MLeaderStyleApplyTest, TurnedTextReadsLeftToRightAlongALeftPointingSegment) {
  const KvDbMLeaderPtr m = textLeader(KvDbObjectId());
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  impl->textAngleType = 2;
  impl->doglegEnabled = false;
  // The leader runs from (20, 10) down to the left, to the connection point (7.5, 5).
  MLeaderRoot& root = c.leaderRoots.writableAt(0);
  root.lines.writableAt(0).vertices = {{20.0, 10.0, 0.0}};
  root.doglegDirection = {1.0, 0.0, 0.0};
  root.doglegLength = 0.0;
  ASSERT_TRUE(impl->applyTextAngle(m.get(), c, 0));
  const KvGeVector3d segment =
      (KvGePoint3d(7.5, 5.0, 0.0) - KvGePoint3d(20.0, 10.0, 0.0)).unitCopy();
  // Turned by pi plus the segment's angle: it reads left to right.
  EXPECT_TRUE(c.textContent()->direction.equalsComponentwise(-segment, 1e-9));
  EXPECT_GT(c.textContent()->direction.x, 0.0);
  // The next close leaves the turned text as it is.
  EXPECT_NE(impl->layoutFlags & KvDbMLeaderImpl::kLayoutSkip, 0u);
  EXPECT_TRUE(c.leaderRoots[0].doglegDirection.equalsComponentwise({-1.0, 0.0, 0.0}, 1e-12));
}

}  // namespace

}  // namespace kvdbmleaderstyleapplytest
