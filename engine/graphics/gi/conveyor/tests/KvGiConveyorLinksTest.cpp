// How outputs are linked to connectors and nodes, and what the two-way branch passes on: the
// order of its destinations, curves and text it turns into geometry when the drawing asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGeNurbCurve3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTextStyle.h"
#include "KvArray.h"
#include "KvRxObject.h"

namespace kvgiconveyorlinkstest {
namespace {

using kvgi_pipeline_test::Context;

// Writes what it receives, under its own name, into a log shared with the other sink.
class LogSink : public kvgi_pipeline_test::Sink {
 public:
  LogSink(const char* name, std::vector<std::string>& log) : name_(name), log_(log) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    log_.push_back(name_ + " polyline " + std::to_string(count) + " " + std::to_string(marker));
    lastPoints = points;
    lastExtrusion = extrusion;
    kvgi_pipeline_test::Sink::polylineProc(count, points, normal, extrusion, marker);
  }
  void nurbsProc(const KvGeNurbCurve3d&) override { log_.push_back(name_ + " nurbs"); }
  void textProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {
    log_.push_back(name_ + " text");
  }
  void textProc2(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                 int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*,
                 const KvGePoint3d* extents) override {
    log_.push_back(name_ + " text2");
    if (extents) box[0] = extents[0], box[1] = extents[1];
  }
  const KvGePoint3d* lastPoints = nullptr;
  const KvGeVector3d* lastExtrusion = nullptr;
  KvGePoint3d box[2];

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class ConveyorLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    fork_ = KvSmartPtr<KvGiConveyorEmbranchment>::fromObject(
        KvGiConveyorEmbranchment::staticClass()->newInstance().get());
    ASSERT_TRUE(fork_.get());
    fork_->setDrawContext(&context_);
    fork_->inputSide().attachSource(entry_);
    fork_->outputSide().attachDestination(first_);
    fork_->secondOutput().attachDestination(second_);
  }
  void TearDown() override { fork_->inputSide().detachSource(entry_); }

  kvgi_pipeline_test::Runtime runtime_;
  Context context_;
  std::vector<std::string> log_;
  LogSink first_{"first", log_}, second_{"second", log_};
  KvSmartPtr<KvGiConveyorEmbranchment> fork_;
  KvGiConveyorEntryPoint entry_;
};

// A connector lets a detached output go on feeding what it fed; a node points it at nothing.
TEST_F(ConveyorLinksTest, DetachingFromAConnectorKeepsTheDestinationFromANodeClearsIt) {
  kvgi_pipeline_test::Sink target;
  KvGiConveyorConnector connector;
  connector.attachDestination(target);
  KvGiConveyorEntryPoint viaConnector;
  connector.attachSource(viaConnector);
  ASSERT_EQ(&viaConnector.destination(), &target);
  connector.detachSource(viaConnector);
  EXPECT_EQ(&viaConnector.destination(), &target);

  KvGiConveyorEntryPoint viaNode;
  fork_->inputSide().attachSource(viaNode);
  ASSERT_EQ(&viaNode.destination(), static_cast<KvGiConveyorGeometry*>(
                                        static_cast<KvGiConveyorEmbranchmentImpl*>(fork_.get())));
  fork_->inputSide().detachSource(viaNode);
  EXPECT_EQ(&viaNode.destination(), &kvgiEmptyGeometry());
  // Detaching an output that is not attached changes nothing.
  fork_->inputSide().detachSource(viaNode);
  connector.detachSource(viaNode);
  EXPECT_EQ(&viaNode.destination(), &kvgiEmptyGeometry());
}

// The same output attached twice is listed twice: after one detach it is still re-pointed, after
// the second it is not.
TEST_F(ConveyorLinksTest, AnOutputAttachedTwiceLeavesOneEntryPerDetach) {
  KvSmartPtr<KvGiConveyorEmbranchment> node = KvSmartPtr<KvGiConveyorEmbranchment>::fromObject(
      KvGiConveyorEmbranchment::staticClass()->newInstance().get());
  KvGiConveyorEntryPoint twice;
  node->inputSide().attachSource(twice);
  node->inputSide().attachSource(twice);
  node->inputSide().detachSource(twice);
  EXPECT_EQ(&twice.destination(), &kvgiEmptyGeometry());
  kvgi_pipeline_test::Sink a, b;
  node->outputSide().attachDestination(a);
  EXPECT_EQ(&twice.destination(), &a);
  node->inputSide().detachSource(twice);
  node->outputSide().attachDestination(b);
  EXPECT_EQ(&twice.destination(), &kvgiEmptyGeometry());
}

