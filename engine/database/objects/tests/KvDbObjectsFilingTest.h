// What the filing tests of the objects library share: the objects runtime, a drawing with model
// and paper space, and the object's record written and read through the real DWG file stream and
// the ASCII and binary DXF filers.
#ifndef KV_DB_OBJECTS_FILING_TEST_H
#define KV_DB_OBJECTS_FILING_TEST_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbFilerController.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDbTestEntity.h"
#include "KvDwgFileStream.h"
#include "KvDwgStream.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"
#include "KvTestHostAppServices.h"

class KvDbObjectsFilingTest : public KvDbObjectsTestRuntime {
 protected:
  class Controller : public KvDbFilerController {
   public:
    static KvSmartPtr<Controller> create(KvDbDatabase* database, KvDb::DwgVersion version) {
      KvSmartPtr<Controller> c(new KvRxObjectImpl<Controller>(), kvAdopt);
      c->attachDatabase(database, nullptr);
      c->setVersion(version, 0);
      return c;
    }
    void loadObjectAt(int64_t) override {}
    // The file's VBA project section, when the test gives one.
    void readVbaProject(uint32_t count, KvArray<uint8_t>& data) override {
      if (!vbaSection) return KvDbFilerController::readVbaProject(count, data);
      if (count > uint32_t(vbaSection->length())) kvThrowError(eDwgNeedsRecovery);
      data.clear();
      for (uint32_t k = 0; k < count; ++k)
        data.pushBack((*vbaSection)[int32_t(k)]);
    }
    const KvArray<uint8_t>* vbaSection = nullptr;
  };

  void SetUp() override {
    KvDbObjectsTestRuntime::SetUp();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    drawing = std::make_unique<KvDbTestDrawing>(database.get());
  }
  void TearDown() override {
    drawing.reset();
    database = nullptr;
    loadedInto.clear();
    KvDbObjectsTestRuntime::TearDown();
  }

  // What the controllers of readDwgInto deliver as the file's VBA project section; none when null.
  const KvArray<uint8_t>* vbaSection = nullptr;

  // The DWG versions from R13 on and the DXF versions from R13 on.
  static std::vector<KvDb::DwgVersion> dwgVersions() {
    return {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
            KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  }

  // The object's DWG record as a file stream writes it.
  KvArray<uint8_t> writeDwg(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvSmartPtr<Controller> controller = Controller::create(database.get(), version);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }
  // Reads the record into the resident object id (made by the caller).
  void readDwgInto(KvDbObjectId id, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<Controller> controller = Controller::create(database.get(), version);
    controller->vbaSection = vbaSection;
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  // A new object of the class, resident under owner, read from the record.
  KvDbObjectId readDwg(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                       KvDbObjectId owner = KvDbObjectId()) {
    const KvDbObjectId id =
        database->addObject(KvDbObject::cast(c->newInstance().get()).get(), owner);
    readDwgInto(id, bytes, version);
    return id;
  }
  // The record through an in-memory copy stream (filer kind copy): the working form.
  KvDbObjectId copyThroughDwg(KvDbObjectId source, KvRxClass* c,
                              KvDbObjectId owner = KvDbObjectId()) {
    KvArray<uint8_t> bytes;
    {
      KvStaticRxObject<KvDwgStream> out;
      out.attachForWrite(bytes);
      source.openOrThrow()->writeToDwgFiler(out);
      out.finishWrite();
    }
    const KvDbObjectId id =
        database->addObject(KvDbObject::cast(c->newInstance().get()).get(), owner);
    KvStaticRxObject<KvDwgStream> in;
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }

  // The object's DXF record as a file filer writes it, ended by "0 EOF".
  std::string writeDxf(KvDbObjectId id, KvDb::DwgVersion version, bool binary = false) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbDxfFiler> filer = newDxfFiler(binary);
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }
  // The object a loader makes of a DXF record in a new database of its own (the record's handle
  // is taken in the first), its class found by the record's name. A class outside the DWG class
  // map is found only among the drawing's classes: give it as known, as a CLASSES section would.
  KvSmartPtr<KvDbObject> loadDxf(const std::string& text, KvDb::DwgVersion version,
                                 bool binary = false, KvRxClass* known = nullptr) {
    KvSmartPtr<KvDbDatabase> into =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    into->databaseImpl()->hostServices_ = &host;
    loadedInto.push_back(into);
    if (known) into->addObject(KvDbObject::cast(known->newInstance().get()).get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!text.empty()) stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into.get(), nullptr);
    loader->setVersion(version, 0);
    KvSmartPtr<KvDbDxfFiler> filer = newDxfFiler(binary);
    filer->setController(loader.get());
    try {
      return loader->loadDxfObject(*filer);
    } catch (const KvError& e) {
      ADD_FAILURE() << e.fullText().toAnsi();
      throw;
    }
  }
  // Reads a DXF record into the resident object id, as the loader does after the record name;
  // with audit information, as a recovering read does.
  KvResult readDxfInto(KvDbObjectId id, const std::string& text, KvDb::DwgVersion version,
                       KvDbAuditInfo* recovering = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(id);
    if (recovering) loader->setAuditInfo(recovering);
    KvSmartPtr<KvDbDxfFiler> filer = newDxfFiler(false);
    filer->setController(loader.get());
    filer->nextGroupCode();
    KvString name;
    filer->readString(name);
    return id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }

  using Groups = std::vector<std::pair<int, std::string>>;
  // The groups of ASCII DXF text, values trimmed, up to "0 EOF".
  static Groups dxfGroups(const std::string& text) {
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
    while (at < text.size()) {
      const int code = std::stoi(nextLine());
      const std::string value = nextLine();
      if (code == 0 && value == "EOF") break;
      groups.emplace_back(code, value);
    }
    return groups;
  }
  // ASCII DXF text of groups, with a final "0 EOF".
  static std::string dxfText(const Groups& groups) {
    std::string text;
    for (const auto& [code, value] : groups)
      text += std::to_string(code) + "\n" + value + "\n";
    return text + "0\nEOF\n";
  }
  // The groups from the first subclass marker of the name on.
  static Groups subclassGroups(const Groups& groups, const std::string& marker) {
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].first == 100 && groups[i].second == marker)
        return Groups(groups.begin() + long(i), groups.end());
    return {};
  }

  static std::string ascii(const KvString& text) { return text.toAnsi(); }

  static std::string bytesOf(KvStreamBuf& stream) {
    std::string bytes(size_t(stream.size()), '\0');
    stream.moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  static KvSmartPtr<KvDbDxfFiler> newDxfFiler(bool binary) {
    return binary ? KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get())
                  : KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
  }

  KvTestHostAppServices host;
  KvSmartPtr<KvDbDatabase> database;
  std::vector<KvSmartPtr<KvDbDatabase>> loadedInto;
  std::unique_ptr<KvDbTestDrawing> drawing;
};

#endif  // KV_DB_OBJECTS_FILING_TEST_H
