#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdGraphPicture.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdReplay2IntersectionGraph.h"
#include "KvMdReplayCodecs.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvReplayManager.h"

namespace {

// Unit-less boxes of one size, each its own solid, in one body: box k's vertices are the
// storage's 8k to 8k + 7, its edges 12k to 12k + 11.
std::unique_ptr<KvMdBody> rgBoxes(const std::vector<KvGePoint3d>& corners, double size) {
  KvMdTopologyFactory f;
  KvArray<KvMdComplex*> complexes;
  for (const KvGePoint3d& corner : corners)
    complexes.pushBack(
        f.createComplexFromShell(kvmdtest::makeBoxShell(f, corner, size, size, size)));
  return std::unique_ptr<KvMdBody>(f.createBody(complexes));
}

std::vector<std::string> rgNames(KvJsonData::JNode* node) {
  std::vector<std::string> names;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    names.push_back(p->name() ? p->name() : "");
  return names;
}

KvJsonData::JProperty* rgProperty(KvJsonData::JNode* node, const char* key) {
  return KvJsonData::findProperty(node, key, nullptr);
}

// What the recording fake received: every record handed over, and of each finished one the
// input and output sections as the codec writes them into one document, as a record file holds
// them.
struct RgRecord {
  std::string name;
  std::string fileName;
  bool withOutput = false;
  std::string comment;
  std::vector<std::string> labels1, labels2;
  bool pairForm = false;
  std::unique_ptr<KvJsonData::JFile> file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;
};

class ReplayIntersectionGraphTest : public kvmdbodyjsontest::BodyJsonTest,
                                    public ReplayManager::Listener {
 protected:
  void SetUp() override {
    BodyJsonTest::SetUp();
    kvmdInstallCheckingServices();
    codec_ = KvReplay::findCodec(kvMdReplayOperatorCodecs, "IntersectionGraph");
    ASSERT_NE(codec_, nullptr);
    ReplayManager::instance().setListener(this);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(ReplayManager::Settings{});
    BodyJsonTest::TearDown();
  }

  static void recordOnly(const std::vector<std::string>& whiteList) {
    ReplayManager::Settings settings;
    settings.enabled = !whiteList.empty();
    settings.whiteList = whiteList;
    ReplayManager::instance().configure(settings);
  }

  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                   int32_t) override {
    RgRecord r;
    r.name = op.name().toAnsi();
    r.fileName = fileName.toAnsi();
    r.withOutput = withOutput;
    if (auto* graphOp = dynamic_cast<KvMdReplay2IntersectionGraph*>(&op)) {
      r.comment = graphOp->comment.toAnsi();
      for (const KvMdTopology* t : graphOp->topos1)
        r.labels1.push_back(kvmdTopologyLabel(t));
      for (const KvMdTopology* t : graphOp->topos2)
        r.labels2.push_back(kvmdTopologyLabel(t));
      r.pairForm = graphOp->inherited() != nullptr;
      if (withOutput) {
        r.file = std::make_unique<KvJsonData::JFile>();
        r.input = codec_->writeInput(op, *r.file);
        r.output = codec_->writeOutput(op, *r.file, false);
      }
    }
    records.push_back(std::move(r));
  }

  const RgRecord* finished(size_t i) const {
    size_t seen = 0;
    for (const RgRecord& r : records)
      if (r.withOutput && seen++ == i) return &r;
    return nullptr;
  }
  size_t finishedCount() const {
    size_t n = 0;
    for (const RgRecord& r : records)
      n += r.withOutput ? 1 : 0;
    return n;
  }

  // A new operator filled from a record's sections (output too when asked).
  std::unique_ptr<KvMdReplay2IntersectionGraph> readBack(const RgRecord& r, bool withOutput) {
    std::unique_ptr<KvReplay::Operator> made(codec_->create());
    codec_->readInput(*made, r.input);
    if (withOutput) codec_->readOutput(*made, r.output);
    return std::unique_ptr<KvMdReplay2IntersectionGraph>(
        &dynamic_cast<KvMdReplay2IntersectionGraph&>(*made.release()));
  }

  const KvReplay::OperatorCodec* codec_ = nullptr;
  std::vector<RgRecord> records;
};

