// Multi-threaded loads of the paged formats (2004, 2007, 2018): every worker reads the objects
// section through a cursor of its own over the shared pages, and the drawing comes out as one
// thread makes it, over an objects section of several pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLoadTestSupport.h"
#include "KvDwgCrc.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18Format.h"
#include "KvDwgR21FileLoader.h"
#include "KvMemoryStream.h"

namespace kvdwgpagedmtloadtest {

using kvdbloadtestsupport::KvDbThreadPoolEngineTest;
using kvdbloadtestsupport::withoutSaveTimes;

// Enough entities for an objects section of several pages, few enough for a quick test.
constexpr int kEntities = 900;

class KvDwgPagedMTLoad : public KvDbThreadPoolEngineTest<>,
                         public ::testing::WithParamInterface<KvDb::DwgVersion> {
 protected:
  // The loader of the drawing, attached to a new database but with no object pass run yet.
  KvSmartPtr<KvDwgFileLoader> attachedLoader(KvMemoryStream* dwg, KvSmartPtr<KvDbDatabase>& db) {
    dwg->moveTo(0, KvStreamBuf::kBegin);
    db = newDatabase();
    const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(dwg, false);
    KvSmartPtr<KvDwgFileLoader> loader =
        KvSmartPtr<KvDwgFileLoader>::queryFrom(opened.loader.get());
    if (loader) loader->attachDatabase(db.get(), nullptr);
    return loader;
  }
};

// The lines where two DXF texts differ, the first few of them with their numbers.
std::string differences(const std::string& a, const std::string& b) {
  std::string out;
  size_t ia = 0, ib = 0, line = 1;
  int shown = 0;
  while ((ia < a.size() || ib < b.size()) && shown < 8) {
    const size_t ea = std::min(a.find('\n', ia), a.size());
    const size_t eb = std::min(b.find('\n', ib), b.size());
    const std::string la = ia < a.size() ? a.substr(ia, ea - ia) : "<end>";
    const std::string lb = ib < b.size() ? b.substr(ib, eb - ib) : "<end>";
    if (la != lb) {
      out += "\nline " + std::to_string(line) + ": " + la + " | " + lb;
      ++shown;
    }
    ia = ea + 1;
    ib = eb + 1;
    ++line;
  }
  return out;
}

// Whether the worker's stream is a CRC-16 stream over a cursor of the format's own.
template <class Helper>
bool isCheckedCursor(KvStreamBuf* stream) {
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(stream);
  return crc && dynamic_cast<Helper*>(crc->wrapped()) != nullptr;
}

// A drawing's stream that calls the watcher before each read, which is when a page of a
// section loads from the file.
class WatchedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  void readBytes(void* buffer, uint32_t count) override {
    if (watch) watch();
    KvMemoryStreamImpl<KvMemoryStream>::readBytes(buffer, count);
  }
  std::function<void()> watch;
};

// On one thread a load holds the pages it is reading from, not the whole objects section.
TEST_P(KvDwgPagedMTLoad, OneThreadHoldsOnlyThePagesItIsReadingFrom) {
  const int entities = 8 * kEntities;
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam(), entities);
  ASSERT_TRUE(dwg);
  KvSmartPtr<WatchedStream> file(new KvRxObjectImpl<WatchedStream>(), kvAdopt);
  std::string bytes(size_t(dwg->size()), '\0');
  dwg->moveTo(0, KvStreamBuf::kBegin);
  dwg->readBytes(bytes.data(), uint32_t(bytes.size()));
  file->writeBytes(bytes.data(), uint32_t(bytes.size()));
  KvSmartPtr<KvDbDatabase> db;
  const KvSmartPtr<KvDwgFileLoader> loader = attachedLoader(file.get(), db);
  ASSERT_TRUE(loader);
  // Which pages of the objects section hold their data.
  std::function<std::vector<bool>()> loaded;
  if (GetParam() == KvDb::kDwgAC1021) {
    const auto* section = dynamic_cast<KvDwgR21FileLoader*>(loader.get())
                              ->findSection(KvDwgR18::kObjectsSection);
    ASSERT_NE(section, nullptr);
    loaded = [section] {
      std::vector<bool> out;
      for (const auto& page : section->pages()) out.push_back(page.data != nullptr);
      return out;
    };
  } else {
    const auto* section = dynamic_cast<KvDwgR18FileLoader*>(loader.get())
                              ->findSection(KvDwgR18::kObjectsSection);
    ASSERT_NE(section, nullptr);
    loaded = [section] {
      std::vector<bool> out;
      for (const auto& record : section->records()) out.push_back(record.buffer != nullptr);
      return out;
    };
  }
  size_t pages = 0;
  size_t mostLoaded = 0;
  file->watch = [&] {
    const std::vector<bool> now = loaded();
    pages = now.size();
    mostLoaded = std::max(mostLoaded, size_t(std::count(now.begin(), now.end(), true)));
  };
  db->completeLoading();
  file->watch = nullptr;
  EXPECT_EQ(modelSpaceEntitiesOf<KvDbEntity>(db.get()).size(), size_t(entities));
  ASSERT_GT(pages, 6u);
  EXPECT_LE(mostLoaded, 4u) << "of " << pages;
}

