// An annotative block reference drawn per viewport: the block is placed as the representation of
// the viewport's annotation scale says (the viewport's own scale, else the drawing's current
// one), and a scale the reference has no representation for hides it unless all annotations are
// shown. Attributes of a reference drawn per viewport are drawn in the viewport pass.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvBagFiler.h"
#include "KvDbAttribute.h"
#include "KvDbBlkRefObjectContextData.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayoutViewports.h"
#include "KvDbLine.h"
#include "KvDbObjectContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectIterator.h"
#include "KvDbRecordingDraw.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTestEntity.h"
#include "KvDbViewport.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvGePlane.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiViewportIdSource.h"
#include "KvNoFontFilesScope.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"

namespace kvdbblockreferenceviewportdrawingtest {

namespace {

// A view that stands for a drawing viewport (or for none, with a null id).
class ViewOfViewport : public KvRecordingViewport, public KvGiViewportIdSource {
 public:
  explicit ViewOfViewport(KvDbObjectId viewport) : KvRecordingViewport(100.0), id_(viewport) {}
  KvGiObjectId viewportObjectId() const override { return id_.stub(); }

 private:
  KvDbObjectId id_;
};

// Viewport geometry that notes, for each nested drawable, the model transform it is drawn under.
class PlacingGeometry : public KvRecordingGeometry {
 public:
  bool drawNested(const KvGiDrawable*) override {
    placed.push_back(modelToWorldMatrix());
    return true;
  }
  std::vector<KvGeMatrix3d> placed;
};

class PlacingViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  explicit PlacingViewportDraw(KvDbObjectId viewport) : KvRecordingDrawOf(2), view_(viewport) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return placing_; }
  KvGiGeometry& anyGeometry() const override { return placing_; }
  const std::vector<KvGeMatrix3d>& placed() const { return placing_.placed; }

 private:
  mutable ViewOfViewport view_;
  mutable PlacingGeometry placing_;
};

// A view's two passes over one set of model transforms: a nested drawable gets its world pass
// and, when that answers false, its viewport pass; the texts drawn are noted with their pass.
class TwoPass;

struct DrawnText {
  bool inViewportPass;
  KvGePoint3d at;  // in the world
};

class PassViewportGeometry : public KvRecordingGeometry {
 public:
  explicit PassViewportGeometry(TwoPass& pass) : pass_(pass) {}
  void emitText(const KvGePoint3d& at, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*) override;
  bool drawNested(const KvGiDrawable* drawable) override;

 private:
  TwoPass& pass_;
};

class PassWorldGeometry : public KvRecordingWorldGeometry {
 public:
  PassWorldGeometry(KvRecordingGeometry& transforms, TwoPass& pass)
      : KvRecordingWorldGeometry(transforms), transforms_(transforms), pass_(pass) {}
  void emitText(const KvGePoint3d& at, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*) override;
  bool drawNested(const KvGiDrawable* drawable) override;

 private:
  KvRecordingGeometry& transforms_;
  TwoPass& pass_;
};

class PassWorldDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  PassWorldDraw(int32_t kind, KvGiWorldGeometry& geometry)
      : KvRecordingDrawOf(kind), geometry_(geometry) {}
  KvGiWorldGeometry& worldGeometry() const override { return geometry_; }
  KvGiGeometry& anyGeometry() const override { return geometry_; }

 private:
  KvGiWorldGeometry& geometry_;
};

class PassViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  PassViewportDraw(int32_t kind, KvGiViewportGeometry& geometry)
      : KvRecordingDrawOf(kind), geometry_(geometry) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }
  KvGiGeometry& anyGeometry() const override { return geometry_; }

 private:
  KvGiViewportGeometry& geometry_;
  mutable KvRecordingViewport view_{100.0};
};

class TwoPass {
 public:
  explicit TwoPass(int32_t kind)
      : viewportGeometry(*this),
        worldGeometry(viewportGeometry, *this),
        world(kind, worldGeometry),
        viewport(kind, viewportGeometry) {}
  bool draw(const KvGiDrawable* drawable) {
    if (const KvDbObjectPtr object = KvDbObject::cast(drawable); object && object->id() == failOn)
      throw std::runtime_error("drawing failed");
    drawable->applyTraits(&world.traits());
    const bool complete = drawable->drawWorld(&world);
    if (!complete) drawable->drawViewport(&viewport);
    return complete;
  }

  PassViewportGeometry viewportGeometry;
  PassWorldGeometry worldGeometry;
  PassWorldDraw world;
  PassViewportDraw viewport;
  std::vector<DrawnText> texts;
  KvDbObjectId failOn;  // the object whose drawing throws
};

void PassViewportGeometry::emitText(const KvGePoint3d& at, const KvGeVector3d&, const KvGeVector3d&,
                                    const KvChar*, int32_t, bool, const KvGiTextStyle*) {
  pass_.texts.push_back({true, modelToWorldMatrix() * at});
}
bool PassViewportGeometry::drawNested(const KvGiDrawable* drawable) { return pass_.draw(drawable); }
void PassWorldGeometry::emitText(const KvGePoint3d& at, const KvGeVector3d&, const KvGeVector3d&,
                                 const KvChar*, int32_t, bool, const KvGiTextStyle*) {
  pass_.texts.push_back({false, transforms_.modelToWorldMatrix() * at});
}
bool PassWorldGeometry::drawNested(const KvGiDrawable* drawable) { return pass_.draw(drawable); }

// An entity that draws for a viewport only: a line from the origin to (1,0), and the viewport
// its drawing was for.
class PerViewportEntity : public KvDbTestEntity {
 public:
  bool onDrawWorld(KvGiWorldDraw*) const override { return false; }
  void onDrawViewport(KvGiViewportDraw* draw) const override {
    seen = KvDbObjectId(kvgiViewportObjectId(draw->viewportInfo()));
    const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}};
    draw->viewportGeometry().emitPolyline(2, points, nullptr, -1);
  }
  mutable KvDbObjectId seen;
};

