#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyMeasures.h"
#include "KvMdCheckingServices.h"
#include "KvMdFaceSplitter.h"
#include "KvMdReplayCodecs.h"
#include "KvMdReplayFaceSplitter.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvReplayManager.h"

namespace {

// The rectangle [0, 2] x [0, 1] on z = 0 with its bottom and top sides each cut in two at x = 1,
// and the chord x = 1 between those points: an interior edge with one copair of two coedges in
// no loop yet, which splits the face into two unit squares.
struct FsrSheet {
  std::unique_ptr<KvMdBody> body;
  KvMdFace* face = nullptr;
  KvMdEdge* chord = nullptr;
};

FsrSheet fsrSheet(bool chordCopair = true) {
  FsrSheet s;
  KvMdTopologyFactory f;
  const KvGePoint2d uv[6] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(2, 0),
                             KvGePoint2d(2, 1), KvGePoint2d(1, 1), KvGePoint2d(0, 1)};
  KvMdVertex* v[6];
  for (int i = 0; i < 6; ++i)
    v[i] = f.createVertex(KvGePoint3d(uv[i].x, uv[i].y, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  KvArray<KvMdCoedge*> boundary;
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    KvMdEdge* e =
        f.createEdge(new KvGeLineSeg3d(v[i]->point, v[j]->point), false, unit, v[i], v[j]);
    boundary.pushBack(f.createCoedge(e, 0, new KvGeLineSeg2d(uv[i], uv[j]), false, unit));
  }
  s.chord = f.createEdge(new KvGeLineSeg3d(v[1]->point, v[4]->point), false, unit, v[1], v[4]);
  if (chordCopair) {
    f.createCoedge(s.chord, 0, new KvGeLineSeg2d(uv[1], uv[4]), false, unit);
    f.createCoedge(s.chord, 1, new KvGeLineSeg2d(uv[1], uv[4]), true, unit);
  }
  s.face = f.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{f.createLoop(boundary)}, false);
  s.body.reset(
      f.createBodyFromComplex(f.createComplexFromShell(f.createShell(KvArray<KvMdFace*>{s.face}))));
  return s;
}

std::vector<double> fsrAreas(const KvMdBody& body) {
  std::vector<double> areas;
  for (const KvMdFace* face : body.collectFaces())
    areas.push_back(kvmdtest::measureFace(*face).area);
  std::sort(areas.begin(), areas.end());
  return areas;
}

void fsrExpectUnitSquares(const KvMdBody& body) {
  const std::vector<double> areas = fsrAreas(body);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NEAR(areas[0], 1.0, 1e-12);
  EXPECT_NEAR(areas[1], 1.0, 1e-12);
}

struct FsrRecord {
  std::string fileName;
  bool withOutput = false;
  std::unique_ptr<KvJsonData::JFile> file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;
};

class ReplayFaceSplitterTest : public kvmdbodyjsontest::BodyJsonTest,
                               public ReplayManager::Listener {
 protected:
  void SetUp() override {
    BodyJsonTest::SetUp();
    kvmdInstallCheckingServices();
    codec_ = KvReplay::findCodec(kvMdReplayOperatorCodecs, "FaceSplitter");
    ASSERT_NE(codec_, nullptr);
    ReplayManager::instance().setListener(this);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(ReplayManager::Settings{});
    BodyJsonTest::TearDown();
  }
  static void recording(bool on) {
    ReplayManager::Settings settings;
    settings.enabled = on;
    if (on) settings.whiteList = {"FaceSplitter"};
    ReplayManager::instance().configure(settings);
  }

  // The sections as a record file holds them, written when the record is handed over.
  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                   int32_t) override {
    FsrRecord r;
    r.fileName = fileName.toAnsi();
    r.withOutput = withOutput;
    r.file = std::make_unique<KvJsonData::JFile>();
    r.input = codec_->writeInput(op, *r.file);
    if (withOutput) r.output = codec_->writeOutput(op, *r.file, false);
    records.push_back(std::move(r));
  }

  std::unique_ptr<KvMdReplayFaceSplitter> readInput(KvJsonData::JNode* node) {
    std::unique_ptr<KvReplay::Operator> made(codec_->create());
    codec_->readInput(*made, node);
    return std::unique_ptr<KvMdReplayFaceSplitter>(
        &dynamic_cast<KvMdReplayFaceSplitter&>(*made.release()));
  }

  const KvReplay::OperatorCodec* codec_ = nullptr;
  std::vector<FsrRecord> records;
};

