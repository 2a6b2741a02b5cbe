// An annotative block reference drawn per viewport: the block is placed as the representation of
// the viewport's annotation scale says (the viewport's own scale, else the drawing's current
// one), and a scale the reference has no representation for hides it unless all annotations are
// shown. Attributes of a reference drawn per viewport are drawn in the viewport pass.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbAttribute.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbBlkRefObjectContextData.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecordingDraw.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbViewport.h"
#include "KvNoFontFilesScope.h"
#include "KvGiViewportIdSource.h"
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

void PassViewportGeometry::emitText(const KvGePoint3d& at, const KvGeVector3d&,
                                    const KvGeVector3d&, const KvChar*, int32_t, bool,
                                    const KvGiTextStyle*) {
  pass_.texts.push_back({true, modelToWorldMatrix() * at});
}
bool PassViewportGeometry::drawNested(const KvGiDrawable* drawable) {
  return pass_.draw(drawable);
}
void PassWorldGeometry::emitText(const KvGePoint3d& at, const KvGeVector3d&, const KvGeVector3d&,
                                 const KvChar*, int32_t, bool, const KvGiTextStyle*) {
  pass_.texts.push_back({false, transforms_.modelToWorldMatrix() * at});
}
bool PassWorldGeometry::drawNested(const KvGiDrawable* drawable) { return pass_.draw(drawable); }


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
};

}  // namespace

TEST_F(BlockReferenceViewportDrawing, TheViewportsScaleChoosesThePlacement) {
  // An annotative block holding one line.
  KvDbObjectId block;
  {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"MARK"));
    block = KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
    kvdbWriteAnnotativeXData(record.get(), true);
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 0, 0));
    record->addEntity(line.get());
  }
  // The reference at (10,0): 1:1 as it stands, 1:2 moved to (20,5) and scaled by 2 (the scale
  // makes the factors 2, the move is the user's).
  KvDbObjectId reference;
  {
    const KvSmartPtr<KvDbBlockReference> r = KvDbBlockReference::createInstance();
    r->putBlockRecordId(block);
    r->putPosition(KvGePoint3d(10, 0, 0));
    reference = KvDbBlockTableRecord::query(
                    database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                    ->addEntity(r.get());
    KvDbEntityImpl::of(r.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(r.get());
    ASSERT_EQ(extension->addContext(r.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(extension->addContext(r.get(), scale(u"1:2")), eOk);
    const auto half =
        KvDbBlkRefObjectContextData::cast(extension->contextDataFor(r.get(), scale(u"1:2")).get());
    ASSERT_TRUE(half);
    half->putPosition(KvGePoint3d(20, 5, 0));
  }
  // A paper viewport with a scale of its own, and one without.
  const auto addViewport = [&](const KvChar* scaleName) {
    const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
    const KvDbObjectId id = KvDbBlockTableRecord::query(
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

// After a drawing was read, a reference whose block is not annotative takes its representation
// of the current scale (here made for 1:2 at (1,1), so scaled by 2) as its own placement, and an annotative one with representations of the
// reference's own context data class keeps them (it once raised the not-that-kind-of-class error
// and was left uncomposed).
TEST_F(BlockReferenceViewportDrawing, LoadingComposesReferencesWithTheirOwnRepresentations) {
  for (bool annotative : {false, true}) {
    SCOPED_TRACE(annotative ? "annotative block" : "plain block");
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(annotative ? u"TAG" : u"PLAIN"));
    const KvDbObjectId block =
        KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    if (annotative) kvdbWriteAnnotativeXData(record.get(), true);
    record->downgradeToRead();
    const KvSmartPtr<KvDbBlockReference> r = KvDbBlockReference::createInstance();
    r->putBlockRecordId(block);
    r->putPosition(KvGePoint3d(1, 1, 0));
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(r.get());
    KvDbEntityImpl::of(r.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(r.get());
    ASSERT_EQ(extension->addContext(r.get(), scale(u"1:2")), eOk);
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
TEST_F(BlockReferenceViewportDrawing, AttributesOfAReferenceDrawnPerViewportAreDrawnInTheViewportPass) {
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

}  // namespace kvdbblockreferenceviewportdrawingtest
