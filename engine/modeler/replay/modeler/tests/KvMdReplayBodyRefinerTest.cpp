#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyRefiner.h"
#include "KvMdCheckingServices.h"
#include "KvMdReplayBodyRefiner.h"
#include "KvMdReplayCodecs.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

class ReplayBodyRefinerTest : public kvmdbodyjsontest::BodyJsonTest {
 protected:
  void SetUp() override {
    BodyJsonTest::SetUp();
    kvmdInstallCheckingServices();
    codec_ = KvReplay::findCodec(kvMdReplayOperatorCodecs, "BodyRefiner");
    ASSERT_NE(codec_, nullptr);
  }
  const KvReplay::OperatorCodec* codec_ = nullptr;
};

// A probe value no writer would choose, to tell an absent key from a present one.
constexpr double kRefinerAbsent = -12345.0;

double refinerKeyOr(KvJsonData::JNode* node, const char* key) {
  KvJsonData::Reader r(node);
  return r.getNumberOr(key, kRefinerAbsent);
}

// An operator recording a refiner's settings and the first edge and two vertices of a box whose
// corner at the origin was moved off its edges.
std::unique_ptr<KvMdReplayBodyRefiner> recordedRefiner(KvMdBody& box, bool refine) {
  const KvArray<KvMdVertex*> vertices = box.collectVertices();
  for (KvMdVertex* v : vertices)
    if (v->point.distanceTo(KvGePoint3d(0, 0, 0)) < 1e-12)
      v->point = v->point + KvGeVector3d(1e-5, 2e-5, 0);
  KvMdBodyRefiner refiner;
  refiner.setBody(&box);
  refiner.setTolerance(1e-3);
  if (refine) {
    refiner.setMaxDeviation(1e-3);
    refiner.setFineTolerance(2e-5);
  }
  refiner.addTopology(&box);
  auto op = std::make_unique<KvMdReplayBodyRefiner>();
  op->recordSettings(refiner);
  op->recordState(false, box, refiner.edges(), refiner.vertices());
  return op;
}

TEST_F(ReplayBodyRefinerTest, InputWithoutRefinementRoundTripsWithoutItsTolerance) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const std::unique_ptr<KvMdReplayBodyRefiner> op = recordedRefiner(*box, false);
  EXPECT_EQ(std::string(op->name().toAnsi()), "BodyRefiner");
  ASSERT_TRUE(op->dontRefine);
  EXPECT_EQ(op->inputTopos.length(), 20);

  KvJsonData::JFile file;
  KvJsonData::JNode* input = codec_->writeInput(*op, file);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(refinerKeyOr(input, "refineTol"), kRefinerAbsent);
  EXPECT_EQ(refinerKeyOr(input, "dontCareTol"), kRefinerAbsent);
  EXPECT_EQ(refinerKeyOr(input, "maxTol"), kRefinerAbsent);
  EXPECT_EQ(refinerKeyOr(input, "analyzeTol"), 1e-3);

  std::unique_ptr<KvReplay::Operator> made(codec_->create());
  codec_->readInput(*made, input);
  auto& read = dynamic_cast<KvMdReplayBodyRefiner&>(*made);
  EXPECT_TRUE(read.dontRefine);
  EXPECT_EQ(read.analyzeTol, 1e-3);
  EXPECT_EQ(read.refineTol, 1e-10);
  EXPECT_EQ(read.dontCareTol, -1.0);
  EXPECT_EQ(read.maxTol, -1.0);
  ASSERT_NE(read.inputBody(), nullptr);
  ASSERT_EQ(read.inputTopos.length(), op->inputTopos.length());
  for (int32_t i = 0; i < read.inputTopos.length(); ++i) {
    ASSERT_NE(read.inputTopos[i], nullptr) << i;
    EXPECT_EQ(read.inputTopos[i]->id, op->inputTopos[i]->id) << i;
    EXPECT_EQ(read.inputTopos[i]->body(), read.inputBody()) << i;
  }
}

TEST_F(ReplayBodyRefinerTest, ARunRefinesTheCopyAndItsOutputRoundTrips) {
  constexpr double a = 1.0, b = 2.0, c = 3.0;
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  const std::unique_ptr<KvMdReplayBodyRefiner> op = recordedRefiner(*box, true);
  ASSERT_FALSE(op->dontRefine);

  KvJsonData::JFile file;
  KvJsonData::JNode* input = codec_->writeInput(*op, file);
  EXPECT_EQ(refinerKeyOr(input, "refineTol"), 1e-3);
  EXPECT_EQ(refinerKeyOr(input, "dontCareTol"), 2e-5);
  std::unique_ptr<KvReplay::Operator> made(codec_->create());
  codec_->readInput(*made, input);
  auto& replayed = dynamic_cast<KvMdReplayBodyRefiner&>(*made);
  EXPECT_EQ(replayed.refineTol, 1e-3);
  EXPECT_EQ(replayed.dontCareTol, 2e-5);

  replayed.run();
  ASSERT_NE(replayed.outputBody(), nullptr);
  EXPECT_NE(replayed.outputBody(), replayed.inputBody());
  ASSERT_EQ(replayed.outputTopos.length(), replayed.inputTopos.length());
  ASSERT_EQ(replayed.tolerances.length(), replayed.outputTopos.length());
  EXPECT_TRUE(replayed.failedTopos.isEmpty());
  for (int32_t i = 0; i < replayed.outputTopos.length(); ++i) {
    EXPECT_EQ(replayed.outputTopos[i]->id, replayed.inputTopos[i]->id);
    EXPECT_EQ(replayed.outputTopos[i]->body(), replayed.outputBody());
  }
  const KvReplay::Verdict verdict = codec_->validate(replayed);
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  EXPECT_NEAR(kvmdtest::bodyVolume(*replayed.outputBody()), a * b * c, 1e-9);

  KvJsonData::JNode* output = codec_->writeOutput(replayed, file, false);
  std::unique_ptr<KvReplay::Operator> again(codec_->create());
  codec_->readOutput(*again, output);
  auto& back = dynamic_cast<KvMdReplayBodyRefiner&>(*again);
  ASSERT_EQ(back.outputTopos.length(), replayed.outputTopos.length());
  for (int32_t i = 0; i < back.outputTopos.length(); ++i) {
    EXPECT_EQ(back.outputTopos[i]->id, replayed.outputTopos[i]->id);
    EXPECT_EQ(back.tolerances[i], replayed.tolerances[i]);
  }
  EXPECT_TRUE(back.failedTopos.isEmpty());
}

