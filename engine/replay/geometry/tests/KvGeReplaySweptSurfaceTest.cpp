// "Sweptsurface" records: scalings and twists written only when they are not the defaults, a
// recorded sweep read back and built again to the same surface, its output read back, a build
// that gives no surface, and hostile records refused by the readers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySweptSurface.h"
#include "KvGeSurface.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgereplaysweptsurfacetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using Op = KvGeReplaySweptSurface;

std::vector<std::string> sweepKeys(const KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.emplace_back(p->name() ? p->name() : "");
  return keys;
}

KvArray<const KvGeCurve3d*> sweepContours(std::initializer_list<const KvGeCurve3d*> curves) {
  KvArray<const KvGeCurve3d*> out;
  for (const KvGeCurve3d* c : curves)
    out.pushBack(c);
  return out;
}

const KvReplay::OperatorCodec& sweepCodec() {
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "Sweptsurface");
  EXPECT_NE(codec, nullptr);
  return *codec;
}

std::unique_ptr<Op> sweepReadInput(KvJsonData::JNode* input) {
  std::unique_ptr<KvReplay::Operator> made(sweepCodec().create());
  made->readInput(input);
  return std::unique_ptr<Op>(static_cast<Op*>(made.release()));
}

// The largest distance between the two surfaces at a grid of the first one's envelope.
double sweepLargestGap(const KvGeSurface& a, const KvGeSurface& b) {
  KvGeUvBox box;
  a.getEnvelope(box);
  double largest = 0.0;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) {
      const KvGePoint2d uv(box.u.lowerBound + i * (box.u.upperBound - box.u.lowerBound) / 6,
                           box.v.lowerBound + j * (box.v.upperBound - box.v.lowerBound) / 6);
      largest = std::max(largest, a.evalPoint(uv).distanceTo(b.evalPoint(uv)));
    }
  return largest;
}

class SweptSurfaceRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }
  KvJsonData::JFile file;
};

}  // namespace

TEST_F(SweptSurfaceRecords, ScalingsAndTwistsAreWrittenOnlyWhenTheyAreNotTheDefaults) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 3));
  const std::vector<std::string> scaling = {"startScaling", "endScaling"};
  const std::vector<std::string> twist = {"startTwist", "endTwist"};
  const struct {
    double startScale, endScale, startTwist, endTwist;
    bool scalingKeys, twistKeys;
  } rows[] = {
      {1, 1, 0, 0, false, false},
      {1, 2, 0, 0, true, false},
      {1 + 1e-11, 1 - 1e-11, 1e-11, -1e-11, false, false},
      {1 + 1e-9, 1, 0, 0, true, false},
      {1, 1, 0, 0.5, false, true},
      {0.5, 1, -0.25, 0, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.endScale);
    KvGeSweptSurfaceSettings settings;
    settings.startScale = row.startScale;
    settings.endScale = row.endScale;
    settings.startTwist = row.startTwist;
    settings.endTwist = row.endTwist;
    settings.tolerance = KvGeTolerance{1e-7, 1e-6};
    std::unique_ptr<Op> op(Op::create(sweepContours({&circle, &circle}), &path, false, settings));
    KvJsonData::JNode* input = op->writeInput(file);
    std::vector<std::string> keys = {"contours", "path"};
    if (row.scalingKeys) keys.insert(keys.end(), scaling.begin(), scaling.end());
    if (row.twistKeys) keys.insert(keys.end(), twist.begin(), twist.end());
    keys.push_back("tolerance");
    EXPECT_EQ(sweepKeys(input), keys);
    std::unique_ptr<Op> read = sweepReadInput(input);
    EXPECT_EQ(read->contours.length(), 2);
    EXPECT_TRUE(read->ownedContours);
    EXPECT_TRUE(read->path.owns());
    // Values left out read back as the defaults; written ones as they were.
    EXPECT_EQ(read->startScaling, row.scalingKeys ? row.startScale : 1.0);
    EXPECT_EQ(read->endScaling, row.scalingKeys ? row.endScale : 1.0);
    EXPECT_EQ(read->startTwist, row.twistKeys ? row.startTwist : 0.0);
    EXPECT_EQ(read->endTwist, row.twistKeys ? row.endTwist : 0.0);
    EXPECT_EQ(read->tolerance.equalPoint, 1e-6);
    EXPECT_EQ(read->tolerance.equalVector, 1e-7);
    EXPECT_EQ(kvJsonTestDocs::dump(read->writeInput(file)), kvJsonTestDocs::dump(input));
  }
}

