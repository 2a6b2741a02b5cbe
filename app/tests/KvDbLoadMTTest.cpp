// The object pass of a DWG load spread over worker threads: the same drawing as one thread
// makes, the batch sizes of the workers, the records of classes that may not load on a worker
// finished on the main thread from where the worker stopped, and the single loop without a pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbGroup.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLoadMTProc.h"
#include "KvDbLoadTestSupport.h"
#include "KvDwgFileLoader.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"

namespace kvdbloadmttest {

using kvdbloadtestsupport::KvDbThreadPoolEngineTest;
using kvdbloadtestsupport::withoutSaveTimes;

class KvDbLoadMTTest : public KvDbThreadPoolEngineTest<> {
 protected:
  // The drawing read straight through its loader with the thread count given, the loader kept
  // for its counters.
  KvSmartPtr<KvDwgFileLoader> loadThroughLoader(KvMemoryStream* dwg, int32_t threads,
                                                KvSmartPtr<KvDbDatabase>& loaded) {
    dwg->moveTo(0, KvStreamBuf::kBegin);
    loaded = newDatabase();
    const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(dwg, false);
    KvSmartPtr<KvDwgFileLoader> loader = KvSmartPtr<KvDwgFileLoader>::queryFrom(opened.loader.get());
    if (!loader) return loader;
    loader->setMultiThreaded(threads);
    loader->attachDatabase(loaded.get(), nullptr);
    loaded->completeLoading();
    return loader;
  }
};

TEST(KvDbLoadMTBatches, BatchSizeIsObjectsPerThreadWithinOneToAHundred) {
  struct Case {
    int64_t objects;
    int32_t threads;
    int32_t batch;
  } cases[] = {{50, 4, 12}, {50, 1000, 1}, {10000, 2, 100}, {0, 4, 1}, {7, 0, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(KvDwgFileLoader::batchSizeFor(c.objects, c.threads), c.batch)
        << c.objects << " objects, " << c.threads << " threads";
}

TEST_F(KvDbLoadMTTest, TheHostGrantsThePoolsThreadsOnlyWithBitZeroOfMtMode) {
  host.assignMtMode(0);
  EXPECT_EQ(host.threadCount(1), 1);
  host.assignMtMode(1);
  EXPECT_EQ(host.threadCount(1), 4);
  EXPECT_EQ(host.threadCount(2), 1);
}

TEST_F(KvDbLoadMTTest, WorkersTakeDisjointBatchesThatCoverEveryId) {
  // Ids of a real drawing, taken by four workers at once as the pass does.
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(KvDb::kDwgAC1015);
  ASSERT_TRUE(dwg);
  KvSmartPtr<KvDbDatabase> loaded = newDatabase();
  const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(dwg.get(), false);
  const KvSmartPtr<KvDwgFileLoader> loader =
      KvSmartPtr<KvDwgFileLoader>::queryFrom(opened.loader.get());
  ASSERT_TRUE(loader);
  loader->attachDatabase(loaded.get(), nullptr);
  EXPECT_THROW(loader->beginMultiThreadedLoad(4), KvError) << "no context: eInvalidInput";
  std::vector<KvDbObjectId> ids;
  for (int i = 0; i < 1000; ++i)
    ids.push_back(loaded->getObjectIdByHandle(KvDbHandle(uint64_t(i + 1)), false));
  KvStaticRxObject<KvDbLoadMTProc> proc(*loader, ids);
  std::vector<std::vector<KvDbObjectId>> taken(4);
  std::vector<std::thread> workers;
  for (size_t t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      std::vector<KvDbObjectId> batch;
      while (proc.takeBatch(batch))
        taken[t].insert(taken[t].end(), batch.begin(), batch.end());
    });
  for (std::thread& w : workers)
    w.join();
  std::vector<KvDbStub*> all;
  for (const auto& list : taken)
    for (const KvDbObjectId& id : list)
      all.push_back(id.stub());
  ASSERT_EQ(all.size(), ids.size());
  std::vector<KvDbStub*> expected;
  for (const KvDbObjectId& id : ids)
    expected.push_back(id.stub());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  loaded->completeLoading();
}

class KvDbLoadMTVersions : public KvDbLoadMTTest,
                           public ::testing::WithParamInterface<KvDb::DwgVersion> {};

TEST_P(KvDbLoadMTVersions, FourThreadsGiveTheSameDxfAsOne) {
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam());
  ASSERT_TRUE(dwg);
  const std::string single = withoutSaveTimes(dxfAfterLoad(dwg.get(), 0));
  const std::string threaded = withoutSaveTimes(dxfAfterLoad(dwg.get(), 1));
  ASSERT_FALSE(single.empty());
  EXPECT_TRUE(single == threaded) << "the DXF of the threaded load differs";
  // And again: the threads' timing must not show in the result.
  EXPECT_TRUE(single == withoutSaveTimes(dxfAfterLoad(dwg.get(), 1)));
}

TEST_P(KvDbLoadMTVersions, RecordsWorkersMayNotLoadAreFinishedWithoutReadingTheirLengthsAgain) {
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam());
  ASSERT_TRUE(dwg);
  KvSmartPtr<KvDbDatabase> loaded;
  const KvSmartPtr<KvDwgFileLoader> loader = loadThroughLoader(dwg.get(), 4, loaded);
  ASSERT_TRUE(loader);
  // Symbol tables, dictionaries and texts are not read on workers: each was read up to its type
  // by a worker and finished on the main thread from the data position the worker kept.
  EXPECT_GT(loader->resumedRecordReads(), 12);
  EXPECT_GT(loader->workerLoadedObjects(), 40) << "lines, circles, arcs and points";
  EXPECT_EQ(loader->mtContext(), nullptr) << "the pass ended";
  EXPECT_FALSE(loader->deferIds());
  const int64_t lines = int64_t(modelSpaceEntitiesOf<KvDbEntity>(loaded.get()).size());
  EXPECT_EQ(lines, 60);
}

