// Annotative text and multiline text drawn per viewport: the world pass of a display waits for
// the viewport pass, which places and sizes the text as the representation of the viewport's
// annotation scale says; passes that measure or explode draw the entity where it stands.
// Multiline attributes draw their held multiline text in either pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityImpl.h"
#include "KvDbField.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbSymbolTable.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecordingDraw.h"
#include "KvDbScaleList.h"
#include "KvDbText.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvFallbackMeasurerScope.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeScale3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiTextStyle.h"
#include "KvGiViewportIdSource.h"
#include "KvMTextFragmentInfo.h"
#include "KvNoFontFilesScope.h"
#include "KvResBuf.h"
#include "KvValue.h"

namespace kvdbannotativetextdrawingtest {

namespace {

struct DrawnText {
  KvGePoint3d at;
  KvGeVector3d direction;
  KvGeVector3d normal;
  double height;
  std::u16string text;
};

class TextGeometry : public KvRecordingGeometry {
 public:
  void emitText(const KvGePoint3d& at, const KvGeVector3d& normal, const KvGeVector3d& direction,
                const KvChar* text, int32_t length, bool, const KvGiTextStyle* style) override {
    texts.push_back({at, direction, normal, style ? style->textHeight() : 0.0,
                     std::u16string(text, size_t(length < 0 ? 0 : length))});
  }
  std::vector<DrawnText> texts;
};

class TextWorldGeometry : public KvRecordingWorldGeometry {
 public:
  explicit TextWorldGeometry(TextGeometry& g) : KvRecordingWorldGeometry(g), g_(g) {}
  void emitText(const KvGePoint3d& at, const KvGeVector3d& n, const KvGeVector3d& d,
                const KvChar* text, int32_t length, bool raw, const KvGiTextStyle* style) override {
    g_.emitText(at, n, d, text, length, raw, style);
  }

 private:
  TextGeometry& g_;
};

class WorldDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  explicit WorldDraw(int32_t kind) : KvRecordingDrawOf(kind), world_(texts_) {}
  KvGiWorldGeometry& worldGeometry() const override { return world_; }
  KvGiGeometry& anyGeometry() const override { return world_; }
  const std::vector<DrawnText>& texts() const { return texts_.texts; }

 private:
  mutable TextGeometry texts_;
  mutable TextWorldGeometry world_;
};

// The same drawings made in a context bound to a database, as a display or plot makes them.
class WorldDrawOfDrawing : public WorldDraw {
 public:
  WorldDrawOfDrawing(KvDbDatabase* database, int32_t kind) : WorldDraw(kind) {
    context_.attachDatabase(database, false);
  }
  KvGiContext* drawContext() const override { return &context_; }

 private:
  mutable KvStaticRxObject<KvGiContextForDbDatabase> context_;
};

// A plan view standing for a drawing viewport (none for the null id).
class ViewOfViewport : public KvRecordingViewport, public KvGiViewportIdSource {
 public:
  explicit ViewOfViewport(KvDbObjectId viewport) : KvRecordingViewport(100.0), id_(viewport) {}
  KvGiObjectId viewportObjectId() const override { return id_.stub(); }

 private:
  KvDbObjectId id_;
};

class ViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  explicit ViewportDraw(KvDbObjectId viewport = KvDbObjectId())
      : KvRecordingDrawOf(2), view_(viewport) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return texts_; }
  KvGiGeometry& anyGeometry() const override { return texts_; }
  const std::vector<DrawnText>& texts() const { return texts_.texts; }

 private:
  mutable ViewOfViewport view_;
  mutable TextGeometry texts_;
};

class ViewportDrawOfDrawing : public ViewportDraw {
 public:
  explicit ViewportDrawOfDrawing(KvDbDatabase* database) {
    context_.attachDatabase(database, false);
  }
  KvGiContext* drawContext() const override { return &context_; }

 private:
  mutable KvStaticRxObject<KvGiContextForDbDatabase> context_;
};

class AnnotativeTextDrawing : public KvDbAnnotativeTextTest {
 protected:
  KvDbObjectId addToModelSpace(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  // Representations at 1:1 (the default, made first) and 1:2.
  KvDbObjectContextDataPtr makeAnnotative(KvDbEntity* entity) {
    KvDbEntityImpl::of(entity)->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(entity);
    EXPECT_EQ(extension->attachContext(entity, scale(u"1:1")), eOk);
    EXPECT_EQ(extension->attachContext(entity, scale(u"1:2")), eOk);
    const KvDbObjectContextDataPtr standard =
        extension->defaultContextData(entity, KvString(kvdbAnnotationScalesCollection));
    EXPECT_TRUE(standard && standard->context() == scale(u"1:1"));
    return extension->contextDataFor(entity, scale(u"1:2"));
  }
  KvDbObjectId addViewport(const KvChar* scaleName) {
    const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(
            database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(viewport.get());
    if (scaleName) EXPECT_EQ(viewport->putAnnotationScale(scale(scaleName)), eOk);
    return id;
  }

  void markPaperOriented(KvDbObject* object) {
    database->ensureRegApp(KvString(u"AcadAnnoPO"));
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcadAnnoPO");
    chain->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    object->setXData(chain.get());
  }
};

// The result code a call raises, eOk when it raises none.
KvResult codeRaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

void expectNear(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_LE(a.distanceTo(b), 1e-9)
      << a.x << "," << a.y << "," << a.z << " against " << b.x << "," << b.y << "," << b.z;
}

void expectNear(const KvGeVector3d& a, const KvGeVector3d& b) {
  EXPECT_LE((a - b).length(), 1e-9)
      << a.x << "," << a.y << "," << a.z << " against " << b.x << "," << b.y << "," << b.z;
}

}  // namespace

TEST_F(AnnotativeTextDrawing, TextTakesThePlaceAndSizeOfTheViewportsScale) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putTextString(KvString(u"AB"));
  text->putPosition(KvGePoint3d(10, 0, 0));
  text->putHeight(2.5);
  const KvDbObjectId id = addToModelSpace(text.get());
  {
    const auto half = KvDbTextObjectContextData::cast(makeAnnotative(text.get()).get());
    ASSERT_TRUE(half);
    half->putPosition(KvGePoint2d(20, 5));
    half->putRotation(0.5);
  }
  text->downgradeToRead();

