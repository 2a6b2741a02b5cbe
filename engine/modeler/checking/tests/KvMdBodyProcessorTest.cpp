#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdPtrContainers.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

constexpr int32_t kProcessorCodeCount = KvMdBodyProcessorSettings::dummy + 1;

// What the recording steps saw: the code of each call in call order, the body it met, and the
// result each code is to return.
struct ProcessorStepLog {
  std::vector<int32_t> calls;
  std::vector<KvMdBody*> bodies;
  std::array<KvResult, kProcessorCodeCount> results{};
  int32_t appendOnce = -1;  // a code the next step appends to the processor's own list
};
ProcessorStepLog gProcessorLog;

template <int32_t Code>
KvResult recordingProcessorStep(KvMdBodyProcessor& processor) {
  gProcessorLog.calls.push_back(Code);
  gProcessorLog.bodies.push_back(processor.body);
  if (gProcessorLog.appendOnce >= 0) {
    processor.settings.addOption(gProcessorLog.appendOnce);
    gProcessorLog.appendOnce = -1;
  }
  return gProcessorLog.results[Code];
}

template <size_t... I>
constexpr std::array<KvMdBodyProcessorStep, sizeof...(I)> recordingProcessorSteps(
    std::index_sequence<I...>) {
  return {&recordingProcessorStep<int32_t(I)>...};
}
constexpr auto kRecordingProcessorSteps =
    recordingProcessorSteps(std::make_index_sequence<kProcessorCodeCount>());

// Installs the recording step on every code that takes one and puts the previous steps back.
class BodyProcessorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gProcessorLog = ProcessorStepLog{};
    for (int32_t code = 0; code < kProcessorCodeCount; ++code)
      saved_[size_t(code)] = kvmdSetBodyProcessorStep(code, kRecordingProcessorSteps[size_t(code)]);
  }
  void TearDown() override {
    for (int32_t code = 0; code < kProcessorCodeCount; ++code)
      kvmdSetBodyProcessorStep(code, saved_[size_t(code)]);
  }

  KvResult runOn(KvMdBody* body, const std::vector<int32_t>& codes, bool stop) {
    KvMdBodyProcessorSettings settings;
    for (int32_t code : codes)
      settings.addOption(code);
    settings.stopAtFirstError = stop;
    KvMdBodyProcessor processor(body, settings);
    return processor.run();
  }

  std::array<KvMdBodyProcessorStep, kProcessorCodeCount> saved_{};
};

TEST_F(BodyProcessorRunTest, ListsWithoutStepsReturnZeroAndRunNothing) {
  const auto box = kvmdtest::makeBox(1.0, 2.0, 3.0);
  // Every step fails, so any step that ran would show in the result as well as in the log.
  gProcessorLog.results.fill(eGeneralModelingFailure);
  const std::vector<std::vector<int32_t>> lists = {
      {},
      {21, 22, 24, 25, 26, 35, 36},
      {38, 38},
      {-1, 39, 1000, INT32_MIN, INT32_MAX},
      {26, -5, 38, 21, 40},
  };
  for (const auto& list : lists) {
    for (bool stop : {false, true}) {
      gProcessorLog.calls.clear();
      EXPECT_EQ(runOn(box.get(), list, stop), eOk) << list.size() << " codes, stop " << stop;
      EXPECT_TRUE(gProcessorLog.calls.empty()) << list.size() << " codes, stop " << stop;
    }
  }
}

TEST_F(BodyProcessorRunTest, StepsRunInListOrderOnTheBodyAndRepeatedCodesRunAgain) {
  const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  const std::vector<int32_t> list = {16, 26, 28, 23, 38, 16, 0, 37, 36, 12};
  EXPECT_EQ(runOn(box.get(), list, false), eOk);
  std::vector<int32_t> expected;
  for (int32_t code : list)
    if (!kvmdBodyProcessorCodeIsInert(code)) expected.push_back(code);
  EXPECT_EQ(gProcessorLog.calls, (std::vector<int32_t>{16, 28, 23, 16, 0, 37, 12}));
  EXPECT_EQ(gProcessorLog.calls, expected);
  for (KvMdBody* seen : gProcessorLog.bodies)
    EXPECT_EQ(seen, box.get());
}

TEST_F(BodyProcessorRunTest, FailingStepsGiveTheFirstResultAndStopOnlyWhenAsked) {
  struct Case {
    bool stop;
    KvResult expected;
    std::vector<int32_t> calls;
  };
  // 3 succeeds, 6 fails with 144, 13 with 5, 12 succeeds.
  gProcessorLog.results[3] = eOk;
  gProcessorLog.results[6] = eGeneralModelingFailure;
  gProcessorLog.results[13] = eInvalidInput;
  gProcessorLog.results[12] = eOk;
  const std::vector<int32_t> list = {3, 6, 13, 12};
  const Case cases[] = {
      {false, eGeneralModelingFailure, {3, 6, 13, 12}},
      {true, eGeneralModelingFailure, {3, 6}},
  };
  for (const Case& c : cases) {
    gProcessorLog.calls.clear();
    EXPECT_EQ(runOn(nullptr, list, c.stop), c.expected) << "stop " << c.stop;
    EXPECT_EQ(gProcessorLog.calls, c.calls) << "stop " << c.stop;
  }
  // A later failure does not replace the first one, a success after it does not clear it.
  gProcessorLog.calls.clear();
  EXPECT_EQ(runOn(nullptr, {12, 13, 6, 3}, false), eInvalidInput);
  EXPECT_EQ(gProcessorLog.calls.size(), 4u);
}

