// Exploding a paper-space viewport: the model space it shows comes out transformed onto paper,
// cut by the viewport's rectangle or clip entity, without the layers frozen in it and with the
// block reference's property rules; and the clipping of point chains by contours underneath.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbExplodeClip.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbObjectsModule.h"
#include "KvDbPolyline.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbViewport.h"
#include "KvDbViewportClipBoundary.h"
#include "KvDbViewportExplodeObjectImpl.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace kvdbviewportexplodetest {

namespace {

using Entities = KvArray<KvSmartPtr<KvDbEntity>>;

class KvDbViewportExplodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        kvdbStartEntitiesTestRuntime(&services, {kvdbObjectsModuleName, kvdbEntitiesModuleName}));
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    database->createDefaultObjects(0);
    // The layout's first viewport is its overall one.
    overall = addViewport(KvGePoint3d(5, 4, 0), 10, 8, KvGePoint2d(5, 4), 8);
  }
  void TearDown() override {
    database = nullptr;
    kvdbStopEntitiesTestRuntime();
  }

  KvDbObjectId addTo(KvDbObjectId block, KvDbEntity* entity) {
    entity->applyDatabaseDefaults(database.get());
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  KvDbObjectId addModel(KvDbEntity* entity) { return addTo(database->modelSpaceBlockId(), entity); }
  KvDbObjectId addLine(const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(a);
    line->putEndPoint(b);
    return addModel(line.get());
  }
  KvDbObjectId addCircle(const KvGePoint3d& centre, double radius) {
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putCenter(centre);
    circle->putRadius(radius);
    return addModel(circle.get());
  }
  KvDbObjectId addLayer(const KvChar* name, int16_t color = 7) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    KvCmColor c;
    c.setIndexColor(color);
    layer->putColor(c);
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  KvDbObjectId layerZero() {
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
        ->fetchRecordId(KvString(u"0"));
  }
  KvDbObjectId addViewport(const KvGePoint3d& centre, double width, double height,
                           const KvGePoint2d& viewCentre, double viewHeight) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(centre);
    viewport->putWidth(width);
    viewport->putHeight(height);
    viewport->putViewCenter(viewCentre);
    viewport->putViewHeight(viewHeight);
    return addTo(database->paperSpaceBlockId(), viewport.get());
  }
  // The viewport of the model (0,0)-(10,5) at scale 0.5 with its centre at (20,20) on paper.
  KvDbObjectId halfScaleViewport() {
    return addViewport(KvGePoint3d(20, 20, 0), 5, 2.5, KvGePoint2d(5, 2.5), 5);
  }
  static KvGePoint3d paperOf(double x, double y) {
    return KvGePoint3d(20 + (x - 5) * 0.5, 20 + (y - 2.5) * 0.5, 0);
  }

  Entities explode(KvDbObjectId viewport, KvResult expected = eOk) {
    Entities entities;
    try {
      EXPECT_EQ(KvDbViewport::cast(viewport.openOrThrow().get())->explode(entities), expected);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the explode failed: " << e.fullText().toAnsi();
    }
    return entities;
  }
  template <class T>
  static std::vector<KvSmartPtr<T>> ofClass(const Entities& entities) {
    std::vector<KvSmartPtr<T>> found;
    for (const KvSmartPtr<KvDbEntity>& e : entities)
      if (const KvSmartPtr<T> t = KvSmartPtr<T>::queryFrom(e.get())) found.push_back(t);
    return found;
  }
  static void expectNear(const KvGePoint3d& actual, const KvGePoint3d& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
  }

  // The positions of the owned vertices or attributes an iterator walks.
  template <class Owned>
  static std::vector<KvGePoint3d> positionsOf(KvDbObjectIteratorPtr it) {
    std::vector<KvGePoint3d> positions;
    for (; !it->done(); it->step())
      positions.push_back(Owned::cast(it->entity().get())->fetchPosition());
    return positions;
  }
  static void expectAllNear(const std::vector<KvGePoint3d>& actual,
                            const std::vector<KvGePoint3d>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
      expectNear(actual[i], expected[i]);
  }

  KvFakeSystemServices services;
  KvTestHostAppServices host;
  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId overall;
};