  // A display's world pass leaves the text to the viewports; measuring and exploding do not.
  for (const int32_t kind : {0, 2, 4, 5, 7}) {
    SCOPED_TRACE(kind);
    WorldDraw world(kind);
    const bool complete = text->drawWorld(&world);
    EXPECT_EQ(complete, kind >= 5);
    ASSERT_EQ(world.texts().size(), complete ? 1u : 0u);
    if (complete) {
      expectNear(world.texts()[0].at, KvGePoint3d(10, 0, 0));
      EXPECT_DOUBLE_EQ(world.texts()[0].height, 2.5);
    }
  }

  const KvDbObjectId atHalf = addViewport(u"1:2");
  const struct {
    const char* what;
    KvDbObjectId viewport;
    const KvChar* current;
    bool allVisible;
    bool drawn;
    KvGePoint3d at;
    double height;
    double rotation;
  } cases[] = {
      {"model space at 1:1", KvDbObjectId(), u"1:1", false, true, {10, 0, 0}, 2.5, 0.0},
      {"model space at 1:2", KvDbObjectId(), u"1:2", false, true, {20, 5, 0}, 5.0, 0.5},
      {"a viewport at 1:2", atHalf, u"1:1", false, true, {20, 5, 0}, 5.0, 0.5},
      {"1:4, not shown", KvDbObjectId(), u"1:4", false, false, {}, 0.0, 0.0},
      {"1:4, all shown", KvDbObjectId(), u"1:4", true, true, {10, 0, 0}, 2.5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(c.current));
    database->assignANNOALLVISIBLE(c.allVisible);
    const auto drawn = KvDbText::cast(id.openOrThrow().get());
    ViewportDraw viewport(c.viewport);
    drawn->drawViewport(&viewport);
    ASSERT_EQ(viewport.texts().size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const DrawnText& t = viewport.texts()[0];
    expectNear(t.at, c.at);
    EXPECT_NEAR(t.height, c.height, 1e-12);
    expectNear(t.direction, KvGeVector3d(std::cos(c.rotation), std::sin(c.rotation), 0));
    EXPECT_EQ(t.text, u"AB");
  }
}

// Moving, turning, scaling or mirroring an annotative text moves each representation with it:
// its placement is transformed as the text's own is, the heights stay those of the default
// scale, and the viewport at 1:2 draws the text where its representation went.
TEST_F(AnnotativeTextDrawing, TransformingTheTextTransformsEveryRepresentation) {
  constexpr double kPi = 3.14159265358979323846;
  const KvGeMatrix3d mirrorInY = KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1));
  const struct {
    const char* what;
    KvGeVector3d normal;
    KvGeMatrix3d matrix;
    bool mirrorText;
    // Expected in the text's plane afterwards: own and 1:2 positions, rotations, height.
    KvGePoint2d at;
    double rotation;
    KvGePoint2d halfAt;
    double halfRotation;
    double height;
    uint8_t generation;
  } cases[] = {
      {"turned a quarter, doubled, moved",
       {0, 0, 1},
       KvGeMatrix3d::translationMatrix({1, 2, 0}) *
           KvGeMatrix3d::rotationMatrix(kPi / 2, {0, 0, 1}) * KvGeMatrix3d::uniformScaleMatrix(2),
       false,
       {1, 22},
       kPi / 2,
       {-9, 42},
       0.5 + kPi / 2,
       5.0,
       0},
      {"mirrored, MIRRTEXT on",
       {0, 0, 1},
       mirrorInY,
       true,
       {-10, 0},
       0.0,
       {-20, 5},
       2 * kPi - 0.5,
       2.5,
       0x02},
      // The plane's y is the world's z for a text facing along x.
      {"moved up, standing in YZ",
       {1, 0, 0},
       KvGeMatrix3d::translationMatrix({0, 0, 7}),
       false,
       {10, 7},
       0.0,
       {20, 12},
       0.5,
       2.5,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignMIRRTEXT(c.mirrorText);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
    text->putTextString(KvString(u"AB"));
    text->putNormal(c.normal);
    text->putPosition(KvGePoint3d(10, 0, 0).applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(c.normal)));
    text->putHeight(2.5);
    const KvDbObjectId id = addToModelSpace(text.get());
    {
      const auto half = KvDbTextObjectContextData::cast(makeAnnotative(text.get()).get());
      ASSERT_TRUE(half);
      half->putPosition(KvGePoint2d(20, 5));
      half->putRotation(0.5);
    }
    ASSERT_EQ(text->transformBy(c.matrix), eOk);
    text->downgradeToRead();

    const auto moved = KvDbText::cast(id.openOrThrow().get());
    const KvGeMatrix3d toPlane = KvGeMatrix3d::wcsToOcsMatrix(moved->fetchNormal());
    const KvGePoint3d own = KvGePoint3d(moved->fetchPosition()).applyMatrix(toPlane);
    EXPECT_NEAR(own.x, c.at.x, 1e-9);
    EXPECT_NEAR(own.y, c.at.y, 1e-9);
    EXPECT_NEAR(moved->fetchRotation(), c.rotation, 1e-9);
    EXPECT_NEAR(moved->fetchHeight(), c.height, 1e-12);
    EXPECT_EQ(moved->fetchGenerationFlags(), c.generation);
    expectNear(moved->fetchNormal(), c.normal);

    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(moved.get());
    const auto standard = KvDbTextObjectContextData::query(
        extension->defaultContextData(moved.get(), KvString(kvdbAnnotationScalesCollection)).get());
    const auto half = KvDbTextObjectContextData::query(
        extension->contextDataFor(moved.get(), scale(u"1:2")).get());
    ASSERT_TRUE(standard && half);
    EXPECT_NEAR(standard->fetchPosition().x, c.at.x, 1e-9);
    EXPECT_NEAR(standard->fetchPosition().y, c.at.y, 1e-9);
    EXPECT_NEAR(standard->fetchRotation(), c.rotation, 1e-9);
    EXPECT_NEAR(half->fetchPosition().x, c.halfAt.x, 1e-9);
    EXPECT_NEAR(half->fetchPosition().y, c.halfAt.y, 1e-9);
    EXPECT_NEAR(half->fetchRotation(), c.halfRotation, 1e-9);

    database->assignCANNOSCALE(scale(u"1:2"));
    ViewportDraw viewport;
    moved->drawViewport(&viewport);
    ASSERT_EQ(viewport.texts().size(), 1u);
    const KvGePoint3d drawn = KvGePoint3d(viewport.texts()[0].at).applyMatrix(toPlane);
    EXPECT_NEAR(drawn.x, c.halfAt.x, 1e-9);
    EXPECT_NEAR(drawn.y, c.halfAt.y, 1e-9);
    EXPECT_NEAR(viewport.texts()[0].height, 2 * c.height, 1e-12);
  }
}

