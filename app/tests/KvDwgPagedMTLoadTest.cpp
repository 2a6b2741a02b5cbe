// Multi-threaded loads of the paged formats (2004, 2007, 2018): every worker reads the objects
// section through a cursor of its own over the shared pages, and the drawing comes out as one
// thread makes it, over an objects section of several pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLoadTestSupport.h"
#include "KvDbPolyline.h"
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

// Which pages of a named section hold their data.
template <class Loader>
std::vector<bool> pagesHeld(const KvDwgFileLoader* loader, const char* name) {
  std::vector<bool> out;
  const auto* section = dynamic_cast<const Loader*>(loader)->findSection(name);
  if (!section) return out;
  if constexpr (std::is_same_v<Loader, KvDwgR21FileLoader>) {
    for (const auto& page : section->pages())
      out.push_back(page.data != nullptr);
  } else {
    for (const auto& record : section->records())
      out.push_back(record.buffer != nullptr);
  }
  return out;
}

// The most pages of the objects section and of the map that held their data at once during the
// object pass on one thread, with the objects section's page count.
struct PagesDuringThePass {
  size_t objectPages = 0;
  size_t mostObjectPages = 0;
  size_t mostMapPages = 0;
};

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

  // A DWG's drawing read on one thread, watched at every read of the file, which is when a page
  // of a section loads.
  PagesDuringThePass loadWatchingPages(KvMemoryStream* dwg, KvSmartPtr<KvDbDatabase>& db) {
    KvSmartPtr<WatchedStream> file(new KvRxObjectImpl<WatchedStream>(), kvAdopt);
    std::string bytes(size_t(dwg->size()), '\0');
    dwg->moveTo(0, KvStreamBuf::kBegin);
    dwg->readBytes(bytes.data(), uint32_t(bytes.size()));
    file->writeBytes(bytes.data(), uint32_t(bytes.size()));
    PagesDuringThePass seen;
    const KvSmartPtr<KvDwgFileLoader> loader = attachedLoader(file.get(), db);
    if (!loader) return seen;
    const bool r21 = GetParam() == KvDb::kDwgAC1021;
    const auto held = [&](const char* name) {
      return r21 ? pagesHeld<KvDwgR21FileLoader>(loader.get(), name)
                 : pagesHeld<KvDwgR18FileLoader>(loader.get(), name);
    };
    file->watch = [&] {
      const std::vector<bool> objects = held(KvDwgR18::kObjectsSection);
      const std::vector<bool> map = held(KvDwgR18::kHandlesSection);
      seen.objectPages = objects.size();
      seen.mostObjectPages =
          std::max(seen.mostObjectPages, size_t(std::count(objects.begin(), objects.end(), true)));
      seen.mostMapPages =
          std::max(seen.mostMapPages, size_t(std::count(map.begin(), map.end(), true)));
    };
    db->completeLoading();
    file->watch = nullptr;
    return seen;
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

// On one thread a load holds the pages it is reading from, not the whole objects section, and
// none of the map, whose handles it has taken before the pass.
TEST_P(KvDwgPagedMTLoad, OneThreadHoldsOnlyThePagesItIsReadingFrom) {
  const int entities = 8 * kEntities;
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam(), entities);
  ASSERT_TRUE(dwg);
  KvSmartPtr<KvDbDatabase> db;
  const PagesDuringThePass seen = loadWatchingPages(dwg.get(), db);
  ASSERT_TRUE(db);
  EXPECT_EQ(modelSpaceEntitiesOf<KvDbEntity>(db.get()).size(), size_t(entities));
  ASSERT_GT(seen.objectPages, 6u);
  EXPECT_LE(seen.mostObjectPages, 4u) << "of " << seen.objectPages;
  EXPECT_EQ(seen.mostMapPages, 0u);
}

// A record that runs over many pages (here a polyline of 40,000 vertices; in a large drawing the
// model space's list of its entities) lets each page go once it is read past.
TEST_P(KvDwgPagedMTLoad, ARecordOverManyPagesHoldsOnlyTheOnesItIsReadFrom) {
  const KvSmartPtr<KvDbDatabase> drawing = drawingFromText(kEntities);
  ASSERT_TRUE(drawing);
  constexpr uint32_t kVertices = 40000;
  const auto vertex = [](uint32_t i) { return KvGePoint2d(i * 0.37, (i * 7919 % 1000) * 0.013); };
  {
    const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
    for (uint32_t i = 0; i < kVertices; ++i)
      polyline->insertVertex(i, vertex(i));
    KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(polyline.get());
  }
  const KvSmartPtr<KvMemoryStream> dwg = saveDrawing(drawing.get(), kFileTypeDwg, GetParam());
  ASSERT_TRUE(dwg);
  KvSmartPtr<KvDbDatabase> db;
  const PagesDuringThePass seen = loadWatchingPages(dwg.get(), db);
  ASSERT_TRUE(db);
  const std::vector<KvDbObjectId> polylines = modelSpaceEntitiesOf<KvDbPolyline>(db.get());
  ASSERT_EQ(polylines.size(), 1u);
  // Every vertex read back as written, across every page the record runs over.
  const KvSmartPtr<KvDbPolyline> read =
      KvSmartPtr<KvDbPolyline>::fromObject(polylines[0].openOrThrow().get());
  ASSERT_EQ(read->vertexCount(), kVertices);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < kVertices; ++i)
    wrong += !(read->fetchPoint2dAt(i) == vertex(i));
  EXPECT_EQ(wrong, 0u);
  // Of the polyline's pages its first and the next stay while it is read (it starts there and
  // is not read yet), and the one it is read from; beside them stay the few whose records the
  // pass reads out of the file's order, which the test before bounds.
  ASSERT_GT(seen.objectPages, 10u);
  EXPECT_LE(seen.mostObjectPages, 5u) << "of " << seen.objectPages;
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