class BlockReferenceViewportDrawing : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  }
  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(name).get();
  }
  // A block of the drawing, annotative unless told otherwise, left open for writing.
  KvDbBlockTableRecordPtr addBlock(const KvString& name, bool annotative = true) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(name);
    KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
    if (annotative) kvdbWriteAnnotativeXData(record.get(), true);
    return record;
  }
  // A reference to the block in model space, left open for writing.
  KvSmartPtr<KvDbBlockReference> addReference(KvDbObjectId block, const KvGePoint3d& position) {
    const KvSmartPtr<KvDbBlockReference> r = KvDbBlockReference::createInstance();
    r->putBlockRecordId(block);
    r->putPosition(position);
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(r.get());
    return r;
  }
  // Gives the reference representations for 1:1 and 1:2 (made in that order) and answers the 1:2
  // one; null when either was refused.
  KvSmartPtr<KvDbBlkRefObjectContextData> representAtOneAndHalf(KvDbBlockReference* r) {
    KvDbEntityImpl::of(r)->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(r);
    if (extension->attachContext(r, scale(u"1:1")) != eOk ||
        extension->attachContext(r, scale(u"1:2")) != eOk)
      return {};
    return KvDbBlkRefObjectContextData::cast(extension->contextDataFor(r, scale(u"1:2")).get());
  }
  // A reference at (10,0) whose 1:2 representation the user moved to (20,5); null when the
  // representations cannot be made.
  KvSmartPtr<KvDbBlockReference> addReferenceMovedAtHalf(KvDbObjectId block) {
    const KvSmartPtr<KvDbBlockReference> r = addReference(block, KvGePoint3d(10, 0, 0));
    const auto half = representAtOneAndHalf(r.get());
    if (!half) return {};
    half->putPosition(KvGePoint3d(20, 5, 0));
    return r;
  }
};

// A viewport drawing of a regeneration kind through a view of a drawing viewport (or of none),
// with a drawing context over the drawing.
class ContextViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  ContextViewportDraw(int32_t kind, KvDbObjectId viewport, KvGiContext* context)
      : KvRecordingDrawOf(kind), view_(viewport), context_(context) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }
  KvGiContext* drawContext() const override { return context_; }

 private:
  mutable ViewOfViewport view_;
  KvGiContext* context_;
};

// The same without a viewport: a world drawing.
class ContextWorldDraw : public KvRecordingWorldDraw {
 public:
  ContextWorldDraw(int32_t kind, KvGiContext* context)
      : KvRecordingWorldDraw(kind), context_(context) {}
  KvGiContext* drawContext() const override { return context_; }

 private:
  KvGiContext* context_;
};

}  // namespace