// A multiline text's representations move with it; the normal, which they share with the
// entity, is turned once.
TEST_F(AnnotativeTextDrawing, TransformingTheMTextTransformsEveryRepresentation) {
  constexpr double kPi = 3.14159265358979323846;
  const struct {
    const char* what;
    KvGeMatrix3d matrix;
    KvGePoint3d at, halfAt;
    KvGeVector3d direction, normal;
  } cases[] = {
      {"turned a quarter about z, moved",
       KvGeMatrix3d::translationMatrix({1, 2, 0}) *
           KvGeMatrix3d::rotationMatrix(kPi / 2, {0, 0, 1}),
       {1, 12, 0},
       {-4, 22, 0},
       {0, 1, 0},
       {0, 0, 1}},
      {"turned a quarter about x",
       KvGeMatrix3d::rotationMatrix(kPi / 2, {1, 0, 0}),
       {10, 0, 0},
       {20, 0, 5},
       {1, 0, 0},
       {0, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->putContents(KvString(u"ONE"));
    mtext->putLocation(KvGePoint3d(10, 0, 0));
    mtext->putTextHeight(2.0);
    const KvDbObjectId id = addToModelSpace(mtext.get());
    {
      const auto half = KvDbMTextObjectContextData::cast(makeAnnotative(mtext.get()).get());
      ASSERT_TRUE(half);
      half->putLocation(KvGePoint3d(20, 5, 0));
    }
    ASSERT_EQ(mtext->transformBy(c.matrix), eOk);
    mtext->downgradeToRead();

    const auto moved = KvDbMText::cast(id.openOrThrow().get());
    expectNear(moved->fetchLocation(), c.at);
    expectNear(moved->fetchDirection(), c.direction);
    expectNear(moved->fetchNormal(), c.normal);
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(moved.get());
    const auto half = KvDbMTextObjectContextData::query(
        extension->contextDataFor(moved.get(), scale(u"1:2")).get());
    ASSERT_TRUE(half);
    expectNear(half->fetchLocation(), c.halfAt);
    expectNear(half->fetchDirection(), c.direction);
    expectNear(half->fetchNormal(), c.normal);
  }
}

// A manual column height set while another scale is current goes to that scale's
// representation, which counts its columns from a layout at its own size; at the default scale
// the entity and its default representation both take it.
TEST_F(AnnotativeTextDrawing, DynamicColumnHeightsGoToTheCurrentScalesRepresentation) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(KvString(u"a\\Pb\\Pc\\Pd\\Pe\\Pf"));
  mtext->putLocation(KvGePoint3d(0, 0, 0));
  mtext->putTextHeight(1.0);
  mtext->putDynamicColumns(10.0, 1.0, false);
  mtext->putColumnCount(2);
  const KvDbObjectId id = addToModelSpace(mtext.get());
  const auto half = KvDbMTextObjectContextData::cast(makeAnnotative(mtext.get()).get());
  ASSERT_TRUE(half);
  const KvDbMTextImpl* impl = KvDbMTextImpl::of(mtext.get());
  const auto standard = KvDbMTextObjectContextData::cast(
      kvdbObjectContextPE(mtext.get())
          ->defaultContextData(mtext.get(), KvString(kvdbAnnotationScalesCollection))
          .get());
  ASSERT_TRUE(standard);
  const MTextColumnData& halfColumns = half->mtextDataImpl()->columns;
  const MTextColumnData& standardColumns = standard->mtextDataImpl()->columns;
  ASSERT_EQ(halfColumns.columnHeights.length(), 2);
  const KvArray<double> ownHeights = impl->columns_.columnHeights;
  const int32_t ownCount = impl->columns_.columnCount;

  database->assignCANNOSCALE(scale(u"1:2"));
  mtext->putDynamicColumnHeight(0, 1000.0);
  EXPECT_DOUBLE_EQ(halfColumns.columnHeights[0], 1000.0);
  EXPECT_EQ(halfColumns.columnCount, 1) << "one tall column holds the six lines";
  EXPECT_EQ(impl->columns_.columnHeights, ownHeights);
  EXPECT_EQ(impl->columns_.columnCount, ownCount);
  // Lines twice as high need more columns of the same height than at the default scale.
  mtext->putDynamicColumnHeight(0, 5.0);
  mtext->putDynamicColumnHeight(1, 5.0);
  const int32_t atHalf = halfColumns.columnCount;

  database->assignCANNOSCALE(scale(u"1:1"));
  mtext->putDynamicColumnHeight(0, 5.0);
  mtext->putDynamicColumnHeight(1, 5.0);
  EXPECT_DOUBLE_EQ(impl->columns_.columnHeights[0], 5.0);
  EXPECT_DOUBLE_EQ(standardColumns.columnHeights[0], 5.0);
  EXPECT_EQ(standardColumns.columnCount, impl->columns_.columnCount);
  EXPECT_GE(impl->columns_.columnCount, 2);
  EXPECT_GT(atHalf, impl->columns_.columnCount);

  // The representation's own columns decide whether the height applies.
  database->assignCANNOSCALE(scale(u"1:2"));
  half->putColumnAutoHeight(true);
  EXPECT_EQ(codeRaisedBy([&] { mtext->putDynamicColumnHeight(0, 5.0); }), eNotApplicable);
  (void)id;
}

TEST_F(AnnotativeTextDrawing, TextBoundingPointsFollowTheCurrentScale) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putTextString(KvString(u"ABC"));
  text->putPosition(KvGePoint3d(10, 0, 0));
  text->putHeight(2.0);
  addToModelSpace(text.get());
  {
    const auto half = KvDbTextObjectContextData::cast(makeAnnotative(text.get()).get());
    ASSERT_TRUE(half);
    half->putPosition(KvGePoint2d(20, 5));
  }
  KvArray<KvGePoint3d> own, scaled;
  text->fetchBoundingPoints(own);
  database->assignCANNOSCALE(scale(u"1:2"));
  text->fetchBoundingPoints(scaled);
  ASSERT_EQ(own.length(), 4);
  ASSERT_EQ(scaled.length(), 4);
  const double width = own[1].x - own[0].x, height = own[0].y - own[2].y;
  ASSERT_GT(width, 0.0);
  ASSERT_GT(height, 0.0);
  // The representation's base, the box twice the size (1:1 over 1:2).
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const KvGeVector3d offset = own[i] - KvGePoint3d(10, 0, 0);
    expectNear(scaled[i], KvGePoint3d(20, 5, 0) + offset * 2.0);
  }
}

