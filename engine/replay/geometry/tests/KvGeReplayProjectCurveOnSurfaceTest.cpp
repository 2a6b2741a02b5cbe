// "ProjectCurveOnSurface" records: the options written only where they differ from their
// defaults, a recorded projection read back and run again to the same curve, the verdicts of
// validation against a lifted curve, and hostile inputs refused by the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayProjectCurveOnSurface.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgereplayprojectcurveonsurfacetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using Op = KvGeReplayProjectCurveOnSurface;

std::vector<std::string> pcsKeys(const KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.emplace_back(p->name() ? p->name() : "");
  return keys;
}

KvGeCylinder pcsCylinder() {
  return KvGeCylinder(2.0, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-5.0, 5.0), 0.0,
                      2.0 * std::numbers::pi);
}

// A circle of the cylinder, around its axis.
KvGeCircArc3d pcsArc() {
  return KvGeCircArc3d(P(1, 2, 0.5), V(0, 0, 1), V(0, 1, 0), 2.0, 0.3, 2.5);
}

std::unique_ptr<Op> pcsReadInput(KvJsonData::JNode* input) {
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "ProjectCurveOnSurface");
  EXPECT_NE(codec, nullptr);
  std::unique_ptr<KvReplay::Operator> made(codec->create());
  made->readInput(input);
  return std::unique_ptr<Op>(static_cast<Op*>(made.release()));
}

KvResult pcsCodeOf(const KvError& e) {
  const KvSmartPtr<KvErrorContext>& previous = e.context()->previous();
  return e.resultCode() == eExtendedError && previous ? previous->resultCode() : e.resultCode();
}

class CurveProjectionRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }
  KvJsonData::JFile file;
};

}  // namespace

TEST_F(CurveProjectionRecords, OptionsAreWrittenOnlyWhereTheyDifferFromTheirDefaults) {
  const KvGeCylinder cylinder = pcsCylinder();
  const KvGeCircArc3d arc = pcsArc();
  const std::vector<std::string> base = {"curve3d", "range3d", "surface", "tol3d"};
  const struct {
    uint32_t options;
    std::vector<std::string> more;
    std::string values;
  } rows[] = {
      {0, {}, ""},
      {1, {"parametrize"}, "parametrize:true"},
      {2, {"sameParametrization"}, "sameParametrization:true"},
      {4, {"handleAnalytic"}, "handleAnalytic:false"},
      {8, {"handleGeneric"}, "handleGeneric:false"},
      {15,
       {"parametrize", "sameParametrization", "handleAnalytic", "handleGeneric"},
       "parametrize:true,sameParametrization:true,handleAnalytic:false,handleGeneric:false"},
      // Bits that are no projection option are not kept.
      {16 | 2, {"sameParametrization"}, "sameParametrization:true"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.options);
    std::unique_ptr<Op> op(Op::create(arc, KvGeParamInterval(0.3, 2.5), cylinder,
                                      KvGeTolerance{1e-9, 1e-8}, row.options));
    KvJsonData::JNode* input = op->writeInput(file);
    std::vector<std::string> keys = base;
    keys.insert(keys.end(), row.more.begin(), row.more.end());
    EXPECT_EQ(pcsKeys(input), keys);
    const std::string text = kvJsonTestDocs::dump(input);
    if (!row.values.empty()) EXPECT_NE(text.find(row.values + "}"), std::string::npos) << text;
    std::unique_ptr<Op> read = pcsReadInput(input);
    EXPECT_EQ(read->flags(), row.options & 15u);
    EXPECT_TRUE(read->curve3d.owns());
    EXPECT_TRUE(read->surface.owns());
    EXPECT_TRUE(read->range3d.isBounded());
    EXPECT_EQ(read->range3d.lowerBound, 0.3);
    EXPECT_EQ(read->range3d.upperBound, 2.5);
    EXPECT_EQ(read->tol3d.equalPoint, 1e-8);
    EXPECT_EQ(read->tol3d.equalVector, 1e-9);
    EXPECT_EQ(kvJsonTestDocs::dump(read->writeInput(file)), text);
  }
}