// The load erases an unnamed group without members for good; opened afterwards, whether a
// worker read its record or the main loop did, it is gone, not back without its erasure. A named
// empty group stays.
TEST_P(KvDbLoadMTVersions, AnObjectItsLoadErasesForGoodStaysGoneWhenOpened) {
  KvSmartPtr<KvDbDatabase> drawing;
  {
    const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam());
    ASSERT_TRUE(dwg);
    drawing = loadDrawing(dwg.get());
    ASSERT_TRUE(drawing);
  }
  KvDbObjectId unnamed, named;
  {
    const auto groups = KvDbDictionary::cast(
        drawing->groupDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbGroup> a = KvDbGroup::createInstance();
    a->setFlags(KvDbGroup::kUnnamed);
    unnamed = groups->store(KvString(u"*A1"), a.get());
    const KvSmartPtr<KvDbGroup> b = KvDbGroup::createInstance();
    named = groups->store(KvString(u"KEPT"), b.get());
  }
  const KvSmartPtr<KvMemoryStream> dwg = saveDrawing(drawing.get(), kFileTypeDwg, GetParam());
  ASSERT_TRUE(dwg);
  for (const int16_t mtMode : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE(mtMode);
    host.assignMtMode(mtMode);
    dwg->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dwg.get());
    ASSERT_TRUE(loaded);
    for (const bool erasedToo : {false, true}) {
      KvSmartPtr<KvDbObject> object;
      EXPECT_NE(loaded->getObjectIdByHandle(unnamed.handle()).openCore(object, KvDb::openForReading,
                                                                       erasedToo),
                eOk)
          << "the unnamed empty group opens, erased too: " << erasedToo;
      EXPECT_EQ(loaded->getObjectIdByHandle(named.handle()).openCore(object, KvDb::openForReading,
                                                                     erasedToo),
                eOk);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, KvDbLoadMTVersions,
                         ::testing::Values(KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                           KvDb::kDwgAC1032));

// The engine without the module "ThreadPool": the loader keeps its single loop.
class KvDbLoadWithoutPoolTest : public KvDbEngineTest<> {};

TEST_F(KvDbLoadWithoutPoolTest, WithoutAPoolTheSingleLoopLoadsEverything) {
  host.assignMtMode(1);
  EXPECT_EQ(host.threadCount(1), 1);
  const std::string text = kvdbloadtestsupport::drawingText(30);
  const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(4096);
  source->writeBytes(text.data(), uint32_t(text.size()));
  source->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> drawing = loadDrawing(source.get());
  ASSERT_TRUE(drawing);
  const KvSmartPtr<KvMemoryStream> dwg = saveDrawing(drawing.get(), kFileTypeDwg, KvDb::kDwgAC1018);
  ASSERT_TRUE(dwg);
  // A loader told to use threads finds no pool and reads on the calling thread.
  KvSmartPtr<KvDbDatabase> loaded = newDatabase();
  const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(dwg.get(), false);
  const KvSmartPtr<KvDwgFileLoader> loader =
      KvSmartPtr<KvDwgFileLoader>::queryFrom(opened.loader.get());
  ASSERT_TRUE(loader);
  loader->setMultiThreaded(4);
  loader->attachDatabase(loaded.get(), nullptr);
  loaded->completeLoading();
  EXPECT_EQ(loader->resumedRecordReads(), 0);
  EXPECT_EQ(loader->workerLoadedObjects(), 0);
  EXPECT_EQ(modelSpaceEntitiesOf<KvDbEntity>(loaded.get()).size(), 30u);
}

}  // namespace kvdbloadmttest