TEST_F(AnnotativeTextDrawing, PaperOrientedTextStandsUprightInEveryViewport) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putTextString(KvString(u"UP"));
  text->putHeight(1.0);
  text->putRotation(0.5);
  // Centred on (10, 0): the text starts left of its alignment point along its rotation.
  text->putHorizontalMode(1);
  text->putAlignmentPoint(KvGePoint3d(10, 0, 0));
  text->putPosition(KvGePoint3d(10 - 4 * std::cos(0.5), -4 * std::sin(0.5), 0));
  addToModelSpace(text.get());
  makeAnnotative(text.get());
  markPaperOriented(text.get());
  for (const bool tiled : {true, false}) {
    SCOPED_TRACE(tiled ? "model tiles" : "paper layout");
    database->assignTILEMODE(tiled);
    ViewportDraw viewport;
    text->drawViewport(&viewport);
    ASSERT_EQ(viewport.texts().size(), 1u);
    // Turned back about the alignment point: it now starts 4 units left of it, reading across.
    expectNear(viewport.texts()[0].at, KvGePoint3d(6, 0, 0));
    expectNear(viewport.texts()[0].direction, KvGeVector3d(1, 0, 0));
    expectNear(viewport.texts()[0].normal, KvGeVector3d(0, 0, 1));
  }
  // Without the mark it keeps its rotation.
  text->setXData(KvResBuf::createWithString(1001, u"AcadAnnoPO").get());
  ViewportDraw viewport;
  text->drawViewport(&viewport);
  ASSERT_EQ(viewport.texts().size(), 1u);
  expectNear(viewport.texts()[0].direction, KvGeVector3d(std::cos(0.5), std::sin(0.5), 0));
}