// One line per live element: kind and type letters, position or ends, generators' labels.
std::vector<std::string> rgElements(const KvMdIntersectionGraph& g) {
  std::vector<std::string> out;
  char text[160];
  for (int32_t i = 0; i < g.pointElementCount(); ++i) {
    const KvMdIntersectionPoint* p = g.pointElement(i);
    std::snprintf(text, sizeof text, "%s %s %s (%.9f %.9f %.9f)", p->elemType,
                  kvmdTopologyLabel(p->topo1).c_str(), kvmdTopologyLabel(p->topo2).c_str(),
                  p->position.x, p->position.y, p->position.z);
    out.push_back(text);
  }
  for (int32_t i = 0; i < g.curveElementCount(); ++i) {
    const KvMdIntersectionCurve* c = g.curveElement(i);
    std::snprintf(text, sizeof text, "%s %s %s ends %d %d", c->elemType,
                  kvmdTopologyLabel(c->topo1).c_str(), kvmdTopologyLabel(c->topo2).c_str(),
                  c->endpoints[0] ? c->endpoints[0]->elemId : -1,
                  c->endpoints[1] ? c->endpoints[1]->elemId : -1);
    out.push_back(text);
  }
  for (int32_t i = 0; i < g.surfaceElementCount(); ++i)
    out.push_back(std::string(g.surfaceElement(i)->elemType));
  return out;
}

TEST_F(ReplayIntersectionGraphTest, ARecordedBuildReplaysToTheSameGraphAndValidates) {
  const std::unique_ptr<KvMdBody> a = rgBoxes({KvGePoint3d(0, 0, 0)}, 2.0);
  const std::unique_ptr<KvMdBody> b = rgBoxes({KvGePoint3d(1, 1, 1)}, 2.0);
  recordOnly({"IntersectionGraph"});
  KvMdIntersectionGraph live;
  {
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-9, 1e-8});
    builder.addTopology(0, a.get());
    builder.addTopology(1, b.get());
    builder.setGraph(&live);
    builder.run();
  }
  recordOnly({});
  EXPECT_EQ(live.pointElementCount(), 6);
  EXPECT_EQ(live.curveElementCount(), 6);
  // Handed over at the start without output and at the end with it; no pair was recorded.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "IntersectionGraph");
  EXPECT_FALSE(records[0].withOutput);
  ASSERT_EQ(finishedCount(), 1u);
  const RgRecord& r = *finished(0);
  EXPECT_FALSE(r.pairForm);
  EXPECT_EQ(r.labels1, std::vector<std::string>{"B0"});
  EXPECT_EQ(r.labels2, std::vector<std::string>{"B0"});
  EXPECT_EQ(rgNames(r.input), (std::vector<std::string>{"tolerance3d", "vectorTolerance", "topos1",
                                                        "topos2", "body1", "body2"}));

  // The record read back holds the graph that was built.
  const std::unique_ptr<KvMdReplay2IntersectionGraph> recorded = readBack(r, true);
  ASSERT_NE(recorded->graph(), nullptr);
  EXPECT_EQ(rgElements(*recorded->graph()), rgElements(live));
  EXPECT_EQ(recorded->tolerance.equalVector, 1e-9);
  EXPECT_EQ(recorded->tolerance.equalPoint, 1e-8);

  // Run again from the input alone: the same graph, which the graph validator passes.
  const std::unique_ptr<KvMdReplay2IntersectionGraph> replay = readBack(r, false);
  ASSERT_EQ(replay->graph(), nullptr);
  replay->run();
  ASSERT_NE(replay->graph(), nullptr);
  EXPECT_EQ(rgElements(*replay->graph()), rgElements(*recorded->graph()));
  const KvReplay::Verdict verdict = codec_->validate(*replay);
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  EXPECT_TRUE(verdict.message.isEmpty());

  // The replayed output, written and read back, is the recorded one again.
  KvJsonData::JFile again;
  KvJsonData::JNode* in = codec_->writeInput(*replay, again);
  KvJsonData::JNode* out = codec_->writeOutput(*replay, again, false);
  std::unique_ptr<KvReplay::Operator> back(codec_->create());
  codec_->readInput(*back, in);
  codec_->readOutput(*back, out);
  EXPECT_EQ(rgElements(*dynamic_cast<KvMdReplay2IntersectionGraph&>(*back).graph()),
            rgElements(live));
}

// The vertex V12 of one body placed on the middle of the edge E34 of another: the one pair of a
// vertex of side 0 with an edge of side 1.
struct RgPair {
  std::unique_ptr<KvMdBody> vertexBody;
  std::unique_ptr<KvMdBody> edgeBody;
  KvMdVertex* v12 = nullptr;
  KvMdEdge* e34 = nullptr;
};

