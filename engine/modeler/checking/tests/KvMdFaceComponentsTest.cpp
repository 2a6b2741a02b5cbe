#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceComponents.h"
#include "KvMdPtrContainers.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

namespace {

void expectComponentError(const std::function<void()>& call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error for " << text;
  } catch (const KvError& e) {
    const KvResult got =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(got, eGeneralModelingFailure) << text;
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), text);
  }
}

// Faces, loops, coedges and edges linked by hand in a storage, without geometry: the fills
// read links only, and a hand-made body can be as large as the test needs.
class LinkedFaces {
 public:
  KvMdEdge* edge(KvMdVertex* start = nullptr, KvMdVertex* end = nullptr) {
    KvMdEdge* e = storage_.createEdge();
    e->start = start;
    e->end = end;
    if (start) start->incidentEdges.pushBack(e);
    if (end && end != start) end->incidentEdges.pushBack(e);
    return e;
  }
  KvMdVertex* vertex() { return storage_.createVertex(); }

  // One coedge on the edge at the pair and slot given.
  struct Use {
    KvMdEdge* edge;
    int32_t pair;
    int32_t slot;
  };
  KvMdFace* face(const std::vector<Use>& uses) {
    KvMdFace* f = storage_.createFace();
    KvMdLoop* loop = storage_.createLoop();
    loop->face = f;
    f->loops.pushBack(loop);
    for (const Use& use : uses) {
      KvMdCoedge* c = storage_.createCoedge();
      c->edge = use.edge;
      c->loop = loop;
      loop->coedges.pushBack(c);
      while (use.edge->copairs.length() <= use.pair)
        use.edge->copairs.pushBack(KvMdCopair());
      use.edge->copairs.writableAt(use.pair)[use.slot] = c;
    }
    return f;
  }
  KvMdBodyStorage& storage() { return storage_; }

 private:
  KvMdBodyStorage storage_;
};

// The fill written as the plain recursion it replaces, to compare visiting orders with.
void recursiveFaceVisit(KvMdFace* face, const KvMdUniquePtrArray& stops, KvMdUniquePtrArray& seen,
                        std::vector<KvMdFace*>& order, std::vector<KvMdEdge*>& boundary) {
  seen.insert(face);
  order.push_back(face);
  for (KvMdLoop* loop : face->loops)
    for (KvMdCoedge* c : loop->coedges) {
      if (stops.contains(c->edge)) {
        boundary.push_back(c->edge);
        continue;
      }
      for (const KvMdCopair& pair : c->edge->copairs)
        for (int32_t slot = 0; slot < 2; ++slot) {
          KvMdCoedge* d = pair[slot];
          KvMdFace* g = d && d != c ? d->owningFace() : nullptr;
          if (g && g != face && !seen.contains(g))
            recursiveFaceVisit(g, stops, seen, order, boundary);
        }
    }
}

std::vector<KvMdFace*> asVector(const KvArray<KvMdFace*>& faces) {
  return std::vector<KvMdFace*>(faces.begin(), faces.end());
}

