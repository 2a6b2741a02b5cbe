// Reading a DWG drawing's header, its preview or one of its small sections without its objects:
// the header read alone equals the full read's and touches no object record (it still reads when
// every object record and the object map are damaged), the preview comes without the drawing,
// and the queries of the paged formats answer from their one section.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDwgReleases.h"
#include "KvDbEngineTest.h"
#include "KvDbIOModule.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbPreviewImage.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbVbaProject.h"
#include "KvDwgFileLoader.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"
#include "KvMemoryStream.h"

namespace kvdwgheaderonlytest {

using KvDb::DwgVersion;

struct VersionCase {
  DwgVersion version;
  const char* name;
};

const VersionCase kVersions[] = {
    {KvDb::kDwgAC1014, "R14"},  {KvDb::kDwgAC1015, "2000"}, {KvDb::kDwgAC1018, "2004"},
    {KvDb::kDwgAC1021, "2007"}, {KvDb::kDwgAC1024, "2010"}, {KvDb::kDwgAC1027, "2013"},
    {KvDb::kDwgAC1032, "2018"},
};

KvSmartPtr<KvMemoryStream> streamOf(const std::string& bytes) {
  const KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// The file ranges that hold object records and the object map: what a header-only read must
// never need.
std::vector<std::pair<uint64_t, uint64_t>> objectRanges(const std::string& bytes,
                                                        DwgVersion version) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  if (version <= KvDb::kDwgAC1015) {
    // Locator records after the count at 0x15: number, address, size. The objects lie between
    // the classes section and the end of the object map.
    uint32_t address[6] = {}, size[6] = {};
    const uint32_t count = le32(bytes, 0x15);
    for (uint32_t k = 0; k < count && k < 6; ++k) {
      const size_t at = 0x19 + size_t(k) * 9;
      const uint8_t number = uint8_t(bytes[at]);
      if (number >= 6) continue;
      address[number] = le32(bytes, at + 1);
      size[number] = le32(bytes, at + 5);
    }
    ranges.emplace_back(uint64_t(address[1]) + size[1], uint64_t(address[2]) + size[2]);
    return ranges;
  }
  const KvSmartPtr<KvMemoryStream> file = streamOf(bytes);
  if (version == KvDb::kDwgAC1021) {
    KvDwgR21FileController container;
    container.openContainer(file.get());
    for (const char* name : {"AcDb:AcDbObjects", "AcDb:Handles"})
      for (const auto& page : container.findSection(name)->pages())
        if (!page.gap) {
          const uint64_t at = container.pageFileOffset(page.pageId);
          ranges.emplace_back(at, at + container.pageFileSize(page.pageId));
        }
    return ranges;
  }
  KvDwgR18FileController container;
  container.openContainer(file.get());
  for (const char* name : {"AcDb:AcDbObjects", "AcDb:Handles"})
    for (const auto& record : container.findSection(name)->records())
      if (record.number > 0) {
        const uint64_t at = container.pageFileOffset(record.number);
        ranges.emplace_back(at, at + container.pageFileSize(record.number));
      }
  return ranges;
}

// The header values a DWG file carries, as comparable texts: values, and references as handles.
std::vector<std::string> headerValues(KvDbDatabase* db) {
  const KvDbHeaderVariables& h = kvdbRawHeader(db);
  auto handle = [](const KvDbObjectId& id) { return std::to_string(id.handle().value()); };
  auto real = [](double v) { return std::to_string(v); };
  return {
      real(h.vars.LTSCALE),
      real(h.vars.ANGBASE),
      real(h.vars.CELTSCALE),
      real(h.vars.USERR1),
      std::to_string(h.vars.PDMODE),
      std::to_string(h.vars.USERI1),
      std::to_string(h.vars.DWGCODEPAGE),
      real(h.vars.INSBASE.x) + "," + real(h.vars.INSBASE.y) + "," + real(h.vars.INSBASE.z),
      real(h.vars.LIMMAX.x) + "," + real(h.vars.LIMMAX.y),
      handle(h.vars.CLAYER),
      handle(h.ids.blockTable),
      handle(h.ids.layerTable),
      handle(h.ids.namedObjectsDictionary),
      handle(h.ids.modelSpaceBlock),
  };
}

class DwgHeaderOnly : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"WALLS"));
    const KvDbObjectId walls =
        openAs<KvDbSymbolTable>(database->layerTableId())->addRecord(layer.get());
    KvDbHeaderVariables& h = kvdbRawHeader(database.get());
    h.vars.LTSCALE = 2.5;
    h.vars.ANGBASE = 0.75;
    h.vars.CELTSCALE = 0.5;
    h.vars.USERR1 = -7.25;
    h.vars.PDMODE = 3;
    h.vars.USERI1 = 42;
    h.vars.INSBASE = KvGePoint3d(1, 2, 3);
    h.vars.LIMMAX = KvGePoint2d(40, 30);
    h.vars.CLAYER = walls;
  }

  KvSmartPtr<KvDbDatabase> headerOnly(const std::string& bytes) {
    const KvSmartPtr<KvMemoryStream> file = streamOf(bytes);
    return kvdbLoadIOModule()->readHeaderOnly(file.get(), &host);
  }
};