RgPair rgVertexOnEdge() {
  RgPair p;
  p.edgeBody = rgBoxes({KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0), KvGePoint3d(6, 0, 0)}, 1.0);
  p.e34 = p.edgeBody->storage->edges[34];
  const KvGePoint3d middle =
      p.e34->curve3d->evalPoint(0.5 * (p.e34->domain.lowerBound + p.e34->domain.upperBound));
  // Vertex 12 is corner 4 of the second box: its lowest corner plus (0, 0, size).
  p.vertexBody = rgBoxes(
      {KvGePoint3d(-50, -50, -50), middle - KvGeVector3d(0, 0, 1), KvGePoint3d(50, 50, 50)}, 1.0);
  p.v12 = p.vertexBody->storage->vertices[12];
  return p;
}

TEST_F(ReplayIntersectionGraphTest, APairOfAVertexAndAnEdgeIsRecordedUnderTheirLabels) {
  RgPair p = rgVertexOnEdge();
  ASSERT_EQ(kvmdTopologyLabel(p.v12), "V12");
  ASSERT_EQ(kvmdTopologyLabel(p.e34), "E34");
  struct Case {
    const char* entry;
    size_t pairs;
  };
  // The detail is the type letters, side 0 first.
  for (const Case c : {Case{"IntersectTopoPair:VE", 1}, Case{"IntersectTopoPair:EV", 0},
                       Case{"IntersectTopoPair:VV", 0}}) {
    SCOPED_TRACE(c.entry);
    records.clear();
    recordOnly({c.entry});
    KvMdIntersectionGraph graph;
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-10, 1e-9});
    builder.addTopology(0, p.v12);
    builder.addTopology(1, p.e34);
    builder.setGraph(&graph);
    builder.run();
    recordOnly({});
    EXPECT_EQ(graph.pointElementCount(), 1);
    ASSERT_EQ(finishedCount(), c.pairs);
    if (!c.pairs) continue;
    const RgRecord& r = *finished(0);
    EXPECT_EQ(r.name, "IntersectionGraph");
    EXPECT_TRUE(r.pairForm);
    EXPECT_EQ(r.comment, "topo pair: V12 vs E34");
    // The level comment names the record's file, and is cleared after it.
    EXPECT_NE(r.fileName.find("V12E34-IntersectionGraph"), std::string::npos) << r.fileName;
    EXPECT_EQ(r.labels1, std::vector<std::string>{"V12"});
    EXPECT_EQ(r.labels2, std::vector<std::string>{"E34"});
    EXPECT_EQ(ReplayManager::instance().depth(), 1);

    // The copies, read back: each topology in a body of its own, ids kept.
    const std::unique_ptr<KvMdReplay2IntersectionGraph> recorded = readBack(r, true);
    ASSERT_EQ(recorded->topos1.length(), 1);
    ASSERT_EQ(recorded->topos2.length(), 1);
    EXPECT_EQ(recorded->topos1[0]->body(), recorded->body(0));
    EXPECT_EQ(recorded->topos2[0]->body(), recorded->body(1));
    EXPECT_NE(recorded->body(0), recorded->body(1));
    ASSERT_NE(recorded->inherited(), nullptr);
    EXPECT_EQ(recorded->inherited()->allElements().length(), 0);
    ASSERT_NE(recorded->graph(), nullptr);
    EXPECT_EQ(rgElements(*recorded->graph()), rgElements(graph));

    // A replay under the same recording settings records nothing of its own.
    recordOnly({c.entry});
    const size_t before = records.size();
    const std::unique_ptr<KvMdReplay2IntersectionGraph> replay = readBack(r, false);
    replay->run();
    recordOnly({});
    EXPECT_EQ(records.size(), before);
    ASSERT_NE(replay->graph(), nullptr);
    EXPECT_EQ(rgElements(*replay->graph()), rgElements(graph));
    const KvReplay::Verdict verdict = codec_->validate(*replay);
    EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  }
}

