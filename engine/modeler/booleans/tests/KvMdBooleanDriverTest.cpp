#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvRxRuntime.h"
#include "KvTimelineTracer.h"

namespace {

using Stage = KvMdBooleanImpl::Stage;

class BooleanDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

std::string bdText(const KvString& text) { return std::string(text.toAnsi()); }

// Code and message of the error a call throws; -1 and "" when it returns.
std::pair<int32_t, std::string> bdFailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    const std::string full = bdText(e.fullText());
    return {int32_t(code), full.substr(0, full.find('\n'))};
  }
  return {-1, ""};
}

// One planar square face in a shell of its own: every edge has one coedge (an open sheet).
std::unique_ptr<KvMdBody> bdSquareSheet(bool withFreeVertex = false) {
  KvMdTopologyFactory f;
  const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                             KvGePoint2d(0, 1)};
  KvMdVertex* v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = f.createVertex(KvGePoint3d(uv[i].x, uv[i].y, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  KvArray<KvMdCoedge*> loop;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    KvMdEdge* e =
        f.createEdge(new KvGeLineSeg3d(v[i]->point, v[j]->point), false, unit, v[i], v[j]);
    loop.pushBack(f.createCoedge(e, 0, new KvGeLineSeg2d(uv[i], uv[j]), false, unit));
  }
  KvMdFace* face = f.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{f.createLoop(loop)}, false);
  KvMdShell* shell = f.createShell(KvArray<KvMdFace*>{face});
  if (withFreeVertex) {
    KvMdVertex* loose = f.createVertex(KvGePoint3d(5, 5, 5));
    loose->shell = shell;
    shell->freeVertices.pushBack(loose);
  }
  return std::unique_ptr<KvMdBody>(f.createBodyFromComplex(f.createComplexFromShell(shell)));
}

TEST_F(BooleanDriverTest, ErrorTextsCoverTheTableAndFormatOtherCodes) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "Success"},
      {2, "Null input body"},
      {5, "Invalid input"},
      {11, "Incorrect intersections in Intersection Graph"},
      {17, "Body subdivision crash"},
      {24, "Boolean on sheet body and solid body crash"},
      {25, "General Sculpt crash"},
      {26, "Unknown message (code: 26)"},
      {-1, "Unknown message (code: -1)"},
      {std::numeric_limits<int32_t>::min(), "Unknown message (code: -2147483648)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bdText(KvMdBoolean::errorText(c.code)), c.text) << c.code;
}

TEST_F(BooleanDriverTest, ArgumentChecksReturnTheirCodesBeforeAnyWork) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    bool input0;
    bool input1;
    double equalPoint;
    int32_t operation;
    int32_t mode;
    int32_t code;
  } cases[] = {
      {"no input 0", false, true, 1e-10, 0, 0, 2},
      {"no input 1", true, false, 1e-10, 1, 3, 2},
      {"negative tolerance", true, true, -1.0, 0, 0, 4},
      {"NaN tolerance", true, true, nan, 0, 3, 4},
      {"infinite tolerance", true, true, inf, 0, 3, 4},
      {"operation 3", true, true, 1e-10, 3, 0, 5},
      {"operation -1", true, true, 1e-10, -1, 3, 5},
      {"mode 7", true, true, 1e-10, 0, 7, 5},
      {"mode -1", true, true, 1e-10, 0, -1, 5},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setOperation(c.operation).setMode(c.mode);
    settings.tolerance.equalPoint = c.equalPoint;
    KvMdBoolean boolean(settings);
    std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
    std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(2, 2, 2);
    if (c.input0) boolean.setInputBody(0, a.get(), false);
    if (c.input1) boolean.setInputBody(1, b.get(), false);
    EXPECT_EQ(int32_t(boolean.run()), c.code) << c.what;
    // A failed run hands out no half-made result.
    EXPECT_EQ(boolean.takeResultBody(), nullptr) << c.what;
    // The caller's bodies were copied, not touched.
    EXPECT_EQ(a->collectFaces().length(), 6) << c.what;
  }
}