TEST_F(ReplayBodyRefinerTest, ValidationChecksTheOutputAtTheToleranceTheRunUsed) {
  struct Case {
    const char* name;
    bool dontRefine;
    double refineTol;
    double analyzeTol;
    bool wrongLoopFace;
    bool ok;
    std::string messageStart;
  };
  const std::string heading = "Topology validation errors found:\n";
  const Case cases[] = {
      {"corner off its edges, refined to 1e-10", false, 1e-10, 1e-3, false, false, heading},
      {"corner off its edges, refined to 1e-3", false, 1e-3, 1e-10, false, true, ""},
      {"corner off its edges, analysed only", true, 1e-10, 1e-10, false, true, ""},
      {"loop on another face", false, 1e-3, 1e-3, true, false,
       heading + "Loop has wrong pointer to face"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
    for (KvMdVertex* v : box->collectVertices())
      if (v->point.distanceTo(KvGePoint3d(0, 0, 0)) < 1e-12)
        v->point = v->point + KvGeVector3d(1e-5, 2e-5, 0);
    if (c.wrongLoopFace) {
      KvArray<KvMdFace*> faces = box->collectFaces();
      faces[0]->loops[0]->face = faces[1];
    }
    KvMdReplayBodyRefiner op;
    op.dontRefine = c.dontRefine;
    op.refineTol = c.refineTol;
    op.analyzeTol = c.analyzeTol;
    op.setOutputBody(box.release(), true);
    const KvReplay::Verdict verdict = codec_->validate(op);
    EXPECT_EQ(verdict.ok, c.ok) << verdict.message.toAnsi();
    const std::string message = verdict.message.toAnsi();
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    if (c.ok) EXPECT_EQ(message, "");
  }
}

TEST_F(ReplayBodyRefinerTest, AnInputThatIsNeitherEdgeNorVertexIsRefused) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdReplayBodyRefiner op;
  op.recordState(false, *box, KvArray<KvMdEdge*>(), KvArray<KvMdVertex*>());
  op.inputTopos.pushBack(op.inputBody()->collectFaces()[0]);
  try {
    op.run();
    ADD_FAILURE() << "a face was refined";
  } catch (const KvError& e) {
    const std::string text(e.fullText().toAnsi());
    EXPECT_EQ(text.substr(0, text.find('\n')), "unexpected topology type");
  }
}

}  // namespace

namespace {

// The names of the node's properties in order.
std::vector<std::string> refinerPropertyNames(KvJsonData::JNode* node) {
  std::vector<std::string> names;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    names.push_back(p->name() ? p->name() : "");
  return names;
}

int32_t refinerEntryCount(KvJsonData::JNode* node, const char* key) {
  KvJsonData::Reader r(node);
  const int32_t n = r.enterArray(key);
  r.exitNode();
  return n;
}

TEST_F(ReplayBodyRefinerTest, TheViewerExtrasFollowTheBodyAndSplitTheElementsByTheirChecks) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  std::unique_ptr<KvMdReplayBodyRefiner> op = recordedRefiner(*box, true);
  op->run();
  ASSERT_TRUE(op->failedTopos.isEmpty());
  // One edge and one vertex marked failed: they move from "_oktopos" to "_failtopos".
  KvMdTopology* edge = nullptr;
  KvMdTopology* vertex = nullptr;
  for (KvMdTopology* t : op->outputTopos) {
    if (!edge && t->type() == kMdEdge) edge = t;
    if (!vertex && t->type() == kMdVertex) vertex = t;
  }
  ASSERT_NE(edge, nullptr);
  ASSERT_NE(vertex, nullptr);
  const int32_t edges = 12, vertices = 8;
  ASSERT_EQ(op->outputTopos.length(), edges + vertices);

  KvJsonData::JFile file;
  KvJsonData::JNode* input = op->writeInputExtras(file, codec_->writeInput(*op, file));
  const std::vector<std::string> names = refinerPropertyNames(input);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "body");
  EXPECT_EQ(names.back(), "_bodyprops");

  // Each edge gives three entries (curve, domain, display), each vertex two (points, display).
  KvJsonData::JNode* output = op->writeOutputExtras(file, codec_->writeOutput(*op, file, false));
  EXPECT_EQ(refinerEntryCount(output, "_oktopos"), 3 * edges + 2 * vertices);
  EXPECT_EQ(refinerEntryCount(output, "_failtopos"), 0);

  op->failedTopos = KvArray<KvMdTopology*>{edge, vertex};
  KvJsonData::JNode* marked = op->writeOutputExtras(file, codec_->writeOutput(*op, file, false));
  EXPECT_EQ(refinerEntryCount(marked, "_oktopos"), 3 * (edges - 1) + 2 * (vertices - 1));
  EXPECT_EQ(refinerEntryCount(marked, "_failtopos"), 3 + 2);
  EXPECT_EQ(refinerEntryCount(marked, "failedTopos"), 2);
}

}  // namespace