TEST_F(ReplayIntersectionGraphTest, TheInputKeepsBothTolerancesAndItsCommentOnlyWhenSet) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  struct Case {
    KvGeTolerance tolerance;
    const char* comment;
  };
  for (const Case c :
       {Case{{2e-9, 3e-7}, ""}, Case{{1e-10, 1e-10}, "free text"}, Case{{0.25, 1e-3}, "x"}}) {
    SCOPED_TRACE(c.comment);
    std::unique_ptr<KvMdReplay2IntersectionGraph> op =
        KvMdReplay2IntersectionGraph::create(KvArray<KvMdTopology*>{box->collectFaces()[0]},
                                             KvArray<KvMdTopology*>{box.get()}, c.tolerance);
    op->comment = KvString(c.comment, kvCodePageUtf8);
    KvJsonData::JFile file;
    KvJsonData::JNode* input = codec_->writeInput(*op, file);
    ASSERT_NE(rgProperty(input, "tolerance3d"), nullptr);
    EXPECT_EQ(rgProperty(input, "tolerance3d")->value().number(), c.tolerance.equalPoint);
    ASSERT_NE(rgProperty(input, "vectorTolerance"), nullptr);
    EXPECT_EQ(rgProperty(input, "vectorTolerance")->value().number(), c.tolerance.equalVector);
    EXPECT_EQ(rgProperty(input, "comment") != nullptr, *c.comment != '\0');
    EXPECT_EQ(rgProperty(input, "body2"), nullptr);

    std::unique_ptr<KvReplay::Operator> made(codec_->create());
    codec_->readInput(*made, input);
    auto& back = dynamic_cast<KvMdReplay2IntersectionGraph&>(*made);
    EXPECT_EQ(back.tolerance.equalPoint, c.tolerance.equalPoint);
    EXPECT_EQ(back.tolerance.equalVector, c.tolerance.equalVector);
    EXPECT_EQ(std::string(back.comment.toAnsi()), c.comment);
    ASSERT_NE(back.body(0), nullptr);
    ASSERT_EQ(back.topos1.length(), 1);
    EXPECT_EQ(back.topos1[0]->type(), kMdFace);
    EXPECT_EQ(back.topos1[0]->body(), back.body(0));
    ASSERT_EQ(back.topos2.length(), 1);
    EXPECT_EQ(back.topos2[0], back.body(0));
  }

  // A document of an older writer names only the equal-point value.
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvJsonData::JNode* node = w.addObject("input");
  w.addNumber("tolerance3d", 1e-6);
  w.addArray("topos1");
  w.exitNode();
  w.addArray("topos2");
  w.exitNode();
  w.finishWriting();
  std::unique_ptr<KvReplay::Operator> made(codec_->create());
  codec_->readInput(*made, node);
  auto& old = dynamic_cast<KvMdReplay2IntersectionGraph&>(*made);
  EXPECT_EQ(old.tolerance.equalPoint, 1e-6);
  EXPECT_EQ(old.tolerance.equalVector, 1e-10);
}

TEST_F(ReplayIntersectionGraphTest, ElementsOfMoreThanTwoBodiesAreRefused) {
  const std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> c = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdReplay2IntersectionGraph> two = KvMdReplay2IntersectionGraph::create(
      KvArray<KvMdTopology*>{b->collectEdges()[0], b.get()},
      KvArray<KvMdTopology*>{a->collectFaces()[1]}, KvGeTolerance{1e-10, 1e-10});
  EXPECT_EQ(two->body(0), b.get());
  EXPECT_EQ(two->body(1), a.get());
  try {
    KvMdReplay2IntersectionGraph::create(KvArray<KvMdTopology*>{a.get(), b.get()},
                                         KvArray<KvMdTopology*>{c->collectVertices()[0]},
                                         KvGeTolerance{1e-10, 1e-10});
    ADD_FAILURE() << "three bodies taken";
  } catch (const KvError& e) {
    const std::string text(e.fullText().toAnsi());
    EXPECT_EQ(text.substr(0, text.find('\n')), "Topologies from too many solids");
  }
}

TEST_F(ReplayIntersectionGraphTest, ABuildOverThreeBodiesRunsUnrecorded) {
  // Sides that a record cannot hold: the build goes on as without recording.
  const std::unique_ptr<KvMdBody> a = rgBoxes({KvGePoint3d(0, 0, 0)}, 2.0);
  const std::unique_ptr<KvMdBody> b = rgBoxes({KvGePoint3d(10, 0, 0)}, 2.0);
  const std::unique_ptr<KvMdBody> c = rgBoxes({KvGePoint3d(1, 1, 1)}, 2.0);
  recordOnly({"IntersectionGraph"});
  KvMdIntersectionGraph graph;
  KvMdIntersectionGraphBuilder builder;
  builder.setTolerance(KvGeTolerance{1e-9, 1e-8});
  builder.addTopology(0, a.get());
  builder.addTopology(0, b.get());
  builder.addTopology(1, c.get());
  builder.setGraph(&graph);
  EXPECT_NO_THROW(builder.run());
  recordOnly({});
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(graph.pointElementCount(), 6);
  EXPECT_EQ(graph.curveElementCount(), 6);
  EXPECT_EQ(ReplayManager::instance().depth(), 1);
}