TEST_F(KvDbViewportExplodeTest, OverallViewportCannotBeExploded) {
  addLine(KvGePoint3d(1, 1, 0), KvGePoint3d(2, 2, 0));
  EXPECT_TRUE(explode(overall, eCannotExplodeEntity).isEmpty());
}

TEST_F(KvDbViewportExplodeTest, ViewportOutsideADrawingHasNoModelToExplode) {
  const KvDbViewportPtr viewport = KvDbViewport::createInstance();
  Entities entities;
  EXPECT_EQ(viewport->explode(entities), eNoDatabase);
  EXPECT_TRUE(entities.isEmpty());
}

TEST_F(KvDbViewportExplodeTest, ModelToPaperTransformScalesTheViewOntoTheRectangle) {
  const KvDbObjectId id = halfScaleViewport();
  const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow().get());
  const KvGeMatrix3d m = kvdbLoadEntitiesModule()->viewportModelToPaperTransform(viewport.get());
  const struct {
    KvGePoint3d model;
    KvGePoint3d paper;
  } cases[] = {
      {{0, 0, 0}, {17.5, 18.75, 0}},
      {{10, 5, 0}, {22.5, 21.25, 0}},
      {{5, 2.5, 0}, {20, 20, 0}},
      {{4, 1, 0}, {19.5, 19.25, 0}},
  };
  for (const auto& c : cases)
    expectNear(m * c.model, c.paper);
}

TEST_F(KvDbViewportExplodeTest, RectangularViewportShowsTheModelClippedByItsRectangle) {
  addLine(KvGePoint3d(1, 1, 0), KvGePoint3d(4, 1, 0));      // inside
  addLine(KvGePoint3d(20, 20, 0), KvGePoint3d(30, 20, 0));  // outside
  addLine(KvGePoint3d(5, 2, 0), KvGePoint3d(15, 2, 0));     // crosses x = 10
  addCircle(KvGePoint3d(10, 2.5, 0), 1);                    // crosses x = 10
  addCircle(KvGePoint3d(3, 3, 0), 0.5);                     // inside
  addCircle(KvGePoint3d(-8, 2.5, 0), 1);                    // outside
  const Entities entities = explode(halfScaleViewport());

  const auto lines = ofClass<KvDbLine>(entities);
  ASSERT_EQ(lines.size(), 2u);
  expectNear(lines[0]->fetchStartPoint(), paperOf(1, 1));
  expectNear(lines[0]->fetchEndPoint(), paperOf(4, 1));
  expectNear(lines[1]->fetchStartPoint(), paperOf(5, 2));
  expectNear(lines[1]->fetchEndPoint(), paperOf(10, 2));

  const auto circles = ofClass<KvDbCircle>(entities);
  ASSERT_EQ(circles.size(), 1u);
  expectNear(circles[0]->fetchCenter(), paperOf(3, 3));
  EXPECT_NEAR(circles[0]->fetchRadius(), 0.25, 1e-12);

  // The half of the crossing circle inside the rectangle, as one polyline on the circle.
  const auto pieces = ofClass<KvDbPolyline>(entities);
  ASSERT_EQ(pieces.size(), 1u);
  const KvGePoint3d centre = paperOf(10, 2.5);
  ASSERT_GT(pieces[0]->vertexCount(), 10u);
  for (uint32_t i = 0; i < pieces[0]->vertexCount(); ++i) {
    const KvGePoint3d p = pieces[0]->fetchPoint3dAt(i);
    EXPECT_LE(p.x, 22.5 + 1e-9);
    EXPECT_NEAR(p.distanceTo(centre), 0.5, 1e-9);
  }
  expectNear(pieces[0]->fetchPoint3dAt(0), KvGePoint3d(22.5, 20.5, 0));
  expectNear(pieces[0]->fetchPoint3dAt(pieces[0]->vertexCount() - 1), KvGePoint3d(22.5, 19.5, 0));
  EXPECT_EQ(entities.length(), 4);
}