TEST_F(DwgHeaderOnly, EqualsTheFullReadsHeaderAndNeedsNoObjectRecord) {
  for (const VersionCase& c : kVersions) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvMemoryStream> saved = saveDrawing(database.get(), kFileTypeDwg, c.version);
    ASSERT_TRUE(saved);
    const std::string bytes = contentsOf(saved.get());
    const KvSmartPtr<KvDbDatabase> full = loadDrawing(saved.get());
    ASSERT_TRUE(full);
    const std::vector<std::string> expected = headerValues(full.get());
    EXPECT_EQ(expected[0], "2.500000");
    EXPECT_NE(expected[9], "0");

    const KvSmartPtr<KvDbDatabase> alone = headerOnly(bytes);
    ASSERT_TRUE(alone);
    EXPECT_EQ(headerValues(alone.get()), expected);
    int32_t maintenance = 0;
    EXPECT_EQ(alone->fileVersion(&maintenance), c.version);
    // The ids the header names stand for objects that were never read.
    EXPECT_FALSE(alone->filerController());
    EXPECT_THROW(alone->layerTableId().openOrThrow(), KvError);

    // Every object record and the object map destroyed: the full read cannot go on, the header
    // read alone reads the same values.
    std::string damaged = bytes;
    const auto ranges = objectRanges(bytes, c.version);
    ASSERT_FALSE(ranges.empty());
    for (const auto& [from, to] : ranges) {
      ASSERT_LT(from, to);
      ASSERT_LE(to, damaged.size());
      for (uint64_t k = from; k < to; ++k)
        damaged[k] = char(0xA5 ^ (k & 0xFF));
    }
    const KvSmartPtr<KvDbDatabase> fromDamaged = headerOnly(damaged);
    ASSERT_TRUE(fromDamaged);
    EXPECT_EQ(headerValues(fromDamaged.get()), expected);
    const KvSmartPtr<KvMemoryStream> damagedFile = streamOf(damaged);
    const KvSmartPtr<KvDbDatabase> refused = newDatabase();
    EXPECT_THROW(refused->loadFromStream(damagedFile.get(), false, nullptr, KvString(), false),
                 KvError);
  }
}

TEST_F(DwgHeaderOnly, OtherFormatsGiveNoDatabaseAndDamagedHeadersNameTheFile) {
  const KvSmartPtr<KvMemoryStream> dxf =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  ASSERT_TRUE(dxf);
  EXPECT_FALSE(kvdbLoadIOModule()->readHeaderOnly(dxf.get(), &host));

  const KvSmartPtr<KvMemoryStream> saved =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1015);
  ASSERT_TRUE(saved);
  std::string bytes = contentsOf(saved.get());
  // The header-variables section's data (locator 0) damaged: its CRC no longer matches.
  const uint32_t header = le32(bytes, 0x19 + 1);
  bytes[header + 16 + 4 + 3] ^= 0x5A;
  try {
    headerOnly(bytes);
    ADD_FAILURE() << "a damaged header read";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eDwgCRCError);
  }
}

