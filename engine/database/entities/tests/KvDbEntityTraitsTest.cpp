// The traits an entity hands the graphics system and what the layer and linetype it names add:
// the layer's state flags and inherited properties, the linetype's dashes and its scale under
// the current annotation scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDatabase.h"
#include "KvDbDgnLSPE.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbRecordingDraw.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvGiLayerTraits.h"
#include "KvGiLinetypeTraitsData.h"
#include "KvRxClass.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbentitytraitstest {

namespace {

class EntityTraits : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
  }
  KvDbObjectId addLayer(const KvChar* name, bool frozen, bool off, bool locked, int16_t color) {
    const KvDbLayerTableRecordPtr layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    layer->putFrozen(frozen);
    layer->putOff(off);
    layer->putLocked(locked);
    KvCmColor c;
    c.setIndexColor(color);
    layer->putColor(c);
    layer->putLineweight(30);
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  KvDbObjectId addLinetype(const KvChar* name, uint8_t alignment) {
    const KvDbLinetypeTableRecordPtr record = KvDbLinetypeTableRecord::createInstance();
    record->putName(KvString(name));
    KvDbLinetypeTableRecordImpl* impl = KvDbLinetypeTableRecordImpl::of(record.get());
    for (double length : {0.5, -0.25}) {
      KvGiLinetypeElement dash;
      dash.length = length;
      impl->elements().pushBack(dash);
    }
    impl->setPatternLength(0.75);
    impl->alignment_ = alignment;
    return KvDbSymbolTable::cast(
               database->linetypeTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  KvDbObjectId addLine(KvDbObjectId layer, KvDbObjectId linetype, int32_t visibility) {
    const auto line = KvDbLine::createInstance();
    line->putEndPoint({1, 0, 0});
    line->applyDatabaseDefaults(database.get());
    EXPECT_EQ(line->putLayerId(layer), eOk);
    if (!linetype.isNull()) line->putLinetypeId(linetype);
    line->putLinetypeScale(1.0);
    line->putVisibility(visibility);
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }
  // The entity's traits, then the traits of the layer and the linetype they name.
  struct Drawn {
    uint32_t entityFlags = 0, layerFlags = 0, linetypeFlags = 0;
    KvStaticRxObject<KvGiLayerTraitsData> layer;
    KvStaticRxObject<KvGiLinetypeTraitsData> linetype;
  };
  void draw(KvDbObjectId id, Drawn& out) {
    KvStaticRxObject<KvRecordingTraits> traits;
    out.entityFlags = id.openOrThrow()->applyTraits(&traits);
    out.layerFlags = KvDbObjectId(traits.layer).openOrThrow()->applyTraits(&out.layer);
    out.linetype.assignScale(traits.lineTypeScale);
    out.linetypeFlags = KvDbObjectId(traits.lineType).openOrThrow()->applyTraits(&out.linetype);
  }
  void setAnnotationScale(const KvChar* name) {
    const KvResBufPtr value = KvResBuf::createWithString(5005, name);
    kvdbSysVarSetCANNOSCALE(database.get(), value.get());
  }
};

TEST_F(EntityTraits, LayerStateAndVisibilityGiveTheirFlags) {
  const struct {
    const KvChar* layer;
    bool frozen, off, locked;
    int32_t visibility;
    uint32_t entityFlags, layerFlags;
  } kCases[] = {
      {u"Plain", false, false, false, 0, 0x1, 0x100000},
      {u"Frozen", true, false, false, 0, 0x1, 0x140000},
      {u"Hidden", false, true, true, 1, 0x11, 0x380000},
      // A layer named Defpoints is never plotted.
      {u"DEFPOINTS", true, false, false, 1, 0x11, 0x40000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.layer).toAnsi());
    const KvDbObjectId layer = addLayer(c.layer, c.frozen, c.off, c.locked, 3);
    Drawn drawn;
    draw(addLine(layer, KvDbObjectId(), c.visibility), drawn);
    EXPECT_EQ(drawn.entityFlags, c.entityFlags);
    EXPECT_EQ(drawn.layerFlags, c.layerFlags);
    // What entities on the layer inherit by layer.
    EXPECT_EQ(drawn.layer.getColor().indexValue(), 3);
    EXPECT_EQ(drawn.layer.getLineWeight(), 30);
    EXPECT_EQ(drawn.layer.getLineType(), database->continuousLinetypeId().stub());
  }
  // Layer "0" says so; traits of another kind receive nothing and give 0.
  KvStaticRxObject<KvGiLayerTraitsData> zero;
  const KvDbObjectPtr layerZero = kvdbZeroLayerId(database.get()).openOrThrow();
  EXPECT_EQ(layerZero->applyTraits(&zero), 0x120000u);
  KvStaticRxObject<KvGiLinetypeTraitsData> other;
  EXPECT_EQ(layerZero->applyTraits(&other), 0u);
}

TEST_F(EntityTraits, LinetypeScaleFollowsTheAnnotationScaleInModelSpace) {
  const KvDbObjectId dashed = addLinetype(u"Dashed", 'A');
  const KvDbObjectId fitted = addLinetype(u"Fitted", 'S');
  const struct {
    KvDbObjectId linetype;
    bool msltscale, tilemode;
    uint32_t flags;
    double scale;
  } kCases[] = {
      {dashed, true, true, 0x0, 2.0},
      {dashed, false, true, 0x0, 1.0},
      {dashed, true, false, 0x0, 1.0},
      {fitted, true, true, 0x100000, 2.0},
  };
  setAnnotationScale(u"1:2");
  const KvDbObjectId layer = addLayer(u"Lines", false, false, false, 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.msltscale) * 2 + int(c.tilemode));
    database->assignMSLTSCALE(c.msltscale);
    database->assignTILEMODE(c.tilemode);
    Drawn drawn;
    draw(addLine(layer, c.linetype, 0), drawn);
    EXPECT_EQ(drawn.linetypeFlags, c.flags);
    EXPECT_DOUBLE_EQ(drawn.linetype.getScale(), c.scale);
    ASSERT_EQ(drawn.linetype.getDashes().length(), 2);
    EXPECT_EQ(drawn.linetype.getDashes()[1].length, -0.25);
    EXPECT_EQ(drawn.linetype.getPatternLength(), 0.75);
  }
}

