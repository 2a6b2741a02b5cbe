// What the tests of recovering DWG reads share: the audit information that records what a
// recovery reports, and the sections of a paged file of any paged version, written by the test
// through the object stream of that version as the formats keep them.
#ifndef KV_DWG_RECOVER_TEST_SUPPORT_H
#define KV_DWG_RECOVER_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../engine/database/io/dwg/tests/KvDwgR18TestContainer.h"
#include "../../engine/database/io/dwg/tests/KvDwgR21TestDrawing.h"
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbEngineTest.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectImpl.h"
#include "KvDbXDataApplications.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileStream.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvHandleTree.h"
#include "KvTestPaths.h"
#include "KvqProgramRun.h"

namespace kvdwgrecovertest {

namespace fmt = KvDwgFileFormat;
using KvDwgR18Test::Bytes;

// What the recovery and the audit after it report, as "value / default" lines and info lines.
class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString&,
                      const KvString& defaultValue) override {
    errors.push_back(std::string(value.toAnsi()) + " / " + defaultValue.toAnsi());
  }
  void printInfo(const KvString& text) override { infos.push_back(text.toAnsi()); }
  bool reported(const std::string& line) const {
    return std::find(errors.begin(), errors.end(), line) != errors.end();
  }
  bool told(const std::string& line) const {
    return std::find(infos.begin(), infos.end(), line) != infos.end();
  }
  std::string all() const {
    std::string text;
    for (const std::string& e : errors)
      text += "  error: " + e + "\n";
    for (const std::string& i : infos)
      text += "  info: " + i + "\n";
    return text;
  }
  std::vector<std::string> errors;
  std::vector<std::string> infos;
};

// Whether a lost class list takes the records of the class: those numbered through the list past
// the classes that every file of Release 2000 and later lists first.
inline bool numberedThroughTheClassList(const KvDbObject* object) {
  const KvRxClass* c = object->dynamicClass();
  const KvDbDwgClassMap* map = kvdbDwgClassMap();
  if (!c || !map || map->isDirectNumberClass(c)) return false;
  const KvString name = c->className();
  for (const char16_t* leading : KvDbDwgTypeNumbers::kLeadingClassNames)
    if (name == KvString(leading)) return false;
  return true;
}

// The objects of `made` that a lost class list takes: those numbered through it, and the layers
// whose material is one of them (the recovery gives them another).
inline std::set<uint64_t> takenWithTheClassList(const std::map<std::string, KvDbObjectId>& made) {
  std::set<uint64_t> taken;
  for (const auto& [name, id] : made) {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    if (numberedThroughTheClassList(object.get())) taken.insert(id.handle().value());
    if (const auto layer = KvSmartPtr<KvDbLayerTableRecord>::queryFrom(object.get()))
      if (const KvSmartPtr<KvDbObject> material = layer->fetchMaterialId().open())
        if (numberedThroughTheClassList(material.get())) taken.insert(id.handle().value());
  }
  return taken;
}

// The objects of a loaded drawing that open, by handle, with their class names.
inline std::map<uint64_t, std::string> openObjects(KvDbDatabase* db) {
  std::map<uint64_t, std::string> out;
  std::vector<KvDbObjectId> ids;
  for (KvHandleTreeIterator it(*db->databaseImpl()->handleTree_); !it.done(); it.next())
    if (KvDbStub* stub = it.current()) ids.push_back(KvDbObjectId(stub));
  for (const KvDbObjectId& id : ids) {
    KvSmartPtr<KvDbObject> object;
    if (id.openCore(object, KvDb::openForReading, false) == eOk && object)
      out[id.handle().value()] = object->dynamicClass()->className().toAnsi();
  }
  return out;
}

