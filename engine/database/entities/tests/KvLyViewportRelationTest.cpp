// Layer filter relations on viewport properties ("VP..."), asked of a real paper-space viewport:
// the layer as the main viewport of the current layout shows it (frozen there, its colour,
// lineweight and overrides there), and every such relation holding while model space is
// current.
#include <string>

#include "KvDbLayerTableRecord.h"
#include "KvDbLayerViewportOverrides.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbRawHeader.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvLayerOverrideTestSupport.h"
#include "KvLyFilterExpression.h"
#include "KvResBuf.h"

namespace kvlyviewportrelationtest {

namespace {

class ViewportRelations : public KvDbLayoutEntitiesTest {
 protected:
  KvDbObjectId addViewport() {
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(KvDbViewport::createInstance().get());
  }
  KvDbObjectId addLayer(const KvChar* name) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  static void writeOverride(KvDbObjectId layer, KvDbLayerOverrideKind kind, KvDbObjectId viewport,
                            KvResBufPtr value) {
    const KvDbLayerOverrideEntry& entry = kvdbLayerOverrideEntry(kind);
    const KvSmartPtr<KvDbXrecord> x = kvdbXrecordAtKey(
        layer.openOrThrow(KvDb::openForWriting).get(), KvString(entry.key), true);
    EXPECT_EQ(
        x->storeResBufChain(
            kvTestChainOf(kvTestOverrideBlock(entry.tag, viewport, std::move(value))).get()),
        eOk);
  }
  bool holds(KvDbObjectId layer, const KvChar* name, const KvChar* value) {
    const KvLyRelExprImpl relation{KvString(name), KvString(value)};
    const KvDbObjectPtr record = layer.openOrThrow();
    return relation.evaluate(KvDbLayerTableRecord::cast(record.get()).get(), database.get());
  }
};

TEST_F(ViewportRelations, TheMainViewportOfThePaperLayoutDecides) {
  const KvDbObjectId viewport = addViewport();
  const KvDbObjectId walls = addLayer(u"Walls");
  const KvDbObjectId doors = addLayer(u"Doors");
  {
    KvArray<KvDbObjectId> frozen;
    frozen.pushBack(walls);
    KvDbViewport::cast(viewport.openOrThrow(KvDb::openForWriting).get())->addFrozenLayers(frozen);
  }
  writeOverride(walls, KvDbLayerOverrideKind::kColor, viewport,
                KvResBuf::newWithInt32(420, int32_t(0xC3000001u)));
  writeOverride(walls, KvDbLayerOverrideKind::kLineweight, viewport,
                KvResBuf::createWithInt16(370, 50));
  kvdbRawHeader(database.get()).vars.TILEMODE = false;
  ASSERT_EQ(database->currentSpaceLayoutId(),
            KvSmartPtr<KvDbBlockTableRecord>::fromObject(paperBlock().openOrThrow().get())
                ->owningLayoutId());
  ASSERT_EQ(openLayout(database->currentSpaceLayoutId())->mainViewportId(), viewport);

  const struct {
    const KvChar* name;
    const KvChar* value;
    bool walls;
    bool doors;
  } cases[] = {
      {u"VPFROZEN", u"True", true, false},
      {u"VPFROZEN", u"false", false, true},
      // Index colours by their names there, unlike COLOR, which gives their numbers.
      {u"VPCOLOR", u"red", true, false},
      {u"VPCOLOR", u"white", false, true},
      {u"VPLINEWEIGHT", u"0.50", true, false},
      {u"VPOVERRIDES", u"True", true, false},
      {u"VPOVERRIDES", u"False", false, true},
      // What the layer holds for no viewport is not asked.
      {u"VPLINETYPE", u"Continuous", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi() + std::string(" == ") + KvString(c.value).toAnsi());
    EXPECT_EQ(holds(walls, c.name, c.value), c.walls);
    EXPECT_EQ(holds(doors, c.name, c.value), c.doors);
  }

  // A whole expression through the parser: either relation lets the layer through.
  KvLyAndGroups groups;
  ASSERT_EQ(kvlyParseFilterExpression(KvString(u"VPFROZEN==\"True\" OR VPCOLOR==\"white\""),
                                      groups),
            eOk);
  const KvLyBoolExprImpl expression(std::move(groups));
  for (const KvDbObjectId layer : {walls, doors})
    EXPECT_TRUE(expression.evaluate(
        KvDbLayerTableRecord::cast(layer.openOrThrow().get()).get(), database.get()));

  // Model space current: every viewport relation holds, whatever the viewport says.
  kvdbRawHeader(database.get()).vars.TILEMODE = true;
  EXPECT_TRUE(holds(doors, u"VPFROZEN", u"True"));
  EXPECT_TRUE(holds(walls, u"VPCOLOR", u"white"));
}

}  // namespace

}  // namespace kvlyviewportrelationtest
