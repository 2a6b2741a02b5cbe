#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLayoutEntityClasses.h"
#include "KvDbLine.h"
#include "KvDbSolid.h"
#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvTestSupport.h"

namespace kvdbentitiesmoduletest {

namespace {

using EntitiesModule = KvDbEntitiesTest;

KvRxClass* classNamed(const char16_t* name) {
  return static_cast<KvRxClass*>(kvrxClassDictionary()->lookup(KvString(name)).get());
}

KvDbEntitiesModuleImpl* loadedModule() {
  return static_cast<KvDbEntitiesModuleImpl*>(
      kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get());
}

TEST_F(EntitiesModule, RegistersTheBasicEntitiesUnderTheirDwgNumbers) {
  const struct {
    const char16_t* className;
    const char16_t* dxfName;
    uint16_t number;
  } kCases[] = {
      {u"AcDbArc", u"ARC", 17},     {u"AcDbCircle", u"CIRCLE", 18},   {u"AcDbLine", u"LINE", 19},
      {u"AcDbPoint", u"POINT", 27}, {u"AcDbFace", u"3DFACE", 28},     {u"AcDbSolid", u"SOLID", 31},
      {u"AcDbTrace", u"TRACE", 32}, {u"AcDbEllipse", u"ELLIPSE", 35},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.className).toAnsi());
    KvRxClass* registered = classNamed(c.className);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered, kvdbBuiltinClass(c.number));
    EXPECT_EQ(registered->dxfClassName(), KvString(c.dxfName));
    EXPECT_EQ(registered->classVersion(), 19);
    EXPECT_EQ(registered->customBits(), 387u);
    const KvRxObjectPtr made = registered->newInstance();
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(made->dynamicClass(), registered);
  }
  KvRxClass* curve = classNamed(u"AcDbCurve");
  ASSERT_NE(curve, nullptr);
  for (uint16_t n : {19})
    EXPECT_EQ(kvdbBuiltinClass(n)->parentClass(), curve);
  EXPECT_EQ(curve->newInstance().get(), nullptr);
}

TEST_F(EntitiesModule, RegistersTheEntitiesLayoutsHoldInTheirOldOrder) {
  const struct {
    const char16_t* className;
    const char16_t* dxfName;
    uint16_t number;  // 0: not a built-in class
  } kCases[] = {
      {u"AcDbViewport", u"VIEWPORT", 34},
      {u"AcDbFrame", u"", 0},
      {u"AcDbOleFrame", u"OLEFRAME", 43},
      {u"AcDbOle2Frame", u"OLE2FRAME", 74},
  };
  // The class dictionary's id order is the order of registration; the DXF loader takes a
  // record's class by it when two classes share a DXF name.
  std::vector<KvString> order;
  const KvRxDictionaryIteratorPtr it =
      kvrxClassDictionary()->createIterator(KvRxDictionary::kIdOrder);
  for (; !it->finished(); it->advance())
    order.push_back(it->currentKey());
  ptrdiff_t previous = -1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.className).toAnsi());
    KvRxClass* registered = classNamed(c.className);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->dxfClassName(), KvString(c.dxfName));
    if (c.number != 0) {
      EXPECT_EQ(registered, kvdbBuiltinClass(c.number));
    }
    const auto at = std::find(order.begin(), order.end(), KvString(c.className));
    ASSERT_NE(at, order.end());
    EXPECT_GT(at - order.begin(), previous);
    previous = at - order.begin();
  }
  EXPECT_EQ(kvdbLayoutEntityClasses().size(), 6u);
}

TEST_F(EntitiesModule, NoDxfNameLeadsVertexRecordsToTheDimensionBase) {
  KvRxClass* dimension = kvdbBuiltinClass(KvDbBuiltinType::kDimension);
  ASSERT_NE(dimension, nullptr);
  EXPECT_EQ(dimension->className(), KvString(u"AcDbDimension"));
  EXPECT_NE(dimension->dxfClassName(), KvString(u"VERTEX"));
  for (uint16_t n = 1; n < KvDbDwgClassMap::kEntryCount; ++n) {
    const KvRxClass* c = kvdbBuiltinClass(n);
    if (c && c->dxfClassName() == KvString(u"VERTEX")) {
      EXPECT_NE(c, dimension) << n;
    }
  }
  EXPECT_EQ(eNotApplicable, errorRaisedBy([&] { dimension->newInstance(); }));
  EXPECT_EQ(eNotApplicable,
            errorRaisedBy([&] { kvdbBuiltinClass(KvDbBuiltinType::kVertex)->newInstance(); }));
}

