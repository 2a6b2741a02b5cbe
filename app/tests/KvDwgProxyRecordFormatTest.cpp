// A proxy entity's record as Release 13, 14 and 2000 files hold it, taken apart field by field by
// a reader of its own that trusts nothing: the record length, the object type, the end of the
// data, the own handle, the extended data, the proxy graphics with their size, the common entity
// fields, the proxy's header naming its class, its data bits, and the handle part, which must hold
// exactly the references the fields before announce, each with its code, then only padding; and
// the file's class of the proxy and its handle seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbProxyEntity.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgStream.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyTestClasses.h"
#include "KvProxyStuff.h"
#include "KvResBuf.h"
#include "KvqCorpusSupport.h"

namespace kvdwgproxyrecordformattest {

namespace fmt = KvDwgFileFormat;

namespace {

// A class of the file's classes section, by its number.
struct ClassEntry {
  std::string dxfName;
  bool wasAZombie = false;
  int16_t itemClassId = 0;
};

// A Release 13 to 2000 file: its object map, its classes and the handle seed its second header
// gives.
struct OldFile {
  std::string bytes;
  std::map<uint64_t, uint64_t> addresses;
  std::map<int32_t, ClassEntry> classes;
  uint64_t handleSeed = 0;
};

KvArray<uint8_t> arrayOf(const std::string& bytes, size_t at, size_t length) {
  KvArray<uint8_t> array;
  for (size_t i = 0; i < length; ++i)
    array.append(uint8_t(bytes[at + i]));
  return array;
}

OldFile openOldFile(KvMemoryStream* file, const std::string& bytes) {
  OldFile f;
  f.bytes = bytes;
  const size_t locators = size_t(fmt::kLocatorCountOffset) + 4;
  uint32_t address = 0;
  std::memcpy(&address, bytes.data() + locators + fmt::kObjectMap * fmt::kLocatorRecordSize + 1, 4);
  file->moveTo(address, KvStreamBuf::kBegin);
  for (const KvDwgMapEntry& e : kvdbReadObjectMap(*file, bytes.size(), true))
    f.addresses[e.handle] = e.address;
  // The classes section: sentinel, byte length, then the records up to its last byte.
  uint32_t classesAt = 0, length = 0;
  std::memcpy(&classesAt, bytes.data() + locators + fmt::kClasses * fmt::kLocatorRecordSize + 1, 4);
  std::memcpy(&length, bytes.data() + classesAt + 16, 4);
  KvStaticRxObject<KvDwgStream> in;
  in.attachForRead(KvBitData{arrayOf(bytes, classesAt + 20, length), 8 * uint64_t(length)});
  while (in.bitPosition() + 8 < in.endOfData()) {
    const int16_t number = in.readBS();
    in.readBS();
    in.readString();
    in.readString();
    ClassEntry entry;
    entry.dxfName = in.readString().toAnsi();
    entry.wasAZombie = in.readB();
    entry.itemClassId = in.readBS();
    f.classes[number] = entry;
  }
  // The second header: sentinel, byte length, then its bit stream up to the handle records.
  const size_t second = bytes.rfind(std::string(
      reinterpret_cast<const char*>(fmt::kSentinels[fmt::kSecondHeaderBegin]), fmt::kSentinelSize));
  if (second == std::string::npos) return f;
  std::memcpy(&length, bytes.data() + second + 16, 4);
  KvStaticRxObject<KvDwgStream> header;
  header.attachForRead(KvBitData{arrayOf(bytes, second + 20, std::min<size_t>(length, bytes.size() - second - 20)),
                                 8 * uint64_t(length)});
  // Its address, the version string, five zero bytes, the maintenance release and a 1; the
  // marker and the code page; the section locators; then the handle records.
  header.readBL();
  for (int i = 0; i < 13; ++i)
    header.readRC();
  header.readBS();
  header.readRS();
  const int32_t sections = header.readBL();
  for (int32_t i = 0; i < sections; ++i) {
    header.readRC();
    header.readBL();
    header.readBL();
  }
  const int16_t records = header.readBS();
  for (int16_t i = 0; i < records; ++i) {
    const uint8_t count = header.readRC();
    const uint8_t index = header.readRC();
    uint64_t value = 0;
    for (uint8_t k = 0; k < count; ++k)
      value = value << 8 | header.readRC();
    if (index == 0) f.handleSeed = value;
  }
  return f;
}

// What a reference's code must be: one of the absolute codes, or, for an entity's links, the
// code the relative writing gives (null and far targets absolute, the handles next to the
// entity's own as 6 and 8, near ones as an offset of no more bytes than the target's own).
int byteCount(uint64_t v) {
  int n = 0;
  for (; v; v >>= 8)
    ++n;
  return n;
}
uint8_t linkCode(uint64_t own, uint64_t target) {
  if (target == 0) return 4;
  if (target == own + 1) return 6;
  if (target + 1 == own) return 8;
  const uint64_t offset = target > own ? target - own : own - target;
  if (byteCount(offset) <= byteCount(target)) return target > own ? 10 : 12;
  return 4;
}
std::string hex(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}
uint64_t linkTarget(uint64_t own, uint8_t code, uint64_t value) {
  switch (code) {
    case 6: return own + 1;
    case 8: return own - 1;
    case 10: return own + value;
    case 12: return own - value;
    default: return value;
  }
}

// The proxy entity's record at the handle, held: what breaks the format (empty when nothing),
// with the data bits and the references the proxy part carries.
struct ProxyRecord {
  std::string breach;
  std::string className;
  bool classWasAZombie = false;
  uint64_t dataBits = 0;
  std::vector<std::pair<uint8_t, uint64_t>> references;
};

ProxyRecord holdProxyRecord(const OldFile& f, uint64_t handle, KvDb::DwgVersion version,
                            size_t expectedReferences) {
  ProxyRecord r;
  auto fail = [&](const std::string& what) {
    if (r.breach.empty()) r.breach = what;
  };
  const auto found = f.addresses.find(handle);
  if (found == f.addresses.end()) {
    fail("the object map names no record");
    return r;
  }
  if (f.addresses.empty() || f.handleSeed <= f.addresses.rbegin()->first)
    fail("the handle seed " + hex(f.handleSeed) + " is not above the last handle of the map");
  // The record: its length as a modular short, then that many bytes.
  size_t at = size_t(found->second);
  uint64_t length = 0;
  for (int word = 0, shift = 0; word < 2; ++word, shift += 15) {
    const uint16_t w = uint16_t(uint8_t(f.bytes[at]) | uint8_t(f.bytes[at + 1]) << 8);
    at += 2;
    length |= uint64_t(w & 0x7FFF) << shift;
    if (!(w & 0x8000)) break;
  }
  if (at + length + 2 > f.bytes.size()) {
    fail("the record's length runs past the file");
    return r;
  }
  const uint64_t bits = 8 * length;
  KvStaticRxObject<KvDwgStream> in;
  in.attachForRead(KvBitData{arrayOf(f.bytes, at, size_t(length)), bits});
  try {
    if (in.readBS() != 498) fail("the record is not of the proxy entity type 498");
    const bool r2000 = version == KvDb::kDwgAC1015;
    uint64_t dataEnd = r2000 ? in.readRL() : 0;
    uint8_t code = 0;
    if (in.readH(code).value() != handle) fail("the record's own handle is not the proxy's");
    for (int16_t size = in.readBS(); size != 0; size = in.readBS()) {
      in.readH(code);
      if (size < 0 || in.bitPosition() + 8 * uint64_t(uint16_t(size)) > bits) {
        fail("extended data of " + std::to_string(size) + " bytes run past the record");
        return r;
      }
      in.seek(8 * int64_t(uint16_t(size)), KvDb::kSeekFromCurrent);
    }
    if (in.readB()) {
      const uint32_t size = in.readRL();
      if (in.bitPosition() + 8 * uint64_t(size) > bits) {
        fail("proxy graphics of " + std::to_string(size) + " bytes run past the record");
        return r;
      }
      std::vector<uint8_t> graphics(size);
      if (size) in.readBytes(graphics.data(), size);
      int32_t stated = -1;
      if (size >= 4) std::memcpy(&stated, graphics.data(), 4);
      if (stated != int32_t(size))
        fail("the proxy graphics say " + std::to_string(stated) + " bytes where the record has " +
             std::to_string(size));
    }
    if (!r2000) dataEnd = in.readRL();
    if (dataEnd > bits || dataEnd < in.bitPosition()) {
      fail("the end of data " + std::to_string(dataEnd) + " is not within the record's " +
           std::to_string(bits) + " bits");
      return r;
    }
    // The references the fields announce, in the order the handle part must hold them, each
    // with the codes it may have.
    struct Expected {
      std::string what;
      std::vector<uint8_t> codes;
      bool link = false;
    };
    std::vector<Expected> expected;
    const int mode = in.readBB();
    if (mode == 0) expected.push_back({"owner", {4}});
    const int32_t reactors = in.readInt32();
    if (reactors < 0 || uint64_t(reactors) * 8 > bits) {
      fail("the reactor count " + std::to_string(reactors) + " is more than the record holds");
      return r;
    }
    for (int32_t i = 0; i < reactors; ++i)
      expected.push_back({"reactor", {4}});
    expected.push_back({"extension dictionary", {3}});
    if (version <= KvDb::kDwgAC1014) {
      expected.push_back({"layer", {5}});
      if (!in.readB()) expected.push_back({"linetype", {5}});
    }
    if (!in.readB()) {
      expected.push_back({"previous entity", {}, true});
      expected.push_back({"next entity", {}, true});
    }
    in.readBS();  // colour
    in.readDouble();  // linetype scale
    if (r2000) {
      expected.push_back({"layer", {5}});
      if (in.readBB() == 3) expected.push_back({"linetype", {5}});
      const int low = in.readB() ? 1 : 0, high = in.readB() ? 2 : 0;
      if ((low | high) == 3) expected.push_back({"plot style", {5}});
    }
    in.readBS();  // invisibility
    if (r2000) in.readRC();  // lineweight
    // The proxy's header: its class, and from 2000 on its data's version and kind.
    int32_t number = 0;
    if (version <= KvDb::kDwgAC1014) {
      if (in.readInt32() != 498) fail("the proxy class number is not 498");
      number = in.readInt32();
    } else {
      number = in.readInt32();
      in.readInt32();
      if (in.readB()) {
        if (in.readInt32() != 498) fail("the proxy class number is not 498");
        if (in.readInt32() != number) fail("the class number is not the same twice");
      }
    }
    const auto entry = f.classes.find(number);
    if (entry == f.classes.end()) {
      fail("the proxy names the class " + std::to_string(number) + ", which the file lacks");
    } else {
      r.className = entry->second.dxfName;
      r.classWasAZombie = entry->second.wasAZombie;
      if (entry->second.itemClassId != 498)
        fail("the class " + r.className + " has the item class id " +
             std::to_string(entry->second.itemClassId) + ", not 498 for entities");
    }
    r.dataBits = dataEnd - in.bitPosition();
    for (size_t i = 0; i < expectedReferences; ++i)
      expected.push_back({"proxy reference", {2, 3, 4, 5}});
    // The handle part: every reference announced, then fewer than 8 bits, all clear.
    in.seek(int64_t(dataEnd), KvDb::kSeekFromStart);
    for (const Expected& e : expected) {
      if (in.endOfData() - in.bitPosition() < 8) {
        fail("the handle part ends before the " + e.what);
        return r;
      }
      const uint64_t value = in.readH(code).value();
      if (e.link) {
        const uint64_t target = linkTarget(handle, code, value);
        if (code != linkCode(handle, target))
          fail("the " + e.what + " (handle " + hex(target) + ") has the code " +
               std::to_string(code) + ", not the relative code " +
               std::to_string(linkCode(handle, target)));
      } else if (std::find(e.codes.begin(), e.codes.end(), code) == e.codes.end()) {
        fail("the " + e.what + " has the code " + std::to_string(code));
      }
      if (e.what == "proxy reference") r.references.push_back({code, value});
    }
    const uint64_t left = in.endOfData() - in.bitPosition();
    if (left >= 8)
      fail(std::to_string(left) + " bits are left in the handle part after its last reference");
    for (uint64_t i = 0; i < left; ++i)
      if (in.readB()) fail("the padding after the handles is not clear");
  } catch (const KvError& e) {
    fail("a read failed (" + std::string(e.fullText().toAnsi()) + ")");
  }
  return r;
}

class KvDwgProxyRecordFormat : public KvDbDrawingEngineTest<> {};

constexpr KvDb::DwgVersion kOldVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014,
                                             KvDb::kDwgAC1015};

}  // namespace