TEST(KvMdFaceComponentsTest, FaceFillVisitsInTheRecursiveOrderAndStopsAtStopEdges) {
  const auto box = kvmdtest::makeBox(1.0, 2.0, 3.0);
  const KvArray<KvMdFace*> boxFaces = box->collectFaces();
  ASSERT_EQ(boxFaces.length(), 6);
  KvArray<KvMdFace*> reversedFaces;
  for (int32_t i = boxFaces.length(); i-- > 0;)
    reversedFaces.pushBack(boxFaces[i]);
  struct Case {
    const char* name;
    std::vector<int32_t> stopFaces;  // faces whose edges are all stop edges
    bool reversedOrder;
    size_t components;
  };
  const Case cases[] = {
      {"no stops", {}, false, 1},
      {"no stops, last face first", {}, true, 1},
      {"bottom cut off", {0}, false, 2},
      {"bottom and top cut off", {0, 1}, true, 3},
      {"every edge a stop", {0, 1, 2, 3, 4, 5}, false, 6},
  };
  for (const Case& c : cases) {
    KvMdUniquePtrArray stops;
    for (int32_t f : c.stopFaces)
      for (KvMdEdge* e : boxFaces[f]->collectEdges())
        stops.insert(e);
    const int32_t stopCount = stops.length();
    const KvArray<KvMdFace*>& faces = c.reversedOrder ? reversedFaces : boxFaces;
    KvMdPtrHashMap noMap;
    KvArray<KvMdFaceComponent> components;
    kvmdFindFaceComponents(faces, stops, noMap, components);
    EXPECT_EQ(stops.length(), stopCount) << c.name;
    ASSERT_EQ(size_t(components.length()), c.components) << c.name;

    KvMdUniquePtrArray seen;
    int32_t at = 0;
    size_t total = 0;
    for (KvMdFace* f : faces) {
      if (seen.contains(f)) continue;
      std::vector<KvMdFace*> order;
      std::vector<KvMdEdge*> boundary;
      recursiveFaceVisit(f, stops, seen, order, boundary);
      ASSERT_LT(at, components.length()) << c.name;
      const KvMdFaceComponent& component = components[at++];
      EXPECT_EQ(asVector(component.faces), order) << c.name;
      EXPECT_EQ(
          std::vector<KvMdEdge*>(component.boundaryEdges.begin(), component.boundaryEdges.end()),
          boundary)
          << c.name;
      EXPECT_EQ(component.partner, nullptr);
      EXPECT_EQ(component.faceSet.length(), 0);
      EXPECT_EQ(component.boundaryEdgeSet.count(), 0);
      EXPECT_EQ(component.state, 0);
      total += order.size();
    }
    EXPECT_EQ(total, 6u) << c.name;
  }
}

TEST(KvMdFaceComponentsTest, StopEdgesAreListedByBothSidesOncePerCoedge) {
  const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  const KvArray<KvMdFace*> faces = box->collectFaces();
  KvMdUniquePtrArray stops;
  for (KvMdEdge* e : faces[0]->collectEdges())
    stops.insert(e);
  KvMdPtrHashMap noMap;
  KvArray<KvMdFaceComponent> components;
  // Appended to what the caller holds.
  components.pushBack(KvMdFaceComponent{});
  kvmdFindFaceComponents(faces, stops, noMap, components);
  ASSERT_EQ(components.length(), 3);
  const KvMdFaceComponent& bottom = components[1];
  const KvMdFaceComponent& rest = components[2];
  EXPECT_EQ(asVector(bottom.faces), std::vector<KvMdFace*>{faces[0]});
  ASSERT_EQ(bottom.boundaryEdges.length(), 4);
  ASSERT_EQ(rest.boundaryEdges.length(), 4);
  EXPECT_EQ(rest.faces.length(), 5);
  // Each bottom edge once on each side: the bottom face and one side face reach it.
  for (KvMdEdge* e : faces[0]->collectEdges()) {
    int32_t inBottom = 0, inRest = 0;
    for (KvMdEdge* b : bottom.boundaryEdges)
      inBottom += b == e;
    for (KvMdEdge* b : rest.boundaryEdges)
      inRest += b == e;
    EXPECT_EQ(inBottom, 1);
    EXPECT_EQ(inRest, 1);
  }
}

