// The property setters of a proxy entity: each is allowed by one edit flag of the class the
// proxy stands for; without it the setter returns eNotAllowedForThisProxy and the proxy keeps
// what it had.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "KvCmColor.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntity.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyEntity.h"
#include "KvDbSymbolTable.h"
#include "KvProxyClass.h"
#include "KvProxyStuff.h"

namespace kvdbproxyentityedittest {

namespace {

// Stands in for the placeholder of the objects module, which a new drawing makes its default
// plot style of.
class PlotStylePlaceHolder : public KvDbObject {
 public:
  PlotStylePlaceHolder() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override {
    return kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder);
  }
  static KvRxObjectPtr make() { return KvRxObjectPtr(new PlotStylePlaceHolder(), kvAdopt); }
};

class ProxyEntityEdits : public KvDbIOLoadedTest {
 protected:
  void SetUp() override {
    KvDbIOLoadedTest::SetUp();
    if (HasFatalFailure()) return;
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kPlaceHolder, &PlotStylePlaceHolder::make,
                             KvDbObject::staticClass());
    database->createDefaultObjects(0);
    // Named plot styles, so that an allowed plot style edit is not refused for the mode.
    database->databaseImpl()->header_.vars.PSTYLEMODE = false;
    const KvSmartPtr<KvDbSymbolTable> layers = KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->layerTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"WALLS"));
    walls = layers->addRecord(layer.get());
    // The material setter stores any id; the drawing here has no material dictionary.
    material = database->addObject(KvDbObject::cast(PlotStylePlaceHolder::make().get()).get());
  }
  void TearDown() override {
    database = nullptr;
    kvdbUnregisterBuiltinClass(KvDbBuiltinType::kPlaceHolder);
    KvDbIOLoadedTest::TearDown();
  }

  // A proxy in model space standing for a class with the edit flags; with noClass, for a class
  // not known yet.
  KvSmartPtr<KvDbProxyEntity> proxyWithFlags(int32_t flags, bool noClass = false) {
    const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
    if (!noClass) {
      const KvSmartPtr<KvProxyClass> original = KvProxyClass::createInstance();
      KvRxClassDescription d;
      d.name = KvString(u"KvTestEdited");
      d.proxyFlags = flags;
      original->describe(d);
      original->setEntity(true);
      database->addDrawingClass(original.get(), false);
      proxy->proxyData().setOriginalClass(original.get());
    }
    database->addObject(proxy.get());
    return proxy;
  }

  KvDbObjectId walls;
  KvDbObjectId material;
};

// The state of every property a setter below changes, as one text.
std::string propertiesOf(const KvDbProxyEntity& e) {
  return "colour " + std::to_string(e.fetchColorIndex()) + " colourId " +
         e.fetchColorId().handleText().toAnsi() + " layer " + e.fetchLayerName().toAnsi() +
         " linetype " + e.fetchLinetypeName().toAnsi() + " scale " +
         std::to_string(e.fetchLinetypeScale()) + " visibility " +
         std::to_string(e.fetchVisibility()) + " weight " + std::to_string(e.fetchLineWeight()) +
         " plot " + std::to_string(e.fetchPlotStyleNameType()) + " material " +
         e.fetchMaterialId().handleText().toAnsi();
}

}  // namespace

TEST_F(ProxyEntityEdits, EachSetterNeedsTheEditFlagOfItsProperty) {
  KvDbDatabase* db = database.get();
  const KvDbObjectId layer = walls;
  const KvDbObjectId stored = material;
  const struct {
    const char* setter;
    int32_t flag;
    std::function<KvResult(KvDbProxyEntity&)> set;
  } cases[] = {
      {"setColorValue", 0x4,
       [](KvDbProxyEntity& e) {
         KvCmColor c;
         c.setIndexColor(3);
         return e.setColorValue(c);
       }},
      {"putColorIndex", 0x4, [](KvDbProxyEntity& e) { return e.putColorIndex(5); }},
      {"putLayerId", 0x8, [layer](KvDbProxyEntity& e) { return e.putLayerId(layer); }},
      {"setLayerByName", 0x8,
       [](KvDbProxyEntity& e) { return e.setLayerByName(KvString(u"WALLS")); }},
      {"putLinetypeId", 0x10,
       [db](KvDbProxyEntity& e) { return e.putLinetypeId(db->continuousLinetypeId()); }},
      {"putLinetypeByName", 0x10,
       [](KvDbProxyEntity& e) { return e.putLinetypeByName(KvString(u"Continuous")); }},
      {"putLinetypeScale", 0x20, [](KvDbProxyEntity& e) { return e.putLinetypeScale(2.5); }},
      {"putVisibility", 0x40, [](KvDbProxyEntity& e) { return e.putVisibility(1); }},
      {"putLineWeight", 0x100, [](KvDbProxyEntity& e) { return e.putLineWeight(50); }},
      {"assignPlotStyleName", 0x200,
       [](KvDbProxyEntity& e) { return e.assignPlotStyleName(1, KvDbObjectId()); }},
      {"putMaterialId", 0x800,
       [stored](KvDbProxyEntity& e) { return e.putMaterialId(stored); }},
  };
  // Every flag but the setter's own, only its own, and a class not known yet (no flags at all).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setter);
    const KvSmartPtr<KvDbProxyEntity> refused = proxyWithFlags(0xFFFF & ~c.flag);
    const std::string before = propertiesOf(*refused);
    EXPECT_EQ(c.set(*refused), eNotAllowedForThisProxy);
    EXPECT_EQ(propertiesOf(*refused), before);

    const KvSmartPtr<KvDbProxyEntity> unknown = proxyWithFlags(0, true);
    const std::string unknownBefore = propertiesOf(*unknown);
    EXPECT_EQ(c.set(*unknown), eNotAllowedForThisProxy);
    EXPECT_EQ(propertiesOf(*unknown), unknownBefore);

    const KvSmartPtr<KvDbProxyEntity> allowed = proxyWithFlags(c.flag);
    EXPECT_EQ(c.set(*allowed), eOk);
    EXPECT_NE(propertiesOf(*allowed), before);
  }
}

}  // namespace kvdbproxyentityedittest