TEST_F(KvDbViewportExplodeTest, ArcCrossingTheEdgeKeepsThePartInside) {
  // The upper half of a circle about a point of the right edge: its second quarter is inside.
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putCenter(KvGePoint3d(10, 2.5, 0));
  arc->putRadius(1);
  arc->putStartAngle(0);
  arc->putEndAngle(std::numbers::pi);
  addModel(arc.get());
  const Entities entities = explode(halfScaleViewport());
  ASSERT_EQ(entities.length(), 1);
  const auto pieces = ofClass<KvDbPolyline>(entities);
  ASSERT_EQ(pieces.size(), 1u);
  const uint32_t count = pieces[0]->vertexCount();
  ASSERT_GT(count, 10u);
  const KvGePoint3d centre = paperOf(10, 2.5);
  for (uint32_t i = 0; i < count; ++i) {
    const KvGePoint3d p = pieces[0]->fetchPoint3dAt(i);
    EXPECT_LE(p.x, 22.5 + 1e-9);
    EXPECT_GE(p.y, 20 - 1e-9);
    EXPECT_NEAR(p.distanceTo(centre), 0.5, 1e-9);
  }
  expectNear(pieces[0]->fetchPoint3dAt(0), KvGePoint3d(22.5, 20.5, 0));
  expectNear(pieces[0]->fetchPoint3dAt(count - 1), KvGePoint3d(22, 20, 0));
}

TEST_F(KvDbViewportExplodeTest, BulgeOfAPolylineCrossingTheEdgeKeepsThePartInside) {
  // A bulge of 1 from (9, 2.5) to (11, 2.5) is the lower half of the circle about a point of the
  // right edge: its first quarter is inside.
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  polyline->insertVertex(0, KvGePoint2d(9, 2.5), 1.0);
  polyline->insertVertex(1, KvGePoint2d(11, 2.5));
  addModel(polyline.get());
  const Entities entities = explode(halfScaleViewport());
  ASSERT_EQ(entities.length(), 1);
  const auto pieces = ofClass<KvDbPolyline>(entities);
  ASSERT_EQ(pieces.size(), 1u);
  const uint32_t count = pieces[0]->vertexCount();
  ASSERT_GT(count, 10u);
  const KvGePoint3d centre = paperOf(10, 2.5);
  for (uint32_t i = 0; i < count; ++i) {
    const KvGePoint3d p = pieces[0]->fetchPoint3dAt(i);
    EXPECT_LE(p.x, 22.5 + 1e-9);
    EXPECT_LE(p.y, 20 + 1e-9);
    EXPECT_NEAR(p.distanceTo(centre), 0.5, 1e-9);
  }
  expectNear(pieces[0]->fetchPoint3dAt(0), KvGePoint3d(22, 20, 0));
  expectNear(pieces[0]->fetchPoint3dAt(count - 1), KvGePoint3d(22.5, 19.5, 0));
}