TEST_F(AnnotativeTextDrawing, MTextIsLaidOutForTheViewportsScaleAndLeavesItsCacheAlone) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(KvString(u"ONE\\PTWO"));
  mtext->putLocation(KvGePoint3d(10, 0, 0));
  mtext->putTextHeight(2.0);
  const KvDbObjectId id = addToModelSpace(mtext.get());
  {
    const auto half = KvDbMTextObjectContextData::cast(makeAnnotative(mtext.get()).get());
    ASSERT_TRUE(half);
    half->putLocation(KvGePoint3d(20, 5, 0));
  }
  mtext->downgradeToRead();

  WorldDraw display(2);
  EXPECT_FALSE(mtext->drawWorld(&display));
  EXPECT_TRUE(display.texts().empty());
  WorldDraw measuring(7);
  EXPECT_TRUE(mtext->drawWorld(&measuring));
  ASSERT_EQ(measuring.texts().size(), 2u);
  const double ownWidth = mtext->fetchActualWidth();

  ViewportDraw unscaled;
  mtext->drawViewport(&unscaled);
  ASSERT_EQ(unscaled.texts().size(), 2u);
  const KvDbObjectId atHalf = addViewport(u"1:2");
  ViewportDraw half(atHalf);
  KvDbMText::cast(id.openOrThrow().get())->drawViewport(&half);
  ASSERT_EQ(half.texts().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // At 1:1 the lines stand as the world pass measured them.
    expectNear(unscaled.texts()[i].at, measuring.texts()[i].at);
    EXPECT_DOUBLE_EQ(unscaled.texts()[i].height, 2.0);
    // At 1:2 twice as large about the representation's location (top left attachment).
    const KvGeVector3d offset = unscaled.texts()[i].at - KvGePoint3d(10, 0, 0);
    expectNear(half.texts()[i].at, KvGePoint3d(20, 5, 0) + offset * 2.0);
    EXPECT_DOUBLE_EQ(half.texts()[i].height, 4.0);
    EXPECT_EQ(half.texts()[i].text, unscaled.texts()[i].text);
  }
  // The entity's own sizes are those of its own layout still.
  EXPECT_DOUBLE_EQ(KvDbMText::cast(id.openOrThrow().get())->fetchActualWidth(), ownWidth);
}

// At a scale whose representation is not the default one, the MText's sizes, boxes and
// attachment change are those of that representation: its location, at its scale's text height.
TEST_F(AnnotativeTextDrawing, MTextSizesAndBoxesFollowTheCurrentScale) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putContents(KvString(u"ONE\\PTWO"));
  mtext->putLocation(KvGePoint3d(10, 0, 0));
  mtext->putTextHeight(2.0);
  addToModelSpace(mtext.get());
  const auto half = KvDbMTextObjectContextData::cast(makeAnnotative(mtext.get()).get());
  ASSERT_TRUE(half);
  half->putLocation(KvGePoint3d(20, 5, 0));
  const KvGePoint3d ownAt(10, 0, 0), halfAt(20, 5, 0);

  // At the default scale: the entity's own layout.
  const double ownWidth = mtext->fetchActualWidth(), ownHeight = mtext->fetchActualHeight();
  ASSERT_GT(ownWidth, 0.0);
  ASSERT_GT(ownHeight, 0.0);
  KvArray<KvGePoint3d> ownCorners, ownBounds;
  mtext->fetchBoxCorners(ownCorners);
  mtext->fetchBoundingPoints(ownBounds, 0.0, 0.0);
  ASSERT_EQ(ownCorners.length(), 4);
  ASSERT_EQ(ownBounds.length(), 4);

  database->assignCANNOSCALE(scale(u"1:2"));
  EXPECT_NEAR(mtext->fetchActualWidth(), 2.0 * ownWidth, 1e-9);
  EXPECT_NEAR(mtext->fetchActualHeight(), 2.0 * ownHeight, 1e-9);
  KvArray<KvGePoint3d> corners, bounds;
  mtext->fetchBoxCorners(corners);
  mtext->fetchBoundingPoints(bounds, 0.0, 0.0);
  ASSERT_EQ(corners.length(), 4);
  ASSERT_EQ(bounds.length(), 4);
  KvGeExtents3d expected;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const KvGePoint3d corner = halfAt + (ownCorners[i] - ownAt) * 2.0;
    expectNear(corners[i], corner);
    expectNear(bounds[i], halfAt + (ownBounds[i] - ownAt) * 2.0);
    expected.include(corner);
  }
  // The fragments described are the representation's too.
  struct Described {
    std::vector<KvGePoint3d> at;
    std::vector<double> heights;
  };
  const auto describe = [&] {
    Described out;
    mtext->explodeFragments(
        [](const MTextFragmentInfo& info, void* data) {
          auto* d = static_cast<Described*>(data);
          d->at.push_back(info.location);
          d->heights.push_back(info.textHeight);
          return 1;
        },
        &out);
    return out;
  };
  const Described scaled = describe();
  database->assignCANNOSCALE(scale(u"1:1"));
  const Described unscaled = describe();
  database->assignCANNOSCALE(scale(u"1:2"));
  ASSERT_EQ(scaled.at.size(), unscaled.at.size());
  ASSERT_FALSE(scaled.at.empty());
  for (size_t i = 0; i < scaled.at.size(); ++i) {
    SCOPED_TRACE(i);
    expectNear(scaled.at[i], halfAt + (unscaled.at[i] - ownAt) * 2.0);
    EXPECT_NEAR(scaled.heights[i], 2.0 * unscaled.heights[i], 1e-12);
  }

  KvGeExtents3d extents;
  ASSERT_EQ(mtext->geometricExtents(extents), eOk);
  expectNear(extents.minPoint, expected.minPoint);
  expectNear(extents.maxPoint, expected.maxPoint);

  // Middle centre keeps the representation's text in place; the entity stays as it was.
  ASSERT_EQ(mtext->putAttachmentKeepingPosition(5), eOk);
  EXPECT_EQ(half->fetchAttachment(), 5);
  expectNear(half->fetchLocation(), KvGePoint3d(20 + ownWidth, 5 - ownHeight, 0));
  // The accessors answer for the current scale's representation, the entity's own values at
  // the default scale.
  EXPECT_EQ(mtext->fetchAttachment(), 5);
  expectNear(mtext->fetchLocation(), half->fetchLocation());
  database->assignCANNOSCALE(scale(u"1:1"));
  EXPECT_EQ(mtext->fetchAttachment(), 1);
  expectNear(mtext->fetchLocation(), ownAt);
  database->assignCANNOSCALE(scale(u"1:2"));
  EXPECT_EQ(mtext->putAttachmentKeepingPosition(5), eOk) << "the same attachment changes nothing";
  expectNear(half->fetchLocation(), KvGePoint3d(20 + ownWidth, 5 - ownHeight, 0));
}