TEST_F(ReplayIntersectionGraphTest, APairReplayIsValidatedTopologyAgainstTopology) {
  // An edge/face curve whose 3D curve the graph keeps instead of taking the edge's: a fault of a
  // whole build, normal for a pair whose edge copy carries its own curve.
  const std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(1, 1, 1);
  KvMdEdge* edge = a->collectEdges()[0];
  KvMdFace* face = b->collectFaces()[0];
  auto graph = std::make_unique<KvMdIntersectionGraph>();
  graph->setCurrentTopologies(edge, face, false);
  KvMdIntersectionCurve* curve = graph->createCurve();
  const double range[2] = {0.0, 1.0};
  graph->setCurveGeometry(
      curve, std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)), range,
      false);
  graph->addCurveParam(curve, 0, nullptr, range, false);
  graph->addCurveParam(curve, 1,
                       std::make_shared<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 0)), range,
                       false);
  graph->addIntersection(curve);
  graph->clearCurrentTopologies();
  graph->rebuildLiveLists();

  std::string messages[2];
  for (const bool pair : {false, true}) {
    std::unique_ptr<KvMdReplay2IntersectionGraph> op = KvMdReplay2IntersectionGraph::create(
        KvArray<KvMdTopology*>{edge}, KvArray<KvMdTopology*>{face}, KvGeTolerance{1e-10, 1e-9});
    op->setGraph(graph.get(), false);
    if (pair) op->setInherited(new KvMdIntersectionGraph, true);
    const KvReplay::Verdict verdict = codec_->validate(*op);
    messages[pair] = verdict.message.toAnsi();
    EXPECT_EQ(verdict.ok, messages[pair].empty());
  }
  const std::string heading = "Intersection Graph validation errors found:\n";
  ASSERT_EQ(messages[0].substr(0, heading.size()), heading);
  EXPECT_NE(messages[0].find("c0: 3d-curve not from edge\n"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1].find("3d-curve not from edge"), std::string::npos) << messages[1];
}

// The display records of one picture array: per element its entries after the geometry.
struct RgDisplay {
  double width;
  std::vector<double> color;
};

std::vector<RgDisplay> rgDisplays(KvJsonData::JNode* picture, const char* key) {
  std::vector<RgDisplay> out;
  KvJsonData::JProperty* array = rgProperty(picture, key);
  if (!array || !array->value().node()) return out;
  KvJsonData::JNode* list = array->value().node();
  for (KvJsonData::JProperty* p = list->first(); p; p = list->after(p)) {
    KvJsonData::JNode* entry = p->value().node();
    if (p->value().type() != KvJsonData::kObject || !rgProperty(entry, "visible")) continue;
    RgDisplay d{rgProperty(entry, "width")->value().number(), {}};
    KvJsonData::JNode* color = rgProperty(entry, "color")->value().node();
    for (KvJsonData::JProperty* c = color->first(); c; c = color->after(c))
      d.color.push_back(c->value().number());
    out.push_back(d);
  }
  return out;
}

int32_t rgEntries(KvJsonData::JNode* picture, const char* key) {
  KvJsonData::JProperty* array = rgProperty(picture, key);
  return array && array->value().node() ? array->value().node()->indexOf(nullptr) : -1;
}