TEST_F(BlockReferenceViewportDrawing, TheViewportsScaleChoosesThePlacement) {
  // An annotative block holding one line.
  KvDbObjectId block;
  {
    const KvDbBlockTableRecordPtr record = addBlock(u"MARK");
    block = record->id();
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 0, 0));
    record->addEntity(line.get());
  }
  // The reference at (10,0): 1:1 as it stands, 1:2 moved to (20,5) and scaled by 2 (the scale
  // makes the factors 2, the move is the user's).
  KvDbObjectId reference;
  {
    const KvSmartPtr<KvDbBlockReference> r = addReferenceMovedAtHalf(block);
    ASSERT_TRUE(r);
    reference = r->id();
  }
  // A paper viewport with a scale of its own, and one without.
  const auto addViewport = [&](const KvChar* scaleName) {
    const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(
            database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(viewport.get());
    if (scaleName) {
      EXPECT_EQ(viewport->putAnnotationScale(scale(scaleName)), eOk);
    }
    return id;
  };
  const KvDbObjectId atHalf = addViewport(u"1:2");
  const KvDbObjectId unscaled = addViewport(nullptr);

  const struct {
    const char* what;
    KvDbObjectId viewport;
    const KvChar* current;  // CANNOSCALE
    bool allVisible;
    bool drawn;
    double scale;
    KvGePoint3d at;
  } cases[] = {
      {"current 1:1", KvDbObjectId(), u"1:1", false, true, 1.0, {10, 0, 0}},
      {"current 1:2", KvDbObjectId(), u"1:2", false, true, 2.0, {20, 5, 0}},
      {"current 1:4, none for it", KvDbObjectId(), u"1:4", false, false, 0.0, {}},
      {"current 1:4, all shown", KvDbObjectId(), u"1:4", true, true, 1.0, {10, 0, 0}},
      {"viewport at 1:2", atHalf, u"1:1", false, true, 2.0, {20, 5, 0}},
      {"viewport without a scale", unscaled, u"1:2", false, true, 2.0, {20, 5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(c.current));
    database->assignANNOALLVISIBLE(c.allVisible);
    const auto r = KvDbBlockReference::cast(reference.openOrThrow().get());
    PlacingViewportDraw draw(c.viewport);
    r->drawViewport(&draw);
    ASSERT_EQ(draw.placed().size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const KvGeMatrix3d& m = draw.placed()[0];
    EXPECT_LE((m * KvGePoint3d::kOrigin).distanceTo(c.at), 1e-9);
    EXPECT_LE((m * KvGePoint3d(1, 0, 0)).distanceTo(c.at + KvGeVector3d(c.scale, 0, 0)), 1e-9);
  }

  // Outside a viewport the insertion matrix is that of the current scale's representation, the
  // reference's own where it has none.
  const struct {
    const KvChar* current;
    double scale;
    KvGePoint3d at;
  } current[] = {{u"1:1", 1.0, {10, 0, 0}}, {u"1:2", 2.0, {20, 5, 0}}, {u"1:4", 1.0, {10, 0, 0}}};
  for (const auto& c : current) {
    database->assignCANNOSCALE(scale(c.current));
    const KvGeMatrix3d m =
        KvDbBlockReference::cast(reference.openOrThrow().get())->insertTransform();
    EXPECT_LE((m * KvGePoint3d::kOrigin).distanceTo(c.at), 1e-9);
    EXPECT_LE((m * KvGePoint3d(1, 0, 0)).distanceTo(c.at + KvGeVector3d(c.scale, 0, 0)), 1e-9);
  }
}

// An annotative entity exploded while paper space is current draws for the layout's main
// viewport; otherwise, and for an entity that is not annotative, for none.
TEST_F(BlockReferenceViewportDrawing, AnAnnotativeEntityInPaperSpaceDrawsForTheMainViewport) {
  const struct {
    const char* what;
    bool annotative, paper;
  } cases[] = {{"annotative, paper space", true, true},
               {"annotative, model space", true, false},
               {"plain, paper space", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignTILEMODE(!c.paper);
    const KvSmartPtr<PerViewportEntity> e(new PerViewportEntity(), kvAdopt);
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(e.get());
    if (c.annotative) kvdbWriteAnnotativeXData(e.get(), true);
    KvArray<KvDbObjectPtr> pieces;
    KvGiDrawObjectForExplode engine;
    ASSERT_EQ(engine.collectEntities(e.get(), pieces), eOk);
    ASSERT_EQ(pieces.length(), 1);
    EXPECT_TRUE(KvSmartPtr<KvDbLine>::queryFrom(pieces[0].get()));
    KvDbObjectId main;
    if (c.annotative && c.paper) {
      const KvDbObjectPtr layout = database->currentSpaceLayoutId().openOrThrow();
      main = dynamic_cast<const KvDbLayoutViewports&>(*layout).mainViewportId();
      ASSERT_FALSE(main.isNull());
    }
    EXPECT_EQ(e->seen, main);
    EXPECT_EQ(engine.viewportId(), main);
  }
}

// A reference counts among the drawing's annotative objects by its block, not by data of its
// own: erasing one of an annotative block lowers the count, unerasing raises it again.
TEST_F(BlockReferenceViewportDrawing, AReferenceCountsAsAnnotativeByItsBlock) {
  database->startUndoStep();
  auto addBlockAndReference = [&](const KvChar* name, bool annotative) {
    const KvDbBlockTableRecordPtr record = addBlock(name, annotative);
    return addReference(record->id(), KvGePoint3d())->id();
  };
  const KvDbObjectId annotative = addBlockAndReference(u"COUNTED", true);
  const KvDbObjectId plain = addBlockAndReference(u"UNCOUNTED", false);
  // The reference's own data do not make it annotative.
  kvdbWriteAnnotativeXData(plain.openOrThrow(KvDb::openForWriting).get(), true);
  // A count above zero to lower.
  database->lockAnnotativeDwg();
  const struct {
    const char* what;
    KvDbObjectId id;
    bool erase;
    int32_t change;
  } kSteps[] = {{"erase annotative", annotative, true, -1},
                {"unerase annotative", annotative, false, 1},
                {"erase plain", plain, true, 0},
                {"unerase plain", plain, false, 0}};
  for (const auto& c : kSteps) {
    SCOPED_TRACE(c.what);
    const int32_t before = database->annotativeDwgLockCount();
    ASSERT_EQ(c.id.openOrThrow(KvDb::openForWriting, true)->setErased(c.erase), eOk);
    EXPECT_EQ(database->annotativeDwgLockCount() - before, c.change);
  }
  database->unlockAnnotativeDwg();
}

// Exploded, an annotative reference gives its block's entities placed by the representation of
// the current annotation scale, as its insertion matrix says; by its own placement where it has
// none for that scale.
TEST_F(BlockReferenceViewportDrawing, AnAnnotativeReferenceExplodesByTheCurrentScale) {
  KvDbObjectId block;
  {
    const KvDbBlockTableRecordPtr record = addBlock(u"MARK");
    block = record->id();
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 0, 0));
    record->addEntity(line.get());
  }
  KvDbObjectId reference;
  {
    const KvSmartPtr<KvDbBlockReference> r = addReferenceMovedAtHalf(block);
    ASSERT_TRUE(r);
    reference = r->id();
  }
  const struct {
    const KvChar* current;
    KvGePoint3d start, end;
  } cases[] = {{u"1:1", {10, 0, 0}, {11, 0, 0}},
               {u"1:2", {20, 5, 0}, {22, 5, 0}},
               {u"1:4", {10, 0, 0}, {11, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.current).toAnsi());
    database->assignCANNOSCALE(scale(c.current));
    database->assignANNOALLVISIBLE(false);
    KvArray<KvDbObjectPtr> pieces;
    const auto r = KvDbBlockReference::cast(reference.openOrThrow().get());
    ASSERT_EQ(r->explodeEntity(pieces), eOk);
    ASSERT_EQ(pieces.length(), 1);
    const auto line = KvSmartPtr<KvDbLine>::queryFrom(pieces[0].get());
    ASSERT_TRUE(line);
    EXPECT_LE(line->fetchStartPoint().distanceTo(c.start), 1e-9);
    EXPECT_LE(line->fetchEndPoint().distanceTo(c.end), 1e-9);
    const KvGeMatrix3d m = r->insertTransform();
    EXPECT_LE((m * KvGePoint3d::kOrigin).distanceTo(c.start), 1e-9);
  }
}

// The position and rotation accessors of an annotative reference work on the representation of
// the current annotation scale; only the default representation is also the reference's own.
TEST_F(BlockReferenceViewportDrawing, AnAnnotativeReferencePlacesTheCurrentRepresentation) {
  const KvDbObjectId block = addBlock(u"PIN")->id();
  const struct {
    const KvChar* current;  // the scale current while the placement is set
    KvGePoint3d put;
    double rotation;
    // What the reference reports afterwards at 1:1 (the default), 1:2 and 1:4 (none of its own).
    KvGePoint3d at1, at2, at4;
    double rotation1, rotation2;
  } kCases[] = {
      {u"1:2", {30, 0, 0}, 0.5, {10, 0, 0}, {30, 0, 0}, {10, 0, 0}, 0.0, 0.5},
      {u"1:1", {40, 0, 0}, 0.25, {40, 0, 0}, {20, 5, 0}, {40, 0, 0}, 0.25, 0.0},
      {u"1:4", {50, 0, 0}, 0.75, {50, 0, 0}, {20, 5, 0}, {50, 0, 0}, 0.75, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.current).toAnsi());
    database->assignCANNOSCALE(scale(u"1:1"));
    KvDbObjectId reference;
    {
      const KvSmartPtr<KvDbBlockReference> r = addReferenceMovedAtHalf(block);
      ASSERT_TRUE(r);
      reference = r->id();
    }
    database->assignCANNOSCALE(scale(c.current));
    {
      const auto r = KvDbBlockReference::cast(reference.openOrThrow(KvDb::openForWriting).get());
      r->putPosition(c.put);
      r->putRotation(c.rotation);
      EXPECT_LE(r->fetchPosition().distanceTo(c.put), 1e-9);
    }
    const struct {
      const KvChar* name;
      KvGePoint3d position;
      double rotation;
    } kSeen[] = {{u"1:1", c.at1, c.rotation1}, {u"1:2", c.at2, c.rotation2},
                 {u"1:4", c.at4, c.rotation1}};
    for (const auto& seen : kSeen) {
      SCOPED_TRACE(KvString(seen.name).toAnsi());
      database->assignCANNOSCALE(scale(seen.name));
      const auto r = KvDbBlockReference::cast(reference.openOrThrow().get());
      EXPECT_LE(r->fetchPosition().distanceTo(seen.position), 1e-9);
      // The x axis of the insertion shows the rotation the representation holds.
      const KvGeVector3d x = r->insertTransform().axisX();
      EXPECT_NEAR(std::atan2(x.y, x.x), seen.rotation, 1e-9);
    }
  }
}