TEST_P(KvDwgPagedMTLoad, WorkersReadTheObjectsSectionThroughCursorsOfTheirOwn) {
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam(), kEntities);
  ASSERT_TRUE(dwg);
  KvSmartPtr<KvDbDatabase> db;
  const KvSmartPtr<KvDwgFileLoader> loader = attachedLoader(dwg.get(), db);
  ASSERT_TRUE(loader);
  loader->startMultiThreadedLoading(4);
  KvDwgFileLoader::MTContext* context = loader->mtContext();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(context->streams.size(), 4u);
  if (GetParam() == KvDb::kDwgAC1021) {
    auto* r21 = dynamic_cast<KvDwgR21FileLoader::R21MTContext*>(context);
    ASSERT_NE(r21, nullptr);
    EXPECT_EQ(r21->tools.size(), 4u);
    for (const KvStreamBufPtr& s : context->streams)
      EXPECT_TRUE(isCheckedCursor<KvDwgR21PagedStreamMTHelper>(s.get()));
    const auto* loader21 = dynamic_cast<KvDwgR21FileLoader*>(loader.get());
    const auto& pages = loader21->findSection(KvDwgR18::kObjectsSection)->pages();
    EXPECT_GT(pages.size(), 1u);
    for (const auto& page : pages) EXPECT_NE(page.lock, nullptr);
    loader->endLoad();
  } else {
    auto* r18 = dynamic_cast<KvDwgR18FileLoader::R18MTContext*>(context);
    ASSERT_NE(r18, nullptr);
    EXPECT_EQ(r18->tools.size(), 4u);
    for (const KvStreamBufPtr& s : context->streams)
      EXPECT_TRUE(isCheckedCursor<KvDwgR18PagedStreamMTHelper>(s.get()));
    const auto* loader18 = dynamic_cast<KvDwgR18FileLoader*>(loader.get());
    const auto& records = loader18->findSection(KvDwgR18::kObjectsSection)->records();
    EXPECT_GT(records.size(), 1u);
    for (const auto& record : records) EXPECT_NE(record.lock, nullptr);
    // The pass's end hands the locks back.
    loader->endLoad();
    for (const auto& record : records) EXPECT_EQ(record.lock, nullptr);
  }
  EXPECT_EQ(loader->mtContext(), nullptr);
  // The drawing still loads whole, on the calling thread.
  db->completeLoading();
  EXPECT_EQ(modelSpaceEntitiesOf<KvDbEntity>(db.get()).size(), size_t(kEntities));
}

TEST_P(KvDwgPagedMTLoad, FourThreadsOverSeveralPagesGiveTheSameDxfAsOne) {
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam(), kEntities);
  ASSERT_TRUE(dwg);
  KvSmartPtr<KvDbDatabase> db;
  {
    // Workers did read records here.
    const KvSmartPtr<KvDwgFileLoader> loader = attachedLoader(dwg.get(), db);
    ASSERT_TRUE(loader);
    loader->setMultiThreaded(4);
    db->completeLoading();
    EXPECT_GT(loader->workerLoadedObjects() + loader->resumedRecordReads(), int64_t(kEntities));
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbEntity>(db.get()).size(), size_t(kEntities));
  }
  const std::string single = withoutSaveTimes(dxfAfterLoad(dwg.get(), 0));
  ASSERT_FALSE(single.empty());
  const std::string threaded = withoutSaveTimes(dxfAfterLoad(dwg.get(), 1));
  EXPECT_TRUE(single == threaded) << "the DXF of the threaded load differs:"
                                  << differences(single, threaded);
}

INSTANTIATE_TEST_SUITE_P(Versions, KvDwgPagedMTLoad,
                         ::testing::Values(KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1032));

}  // namespace kvdwgpagedmtloadtest