TEST_F(ReplayIntersectionGraphTest, ThePictureDrawsFlaggedElementsDarker) {
  const std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(1, 1, 1);
  KvMdIntersectionGraph g;
  g.setCurrentTopologies(a->collectFaces()[0], b->collectFaces()[0], false);
  const uint32_t flags[2] = {0, 3};
  KvMdIntersectionCurve* curves[2];
  for (int32_t i = 0; i < 2; ++i) {
    KvMdIntersectionPoint* p = g.createPoint();
    g.setPointPosition(p, KvGePoint3d(i, 0, 0));
    p->flags = flags[i];
    curves[i] = g.createCurve();
    // The middle parameter 0.25 of the segment lies at x = 1.
    const double range[2] = {0.0, 0.5};
    g.setCurveGeometry(
        curves[i],
        std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 2.0 * i, 0), KvGePoint3d(4, 2.0 * i, 0)),
        range, false);
    curves[i]->flags = flags[i];
  }
  KvMdIntersectionSurface* s = g.createSurface();
  g.addBoundaryElement(s, curves[0]);
  g.addBoundaryElement(s, curves[1]);
  g.addBoundaryElement(s, g.storedPoint(0));
  g.clearCurrentTopologies();
  g.rebuildLiveLists();

  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  kvmdWriteGraphPicture(w, &g, "picture");
  kvmdWriteGraphPicture(w, nullptr, "nothing");
  w.finishWriting();
  EXPECT_EQ(rgNames(file.root()), std::vector<std::string>{"picture"});
  KvJsonData::JNode* picture = rgProperty(file.root(), "picture")->value().node();
  EXPECT_EQ(rgNames(picture), (std::vector<std::string>{"points", "curves", "surfaces"}));
  // A point and its record; a curve, its interval and its record; a surface's point and record.
  EXPECT_EQ(rgEntries(picture, "points"), 4);
  EXPECT_EQ(rgEntries(picture, "curves"), 6);
  EXPECT_EQ(rgEntries(picture, "surfaces"), 2);

  const std::vector<RgDisplay> points = rgDisplays(picture, "points");
  const std::vector<RgDisplay> lines = rgDisplays(picture, "curves");
  const std::vector<RgDisplay> areas = rgDisplays(picture, "surfaces");
  ASSERT_EQ(points.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(points[0].width, 10.0);
  EXPECT_EQ(points[0].color, (std::vector<double>{1.0, 0.1, 0.1}));
  EXPECT_EQ(points[1].color, (std::vector<double>{0.8, 0.1, 0.1}));
  EXPECT_EQ(lines[0].width, 4.0);
  EXPECT_EQ(lines[0].color, (std::vector<double>{0.1, 0.1, 1.0}));
  EXPECT_EQ(lines[1].color, (std::vector<double>{0.1, 0.1, 0.8}));
  EXPECT_EQ(areas[0].width, 20.0);
  EXPECT_EQ(areas[0].color, (std::vector<double>{0.1, 1.0, 1.0}));

  // The surface's point: the mean of its two curves' middles, (1, 0, 0) and (1, 2, 0); the
  // point on its boundary does not count.
  KvJsonData::JNode* surfaces = rgProperty(picture, "surfaces")->value().node();
  KvJsonData::JNode* points3d = surfaces->first()->value().node();
  KvJsonData::JNode* mean = points3d->first()->value().node();
  std::vector<double> xyz;
  for (KvJsonData::JProperty* c = mean->first(); c; c = mean->after(c))
    xyz.push_back(c->value().number());
  EXPECT_EQ(xyz, (std::vector<double>{1.0, 1.0, 0.0}));
}

TEST_F(ReplayIntersectionGraphTest, TheExtrasShowTheBodiesWithTheirLooksAndTheGraphs) {
  RgPair p = rgVertexOnEdge();
  recordOnly({"IntersectTopoPair"});
  KvMdIntersectionGraph graph;
  {
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-10, 1e-9});
    builder.addTopology(0, p.v12);
    builder.addTopology(1, p.e34);
    builder.setGraph(&graph);
    builder.run();
  }
  recordOnly({});
  ASSERT_GE(finishedCount(), 1u);
  const RgRecord* r = nullptr;
  for (size_t i = 0; i < finishedCount(); ++i)
    if (finished(i)->comment == "topo pair: V12 vs E34") r = finished(i);
  ASSERT_NE(r, nullptr);
  const std::unique_ptr<KvMdReplay2IntersectionGraph> op = readBack(*r, true);

  KvJsonData::JNode* input = op->writeInputExtras(*r->file, r->input);
  ASSERT_NE(input, r->input);
  EXPECT_EQ(rgNames(input),
            (std::vector<std::string>{"body1", "body1", "body2", "body2", "inherited"}));
  const std::vector<RgDisplay> looks = [&] {
    std::vector<RgDisplay> out;
    for (KvJsonData::JProperty* q = input->first(); q; q = input->after(q)) {
      KvJsonData::JNode* n = q->value().node();
      if (!rgProperty(n, "visible")) continue;
      RgDisplay d{rgProperty(n, "width")->value().number(), {}};
      EXPECT_EQ(rgProperty(n, "opacity")->value().number(), 0.3);
      KvJsonData::JNode* color = rgProperty(n, "color")->value().node();
      for (KvJsonData::JProperty* c = color->first(); c; c = color->after(c))
        d.color.push_back(c->value().number());
      out.push_back(d);
    }
    return out;
  }();
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks[0].width, 2.0);
  EXPECT_EQ(looks[0].color, (std::vector<double>{0.5, 0.7, 0.5}));
  EXPECT_EQ(looks[1].color, (std::vector<double>{0.5, 0.5, 0.7}));

  KvJsonData::JNode* output = op->writeOutputExtras(*r->file, r->output);
  ASSERT_NE(output, r->output);
  EXPECT_EQ(rgNames(output), (std::vector<std::string>{"points", "curves", "surfaces"}));
  EXPECT_EQ(rgEntries(output, "points"), 2);
  EXPECT_EQ(rgEntries(output, "curves"), 0);
}

}  // namespace

