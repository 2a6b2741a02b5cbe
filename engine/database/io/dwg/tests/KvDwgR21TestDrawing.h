// A drawing laid out by the test itself as the paged DWG formats (2004, 2007, 2010 and later)
// keep it: every object written through the object stream of its version, the header variables
// and class records framed, the object map, template and summary information, each as the
// content of its named section. The container around them is the test's (2004-style or 2007).
#ifndef KV_DWG_R21_TEST_DRAWING_H
#define KV_DWG_R21_TEST_DRAWING_H

#include <string>
#include <vector>

#include "KvDbXDataApplications.h"
#include "KvDwgR18TestContainer.h"
#include "KvDwgR21TestContainer.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgClassRecords.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbHandle.h"
#include "KvDbObjectImpl.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDbMLeaderStyleFormat.h"
#include "KvHandleTree.h"
#include "KvResBuf.h"

namespace kvpagedtest {

namespace fmt = KvDwgFileFormat;
using KvDwgR18Test::Bytes;

// Files the objects; loads nothing.
class PagedTestController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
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
        controller_(new KvRxObjectImpl<PagedTestController>(), kvAdopt) {
    controller_->attachDatabase(database, nullptr);
    controller_->setVersion(version, 0);
    kvdbEnsureXDataApplications(database);
  }
  ~PagedDrawingWriter() {
    KvDbFilerController::clearFilingMarks(database_);
    controller_->forgetDatabase();
    database_->setFilerController(nullptr);
  }

  // Whether the classes every file of these versions lists first get 500 to 502; a writer of
  // another program may number the drawing's classes as they came.
  bool leadingClassesFirst = true;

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
    if (leadingClassesFirst) kvdbPutLeadingClassesFirst(database_);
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
      KvStaticRxObject<KvDwgR21FileSplitStream> r21;
      KvStaticRxObject<KvDwgR24FileSplitStream> r24;
      const bool of2010 = version_ > KvDb::kDwgAC1021;
      // 2007 records keep their texts in a string part found back from their end of data.
      const bool of2007 = version_ == KvDb::kDwgAC1021;
      KvDwgFileSplitStream& st = of2010   ? static_cast<KvDwgFileSplitStream&>(r24)
                                 : of2007 ? static_cast<KvDwgFileSplitStream&>(r21)
                                          : r18;
      st.setController(controller_.get());
      if (of2010)
        r24.openSplitForWrite(data, handles, strings);
      else if (of2007)
        r21.openSplitForWrite(data, handles, strings);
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
  KvSmartPtr<PagedTestController> controller_;
  std::vector<KvDwgMapEntry> map_;
};

// A multileader style is read in its extended layout from 2004 and 2007 files only when it
// carries the version stamp that the save's down-conversion gives it; the writer's part.
inline void stampMLeaderStyles(KvDbDatabase* database) {
  database->ensureRegApp(KvString(KvDbMLeaderStyleFormat::kVersionStampApplication));
  for (KvHandleTreeIterator it(*database->databaseImpl()->handleTree_); !it.done(); it.next()) {
    KvDbStub* stub = it.current();
    if (!stub || !stub->object() || stub->hasFlag(KvDbStubFlags::kErased)) continue;
    if (stub->object()->dynamicClass()->className() != KvString(u"AcDbMLeaderStyle")) continue;
    const KvSmartPtr<KvDbObject> style = KvDbObjectId(stub).open(KvDb::openForWriting);
    const KvResBufPtr chain =
        KvResBuf::createWithString(1001, KvDbMLeaderStyleFormat::kVersionStampApplication);
    chain->linkNext(
        KvResBuf::createWithInt16(1070, KvDbMLeaderStyleFormat::kVersionStampValue).get());
    style->setXData(chain.get());
  }
}

// The drawing as a 2007 file: its sections in the 2007 container; `leaveOut` drops the named
// section.
inline Bytes fileOf2007(KvDbDatabase* database, const char* leaveOut = nullptr) {
  stampMLeaderStyles(database);
  std::vector<KvDwgR21Test::SectionSpec> specs;
  for (auto& s : PagedDrawingWriter(database, KvDb::kDwgAC1021).sections()) {
    if (leaveOut && s.name == leaveOut) continue;
    KvDwgR21Test::SectionSpec spec;
    spec.name = s.name;
    spec.data = std::move(s.data);
    specs.push_back(std::move(spec));
  }
  return KvDwgR21Test::bytesOf(*KvDwgR21Test::buildFile(specs));
}

}  // namespace kvpagedtest

#endif  // KV_DWG_R21_TEST_DRAWING_H
