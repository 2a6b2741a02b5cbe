#include "KvMdBooleanNotifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvMdBooleanCallbacks.h"

namespace kvmdbooleannotifiertest {
namespace {

// Records every notification with what it was given.
class RecordingCallbacks : public KvMdBooleanCallbacks {
 public:
  int32_t beforeBoolean(KvMdBody* a, KvMdBody* b, int32_t operation) override {
    calls.push_back("beforeBoolean");
    inputs[0] = a, inputs[1] = b, this->operation = operation;
    return answer;
  }
  void afterBoolean(KvMdBody* result) override {
    calls.push_back("afterBoolean");
    this->result = result;
  }
  void onSplitMultifaces(KvMdSplitMultifacesInfo*) override { calls.push_back("split"); }
  void afterIntersectionGraph(KvMdIntersectionGraphInfo* graph) override {
    calls.push_back("afterIntersectionGraph");
    this->graph = graph;
  }
  void afterSubdivision(KvMdSplitBodyInfo* a, KvMdSplitBodyInfo* b) override {
    calls.push_back("afterSubdivision");
    split[0] = a, split[1] = b;
  }
  void afterBooleanCombine(KvMdBooleanCombineInfo* info) override {
    calls.push_back("afterBooleanCombine");
    combine = info;
  }

  int32_t answer = 0;
  std::vector<std::string> calls;
  KvMdBody* inputs[2] = {nullptr, nullptr};
  int32_t operation = -1;
  KvMdBody* result = nullptr;
  KvMdIntersectionGraphInfo* graph = nullptr;
  KvMdSplitBodyInfo* split[2] = {nullptr, nullptr};
  KvMdBooleanCombineInfo* combine = nullptr;
};

// Stand-ins whose addresses are passed through; nothing is read through them.
template <class T>
T* fakeOf(int& storage) {
  return reinterpret_cast<T*>(&storage);
}

// The notifications a boolean raises, in the order its stages reach them: the opening before
// the common stage, the graph, the split inputs, the combination in finalisation and the close.
bool runStages(const KvMdBooleanNotifier& notifier, int32_t finalisationCode) {
  static int input0 = 0, input1 = 0, graph = 0, split0 = 0, split1 = 0, combine = 0;
  const bool skip = notifier.beforeBoolean(fakeOf<KvMdBody>(input0), fakeOf<KvMdBody>(input1), 2);
  notifier.afterIntersectionGraph(fakeOf<KvMdIntersectionGraphInfo>(graph));
  notifier.afterSubdivision(fakeOf<KvMdSplitBodyInfo>(split0), fakeOf<KvMdSplitBodyInfo>(split1));
  notifier.afterBooleanCombine(fakeOf<KvMdBooleanCombineInfo>(combine));
  notifier.afterBoolean(fakeOf<KvMdBody>(input0), finalisationCode);
  return skip;
}

TEST(KvMdBooleanNotifier, EachModeRaisesItsNotificationsInOrder) {
  const std::vector<std::string> opened = {"beforeBoolean", "afterIntersectionGraph",
                                           "afterSubdivision", "afterBooleanCombine",
                                           "afterBoolean"};
  const std::vector<std::string> plain = {"afterIntersectionGraph", "afterSubdivision",
                                          "afterBooleanCombine"};
  struct Case {
    int32_t mode;
    const std::vector<std::string>& calls;
  };
  const Case cases[] = {{0, opened}, {1, plain}, {2, opened}, {3, plain}, {4, opened}};
  for (const Case& c : cases) {
    RecordingCallbacks callbacks;
    EXPECT_FALSE(runStages(KvMdBooleanNotifier(&callbacks, c.mode), 0)) << "mode " << c.mode;
    EXPECT_EQ(callbacks.calls, c.calls) << "mode " << c.mode;
  }
}

TEST(KvMdBooleanNotifier, ArgumentsPassThroughUnchanged) {
  RecordingCallbacks callbacks;
  int a = 0, b = 0, g = 0, s0 = 0, s1 = 0, info = 0, result = 0;
  const KvMdBooleanNotifier notifier(&callbacks, 0);
  notifier.beforeBoolean(fakeOf<KvMdBody>(a), fakeOf<KvMdBody>(b), 1);
  notifier.afterIntersectionGraph(fakeOf<KvMdIntersectionGraphInfo>(g));
  notifier.afterSubdivision(fakeOf<KvMdSplitBodyInfo>(s0), fakeOf<KvMdSplitBodyInfo>(s1));
  notifier.afterBooleanCombine(fakeOf<KvMdBooleanCombineInfo>(info));
  notifier.afterBoolean(fakeOf<KvMdBody>(result), 0);
  EXPECT_EQ(callbacks.inputs[0], fakeOf<KvMdBody>(a));
  EXPECT_EQ(callbacks.inputs[1], fakeOf<KvMdBody>(b));
  EXPECT_EQ(callbacks.operation, 1);
  EXPECT_EQ(callbacks.graph, fakeOf<KvMdIntersectionGraphInfo>(g));
  EXPECT_EQ(callbacks.split[0], fakeOf<KvMdSplitBodyInfo>(s0));
  EXPECT_EQ(callbacks.split[1], fakeOf<KvMdSplitBodyInfo>(s1));
  EXPECT_EQ(callbacks.combine, fakeOf<KvMdBooleanCombineInfo>(info));
  EXPECT_EQ(callbacks.result, fakeOf<KvMdBody>(result));
  // A boolean without a graph reports that too.
  notifier.afterIntersectionGraph(nullptr);
  EXPECT_EQ(callbacks.calls.back(), "afterIntersectionGraph");
  EXPECT_EQ(callbacks.graph, nullptr);
}

TEST(KvMdBooleanNotifier, OnlyTheSolidModeSkipsWhenTheOpeningAnswersOne) {
  struct Case {
    int32_t mode, answer;
    bool skips;
  };
  const Case cases[] = {{0, 1, true},  {0, 0, false}, {0, 2, false}, {2, 1, false},
                        {4, 1, false}, {1, 1, false}, {3, 1, false}};
  for (const Case& c : cases) {
    RecordingCallbacks callbacks;
    callbacks.answer = c.answer;
    EXPECT_EQ(runStages(KvMdBooleanNotifier(&callbacks, c.mode), 0), c.skips)
        << "mode " << c.mode << " answer " << c.answer;
  }
  // An object that keeps the default answer never skips.
  KvMdBooleanCallbacks defaults;
  EXPECT_FALSE(KvMdBooleanNotifier(&defaults, 0).beforeBoolean(nullptr, nullptr, 0));
}

TEST(KvMdBooleanNotifier, AFailedFinalisationIsNotClosedAndNoCallbacksMeansNothing) {
  for (const int32_t mode : {0, 2, 4}) {
    RecordingCallbacks callbacks;
    runStages(KvMdBooleanNotifier(&callbacks, mode), 9);
    ASSERT_FALSE(callbacks.calls.empty());
    EXPECT_NE(callbacks.calls.back(), "afterBoolean") << "mode " << mode;
    EXPECT_EQ(callbacks.calls.size(), 4u) << "mode " << mode;
  }
  for (const int32_t mode : {0, 1, 2, 3, 4})
    EXPECT_FALSE(runStages(KvMdBooleanNotifier(nullptr, mode), 0)) << "mode " << mode;
}

}  // namespace
}  // namespace kvmdbooleannotifiertest