TEST_F(EntitiesModule, KeepsTheRegistrationValuesOfTheOtherClassesAsData) {
  const struct {
    const char16_t* className;
    const char16_t* dxfName;
    const char16_t* application;
    uint16_t version, maintenance;
    uint32_t proxyFlags, customFlags;
  } kCases[] = {
      {u"AcDbMLeader", u"MULTILEADER", u"ACDB_MLEADER_CLASS", 27, 25, 1025, 387},
      {u"AcDbMLeaderStyle", u"MLEADERSTYLE", u"ACDB_MLEADERSTYLE_CLASS", 27, 25, 4095, 384},
      {u"AcDbPdfReference", u"PDFREFERENCE", u"ObjectDBX Classes", 26, 0, 1153, 384},
      {u"AcDbDwfReference", u"DWFREFERENCE", u"ObjectDBX Classes", 26, 0, 1153, 387},
      {u"AcDbNavisworksModel", u"Coordination Model", u"ObjectDBX Classes", 31, 105, 1, 387},
      {u"vlo_VL", u"VLO-VL", u"VL|AutoLISP based application", 22, 42, 129, 384},
      {u"AcDbLinkedData", u"", u"", 27, 25, 1152, 384},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.className).toAnsi());
    const KvDbEntitiesClassRow* row = kvdbEntitiesClassRow(KvString(c.className));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(KvString(row->dxfName), KvString(c.dxfName));
    EXPECT_EQ(KvString(row->applicationName), KvString(c.application));
    EXPECT_EQ(row->dwgVersion, c.version);
    EXPECT_EQ(row->maintenanceVersion, c.maintenance);
    EXPECT_EQ(row->proxyFlags, c.proxyFlags);
    EXPECT_EQ(row->customFlags, c.customFlags);
  }
  // Load order, and one row per class.
  const auto rows = kvdbEntitiesClassRows();
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LT(rows[i - 1].step, rows[i].step);
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(KvString(rows[i].className), KvString(rows[j].className));
  }
  const KvString dimAssoc(kvdbEntitiesClassRow(KvString(u"AcDbDimAssoc"))->applicationName);
  EXPECT_EQ(dimAssoc.charAt(0), u'"');
  EXPECT_EQ(dimAssoc.charAt(dimAssoc.length() - 1), u'"');
  EXPECT_EQ(kvdbEntitiesClassRow(KvString(u"AcDbLine")), nullptr);
}

TEST_F(EntitiesModule, LoadingTwiceFailsAtTheCurveBase) {
  KvDbEntitiesModuleImpl* module = loadedModule();
  ASSERT_NE(module, nullptr);
  KvRxClass* curve = classNamed(u"AcDbCurve");
  EXPECT_EQ(eExtendedError, errorRaisedBy([&] { module->onLoad(); }));
  // The failed load took nothing away from the first.
  EXPECT_EQ(classNamed(u"AcDbCurve"), curve);
  EXPECT_NE(kvdbBuiltinClass(KvDbBuiltinType::kLine), nullptr);
}

TEST_F(EntitiesModule, UnloadRemovesEveryClassTheLoadAdded) {
  const char16_t* kAdded[] = {u"AcDbCurve",    u"KvDbCurvePE",  u"AcDbVertex",
                              u"AcDbDimension", u"AcDbLine",    u"AcDbArc",
                              u"AcDbCircle",   u"AcDbPoint",    u"AcDbFace",
                              u"AcDbSolid",    u"AcDbTrace",    u"KvDbDatabaseCollection",
                              u"AcDbViewport", u"AcDbFrame",    u"AcDbOleFrame",
                              u"AcDbOle2Frame"};
  for (const char16_t* name : kAdded)
    EXPECT_NE(classNamed(name), nullptr);
  // The test's drawing holds no entity; the core stays loaded while the database lives.
  const KvSmartPtr<KvRxModule> core = kvrxLoadModuleByName(KvString(kvdbCoreModuleName));
  loadedModule()->onUnload();
  for (const char16_t* name : kAdded)
    EXPECT_EQ(classNamed(name), nullptr) << KvString(name).toAnsi();
  for (uint16_t n : {17, 18, 19, 27, 28, 31, 32, 34, 35, 43, 74, 85, 86})
    EXPECT_EQ(kvdbBuiltinClass(n), nullptr);
  EXPECT_EQ(eNotInitializedYet, errorRaisedBy([&] { loadedModule()->onUnload(); }));
  try {
    KvDbCircle::createInstance();
    ADD_FAILURE() << "created without its class";
  } catch (const KvError& e) {
    EXPECT_EQ(e.description(), KvString(u"KvDbKvDbCircleis not loaded"));
  }
  loadedModule()->onLoad();
  EXPECT_NE(classNamed(u"AcDbLine"), nullptr);
}