namespace {

TEST_F(ReplayIntersectionGraphTest, EveryPairRecordOfTwoBoxesReplaysToItsRecordedOutput) {
  const std::unique_ptr<KvMdBody> a = rgBoxes({KvGePoint3d(0, 0, 0)}, 2.0);
  const std::unique_ptr<KvMdBody> b = rgBoxes({KvGePoint3d(1, 1, 1)}, 2.0);
  recordOnly({"IntersectTopoPair"});
  KvMdIntersectionGraph live;
  {
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-9, 1e-8});
    builder.addTopology(0, a.get());
    builder.addTopology(1, b.get());
    builder.setGraph(&live);
    builder.run();
  }
  recordOnly({});
  ASSERT_GT(finishedCount(), 0u);
  size_t withInherited = 0;
  for (size_t i = 0; i < finishedCount(); ++i) {
    const RgRecord& r = *finished(i);
    SCOPED_TRACE(r.comment);
    const std::unique_ptr<KvMdReplay2IntersectionGraph> recorded = readBack(r, true);
    ASSERT_NE(recorded->inherited(), nullptr);
    withInherited += recorded->inherited()->allElements().length() > 0 ? 1 : 0;
    const std::unique_ptr<KvMdReplay2IntersectionGraph> replay = readBack(r, false);
    replay->run();
    ASSERT_NE(replay->graph(), nullptr);
    EXPECT_EQ(rgElements(*replay->graph()), rgElements(*recorded->graph()));
    const KvReplay::Verdict verdict = codec_->validate(*replay);
    EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  }
  EXPECT_GT(withInherited, 0u);
}

}  // namespace

namespace {

TEST_F(ReplayIntersectionGraphTest, AnInputWhoseTopologiesDoNotResolveIsRefused) {
  const std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(1, 1, 1);
  struct Case {
    const char* what;
    bool nullElement;
    const char* dropped;
  };
  for (const Case c : {Case{"a null element", true, nullptr}, Case{"no body1", false, "body1"},
                       Case{"no body2", false, "body2"}}) {
    SCOPED_TRACE(c.what);
    KvArray<KvMdTopology*> side1{a->collectFaces()[0]};
    if (c.nullElement) side1.pushBack(nullptr);
    std::unique_ptr<KvMdReplay2IntersectionGraph> op = KvMdReplay2IntersectionGraph::create(
        side1, KvArray<KvMdTopology*>{b->collectEdges()[2]}, KvGeTolerance{1e-10, 1e-9});
    KvJsonData::JFile file;
    KvJsonData::JNode* input = codec_->writeInput(*op, file);
    if (c.dropped) {
      ASSERT_NE(rgProperty(input, c.dropped), nullptr);
      input->unlink(rgProperty(input, c.dropped));
    }
    std::unique_ptr<KvReplay::Operator> made(codec_->create());
    EXPECT_THROW(codec_->readInput(*made, input), KvError);
    // Nothing of the failed reading is kept.
    auto& back = dynamic_cast<KvMdReplay2IntersectionGraph&>(*made);
    EXPECT_EQ(back.body(0), nullptr);
    EXPECT_EQ(back.body(1), nullptr);
    EXPECT_TRUE(back.topos1.isEmpty());
  }
}

}  // namespace

