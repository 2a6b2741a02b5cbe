// The converter reads a DWG file's objects on the processors the system offers, at most four,
// when the drawing is large enough to repay the workers' start, and on the calling thread
// otherwise; a conversion writes the same bytes either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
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
#include "KvSourceDateEpoch.h"
#include "KvThreadPool.h"
#include "KvqCorpusSupport.h"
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

// What one conversion gave: its status, the bytes it wrote and what it said on the way.
struct Conversion {
  int status = 0;
  std::vector<uint8_t> bytes;
  std::string error;
  std::vector<std::string> warnings;
  std::string audit;
  bool recovered = false;
  bool onWorkers = false;
};

// The conversion with the clock fixed, its random sources started afresh as in a process of its
// own: they restart when the fixed instant changes, and a draw with the clock running is one.
Conversion convertOn(StepCountingConverter& converter, int32_t threads, const std::string& input,
                     const std::string& output, int32_t fileType) {
  {
    const KvScopedEnvironment running("SOURCE_DATE_EPOCH", nullptr);
    kvrxFixedRandomWord();
  }
  const KvScopedEnvironment fixed("SOURCE_DATE_EPOCH", "1767225600");
  const PoolSizeScope pool(threads);
  converter.resetSteps();
  std::filesystem::remove(output);
  Conversion made;
  made.status = converter.convertOneFile(input, output, fileType, kVersion2018);
  if (std::filesystem::exists(output)) made.bytes = readWholeFile(output);
  made.error = converter.lastErrorText();
  // A font substitution is told once per process, whichever conversion meets the font first.
  for (const std::string& warning : converter.warnings())
    if (warning.rfind("Substituting font ", 0) != 0) made.warnings.push_back(warning);
  made.audit = converter.auditText();
  made.recovered = !converter.recoveryText().empty();
  made.onWorkers = converter.onWorkers > 0;
  return made;
}

// The fixture and every DWG drawing of the development corpus (when it is there), each to DXF
// and to DWG: the load on four threads gives the same bytes, the same warnings and the same
// audit as the load on the calling thread, and a drawing that fails fails alike.
TEST_F(KvqThreadedLoadTest, ConversionsOnFourThreadsAndOnOneWriteTheSameBytes) {
  converter.setThreadedLoadFloor(1);
  std::vector<std::string> inputs{dwg};
  const std::string corpus = corpusFolder();
  if (std::filesystem::is_directory(corpus))
    for (const std::string& name : corpusDrawings(corpus, [](const std::string& n) {
           return std::filesystem::path(n).extension() == ".dwg";
         }))
      inputs.push_back(corpus + "/" + name);
  else
    std::cout << "[ corpus   ] no development corpus at " << corpus << ": the fixture alone\n";
  struct Target {
    int32_t fileType;
    const char* extension;
  } targets[] = {{kFileTypeAsciiDxf, "dxf"}, {kFileTypeDwg, "dwg"}};
  int onWorkers = 0;
  int compared = 0;
  for (const std::string& input : inputs) {
    for (const Target& target : targets) {
      SCOPED_TRACE(input + " to " + target.extension);
      const std::string out = temp.path(std::string("out.") + target.extension);
      const Conversion four = convertOn(converter, 4, input, out, target.fileType);
      const Conversion one = convertOn(converter, 1, input, out, target.fileType);
      EXPECT_FALSE(one.onWorkers) << "a pool of one thread loads on the caller";
      if (input == dwg) {
        ASSERT_EQ(four.status, 0) << four.error;
        ASSERT_FALSE(four.bytes.empty());
      }
      // Release 12 and older files have no object pass to share out, and a recovery reads on
      // the caller; every other drawing goes to the workers.
      const std::string name = std::filesystem::path(input).filename().string();
      const bool shared = input == dwg || (name.rfind("AC10", 0) == 0 && name >= "AC1012");
      EXPECT_EQ(four.onWorkers, shared && four.status == 0 && !four.recovered)
          << "the four-thread run used its workers";
      onWorkers += four.onWorkers ? 1 : 0;
      EXPECT_EQ(four.status, one.status) << four.error << " / " << one.error;
      EXPECT_EQ(four.error, one.error);
      EXPECT_EQ(four.warnings, one.warnings);
      EXPECT_EQ(four.audit, one.audit);
      EXPECT_EQ(four.bytes.size(), one.bytes.size());
      EXPECT_TRUE(four.bytes == one.bytes) << "the outputs differ";
      ++compared;
    }
  }
  std::cout << "[ corpus   ] " << compared << " conversions compared, " << onWorkers
            << " of them loaded on workers\n";
}

}  // namespace kvqthreadedloadtest