// The first destination sees each primitive before the second, with the very same arguments.
TEST_F(ConveyorLinksTest, TheFirstDestinationSeesEachPrimitiveFirstWithTheSameArguments) {
  const KvGePoint3d two[2] = {{0, 0, 0}, {1, 1, 1}};
  const KvGeVector3d extrusion(0, 0, 2);
  entry_.destination().polylineProc(2, two, nullptr, &extrusion, 7);
  EXPECT_EQ(log_, (std::vector<std::string>{"first polyline 2 7", "second polyline 2 7"}));
  EXPECT_EQ(first_.lastPoints, two);
  EXPECT_EQ(second_.lastPoints, two);
  EXPECT_EQ(first_.lastExtrusion, &extrusion);
  EXPECT_EQ(second_.lastExtrusion, &extrusion);
}

// Draw-context flag 0x20 makes the branch tessellate a NURBS curve once, so both destinations
// receive the same polylines; without it the curve passes as it is.
TEST_F(ConveyorLinksTest, NurbsCurvesAreTessellatedBeforeTheBranchOnlyWhenAsked) {
  KvArray<double> deviations;
  deviations.resize(5, 0.01);
  fork_->setDeviationValues(deviations);
  KvArray<KvGePoint3d> fit;
  for (int i = 0; i < 5; ++i) fit.pushBack(KvGePoint3d(i, i * i, 0));
  const KvGeNurbCurve3d curve(fit, KvGeVector3d(), KvGeVector3d(), false, false, KvGe::kChord);

  entry_.destination().nurbsProc(curve);
  EXPECT_EQ(log_, (std::vector<std::string>{"first nurbs", "second nurbs"}));

  log_.clear();
  context_.flags = 0x20;
  entry_.destination().nurbsProc(curve);
  ASSERT_FALSE(first_.out.empty());
  ASSERT_EQ(first_.out.size(), second_.out.size());
  for (size_t i = 0; i < first_.out.size(); ++i) {
    ASSERT_EQ(first_.out[i].points.size(), second_.out[i].points.size());
    for (size_t j = 0; j < first_.out[i].points.size(); ++j)
      EXPECT_TRUE(first_.out[i].points[j].isEqualTo(second_.out[i].points[j]));
  }
  EXPECT_TRUE(first_.out.front().points.front().isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(first_.out.back().points.back().isEqualTo(KvGePoint3d(4, 16, 0)));
  for (const std::string& line : log_) EXPECT_EQ(line.find("nurbs"), std::string::npos) << line;
}

// Under the default drawing context the box asked for stays at its presets, is not degenerate,
// and goes with the text to both destinations; flag 0x10 turns the text into geometry instead,
// so no destination receives it as text.
TEST_F(ConveyorLinksTest, TextCarriesThePresetBoxUnderTheDefaultContextOrBecomesGeometry) {
  KvGiTextStyle style;
  entry_.destination().textProc(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                u"AB", 2, false, &style, nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{"first text2", "second text2"}));
  for (const LogSink* sink : {&first_, &second_}) {
    EXPECT_TRUE(sink->box[0].isEqualTo(KvGePoint3d(1e20, 1e20, 1e20)));
    EXPECT_TRUE(sink->box[1].isEqualTo(KvGePoint3d(-1e20, -1e20, -1e20)));
  }

  log_.clear();
  context_.flags = 0x10;
  entry_.destination().textProc(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                u"AB", 2, false, &style, nullptr);
  for (const std::string& line : log_) EXPECT_EQ(line.find("text"), std::string::npos) << line;
}

}  // namespace
}  // namespace kvgiconveyorlinkstest