TEST_F(CurveProjectionRecords, ARecordedProjectionReadsBackRunsAgainAndValidates) {
  struct Listener : KvReplayTestListener {
    KvJsonData::JFile records;
    KvJsonData::JNode* input = nullptr;
    KvJsonData::JNode* output = nullptr;
    const KvGeCurve2d* curve = nullptr;
    bool owned = true;
    KvReplay::Verdict verdict;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (!input) input = op.writeInput(records);
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      auto* projection = dynamic_cast<const Op*>(&op);
      if (output || !projection) return;
      output = op.writeOutput(records, false);
      curve = projection->curve2d.get();
      owned = projection->curve2d.owns();
      verdict = const_cast<Op*>(projection)->validate();
    }
  };
  const KvGeCylinder cylinder = pcsCylinder();
  const KvGeCircArc3d arc = pcsArc();
  // The closed form, and the interpolated image with the closed forms switched off.
  for (uint32_t options : {uint32_t(kParametrize), uint32_t(kParametrize | kNoAnalytic)}) {
    SCOPED_TRACE(options);
    Listener listener;
    const ReplayManager::Settings saved = ReplayManager::instance().settings();
    ReplayManager::Settings on;
    on.enabled = true;
    ReplayManager::instance().configure(on);
    ReplayManager::instance().setListener(&listener);
    std::unique_ptr<KvGeCurve2d> image;
    KvGeParamInterval imageRange;
    const bool ok = kvgeProjectCurveOnSurface(arc, KvGeParamInterval(0.3, 2.5), cylinder, image,
                                              imageRange, KvGeTolerance{1e-9, 1e-9}, options);
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(listener.input && listener.output);
    EXPECT_EQ(listener.curve, image.get()) << "the caller's curve";
    EXPECT_FALSE(listener.owned);
    EXPECT_TRUE(listener.verdict.ok) << listener.verdict.message.toAnsi();
    EXPECT_EQ(pcsKeys(listener.output),
              (std::vector<std::string>{"curve2d", "range2d", "success"}));

    std::unique_ptr<Op> replay = pcsReadInput(listener.input);
    EXPECT_EQ(replay->flags(), options);
    replay->run();
    ASSERT_TRUE(replay->success);
    ASSERT_NE(replay->curve2d.get(), nullptr);
    EXPECT_TRUE(replay->curve2d.owns());
    EXPECT_TRUE(replay->range2d.equals(imageRange));
    for (int k = 0; k <= 8; ++k) {
      const double t =
          imageRange.lowerBound + k * (imageRange.upperBound - imageRange.lowerBound) / 8;
      EXPECT_LT(replay->curve2d.get()->evalPoint(t).distanceTo(image->evalPoint(t)), 1e-12) << k;
      // Independently: the image's surface point lies on the arc's circle (radius 2 about the
      // axis, at z = 0.5).
      const P q = cylinder.evalPoint(image->evalPoint(t));
      EXPECT_NEAR(std::hypot(q.x - 1, q.y - 2), 2.0, 1e-8) << k;
      EXPECT_NEAR(q.z, 0.5, 1e-8) << k;
    }
    EXPECT_EQ(kvJsonTestDocs::dump(replay->writeOutput(file, false)),
              kvJsonTestDocs::dump(listener.output));
    const KvReplay::Verdict verdict = replay->validate();
    EXPECT_TRUE(verdict.ok);
    EXPECT_TRUE(verdict.message.isEmpty());
  }
}