namespace {

TEST_F(ReplayIntersectionGraphTest, ValidationLooksAtThePointsVicinityAndReportsEveryFinding) {
  // The graph of the two boxes less one of its curves: only the linearised look around that
  // curve's two ends sees that it is missing.
  const std::unique_ptr<KvMdBody> a = rgBoxes({KvGePoint3d(0, 0, 0)}, 2.0);
  const std::unique_ptr<KvMdBody> b = rgBoxes({KvGePoint3d(1, 1, 1)}, 2.0);
  KvMdIntersectionGraph live;
  {
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-9, 1e-8});
    builder.addTopology(0, a.get());
    builder.addTopology(1, b.get());
    builder.setGraph(&live);
    builder.run();
  }
  ASSERT_EQ(live.curveElementCount(), 6);
  KvArray<KvMdIntersectionElement*> kept;
  for (int32_t i = 0; i < live.pointElementCount(); ++i)
    kept.pushBack(live.pointElement(i));
  for (int32_t i = 1; i < live.curveElementCount(); ++i)
    kept.pushBack(live.curveElement(i));
  const std::unique_ptr<KvMdIntersectionGraph> lacking = live.copySubgraph(kept, nullptr, nullptr);

  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole graph" : "less one curve");
    std::unique_ptr<KvMdReplay2IntersectionGraph> op = KvMdReplay2IntersectionGraph::create(
        KvArray<KvMdTopology*>{a.get()}, KvArray<KvMdTopology*>{b.get()},
        KvGeTolerance{1e-9, 1e-8});
    op->setGraph(whole ? &live : lacking.get(), false);
    const KvReplay::Verdict verdict = codec_->validate(*op);
    const std::string text(verdict.message.toAnsi());
    EXPECT_EQ(verdict.ok, whole) << text;
    if (whole) {
      EXPECT_TRUE(text.empty()) << text;
      continue;
    }
    const std::string heading = "Intersection Graph validation errors found:\n";
    ASSERT_EQ(text.substr(0, heading.size()), heading);
    // One line per end of the missing curve, each ended by a line break.
    std::vector<std::string> lines;
    for (size_t at = heading.size(); at < text.size();) {
      const size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos) << text;
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << text;
    for (const std::string& line : lines)
      EXPECT_NE(line.find(" vicinity: missed intersection curve in direction ["), std::string::npos)
          << line;
    EXPECT_NE(lines[0], lines[1]);
  }
}

}  // namespace

namespace {

TEST_F(ReplayIntersectionGraphTest, ASurfaceIsMarkedAtTheMeanOfTheMiddlesOfItsCurvesWithGeometry) {
  const std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(1, 1, 1);
  struct Case {
    const char* what;
    bool bare;
    int32_t curves;
    std::vector<double> mark;
  };
  // Middles (2, 0, 0) and (2, 2, 0); a curve element without a 3D curve has none.
  for (const Case& c : {Case{"two curves", false, 2, {2.0, 1.0, 0.0}},
                        Case{"and one without geometry", true, 2, {2.0, 1.0, 0.0}},
                        Case{"no curves", false, 0, {0.0, 0.0, 0.0}}}) {
    SCOPED_TRACE(c.what);
    KvMdIntersectionGraph g;
    g.setCurrentTopologies(a->collectFaces()[0], b->collectFaces()[0], false);
    KvMdIntersectionSurface* s = g.createSurface();
    for (int32_t i = 0; i < c.curves; ++i) {
      KvMdIntersectionCurve* curve = g.createCurve();
      const double range[2] = {0.0, 1.0};
      g.setCurveGeometry(curve,
                         std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 2.0 * i, 0),
                                                         KvGePoint3d(4, 2.0 * i, 0)),
                         range, false);
      g.addBoundaryElement(s, curve);
    }
    if (c.bare) g.addBoundaryElement(s, g.createCurve());
    g.clearCurrentTopologies();
    g.rebuildLiveLists();

    KvJsonData::JFile file;
    KvJsonData::Writer w(file);
    kvmdWriteGraphPicture(w, &g, "picture");
    w.finishWriting();
    KvJsonData::JNode* picture = rgProperty(file.root(), "picture")->value().node();
    // The bare curve is not drawn: a curve entry and its interval and look per drawn curve.
    EXPECT_EQ(rgEntries(picture, "curves"), 3 * c.curves);
    ASSERT_EQ(rgEntries(picture, "surfaces"), 2);
    KvJsonData::JNode* surfaces = rgProperty(picture, "surfaces")->value().node();
    KvJsonData::JNode* mark = surfaces->first()->value().node()->first()->value().node();
    std::vector<double> xyz;
    for (KvJsonData::JProperty* q = mark->first(); q; q = mark->after(q))
      xyz.push_back(q->value().number());
    EXPECT_EQ(xyz, c.mark);
  }
}

}  // namespace