// A multiline attribute draws its held text laid out line by line, in the world pass and, when
// its block reference is drawn per viewport, in the viewport pass; a single-line one draws its
// string as one text.
// Inside a block definition a constant definition shows its default value under ATTMODE; a
// multiline one shows it laid out line by line, as its multiline text.
TEST_F(AnnotativeTextDrawing, ConstantDefinitionsInABlockShowTheirDefaultLines) {
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Door"));
  KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(block.get());
  struct Case {
    const char* name;
    bool multiline, constant, invisible;
    int16_t attmode;
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {"multiline constant", true, true, false, 1, {u"Ann", u"Bob"}},
      {"single-line constant", false, true, false, 1, {u"Ann\\PBob"}},
      {"multiline, not constant", true, false, false, 1, {}},
      {"multiline constant invisible, ATTMODE 1", true, true, true, 1, {}},
      {"multiline constant invisible, ATTMODE 2", true, true, true, 2, {u"Ann", u"Bob"}},
      {"multiline constant, ATTMODE 0", true, true, false, 0, {}},
  };
  for (const Case& c : cases) {
    const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
    d->putTag(KvString(u"NAME"));
    d->putPosition(KvGePoint3d(5, 5, 0));
    d->putHeight(1.0);
    d->putConstant(c.constant);
    d->putInvisible(c.invisible);
    if (c.multiline) d->convertIntoMTextAttributeDefinition(true);
    d->putTextString(KvString(u"Ann\\PBob"));
    block->addEntity(d.get());
    database->assignATTMODE(c.attmode);
    WorldDraw world(2);
    EXPECT_TRUE(d->drawWorld(&world)) << c.name;
    std::vector<std::u16string> texts;
    for (const DrawnText& t : world.texts()) texts.push_back(t.text);
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

TEST_F(AnnotativeTextDrawing, MultilineAttributesDrawTheirLaidOutLines) {
  const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
  addToModelSpace(insert.get());
  const auto attribute = [&](bool multiline) {
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putTag(KvString(u"NAME"));
    a->putPosition(KvGePoint3d(5, 5, 0));
    a->putHeight(1.0);
    if (multiline) a->convertIntoMTextAttribute(true);
    a->putTextString(KvString(multiline ? u"Ann\\PBob" : u"Ann"));
    insert->appendAttribute(a.get());
    return a;
  };
  const KvDbAttributePtr multiline = attribute(true);
  const KvDbAttributePtr single = attribute(false);

  WorldDraw world(2);
  EXPECT_TRUE(multiline->drawWorld(&world));
  ASSERT_EQ(world.texts().size(), 2u);
  EXPECT_EQ(world.texts()[0].text, u"Ann");
  EXPECT_EQ(world.texts()[1].text, u"Bob");
  EXPECT_GT(world.texts()[0].at.y, world.texts()[1].at.y);
  EXPECT_NEAR(world.texts()[0].at.x, 5.0, 1e-9);
  EXPECT_DOUBLE_EQ(world.texts()[0].height, 1.0);

  // Drawn for a viewport (as its block reference does when annotative): the same lines.
  multiline->putDrawnPerViewport(true);
  WorldDraw deferred(2);
  EXPECT_FALSE(multiline->drawWorld(&deferred));
  EXPECT_TRUE(deferred.texts().empty());
  ViewportDraw viewport;
  multiline->drawViewport(&viewport);
  multiline->putDrawnPerViewport(false);
  ASSERT_EQ(viewport.texts().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    expectNear(viewport.texts()[i].at, world.texts()[i].at);
    EXPECT_EQ(viewport.texts()[i].text, world.texts()[i].text);
  }

  WorldDraw plain(2);
  EXPECT_TRUE(single->drawWorld(&plain));
  ASSERT_EQ(plain.texts().size(), 1u);
  EXPECT_EQ(plain.texts()[0].text, u"Ann");
  expectNear(plain.texts()[0].at, KvGePoint3d(5, 5, 0));
}

// ATTMODE is the setting of the drawing being shown: a drawing without a database shows what
// ATTMODE 1 shows, whatever the attribute's own drawing says.
TEST_F(AnnotativeTextDrawing, AttributesFollowTheAttributeModeOfTheDrawingShown) {
  const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
  addToModelSpace(insert.get());
  struct Case {
    const char* name;
    bool inDrawing;  // drawn in a context bound to the attribute's database
    int16_t attmode;
    bool invisible;
    bool drawn;
  };
  const Case cases[] = {
      {"no database, ATTMODE 0, visible", false, 0, false, true},
      {"no database, ATTMODE 2, invisible", false, 2, true, false},
      {"no database, ATTMODE 1, visible", false, 1, false, true},
      {"drawing, ATTMODE 0, visible", true, 0, false, false},
      {"drawing, ATTMODE 1, invisible", true, 1, true, false},
      {"drawing, ATTMODE 1, visible", true, 1, false, true},
      {"drawing, ATTMODE 2, invisible", true, 2, true, true},
  };
  for (const bool multiline : {false, true}) {
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putTag(KvString(u"NAME"));
    a->putPosition(KvGePoint3d(5, 5, 0));
    a->putHeight(1.0);
    if (multiline) a->convertIntoMTextAttribute(true);
    a->putTextString(KvString(u"Ann"));
    insert->appendAttribute(a.get());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (multiline ? ", multiline" : ", single-line"));
      a->putInvisible(c.invisible);
      database->assignATTMODE(c.attmode);
      std::unique_ptr<WorldDraw> world =
          c.inDrawing ? std::make_unique<WorldDrawOfDrawing>(database.get(), 2)
                      : std::make_unique<WorldDraw>(2);
      EXPECT_TRUE(a->drawWorld(world.get()));
      EXPECT_EQ(world->texts().size(), c.drawn ? 1u : 0u);
      std::unique_ptr<ViewportDraw> viewport =
          c.inDrawing ? std::make_unique<ViewportDrawOfDrawing>(database.get())
                      : std::make_unique<ViewportDraw>();
      a->drawViewport(viewport.get());
      EXPECT_EQ(viewport->texts().size(), c.drawn ? 1u : 0u);
    }
  }
}