TEST_F(BodyProcessorRunTest, CodesWithoutAnInstalledStepAreReportedNotSkipped) {
  kvmdSetBodyProcessorStep(7, nullptr);
  EXPECT_EQ(runOn(nullptr, {3, 7, 12}, false), eNotImplementedYet);
  EXPECT_EQ(gProcessorLog.calls, (std::vector<int32_t>{3, 12}));
  gProcessorLog.calls.clear();
  EXPECT_EQ(runOn(nullptr, {3, 7, 12}, true), eNotImplementedYet);
  EXPECT_EQ(gProcessorLog.calls, (std::vector<int32_t>{3}));
}

TEST_F(BodyProcessorRunTest, OptionsAddedDuringTheRunAreRunAndTheCallerRecordStaysAsItWas) {
  KvMdBodyProcessorSettings settings;
  settings.addOption(3).addOption(38);
  gProcessorLog.appendOnce = 9;
  KvMdBodyProcessor processor(nullptr, settings);
  EXPECT_EQ(processor.run(), eOk);
  EXPECT_EQ(gProcessorLog.calls, (std::vector<int32_t>{3, 9}));
  EXPECT_EQ(processor.settings.options.length(), 3);
  EXPECT_EQ(settings.options.length(), 2);
  EXPECT_FALSE(settings.hasOption(9));
}

KvResult raisingToleranceStep(KvMdBodyProcessor& processor) {
  processor.settings.tolerance.equalPoint *= 1000.0;
  return eOk;
}

TEST(BodyProcessorSettingsCopy, TheProcessorKeepsItsOwnCopyAndItsToleranceStaysReadable) {
  const KvMdBodyProcessorStep previous = kvmdSetBodyProcessorStep(13, &raisingToleranceStep);
  KvMdBodyProcessorSettings settings;
  settings.setTolerance(KvGeTolerance{1e-9, 1e-7});
  settings.addOption(13);
  KvMdBodyProcessor processor(nullptr, settings);
  EXPECT_EQ(processor.callbacks, nullptr);
  EXPECT_EQ(processor.otherFaceBoxes.length(), 0);
  settings.setTolerance(KvGeTolerance{1e-3, 1e-3});
  settings.addOption(12);
  EXPECT_EQ(processor.settings.options.length(), 1);
  EXPECT_EQ(processor.run(), eOk);
  EXPECT_DOUBLE_EQ(processor.settings.tolerance.equalPoint, 1e-7 * 1000.0);
  EXPECT_DOUBLE_EQ(processor.settings.tolerance.equalVector, 1e-9);
  EXPECT_EQ(kvmdSetBodyProcessorStep(13, previous), &raisingToleranceStep);
}

TEST(BodyProcessorSettingsCopy, TheTopologyMapIsSharedWithTheCallerNotCopied) {
  KvMdBodyProcessor processor(nullptr, KvMdBodyProcessorSettings());
  EXPECT_EQ(processor.topologyMap, nullptr);
  int first = 0, second = 0;
  auto map = std::make_shared<KvMdPtrHashMap>();
  map->insert(&first) = &second;
  processor.setTopologyMap(map);
  EXPECT_EQ(processor.topologyMap.get(), map.get());
  // What the caller adds afterwards is what the steps see.
  map->insert(&second) = &first;
  EXPECT_EQ(processor.topologyMap->lookup(&second), &first);
  EXPECT_EQ(processor.topologyMap->count(), 2);
  processor.setTopologyMap(nullptr);
  EXPECT_EQ(map.use_count(), 1);
}

TEST(BodyProcessorStepRegistry, InertCodesTakeNoStepAndTheOthersReturnWhatTheyReplace) {
  for (int32_t code = -2; code <= kProcessorCodeCount + 1; ++code) {
    const bool inert = code < 0 || code >= kProcessorCodeCount || code == 21 || code == 22 ||
                       code == 24 || code == 25 || code == 26 || code == 35 || code == 36 ||
                       code == 38;
    EXPECT_EQ(kvmdBodyProcessorCodeIsInert(code), inert) << code;
    const KvMdBodyProcessorStep before = kvmdBodyProcessorStep(code);
    EXPECT_EQ(kvmdSetBodyProcessorStep(code, &raisingToleranceStep), before) << code;
    EXPECT_EQ(kvmdBodyProcessorStep(code), inert ? nullptr : &raisingToleranceStep) << code;
    EXPECT_EQ(kvmdSetBodyProcessorStep(code, before), inert ? nullptr : &raisingToleranceStep)
        << code;
    EXPECT_EQ(kvmdBodyProcessorStep(code), before) << code;
  }
}

}  // namespace