TEST_F(KvDbViewportExplodeTest, EllipseCrossingTheEdgeKeepsTheHalfInside) {
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  ellipse->putEllipse(KvGePoint3d(10, 2.5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(2, 0, 0), 0.5, 0,
                      2 * std::numbers::pi);
  addModel(ellipse.get());
  const auto pieces = ofClass<KvDbPolyline>(explode(halfScaleViewport()));
  ASSERT_EQ(pieces.size(), 1u);
  const uint32_t count = pieces[0]->vertexCount();
  ASSERT_GT(count, 10u);
  // On paper the ellipse has radii 1 and 0.5 about (22.5, 20).
  for (uint32_t i = 0; i < count; ++i) {
    const KvGePoint3d p = pieces[0]->fetchPoint3dAt(i);
    EXPECT_LE(p.x, 22.5 + 1e-9);
    EXPECT_NEAR(std::pow(p.x - 22.5, 2) + std::pow((p.y - 20) / 0.5, 2), 1.0, 1e-9);
  }
  expectNear(pieces[0]->fetchPoint3dAt(0), KvGePoint3d(22.5, 20.5, 0));
  expectNear(pieces[0]->fetchPoint3dAt(count - 1), KvGePoint3d(22.5, 19.5, 0));
}

TEST_F(KvDbViewportExplodeTest, ExplodeCopiesAndLeavesModelSpaceAsItWas) {
  const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
  for (const KvGePoint3d& p : {KvGePoint3d(1, 1, 0), KvGePoint3d(2, 1, 0), KvGePoint3d(2, 2, 0)}) {
    const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
    v->putPosition(p);
    polyline->appendVertex(v.get());
  }
  const KvDbObjectId source = addModel(polyline.get());
  const Entities entities = explode(halfScaleViewport());

  const auto copies = ofClass<KvDb2dPolyline>(entities);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0]->id().isNull());
  expectAllNear(positionsOf<KvDb2dVertex>(copies[0]->vertexIterator()),
                {paperOf(1, 1), paperOf(2, 1), paperOf(2, 2)});
  expectAllNear(
      positionsOf<KvDb2dVertex>(KvDb2dPolyline::cast(source.openOrThrow().get())->vertexIterator()),
      {KvGePoint3d(1, 1, 0), KvGePoint3d(2, 1, 0), KvGePoint3d(2, 2, 0)});
}

// Without font services a text cannot be measured: it is copied, not dropped or fatal.
TEST_F(KvDbViewportExplodeTest, TextThatCannotBeMeasuredIsCopiedWhole) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putPosition(KvGePoint3d(2, 2, 0));
  text->putHeight(0.5);
  text->putTextString(KvString(u"ABC"));
  addModel(text.get());
  const auto texts = ofClass<KvDbText>(explode(halfScaleViewport()));
  ASSERT_EQ(texts.size(), 1u);
  expectNear(texts[0]->fetchPosition(), paperOf(2, 2));
  EXPECT_NEAR(texts[0]->fetchHeight(), 0.25, 1e-12);
}

TEST_F(KvDbViewportExplodeTest, NestedReferenceComesWithCopiesOfItsAttributes) {
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"MARK"));
  const KvDbObjectId block =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const KvSmartPtr<KvDbLine> mark = KvDbLine::createInstance();
  mark->putEndPoint(KvGePoint3d(0.5, 0, 0));
  addTo(block, mark.get());
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  reference->putBlockRecordId(block);
  reference->putPosition(KvGePoint3d(1, 1, 0));
  const KvDbObjectId source = addModel(reference.get());
  {
    const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::createInstance();
    attribute->putPosition(KvGePoint3d(1.5, 1.5, 0));
    attribute->putTag(KvString(u"TAG"));
    KvDbBlockReference::cast(source.openOrThrow(KvDb::openForWriting).get())
        ->appendAttribute(attribute.get());
  }
  auto references = ofClass<KvDbBlockReference>(explode(halfScaleViewport()));
  ASSERT_EQ(references.size(), 1u);
  expectNear(references[0]->fetchPosition(), paperOf(1, 1));
  expectAllNear(positionsOf<KvDbAttribute>(references[0]->attributeIterator()),
                {paperOf(1.5, 1.5)});
  expectAllNear(positionsOf<KvDbAttribute>(
                    KvDbBlockReference::cast(source.openOrThrow().get())->attributeIterator()),
                {KvGePoint3d(1.5, 1.5, 0)});

  // The copy joins the layout with its attribute.
  const KvDbObjectId placed = addTo(database->paperSpaceBlockId(), references[0].get());
  references.clear();
  const auto joined = KvDbBlockReference::cast(placed.openOrThrow().get());
  const KvDbObjectIteratorPtr it = joined->attributeIterator();
  ASSERT_FALSE(it->done());
  EXPECT_FALSE(it->objectId().isNull());
  EXPECT_EQ(it->entity()->ownerObjectId(), placed);
  expectAllNear(positionsOf<KvDbAttribute>(joined->attributeIterator()), {paperOf(1.5, 1.5)});
}