// A proxy entity standing for a class of a later version, with 17 bits of data, one reference
// and empty graphics, between two lines with other objects between them, so that its links are
// not its handle neighbours: every size and count of its record is that of the part it heads,
// its links are written relative to its own handle, and it names its class by the number under
// which the classes section lists it as a class of entities.
TEST_F(KvDwgProxyRecordFormat, AProxyEntityRecordHoldsEverySizeAndCount) {
  const KvSmartPtr<KvProxyClass> later = kvTestAddLaterEntityClass(database.get());
  {
    const KvSmartPtr<KvDbSymbolTable> apps =
        KvDbSymbolTable::cast(database->regAppTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(KvString(u"KVTEST_PADDING"));
    apps->addRecord(app.get());
  }
  KvDbObjectId firstId, proxyId;
  {
    const KvSmartPtr<KvDbBlockTableRecord> model = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    // Lines whose records are longer than the proxy's, so that the buffers the writer keeps
    // from record to record hold their bits where the proxy's record ends.
    const auto longLine = [&] {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      const KvDbObjectId added = model->addEntity(line.get());
      const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"KVTEST_PADDING"));
      KvResBufPtr tail = chain;
      for (int i = 0; i < 40; ++i)
        tail = tail->linkNext(KvResBuf::createWithReal(1040, -1.0 / 3.0).get());
      line->setXData(chain.get());
      return added;
    };
    firstId = longLine();
    for (int i = 0; i < 3; ++i)
      database->addObject(KvDbXrecord::createInstance().get());
    const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
    KvProxyStuff& stored = proxy->proxyData();
    stored.setOriginalClass(later.get());
    stored.setFormatVersion(KvDb::kDwgAC1032, 5);
    stored.setDataIsDxf(false);
    stored.data().bytes.append(0xAB);
    stored.data().bytes.append(0xA9);
    stored.data().bytes.append(0x00);
    stored.data().bitCount = 17;
    stored.references().push_back({firstId, kProxyHardPointer});
    const uint8_t empty[8] = {8, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(proxy->entityImpl()->graphicsBuffer(8), empty, 8);
    proxyId = model->addEntity(proxy.get());
    for (int i = 0; i < 300; ++i)
      database->addObject(KvDbXrecord::createInstance().get());
    longLine();
  }
  for (const KvDb::DwgVersion version : kOldVersions) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    const OldFile f = openOldFile(file.get(), contentsOf(file.get()));
    const ProxyRecord r = holdProxyRecord(f, proxyId.handle().value(), version, 1);
    EXPECT_EQ(r.breach, "");
    // Release 13 and 14 files know proxies of later data only through the wrapper class.
    EXPECT_EQ(r.className, version <= KvDb::kDwgAC1014 ? "ACAD_PROXY_ENTITY_WRAPPER"
                                                       : "KVTESTLATERENTITY");
    // A class no module implements was a zombie; the wrapper class is the system's own.
    EXPECT_EQ(r.classWasAZombie, version > KvDb::kDwgAC1014);
    ASSERT_EQ(r.references.size(), 1u);
    EXPECT_EQ(r.references[0].first, 5);
    EXPECT_EQ(r.references[0].second, firstId.handle().value());
    // The 2000 record carries the bits behind the proxy's header, with the one bit that says
    // they hold no strings.
    if (version == KvDb::kDwgAC1015) EXPECT_EQ(r.dataBits, 18u);
  }
}