TEST_F(BooleanDriverTest, ASecondRunThrowsAndAnUnsupportedNonRegularizedRequestLeavesItRunnable) {
  KvMdBooleanSettings settings;
  settings.setMode(7);
  KvMdBooleanImpl impl(settings);
  EXPECT_EQ(impl.runByMode(false), 5);
  EXPECT_EQ(bdFailureOf([&] { impl.runByMode(false); }),
            std::make_pair(int32_t(eInvalidInput),
                           std::string("Boolean operation can't be called twice")));

  // Which non-regularized requests are refused, before anything is done.
  const struct {
    int32_t mode;
    int32_t operation;
    bool refused;
  } cases[] = {{0, 2, true}, {1, 2, true},  {3, 2, true}, {2, 0, true},
               {4, 1, true}, {2, 2, false}, {4, 2, false}};
  for (const auto& c : cases) {
    KvMdBooleanSettings s;
    s.setMode(c.mode).setOperation(c.operation).setNonRegularized(true);
    KvMdBooleanImpl driver(s);
    // No inputs: a run that is let through stops at once with 2.
    const auto failure = bdFailureOf([&] { EXPECT_EQ(driver.runByMode(false), 2); });
    if (c.refused) {
      EXPECT_EQ(failure.first, int32_t(eInvalidInput)) << c.mode << " " << c.operation;
      EXPECT_EQ(failure.second, "Non-regularized mode is not supported for this type of boolean");
      // Still runnable: the second call is refused for the same reason, not for running twice.
      EXPECT_EQ(bdFailureOf([&] { driver.runByMode(false); }).second, failure.second);
    } else {
      EXPECT_EQ(failure.first, -1) << c.mode << " " << c.operation;
    }
  }
}

TEST_F(BooleanDriverTest, TheTracedScopeCarriesTheRunsNotes) {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  KvMdBooleanSettings settings;
  settings.setMode(7).setOperation(1).setAllowIncomplete(true);
  {
    KvMdBooleanImpl impl(settings);
    impl.runByMode(false);
  }
  TimelineTracer::setCurrentThreadBuffer(previous);
  std::vector<std::string> seen;
  for (const auto& record : buffer.records())
    if (record.tag == TimelineTracer::Buffer::kNoteTag ||
        (record.tag & 0xF0000000u) == (TimelineTracer::Buffer::kBeginTag & 0xF0000000u))
      seen.push_back(record.text);
  const std::vector<std::string> expected = {"Boolean", "mode=7, oper=1", "allow incomplete",
                                             "retcode=5"};
  EXPECT_EQ(seen, expected);
}

TEST_F(BooleanDriverTest, IncompleteSheetsAreOpenSheetsWithoutLooseElements) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<KvMdBody>()> make;
    bool incomplete;
  } cases[] = {
      {"open square", [] { return bdSquareSheet(); }, true},
      {"closed box", [] { return kvmdtest::makeBox(1, 2, 3); }, false},
      {"square with a free vertex", [] { return bdSquareSheet(true); }, false},
      {"empty body", [] { return std::make_unique<KvMdBody>(); }, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvmdIsIncompleteSheet(c.make().get()), c.incomplete) << c.what;
  EXPECT_FALSE(kvmdIsIncompleteSheet(nullptr));
}

TEST_F(BooleanDriverTest, TopologyIdsAreDenseAndSharedByPieces) {
  KvMdBooleanImpl impl{KvMdBooleanSettings()};
  int a = 0, b = 0, piece = 0, late = 0;
  EXPECT_EQ(impl.topologyId(nullptr), -1);
  EXPECT_EQ(impl.topologyId(&a), 0);
  EXPECT_EQ(impl.topologyId(&b), 1);
  EXPECT_EQ(impl.topologyId(&a), 0);
  impl.inheritTopologyId(&piece, &b);
  EXPECT_EQ(impl.topologyId(&piece), 1);
  // A null piece or original changes nothing.
  impl.inheritTopologyId(nullptr, &a);
  impl.inheritTopologyId(&late, nullptr);
  EXPECT_EQ(impl.topologyId(&late), 3);
}

}  // namespace