TEST_F(KvDbViewportExplodeTest, BlockReferencePropertiesApplyAsTheCurrentSettingsGiveThem) {
  const KvDbObjectId a = addLayer(u"A", 3);
  const KvDbObjectId b = addLayer(u"B", 5);
  KvDbLayerTableRecord::cast(a.openOrThrow(KvDb::openForWriting).get())->putLineweight(50);
  auto& vars = database->databaseImpl()->header_.vars;
  vars.CLAYER = a;
  const KvDbObjectId viewport = halfScaleViewport();
  // Colours are indexes (0 by block, 256 by layer), lineweights hundredths of a millimetre (-2
  // by block, -1 by layer).
  const struct {
    KvDbObjectId layer;
    int16_t color;
    int32_t lineWeight;
    int16_t currentColor;       // CECOLOR
    int32_t currentLineWeight;  // CELWEIGHT
    KvDbObjectId expectedLayer;
    int16_t expectedColor;
    int32_t expectedLineWeight;
  } cases[] = {
      // Layer "0" and by-block properties take the reference's layer and properties.
      {layerZero(), 0, -2, 1, 35, a, 1, 35},
      // By-layer properties of the reference resolve through the reference's layer when the
      // entity is on another one.
      {b, 0, -2, 256, -1, b, 3, 50},
      // What the entity sets itself stays.
      {b, 4, 18, 1, 35, b, 4, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expectedColor);
    KvCmColor current;
    current.setIndexColor(c.currentColor);
    vars.CECOLOR = current;
    vars.CELWEIGHT = c.currentLineWeight;
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 1, 0));
    line->putLayerId(c.layer);
    line->putColorIndex(c.color);
    line->putLineWeight(c.lineWeight);
    const KvDbObjectId id = addModel(line.get());
    const auto lines = ofClass<KvDbLine>(explode(viewport));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->layerObjectId(), c.expectedLayer);
    EXPECT_EQ(lines[0]->fetchColorIndex(), c.expectedColor);
    EXPECT_EQ(lines[0]->fetchLineWeight(), c.expectedLineWeight);
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

TEST_F(KvDbViewportExplodeTest, ByBlockLinetypeTakesTheReferenceLinetype) {
  const KvDbObjectId a = addLayer(u"A");
  {
    const auto layer = KvDbLayerTableRecord::cast(a.openOrThrow(KvDb::openForWriting).get());
    layer->putLinetypeId(database->continuousLinetypeId());
  }
  database->databaseImpl()->header_.vars.CLAYER = a;
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(1, 1, 0));
  addModel(line.get());
  {
    const auto opened = KvDbLine::cast(
        KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow().get())
            ->nextEntityId(KvDbObjectId())
            .openOrThrow(KvDb::openForWriting)
            .get());
    opened->putLayerId(addLayer(u"B"));
    opened->putLinetypeId(database->byBlockLinetypeId());
  }
  // The reference's linetype is BYLAYER (CELTYPE), its layer "A" says Continuous.
  const auto lines = ofClass<KvDbLine>(explode(halfScaleViewport()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->fetchLinetypeId(), database->continuousLinetypeId());
}

