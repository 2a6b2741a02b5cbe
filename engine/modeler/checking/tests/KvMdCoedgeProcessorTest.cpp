#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdEdgeParameters.h"
#include "KvMdIntersectionElements.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

constexpr double kSplitTurn = 2.0 * std::numbers::pi;

// Records what the edge splitter hands to a boolean's bookkeeping.
class RecordingSplitReceiver : public KvMdEdgeSplitReceiver {
 public:
  int32_t splitSide() const override { return side; }
  void recordSplit(KvArray<KvMdIntersectionElement*>& elements, KvMdEdge* edge,
                   const KvArray<KvMdEdge*>& pieces, const KvGeTolerance& tol) override {
    ++calls;
    seenElements = elements.length();
    seenEdge = edge;
    seenPieces = pieces;
    seenTolerance = tol.equalPoint;
  }
  void recordPiece(KvMdEdge* piece, KvMdEdge* origin) override { origins[piece] = origin; }
  void recordSplitEdge(KvMdEdge* edge, const KvArray<KvMdEdge*>& pieces) override {
    splitPieces[edge] = pieces;
  }
  void addTouchedFace(KvMdFace* face) override {
    if (!touched.contains(face)) touched.pushBack(face);
  }

  KvMdEdge* originOf(const KvMdEdge* piece) const {
    const auto at = origins.find(piece);
    return at == origins.end() ? nullptr : at->second;
  }
  const KvArray<KvMdEdge*>* piecesOf(const KvMdEdge* edge) const {
    const auto at = splitPieces.find(edge);
    return at == splitPieces.end() ? nullptr : &at->second;
  }
  const KvArray<KvMdFace*>& touchedFaces() const { return touched; }

  int32_t side = 0;
  int calls = 0;
  int32_t seenElements = -1;
  KvMdEdge* seenEdge = nullptr;
  KvArray<KvMdEdge*> seenPieces;
  double seenTolerance = 0.0;
  std::map<const KvMdEdge*, KvMdEdge*> origins;
  std::map<const KvMdEdge*, KvArray<KvMdEdge*>> splitPieces;
  KvArray<KvMdFace*> touched;
};

// The call raises code with exactly this message.
void expectSplitError(const std::function<void()>& call, KvResult code, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected \"" << text << "\"";
  } catch (const KvError& e) {
    const KvResult raised =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(raised, code) << text;
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), text);
  }
}

bool splitBodyIsValidSolid(KvMdBody* body) {
  return kvmdIsBodyValid(body, KvMdValidatorOptions().setSolidBody());
}

// The edge of the box between the corners at these points.
KvMdEdge* boxEdgeBetween(KvMdBody* body, const KvGePoint3d& a, const KvGePoint3d& b) {
  for (KvMdEdge* e : body->collectEdges())
    if ((e->start->point.distanceTo(a) < 1e-12 && e->end->point.distanceTo(b) < 1e-12) ||
        (e->start->point.distanceTo(b) < 1e-12 && e->end->point.distanceTo(a) < 1e-12))
      return e;
  return nullptr;
}

// The same edge run the other way by its flag: its ends and copair slots change places, so every
// coedge keeps its direction in space.
void flipEdgeDirection(KvMdEdge* edge) {
  edge->reversed = !edge->reversed;
  std::swap(edge->start, edge->end);
  for (int32_t i = 0; i < edge->copairs.length(); ++i)
    std::swap(edge->copairs.writableAt(i)[0], edge->copairs.writableAt(i)[1]);
}

// Consecutive coedges of every loop meet at a vertex, seen through each coedge's own
// direction: the end vertex of one is the start of the next.
void expectLoopsChained(KvMdBody* body) {
  for (KvMdLoop* loop : body->collectLoops()) {
    const int32_t n = loop->coedges.length();
    for (int32_t i = 0; i < n; ++i) {
      const KvMdCoedge* c = loop->coedges[i];
      const KvMdCoedge* next = loop->coedges[(i + 1) % n];
      const KvMdVertex* end = c->isSecondInCopair() ? c->edge->start : c->edge->end;
      const KvMdVertex* start = next->isSecondInCopair() ? next->edge->end : next->edge->start;
      EXPECT_EQ(end, start) << "loop " << loop->id << " at " << i;
    }
  }
}

