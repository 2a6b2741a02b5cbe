#ifndef KV_DB_ENGINE_TEST_H
#define KV_DB_ENGINE_TEST_H

// A test with the whole engine: the runtime and the core, objects, entities, I/O and root modules
// started for each test, and new drawings that answer to the test's host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRecordingHost.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestPaths.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

// Calls fn(id) for each entity of model space, in its order. Bounded by the drawing's objects:
// a broken chain cannot loop.
template <class Fn>
void forEachModelSpaceEntity(KvDbDatabase* drawing, Fn&& fn) {
  const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      drawing->modelSpaceBlockId().openOrThrow().get());
  const uint64_t bound = uint64_t(drawing->handleTreeCount()) + 1;
  KvDbObjectId id = space->nextEntityId(KvDbObjectId());
  for (uint64_t n = 0; !id.isNull() && n < bound; ++n, id = space->nextEntityId(id))
    fn(id);
}

// The live entities of model space that are of class T, in their order.
template <class T>
std::vector<KvDbObjectId> modelSpaceEntitiesOf(KvDbDatabase* drawing) {
  std::vector<KvDbObjectId> found;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (!id.objectErased() && T::query(id.openOrThrow().get())) found.push_back(id);
  });
  return found;
}

template <class Host = KvTestHostAppServices>
class KvDbEngineTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };

  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // The object of the id opened in the mode, as T; null when it is of another class.
  template <class T>
  static KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
  }

  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> drawing =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    drawing->databaseImpl()->hostServices_ = &host;
    return drawing;
  }

  // The drawing written to a new memory stream, left at its start; null, with the failure
  // recorded, when the save fails.
  static KvSmartPtr<KvMemoryStream> saveDrawing(KvDbDatabase* drawing, int32_t fileType,
                                                KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    try {
      drawing->saveToStream(stream.get(), fileType, version, false, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return KvSmartPtr<KvMemoryStream>();
    }
    stream->moveTo(0, KvStreamBuf::kBegin);
    return stream;
  }
  // The bytes of a stream, which is left at its start.
  static std::string contentsOf(KvMemoryStream* stream) {
    std::string bytes(size_t(stream->size()), '\0');
    stream->moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return bytes;
  }
  // An ASCII DXF text with its CR LF line ends made LF. The library's find and append do the
  // scan: erasing character by character in the test's unoptimized code cost seconds per suite.
  static std::string withoutCarriageReturns(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\r', at), text.size());
      plain.append(text, at, end - at);
      at = end + 1;
    }
    return plain;
  }
  // The drawing saved as a file of the type and version: the fixture a test hands to the
  // converter. False, with the failure recorded, when the save or the write fails.
  static bool saveDrawingFile(KvDbDatabase* drawing, const std::string& path, int32_t fileType,
                              KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing, fileType, version);
    if (!stream) return false;
    const std::string bytes = contentsOf(stream.get());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (out.good()) return true;
    ADD_FAILURE() << "cannot write " << path;
    return false;
  }
  // A new drawing read from the stream; null, with the failure recorded, when reading fails.
  KvSmartPtr<KvDbDatabase> loadDrawing(KvMemoryStream* stream) {
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    try {
      loaded->loadFromStream(stream, false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the load failed: " << e.fullText().toAnsi();
      return KvSmartPtr<KvDbDatabase>();
    }
    return loaded;
  }
  // The drawing saved as the type and version and read back, with an audit that fixes nothing
  // required to find nothing; null, with the failure recorded, when the save or the read fails.
  KvSmartPtr<KvDbDatabase> readBackAudited(KvDbDatabase* drawing, int32_t fileType,
                                           KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> saved = saveDrawing(drawing, fileType, version);
    if (!saved) return KvSmartPtr<KvDbDatabase>();
    KvSmartPtr<KvDbDatabase> loaded = loadDrawing(saved.get());
    if (!loaded) return loaded;
    KvDbRecordingAudit audit;
    audit.setFixErrors(false);
    loaded->runAudit(&audit);
    EXPECT_EQ(audit.numErrors(), 0) << ::testing::PrintToString(audit.errors);
    return loaded;
  }
  // A new drawing read from the file as loadDrawing reads a stream; null, with the failure
  // recorded, when reading fails.
  KvSmartPtr<KvDbDatabase> loadDrawingFile(const std::string& path) {
    const std::vector<uint8_t> bytes = readWholeFile(path);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return loadDrawing(stream.get());
  }

  KvFakeSystemServices services;
  Host host;
};

// An engine test whose `database` is a new drawing with the standard contents.
template <class Host = KvTestHostAppServices>
class KvDbDrawingEngineTest : public KvDbEngineTest<Host> {
 protected:
  void SetUp() override {
    KvDbEngineTest<Host>::SetUp();
    database = this->newDatabase();
    database->createDefaultObjects(0);
  }
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest<Host>::TearDown();
  }

  KvSmartPtr<KvDbDatabase> database;
};

#endif  // KV_DB_ENGINE_TEST_H
