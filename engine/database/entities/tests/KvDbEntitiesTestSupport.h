// The runtime for the entities library's tests: the entities module loaded (which loads the
// database core module), the DXF filer classes registered, a drawing with layers and linetypes,
// and the DWG and DXF filers through which the entities are written and read back.
#ifndef KV_DB_ENTITIES_TEST_SUPPORT_H
#define KV_DB_ENTITIES_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdarg>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbFilerController.h"
#include "KvDbSequenceEnd.h"
#include "KvDbTestEntity.h"
#include "KvDwgFileStream.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

class KvEntitiesTestHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  void reportLeftOut(const KvString& className, int32_t count, const KvString& text) override {
    leftOut.push_back(std::to_string(count) + " " + className.toAnsi());
    KvTestHostAppServices::reportLeftOut(className, count, text);
  }
  // While set, every message of the table comes back as its number ("#718"), so that a test
  // sees which message a text was taken from.
  KvString formatMessageTextV(int32_t code, va_list* args) override {
    if (!numberedMessages) return KvTestHostAppServices::formatMessageTextV(code, args);
    KvString text;
    text.setFormatted(u"#%d", int(code));
    return text;
  }
  std::vector<std::string> warnings;
  // What reportLeftOut was told, "3 MULTILEADER" a call.
  std::vector<std::string> leftOut;
  bool numberedMessages = false;
};