// Scale factors given to an annotative reference are the paper's: each representation gets
// them divided by its annotation scale, the reference's own fields those of the default one.
TEST_F(BlockReferenceViewportDrawing, ScaleFactorsOfAnAnnotativeReferenceAreDividedByEachScale) {
  const struct {
    bool annotative;
    const KvChar* defaultScale;
    double own, at1, at2;  // x factor afterwards: own, in the 1:1 and in the 1:2 representation
  } kCases[] = {
      {true, u"1:1", 3.0, 3.0, 6.0},
      {true, u"1:2", 6.0, 3.0, 6.0},
      {false, u"1:1", 3.0, 1.0, 1.0},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.annotative ? "annotative " : "plain ") +
                 KvString(c.defaultScale).toAnsi());
    const KvDbObjectId block =
        addBlock(KvString(u"SC") + KvString(std::u16string(1, char16_t(u'A' + n++))), c.annotative)
            ->id();
    const KvSmartPtr<KvDbBlockReference> r = addReference(block, KvGePoint3d());
    ASSERT_TRUE(representAtOneAndHalf(r.get()));
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(r.get());
    KvDbContextDataSubManager* scales =
        KvDbEntityImpl::of(r.get())->contextDataManager()->subManager(
            KvString(u"ACDB_ANNOTATIONSCALES"));
    ASSERT_NE(scales, nullptr);
    ASSERT_EQ(scales->setDefaultContext(scale(c.defaultScale)), eOk);
    // Known values in every representation before the change.
    for (const KvChar* name : {u"1:1", u"1:2"})
      KvDbBlkRefObjectContextData::cast(extension->contextDataFor(r.get(), scale(name)).get())
          ->putScaleFactors({1.0, 1.0, 1.0});
    r->putScaleFactors(3.0, 3.0, 3.0);
    EXPECT_DOUBLE_EQ(KvDbBlockReferenceImpl::of(r.get())->scale_[0], c.own);
    const struct {
      const KvChar* name;
      double x;
    } kSeen[] = {{u"1:1", c.at1}, {u"1:2", c.at2}};
    for (const auto& seen : kSeen) {
      const auto data = KvDbBlkRefObjectContextData::cast(
          extension->contextDataFor(r.get(), scale(seen.name)).get());
      EXPECT_DOUBLE_EQ(data->contextScaleFactors()[2], seen.x) << KvString(seen.name).toAnsi();
    }
  }
}

// A transformed annotative reference moves each of its representations with it, exactly once:
// every representation maps the block's points to where the matrix takes its old placement.
TEST_F(BlockReferenceViewportDrawing, TransformingAnAnnotativeReferenceMovesEveryRepresentation) {
  const KvDbObjectId block = addBlock(u"MOVE")->id();
  const double quarter = std::acos(0.0);
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  const struct {
    const char* what;
    KvGeMatrix3d m;
  } kCases[] = {
      {"translation", KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0))},
      {"quarter turn about z", KvGeMatrix3d::rotationMatrix(quarter, KvGeVector3d(0, 0, 1))},
      {"quarter turn about x", KvGeMatrix3d::rotationMatrix(quarter, KvGeVector3d(1, 0, 0))},
      {"mirror in x", mirror},
  };
  // Where the representations put the block points before the transform: 1:1 is the reference's
  // own placement at (10, 0, 0), 1:2 its own at (20, 5, 0) with the factors doubled.
  const KvGePoint3d kProbes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const struct {
    const KvChar* name;
    KvGePoint3d origin;
    double factor;
  } kScales[] = {{u"1:1", {10, 0, 0}, 1.0}, {u"1:2", {20, 5, 0}, 2.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbBlockReference> r = addReferenceMovedAtHalf(block);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->transformEntity(c.m), eOk);
    for (const auto& at : kScales) {
      SCOPED_TRACE(KvString(at.name).toAnsi());
      database->assignCANNOSCALE(scale(at.name));
      const KvGeMatrix3d placed = r->insertTransform();
      for (const KvGePoint3d& p : kProbes) {
        KvGePoint3d before(at.origin.x + at.factor * p.x, at.origin.y + at.factor * p.y,
                           at.origin.z + at.factor * p.z);
        const KvGePoint3d expected = c.m * before;
        EXPECT_LE((placed * p).distanceTo(expected), 1e-9)
            << p.x << " " << p.y << " " << p.z;
      }
    }
  }
}

