// A DWG file of 2004 or later taken apart for tests that hold what the writers put in it against
// the format: its object map, each record's bytes as the map places them, and the records of
// its classes section, read by the test's own code rather than the loader's.
#ifndef KV_DWG_PAGED_FILE_PARTS_H
#define KV_DWG_PAGED_FILE_PARTS_H

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KvDbFilerController.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgR21PagedStream.h"
#include "KvMemoryStream.h"

namespace kvdwgpagedfileparts {

// Records are read for the controller's version; it loads nothing.
class PartsController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

struct ListedClass {
  std::string dxfName;
  int16_t itemClassId = 0;
  int32_t instances = 0;
};

// The data of one record and the length of its handle part in bits (2010 and later).
struct FileRecord {
  KvArray<uint8_t> bytes;
  uint64_t handleBits = 0;
};

class PagedFileParts {
 public:
  // Damage of the container raises what its readers raise; a breach of the classes section is
  // left in classesBreach.
  PagedFileParts(KvMemoryStream* file, KvDb::DwgVersion version)
      : version_(version), controller_(new KvRxObjectImpl<PartsController>(), kvAdopt) {
    controller_->setVersion(version, 0);
    file->moveTo(11, KvStreamBuf::kBegin);
    uint8_t maintenance = 0;
    file->readBytes(&maintenance, 1);
    file->moveTo(0, KvStreamBuf::kBegin);
    if (of2007())
      container2007_.openContainer(file);
    else
      container_.openContainer(file);
    objects_ = section("AcDb:AcDbObjects");
    if (KvStreamBuf* map = section("AcDb:Handles")) {
      map->moveTo(0, KvStreamBuf::kBegin);
      for (const KvDwgMapEntry& e : kvdbReadObjectMap(*map, map->size(), true))
        addresses_[e.handle] = e.address;
    }
    readClasses(maintenance);
  }

  KvDbFilerController* controller() const { return controller_.get(); }
  const std::map<uint64_t, uint64_t>& addresses() const { return addresses_; }
  const std::map<int32_t, ListedClass>& classes() const { return classes_; }
  std::string classesBreach;

  // The record of the handle; no bytes when the map names none.
  FileRecord record(uint64_t handle) const {
    FileRecord r;
    const auto found = addresses_.find(handle);
    if (!objects_ || found == addresses_.end()) return r;
    objects_->moveTo(int64_t(found->second), KvStreamBuf::kBegin);
    const bool of2010 = version_ >= KvDb::kDwgAC1024;
    const uint64_t length = kvdbReadModularShort(
        *objects_,
        of2010 ? KvDwgFileFormat::kMaxModularShortWords2010 : KvDwgFileFormat::kMaxModularShortWords);
    if (of2010) kvdbReadUnsignedModularChar(*objects_, r.handleBits);
    r.bytes.resize(int32_t(length));
    if (length) objects_->readBytes(r.bytes.writableData(), uint32_t(length));
    return r;
  }

  // The object type a record begins with.
  int32_t typeOf(const FileRecord& r) const {
    const uint64_t bits = 8 * uint64_t(r.bytes.length());
    if (version_ >= KvDb::kDwgAC1024) {
      KvStaticRxObject<KvDwgR24FileSplitStream> in;
      in.setController(controller_.get());
      in.openObjectForRead(r.bytes, bits);
      in.setRecordEndOfData(bits);
      return in.readObjectType();
    }
    KvStaticRxObject<KvDwgFileSplitStream> in;
    in.setController(controller_.get());
    in.openObjectForRead(r.bytes, bits);
    return in.readObjectType();
  }

  // The bytes of the named section as the container holds them; none without the section.
  std::vector<uint8_t> sectionBytes(const char* name) const {
    std::vector<uint8_t> bytes;
    KvStreamBuf* s = section(name);
    if (!s) return bytes;
    bytes.resize(size_t(s->size()));
    s->moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) s->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  // The number under which the classes section lists the DXF name; -1 when it does not.
  int32_t classNumber(const std::string& dxfName) const {
    for (const auto& [number, c] : classes_)
      if (c.dxfName == dxfName) return number;
    return -1;
  }

 private:
  bool of2007() const { return version_ == KvDb::kDwgAC1021; }
  KvStreamBuf* section(const char* name) const {
    return of2007() ? static_cast<KvStreamBuf*>(container2007_.findSection(name))
                    : static_cast<KvStreamBuf*>(container_.findSection(name));
  }

  // Sentinel, byte length (with a zero high half after 2007 from maintenance release 4 on),
  // then the records: the highest class number, a bit, and each class up to that number.
  void readClasses(uint8_t maintenance) {
    KvStreamBuf* s = section("AcDb:Classes");
    if (!s) {
      classesBreach = "the file has no classes section";
      return;
    }
    std::vector<uint8_t> framed(size_t(s->size()));
    s->moveTo(0, KvStreamBuf::kBegin);
    if (!framed.empty()) s->readBytes(framed.data(), uint32_t(framed.size()));
    uint32_t length = 0;
    if (framed.size() >= 20) std::memcpy(&length, framed.data() + 16, 4);
    const size_t at = version_ > KvDb::kDwgAC1021 && maintenance > 3 ? 24 : 20;
    if (at + length > framed.size()) {
      classesBreach = "the classes section's length runs past it";
      return;
    }
    KvArray<uint8_t> data;
    for (size_t i = 0; i < length; ++i)
      data.append(framed[at + i]);
    KvStaticRxObject<KvDwgFileSplitStream> plain;
    KvStaticRxObject<KvDwgR21FileSplitStream> split;
    KvDwgFileSplitStream& in = version_ >= KvDb::kDwgAC1021
                                   ? static_cast<KvDwgFileSplitStream&>(split)
                                   : static_cast<KvDwgFileSplitStream&>(plain);
    in.setController(controller_.get());
    try {
      in.openObjectForRead(data, 8 * uint64_t(length));
      if (version_ >= KvDb::kDwgAC1021) in.seekHandleStream();
      const int32_t highest = in.readInt32();
      in.readBool();
      int32_t last = 0;
      while (in.bitPosition() < in.endOfData() && last != highest) {
        last = uint16_t(in.readInt16());
        in.readInt16();
        in.readString();
        in.readString();
        ListedClass c;
        c.dxfName = in.readString().toAnsi();
        in.readBool();
        c.itemClassId = in.readInt16();
        c.instances = in.readInt32();
        for (int i = 0; i < 4; ++i)
          in.readInt32();
        classes_[last] = c;
      }
      if (last != highest)
        classesBreach = "the highest class number is " + std::to_string(highest) +
                        ", the last record's " + std::to_string(last);
    } catch (const KvError& e) {
      classesBreach = "a class record does not read: " + std::string(e.fullText().toAnsi());
    }
  }

  KvDb::DwgVersion version_;
  KvSmartPtr<PartsController> controller_;
  KvDwgR18FileController container_;
  KvDwgR21FileController container2007_;
  KvStreamBuf* objects_ = nullptr;
  std::map<uint64_t, uint64_t> addresses_;
  std::map<int32_t, ListedClass> classes_;
};

}  // namespace kvdwgpagedfileparts

#endif  // KV_DWG_PAGED_FILE_PARTS_H
