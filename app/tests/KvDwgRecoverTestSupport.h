// What the tests of recovering DWG reads share: the audit information that records what a
// recovery reports, and the sections of a paged file of any paged version, written by the test
// through the object stream of that version as the formats keep them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../engine/database/io/dwg/tests/KvDwgR18TestContainer.h"
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbEngineTest.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbObjectImpl.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileStream.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgXDataApplications.h"
#include "KvHandleTree.h"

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

// DXF files written into a folder of their own and audited together by the independent reader
// (python3-ezdxf); a failure leaves the folder, with the reader's findings, for a look.
class DxfProbeBatch {
 public:
  explicit DxfProbeBatch(const std::string& tag)
      : folder_(std::filesystem::temp_directory_path() /
                ("kv-" + tag + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
    std::filesystem::create_directories(folder_);
  }
  void add(std::string name, const std::string& dxf) {
    std::replace(name.begin(), name.end(), ' ', '-');
    const std::filesystem::path out = folder_ / (name + ".dxf");
    std::ofstream(out, std::ios::binary) << dxf;
    files_ += " '" + out.string() + "'";
  }
  // False, with the folder removed, when the reader is not installed.
  bool check() {
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
      std::filesystem::remove_all(folder_);
      return false;
    }
    const int status = std::system(("/usr/bin/python3 '" + std::string(KV_DXF_PROBE) + "'" +
                                    files_ + " >" + (folder_ / "probe.json").string())
                                       .c_str());
    EXPECT_EQ(status, 0) << "see " << folder_;
    if (status == 0) std::filesystem::remove_all(folder_);
    return true;
  }

 private:
  std::filesystem::path folder_;
  std::string files_;
};

inline void put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// A framed section: sentinel, data size (and its zero high word in 2018 files), data, CRC,
// closing sentinel.
inline Bytes framed(int sentinel, const KvArray<uint8_t>& data, KvDb::DwgVersion version) {
  Bytes b(fmt::kSentinels[sentinel], fmt::kSentinels[sentinel] + fmt::kSentinelSize);
  Bytes counted;
  KvDwgR18Test::put32(counted, uint32_t(data.length()));
  if (version == KvDb::kDwgAC1032) KvDwgR18Test::put32(counted, 0);
  counted.insert(counted.end(), data.begin(), data.end());
  b.insert(b.end(), counted.begin(), counted.end());
  put16(b, kvdbCrc16(fmt::kSectionCrcSeed, counted.data(), counted.size()));
  b.insert(b.end(), fmt::kSentinels[sentinel + 1], fmt::kSentinels[sentinel + 1] + 16);
  return b;
}

// Everything a paged file of the version holds of the drawing, written as its loader reads it.
class PagedDrawingWriter {
 public:
  PagedDrawingWriter(KvDbDatabase* database, KvDb::DwgVersion version)
      : database_(database), version_(version),
        controller_(new KvRxObjectImpl<kvdwgfiletest::SnapshotController>(), kvAdopt) {
    controller_->attachDatabase(database, nullptr);
    controller_->setVersion(version, 0);
    kvdbEnsureXDataApplications(database);
  }
  ~PagedDrawingWriter() {
    KvDbFilerController::clearFilingMarks(database_);
    controller_->forgetDatabase();
    database_->setFilerController(nullptr);
  }

  // The sections by name; `cut` drops the named section.
  std::vector<KvDwgR18Test::SectionContent> sections() {
    listClasses();
    std::vector<KvDwgR18Test::SectionContent> out;
    out.push_back({"AcDb:Header", framed(fmt::kHeaderBegin, headerData(), version_)});
    out.push_back({"AcDb:Classes", framed(fmt::kClassesBegin, classData(), version_)});
    Bytes objects = objectRecords();
    out.push_back({"AcDb:Handles", objectMap()});
    out.push_back({"AcDb:AcDbObjects", std::move(objects)});
    Bytes measurement;
    put16(measurement, 0);
    put16(measurement, 1);
    out.push_back({"AcDb:Template", measurement});
    KvDwgSummaryInfoRecord summary;
    summary.title = KvString(u"Grundriss");
    summary.author = KvString(u"QM");
    summary.customProperties.push_back({KvString(u"Phase"), KvString(u"\u4e8c")});
    auto info = KvDwgR18Test::newFile();
    summary.write(*info, KvDwgSectionTexts(version_, kvCodePageAnsi1252));
    out.push_back({"AcDb:SummaryInfo", KvDwgR18Test::readAll(*info)});
    return out;
  }

 private:
  bool splitsStrings() const { return version_ > KvDb::kDwgAC1018; }