TEST(KvMdFaceComponentsTest, MappedFacesStandAloneWithTheirPartnerAndRemovedEntriesDoNot) {
  const auto box = kvmdtest::makeBox(1.0, 2.0, 3.0);
  const KvArray<KvMdFace*> faces = box->collectFaces();
  KvMdPtrHashMap faceMap;
  // Face 4 is mapped and then removed again: it must join the others like any face.
  faceMap.insert(faces[4]) = faces[5];
  faceMap.insert(faces[2]) = faces[3];
  ASSERT_TRUE(faceMap.remove(faces[4]));
  ASSERT_EQ(faceMap.count(), 2);
  KvMdUniquePtrArray stops;
  KvArray<KvMdFaceComponent> components;
  kvmdFindFaceComponents(faces, stops, faceMap, components);
  EXPECT_EQ(faceMap.count(), 1);
  // The edges of both faces of the live entry became stop edges, and only those.
  KvMdUniquePtrArray expectedStops;
  for (int32_t f : {2, 3})
    for (KvMdEdge* e : faces[f]->collectEdges())
      expectedStops.insert(e);
  EXPECT_EQ(stops.length(), expectedStops.length());
  for (const void* e : expectedStops.values())
    EXPECT_TRUE(stops.contains(e));

  ASSERT_EQ(components.length(), 3);
  // Bottom, top, and the x faces join across their shared edges.
  EXPECT_EQ(components[0].faces.length(), 4);
  EXPECT_EQ(components[0].faces[0], faces[0]);
  EXPECT_EQ(components[0].partner, nullptr);
  for (int32_t f : {0, 1, 4, 5})
    EXPECT_TRUE(components[0].faces.contains(faces[f])) << f;
  // The mapped face: alone, with its partner, even though its edges are shared with others.
  EXPECT_EQ(asVector(components[1].faces), std::vector<KvMdFace*>{faces[2]});
  EXPECT_EQ(components[1].partner, faces[3]);
  EXPECT_TRUE(components[1].boundaryEdges.isEmpty());
  // Its partner is cut off by the stop edges but is no key: no partner of its own.
  EXPECT_EQ(asVector(components[2].faces), std::vector<KvMdFace*>{faces[3]});
  EXPECT_EQ(components[2].partner, nullptr);
  EXPECT_EQ(components[2].boundaryEdges.length(), 4);
}

TEST(KvMdFaceComponentsTest, BrokenFacesRaiseTheirTexts) {
  struct Case {
    const char* text;
    bool mapped;
    std::function<void(KvMdFace*)> damage;
  };
  const Case cases[] = {
      {"loop is NULL", true, [](KvMdFace* f) { f->loops.writableAt(0) = nullptr; }},
      {"coedge is NULL", true, [](KvMdFace* f) { f->loops[0]->coedges.writableAt(1) = nullptr; }},
      {"edge is NULL", true, [](KvMdFace* f) { f->loops[0]->coedges[2]->edge = nullptr; }},
      {"NULL loop", false, [](KvMdFace* f) { f->loops.pushBack(nullptr); }},
  };
  for (const Case& c : cases) {
    const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
    const KvArray<KvMdFace*> faces = box->collectFaces();
    c.damage(faces[1]);
    KvMdPtrHashMap faceMap;
    if (c.mapped) faceMap.insert(faces[1]) = faces[0];
    KvMdUniquePtrArray stops;
    KvArray<KvMdFaceComponent> components;
    expectComponentError([&] { kvmdFindFaceComponents(faces, stops, faceMap, components); },
                         c.text);
  }
  // While growing, a null coedge or edge is passed over.
  const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  const KvArray<KvMdFace*> faces = box->collectFaces();
  faces[1]->loops[0]->coedges.writableAt(0) = nullptr;
  faces[1]->loops[0]->coedges[1]->edge = nullptr;
  KvMdUniquePtrArray stops;
  KvMdPtrHashMap noMap;
  KvArray<KvMdFaceComponent> components;
  kvmdFindFaceComponents(faces, stops, noMap, components);
  ASSERT_EQ(components.length(), 1);
  EXPECT_EQ(components[0].faces.length(), 6);
}