TEST(KvMdCoedgeProcessorTest, EdgeParametersCountInTheEdgesDirection) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(4, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(12, 0, 0));
  // The segment's point at s is (4 s, 0, 0); the edge uses [1, 3] of it.
  auto* line = new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  for (const bool reversed : {false, true}) {
    KvMdEdge* edge = factory.createEdge(line, reversed, KvGeParamInterval(1.0, 3.0),
                                        reversed ? b : a, reversed ? a : b);
    // Where the edge begins and ends, and the point a quarter of the way along it.
    const double begin = reversed ? 3.0 : 1.0;
    const double finish = reversed ? 1.0 : 3.0;
    EXPECT_EQ(kvmdEndParam(*edge, 0), begin);
    EXPECT_EQ(kvmdEndParam(*edge, 1), finish);
    EXPECT_NEAR(kvmdEdgeEndPoint(*edge, 0).distanceTo(edge->start->point), 0.0, 1e-12);
    EXPECT_NEAR(kvmdEdgeEndPoint(*edge, 1).distanceTo(edge->end->point), 0.0, 1e-12);
    const double quarter = reversed ? 2.5 : 1.5;
    EXPECT_NEAR(kvmdEdgePointAt(*edge, 1.5).x, 4.0 * quarter, 1e-12);
    // A t at a bound lands exactly on the other.
    EXPECT_EQ(kvmdEdgePointAt(*edge, 1.0).x, 4.0 * begin);
    KvGeVector3d derivatives[2];
    const KvGePoint3d p = kvmdEdgeEvaluate(*edge, 1.5, 2, derivatives);
    EXPECT_NEAR(p.x, 4.0 * quarter, 1e-12);
    EXPECT_NEAR(derivatives[0].x, reversed ? -4.0 : 4.0, 1e-12);
    EXPECT_NEAR(derivatives[1].length(), 0.0, 1e-12);
  }

  KvMdEdge* edge = factory.createEdge(line, false, KvGeParamInterval(0.0, 1.0), a, b);
  KvMdCoedge* coedge =
      factory.createCoedge(edge, 0, new KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(2, 6)), true,
                           KvGeParamInterval(0.25, 0.5));
  EXPECT_NEAR(kvmdCoedgeParam(*coedge, 0.3), 0.45, 1e-15);
  // Reversed: it begins at the top of its domain, (0.5, 1.5) on the segment, seen through its
  // shift of zero periods.
  const KvGePoint2d first = kvmdCoedgeEndUvPoint(*coedge, 0);
  EXPECT_NEAR(first.x, 1.0, 1e-12);
  EXPECT_NEAR(first.y, 3.0, 1e-12);
  const KvGePoint2d last = kvmdCoedgeEndUvPoint(*coedge, 1);
  EXPECT_NEAR(last.x, 0.5, 1e-12);
  EXPECT_NEAR(last.y, 1.5, 1e-12);
  coedge->reversed = false;
  EXPECT_EQ(kvmdCoedgeParam(*coedge, 0.3), 0.3);

  KvMdCoedge* bare = factory.createCoedgeDefault(edge, 1);
  expectSplitError([&] { kvmdCoedgeEndUvPoint(*bare, 0); }, eNullPtr, "No UV-curve in coedge");
}