TEST_F(KvDbViewportExplodeTest, LayersFrozenInTheViewportAndAttributeDefinitionsAreLeftOut) {
  const KvDbObjectId frozen = addLayer(u"Frozen");
  addLine(KvGePoint3d(1, 1, 0), KvGePoint3d(2, 1, 0));
  const KvSmartPtr<KvDbLine> hidden = KvDbLine::createInstance();
  hidden->putStartPoint(KvGePoint3d(1, 2, 0));
  hidden->putEndPoint(KvGePoint3d(2, 2, 0));
  hidden->putLayerId(frozen);
  addModel(hidden.get());
  const KvSmartPtr<KvDbAttributeDefinition> definition = KvDbAttributeDefinition::createInstance();
  definition->putPosition(KvGePoint3d(2, 2, 0));
  addModel(definition.get());
  const KvDbObjectId id = halfScaleViewport();
  KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->addFrozenLayers({frozen});

  const Entities entities = explode(id);
  ASSERT_EQ(entities.length(), 1);
  const auto lines = ofClass<KvDbLine>(entities);
  ASSERT_EQ(lines.size(), 1u);
  expectNear(lines[0]->fetchStartPoint(), paperOf(1, 1));
}

TEST_F(KvDbViewportExplodeTest, ClipEntityReplacesTheRectangle) {
  // A diamond inside the rectangle (17.5,18.75)-(22.5,21.25) around the centre (20,20).
  const KvSmartPtr<KvDbPolyline> diamond = KvDbPolyline::createInstance();
  const KvGePoint2d corners[] = {{18, 20}, {20, 19}, {22, 20}, {20, 21}};
  for (uint32_t i = 0; i < 4; ++i)
    diamond->insertVertex(i, corners[i]);
  diamond->putClosed(true);
  const KvDbObjectId clip = addTo(database->paperSpaceBlockId(), diamond.get());
  const KvDbObjectId id = halfScaleViewport();
  KvDbViewport::cast(id.openOrThrow(KvDb::openForWriting).get())->putClipEntityId(clip);

  {
    const KvDbViewportPtr viewport = KvDbViewport::cast(id.openOrThrow().get());
    ASSERT_TRUE(viewport->fetchNonRectClipOn());
    KvArray<int32_t> counts;
    KvArray<KvGePoint3d> points;
    EXPECT_TRUE(kvdbViewportClipBoundary(viewport.get(), counts, points));
    ASSERT_EQ(counts, (KvArray<int32_t>{4}));
    expectNear(points[1], KvGePoint3d(20, 19, 0));
  }

  // Inside the rectangle but in a corner the diamond leaves out.
  addLine(KvGePoint3d(0.5, 0.5, 0), KvGePoint3d(1, 0.5, 0));
  // Along y = 2.5 (paper y = 20) from model x = 3 to 7: cut at paper x 18 and 22 by the diamond
  // only (the rectangle would cut at 17.5 and 22.5).
  addLine(KvGePoint3d(-1, 2.5, 0), KvGePoint3d(11, 2.5, 0));
  const auto lines = ofClass<KvDbLine>(explode(id));
  ASSERT_EQ(lines.size(), 1u);
  expectNear(lines[0]->fetchStartPoint(), KvGePoint3d(18, 20, 0));
  expectNear(lines[0]->fetchEndPoint(), KvGePoint3d(22, 20, 0));
}

TEST_F(KvDbViewportExplodeTest, ViewportWithoutUsableClipEntityAnswersItsRectangle) {
  const KvDbObjectId id = addViewport(KvGePoint3d(5, 5, 7), 4, 2, KvGePoint2d(0, 0), 2);
  KvArray<int32_t> counts;
  KvArray<KvGePoint3d> points;
  EXPECT_TRUE(
      kvdbViewportClipBoundary(KvDbViewport::cast(id.openOrThrow().get()).get(), counts, points));
  EXPECT_EQ(counts, (KvArray<int32_t>{4}));
  EXPECT_EQ(points, (KvArray<KvGePoint3d>{KvGePoint3d(3, 4, 0), KvGePoint3d(3, 6, 0),
                                          KvGePoint3d(7, 6, 0), KvGePoint3d(7, 4, 0)}));
}