// After a drawing was read, a reference whose block is not annotative takes its representation
// of the current scale (here made for 1:2 at (1,1), so scaled by 2) as its own placement, and an
// annotative one with representations of the reference's own context data class keeps them (it once
// raised the not-that-kind-of-class error and was left uncomposed).
TEST_F(BlockReferenceViewportDrawing, LoadingComposesReferencesWithTheirOwnRepresentations) {
  for (bool annotative : {false, true}) {
    SCOPED_TRACE(annotative ? "annotative block" : "plain block");
    const KvDbBlockTableRecordPtr record = addBlock(annotative ? u"TAG" : u"PLAIN", annotative);
    record->downgradeToRead();
    const KvSmartPtr<KvDbBlockReference> r = addReference(record->id(), KvGePoint3d(1, 1, 0));
    KvDbEntityImpl::of(r.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(r.get());
    ASSERT_EQ(extension->attachContext(r.get(), scale(u"1:2")), eOk);
    // The representation keeps the placement it was made with; the reference then moves.
    r->putPosition(KvGePoint3d(7, 8, 0));
    r->putRotation(0.5);
    r->putScaleFactors(3, 3, 3);
    database->assignCANNOSCALE(scale(u"1:2"));
    EXPECT_NO_THROW(
        KvDbBlockReferenceImpl::of(r.get())->composeForLoad(r.get(), 0, KvDb::kDwgAC1015, nullptr));
    EXPECT_TRUE(extension->defaultContextData(r.get(), KvString(kvdbAnnotationScalesCollection)));
    if (annotative) continue;
    EXPECT_EQ(r->fetchPosition(), KvGePoint3d(1, 1, 0));
    EXPECT_EQ(r->fetchRotation(), 0.0);
    EXPECT_EQ(r->fetchScaleFactors(), (std::array<double, 3>{2, 2, 2}));
  }
}

// A reference drawn for one viewport has its attributes drawn in the viewport pass too, as an
// annotative reference's are; drawn for the world, for explosion or above, or on its own
// afterwards (also after a drawing that failed), an attribute of a plain reference is drawn in
// the world pass, and one of an annotative reference waits for the viewport pass.
TEST_F(BlockReferenceViewportDrawing,
       AttributesOfAReferenceDrawnPerViewportAreDrawnInTheViewportPass) {
  KvDbObjectId block;
  {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"LABEL"));
    block = KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(10, 0, 0));
    record->addEntity(line.get());
  }
  const KvNoFontFilesScope fonts;
  enum Entry { kThroughAView, kViewportDrawing };
  const struct {
    const char* name;
    int32_t kind;
    bool annotative;
    Entry entry;
    bool fails;           // the attribute's drawing throws
    bool inViewportPass;  // where the attribute's text is drawn
  } kCases[] = {
      {"plain, world", 2, false, kThroughAView, false, false},
      {"plain, per viewport", 2, false, kViewportDrawing, false, true},
      {"plain, per viewport, hide", 3, false, kViewportDrawing, false, true},
      {"plain, per viewport, proxy graphics", 6, false, kViewportDrawing, false, false},
      {"plain, per viewport, extents", 7, false, kViewportDrawing, false, false},
      {"plain, per viewport, failing", 2, false, kViewportDrawing, true, true},
      {"annotative, through a view", 2, true, kThroughAView, false, true},
      {"annotative, extents", 7, true, kThroughAView, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbBlockReference> r = KvDbBlockReference::createInstance();
      r->putBlockRecordId(block);
      r->putPosition(KvGePoint3d(100, 0, 0));
      id = KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
               ->addEntity(r.get());
    }
    KvDbObjectId attribute;
    {
      const auto reference = KvDbBlockReference::cast(id.openOrThrow(KvDb::openForWriting).get());
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"NUMBER"));
      a->putHeight(1.0);
      a->putPosition({100, 5, 0});
      a->putTextString(KvString(u"12"));
      attribute = reference->appendAttribute(a.get());
      if (c.annotative) kvdbWriteAnnotativeXData(reference.get(), true);
    }
    {
      TwoPass view(c.kind);
      if (c.fails) view.failOn = attribute;
      const auto reference = KvDbBlockReference::cast(id.openOrThrow().get());
      const auto run = [&] {
        if (c.entry == kThroughAView)
          view.draw(reference.get());
        else
          reference->drawViewport(&view.viewport);
      };
      if (c.fails) {
        EXPECT_THROW(run(), std::runtime_error);
        EXPECT_TRUE(view.texts.empty());
      } else {
        run();
        ASSERT_EQ(view.texts.size(), 1u);
        EXPECT_EQ(view.texts[0].inViewportPass, c.inViewportPass);
        EXPECT_LE(view.texts[0].at.distanceTo(KvGePoint3d(100, 5, 0)), 1e-9);
      }
    }
    // The reference's drawing is over: the attribute alone draws as its own state says.
    const auto alone = KvDbAttribute::cast(attribute.openOrThrow().get());
    EXPECT_FALSE(alone->isDrawnPerViewport());
    TwoPass view(2);
    EXPECT_EQ(view.draw(alone.get()), !c.annotative);
    ASSERT_EQ(view.texts.size(), 1u);
    EXPECT_EQ(view.texts[0].inViewportPass, c.annotative);
  }
}