// The development corpus's drawing whose Release 2000 form another reader could not read: each of
// its proxy entities of the class ACIDBLOCKREFERENCE as Release 13, 14 and 2000 files hold it.
TEST_F(KvDwgProxyRecordFormat, TheCorpusProxyEntitiesHoldEverySizeAndCount) {
  const std::string path = corpusFolder() + "/AC1032_IED-files-AW7-1-6.dwg";
  if (!std::filesystem::is_regular_file(path))
    GTEST_SKIP() << "no development corpus drawing " << path;
  const KvSmartPtr<KvDbDatabase> drawing = loadDrawingFile(path);
  ASSERT_TRUE(drawing);
  std::map<uint64_t, size_t> proxies;  // handle, references
  forEachBlockEntityId(drawing.get(), [&](const KvDbObjectId& id) {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow();
    const auto* proxy = dynamic_cast<const KvDbProxyEntity*>(object.get());
    if (proxy) proxies[id.handle().value()] = proxy->proxyData().references().size();
  });
  ASSERT_TRUE(proxies.count(0x18D));
  for (const KvDb::DwgVersion version : kOldVersions) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    const OldFile f = openOldFile(file.get(), contentsOf(file.get()));
    for (const auto& [handle, references] : proxies) {
      SCOPED_TRACE("proxy " + hex(handle));
      const ProxyRecord r =
          holdProxyRecord(f, handle, version, references);
      EXPECT_EQ(r.breach, "");
      EXPECT_EQ(r.className, version <= KvDb::kDwgAC1014 ? "ACAD_PROXY_ENTITY_WRAPPER"
                                                         : "ACIDBLOCKREFERENCE");
      EXPECT_EQ(r.classWasAZombie, version > KvDb::kDwgAC1014);
    }
  }
}

}  // namespace kvdwgproxyrecordformattest
