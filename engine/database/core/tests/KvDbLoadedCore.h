#ifndef KV_DB_LOADED_CORE_H
#define KV_DB_LOADED_CORE_H

// A fixture that runs the runtime with the database core module loaded (so the built-in classes
// of the DWG class map exist) and one empty database.

#include <gtest/gtest.h>

#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbTestObjects.h"
#include "KvDbUndoFiler.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"

class KvDbLoadedCore : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {nullptr, nullptr},
  };

  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  // A new dictionary made resident and closed again.
  KvDbObjectId addDictionary(KvDbObjectId owner = KvDbObjectId()) {
    KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    return database->addObject(d.get(), owner);
  }
  static KvSmartPtr<KvDbTestObject> openTest(KvDbObjectId id, KvDb::OpenMode mode) {
    KvSmartPtr<KvDbObject> o = id.openOrThrow(mode);
    return KvSmartPtr<KvDbTestObject>(static_cast<KvDbTestObject*>(o.get()));
  }
  static KvDbDictionaryPtr openDictionary(KvDbObjectId id, KvDb::OpenMode mode) {
    return KvDbDictionary::cast(id.openOrThrow(mode).get());
  }
  // Stores a new test object under the key of a closed dictionary.
  static KvDbObjectId storeNew(KvDbObjectId dictionary, const KvString& key) {
    KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
    return openDictionary(dictionary, KvDb::openForWriting)->store(key, o.get());
  }

  // The operands of the undo records of one class tag, in the order they were written.
  std::vector<std::vector<KvDbUndoFiler::Value>> recordsTagged(const KvRxClass* tag) const {
    std::vector<std::vector<KvDbUndoFiler::Value>> found;
    const KvDbUndoFiler* filer = database->databaseImpl()->undoFiler_.get();
    for (size_t i = 0; filer && i < filer->recordCount(); ++i) {
      const KvDbUndoFiler::Record& r = filer->record(i);
      if (r.data.empty() || std::get_if<const KvRxClass*>(&r.data[0]) == nullptr) continue;
      if (std::get<const KvRxClass*>(r.data[0]) != tag) continue;
      found.emplace_back(r.data.begin() + 1, r.data.end());
    }
    return found;
  }

  KvFakeSystemServices services;
  Log log;
  KvSmartPtr<KvDbDatabase> database;
};

#endif  // KV_DB_LOADED_CORE_H