// The objects a read made of its own (those whose handles `inFile` does not hold), each named by
// its class and the way to it from the nearest object of the file: the keys of the dictionaries
// that hold it, a bracketed class for any other owner. Two reads that make the same objects in
// another order give their objects other handles but the same names.
inline std::multiset<std::string> madeObjects(KvDbDatabase* db, const std::set<uint64_t>& inFile) {
  std::multiset<std::string> out;
  std::vector<KvDbObjectId> ids;
  for (KvHandleTreeIterator it(*db->databaseImpl()->handleTree_); !it.done(); it.next())
    if (KvDbStub* stub = it.current())
      if (!inFile.count(KvDbObjectId(stub).handle().value())) ids.push_back(KvDbObjectId(stub));
  for (const KvDbObjectId& id : ids) {
    KvSmartPtr<KvDbObject> object;
    if (id.openCore(object, KvDb::openForReading, false) != eOk || !object) continue;
    const std::string className(object->dynamicClass()->className().toAnsi());
    std::string way;
    KvDbObjectId at = id;
    KvSmartPtr<KvDbObject> current = object;
    // An ownership chain longer than this is a loop.
    for (int depth = 0; depth < 32; ++depth) {
      const KvDbObjectId ownerId = current->ownerObjectId();
      KvSmartPtr<KvDbObject> owner;
      if (ownerId.isNull() ||
          ownerId.openCore(owner, KvDb::openForReading, false) != eOk || !owner) {
        way = "/" + way;
        break;
      }
      const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(owner.get());
      const std::string step =
          dictionary ? std::string(dictionary->keyOfId(at).toAnsi())
                     : "<" + std::string(current->dynamicClass()->className().toAnsi()) + ">";
      way = way.empty() ? step : step + "/" + way;
      if (inFile.count(ownerId.handle().value())) {
        way = std::string(ownerId.handle().toHexText().toAnsi()) + "/" + way;
        break;
      }
      at = ownerId;
      current = owner;
    }
    out.insert(way + " " + className);
  }
  return out;
}

// The engine with the sample drawing (makeSampleDrawing) and the reads and saves of the
// recovery tests.
class SampleDrawingTest : public KvDbEngineTest<> {
 protected:
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest::TearDown();
  }

  void makeDrawing() {
    database = newDatabase();
    database->createDefaultObjects(0);
    made = kvdwgfiletest::makeSampleDrawing(database.get());
  }

  // The drawing saved in the format (0 DWG, 1 DXF) and version; empty, with a failure, when the
  // save fails.
  std::string save(KvDbDatabase* db, KvDb::DwgVersion version, int32_t type = 0) {
    const auto stream = kvdwgfiletest::namedStream(std::string(), u"saved.dwg");
    try {
      db->saveToStream(stream.get(), type, version, false, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return std::string();
    }
    return kvdwgfiletest::contentOf(stream.get());
  }

  // Reads the bytes as the named file into a new database, recovering when an audit is given;
  // the result code, and the error's text.
  KvResult read(const std::string& bytes, KvSmartPtr<KvDbDatabase>& loaded, RecordingAudit* audit,
                std::string* text = nullptr) {
    loaded = newDatabase();
    const auto stream = kvdwgfiletest::namedStream(bytes, fileName);
    if (audit) audit->setFixErrors(true);
    try {
      loaded->loadFromStream(stream.get(), false, audit, KvString(), false);
    } catch (const KvError& e) {
      if (text) *text = e.fullText().toAnsi();
      return e.resultCode();
    }
    return eOk;
  }

  const char16_t* fileName = u"site plan.dwg";
  KvSmartPtr<KvDbDatabase> database;
  std::map<std::string, KvDbObjectId> made;
};

// The damaged file given to the converter program: the conversion succeeds, says what stopped
// the plain read and names the file, and its DXF keeps the sample drawing's notes and passes the
// independent reader's audit.
inline void expectTheConverterRecovers(const std::string& bytes) {
  KvTempFolder temp;
  writeWholeFile(temp.path("plan.dwg"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ProgramRun run = runProgram(temp, {"/InFile", temp.path("plan.dwg"), "/OutFile",
                                           temp.path("plan.dxf"), "/OutVer", "acad2018"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(neededRecovery(run.err)) << run.err;
  EXPECT_NE(run.err.find(temp.path("plan.dwg")), std::string::npos) << run.err;
  ASSERT_TRUE(std::filesystem::exists(temp.path("plan.dxf")));
  const std::string dxf = textOf(temp.path("plan.dxf"));
  EXPECT_NE(dxf.find("QM_NOTES"), std::string::npos);
  EXPECT_NE(dxf.find("kept note"), std::string::npos);
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  const ProgramRun probe = checkWithIndependentReader({temp.path("plan.dxf")});
  EXPECT_EQ(probe.status, 0) << probe.out << probe.err;
}

// The test-side paged writer is shared with the loader tests.
using kvpagedtest::PagedDrawingWriter;

}  // namespace kvdwgrecovertest

#endif  // KV_DWG_RECOVER_TEST_SUPPORT_H