// A multiline attribute shows its "TEXT" field: synchronising hands the held text a copy of the
// field, and a held text that has lost it gets it again when drawn.
TEST_F(AnnotativeTextDrawing, MultilineAttributeHandsItsFieldToTheHeldText) {
  const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
  addToModelSpace(insert.get());
  KvDbObjectId id;
  {
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putTag(KvString(u"NAME"));
    a->putPosition(KvGePoint3d(5, 5, 0));
    a->putHeight(1.0);
    a->convertIntoMTextAttribute(true);
    a->putTextString(KvString(u"Ann"));
    id = insert->appendAttribute(a.get());
  }
  {
    const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
    const KvDbFieldPtr field = KvDbField::createInstance();
    field->putFieldCode(KvString(u"\\AcVar Filename"));
    a->putField(KvString(u"TEXT"), field.get());
    field->fieldImpl()->value.assignString(KvString(u"plan"));
    a->syncMText();
  }
  const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow().get());
  const KvSmartPtr<KvDbMText> held = a->fetchMText();
  ASSERT_TRUE(held);
  const auto heldCode = [&]() -> KvString {
    const KvDbFieldPtr copy =
        KvDbField::cast(held->openField(KvString(u"TEXT"), KvDb::openForReading).get());
    return copy ? copy->fetchFieldCode() : KvString(u"(none)");
  };
  EXPECT_EQ(heldCode(), KvDbField::cast(a->openField(KvString(u"TEXT"), KvDb::openForReading).get())
                            ->fetchFieldCode());
  const struct {
    const char* name;
    bool dropHeldField;
  } cases[] = {{"held text with the copy from closing", false},
               {"held text that lost its field", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dropHeldField) {
      held->removeFieldByKey(KvString(u"TEXT"));
      ASSERT_FALSE(held->hasFields());
    }
    WorldDraw world(2);
    EXPECT_TRUE(a->drawWorld(&world));
    ASSERT_EQ(world.texts().size(), 1u);
    EXPECT_EQ(world.texts()[0].text, u"plan");
    EXPECT_TRUE(held->hasFields());
  }
}