TEST(KvMdFaceComponentsTest, TraceNotesCountFacesStopsMapEntriesAndComponents) {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  const auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  const KvArray<KvMdFace*> faces = box->collectFaces();
  {
    KvMdUniquePtrArray stops;
    KvMdPtrHashMap noMap;
    KvArray<KvMdFaceComponent> components;
    kvmdFindFaceComponents(KvArray<KvMdFace*>(), stops, noMap, components);
    EXPECT_TRUE(components.isEmpty());
    KvMdPtrHashMap faceMap;
    faceMap.insert(faces[0]) = faces[1];
    faceMap.insert(faces[2]) = faces[3];
    faceMap.remove(faces[2]);
    stops.insert(faces[4]->collectEdges()[0]);
    kvmdFindFaceComponents(faces, stops, faceMap, components);
  }
  TimelineTracer::setCurrentThreadBuffer(previous);
  std::vector<std::string> notes;
  int32_t scopes = 0;
  for (const auto& record : buffer.records()) {
    if (record.tag == TimelineTracer::Buffer::kBeginTag && record.text == "findFaceComponents")
      ++scopes;
    if (record.tag == TimelineTracer::Buffer::kNoteTag) notes.push_back(record.text);
  }
  EXPECT_EQ(scopes, 2);
  // The map's one live entry is counted, the removed one is not.
  EXPECT_EQ(notes, (std::vector<std::string>{"#F=0, #fE=0, #Fo=0", "#comp=0", "#F=6, #fE=1, #Fo=1",
                                             "#comp=3"}));
}

// A strip of faces each joined to the next by one edge: a walk from one end is as deep as the
// strip is long, far beyond what the stack holds frame by frame under the sanitizers.
constexpr int32_t kStripFaces = 200000;

struct FaceStrip {
  LinkedFaces linked;
  KvArray<KvMdFace*> faces;
  KvArray<KvMdEdge*> edges;  // a chain through shared vertices, edge i from vertex i to i + 1

  // Neighbours meet on slot 0 of two pairs when sameSlots, so that their turn-over flags
  // alternate; else on slots 0 and 1 of one pair.
  explicit FaceStrip(bool sameSlots) {
    KvMdVertex* v = linked.vertex();
    KvArray<KvMdEdge*> joins;
    for (int32_t i = 0; i + 1 < kStripFaces; ++i) {
      KvMdVertex* w = linked.vertex();
      joins.pushBack(linked.edge(v, w));
      v = w;
    }
    for (int32_t i = 0; i < kStripFaces; ++i) {
      std::vector<LinkedFaces::Use> uses;
      if (i > 0) uses.push_back({joins[i - 1], sameSlots ? 1 : 0, sameSlots ? 0 : 1});
      if (i + 1 < kStripFaces) uses.push_back({joins[i], 0, 0});
      faces.pushBack(linked.face(uses));
    }
    edges = joins;
  }
};

TEST(KvMdFaceComponentsTest, LongStripsAreWalkedWithoutRecursionInPreOrder) {
  FaceStrip strip(true);
  // Starting in the middle: the walk first runs down to face 0 (the middle face's first coedge
  // lies on the edge before it), then comes back up past the middle to the far end.
  const int32_t middle = kStripFaces / 2;
  KvArray<KvMdFace*> order;
  order.pushBack(strip.faces[middle]);
  order.appendArray(strip.faces);
  KvMdUniquePtrArray stops;
  KvMdPtrHashMap noMap;
  KvArray<KvMdFaceComponent> components;
  kvmdFindFaceComponents(order, stops, noMap, components);
  ASSERT_EQ(components.length(), 1);
  const KvArray<KvMdFace*>& reached = components[0].faces;
  ASSERT_EQ(reached.length(), kStripFaces);
  for (int32_t k = 0; k < kStripFaces; ++k) {
    const int32_t expected = k <= middle ? middle - k : k;
    ASSERT_EQ(reached[k], strip.faces[expected]) << k;
  }

  std::map<const KvMdFace*, bool> member;
  for (KvMdFace* f : strip.faces)
    member[f] = false;
  KvArray<KvArray<KvMdOrientedFace>> oriented;
  kvmdOrientedFaceComponents(strip.faces, member, {}, {}, oriented);
  ASSERT_EQ(oriented.length(), 1);
  ASSERT_EQ(oriented[0].length(), kStripFaces);
  for (int32_t k = 0; k < kStripFaces; ++k) {
    ASSERT_EQ(oriented[0][k].face, strip.faces[k]) << k;
    // Every join runs both coedges the same way, so each face turns against the one before.
    ASSERT_EQ(oriented[0][k].reversed, k % 2 == 1) << k;
  }
  for (const auto& [face, reachedFlag] : member)
    ASSERT_TRUE(reachedFlag);

  // Edges from the middle of the chain: down to edge 0 first through the start vertex.
  KvArray<KvMdEdge*> edgeOrder;
  const int32_t edgeMiddle = strip.edges.length() / 2;
  edgeOrder.pushBack(strip.edges[edgeMiddle]);
  edgeOrder.appendArray(strip.edges);
  KvArray<KvMdEdgeComponent> edgeComponents;
  kvmdEdgeComponents(edgeOrder, edgeComponents);
  ASSERT_EQ(edgeComponents.length(), 1);
  EXPECT_EQ(edgeComponents[0].edges.length(), edgeOrder.length());
}

