#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyRepairHook.h"
#include "KvMdCheckingServices.h"
#include "KvMdReplayRevolution.h"
#include "KvMdRevolution.h"
#include "KvMdRevolutionImpl.h"
#include "KvMdTopology.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvRxRuntime.h"

namespace kvmdreplayrevolutiontest {

namespace {

constexpr double kRrPi = std::numbers::pi;
const KvGeTolerance kRrTol{1e-10, 1e-10};
const KvGePoint3d kRrOrigin{0, 0, 0};
const KvGeVector3d kRrAxis{0, 1, 0};

// The square [1, 2] x [0, 1] in the XY plane, beside the y axis.
struct RrSquare {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> lists;
  RrSquare() {
    const KvGePoint3d p[4] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
    KvArray<KvGeCurve3d*> list;
    for (int i = 0; i < 4; ++i) {
      owned.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
      list.pushBack(owned.back().get());
    }
    lists.pushBack(list);
  }
};

KvResult rrCodeOf(const KvError& e) {
  return e.context() && e.context()->previous() ? e.context()->previous()->resultCode()
                                                : e.resultCode();
}

// What the recorder was handed, read while the operator still lives.
class RevolutionRecording : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.depthMax = 1;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
    kvrxStopRuntime();
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    inputs.push_back(op.name().toAnsi());
    if (const auto* r = dynamic_cast<const KvMdReplayRevolution*>(&op)) {
      inputCode = r->code();
      inputContours = r->contours().length();
      inputAngles = {r->startAngle, r->endAngle};
      inputOptions = r->options;
      inputAxis = r->axisVector;
      inputPoint = r->axisPoint;
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    outputs.push_back(op.name().toAnsi());
    if (const auto* r = dynamic_cast<const KvMdReplayRevolution*>(&op)) {
      outputCode = r->code();
      outputBody = r->body();
    }
  }

  std::vector<std::string> inputs, outputs;
  int32_t inputCode = -1, outputCode = -1, inputContours = -1, inputOptions = -1;
  std::pair<double, double> inputAngles{0, 0};
  KvGeVector3d inputAxis{0, 0, 0};
  KvGePoint3d inputPoint{9, 9, 9};
  const KvMdBody* outputBody = nullptr;

 private:
  KvFakeSystemServices services_;
  ReplayManager::Settings saved_;
};

TEST_F(RevolutionRecording, TheRecordSeesTheCallersInputsAndBody) {
  struct Case {
    const char* name;
    double start, end;
    int32_t options;
    KvResult code;
    int32_t faces;
  };
  const Case cases[] = {
      {"solid quarter", 0, kRrPi / 2, 0, eOk, 6},
      // The angles as the caller gave them, not as the revolution turned them round.
      {"sheet quarter given from its end", kRrPi / 2, 0, KvMdRevolutionImpl::kSheet, eOk, 4},
      {"equal angles", 1, 1, 0, eInvalidInput, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputs.clear();
    outputs.clear();
    outputBody = nullptr;
    RrSquare square;
    KvMdBody* made = nullptr;
    KvResult code = eOk;
    {
      KvMdRevolution revolution(KvGePlane(), square.lists, kRrOrigin, kRrAxis, c.start, c.end,
                                c.options, kRrTol);
      code = revolution.run(made);
    }
    // The facade and its record are gone; the body is the caller's.
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(inputs, std::vector<std::string>{"Revolution"});
    EXPECT_EQ(outputs, std::vector<std::string>{"Revolution"});
    EXPECT_EQ(inputCode, 255);
    EXPECT_EQ(inputContours, 1);
    EXPECT_EQ(inputAngles, std::make_pair(c.start, c.end));
    EXPECT_EQ(inputOptions, c.options);
    EXPECT_TRUE(inputAxis.equalsComponentwise(kRrAxis, 0.0));
    EXPECT_EQ(inputPoint.distanceTo(kRrOrigin), 0.0);
    EXPECT_EQ(outputCode, int32_t(c.code));
    EXPECT_EQ(outputBody, body.get());
    if (c.code == eOk) {
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(body->collectFaces().length(), c.faces);
    }
  }
}

TEST_F(RevolutionRecording, ARecordRunsAndValidatesAgain) {
  struct Case {
    const char* name;
    double start, end;
    bool withNullCurve;
    bool ok;
    std::string message;
    double volume;
  };
  const Case cases[] = {
      {"full turn", 0, 2 * kRrPi, false, true, "", 3 * kRrPi},
      {"a null curve is left out", 0, kRrPi / 2, true, true, "", 0.75 * kRrPi},
      {"equal angles", 2, 2, false, false, "Revolution operation failed with code 5", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RrSquare square;
    KvArray<KvArray<KvGeCurve3d*>> lists = square.lists;
    if (c.withNullCurve) lists.writableAt(0).insertAtIndex(2, nullptr);
    const KvGePlane plane;
    std::unique_ptr<KvMdReplayRevolution> op(
        KvMdReplayRevolution::create(plane, lists, kRrOrigin, kRrAxis, c.start, c.end, 0, kRrTol));
    op->run();
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_EQ(verdict.ok, c.ok);
    EXPECT_EQ(verdict.message.toAnsi(), c.message);
    if (!c.ok) {
      EXPECT_EQ(op->body(), nullptr);
      continue;
    }
    ASSERT_NE(op->body(), nullptr);
    EXPECT_EQ(op->code(), 0);
    ASSERT_EQ(kvmdBodyRepairFunction()(op->body(), kvgeDefaultTolerance), eOk);
    EXPECT_NEAR(kvmdtest::bodyVolume(*op->body()), c.volume, 1e-9 * c.volume);
  }
}

TEST_F(RevolutionRecording, FailedCodesAndMissingOrWrongInputAreReported) {
  const KvGePlane plane;
  RrSquare square;
  std::unique_ptr<KvMdReplayRevolution> op(
      KvMdReplayRevolution::create(plane, square.lists, kRrOrigin, kRrAxis, 0, 1, 0, kRrTol));
  for (const int32_t code : {3, 5, 144}) {
    op->setOutput(nullptr, false, code);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.message.toAnsi(),
              "Revolution operation failed with code " + std::to_string(code));
  }
  // Code 0 without a body is no result.
  op->setOutput(nullptr, false, 0);
  EXPECT_FALSE(op->validate().ok);

  struct Case {
    const char* name;
    const KvGeSurface* surface;
    KvResult code;
  };
  const KvGeCylinder cylinder;
  const Case cases[] = {
      {"no surface", nullptr, eNotInitializedYet},
      {"a surface that is no plane", &cylinder, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdReplayRevolution record;
    record.setInput(const_cast<KvGeSurface*>(c.surface), false, square.lists, false);
    try {
      record.run();
      ADD_FAILURE() << "ran without a plane";
    } catch (const KvError& e) {
      EXPECT_EQ(rrCodeOf(e), c.code);
    }
    EXPECT_EQ(record.body(), nullptr);
  }
}

}  // namespace

}  // namespace kvmdreplayrevolutiontest
