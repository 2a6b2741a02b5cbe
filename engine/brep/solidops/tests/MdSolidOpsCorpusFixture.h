// The drawings of the development corpus read into databases with the modeller geometry module
// loaded, for the suites that take the drawings' solids to the modeller and back.
#ifndef MD_SOLID_OPS_CORPUS_FIXTURE_H
#define MD_SOLID_OPS_CORPUS_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometryModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestPaths.h"

namespace mdsolidopscorpus {

inline const KvRxStaticModuleRecord kCorpusModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

// Beside the project, found from the probe script CTest names; a missing folder skips the suites.
inline std::filesystem::path corpusRoot() {
  return std::filesystem::path(kvDxfProbePath()).parent_path() / ".." / ".." / "shared" /
         "corpus-dev";
}

// The drawings of its dwg/ and dxf/ folders up to 20 MB, each folder in name order.
inline std::vector<std::filesystem::path> corpusDrawings(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> drawings;
  for (const char* folder : {"dwg", "dxf"}) {
    if (!std::filesystem::is_directory(root / folder)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder))
      if (entry.file_size() <= 20'000'000) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    drawings.insert(drawings.end(), files.begin(), files.end());
  }
  return drawings;
}

class CorpusFixture : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kCorpusModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    // The modeller geometry module loads the modeller module, whose attribute classes the
    // drawing setter makes.
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName,
                               kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return db;
  }
  static std::vector<KvSmartPtr<KvDbEntity>> modelSpaceOf(KvDbDatabase* db) {
    std::vector<KvSmartPtr<KvDbEntity>> found;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          found.push_back(e);
      id = space->nextEntityId(id);
    }
    return found;
  }

  // The drawing and its model space's entities; false when the reader refuses the drawing,
  // which is the reader suites' finding, not these suites'.
  bool readModelSpace(const std::filesystem::path& path, KvSmartPtr<KvDbDatabase>& db,
                      std::vector<KvSmartPtr<KvDbEntity>>& entities) {
    try {
      db = read(path);
      entities = modelSpaceOf(db.get());
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

}  // namespace mdsolidopscorpus

#endif  // MD_SOLID_OPS_CORPUS_FIXTURE_H
