// A drawing with its default contents and the modules a dimension rebuild needs (objects,
// entities, I/O and the recompute module), with helpers that add dimensions, set their
// overrides and list what their block holds.
#ifndef KV_RECOMPUTE_DIM_TEST_SUPPORT_H
#define KV_RECOMPUTE_DIM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRecordingHost.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvRecomputeDimBlockModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

class KvRecomputeDimTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {kvdbRecomputeDimBlockModuleName, createRecomputeDimBlockModule},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbIOModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbRecomputeDimBlockModuleName)).get(), nullptr);
    database = newDrawing();
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvSmartPtr<KvDbDatabase> newDrawing() {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    db->createDefaultObjects(0);
    return db;
  }

  KvDbObjectId addToModelSpace(KvDbEntity* entity) {
    const KvDbBlockTableRecordPtr space = KvDbBlockTableRecordPtr::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    entity->applyDatabaseDefaults(database.get());
    if (const auto d = KvSmartPtr<KvDbDimension>::queryFrom(entity))
      d->putDimensionStyle(database->fetchDIMSTYLE());
    return space->addEntity(entity);
  }

  KvDbObjectId addRotated(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& line,
                          double rotation) {
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(p1);
    d->putXLine2Point(p2);
    d->putDimLinePoint(line);
    d->putRotation(rotation);
    return addToModelSpace(d.get());
  }
  KvDbObjectId addAligned(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& line) {
    const KvSmartPtr<KvDbAlignedDimension> d = KvDbAlignedDimension::createInstance();
    d->putXLine1Point(p1);
    d->putXLine2Point(p2);
    d->putDimLinePoint(line);
    return addToModelSpace(d.get());
  }

  // Changes the dimension's effective variables and stores the differences as its overrides.
  static void override(KvDbObjectId dimension, const std::function<void(KvDbDimVarSet&)>& change) {
    const KvSmartPtr<KvDbDimension> d =
        KvDbDimension::cast(dimension.openOrThrow(KvDb::openForWriting).get());
    const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::createInstance();
    d->fetchEffectiveStyle(*record);
    KvDbDimVarSet vars = record->storedDimVars();
    change(vars);
    record->storeDimVars(vars);
    kvdbWriteDimStyleOverrides(d->fetchDimensionStyle(), *d, *record);
  }

  static void rebuild(KvDbObjectId dimension) {
    try {
      KvDbDimension::cast(dimension.openOrThrow(KvDb::openForWriting).get())->recomputeDimBlock(true);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the rebuild raised " << e.fullText().toAnsi();
    }
  }

  // The live entities of the dimension's block, in order.
  static std::vector<KvSmartPtr<KvDbEntity>> blockEntities(KvDbObjectId dimension) {
    const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(dimension.openOrThrow().get());
    std::vector<KvSmartPtr<KvDbEntity>> out;
    const KvDbObjectId blockId = d->fetchDimBlockId();
    if (blockId.isNull()) return out;
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecordPtr::fromObject(blockId.openOrThrow().get());
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id))
      if (!id.objectErased()) out.push_back(KvDbEntity::cast(id.openOrThrow().get()));
    return out;
  }

  KvFakeSystemServices services;
  KvDbRecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
};

#endif  // KV_RECOMPUTE_DIM_TEST_SUPPORT_H