// Which scale and which representation an annotative object is drawn with, as the drawing code
// of annotative classes asks: the viewport's own scale only in a layout's viewport drawing, the
// current scale otherwise; the default representation when none fits and the object is drawn
// anyway; the ratio of the default representation's scale to the found one's.
TEST_F(BlockReferenceViewportDrawing, AnnotationScaleAndRepresentationForDrawing) {
  const KvSmartPtr<KvGiContextForDbDatabase> context(
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject());
  context->attachDatabase(database.get(), false);
  // An annotative reference with representations for 1:2 (its default, made first) and 1:1, and
  // a plain one with none.
  // A third keeps the same representations without being annotative.
  const auto addBlockAndReference = [&](const KvChar* name, bool annotative,
                                        bool representations) {
    const KvDbBlockTableRecordPtr record = addBlock(name, annotative);
    record->downgradeToRead();
    const KvSmartPtr<KvDbBlockReference> r = addReference(record->id(), KvGePoint3d());
    if (representations) {
      KvDbEntityImpl::of(r.get())->createContextDataManager();
      if (annotative) kvdbWriteAnnotativeXData(r.get(), true);
      const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(r.get());
      EXPECT_EQ(extension->attachContext(r.get(), scale(u"1:2")), eOk);
      EXPECT_EQ(extension->attachContext(r.get(), scale(u"1:1")), eOk);
    }
    return r->id();
  };
  const KvDbObjectId annotative = addBlockAndReference(u"TAG", true, true);
  const KvDbObjectId plain = addBlockAndReference(u"PLAIN", false, false);
  const KvDbObjectId kept = addBlockAndReference(u"KEPT", false, true);
  KvDbObjectId atHalf, unscaled;
  {
    const auto paper = KvDbBlockTableRecord::query(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbViewport> half = KvDbViewport::createInstance();
    atHalf = paper->addEntity(half.get());
    ASSERT_EQ(half->putAnnotationScale(scale(u"1:2")), eOk);
    unscaled = paper->addEntity(KvDbViewport::createInstance().get());
  }
  database->assignCANNOSCALE(scale(u"1:1"));

  const struct {
    const char* what;
    bool tileMode;
    int32_t kind;
    KvDbObjectId viewport;
    const KvChar* expected;
  } scales[] = {
      {"model space ignores the viewport", true, 2, atHalf, u"1:1"},
      {"a layout's viewport with a scale", false, 2, atHalf, u"1:2"},
      {"a layout's viewport without one", false, 2, unscaled, u"1:1"},
      {"a regeneration past 5", false, 6, atHalf, u"1:1"},
  };
  for (const auto& c : scales) {
    SCOPED_TRACE(c.what);
    database->assignTILEMODE(c.tileMode);
    ContextViewportDraw draw(c.kind, c.viewport, context.get());
    const KvSmartPtr<KvDbAnnotationScale> found =
        KvDbViewport::annotationScaleForDraw(&draw, annotative.openOrThrow().get());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fetchName(), KvString(c.expected));
  }
  database->assignTILEMODE(true);
  {
    // A world drawing has no viewport to ask.
    ContextWorldDraw draw(2, context.get());
    database->assignCANNOSCALE(scale(u"1:2"));
    EXPECT_EQ(KvDbViewport::annotationScaleForDraw(&draw, nullptr)->fetchName(), KvString(u"1:2"));
    // Without a drawing context there is no drawing to take a scale from.
    ContextWorldDraw bare(2, nullptr);
    EXPECT_FALSE(KvDbViewport::annotationScaleForDraw(&bare, nullptr));
  }

  // With TILEMODE off the paper layout's own setting says whether all annotations are shown.
  const KvDbObjectId sheet = KvDbBlockTableRecord::query(
      database->paperSpaceBlockId().openOrThrow().get())->owningLayoutId();
  ASSERT_FALSE(sheet.isNull());
  const struct {
    const char* what;
    KvDbObjectId object;
    const KvChar* current;
    bool allVisible;
    bool layoutAllVisible;
    int32_t kind;
    bool found;
    const KvChar* representation;
    double ratio;
  } representations[] = {
      {"its own representation, scaled to the default", annotative, u"1:1", false, false, 2, true,
       u"1:1", 0.5},
      {"the default representation itself", annotative, u"1:2", false, false, 2, true, u"1:2",
       1.0},
      {"none for 1:4: the default of an annotative object", annotative, u"1:4", false, false, 2,
       true, u"1:2", 1.0},
      {"a plain object without representations", plain, u"1:4", false, false, 2, false, nullptr,
       0},
      {"a plain object while all are shown", plain, u"1:4", true, false, 2, false, nullptr, 0},
      {"not annotative, none for 1:4", kept, u"1:4", false, false, 2, false, nullptr, 0},
      {"not annotative while all are shown", kept, u"1:4", true, false, 2, true, u"1:2", 1.0},
      {"not annotative in a regeneration past 4", kept, u"1:4", false, false, 5, true, u"1:2",
       1.0},
      {"not annotative, the layout shows all (TILEMODE off)", kept, u"1:4", false, true, 2, true,
       u"1:2", 1.0},
      {"not annotative, the layout does not (TILEMODE off)", kept, u"1:4", true, false, 2, false,
       nullptr, 0},
  };
  for (const auto& c : representations) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(c.current));
    database->assignANNOALLVISIBLE(c.allVisible);
    const bool byLayout = std::string(c.what).find("TILEMODE off") != std::string::npos;
    database->assignTILEMODE(!byLayout);
    {
      const KvDbObjectPtr layout = sheet.openOrThrow(KvDb::openForWriting);
      auto* viewports = dynamic_cast<KvDbLayoutViewports*>(layout.get());
      ASSERT_NE(viewports, nullptr);
      viewports->putAnnoAllVisible(c.layoutAllVisible);
    }
    ContextWorldDraw draw(c.kind, context.get());
    KvDbAnnotScaleObjectContextDataPtr data;
    double ratio = -1;
    const KvDbObjectPtr object = c.object.openOrThrow();
    ASSERT_EQ(KvDbViewport::annotationContextForDraw(&draw, object.get(), data, &ratio, false),
              c.found);
    if (!c.found) {
      EXPECT_FALSE(data);
      continue;
    }
    ASSERT_TRUE(data);
    EXPECT_EQ(data->context()->fetchName(), KvString(c.representation));
    EXPECT_DOUBLE_EQ(ratio, c.ratio);
  }
  database->assignTILEMODE(true);
  context->attachDatabase(nullptr, false);
}

namespace {
// A representation of a given scale, or of none when reading the scale fails.
class FixedScaleData : public KvDbObjectContextData {
 public:
  FixedScaleData(KvResult result, double scale)
      : KvDbObjectContextData(new KvDbObjectContextDataImpl()), result_(result), scale_(scale) {}
  KvResult readDwgData(KvDbDwgFiler&) override { return eOk; }
  void writeDwgData(KvDbDwgFiler&) const override {}
  KvDbObjectContext* context() const override { return nullptr; }
  void setContext(KvDbObjectContext*) override {}
  void releaseContext() override {}
  KvResult getScale(double& scale) const override {
    scale = scale_;
    return result_;
  }

 private:
  KvResult result_;
  double scale_;
};
}  // namespace

