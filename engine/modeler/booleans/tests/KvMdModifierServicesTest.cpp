#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

std::string servicesMessageOf(const std::function<void()>& call, KvResult* code = nullptr) {
  try {
    call();
  } catch (const KvError& e) {
    if (code)
      *code = e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    const std::string full(e.fullText().toAnsi());
    return full.substr(0, full.find('\n'));
  }
  return "";
}

// Two boxes with their modifiers bound to one boolean; no graph.
struct ServicesPair {
  ServicesPair()
      : boolean(std::make_unique<KvMdBooleanImpl>(KvMdBooleanSettings())),
        bodies{kvmdtest::makeBox(1, 1, 1), kvmdtest::makeBox(2, 2, 2)} {
    for (int32_t i = 0; i < 2; ++i)
      modifiers[i] = std::make_unique<KvMdBooleanBodyModifier>(nullptr);
    for (int32_t i = 0; i < 2; ++i)
      modifiers[i]->setInput(i, bodies[i].get(), nullptr, modifiers[1 - i].get(), boolean.get());
  }
  KvMdBooleanBodyModifier& m(int32_t i) { return *modifiers[i]; }

  std::unique_ptr<KvMdBooleanImpl> boolean;
  std::unique_ptr<KvMdBody> bodies[2];
  std::unique_ptr<KvMdBooleanBodyModifier> modifiers[2];
  int graphElements[8] = {};
};

KvMdEdge* firstEdgeOf(const KvMdBody& body) { return body.collectEdges()[0]; }

}  // namespace