// The load publishes the field engine and the collection of open databases in the root
// dictionary, and the unload takes both away again.
TEST_F(EntitiesModule, PublishesItsServicesInTheRootDictionaryWhileLoaded) {
  const struct {
    const char16_t* key;
    const char16_t* className;
  } kServices[] = {{u"FieldEngine", u"KvFdFieldEngine"},
                   {u"KvDbDatabaseCollection", u"KvDbDatabaseCollection"}};
  for (const auto& c : kServices) {
    SCOPED_TRACE(KvString(c.key).toAnsi());
    const KvRxObjectPtr service = kvrxRootDictionary()->lookup(KvString(c.key));
    ASSERT_NE(service.get(), nullptr);
    EXPECT_TRUE(service->isKindOf(classNamed(c.className)));
  }
  const KvSmartPtr<KvRxModule> core = kvrxLoadModuleByName(KvString(kvdbCoreModuleName));
  loadedModule()->onUnload();
  for (const auto& c : kServices)
    EXPECT_EQ(kvrxRootDictionary()->lookup(KvString(c.key)).get(), nullptr)
        << KvString(c.key).toAnsi();
  loadedModule()->onLoad();
}

TEST_F(EntitiesModule, CreatesLinesAndAuditInformation) {
  const KvSmartPtr<KvDbLine> line =
      loadedModule()->createLine(KvGePoint3d(1, 2, 3), KvGePoint3d(1, 2, 3));
  ASSERT_NE(line.get(), nullptr);
  EXPECT_EQ(line->fetchStartPoint(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(1, 2, 3));
  const std::unique_ptr<KvAuditInfo> info(loadedModule()->newAuditInfo());
  EXPECT_NE(info.get(), nullptr);
}

TEST_F(EntitiesModule, ExplodeToEntitiesAppendsThePartsAndLeavesTheDrawingAlone) {
  using Corners = std::vector<KvGePoint3d>;
  const Corners square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const struct {
    const char* name;
    Corners corners;
    double thickness;
    std::vector<std::string> parts;
  } kCases[] = {
      {"flat square", square, 0, {"AcDbFace"}},
      {"flat triangle", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0, {"AcDbFace"}},
      // Seen along its normal the extruded solid fills its bottom before its whole shell.
      {"extruded square", square, 2, {"AcDbFace", "AcDbPolyFaceMesh"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbSolid> made = KvDbSolid::createInstance();
    for (int i = 0; i < 4; ++i)
      made->putPointAt(i, c.corners[size_t(i)]);
    made->putThickness(c.thickness);
    const KvDbObjectId id = add(made.get());
    const KvSmartPtr<KvDbSolid> solid = KvDbSolid::cast(id.openOrThrow().get());
    const KvDbHandle seed = database->fetchHANDSEED();
    // What the caller held before stays first.
    KvArray<KvSmartPtr<KvDbObject>> pieces;
    const KvSmartPtr<KvDbLine> held = KvDbLine::createInstance();
    pieces.append(KvSmartPtr<KvDbObject>(held.get()));
    ASSERT_EQ(loadedModule()->explodeToEntities(solid.get(), pieces), eOk);
    std::vector<std::string> parts;
    for (int32_t i = 1; i < pieces.length(); ++i) {
      parts.push_back(pieces[i]->dynamicClass()->className().toAnsi());
      EXPECT_TRUE(pieces[i]->id().isNull()) << i;
    }
    EXPECT_EQ(pieces[0].get(), held.get());
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(database->fetchHANDSEED(), seed);
  }
}

}  // namespace

}  // namespace kvdbentitiesmoduletest