TEST_F(DwgHeaderOnly, PreviewReadsAloneInEveryVersion) {
  KvDbPreviewImage holder;
  for (uint8_t b : {0x28, 0, 0, 0, 0x10, 0x20, 0x30})
    holder.bitmap.pushBack(b);
  for (uint8_t b : {0xD7, 0xCD, 0xC6, 0x9A, 0x01})
    holder.metafile.pushBack(b);
  for (uint8_t b : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x42})
    holder.png.pushBack(b);
  holder.headerData.resize(80, 0);
  for (const VersionCase& c : kVersions) {
    SCOPED_TRACE(c.name);
    const KvDbDwgRelease* release = kvdbDwgReleaseWriting(c.version);
    ASSERT_TRUE(release);
    KvRxClass* writerClass = release->writer();
    ASSERT_TRUE(writerClass);
    const KvRxObjectPtr made = writerClass->newInstance();
    const KvSmartPtr<KvDbFilerController> writer = KvDbFilerController::query(made.get());
    ASSERT_TRUE(writer);
    const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
    writer->setVersion(c.version, 0);
    writer->setStreamAndPreview(file.get(), &holder);
    dynamic_cast<KvDwgDrawingWriter&>(*writer).writeFile(database.get());
    file->moveTo(0, KvStreamBuf::kBegin);

    KvDbPreviewImage read;
    read.png.pushBack(1);  // emptied by the read
    kvdbLoadIOModule()->readPreview(file.get(), read);
    EXPECT_EQ(read.headerData, holder.headerData);
    EXPECT_EQ(read.bitmap, holder.bitmap);
    EXPECT_EQ(read.metafile, holder.metafile);
    EXPECT_EQ(read.png, holder.png);
  }
}

class PagedQueries : public DwgHeaderOnly {
 protected:
  KvSmartPtr<KvDwgFileLoader> loaderFor(KvMemoryStream* file) {
    const KvSmartPtr<KvDbFilerController> loader = kvdbLoadIOModule()->openDrawingLoader(file, false);
    return KvSmartPtr<KvDwgFileLoader>::queryFrom(loader.get());
  }
};

TEST_F(PagedQueries, DateProjectApplicationAndRevisionHistoryComeFromTheirSections) {
  const struct {
    DwgVersion version;
    size_t revisionWords;
  } cases[] = {{KvDb::kDwgAC1018, 3}, {KvDb::kDwgAC1021, 4}, {KvDb::kDwgAC1024, 4},
               {KvDb::kDwgAC1032, 4}};
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
  info->setTitle(KvString(u"queried"));
  kvdbPutSummaryInfo(info.get());
  KvBinaryData project;
  for (int k = 0; k < 300; ++k)
    project.pushBack(uint8_t(k * 7));
  {
    const auto named = openAs<KvDbDictionary>(database->namedObjectsDictionaryId());
    const auto vba = KvDbDictionary::createInstance();
    named->store(KvString(u"ACAD_VBA"), vba.get());
    const auto holder = KvDbVbaProject::createInstance();
    vba->store(KvString(u"VBAProject"), holder.get());
    holder->setProjectData(project);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, c.version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> full = loadDrawing(file.get());
    ASSERT_TRUE(full);
    const KvTimeStamp saved = full->fetchTDUUPDATE();

    const KvSmartPtr<KvDwgFileLoader> loader = loaderFor(file.get());
    ASSERT_TRUE(loader);
    const KvDbDate date = loader->fileDate();
    EXPECT_NE(date.julianDay(), 0u);
    EXPECT_EQ(date.julianDay(), saved.julianDay());
    EXPECT_EQ(date.msecPastMidnight(), saved.msecPastMidnight());

    KvArray<uint8_t> bytes;
    loader->readVbaProject(uint32_t(project.length()), bytes);
    EXPECT_EQ(bytes, project);
    loader->readVbaProject(0, bytes);
    EXPECT_TRUE(bytes.isEmpty());

    const KvDwgAppInfoRecord app = loader->readAppInfo();
    EXPECT_FALSE(app.productInformation.isEmpty());
    EXPECT_FALSE(app.versionText.isEmpty());
    EXPECT_EQ(loader->readRevHistory().size(), c.revisionWords);
  }
}

TEST_F(PagedQueries, OlderFormatsAnswerEmptyAndAMissingProjectNeedsRecovery) {
  const KvSmartPtr<KvMemoryStream> r2000 =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1015);
  ASSERT_TRUE(r2000);
  const KvSmartPtr<KvDwgFileLoader> old = loaderFor(r2000.get());
  ASSERT_TRUE(old);
  EXPECT_EQ(old->fileDate().julianDay(), 0u);
  EXPECT_TRUE(old->readRevHistory().empty());

  const KvSmartPtr<KvMemoryStream> r2004 =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1018);
  ASSERT_TRUE(r2004);
  const KvSmartPtr<KvDwgFileLoader> paged = loaderFor(r2004.get());
  ASSERT_TRUE(paged);
  KvArray<uint8_t> bytes;
  try {
    paged->readVbaProject(16, bytes);
    ADD_FAILURE() << "a project read from a drawing without one";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eDwgNeedsRecovery);
  }
}

}  // namespace kvdwgheaderonlytest
