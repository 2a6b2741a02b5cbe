// Whole DWG files of every version written by the engine and read back under the loaders' format
// check (KvDbHostAppServices::checksDwgFormat): what the check names, and the writers' answer to
// references whose target the file does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbXrecord.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvMemoryStream.h"

namespace kvdwgformatcheckfiletest {

namespace fmt = KvDwgFileFormat;

namespace {

class KvDwgFormatCheckFile : public KvDbDrawingEngineTest<> {};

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

}  // namespace kvdwgformatcheckfiletest
