// A surface-surface intersection recorded by the converter's recorder into its replay file, with
// points and curves together: two cylinders of radius 1 about the x and the y axis meet in two
// closed curves that end at the points (0, 0, 1) and (0, 0, -1). The record is read back
// through the codec, its output compares equal to the one written from what was read, it
// validates, and a new run finds the same points and curves again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvFakeSystemServices.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSurfSurfInt.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"
#include "KvReplayRecord.h"
#include "KvReplayRecordWriter.h"
#include "KvRxRuntime.h"
#include "KvqReplayText.h"

namespace kvqsurfsurfintrecordtest {

namespace {

std::string ssrFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

KvJsonData::JNode* ssrSection(KvJsonData::JNode* root, const std::string& name) {
  for (KvJsonData::JProperty* p = root->first(); p; p = root->after(p))
    if (name == p->name() && p->value().type() == KvJsonData::kObject) return p->value().node();
  return nullptr;
}

double ssrOffAxisCylinder(const KvGePoint3d& p, const KvGeVector3d& axis) {
  const KvGeVector3d d = p.asVector();
  return std::fabs((d - axis * d.dotProduct(axis)).length() - 1.0);
}

// The recorder on, for the surface-surface operator alone, writing into a folder of its own
// made current, the runtime started for its files; everything put back afterwards.
class SurfSurfIntRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.folder());
    ReplayManager& recorder = ReplayManager::instance();
    saved_ = recorder.settings();
    previousListener_ = recorder.listener();
    if (!recorder.codecOf(KvString(u"SurfSurfInt"))) recorder.addCodecs(kvGeReplayOperatorCodecs);
    recorder.setListener(&KvReplayRecordWriter::instance());
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"SurfSurfInt"};
    recorder.configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().configure(saved_);
    ReplayManager::instance().setListener(previousListener_);
    std::filesystem::current_path(previousFolder_);
    kvrxStopRuntime();
  }

  KvTempFolder folder_;

 private:
  KvFakeSystemServices services_;
  std::filesystem::path previousFolder_;
  ReplayManager::Settings saved_;
  ReplayManager::Listener* previousListener_ = nullptr;
};

KvReplay::Verdict ssrSameTrees(KvJsonData::JNode* recorded, KvJsonData::JNode* written) {
  KvJsonData::NodeCursor a, b;
  a.resetTo(recorded);
  b.resetTo(written);
  KvReplay::Verdict same;
  KvReplay::compareJsonData(a, b, same, 1e-10);
  return same;
}

}  // namespace

TEST_F(SurfSurfIntRecording, PointsAndCurvesTogetherReadBackCompareAndRunAgain) {
  const double pi = 3.14159265358979323846;
  const KvGeVector3d xAxis(1, 0, 0), yAxis(0, 1, 0);
  const KvGeCylinder alongX(1.0, KvGePoint3d(0, 0, 0), xAxis, yAxis, KvGeParamInterval(-5.0, 5.0),
                            -pi, pi);
  const KvGeCylinder alongY(1.0, KvGePoint3d(0, 0, 0), yAxis, KvGeVector3d(0, 0, 1),
                            KvGeParamInterval(-5.0, 5.0), -pi, pi);
  int32_t points = 0, curves = 0;
  {
    KvGeSurfSurfInt entity(alongX, alongY, KvGeTolerance{1e-10, 1e-10});
    int32_t status = -1;
    points = entity.pointCount(status);
    curves = entity.curveCount(status);
    ASSERT_EQ(status, 0);
  }
  ReplayManager::instance().configure(ReplayManager::Settings());
  ASSERT_GT(points, 0);
  ASSERT_GT(curves, 0);

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.folder()))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  KvJsonData::JFile file;
  KvqReplayTextReader reader;
  ASSERT_TRUE(reader.read(ssrFileText(files[0]), file)) << reader.error();
  KvJsonData::Reader root(file.root());
  EXPECT_EQ(root.getString("operator"), KvString(u"SurfSurfInt"));
  KvJsonData::JNode* input = ssrSection(file.root(), "input");
  KvJsonData::JNode* output = ssrSection(file.root(), "output");
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);

  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "SurfSurfInt");
  ASSERT_NE(codec, nullptr);
  std::unique_ptr<KvReplay::Operator> made(codec->create());
  codec->readInput(*made, input);
  codec->readOutput(*made, output);
  auto& op = static_cast<KvGeReplaySurfSurfInt&>(*made);
  ASSERT_EQ(op.points.size(), size_t(points));
  ASSERT_EQ(op.intCurve3d.size(), size_t(curves));
  ASSERT_EQ(op.intCurve2d1.size(), size_t(curves));
  ASSERT_EQ(op.intCurve2d2.size(), size_t(curves));
  for (const KvGePoint3d& p : op.points) {
    EXPECT_LT(ssrOffAxisCylinder(p, xAxis), 1e-9);
    EXPECT_LT(ssrOffAxisCylinder(p, yAxis), 1e-9);
  }
  for (const auto& curve : op.intCurve3d) {
    const auto* c = static_cast<const KvGeCurve3d*>(curve->entity3d());
    ASSERT_NE(c, nullptr);
    KvGeParamInterval range;
    c->getInterval(range);
    ASSERT_TRUE(range.boundedBelow && range.boundedAbove);
    const KvGePoint3d middle = c->evalPoint(0.5 * (range.lowerBound + range.upperBound));
    EXPECT_LT(ssrOffAxisCylinder(middle, xAxis), 1e-7);
    EXPECT_LT(ssrOffAxisCylinder(middle, yAxis), 1e-7);
  }
  // What was read writes the recorded output again.
  KvJsonData::JFile again;
  const KvReplay::Verdict same = ssrSameTrees(output, codec->writeOutput(op, again, false));
  EXPECT_TRUE(same.ok) << same.message.toAnsi();
  const KvReplay::Verdict read = op.validate();
  EXPECT_TRUE(read.ok) << read.message.toAnsi();

  // The run replaces the outputs with what the entity finds now: the same, in the same order.
  op.points.clear();
  op.intCurve3d.clear();
  op.intCurve2d1.clear();
  op.intCurve2d2.clear();
  op.surface1Params.clear();
  op.surface2Params.clear();
  op.run();
  EXPECT_TRUE(op.ranWhole);
  KvJsonData::JFile rerun;
  const KvReplay::Verdict replayed = ssrSameTrees(output, codec->writeOutput(op, rerun, false));
  EXPECT_TRUE(replayed.ok) << replayed.message.toAnsi();
  const KvReplay::Verdict valid = op.validate();
  EXPECT_TRUE(valid.ok) << valid.message.toAnsi();
}

}  // namespace kvqsurfsurfintrecordtest