TEST(KvMdFaceComponentsTest, OrientedFlagsFollowTheSlotsOfTheJoiningCoedges) {
  struct Case {
    const char* name;
    int32_t slotA, slotB;  // slots of the two faces' coedges
    bool linked;           // B's coedge lies on an edge linked to A's, not on A's edge
    bool inSecondLinks;
    bool expectedB;
  };
  const Case cases[] = {
      {"slots 0 and 1 on one edge", 0, 1, false, false, false},
      {"slots 1 and 0 on one edge", 1, 0, false, false, false},
      {"both slot 0 on linked edges", 0, 0, true, false, true},
      {"both slot 1 on linked edges", 1, 1, true, false, true},
      {"slots 0 and 1 on linked edges", 0, 1, true, false, false},
      {"both slot 0, link in the second map", 0, 0, true, true, true},
  };
  for (const Case& c : cases) {
    LinkedFaces linked;
    KvMdEdge* ea = linked.edge();
    KvMdEdge* eb = c.linked ? linked.edge() : ea;
    KvMdFace* a = linked.face({{ea, 0, c.slotA}, {linked.edge(), 0, 0}});
    KvMdFace* b = linked.face({{eb, 0, c.slotB}, {linked.edge(), 0, 0}});
    std::map<const KvMdFace*, bool> member{{b, false}};
    std::map<const KvMdEdge*, KvMdEdge*> links1, links2;
    if (c.linked) (c.inSecondLinks ? links2 : links1)[ea] = eb;
    KvArray<KvArray<KvMdOrientedFace>> components;
    // a is not in member yet: it is entered.
    kvmdOrientedFaceComponents(KvArray<KvMdFace*>{a, b}, member, links1, links2, components);
    ASSERT_EQ(components.length(), 1) << c.name;
    ASSERT_EQ(components[0].length(), 2) << c.name;
    EXPECT_EQ(components[0][0].face, a);
    EXPECT_FALSE(components[0][0].reversed);
    EXPECT_EQ(components[0][1].face, b);
    EXPECT_EQ(components[0][1].reversed, c.expectedB) << c.name;
    EXPECT_TRUE(member[a]);
    EXPECT_TRUE(member[b]);
  }
}