// The ratio divides the default representation's scale (1 for an object without one) by the
// found one's, and is 1 where it cannot divide.
TEST_F(BlockReferenceViewportDrawing, TheDrawingRatioNeverDividesByAZeroScale) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const struct {
    const char* what;
    KvResult result;
    double scale;
    bool isDefault;
    double ratio;
  } cases[] = {
      {"half", eOk, 0.5, false, 2.0},
      {"zero", eOk, 0.0, false, 1.0},
      {"within the tolerance of zero", eOk, 1e-11, false, 1.0},
      {"unreadable", eInvalidInput, 0.5, false, 1.0},
      {"the default representation", eOk, 0.5, true, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<FixedScaleData> data(new FixedScaleData(c.result, c.scale),
                                          kvAdopt);
    data->setDefaultRepresentation(c.isDefault);
    EXPECT_DOUBLE_EQ(kvdbAnnotationSizeFactor(line.get(), data.get()), c.ratio);
  }
}

TEST_F(BlockReferenceViewportDrawing, PaperOrientationIsAnExactIntegerOne) {
  database->ensureRegApp(KvString(u"AcadAnnoPO"));
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(line.get());
  const struct {
    const char* what;
    KvResBufPtr item;
    bool oriented;
  } cases[] = {
      {"1070 1", KvResBuf::createWithInt16(1070, 1), true},
      {"1070 0", KvResBuf::createWithInt16(1070, 0), false},
      {"1040 1.0", KvResBuf::createWithReal(1040, 1.0), false},
      {"nothing after the name", nullptr, false},
  };
  EXPECT_FALSE(kvdbHasAnnoPaperOrientation(line.get()));
  EXPECT_FALSE(kvdbHasAnnoPaperOrientation(nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"AcadAnnoPO"));
    if (c.item) chain->linkNext(c.item.get());
    line->setXData(chain.get());
    EXPECT_EQ(kvdbHasAnnoPaperOrientation(line.get()), c.oriented);
  }
}

// The in-memory chain of an annotative reference carries the placement of the current
// annotation scale and gives it back to that representation; the reference's own fields change
// only when that representation is the default one.
TEST_F(BlockReferenceViewportDrawing, TheBagFormCarriesThePlacementOfTheCurrentScale) {
  const KvDbObjectId block = addBlock(u"BAGPIN")->id();
  // A normal off the z axis, so that a point left in the wrong coordinates shows.
  const KvGeVector3d normal = KvGeVector3d(1, 0, 1).unitCopy();
  const KvGePoint3d own(10, 0, 0), half(20, 5, 3), moved(7, 8, 9);
  const struct {
    const KvChar* current;
    KvGePoint3d written;  // group 10 of the chain (the world point of the representation)
    double scale, rotation;
    bool ownChanges;  // the default representation is the reference's own fields
  } kCases[] = {
      {u"1:2", half, 0.5, 0.75, false},
      {u"1:1", own, 1.0, 0.25, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.current).toAnsi());
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbBlockReference> r = addReference(block, own);
    r->putNormal(normal);
    r->putPosition(own);  // the normal's change keeps the placement in its own coordinates
    r->putRotation(0.25);
    const auto halfData = representAtOneAndHalf(r.get());
    ASSERT_TRUE(halfData);
    halfData->putContextPosition(kvdbWcsToOcs(half, normal));
    halfData->putRotation(0.75);
    halfData->putScaleFactors({0.5, 0.5, 0.5});
    database->assignCANNOSCALE(scale(c.current));

    const KvResBufPtr chain = kvdbObjectToResBufChain(r.get(), KvString());
    ASSERT_TRUE(chain);
    KvResBufPtr point, x, angle;
    for (KvResBufPtr b = chain; b; b = b->nextInChain()) {
      if (b->groupCode() == 10) point = b;
      if (b->groupCode() == 41) x = b;
      if (b->groupCode() == 50) angle = b;
    }
    ASSERT_TRUE(point && x && angle);
    EXPECT_LE(point->point3dValue().distanceTo(c.written), 1e-9);
    EXPECT_DOUBLE_EQ(x->doubleValue(), c.scale);
    EXPECT_NEAR(angle->doubleValue(), c.rotation, 1e-12);

    // Read back with another placement: it goes to the current representation.
    point->storePoint3d(moved);
    x->storeDouble(3.0);
    angle->storeDouble(1.5);
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
    ASSERT_EQ(r->readDxf(*bag), eOk);
    EXPECT_LE(r->fetchPosition().distanceTo(moved), 1e-9);
    EXPECT_DOUBLE_EQ(r->fetchScaleFactors()[0], 3.0);
    const KvDbBlockReferenceImpl* impl = KvDbBlockReferenceImpl::of(r.get());
    EXPECT_LE(impl->position_.distanceTo(c.ownChanges ? moved : own), 1e-9);
    EXPECT_NEAR(impl->rotation_, c.ownChanges ? 1.5 : 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(impl->scale_[0], c.ownChanges ? 3.0 : 1.0);
    if (!c.ownChanges) {
      EXPECT_NEAR(halfData->contextRotation(), 1.5, 1e-12);
      EXPECT_LE(kvdbOcsToWcs(halfData->contextPosition(), normal).distanceTo(moved), 1e-9);
    }
  }
}

