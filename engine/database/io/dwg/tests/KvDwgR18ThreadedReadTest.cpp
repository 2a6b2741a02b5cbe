#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "KvDwgCountingFile.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18TestContainer.h"
#include "KvError.h"
#include "KvMutexPool.h"
#include "KvTestSupport.h"

namespace kvdwgr18threadedreadtest {

namespace {

using namespace KvDwgR18Test;

Bytes sample(size_t n) {
  std::mt19937 rng(42);
  Bytes b(n);
  for (size_t k = 0; k < n; ++k)
    b[k] = uint8_t(k % 97 == 0 ? rng() : k / 11);
  return b;
}

std::vector<std::unique_ptr<KvDwgR18ThreadPageTools>> toolsFor(size_t threads) {
  std::vector<std::unique_ptr<KvDwgR18ThreadPageTools>> tools;
  for (size_t k = 0; k < threads; ++k)
    tools.push_back(std::make_unique<KvDwgR18ThreadPageTools>());
  return tools;
}

TEST(KvDwgR18PagedStreamMTHelper, ThreadsReadTheSharedSectionEachWithItsOwnCursor) {
  const Bytes data = sample(6 * 0x7400 + 123);
  const Built built = buildContainer({{"AcDb:AcDbObjects", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  KvDwgR18FileSection* section = reader.findSection("AcDb:AcDbObjects");
  KvMutexPool pool;
  section->assignPageLocks(pool);
  auto tools = toolsFor(4);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto helper = kvdbCreateR18PagedStreamMTHelper(section, tools, t);
      std::mt19937 rng(static_cast<uint32_t>(t));
      uint8_t buffer[300];
      for (int n = 0; n < 200; ++n) {
        const uint64_t at = rng() % (data.size() - sizeof buffer);
        helper->moveTo(int64_t(at), KvStreamBuf::kBegin);
        helper->readBytes(buffer, sizeof buffer);
        if (std::memcmp(buffer, data.data() + at, sizeof buffer) != 0) ++mismatches[t];
        if (helper->position() != at + sizeof buffer) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads)
    th.join();
  for (size_t t = 0; t < 4; ++t)
    EXPECT_EQ(mismatches[t], 0) << t;
  // The section's own cursor did not move; the pages read were loaded into the records (the
  // last one holds bytes no read reached).
  EXPECT_EQ(section->position(), 0u);
  const auto& records = section->records();
  for (size_t k = 0; k + 1 < records.size(); ++k)
    EXPECT_TRUE(records[k].buffer != nullptr) << k;
  section->releasePageLocks(pool);
  EXPECT_EQ(pool.sectionCount(), 0u);
}

TEST(KvDwgR18PagedStreamMTHelper, ThreadsReadingOnePageLoadItOnce) {
  const Bytes data = sample(3000);
  const Bytes file = readAll(*buildContainer({{"AcDb:AcDbObjects", data}}).file);
  // The file reads of one page load, made by one reader alone.
  int oneLoad = 0;
  {
    auto counting = KvDwgTest::CountingFile::create(file);
    KvDwgR18FileController reader;
    reader.openContainer(counting.get());
    counting->reads = 0;
    readAll(*reader.findSection("AcDb:AcDbObjects"));
    oneLoad = counting->reads.load();
    ASSERT_GT(oneLoad, 0);
  }
  // With page locks, and without them (the file lock guards the loads then).
  for (bool locks : {true, false}) {
    auto counting = KvDwgTest::CountingFile::create(file);
    KvDwgR18FileController reader;
    reader.openContainer(counting.get());
    KvDwgR18FileSection* section = reader.findSection("AcDb:AcDbObjects");
    ASSERT_EQ(section->records().size(), 1u);
    KvMutexPool pool;
    if (locks) section->assignPageLocks(pool);
    counting->reads = 0;
    auto tools = toolsFor(2);
    std::atomic<int> ready{0};
    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        auto helper = kvdbCreateR18PagedStreamMTHelper(section, tools, t);
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        // Records of the one page, each thread from its own end.
        Bytes record(100);
        for (size_t k = 0; k < 30; ++k) {
          const size_t at = t == 0 ? k * 100 : data.size() - (k + 1) * 100;
          helper->moveTo(int64_t(at), KvStreamBuf::kBegin);
          helper->readBytes(record.data(), uint32_t(record.size()));
          if (std::memcmp(record.data(), data.data() + at, record.size()) != 0) ++mismatches[t];
        }
      });
    }
    for (auto& th : threads)
      th.join();
    EXPECT_EQ(mismatches[0] + mismatches[1], 0) << locks;
    EXPECT_EQ(counting->reads.load(), oneLoad) << locks;
    section->releasePageLocks(pool);
  }
}

TEST(KvDwgR18PagedStreamMTHelper, StartsAtTheEndAndOnlyReads) {
  const Bytes data = sample(1000);
  const Built built = buildContainer({{"AcDb:AcDbObjects", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  KvDwgR18FileSection* section = reader.findSection("AcDb:AcDbObjects");
  auto tools = toolsFor(2);
  EXPECT_EQ(errorRaisedBy([&] { kvdbCreateR18PagedStreamMTHelper(section, tools, 2); }),
            eInvalidIndex);
  // Without assigned page locks the file lock guards the loads.
  auto helper = kvdbCreateR18PagedStreamMTHelper(section, tools, 1);
  EXPECT_EQ(helper->position(), data.size());
  EXPECT_TRUE(helper->atEnd());
  EXPECT_EQ(helper->size(), data.size());
  EXPECT_EQ(errorRaisedBy([&] { helper->readByte(); }), eEndOfFile);
  helper->toStart();
  EXPECT_EQ(readAll(*helper), data);
  EXPECT_EQ(errorRaisedBy([&] { helper->writeByte(1); }), eUnsupportedMethod);
  EXPECT_EQ(errorRaisedBy([&] { helper->writeBytes("ab", 2); }), eUnsupportedMethod);
  EXPECT_EQ(errorRaisedBy([&] { helper->truncateHere(); }), eUnsupportedMethod);
}

}  // namespace

}  // namespace kvdwgr18threadedreadtest