TEST_F(CurveProjectionRecords, ValidationLiftsTheCurveOntoTheSurfaceOnlyWhenItIsParametrized) {
  // On the plane z = 0 the 2D segment (0, 0)-(1, 0) lifts to the segment between the plane's
  // points there; the 3D curves below lie off it by known distances.
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  const KvGeLineSeg2d segment2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  const P a = plane.evalPoint(KvGePoint2d(0, 0));
  const P b = plane.evalPoint(KvGePoint2d(1, 0));
  const V up(0, 0, 1);
  const double e = 1e-6;
  const struct {
    const char* what;
    bool success;
    bool withCurve;
    bool parametrize;
    double liftStart;  // the 3D curve's ends off the lifted curve, in tolerances
    double liftEnd;
    bool ok;
    const char* message;
  } rows[] = {
      {"a failed projection", false, false, true, 0, 0, false, "Execution failed."},
      {"a failed projection with a curve", false, true, true, 0, 0, false, "Execution failed."},
      {"no curve", true, false, true, 0, 0, false, "NULL curve generated."},
      {"not parametrized, far off", true, true, false, 50, 50, true, ""},
      {"on the curve", true, true, true, 0, 0, true, ""},
      {"within the tolerance", true, true, true, 1, 1, true, ""},
      {"parallel beyond it", true, true, true, 2, 2, false, "Generated curve too far."},
      {"one end beyond it", true, true, true, 0, 2, false, "Generated curve too far."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const KvGeLineSeg3d curve3d(a + up * (row.liftStart * e), b + up * (row.liftEnd * e));
    Op op;
    op.curve3d.reset(&curve3d, false);
    op.surface.reset(&plane, false);
    op.range3d = KvGeParamInterval(0.0, 1.0);
    op.tol3d = KvGeTolerance{e, e};
    op.parametrize = row.parametrize;
    op.success = row.success;
    if (row.withCurve) op.curve2d.reset(&segment2d, false);
    op.range2d = KvGeParamInterval(0.0, 1.0);
    const KvReplay::Verdict verdict = op.validate();
    EXPECT_EQ(verdict.ok, row.ok);
    EXPECT_EQ(std::string(verdict.message.toAnsi()), row.message);
  }
}

TEST_F(CurveProjectionRecords, AFailedProjectionWritesOnlyItsSuccess) {
  Op op;
  KvJsonData::JNode* output = op.writeOutput(file, false);
  EXPECT_EQ(kvJsonTestDocs::dump(output), "{success:false}");
  EXPECT_EQ(std::string(op.validate().message.toAnsi()), "Execution failed.");
  try {
    op.readOutput(output);
    ADD_FAILURE() << "an output was read";
  } catch (const KvError& e) {
    EXPECT_EQ(pcsCodeOf(e), eNotImplementedYet);
  }
  try {
    op.run();
    ADD_FAILURE() << "ran without inputs";
  } catch (const KvError& e) {
    EXPECT_EQ(pcsCodeOf(e), eNotInitializedYet);
  }
  EXPECT_THROW(op.writeInput(file), KvError);
}

TEST_F(CurveProjectionRecords, HostileInputsAreRefusedByTheReader) {
  const KvGeCylinder cylinder = pcsCylinder();
  const KvGeCircArc3d arc = pcsArc();
  std::unique_ptr<Op> recorded(
      Op::create(arc, KvGeParamInterval(0.3, 2.5), cylinder, KvGeTolerance{1e-9, 1e-9}, 0));
  KvJsonData::JNode* good = recorded->writeInput(file);
  using Add = std::function<void(KvJsonData::Writer&)>;
  const struct {
    const char* what;
    const char* drop;     // a key taken out of the good record
    Add add;              // what is written in its place, at the end
    std::string message;  // "(read)": read without an error
  } rows[] = {
      {"no curve", "curve3d", nullptr, "(NULL): no property named \"curve3d\""},
      {"no surface", "surface", nullptr, "tol3d: no property named \"surface\""},
      {"no tolerance", "tol3d", nullptr, "(NULL): no property named \"tol3d\""},
      {"a curve of no kind", "curve3d",
       [](KvJsonData::Writer& w) {
         w.addObject("curve3d");
         w.addString("type", KvString(u"spiral"));
         w.exitNode();
       },
       "curve3d->(NULL): unknown curve3d type"},
      {"a curve under the surface", "surface",
       [](KvJsonData::Writer& w) {
         w.addObject("surface");
         w.addString("type", KvString(u"lineseg3d"));
         w.exitNode();
       },
       "surface->(NULL): unknown surface type"},
      {"a range that is a number", "range3d",
       [](KvJsonData::Writer& w) { w.addNumber("range3d", 3); },
       "(NULL): property \"range3d\" has type 2 instead of 4"},
      {"an option that is no boolean", nullptr,
       [](KvJsonData::Writer& w) { w.addNumber("handleAnalytic", 0); }, "(read)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    KvJsonData::JFile doc;
    KvJsonData::JNode* input = doc.duplicate(good, true);
    if (row.drop) {
      for (KvJsonData::JProperty* p = input->first(); p; p = input->after(p))
        if (std::string(p->name()) == row.drop) {
          input->unlink(p);
          break;
        }
    }
    if (row.add) {
      KvJsonData::Writer w(doc);
      w.resetTo(input);
      row.add(w);
    }
    std::string message = "(read)";
    std::unique_ptr<Op> op;
    try {
      op = pcsReadInput(input);
    } catch (const KvDataReaderError& e) {
      message = e.message();
    } catch (const KvError& e) {
      message = std::string("KvError ") + KvString(e.fullText()).toAnsi();
    }
    EXPECT_EQ(message, row.message);
    if (op) EXPECT_TRUE(op->handleAnalytic) << "a value of another type takes the default";
  }
}

}  // namespace kvgereplayprojectcurveonsurfacetest
