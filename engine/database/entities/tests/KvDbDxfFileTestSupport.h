#ifndef KV_DB_DXF_FILE_TEST_SUPPORT_H
#define KV_DB_DXF_FILE_TEST_SUPPORT_H

// A fixture for whole DXF files: the objects and entities modules with the DXF filer classes,
// new drawings that answer to a host keeping its warnings, and saving and loading through the
// writer and loader in ASCII or binary form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbObjectsModule.h"
#include "KvDbRecordingHost.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

class KvDbDxfFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        kvdbStartEntitiesTestRuntime(&services, {kvdbObjectsModuleName, kvdbEntitiesModuleName}));
    kvdbRegisterDxfFilerClasses();
  }
  void TearDown() override {
    lastQueue.clear();
    kvdbUnregisterDxfFilerClasses();
    kvdbStopEntitiesTestRuntime();
  }

  KvSmartPtr<KvDbDatabase> emptyDatabase() {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    return db;
  }

  static KvSmartPtr<KvDbDxfFiler> newFiler(bool binary) {
    if (binary) return KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get());
    return KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
  }
  static std::string bytesOf(KvStreamBuf& stream) {
    std::string bytes(size_t(stream.size()), '\0');
    stream.moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  // The drawing as a DXF file of the version; the objects the writer queued stay in lastQueue.
  std::string save(KvDbDatabase* db, KvDb::DwgVersion version, bool binary) {
    db->databaseImpl()->fileVersion_ = version;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    writer->setStream(stream.get());
    writer->setFiler(filer.get());
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->writeSentinel();
    writer->writeFile(db);
    lastQueue = writer->objectQueue();
    return bytesOf(*stream);
  }

  // A new drawing read from the bytes of a DXF file.
  KvSmartPtr<KvDbDatabase> load(const std::string& bytes, bool binary) {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    loader->setStream(stream.get());
    loader->setFiler(filer.get());
    loader->attachDatabase(db.get(), nullptr);
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->startReading();
    loader->loadDrawing();
    return db;
  }

  KvFakeSystemServices services;
  KvDbRecordingHost host;
  std::vector<KvDbObjectId> lastQueue;
};

#endif  // KV_DB_DXF_FILE_TEST_SUPPORT_H