TEST(KvMdCoedgeProcessorTest, SplitListsKeepFirstParametersAndTheOrderOfEqualOnes) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(b->point, a->point), true,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdVertex* m = factory.createVertex(KvGePoint3d(0.5, 0, 0));
  KvMdVertex* q = factory.createVertex(KvGePoint3d(0.5, 0, 0));
  KvMdIntersectionPoint tag1, tag2;
  KvMdEdgeSplitList splits;
  KvMdCoedgeProcessor::addSplitPoint(edge, 0.5, m, splits, nullptr, &tag1);
  // The reversed edge begins at the top of its domain.
  ASSERT_EQ(splits.length(), 3);
  EXPECT_EQ(splits[0].vertex, a);
  EXPECT_EQ(splits[0].param, 1.0);
  EXPECT_EQ(splits[1].vertex, b);
  EXPECT_EQ(splits[1].param, 0.0);
  KvMdCoedgeProcessor::addSplitPoint(edge, 0.7, m, splits, &tag2, &tag1);
  KvMdCoedgeProcessor::addSplitPoint(edge, 0.9, m, splits, nullptr, &tag2);
  KvMdCoedgeProcessor::addSplitPoint(edge, 0.5, q, splits);
  ASSERT_EQ(splits.length(), 4);
  EXPECT_EQ(splits[2].param, 0.5);
  EXPECT_EQ(splits[2].graphPoint, &tag2);
  ASSERT_EQ(splits[2].curves.length(), 2);
  EXPECT_EQ(splits[2].curves[0], &tag1);
  EXPECT_EQ(splits[2].curves[1], &tag2);
  EXPECT_EQ(splits[3].graphPoint, nullptr);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  const std::vector<KvMdVertex*> order{b, m, q, a};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(splits[i].vertex, order[i]) << i;
}

// A closed edge of the cylinder cut at the middle of its domain: the circle at its foot runs
// from a vertex back to it; both pieces join the old vertex and the new one, every loop that
// held a coedge of it holds two pieces in that coedge's direction, and the body stays a valid
// solid of the same size.
TEST(KvMdCoedgeProcessorTest, ClosedEdgeSplitsInTwoAndTheSolidKeepsItsMeasures) {
  kvmdInstallCheckingServices();
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 5);
  ASSERT_TRUE(splitBodyIsValidSolid(cylinder.get()));
  const double area = kvmdtest::bodyArea(*cylinder);
  const double volume = kvmdtest::bodyVolume(*cylinder);
  KvMdEdge* foot = nullptr;
  for (KvMdEdge* e : cylinder->collectEdges())
    if (e->isClosed() && e->start->point.z < 1.0) foot = e;
  ASSERT_NE(foot, nullptr);
  const KvArray<KvMdCoedge*> oldCoedges = foot->collectCoedges();
  ASSERT_EQ(oldCoedges.length(), 2);
  std::vector<KvMdLoop*> loops;
  for (KvMdCoedge* c : oldCoedges)
    loops.push_back(c->loop);
  const int32_t edgesBefore = cylinder->collectEdges().length();

  KvMdCoedgeProcessor processor;
  processor.setBody(cylinder.get());
  KvMdEdgeSplitList splits;
  const double middle = std::numbers::pi;
  KvMdVertex* cut =
      processor.addSplitVertexAt(foot, middle, foot->curve3d->evalPoint(middle), splits);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  processor.splitEdge(foot, splits, true);

  EXPECT_EQ(cylinder->collectEdges().length(), edgesBefore + 1);
  EXPECT_FALSE(cylinder->collectEdges().contains(foot));
  EXPECT_NEAR(cut->point.distanceTo(KvGePoint3d(-2, 0, 0)), 0.0, 1e-12);
  ASSERT_EQ(cut->incidentEdges.length(), 2);
  for (KvMdEdge* piece : cut->incidentEdges) {
    EXPECT_FALSE(piece->isClosed());
    EXPECT_EQ(piece->collectCoedges().length(), 2);
    EXPECT_NEAR(piece->length(), 2.0 * std::numbers::pi, 1e-9);
  }
  for (KvMdLoop* loop : loops) {
    int32_t onPieces = 0;
    for (KvMdCoedge* c : loop->coedges) {
      EXPECT_FALSE(oldCoedges.contains(c));
      EXPECT_NE(c->curve2d, nullptr);
      if (c->edge->start == cut || c->edge->end == cut) ++onPieces;
    }
    EXPECT_EQ(onPieces, 2);
  }
  expectLoopsChained(cylinder.get());
  EXPECT_TRUE(splitBodyIsValidSolid(cylinder.get()));
  EXPECT_NEAR(kvmdtest::bodyArea(*cylinder), area, 1e-9 * area);
  EXPECT_NEAR(kvmdtest::bodyVolume(*cylinder), volume, 1e-9 * volume);
}

