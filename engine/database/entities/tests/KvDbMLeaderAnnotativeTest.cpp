#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityExtensions.h"
#include "KvDbLayout.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecordingDraw.h"
#include "KvDbViewport.h"
#include "KvTestSupport.h"

namespace kvdbmleaderannotativetest {

namespace {

class MLeaderAnnotativeTest : public KvDbAnnotativeTextTest {
 protected:
  KvDbObjectId add(KvDbEntity* entity) {
    return database->addObject(entity, database->modelSpaceBlockId());
  }
};

// "Note" of height 0.25 on one root from the left.
KvDbMLeaderPtr textLeader() {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 2;
  impl->doglegLength = 2.0;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.textHeight = 0.25;
  c.landingGap = 0.1;
  c.arrowheadSize = 0.2;
  auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
  text->text = u"Note";
  text->location = {10.0, 5.0, 0.0};
  MLeaderRoot r;
  r.connectionPointSet = true;
  r.doglegDirectionSet = true;
  r.doglegDirection = {1.0, 0.0, 0.0};
  r.doglegLength = 2.0;
  r.connectionPoint = {7.9, 5.0, 0.0};
  MLeaderLine l;
  l.vertices = {{0.0, 0.0, 0.0}};
  r.lines = {l};
  c.appendRoot(r);
  c.rebuildPlane();
  return m;
}

KvDbContextDataSubManager* scalesOf(const KvDbMLeader& m) {
  KvDbObjectContextDataManager* manager = m.mleaderImpl()->contextDataManager();
  return manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
}

const KvDbMLeaderAnnotContextImpl* recordOf(const KvDbMLeader& m, const KvDbObjectContext* scale) {
  KvDbContextDataSubManager* scales = scalesOf(m);
  if (!scales) return nullptr;
  const KvDbMLeaderObjectContextDataPtr data =
      KvDbMLeaderObjectContextData::query(scales->dataForContext(scale).get());
  return data ? &data->mleaderDataImpl()->context : nullptr;
}

TEST_F(MLeaderAnnotativeTest, SwitchingOnMakesTheRecordOfTheCurrentScaleOnce) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr m = textLeader();
  add(m.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_TRUE(pe);
  EXPECT_FALSE(pe->isAnnotative(m.get()));
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  EXPECT_TRUE(pe->isAnnotative(m.get()));
  const uint32_t bits = KvDbMLeaderImpl::kArrowheadSizeOverride |
                        KvDbMLeaderImpl::kDoglegLengthOverride |
                        KvDbMLeaderImpl::kLandingGapOverride | KvDbMLeaderImpl::kTextHeightOverride;
  EXPECT_EQ(m->mleaderImpl()->overrideFlags & bits, bits);
  ASSERT_TRUE(scalesOf(*m));
  ASSERT_EQ(scalesOf(*m)->entries().size(), 1u);
  const KvDbMLeaderAnnotContextImpl* record = recordOf(*m, scale(u"1:50"));
  ASSERT_TRUE(record);
  EXPECT_DOUBLE_EQ(record->contentScale, 50.0);
  EXPECT_DOUBLE_EQ(record->textHeight, 0.25);
  // The record in use is the scale's.
  EXPECT_EQ(&m->mleaderImpl()->contextInUse(), record);
  // A second switch changes nothing.
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  EXPECT_EQ(scalesOf(*m)->entries().size(), 1u);
}

TEST_F(MLeaderAnnotativeTest, TheSwitchCountsTheMultileaderAmongTheAnnotativeObjects) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr first = textLeader();
  const KvDbMLeaderPtr second = textLeader();
  add(first.get());
  add(second.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(first.get());
  ASSERT_TRUE(pe);
  const int32_t before = database->annotativeDwgLockCount();
  // Each row switches one multileader; a switch to the state it has counts nothing.
  struct Row {
    KvDbMLeader* leader;
    bool on;
    int32_t counted;
  };
  const Row rows[] = {
      {first.get(), true, 1},  {first.get(), true, 1},   {second.get(), true, 2},
      {first.get(), false, 1}, {first.get(), false, 1},  {second.get(), false, 0},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(pe->setAnnotative(row.leader, row.on), eOk);
    EXPECT_EQ(database->annotativeDwgLockCount() - before, row.counted)
        << (row.leader == first.get() ? "first" : "second") << " switched " << row.on;
  }
}

TEST_F(MLeaderAnnotativeTest, AFurtherScaleGetsTheRecordRescaledAboutItsFirstLeader) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr m = textLeader();
  add(m.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  KvDbMLeaderAnnotContextImpl before;
  before.copyFrom(*recordOf(*m, scale(u"1:50")));
  ASSERT_EQ(kvdbObjectContextPE(m.get())->attachContext(m.get(), scale(u"1:10")), eOk);
  ASSERT_EQ(scalesOf(*m)->entries().size(), 2u);
  const KvDbMLeaderAnnotContextImpl* ten = recordOf(*m, scale(u"1:10"));
  ASSERT_TRUE(ten);
  const double d = 10.0 / 50.0;
  EXPECT_DOUBLE_EQ(ten->contentScale, 10.0);
  EXPECT_DOUBLE_EQ(ten->textHeight, before.textHeight * d);
  EXPECT_DOUBLE_EQ(ten->landingGap, before.landingGap * d);
  EXPECT_DOUBLE_EQ(ten->arrowheadSize, before.arrowheadSize * d);
  ASSERT_EQ(ten->leaderRoots.length(), 1);
  EXPECT_DOUBLE_EQ(ten->leaderRoots[0].doglegLength, before.leaderRoots[0].doglegLength * d);
  // The first leader keeps its point; the smaller text hangs on it.
  EXPECT_TRUE(ten->leaderRoots[0].connectionPoint.isEqualTo(before.leaderRoots[0].connectionPoint));
  const KvGeVector3d was = before.textContent()->location - before.leaderRoots[0].connectionPoint;
  const KvGeVector3d now = ten->textContent()->location - ten->leaderRoots[0].connectionPoint;
  EXPECT_LT(now.length(), was.length());
  // The 1:50 record is untouched.
  EXPECT_DOUBLE_EQ(recordOf(*m, scale(u"1:50"))->textHeight, before.textHeight);
}

// A further scale's record of a block multileader is laid out as it is made: the smaller block
// moves so that its leader keeps the point it ends at, and laying the record out once more moves
// nothing. Without that the block shrinks about its insertion point and leaves its leader.
TEST_F(MLeaderAnnotativeTest, AFurtherScaleOfABlockLeaderKeepsTheLeaderOnTheBlock) {
  const KvDbObjectId block = kvdbmleadertestsupport::addBlock(database.get(), u"Box", 0);
  {
    const KvDbBlockTableRecordPtr open =
        KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    for (const auto& [from, to] : {std::pair{KvGePoint3d(-2, -1, 0), KvGePoint3d(2, -1, 0)},
                                   std::pair{KvGePoint3d(2, -1, 0), KvGePoint3d(2, 1, 0)},
                                   std::pair{KvGePoint3d(2, 1, 0), KvGePoint3d(-2, 1, 0)},
                                   std::pair{KvGePoint3d(-2, 1, 0), KvGePoint3d(-2, -1, 0)}}) {
      const KvSmartPtr<KvDbLine> edge = KvDbLine::createInstance();
      edge->putStartPoint(from);
      edge->putEndPoint(to);
      open->addEntity(edge.get());
    }
  }
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr m = textLeader();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 1;
  auto* content = static_cast<MLContent_Block*>(impl->contextData.setContentType(1));
  content->blockRecordId = block;
  content->location = {14.0, 5.0, 0.0};
  impl->overrideFlags |= KvDbMLeaderImpl::kBlockScaleOverride;
  add(m.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  const KvDbMLeaderAnnotContextImpl* fifty = recordOf(*m, scale(u"1:50"));
  ASSERT_TRUE(fifty);
  ASSERT_EQ(fifty->leaderRoots.length(), 1);
  const KvGePoint3d end = fifty->leaderRoots[0].connectionPoint;
  const KvGePoint3d placed = fifty->blockContent()->location;

  ASSERT_EQ(kvdbObjectContextPE(m.get())->attachContext(m.get(), scale(u"1:10")), eOk);
  const KvDbMLeaderAnnotContextImpl* ten = recordOf(*m, scale(u"1:10"));
  ASSERT_TRUE(ten && ten->blockContent());
  ASSERT_EQ(ten->leaderRoots.length(), 1);
  EXPECT_TRUE(ten->leaderRoots[0].connectionPoint.isEqualTo(end));
  // Laid out once more, the record stays as it was made.
  KvDbMLeaderAnnotContextImpl again;
  again.copyFrom(*ten);
  impl->updateLeaderLayout(m.get(), again, KvDbMLeaderImpl::kLayoutKeepGrouping);
  ASSERT_EQ(again.leaderRoots.length(), 1);
  EXPECT_TRUE(again.leaderRoots[0].connectionPoint.isEqualTo(end, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(
      again.blockContent()->location.isEqualTo(ten->blockContent()->location, KvGeTolerance{1e-9, 1e-9}));
  // The block itself did move to stay on its leader.
  EXPECT_FALSE(ten->blockContent()->location.isEqualTo(placed, KvGeTolerance{1e-9, 1e-9}));
}

TEST_F(MLeaderAnnotativeTest, TheStyleSaysWhetherAMultileaderIsAnnotative) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  const KvDbObjectId styleId = kvdbAddMLeaderStyle(style.get(), database.get(), KvString(u"Notes"));
  const KvDbMLeaderPtr m = textLeader();
  m->mleaderImpl()->styleId = styleId;
  add(m.get());
  bool updated = false;
  // A style that is not annotative sets the overall scale again.
  ASSERT_EQ(m->applyStyleAnnotative(updated), eOk);
  EXPECT_TRUE(updated);
  EXPECT_FALSE(m->mleaderImpl()->annotationScaleEnabled);
  KvDbMLeaderStyle::cast(styleId.openOrThrow(KvDb::openForWriting).get())->putAnnotative(true);
  ASSERT_EQ(m->applyStyleAnnotative(updated), eOk);
  EXPECT_TRUE(updated);
  EXPECT_TRUE(m->mleaderImpl()->annotationScaleEnabled);
  ASSERT_TRUE(scalesOf(*m));
  EXPECT_EQ(scalesOf(*m)->entries().size(), 1u);
  // A style id naming another kind of object is refused.
  m->mleaderImpl()->styleId = database->fetchTEXTSTYLE();
  EXPECT_EQ(errorRaisedBy([&] { m->applyStyleAnnotative(updated); }), eNotThatKindOfClass);
}

TEST_F(MLeaderAnnotativeTest, ANewMultileaderOfAnAnnotativeStyleGetsTheRecordOfTheCurrentScale) {
  const KvDbMLeaderStylePtr made = KvDbMLeaderStyle::createInstance();
  made->styleImpl()->annotative = true;
  made->styleImpl()->textHeight = 0.2;
  made->styleImpl()->landingGap = 0.05;
  made->styleImpl()->arrowheadSize = 0.3;
  const KvDbObjectId style = kvdbAddMLeaderStyle(made.get(), database.get(), KvString(u"Notes"));
  struct Case {
    const KvChar* scaleName;
    double factor;
  };
  for (const Case& k : {Case{u"1:50", 50.0}, Case{u"1:10", 10.0}}) {
    SCOPED_TRACE(k.factor);
    database->assignCANNOSCALE(scale(k.scaleName));
    const KvDbMLeaderPtr m = textLeader();
    m->mleaderImpl()->styleId = style;
    const int32_t counted = database->annotativeDwgLockCount();
    ASSERT_EQ(m->applyDatabaseDefaults(database.get()), eOk);
    // Counted once among the drawing's annotative objects.
    EXPECT_EQ(database->annotativeDwgLockCount(), counted + 1);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    EXPECT_TRUE(impl->annotationScaleEnabled);
    ASSERT_TRUE(scalesOf(*m));
    ASSERT_EQ(scalesOf(*m)->entries().size(), 1u);
    const KvDbMLeaderAnnotContextImpl* record = recordOf(*m, scale(k.scaleName));
    ASSERT_TRUE(record);
    EXPECT_EQ(&impl->contextInUse(), record);
    // Model sizes of the scale: the style's paper sizes times the scale's denominator.
    EXPECT_DOUBLE_EQ(record->contentScale, k.factor);
    EXPECT_DOUBLE_EQ(record->textHeight, 0.2 * k.factor);
    EXPECT_DOUBLE_EQ(record->landingGap, 0.05 * k.factor);
    EXPECT_DOUBLE_EQ(record->arrowheadSize, 0.3 * k.factor);
    EXPECT_EQ(record->textContent()->text, KvString(u"Note"));
  }
}

TEST_F(MLeaderAnnotativeTest, SwitchingOffFoldsTheCurrentRecordBack) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr m = textLeader();
  add(m.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  KvDbMLeaderAnnotContextImpl& record = m->mleaderImpl()->contextInUse();
  record.textHeight = 12.5;
  ASSERT_EQ(pe->setAnnotative(m.get(), false), eOk);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  EXPECT_FALSE(impl->annotationScaleEnabled);
  EXPECT_DOUBLE_EQ(impl->contextData.textHeight, 12.5);
  EXPECT_DOUBLE_EQ(impl->contextData.contentScale, 50.0);
  EXPECT_DOUBLE_EQ(impl->scaleFactor, 50.0);
  EXPECT_TRUE(!scalesOf(*m) || scalesOf(*m)->entries().empty());
  EXPECT_EQ(&impl->contextInUse(), &impl->contextData);
  // Not annotative, the overall scale can be set again.
  EXPECT_EQ(m->putScaleFactor(25.0), eOk);
}

TEST_F(MLeaderAnnotativeTest, AViewportDrawsTheRecordOfItsScale) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr m = textLeader();
  add(m.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  ASSERT_EQ(kvdbObjectContextPE(m.get())->attachContext(m.get(), scale(u"1:10")), eOk);
  // The arrowhead's length along its line is the record's arrowhead size.
  const auto arrowLength = [&](const KvChar* name) {
    database->assignCANNOSCALE(scale(name));
    KvRecordingViewportDraw draw(0);
    draw.primitives().clear();
    KvRecordingGeometry& geometry = static_cast<KvRecordingGeometry&>(draw.viewportGeometry());
    geometry.recordPolygons = true;
    m->drawViewport(&draw);
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "polygon" && p.points.size() == 3)
        return p.points[1].distanceTo(p.points[0] + (p.points[2] - p.points[0]) * 0.5);
    return -1.0;
  };
  const double fifty = arrowLength(u"1:50");
  const double ten = arrowLength(u"1:10");
  EXPECT_NEAR(fifty, recordOf(*m, scale(u"1:50"))->arrowheadSize, 1e-9);
  EXPECT_NEAR(ten, recordOf(*m, scale(u"1:10"))->arrowheadSize, 1e-9);
  EXPECT_NEAR(ten / fifty, 10.0 / 50.0, 1e-9);
}

// A world drawing that does not wait for a viewport (proxy graphics) draws the record of the
// current annotation scale of the drawing; an annotative multileader in no drawing has no such
// scale and draws nothing.
TEST_F(MLeaderAnnotativeTest, AWholeDrawingDrawsTheRecordOfItsCurrentScaleOrNothing) {
  struct Case {
    const char* name;
    bool annotative;
    bool inDatabase;
    bool drawn;
  };
  constexpr int32_t kProxyGraphicsKind = 6;
  const Case cases[] = {
      {"plain, no drawing", false, false, true},
      {"annotative, no drawing", true, false, false},
      {"annotative, in a drawing", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignCANNOSCALE(scale(u"1:50"));
    const KvDbMLeaderPtr m = textLeader();
    double expected = m->mleaderImpl()->contextData.arrowheadSize;
    if (c.inDatabase) {
      add(m.get());
      const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
      ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
      ASSERT_EQ(kvdbObjectContextPE(m.get())->attachContext(m.get(), scale(u"1:10")), eOk);
      database->assignCANNOSCALE(scale(u"1:10"));
      expected = recordOf(*m, scale(u"1:10"))->arrowheadSize;
      ASSERT_GT(std::fabs(expected - recordOf(*m, scale(u"1:50"))->arrowheadSize), 1e-6);
    } else if (c.annotative) {
      m->mleaderImpl()->annotationScaleEnabled = true;
    }
    KvRecordingWorldDraw draw(kProxyGraphicsKind);
    static_cast<KvRecordingGeometry&>(draw.anyGeometry()).recordPolygons = true;
    m->drawWorld(&draw);
    double arrow = -1.0;
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "polygon" && p.points.size() == 3)
        arrow = p.points[1].distanceTo(p.points[0] + (p.points[2] - p.points[0]) * 0.5);
    if (!c.drawn) {
      EXPECT_TRUE(draw.primitives().empty());
      EXPECT_TRUE(draw.texts().empty());
      continue;
    }
    EXPECT_NEAR(arrow, expected, 1e-9);
  }
}

TEST_F(MLeaderAnnotativeTest, TheFlagIsTheMultileadersOwnNeverItsExtendedData) {
  const KvDbMLeaderPtr m = textLeader();
  add(m.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_TRUE(pe);
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  EXPECT_TRUE(pe->isAnnotative(m.get()));
  EXPECT_FALSE(pe->readAnnotativeXData(m.get()));
  const double arrowhead = m->mleaderImpl()->contextInUse().arrowheadSize;
  EXPECT_EQ(pe->writeAnnotativeXData(m.get(), false), eNotImplementedYet);
  EXPECT_EQ(pe->resetScaleDependentData(m.get()), eNotImplementedYet);
  EXPECT_TRUE(pe->isAnnotative(m.get()));
  EXPECT_FALSE(m->xDataFor(KvString(u"AcadAnnotative")));
  EXPECT_DOUBLE_EQ(m->mleaderImpl()->contextInUse().arrowheadSize, arrowhead);

  // Classes whose flag is their extended data write and read it back.
  const KvSmartPtr<KvDbMText> text = KvDbMText::createInstance();
  add(text.get());
  const auto textPe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(text.get());
  ASSERT_TRUE(textPe);
  for (const bool on : {true, false, true}) {
    EXPECT_EQ(textPe->writeAnnotativeXData(text.get(), on), eOk);
    EXPECT_EQ(textPe->readAnnotativeXData(text.get()), on);
  }
  EXPECT_EQ(textPe->resetScaleDependentData(text.get()), eNotImplementedYet);
}

TEST_F(MLeaderAnnotativeTest, AZeroMultileaderScaleTakesTheScaleTheSpaceShows) {
  database->assignMLEADERSCALE(0.0);
  // The paper layout made current gets its overall viewport; it shows 1:50.
  database->assignTILEMODE(false);
  const KvDbObjectId viewportId =
      KvDbLayout::cast(database->currentSpaceLayoutId().openOrThrow().get())->mainViewportId();
  ASSERT_FALSE(viewportId.isNull());
  ASSERT_EQ(KvDbViewport::cast(viewportId.openOrThrow(KvDb::openForWriting).get())
                ->putAnnotationScale(scale(u"1:50")),
            eOk);
  struct Case {
    bool paper;
    double expected;
  };
  for (const Case& k : {Case{true, 50.0}, Case{false, 1.0}}) {
    SCOPED_TRACE(k.paper ? "paper space" : "model space");
    database->assignTILEMODE(!k.paper);
    const KvDbMLeaderPtr m = textLeader();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->applyDatabaseScale(m.get(), database.get());
    EXPECT_DOUBLE_EQ(impl->scaleFactor, k.expected);
    EXPECT_DOUBLE_EQ(impl->doglegLength, 2.0 * k.expected);
    EXPECT_DOUBLE_EQ(impl->contextData.contentScale, k.expected);
    EXPECT_DOUBLE_EQ(impl->contextData.textHeight, 0.25 * k.expected);
    EXPECT_DOUBLE_EQ(impl->contextData.arrowheadSize, 0.2 * k.expected);
    EXPECT_DOUBLE_EQ(impl->contextData.leaderRoots[0].doglegLength, 2.0 * k.expected);
  }
  // A layout whose viewport is gone shows annotations at 1.
  database->assignTILEMODE(false);
  ASSERT_EQ(viewportId.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  if (KvDbLayout::cast(database->currentSpaceLayoutId().openOrThrow().get())->mainViewportId().isNull()) {
    const KvDbMLeaderPtr bare = textLeader();
    bare->mleaderImpl()->applyDatabaseScale(bare.get(), database.get());
    EXPECT_DOUBLE_EQ(bare->mleaderImpl()->scaleFactor, 1.0);
  } else {
    ADD_FAILURE() << "an erased viewport is still the layout's main one";
  }
  // A set scale is taken as it is in either space.
  database->assignMLEADERSCALE(4.0);
  const KvDbMLeaderPtr m = textLeader();
  m->mleaderImpl()->applyDatabaseScale(m.get(), database.get());
  EXPECT_DOUBLE_EQ(m->mleaderImpl()->scaleFactor, 4.0);
}

TEST_F(MLeaderAnnotativeTest, BlockAttributesTakeTheirPaperHeightAndTheirParagraphs) {
  database->assignCANNOSCALE(scale(u"1:2"));
  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block = kvdbmleadertestsupport::addBlock(database.get(), u"Tags", 4, &definitions);
  for (const KvDbObjectId id : definitions)
    KvDbAttributeDefinition::cast(id.openOrThrow(KvDb::openForWriting).get())->putHeight(0.2);
  {
    const KvSmartPtr<KvDbAttributeDefinition> annotative =
        KvDbAttributeDefinition::cast(definitions[0].openOrThrow(KvDb::openForWriting).get());
    const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(annotative.get());
    ASSERT_TRUE(pe);
    ASSERT_EQ(pe->setAnnotative(annotative.get(), true), eOk);
    ASSERT_TRUE(pe->isAnnotative(annotative.get()));
  }
  for (const int i : {2, 3})
    KvDbAttributeDefinition::cast(definitions[i].openOrThrow(KvDb::openForWriting).get())
        ->convertIntoMTextAttributeDefinition(true);

  const KvDbMLeaderPtr m = textLeader();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 1;
  auto* content = static_cast<MLContent_Block*>(impl->contextData.setContentType(1));
  content->blockRecordId = block;
  content->location = {14.0, 0.0, 0.0};
  impl->overrideFlags |= KvDbMLeaderImpl::kBlockScaleOverride;
  struct Entry {
    const KvChar* text;
    double height;   // the definition's 0.2, an annotative one's times its scale 1:2
    bool multiline;  // a multiline definition's text with a paragraph break stays multiline
  };
  const Entry entries[] = {
      {u"paper", 0.1, false},
      {u"model", 0.2, false},
      {u"one\\Ptwo", 0.2, true},
      {u"one line", 0.2, false},
  };
  for (int i = 0; i < 4; ++i) {
    MLeaderBlockAttribute a;
    a.attributeDefinitionId = definitions[size_t(i)];
    a.text = entries[i].text;
    a.index = int16_t(i + 1);
    impl->blockAttributes.pushBack(a);
  }
  add(m.get());
  KvArray<KvDbObjectPtr> parts;
  ASSERT_EQ(m->explodeDefault(parts), eOk);
  int references = 0;
  for (const KvDbObjectPtr& p : parts) {
    const KvSmartPtr<KvDbBlockReference> r = KvDbBlockReference::query(p.get());
    if (!r) continue;
    ++references;
    int i = 0;
    for (KvDbObjectIteratorPtr it = r->attributeIterator(); !it->done(); it->step(), ++i) {
      const auto a = KvSmartPtr<KvDbAttribute>::queryFrom(it->entity().get());
      ASSERT_TRUE(a);
      ASSERT_LT(i, 4);
      SCOPED_TRACE(KvString(entries[i].text).toAnsi());
      EXPECT_NEAR(a->fetchHeight(), entries[i].height, 1e-12);
      EXPECT_EQ(a->isMTextAttribute(), entries[i].multiline);
      // A multiline attribute holds its paragraphs in its multiline text.
      const KvSmartPtr<KvDbMText> held = a->fetchMText();
      EXPECT_EQ(held ? held->fetchContents() : a->fetchTextString(), KvString(entries[i].text));
    }
    EXPECT_EQ(i, 4);
  }
  EXPECT_EQ(references, 1);
}

TEST_F(MLeaderAnnotativeTest, AttributesOfAHalfTurnedBlockReadUprightOverTheSameBox) {
  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block = kvdbmleadertestsupport::addBlock(database.get(), u"Turned", 1, &definitions);
  KvDbAttributeDefinition::cast(definitions[0].openOrThrow(KvDb::openForWriting).get())
      ->putHeight(1.0);
  const KvDbMLeaderPtr m = textLeader();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 1;
  auto* content = static_cast<MLContent_Block*>(impl->contextData.setContentType(1));
  content->blockRecordId = block;
  content->location = {14.0, 0.0, 0.0};
  content->rotation = std::numbers::pi;
  impl->overrideFlags |= KvDbMLeaderImpl::kBlockScaleOverride | KvDbMLeaderImpl::kBlockRotationOverride;
  MLeaderBlockAttribute a;
  a.attributeDefinitionId = definitions[0];
  a.text = u"AB";
  a.index = 1;
  impl->blockAttributes = {a};
  add(m.get());
  // The attribute as the drawing places it.
  const auto placed = [&]() {
    const KvSmartPtr<KvDbBlockReference> reference =
        impl->blockContentReference(impl->contextData, nullptr);
    impl->appendBlockAttributes(m.get(), *reference, false, false, &impl->contextData, false);
    KvDbObjectIteratorPtr it = reference->attributeIterator();
    return KvSmartPtr<KvDbAttribute>::queryFrom(it->entity().get());
  };
  database->assignMIRRTEXT(true);
  const KvSmartPtr<KvDbAttribute> turned = placed();
  database->assignMIRRTEXT(false);
  const KvSmartPtr<KvDbAttribute> upright = placed();
  ASSERT_TRUE(turned && upright);
  EXPECT_FALSE(turned->isMirroredInX());
  EXPECT_TRUE(upright->isMirroredInX());
  EXPECT_TRUE(upright->isMirroredInY());
  KvGeExtents3d was, is;
  ASSERT_EQ(turned->geometricExtents(was), eOk);
  ASSERT_EQ(upright->geometricExtents(is), eOk);
  EXPECT_TRUE(is.minPoint.isEqualTo(was.minPoint, KvGeTolerance{1e-6, 1e-6}));
  EXPECT_TRUE(is.maxPoint.isEqualTo(was.maxPoint, KvGeTolerance{1e-6, 1e-6}));
  // Aligned again it stays where it is.
  upright->adjustAlignment(database.get());
  KvGeExtents3d again;
  ASSERT_EQ(upright->geometricExtents(again), eOk);
  EXPECT_TRUE(again.minPoint.isEqualTo(was.minPoint, KvGeTolerance{1e-6, 1e-6}));

  // A block turned by anything but a half turn keeps its attributes as the block turns them.
  content->rotation = std::numbers::pi / 2.0;
  const KvSmartPtr<KvDbAttribute> quarter = placed();
  EXPECT_FALSE(quarter->isMirroredInX());
  EXPECT_NEAR(quarter->fetchRotation(), std::numbers::pi / 2.0, 1e-12);
}

TEST_F(MLeaderAnnotativeTest, ATransformReachesTheRecordOfEveryScale) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr m = textLeader();
  add(m.get());
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  const KvChar* const names[] = {u"1:50", u"1:10", u"1:2"};
  for (const KvChar* name : {u"1:10", u"1:2"})
    ASSERT_EQ(kvdbObjectContextPE(m.get())->attachContext(m.get(), scale(name)), eOk);
  struct Before {
    KvGePoint3d connection, location;
    double arrowhead = 0.0, dogleg = 0.0;
  };
  std::vector<Before> before;
  for (const KvChar* name : names) {
    const KvDbMLeaderAnnotContextImpl* record = recordOf(*m, scale(name));
    ASSERT_TRUE(record);
    before.push_back({record->leaderRoots[0].connectionPoint, record->textContent()->location,
                      record->arrowheadSize, record->leaderRoots[0].doglegLength});
  }
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix({5.0, -2.0, 0.0}) *
                            KvGeMatrix3d::rotationMatrix(0.5, {0.0, 0.0, 1.0}) *
                            KvGeMatrix3d::uniformScaleMatrix(3.0);
  ASSERT_EQ(m->transformByMatrix(move), eOk);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(KvString(names[i]).toAnsi());
    const KvDbMLeaderAnnotContextImpl* record = recordOf(*m, scale(names[i]));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->leaderRoots[0].connectionPoint.isEqualTo(move * before[i].connection,
                                                                 KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(record->textContent()->location.isEqualTo(move * before[i].location,
                                                          KvGeTolerance{1e-9, 1e-9}));
    EXPECT_NEAR(record->arrowheadSize, 3.0 * before[i].arrowhead, 1e-12);
    EXPECT_NEAR(record->leaderRoots[0].doglegLength, 3.0 * before[i].dogleg, 1e-12);
    EXPECT_TRUE(record->textContent()->direction.equalsComponentwise(
        {std::cos(0.5), std::sin(0.5), 0.0}, 1e-12));
  }
}

TEST_F(MLeaderAnnotativeTest, TheTextAngleTurnsTheRecordOfTheScaleItIsAppliedTo) {
  database->assignCANNOSCALE(scale(u"1:50"));
  const KvDbMLeaderPtr m = textLeader();
  add(m.get());
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->textAngleType = 2;
  impl->doglegEnabled = false;
  const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
  ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
  auto* record = const_cast<KvDbMLeaderAnnotContextImpl*>(recordOf(*m, scale(u"1:50")));
  ASSERT_TRUE(record);
  // Laid out as the default record it shares its roots with the embedded copy.
  record->isDefault = true;
  // The leader runs from far up right down to the left, to the connection point.
  MLeaderRoot& root = record->leaderRoots.writableAt(0);
  const KvGePoint3d end = root.connectionPoint;
  const KvGePoint3d start = end + KvGeVector3d(12.5, 5.0, 0.0);
  root.lines.writableAt(0).vertices = {start};
  root.doglegDirection = {1.0, 0.0, 0.0};
  root.doglegLength = 0.0;
  ASSERT_TRUE(impl->applyTextAngle(m.get(), *record, 0));
  const KvGeVector3d segment = (end - start).unitCopy();
  EXPECT_TRUE(record->textContent()->direction.equalsComponentwise(-segment, 1e-9));
  EXPECT_TRUE(record->leaderRoots[0].doglegDirection.equalsComponentwise({-1.0, 0.0, 0.0}, 1e-12));
  EXPECT_TRUE(record->leaderRoots[0].connectionPoint.isEqualTo(end, KvGeTolerance{1e-9, 1e-9}));
}

TEST_F(MLeaderAnnotativeTest, ClosingAnAnnotativeMultileaderLaysOutEveryRecord) {
  database->assignCANNOSCALE(scale(u"1:50"));
  KvDbObjectId id;
  {
    const KvDbMLeaderPtr m = textLeader();
    id = add(m.get());
    const auto pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(m.get());
    ASSERT_EQ(pe->setAnnotative(m.get(), true), eOk);
    ASSERT_EQ(kvdbObjectContextPE(m.get())->attachContext(m.get(), scale(u"1:10")), eOk);
  }
  {
    const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get());
    for (const KvChar* name : {u"1:50", u"1:10"}) {
      auto* record = const_cast<KvDbMLeaderAnnotContextImpl*>(recordOf(*m, scale(name)));
      ASSERT_TRUE(record);
      record->leaderRoots.writableAt(0).lines.writableAt(0).vertices.writableAt(0) = {40.0, 0.0,
                                                                                      0.0};
    }
    m->putColorIndex(2);
  }
  const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
  for (const KvChar* name : {u"1:50", u"1:10"}) {
    const KvDbMLeaderAnnotContextImpl* record = recordOf(*m, scale(name));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->leaderRoots[0].doglegDirection.equalsComponentwise({-1.0, 0.0, 0.0}, 1e-12))
        << "scale " << (name[2] == u'5' ? "1:50" : "1:10");
    EXPECT_EQ(record->textAlignmentType, 2);
  }
}

}  // namespace

}  // namespace kvdbmleaderannotativetest