TEST(KvMdModifierServicesTest, SetComplexesInstallsAllOrNone) {
  const std::unique_ptr<KvMdBody> body = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  factory.attachToBody(body.get());
  KvMdComplex* fresh = factory.createEmptyComplex();
  KvMdComplex* held = body->complexes[0];
  KvMdComplex* foreign = other->complexes[0];
  struct Case {
    const char* name;
    KvArray<KvMdComplex*> given;
    std::string message;
  };
  const Case cases[] = {
      {"a null complex", {fresh, nullptr}, "pointer to complex is null"},
      {"another body's complex", {fresh, foreign}, "complex already used in other body"},
      {"one complex given twice", {fresh, fresh}, "complex already used in other body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvResult code = eOk;
    EXPECT_EQ(servicesMessageOf([&] { KvMdBody::setComplexes(body.get(), c.given); }, &code),
              c.message);
    EXPECT_EQ(code, eInvalidInput);
    // Nothing changed: the body keeps its complex, the fresh one stays without a body.
    EXPECT_EQ(body->complexes, (KvArray<KvMdComplex*>{held}));
    EXPECT_EQ(fresh->ownerBody, nullptr);
    EXPECT_EQ(foreign->ownerBody, other.get());
  }
  KvMdBody::setComplexes(body.get(), KvArray<KvMdComplex*>{fresh});
  EXPECT_EQ(body->complexes, (KvArray<KvMdComplex*>{fresh}));
  EXPECT_EQ(fresh->ownerBody, body.get());
  KvMdBody::setComplexes(body.get(), KvArray<KvMdComplex*>());
  EXPECT_TRUE(body->complexes.isEmpty());
  factory.releaseStorage();
}

// Copairs given by the coedges in each slot: 'a'.. name the coedges of one edge, '-' an empty
// slot.
TEST(KvMdModifierServicesTest, CheckResultCopairsRepacksHalfFilledPairs) {
  struct Case {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> expected;
    std::string toggled;  // coedges whose reversed flag changes
  };
  const Case cases[] = {
      {"two halves in opposite slots join", {"a-", "-b"}, {"ab"}, ""},
      {"two halves in one slot: the second turns", {"a-", "b-"}, {"ab"}, "b"},
      {"an empty pair goes", {"ab", "--"}, {"ab"}, ""},
      {"three coedges stay as they are", {"ab", "c-"}, {"ab", "c-"}, ""},
      {"full pairs stay", {"ab", "cd"}, {"ab", "cd"}, ""},
      {"four halves become two pairs", {"a-", "-b", "c-", "-d"}, {"ab", "cd"}, ""},
      {"a single pair is not looked at", {"a-"}, {"a-"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesPair pair;
    KvMdEdge* edge = firstEdgeOf(*pair.bodies[0]);
    KvMdTopologyFactory factory;
    factory.attachToBody(pair.bodies[0].get());
    std::map<char, KvMdCoedge*> coedges;
    for (char name = 'a'; name <= 'd'; ++name)
      coedges[name] = factory.createCoedgeDefault(edge, 0, -2);
    factory.releaseStorage();
    const auto copairsOf = [&](const std::vector<std::string>& spec) {
      KvArray<KvMdCopair> result;
      for (const std::string& p : spec)
        result.pushBack(KvMdCopair{
            {p[0] == '-' ? nullptr : coedges[p[0]], p[1] == '-' ? nullptr : coedges[p[1]]}});
      return result;
    };
    edge->copairs = copairsOf(c.given);
    pair.m(0).checkResultCopairs(KvArray<KvMdEdge*>{edge});
    EXPECT_EQ(edge->copairs, copairsOf(c.expected));
    for (const auto& [name, coedge] : coedges)
      EXPECT_EQ(coedge->reversed, c.toggled.find(name) != std::string::npos) << name;
  }
}

// A copy of the partner's edge along a graph curve gives way to this body's edge there: its
// copairs move over, in swapped slots when the copy runs the other way, each coedge keeping its
// parameter-curve direction; the copy is left without links and with the edge's id.
TEST(KvMdModifierServicesTest, MergeCopiedEdgesMovesTheCopysCopairsToTheOwnEdge) {
  for (const bool opposite : {false, true}) {
    SCOPED_TRACE(opposite ? "copy runs against" : "copy runs along");
    ServicesPair pair;
    KvMdEdge* own = firstEdgeOf(*pair.bodies[0]);
    KvMdEdge* partnerEdge = firstEdgeOf(*pair.bodies[1]);
    KvMdTopologyFactory factory;
    factory.attachToBody(pair.bodies[0].get());
    KvMdVertex* from = opposite ? own->end : own->start;
    KvMdVertex* to = opposite ? own->start : own->end;
    KvMdEdge* copy = factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                        KvGeParamInterval(0.0, 1.0), from, to);
    KvMdCoedge* along = factory.createCoedgeDefault(copy, 0);
    KvMdCoedge* against = factory.createCoedgeDefault(copy, 1);
    against->reversed = true;
    factory.releaseStorage();
    const KvArray<KvMdCopair> before = own->copairs;
    pair.m(0).m_curveEdges.insert(&pair.graphElements[0]) = own;
    pair.m(1).m_curveEdges.insert(&pair.graphElements[0]) = partnerEdge;
    KvMdPtrHashMap copies;
    copies.insert(partnerEdge) = copy;
    const int32_t ownId = pair.boolean->topologyId(own);
    pair.m(0).mergeCopiedEdges(copies, KvGeTolerance{1e-10, 1e-10});
    ASSERT_EQ(own->copairs.length(), before.length() + 1);
    const KvMdCopair moved = own->copairs.last();
    EXPECT_EQ(moved[0], opposite ? against : along);
    EXPECT_EQ(moved[1], opposite ? along : against);
    EXPECT_EQ(along->edge, own);
    EXPECT_EQ(against->edge, own);
    EXPECT_FALSE(along->reversed);
    EXPECT_TRUE(against->reversed);
    EXPECT_TRUE(copy->copairs.isEmpty());
    EXPECT_EQ(copy->start, nullptr);
    EXPECT_EQ(copy->end, nullptr);
    EXPECT_FALSE(from->incidentEdges.contains(copy));
    EXPECT_EQ(pair.boolean->topologyId(copy), ownId);
  }
}

// A copy of the partner's vertex at a graph point gives way to this body's vertex there; a
// partner vertex that was not copied, and a graph point the partner lacks, change nothing.
TEST(KvMdModifierServicesTest, MergeCopiedVerticesRepointsTheCopysEdges) {
  ServicesPair pair;
  KvMdVertex* own = pair.bodies[0]->collectVertices()[0];
  KvMdVertex* notCopied = pair.bodies[0]->collectVertices()[1];
  KvMdVertex* partnerVertex = pair.bodies[1]->collectVertices()[0];
  KvMdVertex* otherPartnerVertex = pair.bodies[1]->collectVertices()[1];
  KvMdTopologyFactory factory;
  factory.attachToBody(pair.bodies[0].get());
  KvMdVertex* copy = factory.createVertex(own->point);
  KvMdVertex* far = factory.createVertex(KvGePoint3d(5, 5, 5));
  KvMdEdge* closed = factory.createEdge(new KvGeLineSeg3d(own->point, own->point), false,
                                        KvGeParamInterval(0.0, 1.0), copy, copy);
  KvMdEdge* spoke = factory.createEdge(new KvGeLineSeg3d(own->point, far->point), false,
                                       KvGeParamInterval(0.0, 1.0), copy, far);
  factory.releaseStorage();
  const int32_t ownEdges = own->incidentEdges.length();
  pair.m(0).m_pointVertices.insert(&pair.graphElements[0]) = own;
  pair.m(1).m_pointVertices.insert(&pair.graphElements[0]) = partnerVertex;
  pair.m(0).m_pointVertices.insert(&pair.graphElements[1]) = notCopied;
  pair.m(1).m_pointVertices.insert(&pair.graphElements[1]) = otherPartnerVertex;
  pair.m(0).m_pointVertices.insert(&pair.graphElements[2]) = far;
  KvMdPtrHashMap copies;
  copies.insert(partnerVertex) = copy;
  pair.m(0).mergeCopiedVertices(copies);
  EXPECT_EQ(closed->start, own);
  EXPECT_EQ(closed->end, own);
  EXPECT_EQ(spoke->start, own);
  EXPECT_EQ(spoke->end, far);
  EXPECT_EQ(own->incidentEdges.length(), ownEdges + 2);
  EXPECT_TRUE(copy->incidentEdges.isEmpty());
  EXPECT_EQ(pair.boolean->topologyId(copy), pair.boolean->topologyId(own));
  EXPECT_EQ(far->incidentEdges, (KvArray<KvMdEdge*>{spoke}));
}

// The free intersection topology of a non-regularized result: edges both bodies have along a
// curve that no result face uses, and shared vertices no such edge ends at.
TEST(KvMdModifierServicesTest, FreeIntersectionTopologyIsWhatNoResultFaceUses) {
  struct Case {
    const char* name;
    bool resultUsesTheEdges;
    bool lonePoint;
    int32_t edges, vertices;
  };
  const Case cases[] = {
      {"every intersection edge bounds a result face", true, false, 0, 0},
      {"the edges bound a result face, a lone point does not", true, true, 0, 1},
      {"no result face", false, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesPair pair;
    const KvArray<KvMdEdge*> edges0 = pair.bodies[0]->collectEdges();
    const KvArray<KvMdEdge*> edges1 = pair.bodies[1]->collectEdges();
    // Two edges of the first face of body 0 on curves, their ends and one lone vertex (the far
    // corner) at points.
    KvMdFace* face = pair.bodies[0]->collectFaces()[0];
    const KvArray<KvMdEdge*> faceEdges = face->collectEdges();
    for (int32_t k = 0; k < 2; ++k) {
      pair.m(0).m_curveEdges.insert(&pair.graphElements[k]) = faceEdges[k];
      pair.m(1).m_curveEdges.insert(&pair.graphElements[k]) = edges1[k];
    }
    KvArray<KvMdVertex*> points;
    for (KvMdEdge* edge : {faceEdges[0], faceEdges[1]})
      for (KvMdVertex* v : {edge->start, edge->end})
        kvmdAppendUnique(points, v);
    KvMdVertex* lone = nullptr;
    for (KvMdVertex* v : pair.bodies[0]->collectVertices())
      if (v->point.isEqualTo(KvGePoint3d(1, 1, 1))) lone = v;
    ASSERT_NE(lone, nullptr);
    if (c.lonePoint) points.pushBack(lone);
    const KvArray<KvMdVertex*> vertices1 = pair.bodies[1]->collectVertices();
    for (int32_t k = 0; k < points.length(); ++k) {
      pair.m(0).m_pointVertices.insert(&pair.graphElements[2 + k]) = points[k];
      pair.m(1).m_pointVertices.insert(&pair.graphElements[2 + k]) = vertices1[k];
    }
    if (c.resultUsesTheEdges) pair.m(0).m_copiedFaces.pushBack(face);
    KvArray<KvMdEdge*> freeEdges;
    KvArray<KvMdVertex*> freeVertices;
    pair.m(0).collectFreeIntersectionTopology(freeEdges, freeVertices);
    EXPECT_EQ(freeEdges.length(), c.edges);
    EXPECT_EQ(freeVertices.length(), c.vertices);
    if (c.edges == 2) EXPECT_EQ(freeEdges, (KvArray<KvMdEdge*>{faceEdges[0], faceEdges[1]}));
    // The lone corner is no end of a free edge: it is reported whenever the result leaves it.
    if (c.vertices == 1) EXPECT_EQ(freeVertices, (KvArray<KvMdVertex*>{lone}));
  }
}

TEST(KvMdModifierServicesTest, FreeIntersectionTopologyNeedsAVertexAtEveryGraphPoint) {
  ServicesPair pair;
  pair.m(0).m_pointVertices.insert(&pair.graphElements[0]) = nullptr;
  KvArray<KvMdEdge*> edges;
  KvArray<KvMdVertex*> vertices;
  KvResult code = eOk;
  EXPECT_EQ(
      servicesMessageOf([&] { pair.m(0).collectFreeIntersectionTopology(edges, vertices); }, &code),
      "vert0 is NULL");
  EXPECT_EQ(code, eGeneralModelingFailure);
}

// The given result elements are kept unless they are copies; copies take their sources' ids
// and are listed by kind; every element of either modifier not given is dropped.
TEST(KvMdModifierServicesTest, MarkResultElementsKeepsOwnElementsAndListsCopies) {
  ServicesPair pair;
  for (int32_t i = 0; i < 2; ++i) {
    pair.m(i).m_faces = pair.bodies[i]->collectFaces();
    pair.m(i).m_edges = pair.bodies[i]->collectEdges();
    pair.m(i).m_vertices = pair.bodies[i]->collectVertices();
    for (KvMdFace* face : pair.m(i).m_faces)
      pair.m(i).m_keptFaces[face] = true;
  }
  KvMdFace* ownFace = pair.m(0).m_faces[0];
  KvMdFace* copyFace = pair.m(0).m_faces[1];
  KvMdEdge* copyEdge = pair.m(0).m_edges[0];
  KvMdVertex* copyVertex = pair.m(0).m_vertices[0];
  KvMdPtrHashMap copies;
  copies.insert(copyFace) = pair.m(1).m_faces[0];
  copies.insert(copyEdge) = pair.m(1).m_edges[0];
  copies.insert(copyVertex) = pair.m(1).m_vertices[0];
  pair.m(0).markResultElements(KvArray<KvMdFace*>{ownFace, copyFace}, KvArray<KvMdEdge*>{copyEdge},
                               KvArray<KvMdVertex*>{copyVertex}, copies);
  EXPECT_TRUE(pair.m(0).m_keptFaces.valueOr(ownFace, false));
  for (KvMdFace* face : pair.m(0).m_faces)
    if (face != ownFace) EXPECT_FALSE(pair.m(0).m_keptFaces.valueOr(face, true));
  for (KvMdFace* face : pair.m(1).m_faces)
    EXPECT_FALSE(pair.m(1).m_keptFaces.valueOr(face, true));
  EXPECT_FALSE(pair.m(0).m_keptEdges.valueOr(copyEdge, true));
  EXPECT_EQ(pair.m(0).m_copiedFaces, (KvArray<KvMdFace*>{copyFace}));
  EXPECT_EQ(pair.m(0).m_copiedEdges, (KvArray<KvMdEdge*>{copyEdge}));
  EXPECT_EQ(pair.m(0).m_copiedVertices, (KvArray<KvMdVertex*>{copyVertex}));
  EXPECT_EQ(pair.boolean->topologyId(copyFace), pair.boolean->topologyId(pair.m(1).m_faces[0]));
  EXPECT_EQ(pair.boolean->topologyId(copyEdge), pair.boolean->topologyId(pair.m(1).m_edges[0]));
}

// A candidate point of a shell's first face is refused when it lies on another shell.
TEST(KvMdModifierServicesTest, PointsOnOtherShellsAreRejected) {
  kvmdInstallCheckingServices();
  const std::unique_ptr<KvMdBody> touching = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> apart = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  factory.attachToBody(touching.get());
  // A second box sharing the plane z = 0 with the first box's first face (its bottom), and one
  // far away.
  KvMdShell* below = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, -1), 1, 1, 1);
  KvMdShell* away = kvmdtest::makeBoxShell(factory, KvGePoint3d(5, 0, 0), 1, 1, 1);
  KvMdShell* empty = factory.createEmptyShell();
  factory.releaseStorage();
  KvMdShell* first = touching->complexes[0]->shells[0];
  const KvGeTolerance tol{1e-9, 1e-9};
  struct Case {
    const char* name;
    KvArray<KvMdShell*> shells;
    bool accepted;
  };
  const Case cases[] = {
      {"the first face lies on the box below", {first, below}, false},
      {"nothing else near", {first, away}, true},
      {"alone", {first}, true},
  };
  const KvGePoint2d uv(0.5, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdOtherShellsContext context{&c.shells, 0, tol};
    EXPECT_EQ(kvmdRejectPointOnOtherShells(uv, &context), c.accepted);
  }
  // A shell that cannot be named or has no first face to carry the point.
  struct Broken {
    const char* name;
    KvArray<KvMdShell*> shells;
    int32_t index;
  };
  const Broken broken[] = {
      {"index past the shells", {first}, 1},
      {"shell without faces", {empty, first}, 0},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.name);
    KvMdOtherShellsContext context{&b.shells, b.index, tol};
    KvResult code = eOk;
    servicesMessageOf([&] { kvmdRejectPointOnOtherShells(uv, &context); }, &code);
    EXPECT_EQ(code, eInvalidIndex);
  }
}