TEST(KvMdFaceComponentsTest, OrientedFillKeepsOutsideFacesAndDropsFlagsAtNonManifoldEdges) {
  // a and b meet on edge e (a slot 0, b slot 0 of a second pair: b turns over); c sits on e too
  // in a third pair unless it stays outside member.
  for (bool thirdIsMember : {false, true}) {
    LinkedFaces linked;
    KvMdEdge* e = linked.edge();
    KvMdFace* a = linked.face({{e, 0, 0}});
    KvMdFace* b = linked.face({{e, 1, 0}});
    KvMdFace* c = linked.face({{e, 2, 1}});
    // The coedge of a second loop of a on an edge with a coedge of a itself adds no neighbour.
    KvMdEdge* seam = linked.edge();
    KvMdFace* scratch = linked.face({{seam, 0, 0}, {seam, 0, 1}});
    KvMdLoop* moved = scratch->loops[0];
    scratch->loops.clear();
    moved->face = a;
    a->loops.pushBack(moved);
    std::map<const KvMdFace*, bool> member{{a, false}, {b, false}};
    if (thirdIsMember) member[c] = false;
    KvArray<KvArray<KvMdOrientedFace>> components;
    components.pushBack(KvArray<KvMdOrientedFace>{KvMdOrientedFace{nullptr, true}});
    kvmdOrientedFaceComponents(KvArray<KvMdFace*>{a}, member, {}, {}, components);
    ASSERT_EQ(components.length(), 2);
    // What the caller held stays as it was.
    EXPECT_TRUE(components[0][0].reversed);
    const KvArray<KvMdOrientedFace>& found = components[1];
    ASSERT_EQ(found.length(), thirdIsMember ? 3 : 2) << thirdIsMember;
    EXPECT_EQ(found[0].face, a);
    EXPECT_EQ(found[1].face, b);
    EXPECT_FALSE(found[0].reversed);
    // Two member faces on e: b's flag stands. Three: no flag does.
    EXPECT_EQ(found[1].reversed, !thirdIsMember);
    if (thirdIsMember) {
      EXPECT_EQ(found[2].face, c);
      EXPECT_FALSE(found[2].reversed);
    } else {
      EXPECT_EQ(member.count(c), 0u);
    }
  }
}

TEST(KvMdFaceComponentsTest, OrientedFillRaisesForBrokenFaces) {
  struct Case {
    const char* text;
    std::function<void(KvMdFace*)> damage;
  };
  const Case cases[] = {
      {"NULL loop", [](KvMdFace* f) { f->loops.pushBack(nullptr); }},
      {"NULL coedge", [](KvMdFace* f) { f->loops[0]->coedges.pushBack(nullptr); }},
      {"NULL edge", [](KvMdFace* f) { f->loops[0]->coedges[0]->edge = nullptr; }},
  };
  for (const Case& c : cases) {
    LinkedFaces linked;
    KvMdEdge* e = linked.edge();
    KvMdFace* a = linked.face({{e, 0, 0}});
    KvMdFace* b = linked.face({{e, 0, 1}});
    c.damage(b);
    std::map<const KvMdFace*, bool> member{{a, false}, {b, false}};
    KvArray<KvArray<KvMdOrientedFace>> components;
    expectComponentError(
        [&] { kvmdOrientedFaceComponents(KvArray<KvMdFace*>{a}, member, {}, {}, components); },
        c.text);
  }
}

TEST(KvMdFaceComponentsTest, EdgeComponentsJoinOnlyThroughEdgesOfTheList) {
  // A chain a-b-c-d of three edges and a loose edge closing on itself at e.
  LinkedFaces linked;
  KvMdVertex* v[5];
  for (auto& p : v)
    p = linked.vertex();
  KvMdEdge* ab = linked.edge(v[0], v[1]);
  KvMdEdge* bc = linked.edge(v[1], v[2]);
  KvMdEdge* cd = linked.edge(v[2], v[3]);
  KvMdEdge* loop = linked.edge(v[4], v[4]);
  KvMdEdge* open = linked.edge(nullptr, v[3]);
  struct Case {
    const char* name;
    KvArray<KvMdEdge*> edges;
    std::vector<std::vector<KvMdEdge*>> expected;
  };
  const Case cases[] = {
      {"whole chain", {ab, bc, cd}, {{ab, bc, cd}}},
      {"ends only", {ab, cd}, {{ab}, {cd}}},
      {"ends in reverse", {cd, ab}, {{cd}, {ab}}},
      {"shared start", {bc, ab}, {{bc, ab}}},
      {"closed and open edges", {loop, open, cd}, {{loop}, {open, cd}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    KvArray<KvMdEdgeComponent> components;
    components.resize(5);
    kvmdEdgeComponents(c.edges, components);
    ASSERT_EQ(size_t(components.length()), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(std::vector<KvMdEdge*>(components[int32_t(i)].edges.begin(),
                                       components[int32_t(i)].edges.end()),
                c.expected[i])
          << c.name << " " << i;
  }
}

}  // namespace