// In model space a definition shows its tag, or the text of a "TEXT" field not marked as the
// definition's own by "ACFD_FIELDTEXT_ATTDEF"; passes without a context or that measure show the
// tag. In a block definition only constant definitions show, per ATTMODE, and the others are
// not drawn at all (drawable flag 0x10).
TEST_F(AnnotativeTextDrawing, DefinitionsShowTagFieldTextOrNothingByPlaceAndMark) {
  enum class Mark { kNoField, kNoData, kZero, kOne };
  struct Case {
    const char* name;
    Mark mark;
    bool inDrawing;
    int32_t kind;
    std::u16string shown;
  };
  const Case cases[] = {
      {"no field", Mark::kNoField, true, 2, u"NAME"},
      {"field without the mark", Mark::kNoData, true, 2, u"plan"},
      {"field marked 0", Mark::kZero, true, 2, u"plan"},
      {"field marked 1", Mark::kOne, true, 2, u"NAME"},
      {"field without the mark, no context", Mark::kNoData, false, 2, u"NAME"},
      {"field without the mark, extents pass", Mark::kNoData, true, 7, u"NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
    d->putTag(KvString(u"NAME"));
    d->putPosition(KvGePoint3d(5, 5, 0));
    d->putHeight(1.0);
    d->putTextString(KvString(u"default"));
    addToModelSpace(d.get());
    if (c.mark != Mark::kNoField) {
      const KvDbFieldPtr field = KvDbField::createInstance();
      field->putFieldCode(KvString(u"\\AcVar Filename"));
      d->putField(KvString(u"TEXT"), field.get());
      field->fieldImpl()->value.assignString(KvString(u"plan"));
      if (c.mark != Mark::kNoData) {
        KvValue mark;
        mark.assignLong(c.mark == Mark::kOne ? 1 : 0);
        ASSERT_EQ(field->putData(KvString(u"ACFD_FIELDTEXT_ATTDEF"), mark), eOk);
      }
    }
    std::unique_ptr<WorldDraw> world =
        c.inDrawing ? std::make_unique<WorldDrawOfDrawing>(database.get(), c.kind)
                    : std::make_unique<WorldDraw>(c.kind);
    EXPECT_TRUE(d->drawWorld(world.get()));
    ASSERT_EQ(world->texts().size(), 1u);
    EXPECT_EQ(world->texts()[0].text, c.shown);
    if (c.kind != 7) {
      std::unique_ptr<ViewportDraw> viewport =
          c.inDrawing ? std::make_unique<ViewportDrawOfDrawing>(database.get())
                      : std::make_unique<ViewportDraw>();
      d->drawViewport(viewport.get());
      ASSERT_EQ(viewport->texts().size(), 1u);
      EXPECT_EQ(viewport->texts()[0].text, c.shown);
    }
    KvRecordingTraits traits;
    EXPECT_EQ(d->applyTraits(&traits) & 0x10u, 0u) << "shown in model space";
  }
}

TEST_F(AnnotativeTextDrawing, DefinitionsInABlockShowPerAttributeModeInEveryPass) {
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Window"));
  KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(block.get());
  struct Case {
    const char* name;
    bool multiline, constant, invisible;
    int16_t attmode;
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {"multiline constant", true, true, false, 1, {u"Ann", u"Bob"}},
      {"single-line constant", false, true, false, 1, {u"Ann\\PBob"}},
      {"multiline, not constant", true, false, false, 2, {}},
      {"single-line constant invisible, ATTMODE 1", false, true, true, 1, {}},
      {"multiline constant invisible, ATTMODE 2", true, true, true, 2, {u"Ann", u"Bob"}},
      {"single-line constant, ATTMODE 0", false, true, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
    d->putTag(KvString(u"NAME"));
    d->putPosition(KvGePoint3d(5, 5, 0));
    d->putHeight(1.0);
    d->putConstant(c.constant);
    d->putInvisible(c.invisible);
    if (c.multiline) d->convertIntoMTextAttributeDefinition(true);
    d->putTextString(KvString(u"Ann\\PBob"));
    block->addEntity(d.get());
    database->assignATTMODE(c.attmode);
    ViewportDrawOfDrawing viewport(database.get());
    d->drawViewport(&viewport);
    std::vector<std::u16string> texts;
    for (const DrawnText& t : viewport.texts()) texts.push_back(t.text);
    EXPECT_EQ(texts, c.texts);
    KvRecordingTraits traits;
    EXPECT_EQ((d->applyTraits(&traits) & 0x10u) != 0, c.texts.empty());
  }
}

// A drawing loaded as an external reference has its host as its outer database: its model space
// is a block of the host, so its definitions are judged as definitions in a block, by the host's
// ATTMODE, and only while the host holds the reference.
TEST_F(AnnotativeTextDrawing, DefinitionsOfAnExternalReferenceAreJudgedByTheHostDrawing) {
  struct Case {
    const char* name;
    bool attached, constant;
    int16_t hostMode, ownMode;
    bool drawn;
  };
  const Case cases[] = {
      {"own drawing, not constant", false, false, 0, 0, true},
      {"through the host, not constant", true, false, 2, 2, false},
      {"through the host, constant, host ATTMODE 1", true, true, 1, 0, true},
      {"through the host, constant, host ATTMODE 0", true, true, 0, 2, false},
      {"own drawing, constant, own ATTMODE 0", false, true, 1, 0, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbDatabase> xref = newDatabase();
    xref->createDefaultObjects(1);
    const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
    d->putTag(KvString(u"NAME"));
    d->putHeight(1.0);
    d->putConstant(c.constant);
    d->putTextString(KvString(u"Ann"));
    KvDbBlockTableRecord::query(xref->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(d.get());
    database->assignATTMODE(c.hostMode);
    xref->assignATTMODE(c.ownMode);
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"Site" + std::u16string(1, char16_t(u'A' + row++))));
    KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(block.get());
    if (c.attached) block->setXrefDatabase(xref.get());
    EXPECT_EQ(xref->outerDatabase(), c.attached ? database.get() : nullptr);
    KvRecordingTraits traits;
    EXPECT_EQ((d->applyTraits(&traits) & 0x10u) == 0, c.drawn);
    block->setXrefDatabase(nullptr);
    EXPECT_EQ(xref->outerDatabase(), nullptr) << "the host lets the reference go";
    EXPECT_EQ(xref->outermostDatabase(), xref.get());
  }
}

}  // namespace kvdbannotativetextdrawingtest
