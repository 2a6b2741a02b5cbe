#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdCheckingServices.h"
#include "KvMdExtrusion.h"
#include "KvMdReplayExtrusion.h"
#include "KvMdTopology.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvRxRuntime.h"

namespace kvmdreplayextrusiontest {

namespace {

const KvGeTolerance kRecTol{1e-10, 1e-10};

// The square [0, side]^2 in the XY plane, counter-clockwise seen from +z.
struct RecSquare {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> lists;
  explicit RecSquare(double side) {
    const KvGePoint3d p[4] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
    KvArray<KvGeCurve3d*> list;
    for (int i = 0; i < 4; ++i) {
      owned.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
      list.pushBack(owned.back().get());
    }
    lists.pushBack(list);
  }
};

// What the recorder was handed, read while the operator still lives.
class ExtrusionRecording : public ::testing::Test, public KvReplayTestListener {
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
    if (const auto* e = dynamic_cast<const KvMdReplayExtrusion*>(&op)) {
      inputCode = e->code();
      inputContours = e->contours().length();
      inputDepths = {e->depthMin, e->depthMax};
      inputSolid = e->createSolid;
      inputRuled = e->createRuled;
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    outputs.push_back(op.name().toAnsi());
    if (const auto* e = dynamic_cast<const KvMdReplayExtrusion*>(&op)) {
      outputCode = e->code();
      outputBody = e->body();
    }
  }

  std::vector<std::string> inputs, outputs;
  int32_t inputCode = -1, outputCode = -1, inputContours = -1;
  std::pair<double, double> inputDepths{0, 0};
  bool inputSolid = false, inputRuled = false;
  const KvMdBody* outputBody = nullptr;

 private:
  KvFakeSystemServices services_;
  ReplayManager::Settings saved_;
};

TEST_F(ExtrusionRecording, TheRecordSeesTheCallersBodyWhichStaysTheCallers) {
  struct Case {
    const char* name;
    double start, end;
    int32_t option;
    bool createSolid;
    KvResult code;
  };
  const Case cases[] = {
      {"solid", 0, 2, 0, true, eOk},
      {"ruled sheet given from the end", 2, 0, 1, false, eOk},
      {"zero height", 1, 1, 0, true, eDegenerateGeometry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputs.clear();
    outputs.clear();
    outputBody = nullptr;
    RecSquare square(1.0);
    KvMdBody* made = nullptr;
    KvResult code = eOk;
    {
      KvMdExtrusion extrusion(KvGePlane(), square.lists, {0, 0, 1}, c.start, c.end, c.createSolid,
                              c.option, kRecTol);
      code = extrusion.run(made);
    }
    // The facade and its record are gone; the body is the caller's.
    const std::unique_ptr<KvMdBody> body(made);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(inputs, std::vector<std::string>{"Extrusion"});
    EXPECT_EQ(outputs, std::vector<std::string>{"Extrusion"});
    EXPECT_EQ(inputCode, 255);
    EXPECT_EQ(inputContours, 1);
    EXPECT_EQ(inputDepths, std::make_pair(c.start, c.end));
    EXPECT_EQ(inputSolid, c.createSolid);
    EXPECT_EQ(inputRuled, c.option != 0);
    EXPECT_EQ(outputCode, int32_t(c.code));
    EXPECT_EQ(outputBody, body.get());
    if (c.code == eOk) {
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(body->collectFaces().length(), c.createSolid ? 6 : 4);
    }
  }
}

TEST_F(ExtrusionRecording, ARecordRunsAndValidatesAgain) {
  struct Case {
    const char* name;
    double depthMin, depthMax;
    bool withNullCurve;
    bool ok;
    std::string message;
    double volume;
  };
  const Case cases[] = {
      {"solid", 0, 3, false, true, "", 3.0},
      {"a null curve is left out", 0, 3, true, true, "", 3.0},
      {"zero height", 3, 3, false, false, "Extrusion operation failed with code 147", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecSquare square(1.0);
    KvArray<KvArray<KvGeCurve3d*>> lists = square.lists;
    if (c.withNullCurve) lists.writableAt(0).insertAtIndex(2, nullptr);
    const KvGePlane plane;
    std::unique_ptr<KvMdReplayExtrusion> op(KvMdReplayExtrusion::create(
        plane, lists, {0, 0, 1}, c.depthMin, c.depthMax, true, false, kRecTol));
    op->run();
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_EQ(verdict.ok, c.ok);
    EXPECT_EQ(verdict.message.toAnsi(), c.message);
    if (c.ok) {
      ASSERT_NE(op->body(), nullptr);
      EXPECT_EQ(op->code(), 0);
      EXPECT_NEAR(kvmdtest::bodyVolume(*op->body()), c.volume, 1e-9 * c.volume);
    } else {
      EXPECT_EQ(op->body(), nullptr);
    }
  }
}

TEST_F(ExtrusionRecording, FailedCodesAndMissingInputAreReported) {
  const KvGePlane plane;
  RecSquare square(1.0);
  std::unique_ptr<KvMdReplayExtrusion> op(
      KvMdReplayExtrusion::create(plane, square.lists, {0, 0, 1}, 0, 1, true, false, kRecTol));
  for (const int32_t code : {3, 5, 144}) {
    op->setOutput(nullptr, false, code);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.message.toAnsi(),
              "Extrusion operation failed with code " + std::to_string(code));
  }
  // Code 0 without a body is no result.
  op->setOutput(nullptr, false, 0);
  EXPECT_FALSE(op->validate().ok);
  KvMdReplayExtrusion empty;
  try {
    empty.run();
    ADD_FAILURE() << "ran without a surface";
  } catch (const KvError& e) {
    const KvResult got =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(got, eNotInitializedYet);
  }
}

}  // namespace

}  // namespace kvmdreplayextrusiontest
