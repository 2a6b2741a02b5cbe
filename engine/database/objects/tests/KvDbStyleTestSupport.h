// A drawing and the real DWG and DXF filers for the material and visual style tests: objects
// are written in a given version and read back into a new object of the same drawing.
#ifndef KV_DB_STYLE_TEST_SUPPORT_H
#define KV_DB_STYLE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <memory>
#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFilerController.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDwgFileStream.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"

// New drawings ask the entities module for their multileader style; this one has none to give.
class KvDbStyleTestEntities : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase*, KvDbAuditInfo*) override {}
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return nullptr; }
  void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
};

class KvDbStyleTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, KvRxStaticModule<KvDbStyleTestEntities>::entry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }

  class Controller : public KvDbFilerController {
   public:
    static KvSmartPtr<Controller> create(KvDbDatabase* database, KvDb::DwgVersion version) {
      KvSmartPtr<Controller> c(new KvRxObjectImpl<Controller>(), kvAdopt);
      c->attachDatabase(database, nullptr);
      c->setVersion(version, 0);
      return c;
    }
    void loadObjectAt(int64_t) override {}
  };

  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    kvdbRegisterDxfFilerClasses();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    try {
      database->createDefaultObjects(0);
    } catch (const KvError& e) {
      FAIL() << "default contents: " << e.resultCode();
    }
  }
  void TearDown() override {
    writer = nullptr;
    loader = nullptr;
    database = nullptr;
    kvdbUnregisterDxfFilerClasses();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxDynamicLinker()->closeModule(KvString(kvdbObjectsModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvDbObjectId add(KvDbObject* object) { return database->addObject(object); }

  // Writes the object through a file stream (file filer) or a plain bit stream (copy filer) of
  // the version and reads it into the object given, which must be in the drawing already.
  template <class Stream>
  void copyDwg(KvDbObjectId source, KvDbObjectId target, KvDb::DwgVersion version) {
    KvSmartPtr<Controller> saver = Controller::create(database.get(), version);
    KvArray<uint8_t> bytes;
    {
      KvStaticRxObject<Stream> out;
      if constexpr (std::is_same_v<Stream, KvDwgFileStream>) {
        out.setController(saver.get());
        out.setCurrentObject(source);
      }
      out.attachForWrite(bytes);
      source.openOrThrow()->writeToDwgFiler(out);
      out.finishWrite();
    }
    KvDbFilerController::clearFilingMarks(database.get());
    KvSmartPtr<Controller> reader = Controller::create(database.get(), version);
    KvStaticRxObject<Stream> in;
    if constexpr (std::is_same_v<Stream, KvDwgFileStream>) {
      in.setController(reader.get());
      in.setCurrentObject(target);
    }
    in.attachArrayForRead(bytes);
    target.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }

  std::string writeDxf(KvDbObjectId id, KvDb::DwgVersion version) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    auto filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    std::string bytes(size_t(stream->size()), '\0');
    stream->moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  KvResult readDxf(KvDbObjectId id, const std::string& text, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(id);
    auto filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    EXPECT_EQ(filer->nextGroupCode(), 0);
    filer->readStringValue();
    const KvResult result = id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
    EXPECT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue().toAnsi(), std::string("EOF"));
    return result;
  }

  // The groups of a written object after its subclass marker, up to the next 0 group: code and
  // value text.
  static std::vector<std::pair<int, std::string>> groupsAfterMarker(const std::string& text,
                                                                    const std::string& marker) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      at = end + 1;
    }
    std::vector<std::pair<int, std::string>> groups;
    size_t i = 0;
    while (i + 1 < lines.size() && !(std::stoi(lines[i]) == 100 && lines[i + 1] == marker))
      i += 2;
    for (i += 2; i + 1 < lines.size() && std::stoi(lines[i]) != 0; i += 2)
      groups.push_back({std::stoi(lines[i]), lines[i + 1]});
    return groups;
  }
  static std::vector<int> codesOf(const std::vector<std::pair<int, std::string>>& groups) {
    std::vector<int> codes;
    for (const auto& g : groups)
      codes.push_back(g.first);
    return codes;
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
};

#endif  // KV_DB_STYLE_TEST_SUPPORT_H