// --- the clipping underneath ---------------------------------------------------------------

TEST(KvDbExplodeClipTest, ChainsKeepOnlyWhatLiesInsideByTheEvenOddRule) {
  // A 10 x 10 square with a 2 x 2 hole in the middle.
  KvDbExplodeClip clip;
  clip.addContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  clip.addContour({{4, 4}, {6, 4}, {6, 6}, {4, 6}});
  using Chain = std::vector<KvGePoint3d>;
  const struct {
    const char* name;
    Chain chain;
    bool closed;
    KvDbExplodeClip::Side side;
    std::vector<Chain> pieces;
  } cases[] = {
      {"inside",
       {{1, 1, 0}, {3, 1, 0}},
       false,
       KvDbExplodeClip::Side::kInside,
       {{{1, 1, 0}, {3, 1, 0}}}},
      {"in the hole", {{4.5, 5, 0}, {5.5, 5, 0}}, false, KvDbExplodeClip::Side::kOutside, {}},
      {"across the hole",
       {{2, 5, 0}, {8, 5, 2}},
       false,
       KvDbExplodeClip::Side::kCrossing,
       {{{2, 5, 0}, {4, 5, 2.0 / 3}}, {{6, 5, 4.0 / 3}, {8, 5, 2}}}},
      {"out and back",
       {{-5, 1, 0}, {5, 1, 0}, {5, -5, 0}},
       false,
       KvDbExplodeClip::Side::kCrossing,
       {{{0, 1, 0}, {5, 1, 0}, {5, 0, 0}}}},
      // Cut at x = 10 on both sides of its start: the piece through the start is one.
      {"closed across the edge",
       {{8, 1, 0}, {12, 1, 0}, {12, 3, 0}, {8, 3, 0}},
       true,
       KvDbExplodeClip::Side::kCrossing,
       {{{10, 3, 0}, {8, 3, 0}, {8, 1, 0}, {10, 1, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Chain> pieces;
    EXPECT_EQ(clip.clipChain(c.chain, c.closed, pieces), c.side);
    if (c.side == KvDbExplodeClip::Side::kInside) continue;
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].size(), c.pieces[i].size());
      for (size_t k = 0; k < pieces[i].size(); ++k) {
        EXPECT_NEAR(pieces[i][k].x, c.pieces[i][k].x, 1e-12);
        EXPECT_NEAR(pieces[i][k].y, c.pieces[i][k].y, 1e-12);
        EXPECT_NEAR(pieces[i][k].z, c.pieces[i][k].z, 1e-12);
      }
    }
  }
}

TEST(KvDbExplodeClipTest, BoxesAreInsideOutsideOrCrossing) {
  KvDbExplodeClip clip;
  clip.addContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  clip.addContour({{4, 4}, {6, 4}, {6, 6}, {4, 6}});
  const struct {
    KvGePoint3d lo, hi;
    KvDbExplodeClip::Side side;
  } cases[] = {
      {{1, 1, 0}, {2, 2, 5}, KvDbExplodeClip::Side::kInside},
      {{11, 1, 0}, {12, 2, 0}, KvDbExplodeClip::Side::kOutside},
      {{4.5, 4.5, 0}, {5.5, 5.5, 0}, KvDbExplodeClip::Side::kOutside},
      {{9, 1, 0}, {11, 2, 0}, KvDbExplodeClip::Side::kCrossing},
      // Around the hole without touching its edges.
      {{3, 3, 0}, {7, 7, 0}, KvDbExplodeClip::Side::kCrossing},
      // Around everything.
      {{-1, -1, 0}, {11, 11, 0}, KvDbExplodeClip::Side::kCrossing},
  };
  for (const auto& c : cases) {
    KvGeExtents3d box;
    box.include(c.lo);
    box.include(c.hi);
    EXPECT_EQ(clip.classify(box), c.side);
  }
}

}  // namespace

}  // namespace kvdbviewportexplodetest
