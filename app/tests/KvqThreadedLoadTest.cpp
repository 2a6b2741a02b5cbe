// The converter reads a DWG file's objects on the processors the system offers, at most four,
// when the drawing is large enough to repay the workers' start, and on the calling thread
// otherwise; a conversion writes the same bytes either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbEntity.h"
#include "KvDbLoadTestSupport.h"
#include "KvScopedEnvironment.h"
#include "KvThreadPool.h"
#include "KvqOutputVersions.h"
#include "KvqServices.h"

namespace kvqthreadedloadtest {

constexpr int kFixtureEntities = 300;
constexpr int kVersion2018 = 12;
static_assert(kvqOutputVersions[kVersion2018].version == KvDb::kDwgAC1032);
static_assert(kFixtureEntities < KvqServices::kThreadedLoadFloor,
              "the fixture stands for a drawing below the converter's floor");

// The converter with its meter's steps counted by the thread that takes them: the workers of
// the object pass step it for the records they read.
class StepCountingConverter : public KvqServices {
 public:
  void meterProgress() override {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++(std::this_thread::get_id() == main_ ? onMain : onWorkers);
    }
    KvqServices::meterProgress();
  }
  void resetSteps() { onMain = onWorkers = 0; }
  int64_t onMain = 0;
  int64_t onWorkers = 0;

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex lock_;
};

// The pool's size for the time of a scope; the default (the processors offered) after it.
struct PoolSizeScope {
  explicit PoolSizeScope(int32_t threads) { kvrxSetThreadPoolSize(threads); }
  ~PoolSizeScope() { kvrxSetThreadPoolSize(0); }
  PoolSizeScope(const PoolSizeScope&) = delete;
  PoolSizeScope& operator=(const PoolSizeScope&) = delete;
};

class KvqThreadedLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    converter.initializeKit();
    ASSERT_TRUE(converter.isKitInitialized());
    const std::string dxf = temp.path("drawing.dxf");
    writeText(dxf, kvdbloadtestsupport::drawingText(kFixtureEntities));
    ASSERT_EQ(converter.convertOneFile(dxf, dwg, kFileTypeDwg, kVersion2018), 0)
        << converter.lastErrorText();
  }
  static void writeText(const std::string& path, const std::string& text) {
    writeWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  }

  KvTempFolder temp;
  const std::string dwg = temp.path("drawing.dwg");
  StepCountingConverter converter;
};

TEST_F(KvqThreadedLoadTest, TheConverterGrantsThePoolsThreadsUpToFourWhileMtModeAllows) {
  struct Case {
    int32_t pool;
    int16_t mtMode;
    int32_t granted;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 1, 4}, {5, 1, 4}, {64, 1, 4}, {8, 0, 1}};
  for (const Case& c : cases) {
    const PoolSizeScope pool(c.pool);
    converter.assignMtMode(c.mtMode);
    EXPECT_EQ(converter.threadCount(1), c.granted) << c.pool << " threads, MtMode " << c.mtMode;
    EXPECT_EQ(converter.threadCount(2), 1) << "MtMode's bit 1 is never set";
  }
  converter.assignMtMode(1);
  // Without a size set, the pool offers the processors this process may run on.
  EXPECT_EQ(converter.threadCount(1), std::min(kvrxOfferedProcessors(), 4));
}

TEST_F(KvqThreadedLoadTest, OnlyADrawingOfAtLeastTheFloorsObjectsLoadsOnWorkers) {
  const PoolSizeScope pool(4);
  struct Case {
    int64_t floor;
    int16_t mtMode;
    bool onWorkers;
  } cases[] = {
      {0, 1, true},
      {1, 1, true},
      {kFixtureEntities, 1, true},  // the map lists the entities and the tables besides
      {KvqServices::kThreadedLoadFloor, 1, false},
      {10000000, 1, false},
      {1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("floor " + std::to_string(c.floor) + ", MtMode " + std::to_string(c.mtMode));
    converter.setThreadedLoadFloor(c.floor);
    converter.assignMtMode(c.mtMode);
    converter.resetSteps();
    const KvSmartPtr<KvDbDatabase> drawing = converter.readDrawing(dwg);
    ASSERT_TRUE(drawing);
    EXPECT_EQ(converter.onWorkers > 0, c.onWorkers)
        << converter.onWorkers << " steps on workers, " << converter.onMain << " on the caller";
    EXPECT_GT(converter.onMain, 0) << "the caller finishes what workers may not read";
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbEntity>(drawing.get()).size(), size_t(kFixtureEntities));
  }
}

TEST_F(KvqThreadedLoadTest, ConversionsOnFourThreadsAndOnOneWriteTheSameBytes) {
  const KvScopedEnvironment fixed("SOURCE_DATE_EPOCH", "1767225600");
  converter.setThreadedLoadFloor(1);
  struct Target {
    int32_t fileType;
    const char* extension;
  } targets[] = {{kFileTypeAsciiDxf, "dxf"}, {kFileTypeDwg, "dwg"}};
  for (const Target& target : targets) {
    SCOPED_TRACE(target.extension);
    std::vector<uint8_t> written[2];
    for (int run = 0; run < 2; ++run) {
      const PoolSizeScope pool(run == 0 ? 4 : 1);
      converter.resetSteps();
      const std::string out = temp.path("out" + std::to_string(run) + "." + target.extension);
      ASSERT_EQ(converter.convertOneFile(dwg, out, target.fileType, kVersion2018), 0)
          << converter.lastErrorText();
      EXPECT_EQ(converter.onWorkers > 0, run == 0) << "the four-thread run used its workers";
      written[run] = readWholeFile(out);
    }
    ASSERT_FALSE(written[0].empty());
    EXPECT_TRUE(written[0] == written[1]) << "the outputs differ";
  }
}

}  // namespace kvqthreadedloadtest