// A reversed edge cut at two points: its pieces, in the order reported, run from its start to
// its end, and so do the loops' piece coedges in each coedge's direction.
TEST(KvMdCoedgeProcessorTest, ReversedEdgePiecesRunFromItsStartToItsEnd) {
  kvmdInstallCheckingServices();
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
  KvMdEdge* edge = boxEdgeBetween(box.get(), KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  ASSERT_NE(edge, nullptr);
  flipEdgeDirection(edge);
  ASSERT_TRUE(splitBodyIsValidSolid(box.get()));
  const double area = kvmdtest::bodyArea(*box);
  const double volume = kvmdtest::bodyVolume(*box);
  KvMdVertex* start = edge->start;
  KvMdVertex* end = edge->end;

  RecordingSplitReceiver receiver;
  KvArray<KvMdIntersectionElement*> elements;
  KvMdIntersectionPoint element;
  elements.pushBack(&element);
  KvMdCoedgeProcessor processor;
  processor.setBody(box.get()).setReceiver(&receiver).setSplitElements(&elements).setTolerance(
      {1e-9, 1e-8});
  KvMdEdgeSplitList splits;
  for (const double t : {0.6, 0.25})
    processor.addSplitVertexAt(edge, t, edge->curve3d->evalPoint(t), splits);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  processor.splitEdge(edge, splits, true);

  ASSERT_EQ(receiver.calls, 1);
  EXPECT_EQ(receiver.seenEdge, edge);
  EXPECT_EQ(receiver.seenElements, 1);
  EXPECT_EQ(receiver.seenTolerance, 1e-8);
  const KvArray<KvMdEdge*>* pieces = receiver.piecesOf(edge);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(pieces->length(), 3);
  EXPECT_EQ((*pieces)[0]->start, start);
  EXPECT_EQ((*pieces)[2]->end, end);
  for (int32_t i = 0; i < 3; ++i) {
    KvMdEdge* piece = (*pieces)[i];
    EXPECT_TRUE(piece->reversed);
    EXPECT_EQ(receiver.originOf(piece), edge);
    if (i > 0) EXPECT_EQ(piece->start, (*pieces)[i - 1]->end);
    // Each piece begins farther along the old edge than the one before.
    if (i > 0)
      EXPECT_GT(piece->start->point.distanceTo(start->point),
                (*pieces)[i - 1]->start->point.distanceTo(start->point));
  }
  EXPECT_EQ(receiver.touchedFaces().length(), 2);
  expectLoopsChained(box.get());
  EXPECT_TRUE(splitBodyIsValidSolid(box.get()));
  EXPECT_NEAR(kvmdtest::bodyArea(*box), area, 1e-12 * area);
  EXPECT_NEAR(kvmdtest::bodyVolume(*box), volume, 1e-12 * volume);
}

// Split points the intersection graph placed on the coedges: the pieces reuse each coedge's own
// curve over the parameters recorded on the receiver's side; a point recorded twice for one
// coedge spoils the reuse, and without projection that piece gets no curve. The same holds
// for the edge run the other way by its flag.
TEST(KvMdCoedgeProcessorTest, TaggedPiecesReuseTheCoedgeCurvesOverTheRecordedParameters) {
  kvmdInstallCheckingServices();
  for (const int variant : {0, 1, 2, 3}) {
    const bool spoilt = (variant & 1) != 0;
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
    KvMdEdge* edge = boxEdgeBetween(box.get(), KvGePoint3d(0, 0, 0), KvGePoint3d(0, 3, 0));
    ASSERT_NE(edge, nullptr);
    if (variant & 2) flipEdgeDirection(edge);
    SCOPED_TRACE(variant);
    const double area = kvmdtest::bodyArea(*box);
    KvArray<KvMdCoedge*> coedges = edge->collectCoedges();
    ASSERT_EQ(coedges.length(), 2);
    KvMdIntersectionPoint tag;
    // Each coedge's curve parameter where the edge's curve is at 0.4.
    for (KvMdCoedge* c : coedges) {
      const KvGePoint3d at = edge->curve3d->evalPoint(0.4);
      const KvGePoint2d uv = c->owningFace()->surface->parameterOf(at);
      double s = 0.0;
      ASSERT_TRUE(c->curve2d->isOn(uv, s));
      tag.coedge2.pushBack({c, s, 1e-10});
      // The other side's records are not read.
      tag.coedge1.pushBack({c, 0.9, 1e-10});
    }
    if (spoilt) tag.coedge2.pushBack({coedges[1], 0.5, 1e-10});
    RecordingSplitReceiver receiver;
    receiver.side = 1;
    KvMdCoedgeProcessor processor;
    processor.setBody(box.get()).setReceiver(&receiver);
    KvMdEdgeSplitList splits;
    KvMdVertex* cut = processor.addSplitVertexAt(edge, 0.4, edge->curve3d->evalPoint(0.4), splits);
    KvMdCoedgeProcessor::addSplitPoint(edge, 0.4, cut, splits, &tag);
    KvMdCoedgeProcessor::sortSplitPoints(splits);
    processor.splitEdge(edge, splits, false);
    // No elements set: nothing to record.
    EXPECT_EQ(receiver.calls, 0);

    for (int32_t k = 0; k < 2; ++k) {
      KvMdCoedge* c = coedges[k];
      std::vector<KvMdCoedge*> run;
      for (KvMdCoedge* p : c->loop->coedges)
        if (receiver.originOf(p->edge) == edge) run.push_back(p);
      ASSERT_EQ(run.size(), 2u);
      const bool reused = !(spoilt && k == 1);
      double covered = 0.0;
      for (KvMdCoedge* p : run) {
        if (!reused) {
          EXPECT_EQ(p->curve2d, nullptr);
          continue;
        }
        EXPECT_EQ(p->curve2d, c->curve2d);
        EXPECT_EQ(p->reversed, c->reversed);
        covered += p->domain.upperBound - p->domain.lowerBound;
        // Each piece's ends on the face lie on its edge's ends.
        for (int32_t end = 0; end < 2; ++end) {
          const KvGePoint3d q = c->owningFace()->surface->evalPoint(kvmdCoedgeEndUvPoint(*p, end));
          const KvMdVertex* v = (end == 0) != p->isSecondInCopair() ? p->edge->start : p->edge->end;
          EXPECT_NEAR(q.distanceTo(v->point), 0.0, 1e-12);
        }
      }
      if (reused) EXPECT_NEAR(covered, c->domain.upperBound - c->domain.lowerBound, 1e-12);
    }
    expectLoopsChained(box.get());
    if (!spoilt) {
      EXPECT_TRUE(splitBodyIsValidSolid(box.get()));
      EXPECT_NEAR(kvmdtest::bodyArea(*box), area, 1e-12 * area);
    }
  }
}

// An empty copair slot: in a solid nothing may change before the refusal; in a sheet the slot
// is passed over and gets no pieces.
// What the split would leave half done is refused before the first piece exists: the storage
// holds no new element and the edge is still at its vertices.
TEST(KvMdCoedgeProcessorTest, RefusedSplitsChangeNothing) {
  kvmdInstallCheckingServices();
  struct Case {
    const char* text;
    KvResult code;
    std::function<void(KvMdEdge*, KvMdEdgeSplitList&)> damage;
  };
  const std::vector<Case> cases{
      {"Coedge is NULL", eGeneralModelingFailure,
       [](KvMdEdge* e, KvMdEdgeSplitList&) { e->copairs.writableAt(0)[1] = nullptr; }},
      {"Infinite coedge", eInvalidInput,
       [](KvMdEdge* e, KvMdEdgeSplitList&) { e->copairs[0][1]->domain = KvGeParamInterval(); }},
      {"split list is not sorted", eInvalidInput,
       [](KvMdEdge*, KvMdEdgeSplitList& splits) {
         std::swap(splits.writableAt(0).param, splits.writableAt(2).param);
       }},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    ASSERT_EQ(box->bodyType(), 1);
    KvMdEdge* edge = boxEdgeBetween(box.get(), KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    ASSERT_NE(edge, nullptr);
    KvMdCoedgeProcessor processor;
    processor.setBody(box.get());
    KvMdEdgeSplitList splits;
    processor.addSplitVertexAt(edge, 0.5, edge->curve3d->evalPoint(0.5), splits);
    KvMdCoedgeProcessor::sortSplitPoints(splits);
    c.damage(edge, splits);
    const int32_t storedEdges = box->storageRef().edges.length();
    const int32_t storedCoedges = box->storageRef().coedges.length();
    expectSplitError([&] { processor.splitEdge(edge, splits, true); }, c.code, c.text);
    EXPECT_EQ(box->storageRef().edges.length(), storedEdges) << c.text;
    EXPECT_EQ(box->storageRef().coedges.length(), storedCoedges) << c.text;
    EXPECT_TRUE(edge->start->incidentEdges.contains(edge)) << c.text;
    EXPECT_TRUE(edge->end->incidentEdges.contains(edge)) << c.text;
  }
}

// In a sheet an empty copair slot is passed over and gets no pieces.
TEST(KvMdCoedgeProcessorTest, EmptySlotOfASheetGetsNoPieces) {
  kvmdInstallCheckingServices();
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdCoedgeProcessor processor;
  processor.setBody(box.get());
  // The box without its top is a sheet; a rim edge keeps one coedge.
  KvMdFace* top = nullptr;
  for (KvMdFace* f : box->collectFaces()) {
    bool high = true;
    for (const KvMdVertex* v : f->collectVertices())
      high = high && v->point.z > 0.5;
    if (high) top = f;
  }
  ASSERT_NE(top, nullptr);
  kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{top}, false, false);
  ASSERT_EQ(box->bodyType(), 2);
  KvMdEdge* rim = boxEdgeBetween(box.get(), KvGePoint3d(0, 0, 1), KvGePoint3d(1, 0, 1));
  ASSERT_NE(rim, nullptr);
  ASSERT_EQ(rim->collectCoedges().length(), 1);
  KvMdCoedge* only = rim->collectCoedges()[0];
  KvMdLoop* loop = only->loop;
  const int32_t slot = only->isSecondInCopair() ? 1 : 0;
  KvMdEdgeSplitList rimSplits;
  processor.addSplitVertexAt(rim, 0.5, rim->curve3d->evalPoint(0.5), rimSplits);
  KvMdCoedgeProcessor::sortSplitPoints(rimSplits);
  processor.splitEdge(rim, rimSplits, true);
  EXPECT_EQ(loop->coedges.length(), 5);
  int32_t pieces = 0;
  for (KvMdEdge* e : box->collectEdges()) {
    if (e->curve3d != rim->curve3d) continue;
    ++pieces;
    ASSERT_EQ(e->copairs.length(), 1);
    EXPECT_NE(e->copairs[0][slot], nullptr);
    EXPECT_EQ(e->copairs[0][1 - slot], nullptr);
  }
  EXPECT_EQ(pieces, 2);
  expectLoopsChained(box.get());
  EXPECT_TRUE(kvmdIsBodyValid(box.get(), KvMdValidatorOptions().setSheetBody()));
}

// The cylinder's seam: its two coedges lie a whole turn apart on the periodic side face, so
// the curve projected for a piece lies on one of them and a turn away from the other, whose
// pieces take one more period in their shift.
TEST(KvMdCoedgeProcessorTest, ProjectedPieceOnePeriodAwayTakesOneMorePeriodShift) {
  kvmdInstallCheckingServices();
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1, 3);
  KvMdEdge* seam = nullptr;
  for (KvMdEdge* e : cylinder->collectEdges())
    if (!e->isClosed()) seam = e;
  ASSERT_NE(seam, nullptr);
  KvArray<KvMdCoedge*> coedges = seam->collectCoedges();
  ASSERT_EQ(coedges.length(), 2);
  RecordingSplitReceiver receiver;
  KvMdCoedgeProcessor processor;
  processor.setBody(cylinder.get()).setReceiver(&receiver);
  KvMdEdgeSplitList splits;
  processor.addSplitVertexAt(seam, 0.5, seam->curve3d->evalPoint(0.5), splits);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  std::vector<double> oldV;
  std::vector<int32_t> oldShift;
  std::vector<bool> oldSecond;
  for (KvMdCoedge* c : coedges) {
    oldSecond.push_back(c->isSecondInCopair());
    oldV.push_back(kvmdCoedgeEndUvPoint(*c, 0).y);
    oldShift.push_back(c->periodShiftV);
  }
  ASSERT_NEAR(std::fabs(oldV[0] - oldV[1]), kSplitTurn, 1e-12);
  processor.splitEdge(seam, splits, true);

  int32_t shifted = 0;
  for (int32_t k = 0; k < 2; ++k) {
    std::vector<KvMdCoedge*> run;
    for (KvMdCoedge* p : coedges[k]->loop->coedges)
      if (receiver.originOf(p->edge) == seam && p->isSecondInCopair() == oldSecond[k])
        run.push_back(p);
    ASSERT_EQ(run.size(), 2u);
    const int32_t change = run[0]->periodShiftV - oldShift[k];
    EXPECT_EQ(std::abs(change), change == 0 ? 0 : 1);
    if (change != 0) ++shifted;
    for (KvMdCoedge* p : run) {
      EXPECT_EQ(p->periodShiftV - oldShift[k], change);
      ASSERT_NE(p->curve2d, nullptr);
      // Seen through its shift, every piece stands where its old coedge stood.
      for (int32_t end = 0; end < 2; ++end)
        EXPECT_NEAR(kvmdCoedgeEndUvPoint(*p, end).y, oldV[k], 1e-9);
    }
  }
  EXPECT_EQ(shifted, 1);
  expectLoopsChained(cylinder.get());
}

