// Whole DWG files of every version written by the engine and read back under the loaders' format
// check (KvDbHostAppServices::checksDwgFormat): what the check names, the writers' answer to
// references whose target the file does not hold, and a proxy entity's record taken apart field
// by field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbProxyEntity.h"
#include "KvDbXrecord.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgStream.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyTestClasses.h"
#include "KvProxyStuff.h"

namespace kvdwgformatcheckfiletest {

namespace fmt = KvDwgFileFormat;

namespace {

class KvDwgFormatCheckFile : public KvDbDrawingEngineTest<> {};
// Where what a read says goes to the host's warnings.
class KvDwgFormatCheckRecord : public KvDbDrawingEngineTest<KvWarningRecordingHost> {};

constexpr KvDb::DwgVersion kDwgVersions[] = {
    KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
    KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};

}  // namespace

// An object that nothing owns has no record in any file, so a reference to it (here a line's
// reactor) would name a handle no object of the file has: the line's record goes out again,
// after the others, with that reference null, and the file keeps the format.
TEST_F(KvDwgFormatCheckFile, ReferencesToObjectsWithoutARecordGoOutNull) {
  const KvSmartPtr<KvDbXrecord> loose = KvDbXrecord::createInstance();
  const KvDbObjectId looseId = database->addObject(loose.get());
  const KvDbObjectId lineId = [&] {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(3, 4, 0));
    line->attachPersistentReactor(looseId);
    return KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }();
  const KvDbHandle looseHandle = looseId.handle();
  for (const KvDb::DwgVersion version : kDwgVersions) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    host.setChecksDwgFormat(true);
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(file.get());
    host.setChecksDwgFormat(false);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->getObjectIdByHandle(looseHandle, false).isNull());
    // The line itself is whole, and written once in the map.
    const KvDbObjectId line = back->getObjectIdByHandle(lineId.handle(), false);
    ASSERT_FALSE(line.isNull());
    const KvSmartPtr<KvDbLine> read = KvDbLine::cast(line.openOrThrow().get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchEndPoint(), KvGePoint3d(3, 4, 0));
  }
  // The drawing itself keeps the reactor: only the files leave it out.
  EXPECT_TRUE(KvDbLine::cast(lineId.openOrThrow().get())->hasPersistentReactor(looseId));
}

// A Release 2000 file whose header-variables locator gives one byte more than the section's
// frame holds reads as it always did, and fails the format check, which names the section.
TEST_F(KvDwgFormatCheckFile, ALocatorSizeThatIsNotTheSectionsFailsTheCheck) {
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1015);
  ASSERT_TRUE(file);
  std::string bytes = contentsOf(file.get());
  const size_t locators = size_t(fmt::kLocatorCountOffset) + 4;
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + fmt::kLocatorCountOffset, 4);
  ASSERT_GT(count, 0u);
  // The first record locates the header variables: number, address, size.
  ASSERT_EQ(bytes[locators], 0);
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + locators + 5, 4);
  ++size;
  std::memcpy(bytes.data() + locators + 5, &size, 4);
  const size_t crcAt = locators + count * fmt::kLocatorRecordSize;
  const uint16_t crc = uint16_t(kvdbCrc16(fmt::kFileHeaderCrcSeed, bytes.data(), crcAt) ^
                                fmt::fileHeaderCrcMask(count));
  bytes[crcAt] = char(crc & 0xFF);
  bytes[crcAt + 1] = char(crc >> 8);
  const auto spoilt = [&] {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return stream;
  };
  ASSERT_TRUE(loadDrawing(spoilt().get()));
  host.setChecksDwgFormat(true);
  const KvSmartPtr<KvDbDatabase> refused = newDatabase();
  std::string said;
  try {
    refused->loadFromStream(spoilt().get(), false, nullptr, KvString(), false);
  } catch (const KvError& e) {
    said = e.fullText().toAnsi();
  }
  host.setChecksDwgFormat(false);
  EXPECT_NE(said.find("Section 0 breaks the DWG format"), std::string::npos) << said;
}

namespace {

// The bytes of the object record of the handle in a Release 13 to 2000 file: the data its length
// in front of it gives, found through the object map.
std::string recordOf(KvMemoryStream* file, const std::string& bytes, uint64_t handle) {
  uint32_t address = 0;
  const size_t locators = size_t(fmt::kLocatorCountOffset) + 4;
  std::memcpy(&address, bytes.data() + locators + fmt::kObjectMap * fmt::kLocatorRecordSize + 1, 4);
  file->moveTo(address, KvStreamBuf::kBegin);
  for (const KvDwgMapEntry& e : kvdbReadObjectMap(*file, bytes.size(), true)) {
    if (e.handle != handle) continue;
    file->moveTo(e.address, KvStreamBuf::kBegin);
    const uint64_t length = kvdbReadModularShort(*file, 2);
    return bytes.substr(size_t(file->position()), size_t(length));
  }
  return std::string();
}

}  // namespace