// A controller that loads nothing on demand.
class KvEntitiesTestController : public KvDbFilerController {
 public:
  static KvSmartPtr<KvEntitiesTestController> create() {
    return KvSmartPtr<KvEntitiesTestController>(new KvRxObjectImpl<KvEntitiesTestController>(),
                                                kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
};

// A loader whose object pass runs the step given to it: what an object does while a load reads
// the drawing's objects.
class KvEntitiesStepLoader : public KvDbFilerController {
 public:
  static KvSmartPtr<KvEntitiesStepLoader> create() {
    return KvSmartPtr<KvEntitiesStepLoader>(new KvRxObjectImpl<KvEntitiesStepLoader>(), kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
  void loadObjects() override {
    if (step) step();
  }
  std::function<void()> step;
  // Runs the step inside a load of the database's objects, or directly without one.
  static void run(KvDbDatabase* database, bool loading, const std::function<void()>& step) {
    if (!loading) return step();
    const KvSmartPtr<KvEntitiesStepLoader> loader = create();
    loader->step = step;
    loader->attachDatabase(database, nullptr);
    kvdbCompleteLoading(database);
  }
};

enum class KvTestFormat { kDwg, kAsciiDxf, kBinaryDxf };

class KvDbEntitiesTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };

  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    // Polylines and block references close their lists with SEQEND, whose class the objects
    // module registers in the program.
    if (!KvDbSequenceEnd::staticClass()) {
      KvDbSequenceEnd::registerClass();
      ownsSequenceEnd_ = true;
    }
    kvdbRegisterDxfFilerClasses();
    database = newDatabase();
    drawing = std::make_unique<KvDbTestDrawing>(database.get());
  }
  void TearDown() override {
    drawing.reset();
    database = nullptr;
    kvdbUnregisterDxfFilerClasses();
    if (ownsSequenceEnd_) KvDbSequenceEnd::unregisterClass();
    ownsSequenceEnd_ = false;
    kvrxDynamicLinker()->closeModule(KvString(kvdbEntitiesModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    return db;
  }

  // The entity made resident in model space of the drawing.
  KvDbObjectId add(KvDbEntity* entity) { return database->addObject(entity, drawing->modelSpace); }

  // What a save for the version writes in the object's place, the object open for reading as
  // the save has it; null where the object itself is written.
  KvSmartPtr<KvDbObject> replacementFor(KvDbObjectId id, KvDb::DwgVersion version) {
    KvSmartPtr<KvDbObject> replacement;
    KvDbObjectId replacementId;
    bool keep = true;
    id.openOrThrow()->replacementForSave(version, 0, replacement, replacementId, keep);
    return replacement;
  }

  // The object's DWG record (its fields and extended data) as a file stream writes it.
  KvArray<uint8_t> writeDwg(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }
  // A new object of the class read from the record into the drawing.
  KvDbObjectId readDwg(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    const KvDbObjectId id =
        database->addObject(KvDbObject::cast(c->newInstance().get()).get(), drawing->modelSpace);
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }

  // The object's DXF record as a file filer writes it, ended by "0 EOF". What the writer counted
  // as left out (the save would report it) is kept in leftOutByLastWrite.
  std::string writeDxf(KvDbObjectId id, KvDb::DwgVersion version, bool binary = false) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbDxfFiler> filer =
        binary ? KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get())
               : KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    leftOutByLastWrite.clear();
    for (const KvDbDxfWriter::LeftOut& entry : writer->leftOut())
      leftOutByLastWrite.push_back(std::string(entry.recordName.toAnsi()) + " (" +
                                   std::string(entry.reason.toAnsi()) + ") " +
                                   std::to_string(entry.count));
    return bytesOf(*stream);
  }
  std::vector<std::string> leftOutByLastWrite;
  // The object a loader makes of a DXF record (its class found by the record's name) in the
  // database, with the audit information when given.
  KvSmartPtr<KvDbObject> loadDxf(KvDbDatabase* into, const std::string& text,
                                 KvDb::DwgVersion version, bool binary = false,
                                 KvDbAuditInfo* audit = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!text.empty()) stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into, nullptr);
    loader->setVersion(version, 0);
    loader->setAuditInfo(audit);
    KvSmartPtr<KvDbDxfFiler> filer =
        binary ? KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get())
               : KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
    filer->setController(loader.get());
    return loader->loadDxfObject(*filer);
  }

  // Sets the stream to read the object's record and reads the common entity fields (into a
  // scratch entity), so that the stream stands at the class's own fields.
  void skipCommonFields(KvDwgFileStream& in, KvDbObjectId id, const KvArray<uint8_t>& bytes,
                        KvDb::DwgVersion version, KvEntitiesTestController* controller) {
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    in.setController(controller);
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    const KvDbObjectId scratch = add(KvDbTestEntity::create().get());
    scratch.openOrThrow(KvDb::openForWriting)->readDwgFields(in);
  }

  using Groups = std::vector<std::pair<int, std::string>>;
  // The groups of ASCII DXF text, values trimmed; from the first group with the code and value
  // of from on, when given, up to "0 EOF".
  static Groups dxfGroups(const std::string& text, int fromCode = -1,
                          const std::string& fromValue = std::string()) {
    Groups groups;
    size_t at = 0;
    auto nextLine = [&] {
      const size_t end = text.find('\n', at);
      std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      line.erase(0, line.find_first_not_of(' '));
      while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
      return line;
    };
    bool started = fromCode < 0;
    while (at < text.size()) {
      const int code = std::stoi(nextLine());
      const std::string value = nextLine();
      if (code == 0 && value == "EOF") break;
      if (code == fromCode && value == fromValue) started = true;
      if (started) groups.emplace_back(code, value);
    }
    return groups;
  }
  // The value of the first group of the code, empty when there is none.
  static std::string groupValue(const Groups& groups, int code) {
    for (const auto& g : groups)
      if (g.first == code) return g.second;
    return std::string();
  }
  static bool hasGroup(const Groups& groups, int code) {
    for (const auto& g : groups)
      if (g.first == code) return true;
    return false;
  }

  static std::string bytesOf(KvStreamBuf& stream) {
    std::string bytes(size_t(stream.size()), '\0');
    stream.moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  KvFakeSystemServices services;
  KvEntitiesTestHost host;
  KvSmartPtr<KvDbDatabase> database;
  std::unique_ptr<KvDbTestDrawing> drawing;
  bool ownsSequenceEnd_ = false;
};

#endif  // KV_DB_ENTITIES_TEST_SUPPORT_H