// The cylinder's upper circle tilted about the x axis, as an imported body may hold it: over its
// first half it dips below the top of the side's height range, over its second half it rises
// above it, where no curve of the side's parameter space follows it. Cut at its middle, the first
// half's band piece gets a projected curve; the second half's reuses the band coedge's own curve
// between the surface parameters of its ends, taken on the copies nearest that curve. The band's
// loop stays closed in parameter space.
TEST(KvMdCoedgeProcessorTest, APieceWhoseProjectionFailsCutsTheCoedgesOwnCurveBetweenItsEnds) {
  kvmdInstallCheckingServices();
  const double r = 2.0, h = 5.0, tilt = 1e-3;
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(r, h);
  KvMdFace* side = cylinder->collectFaces()[2];
  KvMdEdge* rim = nullptr;
  for (KvMdEdge* e : cylinder->collectEdges())
    if (e->isClosed() && e->start->point.z > 1.0) rim = e;
  ASSERT_NE(rim, nullptr);
  auto* tilted = new KvGeCircArc3d(KvGePoint3d(0, 0, h), KvGeVector3d(0, tilt, 1).unitCopy(),
                                   KvGeVector3d(1, 0, 0), r);
  cylinder->storage->curves3d.pushBack(tilted);
  rim->curve3d = tilted;
  ASSERT_LT(tilted->evalPoint(0.5 * std::numbers::pi).z, h);
  ASSERT_GT(tilted->evalPoint(1.5 * std::numbers::pi).z, h);
  KvMdCoedge* band = nullptr;
  for (KvMdCoedge* c : rim->collectCoedges())
    if (c->owningFace() == side) band = c;
  ASSERT_NE(band, nullptr);
  const KvGeCurve2d* bandCurve = band->curve2d;
  KvMdLoop* bandLoop = band->loop;

  RecordingSplitReceiver receiver;
  KvMdCoedgeProcessor processor;
  processor.setBody(cylinder.get()).setReceiver(&receiver);
  KvMdEdgeSplitList splits;
  const double middle = std::numbers::pi;
  processor.addSplitVertexAt(rim, middle, tilted->evalPoint(middle), splits);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  processor.splitEdge(rim, splits, true);

  int32_t pieces = 0;
  for (KvMdCoedge* p : bandLoop->coedges) {
    if (receiver.originOf(p->edge) != rim) continue;
    ++pieces;
    ASSERT_NE(p->curve2d, nullptr);
    const bool upperHalf = p->edge->domain.lowerBound > 0.5 * middle;
    SCOPED_TRACE(upperHalf ? "above the range" : "within the range");
    if (!upperHalf) {
      EXPECT_NE(p->curve2d, bandCurve);
      continue;
    }
    // The band coedge runs from angle 2 pi down to 0 over [0, 1]: angles pi to 2 pi are its first
    // half. The seam's parameter 0 is taken one turn up, where that curve stands.
    EXPECT_EQ(p->curve2d, bandCurve);
    EXPECT_NEAR(p->domain.lowerBound, 0.0, 1e-9);
    EXPECT_NEAR(p->domain.upperBound, 0.5, 1e-9);
    EXPECT_EQ(p->reversed, band->reversed);
  }
  EXPECT_EQ(pieces, 2);
  expectLoopsChained(cylinder.get());
  const int32_t n = bandLoop->coedges.length();
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d end = kvmdCoedgeEndUvPoint(*bandLoop->coedges[i], 1);
    const KvGePoint2d next = kvmdCoedgeEndUvPoint(*bandLoop->coedges[(i + 1) % n], 0);
    EXPECT_LT(end.distanceTo(next), 1e-6) << "band coedge " << i;
  }
}

TEST(KvMdCoedgeProcessorTest, FreeEdgePiecesTakeItsPlaceInTheShell) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(3, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdShell* shell = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{edge});
  std::unique_ptr<KvMdBody> wire(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
  KvMdCoedgeProcessor processor;
  processor.setBody(wire.get());
  KvMdEdgeSplitList splits;
  for (const double t : {2.0 / 3.0, 1.0 / 3.0})
    processor.addSplitVertexAt(edge, t, edge->curve3d->evalPoint(t), splits);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  processor.splitEdge(edge, splits, false);
  ASSERT_EQ(shell->freeEdges.length(), 3);
  EXPECT_FALSE(shell->freeEdges.contains(edge));
  EXPECT_EQ(a->incidentEdges.contains(edge), false);
  double x = 0.0;
  for (KvMdEdge* piece : shell->freeEdges) {
    EXPECT_EQ(piece->shell, shell);
    EXPECT_NEAR(piece->start->point.x, x, 1e-12);
    EXPECT_NEAR(piece->length(), 1.0, 1e-12);
    x += 1.0;
  }
}

}  // namespace