TEST_F(EntityTraits, SpecialLinetypesAnswerTheirFlagAndFillNothing) {
  const struct {
    KvDbObjectId id;
    uint32_t flags;
  } kCases[] = {{database->byLayerLinetypeId(), 0x40000},
                {database->byBlockLinetypeId(), 0x20000},
                {database->continuousLinetypeId(), 0x80000}};
  setAnnotationScale(u"1:2");
  for (const auto& c : kCases) {
    KvStaticRxObject<KvGiLinetypeTraitsData> traits;
    traits.assignScale(3.0);
    EXPECT_EQ(c.id.openOrThrow()->applyTraits(&traits), c.flags);
    EXPECT_EQ(traits.getScale(), 3.0);
    EXPECT_EQ(traits.getDashes().length(), 0);
  }
}

// A host's line style extension: what it was handed; it adds flag 0x8 and answers as told.
class RecordingLineStyles : public KvDbDgnLSPE {
 public:
  struct Call {
    KvDbObjectId record;
    uint32_t flags;
    const KvGiDrawableTraits* traits;
  };
  uint32_t applyLinetypeTraits(const KvDbLinetypeTableRecord* record, uint32_t& flags,
                               KvGiDrawableTraits* traits) override {
    calls.push_back({record->id(), flags, traits});
    flags |= 0x8;
    return answer;
  }
  std::vector<Call> calls;
  uint32_t answer = 0;
};

TEST_F(EntityTraits, AHostLineStyleExtensionIsAskedBeforeTheRecordFillsTheTraits) {
  ASSERT_NE(KvDbDgnLSPE::staticClass(), nullptr);
  EXPECT_EQ(std::string(KvDbDgnLSPE::staticClass()->className().toAnsi()), "KvDbDgnLSPE");
  EXPECT_EQ(KvDbDgnLSPE::staticClass()->parentClass(), KvRxObject::staticClass());
  const KvDbObjectId dashed = addLinetype(u"Dashed", 'A');
  const KvDbObjectId fitted = addLinetype(u"Fitted", 'S');
  KvStaticRxObject<RecordingLineStyles> styles;
  KvDbLinetypeTableRecord::staticClass()->addExtension(KvDbDgnLSPE::staticClass(), &styles);
  const struct {
    const char* what;
    KvDbObjectId linetype;
    uint32_t answer;
    bool asked;
    uint32_t flags;
    int32_t dashes;  // what the traits hold afterwards
  } kCases[] = {
      {"taken over", dashed, 1, true, 0x8, 0},
      {"declined", dashed, 0, true, 0x8, 2},
      {"only bit 0 takes over", dashed, 2, true, 0x8, 2},
      {"declined, scaled to fit", fitted, 0, true, 0x100008, 2},
      {"taken over, scaled to fit", fitted, 1, true, 0x8, 0},
      {"ByLayer asks no one", database->byLayerLinetypeId(), 1, false, 0x40000, 0},
      {"Continuous asks no one", database->continuousLinetypeId(), 1, false, 0x80000, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    styles.calls.clear();
    styles.answer = c.answer;
    KvStaticRxObject<KvGiLinetypeTraitsData> traits;
    traits.assignScale(3.0);
    EXPECT_EQ(c.linetype.openOrThrow()->applyTraits(&traits), c.flags);
    ASSERT_EQ(styles.calls.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(styles.calls[0].record, c.linetype);
      EXPECT_EQ(styles.calls[0].flags, 0u);
      EXPECT_EQ(styles.calls[0].traits, &traits);
    }
    EXPECT_EQ(traits.getDashes().length(), c.dashes);
    EXPECT_EQ(traits.getScale(), 3.0);
  }
  KvDbLinetypeTableRecord::staticClass()->removeExtension(KvDbDgnLSPE::staticClass());
}

}  // namespace

}  // namespace kvdbentitytraitstest