// A transformed copy of an annotative reference is placed by the matrix from each placement it
// had: its own fields (the default representation), every representation, and its attributes.
// A matrix with axes that are not perpendicular, or that scales unevenly, makes no copy.
TEST_F(BlockReferenceViewportDrawing, ATransformedCopyMovesItsRepresentationsAndAttributes) {
  KvDbObjectId block;
  {
    const KvDbBlockTableRecordPtr record = addBlock(u"COPYPIN");
    record->putOrigin(KvGePoint3d(1, 1, 0));
    block = record->id();
  }
  database->assignCANNOSCALE(scale(u"1:1"));
  const KvSmartPtr<KvDbBlockReference> r = addReference(block, KvGePoint3d(10, 0, 0));
  r->putRotation(0.25);
  const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::createInstance();
  attribute->putPosition(KvGePoint3d(11, 2, 0));
  r->appendAttribute(attribute.get());
  const auto half = representAtOneAndHalf(r.get());
  ASSERT_TRUE(half);
  half->putPosition(KvGePoint3d(20, 5, 0));
  half->putRotation(0.75);
  half->putScaleFactors({0.5, 0.5, 0.5});
  // The drawing shows the 1:2 representation, so that a copy taken from the current placement
  // would put that placement into the copy's own fields.
  database->assignCANNOSCALE(scale(u"1:2"));
  const KvDbBlockReferenceImpl* source = KvDbBlockReferenceImpl::of(r.get());
  const KvGeMatrix3d ownBefore = source->insertTransformFor(nullptr);
  const KvGeMatrix3d halfBefore = source->insertTransformFor(half.get());

  KvGeMatrix3d skew;
  skew.entry[0][1] = 0.5;
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(
      std::numbers::pi / 2.0, KvGeVector3d::kZAxis, KvGePoint3d(3, 4, 0));
  const KvGeMatrix3d mirror = KvGeMatrix3d::mirrorMatrix(
      KvGePlane(KvGePoint3d(0, 2, 0), KvGeVector3d::kYAxis));
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    KvResult result;
  } kCases[] = {
      {"turn", turn, eOk},
      {"turn and double", KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 2, 2)) * turn, eOk},
      {"mirror", mirror, eOk},
      {"skew", skew, eInvalidInput},
      {"uneven", KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1)), eCannotScaleNonUniformly},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbEntity> made;
    ASSERT_EQ(r->transformedCopy(c.matrix, made), c.result);
    if (c.result != eOk) {
      EXPECT_FALSE(made);
      continue;
    }
    const KvSmartPtr<KvDbBlockReference> copy = KvDbBlockReference::cast(made.get());
    ASSERT_TRUE(copy);
    const KvDbBlockReferenceImpl* impl = KvDbBlockReferenceImpl::of(copy.get());
    // A placement maps block points as the matrix maps the source's placed points.
    auto samePlacement = [&](const KvGeMatrix3d& got, const KvGeMatrix3d& before) {
      for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                   KvGePoint3d(0, 1, 0), KvGePoint3d(0, 0, 1)})
        EXPECT_LE((got * p).distanceTo(c.matrix * (before * p)), 1e-9);
    };
    samePlacement(impl->insertTransformFor(nullptr), ownBefore);
    const KvDbContextDataSubManager* scales =
        impl->contextDataManager()->subManager(KvString(u"ACDB_ANNOTATIONSCALES"));
    ASSERT_NE(scales, nullptr);
    const KvDbObjectContextDataPtr copyHalf = scales->dataForContext(scale(u"1:2"));
    ASSERT_TRUE(copyHalf);
    samePlacement(impl->insertTransformFor(copyHalf.get()), halfBefore);
    int attributes = 0;
    for (KvDbObjectIteratorPtr it = copy->attributeIterator(); !it->done(); it->step()) {
      const auto moved = KvDbAttribute::cast(it->entity().get());
      ASSERT_TRUE(moved);
      EXPECT_LE(moved->fetchPosition().distanceTo(c.matrix * KvGePoint3d(11, 2, 0)), 1e-9);
      ++attributes;
    }
    EXPECT_EQ(attributes, 1);
  }
  // The nested-reference route of an explode calls the copy body directly.
  KvSmartPtr<KvDbEntity> made;
  ASSERT_EQ(source->transformedCopyBody(r.get(), turn, made), eOk);
  const KvDbBlockReferenceImpl* body = KvDbBlockReferenceImpl::of(
      KvDbBlockReference::cast(made.get()).get());
  const KvDbObjectContextDataPtr bodyHalf =
      body->contextDataManager()->subManager(KvString(u"ACDB_ANNOTATIONSCALES"))
          ->dataForContext(scale(u"1:2"));
  ASSERT_TRUE(bodyHalf);
  EXPECT_LE((body->insertTransformFor(bodyHalf.get()) * KvGePoint3d(1, 0, 0))
                .distanceTo(turn * (halfBefore * KvGePoint3d(1, 0, 0))),
            1e-9);
}

// A reference is annotative exactly when its block is, whatever extended data it carries: a
// change closed outside a load gives such a reference a representation for the drawing's
// current annotation scale when it has none.
TEST_F(BlockReferenceViewportDrawing, AChangeGivesAnAnnotativeReferenceARepresentation) {
  const struct {
    const char* what;
    bool annotativeBlock;
    bool annotativeXDataOnReference;
    bool loading;        // the change is closed while the drawing is being read
    bool ownOneToOne;  // the reference already has a 1:1 representation
    size_t representations;  // after the close, with CANNOSCALE 1:2
    bool halfRepresented;
  } kCases[] = {
      {"annotative block", true, false, false, false, 1, true},
      {"annotative block, while loading", true, false, true, false, 0, false},
      {"annotative block, one representation already", true, false, false, true, 1, false},
      {"plain block, annotative data on the reference", false, true, false, false, 0, false},
      {"plain block", false, false, false, false, 0, false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvDbObjectId block =
        addBlock(KvString(u"ANNO") + KvString(std::u16string(1, char16_t(u'A' + n++))),
                 c.annotativeBlock)
            ->id();
    KvDbObjectId reference;
    {
      database->databaseImpl()->isLoadingFlag_ = true;  // the first close adds nothing
      const KvSmartPtr<KvDbBlockReference> r = addReference(block, KvGePoint3d());
      reference = r->id();
      if (c.annotativeXDataOnReference) kvdbWriteAnnotativeXData(r.get(), true);
      if (c.ownOneToOne) {
        const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(r.get());
        ASSERT_EQ(extension->attachContext(r.get(), scale(u"1:1")), eOk);
      }
    }
    database->databaseImpl()->isLoadingFlag_ = c.loading;
    database->assignCANNOSCALE(scale(u"1:2"));
    {
      const auto r = KvDbBlockReference::cast(reference.openOrThrow(KvDb::openForWriting).get());
      r->putRotation(0.5);
    }
    database->databaseImpl()->isLoadingFlag_ = false;
    const auto r = KvDbBlockReference::cast(reference.openOrThrow().get());
    const KvDbObjectContextDataManager* manager =
        KvDbEntityImpl::of(r.get())->contextDataManager();
    const KvDbContextDataSubManager* scales =
        manager ? manager->subManager(KvString(u"ACDB_ANNOTATIONSCALES")) : nullptr;
    EXPECT_EQ(scales ? scales->entries().size() : 0u, c.representations);
    EXPECT_EQ(scales && scales->dataForContext(scale(u"1:2")), c.halfRepresented);
  }
}

}  // namespace kvdbblockreferenceviewportdrawingtest