TEST_F(SweptSurfaceRecords, ARecordedSweepReadsBackBuildsAgainAndItsOutputReadsBack) {
  struct Listener : KvReplayTestListener {
    KvJsonData::JFile records;
    KvJsonData::JNode* input = nullptr;
    KvJsonData::JNode* output = nullptr;
    bool ownedSurface = true;
    KvReplay::Verdict verdict;
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      auto* sweep = dynamic_cast<const Op*>(&op);
      if (!sweep || output) return;
      input = op.writeInput(records);
      output = op.writeOutput(records, false);
      ownedSurface = sweep->surface.owns();
      verdict = const_cast<Op*>(sweep)->validate();
    }
  } listener;
  // A unit circle swept up a straight path of length 3, growing to twice its size.
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 3));
  KvGeSweptSurfaceSettings settings;
  settings.endScale = 2.0;
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  std::unique_ptr<KvGeNurbSurface> built;
  {
    KvGeSweptSurfaceBuilder builder(sweepContours({&circle}), &path, settings);
    built.reset(builder.takeSurface());
  }
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  ASSERT_TRUE(built);
  ASSERT_TRUE(listener.input && listener.output);
  EXPECT_FALSE(listener.ownedSurface) << "the builder's caller owns it";
  EXPECT_TRUE(listener.verdict.ok);
  EXPECT_EQ(sweepKeys(listener.input), (std::vector<std::string>{"contours", "path", "startScaling",
                                                                 "endScaling", "tolerance"}));
  EXPECT_EQ(sweepKeys(listener.output), std::vector<std::string>{"surface"});
  // Independently of the sweep: the cone frustum from radius 1 at z = 0 to radius 2 at z = 3.
  KvGeUvBox box;
  built->getEnvelope(box);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const P q = built->evalPoint(
          KvGePoint2d(box.u.lowerBound + i * (box.u.upperBound - box.u.lowerBound) / 4,
                      box.v.lowerBound + j * (box.v.upperBound - box.v.lowerBound) / 4));
      EXPECT_NEAR(std::hypot(q.x, q.y), 1.0 + q.z / 3.0, 1e-6) << i << " " << j;
    }

  std::unique_ptr<Op> replay = sweepReadInput(listener.input);
  EXPECT_EQ(replay->endScaling, 2.0);
  replay->run();
  ASSERT_TRUE(replay->surface.get());
  EXPECT_TRUE(replay->surface.owns());
  EXPECT_LT(sweepLargestGap(*replay->surface.get(), *built), 1e-12);
  EXPECT_EQ(kvJsonTestDocs::dump(replay->writeOutput(file, false)),
            kvJsonTestDocs::dump(listener.output));
  EXPECT_TRUE(replay->validate().ok);

  // The recorded output read back becomes the operator's surface.
  Op fromOutput;
  fromOutput.readOutput(listener.output);
  ASSERT_TRUE(fromOutput.surface.get());
  EXPECT_TRUE(fromOutput.surface.owns());
  EXPECT_LT(sweepLargestGap(*fromOutput.surface.get(), *built), 1e-12);
}

TEST_F(SweptSurfaceRecords, ABuildWithoutASurfaceFailsItsValidationAndNoSurfaceKeepsTheResult) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 3));
  Op op;
  op.path.reset(&path, false);
  op.run();  // no contours: nothing to sweep
  EXPECT_EQ(op.surface.get(), nullptr);
  const KvReplay::Verdict verdict = op.validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), "Swept surface building failed");
  EXPECT_EQ(kvJsonTestDocs::dump(op.writeOutput(file, false)), "{}");

  // An output without "surface" leaves the one the operator has.
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  op.contours = sweepContours({&circle});
  op.run();
  const KvGeSurface* kept = op.surface.get();
  ASSERT_NE(kept, nullptr);
  KvJsonData::JFile empty;
  kvJsonTestDocs::fill(empty, "{}");
  op.readOutput(empty.root());
  EXPECT_EQ(op.surface.get(), kept);
  EXPECT_TRUE(op.validate().ok);
}

TEST_F(SweptSurfaceRecords, HostileRecordsAreRefusedByTheReaders) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 3));
  KvGeSweptSurfaceSettings settings;
  settings.startTwist = 0.5;
  std::unique_ptr<Op> recorded(
      Op::create(sweepContours({&circle, &circle}), &path, false, settings));
  KvJsonData::JNode* good = recorded->writeInput(file);
  using Add = std::function<void(KvJsonData::Writer&)>;
  const struct {
    const char* what;
    const char* drop;
    Add add;
    std::string message;  // "(read)": read without an error
  } rows[] = {
      {"no contours", "contours", nullptr, "(NULL): no property named \"contours\""},
      {"contours that are an object", "contours",
       [](KvJsonData::Writer& w) {
         w.addObject("contours");
         w.exitNode();
       },
       "(NULL): property \"contours\" has type 4 instead of 5"},
      {"a contour of no kind after one read", "contours",
       [](KvJsonData::Writer& w) {
         w.addArray("contours");
         w.addObject(nullptr);
         w.addString("type", KvString(u"lineseg3d"));
         for (const char* end : {"start", "end"}) {
           w.addArray(end, true);
           for (double x : {0.0, 0.0, std::string(end) == "end" ? 1.0 : 0.0})
             w.addNumber(nullptr, x);
           w.exitNode();
         }
         w.exitNode();
         w.addObject(nullptr);
         w.addString("type", KvString(u"spiral"));
         w.exitNode();
         w.exitNode();
       },
       "contours->[1]->(NULL): unknown curve3d type"},
      {"no path", "path", nullptr, "startTwist: no property named \"path\""},
      {"no tolerance", "tolerance", nullptr, "(NULL): no property named \"tolerance\""},
      {"a twist that is text", "startTwist",
       [](KvJsonData::Writer& w) { w.addString("startTwist", KvString(u"half")); }, "(read)"},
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
      op = sweepReadInput(input);
    } catch (const KvDataReaderError& e) {
      message = e.message();
    }
    EXPECT_EQ(message, row.message);
    if (op) EXPECT_EQ(op->startTwist, 0.0) << "a value of another type takes the default";
  }

  // An output whose surface is no surface.
  KvJsonData::JFile out;
  kvJsonTestDocs::fill(out, "{\"surface\": 3}");
  Op op;
  std::string message;
  try {
    op.readOutput(out.root());
  } catch (const KvDataReaderError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, "(NULL): property \"surface\" has type 2 instead of 4");
  EXPECT_EQ(op.surface.get(), nullptr);
}

}  // namespace kvgereplaysweptsurfacetest