// A proxy entity standing for a class of a later version, with a few bits of data, one reference
// and graphics of one circle, as Release 13, 14 and 2000 files hold it: every size in front of a
// part is that part's size, the handles begin where the data says they do and fill the record to
// its last whole byte, the last of them being the proxy's reference, and the loaders' format check
// (which holds the items of a Release 13 and 14 proxy to naming each reference) finds nothing.
TEST_F(KvDwgFormatCheckRecord, AProxyEntityRecordIsTheSumOfItsParts) {
  const KvSmartPtr<KvProxyClass> later = kvTestAddLaterEntityClass(database.get());
  KvDbObjectId lineId, proxyId;
  // Graphics of one circle (graphics that draw nothing are written as none): the stream's
  // length and record count, then the record's size and type, its centre, radius and normal.
  uint8_t graphicsIn[72] = {72, 0, 0, 0, 1, 0, 0, 0, 64, 0, 0, 0, 2, 0, 0, 0};
  const double circle[7] = {1.0, 2.0, 0.0, 0.5, 0.0, 0.0, 1.0};
  std::memcpy(graphicsIn + 16, circle, sizeof circle);
  KvProxyStuff data(false);
  {
    const KvSmartPtr<KvDbBlockTableRecord> model = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    lineId = model->addEntity(line.get());
    const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
    // 17 bits: 1010 1011 1010 1001 0.
    data.data().bytes.append(0xAB);
    data.data().bytes.append(0xA9);
    data.data().bytes.append(0x00);
    data.data().bitCount = 17;
    KvProxyStuff& stored = proxy->proxyData();
    stored.setOriginalClass(later.get());
    stored.setFormatVersion(KvDb::kDwgAC1032, 5);
    stored.setDataIsDxf(false);
    stored.data() = data.data();
    stored.references().push_back({lineId, kProxyHardPointer});
    std::memcpy(proxy->entityImpl()->graphicsBuffer(sizeof graphicsIn), graphicsIn,
                sizeof graphicsIn);
    proxyId = model->addEntity(proxy.get());
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    const std::string bytes = contentsOf(file.get());
    const std::string record = recordOf(file.get(), bytes, proxyId.handle().value());
    ASSERT_FALSE(record.empty());
    KvArray<uint8_t> array;
    for (const char c : record)
      array.append(uint8_t(c));
    KvStaticRxObject<KvDwgStream> in;
    in.attachForRead(KvBitData{array, 8 * uint64_t(array.length())});
    EXPECT_EQ(in.readBS(), 498);
    const bool r2000 = version == KvDb::kDwgAC1015;
    uint64_t dataEnd = r2000 ? in.readRL() : 0;
    uint8_t code = 0;
    EXPECT_EQ(in.readH(code).value(), proxyId.handle().value());
    for (int16_t size = in.readBS(); size != 0; size = in.readBS()) {
      in.readH(code);
      in.seek(8 * int64_t(uint16_t(size)), KvDb::kSeekFromCurrent);
    }
    // The graphics: their size, then a stream whose own length is that size.
    ASSERT_TRUE(in.readB());
    const uint32_t graphicsSize = in.readRL();
    ASSERT_EQ(graphicsSize, sizeof graphicsIn);
    uint8_t graphics[sizeof graphicsIn];
    in.readBytes(graphics, sizeof graphicsIn);
    EXPECT_EQ(std::memcmp(graphics, graphicsIn, sizeof graphicsIn), 0);
    if (!r2000) dataEnd = in.readRL();
    ASSERT_GT(dataEnd, in.bitPosition());
    ASSERT_LE(dataEnd, in.endOfData());
    // From the end of the data the handles follow each other up to the record's last whole
    // byte: what is left is less than a handle's first byte. Each has an absolute code but the
    // entity's links, which count from its own handle.
    in.seek(int64_t(dataEnd), KvDb::kSeekFromStart);
    uint64_t last = 0;
    int handles = 0;
    while (in.endOfData() - in.bitPosition() >= 8) {
      last = in.readH(code).value();
      EXPECT_TRUE((code >= 2 && code <= 5) || code == 6 || code == 8 || code == 10 || code == 12)
          << "code " << int(code) << " of handle " << handles;
      ++handles;
    }
    EXPECT_GE(handles, 3);
    EXPECT_EQ(last, lineId.handle().value());
    // A breach hands the file to the recovery, which says so: nothing may be said.
    file->moveTo(0, KvStreamBuf::kBegin);
    host.warnings.clear();
    host.setChecksDwgFormat(true);
    std::string said;
    const KvSmartPtr<KvDbDatabase> back = newDatabase();
    try {
      back->loadFromStream(file.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      said = e.fullText().toAnsi();
    }
    host.setChecksDwgFormat(false);
    for (const std::string& warning : host.warnings)
      said += warning + "\n";
    EXPECT_EQ(said, "");
    // And the proxy is read whole: its reference and its bits.
    const KvDbObjectId read = back->getObjectIdByHandle(proxyId.handle(), false);
    ASSERT_FALSE(read.isNull());
    const KvSmartPtr<KvDbProxyEntity> readProxy = KvDbProxyEntity::cast(read.openOrThrow().get());
    ASSERT_TRUE(readProxy);
    const KvProxyStuff& readData = readProxy->proxyData();
    ASSERT_EQ(readData.references().size(), 1u);
    EXPECT_EQ(readData.references()[0].id.handle(), lineId.handle());
    EXPECT_EQ(readData.data().bitCount, 17u);
    EXPECT_EQ(readData.data().bytes, data.data().bytes);
  }
}

}  // namespace kvdwgformatcheckfiletest