  template <class Each>
  void forEachObject(Each&& each) {
    KvDbDatabaseImpl* impl = KvDbDatabaseImpl::of(database_);
    for (KvHandleTreeIterator it(*impl->handleTree_); !it.done(); it.next()) {
      KvDbStub* stub = it.current();
      if (!stub || stub->hasFlag(KvDbStubFlags::kErased | KvDbStubFlags::kGone)) continue;
      if (!stub->object()) continue;
      const KvSmartPtr<KvDbObject> object = KvDbObjectId(stub).open();
      if (object) each(object.get());
    }
  }

  uint16_t builtinNumber(const KvRxClass* c) const {
    for (uint16_t n = 1; n <= 79; ++n)
      if (kvdbDwgClassMap()->builtinClass(n) == c) return n;
    return 0;
  }

  void listClasses() {
    forEachObject([&](KvDbObject* object) {
      KvRxClass* c = object->dynamicClass();
      if (!builtinNumber(c) && database_->drawingClassIndex(c->className()) < 0)
        database_->addDrawingClass(c, false);
    });
  }

  uint16_t typeOf(const KvRxClass* c) const {
    if (const uint16_t n = builtinNumber(c)) return n;
    return uint16_t(500 + database_->drawingClassIndex(c->className()));
  }

  // Header variables and class records: with a bit size first and the texts in a string part
  // from 2007 on.
  template <class Write>
  KvArray<uint8_t> sectionData(Write&& write) {
    KvArray<uint8_t> data, handles, strings;
    if (splitsStrings()) {
      KvStaticRxObject<KvDwgR21FileSplitStream> st;
      st.setController(controller_.get());
      st.openSplitForWrite(data, handles, strings);
      st.beginSizePlaceholder();
      write(st);
      st.finishWrite();
    } else {
      KvStaticRxObject<KvDwgFileSplitStream> st;
      st.setController(controller_.get());
      st.openObjectForWrite(data);
      write(st);
      st.finishWrite();
    }
    return data;
  }
  KvArray<uint8_t> headerData() {
    return sectionData([&](KvDwgFileSplitStream& st) { database_->writeDwgHeader(st); });
  }
  KvArray<uint8_t> classData() {
    return sectionData([&](KvDwgFileSplitStream& st) { kvdbWriteDwgClassRecords(st); });
  }

  Bytes objectRecords() {
    Bytes out;
    KvDwgR18Test::put32(out, 0x0DCA);
    forEachObject([&](KvDbObject* object) {
      KvArray<uint8_t> data, handles, strings;
      KvStaticRxObject<KvDwgFileSplitStream> r18;
      KvStaticRxObject<KvDwgR24FileSplitStream> r24;
      const bool of2010 = version_ > KvDb::kDwgAC1021;
      KvDwgFileSplitStream& st = of2010 ? static_cast<KvDwgFileSplitStream&>(r24) : r18;
      st.setController(controller_.get());
      if (of2010)
        r24.openSplitForWrite(data, handles, strings);
      else
        r18.openSplitForWrite(data, handles);
      st.setCurrentObject(object->id());
      st.writeObjectType(typeOf(object->dynamicClass()));
      if (!of2010) st.beginSizePlaceholder();
      st.writeHandle(object->id().handle());
      st.setHandleTarget(false);
      KvDbObjectImpl::of(object)->writeXDataDwg(st);
      st.setHandleTarget(true);
      if (dynamic_cast<KvDbEntity*>(object)) st.writeB(false);
      object->writeDwgFields(st);
      st.finishWrite();
      map_.push_back({object->id().handle().value(), out.size()});
      auto record = KvDwgR18Test::newFile();
      kvdbWriteModularShort(*record, uint64_t(data.length()));
      if (of2010) {
        uint8_t bytes[10];
        const size_t n =
            kvdbEncodeUnsignedModularChar(uint64_t(data.length()) * 8 - st.writtenDataEnd(), bytes);
        record->writeBytes(bytes, uint32_t(n));
      }
      record->writeBytes(data.data(), uint32_t(data.length()));
      Bytes b = KvDwgR18Test::readAll(*record);
      put16(b, kvdbCrc16(fmt::kSectionCrcSeed, b.data(), b.size()));
      out.insert(out.end(), b.begin(), b.end());
    });
    return out;
  }

  Bytes objectMap() {
    auto s = KvDwgR18Test::newFile();
    kvdbWriteObjectMap(*s, map_);
    return KvDwgR18Test::readAll(*s);
  }

  KvDbDatabase* database_;
  KvDb::DwgVersion version_;
  KvSmartPtr<kvdwgfiletest::SnapshotController> controller_;
  std::vector<KvDwgMapEntry> map_;
};

}  // namespace kvdwgrecovertest
