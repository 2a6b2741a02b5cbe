// The object pass of a DWG load spread over worker threads: the same drawing as one thread
// makes, the batch sizes of the workers, the records of classes that may not load on a worker
// finished on the main thread from where the worker stopped, and the single loop without a pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbGroup.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLoadMTProc.h"
#include "KvDbLoadTestSupport.h"
#include "KvDwgFileLoader.h"
#include "KvDwgR18FileInfo.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"
#include "KvqProgramRun.h"

namespace kvdbloadmttest {

using kvdbloadtestsupport::KvDbThreadPoolEngineTest;
using kvdbloadtestsupport::withoutSaveTimes;

class KvDbLoadMTTest : public KvDbThreadPoolEngineTest<KvWarningRecordingHost> {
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
  {
    // Without a context a batch is one id. Ten ids in four shares: [0, 2), [2, 5), [5, 7) and
    // [7, 10); the worker of thread 2 reads its own share from the front, then the others' in
    // turn from their backs, away from the ids their own workers are reading.
    std::vector<KvDbObjectId> ten;
    for (const KvDbObjectId& id : ids)
      if (!id.isNull() && ten.size() < 10) ten.push_back(id);
    ASSERT_EQ(ten.size(), 10u);
    KvStaticRxObject<KvDbLoadMTProc> shared(*loader, ten, std::function<bool()>(),
                                            KvDbLoadMTProc::LoadedObjectCallback(), 4);
    std::vector<KvDbObjectId> batch;
    std::vector<size_t> order;
    while (shared.takeBatch(batch, 2)) {
      ASSERT_EQ(batch.size(), 1u);
      order.push_back(size_t(std::find(ten.begin(), ten.end(), batch[0]) - ten.begin()));
    }
    EXPECT_EQ(order, (std::vector<size_t>{5, 6, 9, 8, 7, 1, 0, 4, 3, 2}));
  }
  KvStaticRxObject<KvDbLoadMTProc> proc(*loader, ids, std::function<bool()>(),
                                        KvDbLoadMTProc::LoadedObjectCallback(), 4);
  std::vector<std::vector<KvDbObjectId>> taken(4);
  std::vector<std::thread> workers;
  for (size_t t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      std::vector<KvDbObjectId> batch;
      while (proc.takeBatch(batch, int32_t(t)))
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

// The objects the workers read wait whole for the main thread, so the decompressed pages they
// came from are not needed again: once the pass ends, only the pages of the records left to the
// main thread stay, and those go as it reads them, as in a load on one thread.
TEST_F(KvDbLoadMTTest, AfterThePassThePagesOfTheWorkersRecordsGo) {
  // A 2010 file whose save may append to it keeps its sections with the drawing, where the
  // test sees which pages hold their bytes.
  host.assignISAVEPERCENT(100);
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(KvDb::kDwgAC1024, 6000);
  ASSERT_TRUE(dwg);
  KvSmartPtr<KvDbDatabase> loaded;
  const KvSmartPtr<KvDwgFileLoader> loader = loadThroughLoader(dwg.get(), 4, loaded);
  ASSERT_TRUE(loader);
  EXPECT_GT(loader->workerLoadedObjects(), 6000);
  const std::shared_ptr<KvDwgR18FileInfo>& info = kvdbKeptPagedFileInfo(loaded.get());
  ASSERT_TRUE(info);
  const KvDwgR18FileSection* objects = info->sections.find(KvDwgR18::kObjectsSection);
  ASSERT_TRUE(objects);
  size_t held = 0;
  for (const auto& r : objects->records())
    held += r.buffer != nullptr;
  ASSERT_GT(objects->records().size(), 8u);
  // Those of the block records the main thread reads may stay; the rest, most of them, go.
  EXPECT_LT(held * 2, objects->records().size()) << held << " held";
  EXPECT_EQ(modelSpaceEntitiesOf<KvDbEntity>(loaded.get()).size(), 6000u);
  // What went is read again where it is asked for: the drawing is whole.
  const std::string single = withoutSaveTimes(dxfAfterLoad(dwg.get(), 0));
  ASSERT_FALSE(single.empty());
  EXPECT_TRUE(single == withoutSaveTimes(dxfAfterLoad(dwg.get(), 1)));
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
  // The drawing's own classes that are not registered here (type 500 and on) and the built-in
  // classes without the concurrent-loading flag are read up to their type by a worker and
  // finished on the main thread from the data position the worker kept; so are the records
  // whose readers ask for an object or the host.
  EXPECT_GT(loader->resumedRecordReads(), 0);
  // Everything else is read on the workers: the 60 entities, and the symbol tables, their
  // records and the dictionaries.
  EXPECT_GT(loader->workerLoadedObjects(), 60 + 40);
  EXPECT_EQ(loader->mtContext(), nullptr) << "the pass ended";
  EXPECT_FALSE(loader->deferIds());
  const int64_t lines = int64_t(modelSpaceEntitiesOf<KvDbEntity>(loaded.get()).size());
  EXPECT_EQ(lines, 60);
}

// A meter that counts its steps by the thread that took them.
class ThreadCountingMeter : public KvDbHostAppProgressMeter {
 public:
  explicit ThreadCountingMeter(std::thread::id main) : main_(main) {}
  void start(const KvString&) override {}
  void stop() override {}
  void setLimit(int32_t) override {}
  void meterProgress() override {
    // The loader holds its meter lock around the workers' steps: a plain count would do, but
    // the test must not rely on what it checks.
    const std::lock_guard<std::mutex> hold(lock_);
    ++(std::this_thread::get_id() == main_ ? onMain : onWorkers);
  }
  int64_t onMain = 0;
  int64_t onWorkers = 0;

 private:
  std::thread::id main_;
  std::mutex lock_;
};

// The workers hand every object of the callback's class they read to it, on their own
// threads, and step the meter once for each record they read; the main thread steps it for the
// records it finishes.
TEST_P(KvDbLoadMTVersions, WorkersGiveTheCallbackTheObjectsOfItsClassAndCountTheirRecords) {
  const KvSmartPtr<KvMemoryStream> dwg = dwgOf(GetParam());
  ASSERT_TRUE(dwg);
  const std::thread::id main = std::this_thread::get_id();
  ThreadCountingMeter meter(main);
  std::mutex lock;
  std::set<uint64_t> given;
  int32_t others = 0;
  int32_t onMain = 0;
  KvDbLoadedObjectCallback callback;
  callback.objectClass = KvDbCircle::staticClass();
  callback.call = [&](KvDbObject* object) {
    const std::lock_guard<std::mutex> hold(lock);
    if (std::this_thread::get_id() == main) ++onMain;
    // Held and let go as callees do: the object stays as the worker read it.
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::query(object);
    if (!circle) ++others;
    given.insert(object->id().handle().value());
  };
  dwg->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = newDatabase();
  const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(dwg.get(), false);
  const KvSmartPtr<KvDwgFileLoader> loader =
      KvSmartPtr<KvDwgFileLoader>::queryFrom(opened.loader.get());
  ASSERT_TRUE(loader);
  loader->setMultiThreaded(4);
  loader->setLoadedObjectCallback(callback);
  loader->attachDatabase(loaded.get(), &meter);
  loaded->completeLoading();

  std::set<uint64_t> circles;
  for (const KvDbObjectId& circle : modelSpaceEntitiesOf<KvDbCircle>(loaded.get()))
    circles.insert(circle.handle().value());
  EXPECT_EQ(circles.size(), 12u);
  EXPECT_EQ(given, circles) << "every circle, each once, was read on a worker";
  EXPECT_EQ(others, 0) << "only objects of the callback's class";
  EXPECT_EQ(onMain, 0) << "the callback runs on the workers";
  EXPECT_EQ(meter.onWorkers, loader->workerLoadedObjects());
  EXPECT_GE(meter.onMain, loader->resumedRecordReads());
  EXPECT_GT(meter.onMain, 0);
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

// The DXF text without the fingerprint GUID either: Release 13 and 14 files hold none, and
// every load of one makes a new one.
std::string withoutLoadMarks(const std::string& dxf) {
  std::string out = withoutSaveTimes(dxf);
  const std::string name = "$FINGERPRINTGUID\n";
  const size_t at = out.find(name);
  if (at == std::string::npos) return out;
  // The group code's line and the value's line follow the name.
  size_t end = at + name.size();
  for (int line = 0; line < 2 && end < out.size(); ++line)
    end = std::min(out.find('\n', end), out.size() - 1) + 1;
  return out.erase(at + name.size(), end - at - name.size());
}

// Every DWG drawing of the development corpus that a load may spread over threads (Release 13
// and later) writes the same DXF, with the same warnings, after a load on four threads as after
// one on the calling thread. Skipped without the corpus.
TEST_F(KvDbLoadMTTest, CorpusDrawingsGiveTheSameDxfOnFourThreadsAsOnOne) {
  const std::filesystem::path root = projectRoot() / ".." / "shared" / "corpus-dev" / "dwg";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    // Release 12 and older files have no object pass to share out.
    if (entry.path().extension() == ".dwg" && name.rfind("AC10", 0) == 0 && name >= "AC1012")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const std::filesystem::path& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const KvSmartPtr<KvMemoryStream> dwg = KvMemoryStream::createNew(4096);
    dwg->writeBytes(bytes.data(), uint32_t(bytes.size()));
    host.warnings.clear();
    const std::string single = withoutLoadMarks(dxfAfterLoad(dwg.get(), 0));
    const std::vector<std::string> singleWarnings = std::exchange(host.warnings, {});
    const std::string threaded = withoutLoadMarks(dxfAfterLoad(dwg.get(), 1));
    host.assignMtMode(0);
    // Also what the load leaves out is named alike: the records no owner reaches, which workers
    // may have read before the walk, among them.
    EXPECT_EQ(host.warnings, singleWarnings);
    EXPECT_EQ(single.empty(), threaded.empty()) << "one load failed, the other did not";
    if (single.empty()) {
      std::printf("[ corpus   ] %s does not load without recovery\n", name.c_str());
      continue;
    }
    EXPECT_TRUE(single == threaded) << "the DXF after the load on four threads differs";
    ++compared;
  }
  std::printf("[ corpus   ] %d drawings compared\n", compared);
  EXPECT_GT(compared, 0);
}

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