TEST_F(ReplayFaceSplitterTest, ARecordedSplitReplaysToTheSameFaces) {
  for (const bool seamless : {false, true}) {
    SCOPED_TRACE(seamless);
    records.clear();
    FsrSheet s = fsrSheet();
    recording(true);
    KvMdFaceSplitter splitter;
    splitter.setFace(s.face);
    splitter.setTolerance(KvGeTolerance{1e-10, 1e-9});
    splitter.setCutEdges(KvArray<KvMdEdge*>{s.chord});
    splitter.setSeamless(seamless);
    splitter.setName(KvString(u"L"));
    splitter.run();
    recording(false);
    ASSERT_EQ(splitter.resultFaces().length(), 2);

    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].withOutput);
    ASSERT_TRUE(records[1].withOutput);
    // The level comment: the operand's name, then the face's label.
    EXPECT_NE(records[1].fileName.find("LF0-FaceSplitter"), std::string::npos)
        << records[1].fileName;
    KvJsonData::JNode* input = records[1].input;
    EXPECT_EQ(KvJsonData::findProperty(input, "outputMayBeSeamless", nullptr) != nullptr, seamless);

    // The input: the face first, then the carrier face of the chord's two coedges.
    const std::unique_ptr<KvMdReplayFaceSplitter> op = readInput(input);
    EXPECT_EQ(op->outputMayBeSeamless, seamless);
    EXPECT_EQ(op->tolerance.equalPoint, 1e-9);
    EXPECT_EQ(op->tolerance.equalVector, 1e-10);
    const KvArray<KvMdFace*> faces = op->inputBody()->collectFaces();
    ASSERT_EQ(faces.length(), 2);
    EXPECT_NEAR(kvmdtest::measureFace(*faces[0]).area, 2.0, 1e-12);
    ASSERT_EQ(faces[1]->loops.length(), 1);
    ASSERT_EQ(faces[1]->loops[0]->coedges.length(), 2);
    EXPECT_EQ(faces[1]->loops[0]->coedges[0]->edge, faces[1]->loops[0]->coedges[1]->edge);

    // The recorded output, and the replay of the input, give the two unit squares.
    codec_->readOutput(*op, records[1].output);
    ASSERT_NE(op->outputBody(), nullptr);
    fsrExpectUnitSquares(*op->outputBody());
    const std::unique_ptr<KvMdReplayFaceSplitter> replay = readInput(input);
    ASSERT_TRUE(replay->runSplit());
    ASSERT_NE(replay->outputBody(), nullptr);
    fsrExpectUnitSquares(*replay->outputBody());
    for (const KvMdFace* f : replay->outputBody()->collectFaces())
      EXPECT_EQ(f->seamless, seamless);
    // The replay leaves its input as it was read: it works on a copy.
    EXPECT_EQ(replay->inputBody()->collectFaces().length(), 2);
    const KvReplay::Verdict verdict = codec_->validate(*replay);
    EXPECT_TRUE(verdict.ok);
    EXPECT_TRUE(verdict.message.isEmpty());

    // Its output, written and read back, holds the same faces.
    KvJsonData::JFile file;
    KvJsonData::JNode* out = codec_->writeOutput(*replay, file, false);
    std::unique_ptr<KvReplay::Operator> back(codec_->create());
    codec_->readOutput(*back, out);
    fsrExpectUnitSquares(*dynamic_cast<KvMdReplayFaceSplitter&>(*back).outputBody());
  }
}

