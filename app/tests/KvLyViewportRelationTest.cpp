// The "VP" relations of layer filter expressions against a real drawing: with TILEMODE off they
// ask the main viewport of the current layout for the layer's freeze state and overrides; with it
// on every such relation holds.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerViewportOverrides.h"
#include "KvDbLayout.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvLayerOverrideTestSupport.h"
#include "KvLyFilterExpression.h"

namespace kvlyviewportrelationtest {

namespace {

class KvLyViewportRelation : public KvDbDrawingEngineTest<> {
 protected:
  KvDbObjectId addViewport(const KvGePoint3d& center) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(center);
    viewport->putWidth(5);
    viewport->putHeight(3);
    return openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
  }
  KvDbObjectId addLayer(const KvChar* name) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return openAs<KvDbSymbolTable>(database->layerTableId())->addRecord(layer.get());
  }
  bool holds(KvDbObjectId layerId, const KvChar* property, const KvChar* pattern) {
    const auto layer = openAs<KvDbLayerTableRecord>(layerId, KvDb::openForReading);
    return KvLyRelExprImpl(KvString(property), KvString(pattern))
        .evaluate(layer.get(), database.get());
  }
};

TEST_F(KvLyViewportRelation, RelationsReadTheMainViewportOfTheCurrentLayout) {
  const KvDbObjectId main = addViewport(KvGePoint3d(6, 4, 0));
  const KvDbObjectId other = addViewport(KvGePoint3d(20, 4, 0));
  const KvDbObjectId walls = addLayer(u"Walls");
  const KvDbObjectId doors = addLayer(u"Doors");
  {
    // Walls: frozen in the main viewport and coloured there; Doors: frozen only in the other.
    KvArray<KvDbObjectId> frozen;
    frozen.pushBack(walls);
    openAs<KvDbViewport>(main)->addFrozenLayers(frozen);
    KvArray<KvDbObjectId> frozenElsewhere;
    frozenElsewhere.pushBack(doors);
    openAs<KvDbViewport>(other)->addFrozenLayers(frozenElsewhere);
    const KvDbLayerOverrideEntry& color = kvdbLayerOverrideEntry(KvDbLayerOverrideKind::kColor);
    const KvSmartPtr<KvDbXrecord> x = kvdbXrecordAtKey(
        walls.openOrThrow(KvDb::openForWriting).get(), KvString(color.key), true);
    ASSERT_EQ(x->storeResBufChain(
                  kvTestChainOf(kvTestOverrideBlock(
                                    color.tag, main,
                                    KvResBuf::newWithInt32(420, int32_t(0xC2204060))))
                      .get()),
              eOk);
  }
  const struct {
    const KvChar* property;
    const KvChar* pattern;
    bool walls;
    bool doors;
  } kCases[] = {
      {u"VPFROZEN", u"True", true, false},
      {u"VPFROZEN", u"False", false, true},
      // The override as the viewport shows it; the layer's own colour elsewhere, by name. In a
      // pattern a comma separates alternatives, so the commas of a true-colour text are
      // escaped; unescaped, the pattern asks for "32", "64" or "96".
      {u"VPCOLOR", u"32`,64`,96", true, false},
      {u"VPCOLOR", u"32,64,96", false, false},
      {u"VPCOLOR", u"white", false, true},
      {u"VPOVERRIDES", u"True", true, false},
      {u"VPLINETYPE", u"Continuous", true, true},
      // A "VP" name without a meaning gives the empty text.
      {u"VPNOTHING", u"", true, true},
      {u"VPNOTHING", u"*?", false, false},
  };

  // TILEMODE on: every VP relation holds.
  ASSERT_TRUE(database->fetchTILEMODE());
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::string(KvString(k.property).toAnsi()) + " " + KvString(k.pattern).toAnsi());
    EXPECT_TRUE(holds(walls, k.property, k.pattern));
    EXPECT_TRUE(holds(doors, k.property, k.pattern));
  }

  database->assignTILEMODE(false);
  const auto layout = openAs<KvDbLayout>(database->currentSpaceLayoutId(), KvDb::openForReading);
  ASSERT_EQ(layout->mainViewportId(), main);
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::string(KvString(k.property).toAnsi()) + " " + KvString(k.pattern).toAnsi());
    EXPECT_EQ(holds(walls, k.property, k.pattern), k.walls);
    EXPECT_EQ(holds(doors, k.property, k.pattern), k.doors);
  }
  // Without a database the relation cannot see any viewport, and holds.
  const auto layer = openAs<KvDbLayerTableRecord>(doors, KvDb::openForReading);
  EXPECT_TRUE(KvLyRelExprImpl(KvString(u"VPFROZEN"), KvString(u"True")).evaluate(layer.get(),
                                                                                 nullptr));
}

}  // namespace

}  // namespace kvlyviewportrelationtest