TEST_F(ReplayFaceSplitterTest, AnInputWithoutExactlyTwoFacesIsNotRun) {
  for (const int faces : {1, 6}) {
    SCOPED_TRACE(faces);
    KvMdReplayFaceSplitter op;
    op.setInputBody(faces == 1 ? fsrSheet().body.release() : kvmdtest::makeBox(1, 1, 1).release());
    EXPECT_FALSE(op.runSplit());
    EXPECT_EQ(op.outputBody(), nullptr);
  }
}

TEST_F(ReplayFaceSplitterTest, AFailedSplitLeavesNoRecordOpen) {
  FsrSheet s = fsrSheet(false);
  recording(true);
  KvMdFaceSplitter splitter;
  splitter.setFace(s.face);
  splitter.setTolerance(KvGeTolerance{1e-10, 1e-9});
  splitter.setCutEdges(KvArray<KvMdEdge*>{s.chord});
  EXPECT_THROW(splitter.run(), KvError);
  recording(false);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].withOutput);
  EXPECT_EQ(ReplayManager::instance().depth(), 1);

  // The checks before the record: nothing is handed over for them.
  records.clear();
  recording(true);
  KvMdFaceSplitter unset;
  unset.setTolerance(KvGeTolerance{1e-10, 1e-9});
  EXPECT_THROW(unset.run(), KvError);
  recording(false);
  EXPECT_TRUE(records.empty());
}

TEST_F(ReplayFaceSplitterTest, TheInputExtrasShowTheSplittingEdgesFreeBesideTheFace) {
  FsrSheet s = fsrSheet();
  const std::unique_ptr<KvMdReplayFaceSplitter> op = KvMdReplayFaceSplitter::create(
      s.face, KvGeTolerance{1e-10, 1e-9}, KvArray<KvMdEdge*>{s.chord}, false);
  KvJsonData::JFile file;
  KvJsonData::JNode* input = codec_->writeInput(*op, file);
  KvJsonData::JNode* extras = op->writeInputExtras(file, input);
  ASSERT_NE(extras, input);
  std::unique_ptr<KvMdReplayFaceSplitter> shown = readInput(extras);
  const KvArray<KvMdFace*> faces = shown->inputBody()->collectFaces();
  ASSERT_EQ(faces.length(), 1);
  EXPECT_NEAR(kvmdtest::measureFace(*faces[0]).area, 2.0, 1e-12);
  ASSERT_NE(faces[0]->shell, nullptr);
  ASSERT_EQ(faces[0]->shell->freeEdges.length(), 1);
  EXPECT_NEAR(faces[0]->shell->freeEdges[0]->start->point.distanceTo(KvGePoint3d(1, 0, 0)), 0.0,
              1e-12);
  // The operator's own input is untouched.
  EXPECT_EQ(op->inputBody()->collectFaces().length(), 2);
}

}  // namespace

namespace {

TEST_F(ReplayFaceSplitterTest, AnInputWithoutItsBodyOrToleranceIsRefused) {
  FsrSheet s = fsrSheet();
  const std::unique_ptr<KvMdReplayFaceSplitter> op = KvMdReplayFaceSplitter::create(
      s.face, KvGeTolerance{1e-10, 1e-9}, KvArray<KvMdEdge*>{s.chord}, true);
  for (const char* dropped : {"body", "tolerance"}) {
    SCOPED_TRACE(dropped);
    KvJsonData::JFile file;
    KvJsonData::JNode* input = codec_->writeInput(*op, file);
    KvJsonData::JProperty* property = KvJsonData::findProperty(input, dropped, nullptr);
    ASSERT_NE(property, nullptr);
    input->unlink(property);
    std::unique_ptr<KvReplay::Operator> made(codec_->create());
    EXPECT_THROW(codec_->readInput(*made, input), KvError);
    auto& back = dynamic_cast<KvMdReplayFaceSplitter&>(*made);
    EXPECT_EQ(back.inputBody(), nullptr);
    EXPECT_FALSE(back.outputMayBeSeamless);
  }
}

}  // namespace
