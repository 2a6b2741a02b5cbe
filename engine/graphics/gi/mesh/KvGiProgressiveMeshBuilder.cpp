// The simplifier's corner records and its progressive-mesh builder: what a collapse gives the
// merged vertex's corners, what it keeps to undo itself, and the undo that turns each collapse,
// last first, into the vertex split of the core.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMeshCore.h"
#include "KvMeshRoutines.h"
#include "KvRaise.h"

namespace {

using Mesh = KvGiFullMesh;
using Core = KvGiProgressiveMeshCore;

constexpr double kNullNormal = 1e-10;

int32_t cornerIndexOf(const Mesh::HalfEdge* arriving) {
  return arriving && (arriving->flags & Mesh::kCornerValid) ? arriving->cornerIndex : 0;
}

// Faces of the full mesh are triangles; the bound only keeps a damaged cycle finite.
constexpr size_t kCycleBound = 64;

const Mesh::HalfEdge* arrivingIn(const Mesh::Face* face, const Mesh::Vertex* x) {
  return Mesh::incomingIn(face, x);
}

// x's corner in the face across the edge at x of hx's face that does not lead to y: the
// half-edge arriving at x there, or null on the boundary.
const Mesh::HalfEdge* acrossOtherEdge(const Mesh::HalfEdge* hx, const Mesh::Vertex* y) {
  if (Mesh::startOf(hx) == y) return hx->next->twin;
  return hx->twin ? hx->twin->previous : nullptr;
}

Core::WedgeAttributes attributesOf(const Mesh::CornerData& data) {
  Core::WedgeAttributes a;
  a.normal = data.normal;
  a.color = data.color;
  a.mapping = data.mapping;
  return a;
}

KvGiCornerDelta deltaBetween(const Core::WedgeAttributes& base,
                             const Core::WedgeAttributes& target) {
  KvGiCornerDelta d;
  d.normal = target.normal - base.normal;
  d.color = KvGiColorDelta::between(base.color, target.color);
  d.mapping = KvGePoint3d(0, 0, 0) + (target.mapping - base.mapping);
  return d;
}

KvGiCornerDelta absoluteOf(const Core::WedgeAttributes& target) {
  KvGiCornerDelta d;
  d.normal = target.normal;
  d.color = KvGiColorDelta::of(target.color);
  d.mapping = target.mapping;
  return d;
}

// Index 0 is a corner without data: the default record.
Mesh::CornerData kvgiCornerRecord(const Mesh& mesh, int32_t index) {
  if (index == 0) return Mesh::CornerData();
  if (index < 0 || size_t(index) >= mesh.cornerData().size()) kvrxThrowInvalidIndex();
  return mesh.cornerData()[size_t(index)];
}

}  // namespace

KvGiMeshSimplifier::CollapseRecord::CornerEntry KvGiMeshSimplifier::cornerEntry(
    const Mesh::HalfEdge* arriving) const {
  CollapseRecord::CornerEntry entry;
  entry.vertexId = arriving->end->id;
  entry.faceId = arriving->face->id;
  entry.index = cornerIndexOf(arriving);
  entry.data = kvgiCornerRecord(mesh_, entry.index);
  return entry;
}

bool KvGiMeshSimplifier::mergedCorners(const Mesh::HalfEdge* h, int q, MergedCorners& out) const {
  return cornerGroups(h, out) && placeCorners(q, out);
}

size_t KvGiMeshSimplifier::MergedCorners::groupOfCorner(const Mesh::HalfEdge* arriving) const {
  for (const auto& entry : groupOf)
    if (entry.first == arriving) return entry.second;
  return kNoGroup;
}

namespace {

// Work space of the grouping, kept from one evaluation to the next: a fan has a few dozen
// corners at most, so flat lists searched in place beat trees built and freed each time.
struct CornerGroupScratch {
  // Classes by (endpoint, corner-data index), in order of first use, with their union-find links.
  std::vector<std::pair<int, int32_t>> classes;
  std::vector<size_t> parent;
  // Class of each surviving corner, in the order of out.groupOf.
  std::vector<size_t> classOfCorner;
  // Group of each root class (kNoGroup for none); per group and endpoint, how many classes it
  // holds and the corner-data index of the one it holds.
  std::vector<size_t> groupOfRoot;
  std::vector<std::array<int32_t, 2>> classCount;
  std::vector<std::array<int32_t, 2>> classIndex;
  std::vector<size_t> run;
  std::vector<size_t> runOfGroup;
};

CornerGroupScratch& cornerGroupScratch() {
  thread_local CornerGroupScratch scratch;
  return scratch;
}

}  // namespace

bool KvGiMeshSimplifier::cornerGroups(const Mesh::HalfEdge* h, MergedCorners& out) const {
  constexpr size_t kNoGroup = MergedCorners::kNoGroup;
  out.groupOf.clear();
  out.records.clear();
  out.startRecords.clear();
  out.junctions.clear();
  const Mesh::Vertex* v = Mesh::startOf(h);
  const Mesh::Vertex* u = h->end;
  const Mesh::Face* faceF = h->face;
  const Mesh::Face* faceG = h->twin ? h->twin->face : nullptr;

  // Classes of corners by (endpoint, corner-data index), joined where the surface runs on
  // without a seam across both halves of an edge that the collapse merges.
  CornerGroupScratch& scratch = cornerGroupScratch();
  std::vector<std::pair<int, int32_t>>& classes = scratch.classes;
  std::vector<size_t>& parent = scratch.parent;
  classes.clear();
  parent.clear();
  auto classFor = [&](int side, int32_t index) {
    const std::pair<int, int32_t> key(side, index);
    for (size_t c = 0; c < classes.size(); ++c)
      if (classes[c] == key) return c;
    classes.push_back(key);
    parent.push_back(parent.size());
    return parent.size() - 1;
  };
  auto root = [&](size_t c) {
    while (parent[c] != c)
      c = parent[c] = parent[parent[c]];
    return c;
  };
  std::vector<size_t>& classOfCorner = scratch.classOfCorner;
  classOfCorner.clear();
  for (int side = 0; side < 2; ++side)
    for (const Mesh::HalfEdge* o : (side == 0 ? v : u)->outgoing) {
      const Mesh::HalfEdge* p = o->previous;
      if (p->face == faceF || p->face == faceG) continue;
      out.groupOf.emplace_back(p, kNoGroup);
      classOfCorner.push_back(classFor(side, cornerIndexOf(p)));
    }
  const size_t cornerCount = out.groupOf.size();
  struct Junction {
    const Mesh::HalfEdge* inV;
    const Mesh::HalfEdge* inU;
    const Mesh::HalfEdge* acrossV;
    const Mesh::HalfEdge* acrossU;
  };
  std::array<Junction, 2> junctions{};
  size_t junctionCount = 0;
  for (const Mesh::Face* face : {faceF, faceG}) {
    if (!face) continue;
    Junction j{arrivingIn(face, v), arrivingIn(face, u), nullptr, nullptr};
    if (!j.inV || !j.inU) kvrxThrowInvalidIndex();
    const Mesh::HalfEdge* acrossV = acrossOtherEdge(j.inV, u);
    const Mesh::HalfEdge* acrossU = acrossOtherEdge(j.inU, v);
    if (acrossV && cornerIndexOf(acrossV) == cornerIndexOf(j.inV)) j.acrossV = acrossV;
    if (acrossU && cornerIndexOf(acrossU) == cornerIndexOf(j.inU)) j.acrossU = acrossU;
    if (j.acrossV && j.acrossU)
      parent[root(classFor(0, cornerIndexOf(j.acrossV)))] =
          root(classFor(1, cornerIndexOf(j.acrossU)));
    junctions[junctionCount++] = j;
  }

  // Groups in order of their first corner; each starts from its kept-vertex record.
  std::vector<size_t>& groupOfRoot = scratch.groupOfRoot;
  groupOfRoot.assign(classes.size(), kNoGroup);
  size_t groupCount = 0;
  for (size_t i = 0; i < cornerCount; ++i) {
    size_t& group = groupOfRoot[root(classOfCorner[i])];
    if (group == kNoGroup) group = groupCount++;
    out.groupOf[i].second = group;
  }
  // Classes are distinct (endpoint, index) pairs: a group holds one index of an endpoint
  // exactly when it holds one class of it.
  std::vector<std::array<int32_t, 2>>& classCount = scratch.classCount;
  std::vector<std::array<int32_t, 2>>& classIndex = scratch.classIndex;
  classCount.assign(groupCount, {0, 0});
  classIndex.assign(groupCount, {0, 0});
  for (size_t c = 0; c < classes.size(); ++c) {
    const size_t group = groupOfRoot[root(c)];
    if (group == kNoGroup) continue;
    const int side = classes[c].first;
    ++classCount[group][size_t(side)];
    classIndex[group][size_t(side)] = classes[c].second;
  }
  // Each group must be one run of corners round the merged vertex: a record that came back in
  // two places (a fan that the removed faces cut in two) would be one wedge that no split can
  // part again.
  {
    std::vector<size_t>& run = scratch.run;
    run.resize(cornerCount);
    for (size_t i = 0; i < run.size(); ++i)
      run[i] = i;
    const auto node = [&out, cornerCount](const Mesh::HalfEdge* x) {
      for (size_t i = 0; i < cornerCount; ++i)
        if (out.groupOf[i].first == x) return i;
      return cornerCount;
    };
    auto top = [&](size_t c) {
      while (run[c] != c)
        c = run[c] = run[run[c]];
      return c;
    };
    auto joinNodes = [&](size_t na, size_t nb) {
      if (na == cornerCount || nb == cornerCount) return;
      if (out.groupOf[na].second == out.groupOf[nb].second) run[top(na)] = top(nb);
    };
    auto join = [&](const Mesh::HalfEdge* a, const Mesh::HalfEdge* b) { joinNodes(node(a), node(b)); };
    // Every surviving corner arrives by a half-edge of its own, so corner i is node i.
    for (size_t i = 0; i < cornerCount; ++i) {
      const Mesh::HalfEdge* p = out.groupOf[i].first;
      if (p->next->twin) joinNodes(i, node(p->next->twin));
      if (p->twin) joinNodes(i, node(p->twin->previous));
    }
    for (size_t k = 0; k < junctionCount; ++k) {
      const Mesh::HalfEdge* acrossV = acrossOtherEdge(junctions[k].inV, u);
      const Mesh::HalfEdge* acrossU = acrossOtherEdge(junctions[k].inU, v);
      if (acrossV && acrossU) join(acrossV, acrossU);
    }
    std::vector<size_t>& runOfGroup = scratch.runOfGroup;
    runOfGroup.assign(groupCount, kNoGroup);
    for (size_t i = 0; i < cornerCount; ++i) {
      size_t& placed = runOfGroup[out.groupOf[i].second];
      if (placed == kNoGroup)
        placed = top(i);
      else if (placed != top(i))
        return false;
    }
  }
  out.startRecords.resize(groupCount);
  for (size_t g = 0; g < groupCount; ++g) {
    // Two records of one endpoint in one group would be one wedge that no split can part.
    if (classCount[g][0] > 1 || classCount[g][1] > 1) return false;
    const int32_t index = classCount[g][0] == 0 ? classIndex[g][1] : classIndex[g][0];
    out.startRecords[g] = kvgiCornerRecord(mesh_, index);
  }
  // A seam that reaches the merged vertex between two faces of one group, where both faces
  // keep their attribute, is left only at the vertices opposite the edge, where two edges
  // merge into one: anywhere else the group's one record would hide it.
  const Mesh::Vertex* a = Mesh::opposite(h);
  const Mesh::Vertex* b = h->twin ? Mesh::opposite(h->twin) : nullptr;
  // The corners come in the order in which they were listed above, so the corner of o's previous
  // half-edge is the next one listed unless its face goes.
  size_t listed = 0;
  for (const Mesh::Vertex* x : {v, u})
    for (const Mesh::HalfEdge* o : x->outgoing) {
      const bool goes = o->previous->face == faceF || o->previous->face == faceG;
      const size_t corner = goes ? cornerCount : listed++;
      const Mesh::Vertex* y = o->end;
      if (!o->twin || y == v || y == u || y == a || y == b) continue;
      const size_t p = goes ? kNoGroup : out.groupOf[corner].second;
      const size_t r = out.groupOfCorner(o->twin);
      if (p == kNoGroup || r == kNoGroup) continue;
      if (p == r && o->face->attributeId == o->twin->face->attributeId &&
          Mesh::isDiscontinuity(o->edge))
        return false;
    }
  // Where a removed face's corners ran on into a neighbour, that neighbour's group takes the
  // corner at the chosen place between the two endpoints.
  for (size_t k = 0; k < junctionCount; ++k) {
    const Junction& j = junctions[k];
    const Mesh::HalfEdge* target = j.acrossV ? j.acrossV : j.acrossU;
    if (!target) continue;
    const size_t group = out.groupOfCorner(target);
    if (group == kNoGroup) continue;
    out.junctions.push_back({group, cornerIndexOf(j.inV), cornerIndexOf(j.inU)});
  }
  return true;
}

bool KvGiMeshSimplifier::placeCorners(int q, MergedCorners& out) const {
  out.records = out.startRecords;
  // t weighs the start of the grouped half-edge.
  const double t = q / 2.0;
  for (const MergedCorners::Junction& j : out.junctions) {
    const Mesh::CornerData cv = kvgiCornerRecord(mesh_, j.indexStart);
    const Mesh::CornerData cu = kvgiCornerRecord(mesh_, j.indexEnd);
    Mesh::CornerData m;
    if (q == 0) {
      m = cu;
    } else if (q == 2) {
      m = cv;
    } else {
      // The same blend the core makes when a split interpolates a corner.
      const Core::WedgeAttributes blend =
          Core::interpolateCorner(attributesOf(cv), attributesOf(cu), t);
      m.normal = blend.normal;
      m.color = blend.color;
      m.mapping = blend.mapping;
    }
    out.records[j.group] = m;
  }
  if (mesh_.hasVertexData())
    for (const Mesh::CornerData& record : out.records)
      if (!(record.normal.length() > kNullNormal)) return false;
  return true;
}

void KvGiMeshSimplifier::restoreCorner(const CollapseRecord::CornerEntry& entry,
                                       std::set<int32_t>& restored) {
  const Mesh::Vertex* x = mesh_.vertexById(entry.vertexId);
  const Mesh::Face* face = mesh_.faceById(entry.faceId);
  if (!x || !face) kvrxThrowInvalidIndex();
  Mesh::HalfEdge* h = const_cast<Mesh::HalfEdge*>(arrivingIn(face, x));
  if (!h) kvrxThrowInvalidIndex();
  h->cornerIndex = entry.index;
  if (entry.index != 0)
    h->flags |= Mesh::kCornerValid;
  else
    h->flags &= uint8_t(~Mesh::kCornerValid);
  if (entry.index != 0 && restored.insert(entry.index).second &&
      !mesh_.setCornerData(entry.index, entry.data))
    kvrxThrowInvalidIndex();
}

void KvGiMeshSimplifier::restoreVertex(const CollapseRecord::VertexGroup& group,
                                       std::set<int32_t>& restored) {
  for (const CollapseRecord::CornerEntry& entry : group.corners)
    restoreCorner(entry, restored);
  Mesh::Vertex* x = mesh_.vertexById(group.id);
  if (!x) kvrxThrowInvalidIndex();
  x->position = group.position;
}

std::unique_ptr<KvGiProgressiveMeshCore> KvGiMeshSimplifier::buildProgressiveMesh() {
  auto core = std::make_unique<KvGiProgressiveMeshCore>();
  core->setExtents(extents_);
  // The key tables: what each face-attribute and edge-data id stands for. A material comes in
  // as the caller's object identifier held in a pointer and goes out as that identifier.
  std::map<int32_t, KvGiProgressiveMeshCore::FaceAttribute> faceTable;
  for (const auto& entry : mesh_.faceAttributes())
    faceTable[entry.second] = {entry.first.second,
                               uint64_t(reinterpret_cast<uintptr_t>(entry.first.first))};
  std::map<int32_t, uint8_t> edgeTable;
  for (const auto& entry : mesh_.edgeDataIds())
    edgeTable[entry.second] = entry.first;
  core->setFaceAttributes(faceTable);
  core->setEdgeDataTable(edgeTable);

  std::map<int32_t, int32_t> vertexIndex;
  for (const auto& entry : mesh_.vertices()) {
    const int32_t i = static_cast<int32_t>(core->positions().size());
    vertexIndex[entry.first] = i;
    core->positions().push_back(entry.second->position);
    KvGiProgressiveMeshCore::Wedge w;
    w.vertex = i;
    core->wedges().push_back(w);
  }
  // One wedge per corner record; a vertex's own wedge goes to its first record, or stays for
  // its corners without one. Index 0 (no record) is never mapped like a record: shared by every
  // vertex, it would hand all their unrecorded corners the first such vertex's wedge.
  std::map<int32_t, int32_t> wedgeOfCorner;
  for (const auto& entry : mesh_.vertices()) {
    const int32_t i = vertexIndex.at(entry.first);
    bool ownTaken = false;
    for (const Mesh::HalfEdge* o : entry.second->outgoing)
      if (cornerIndexOf(o->previous) == 0) ownTaken = true;
    for (const Mesh::HalfEdge* o : entry.second->outgoing) {
      const int32_t c = cornerIndexOf(o->previous);
      if (c == 0 || wedgeOfCorner.count(c)) continue;
      int32_t w = i;
      if (ownTaken) {
        w = static_cast<int32_t>(core->wedges().size());
        KvGiProgressiveMeshCore::Wedge made;
        made.vertex = i;
        core->wedges().push_back(made);
      }
      ownTaken = true;
      wedgeOfCorner[c] = w;
      core->wedges()[size_t(w)].attributes = attributesOf(kvgiCornerRecord(mesh_, c));
    }
  }
  std::map<int32_t, int32_t> faceIndex;
  for (const auto& entry : mesh_.faces()) {
    faceIndex[entry.first] = static_cast<int32_t>(core->faces().size());
    KvGiProgressiveMeshCore::Face f;
    const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(entry.second.get());
    if (loop.size() != 3) kvrxThrowInvalidIndex();
    const Mesh::HalfEdge* c = entry.second->halfEdge;
    for (size_t k = 0; k < 3; ++k, c = c->next) {
      const int32_t vertex = vertexIndex.at(loop[k]->id);
      const int32_t corner = cornerIndexOf(c);
      const auto found = wedgeOfCorner.find(corner);
      f.wedge[k] = corner == 0 ? vertex : found != wedgeOfCorner.end() ? found->second : -1;
      // A record that belongs to another vertex is a broken mesh.
      if (f.wedge[k] < 0 || core->wedges()[size_t(f.wedge[k])].vertex != vertex)
        kvrxThrowInvalidIndex();
      f.edgeKey[k] = c->edgeDataId;
    }
    f.faceKey = entry.second->attributeId;
    core->faces().push_back(f);
  }
  for (const auto& entry : mesh_.faces()) {
    KvGiProgressiveMeshCore::Adjacency a{-1, -1, -1};
    const Mesh::HalfEdge* h = entry.second->halfEdge;
    for (size_t k = 0; k < 3; ++k, h = h->next) {
      const Mesh::HalfEdge* across = h->previous->twin;
      a[k] = across ? faceIndex.at(across->face->id) : -1;
    }
    core->adjacency().push_back(a);
  }
  faceIndex_ = std::move(faceIndex);
  int32_t faceCount = static_cast<int32_t>(core->faces().size());
  for (auto it = records_.rbegin(); it != records_.rend(); ++it)
    core->appendSplit(makeVertexSplit(*it, faceCount));
  core->setCurrentLevel(0);
  // Flags by what the mesh holds, for a caller that builds a core itself; the generator sets
  // its own, from what it was given, over them.
  const uint8_t vertexFlags =
      uint8_t((mesh_.hasVertexData() ? 1 : 0) | (mesh_.hasColors() ? 2 : 0));
  core->setDataFlags(vertexFlags, faceTable.empty() ? 0 : 2, edgeTable.empty() ? 0 : 1);
  return core;
}

std::unique_ptr<KvGiVertexSplit> KvGiMeshSimplifier::makeVertexSplit(const CollapseRecord& r,
                                                                     int32_t& faceCount) {
  auto lookup = [this](int32_t id) {
    Mesh::Vertex* v = mesh_.vertexById(id);
    if (!v) kvrxThrowInvalidIndex();
    return v;
  };
  auto faceIndexOf = [this](int32_t id) {
    const auto it = faceIndex_.find(id);
    if (it == faceIndex_.end()) kvrxThrowInvalidIndex();
    return it->second;
  };
  auto attributesAt = [this](const Mesh::HalfEdge* arriving) {
    return arriving ? attributesOf(kvgiCornerRecord(mesh_, cornerIndexOf(arriving)))
                    : Core::WedgeAttributes{};
  };
  Mesh::Vertex* k = lookup(r.keptId);
  Mesh::Vertex* vl = lookup(r.leftVertexId);
  Mesh::Vertex* vr = r.rightVertexId != 0 ? lookup(r.rightVertexId) : nullptr;

  auto split = std::make_unique<KvGiVertexSplit>();
  split->mu = r.mu;
  split->delta = r.delta;
  int32_t rotation = 0;
  if (vr) {
    Mesh::Vertex* cur = vl;
    const size_t bound = mesh_.faces().size() + 1;
    while (cur != vr) {
      Mesh::HalfEdge* h = mesh_.findHalfEdge(cur, k);
      if (!h || static_cast<size_t>(rotation) > bound) kvrxThrowInvalidIndex();
      cur = Mesh::opposite(h);
      ++rotation;
    }
    rotation += 1;
  } else {
    rotation = mesh_.findHalfEdge(vl, k) ? 1 : 0;
  }
  split->rotationCount = rotation;
  Mesh::HalfEdge* refEdge = rotation != 0 ? mesh_.findHalfEdge(vl, k) : mesh_.findHalfEdge(k, vl);
  if (!refEdge) kvrxThrowInvalidIndex();
  split->referenceFace = faceIndexOf(refEdge->face->id);
  const std::vector<Mesh::Vertex*> refLoop = Mesh::faceVertices(refEdge->face);
  uint32_t corner = 3;
  for (uint32_t c = 0; c < refLoop.size(); ++c)
    if (refLoop[c] == k) corner = c;
  uint32_t code = corner | (uint32_t(r.placement) << 2);
  const KvGePoint3d parent = k->position;
  // The kept vertex's corners at the coarser level, which the split's deltas start from: in the
  // reference face, in the last face of the rotation and in the faces across K-VL and K-VR.
  const Core::WedgeAttributes r1 = attributesAt(arrivingIn(refEdge->face, k));
  const Mesh::HalfEdge* toRight = vr ? mesh_.findHalfEdge(k, vr) : nullptr;
  const Core::WedgeAttributes rl = attributesAt(toRight ? toRight->previous : nullptr);
  const Mesh::HalfEdge* toLeft = mesh_.findHalfEdge(k, vl);
  const Core::WedgeAttributes w1 = attributesAt(toLeft ? toLeft->previous : nullptr);
  const Core::WedgeAttributes w2 = attributesAt(vr ? mesh_.findHalfEdge(vr, k) : nullptr);

  Mesh::Vertex* vt = mesh_.splitVertex(k, vl, vr, r.removedId);
  int32_t firstIndex = faceCount, secondIndex = faceCount + 1;
  for (auto it = r.removedFaces.rbegin(); it != r.removedFaces.rend(); ++it) {
    std::vector<int32_t> ids = it->vertices;
    std::vector<int32_t> edgeData = it->edgeData;
    if (edgeData.size() != ids.size()) kvrxThrowInvalidIndex();
    const auto start = std::find(ids.begin(), ids.end(), r.keptId);
    if (start == ids.end()) kvrxThrowInvalidIndex();
    std::rotate(edgeData.begin(), edgeData.begin() + (start - ids.begin()), edgeData.end());
    std::rotate(ids.begin(), start, ids.end());
    std::vector<Mesh::Vertex*> loop;
    for (int32_t id : ids)
      loop.push_back(lookup(id));
    if (mesh_.validateFace(loop, false) != Mesh::kFaceOk) kvrxThrowInvalidIndex();
    Mesh::Face* restored = mesh_.addFace(it->id, loop);
    // The face's attributes come back with it: its first half-edge ends at loop[0].
    restored->attributeId = it->attributeId;
    restored->flags |= Mesh::kAttributeValid;
    Mesh::HalfEdge* c = restored->halfEdge;
    for (size_t i = 0; i < edgeData.size(); ++i, c = c->next) {
      c->edgeDataId = edgeData[i];
      c->flags |= Mesh::kEdgeDataValid;
    }
    const bool withRight = vr && std::find(ids.begin(), ids.end(), r.rightVertexId) != ids.end();
    faceIndex_[it->id] = withRight ? secondIndex : firstIndex;
  }
  std::set<int32_t> restored;
  for (auto it = r.vertexGroups.rbegin(); it != r.vertexGroups.rend(); ++it)
    restoreVertex(*it, restored);
  for (auto it = r.oppositeCorners.rbegin(); it != r.oppositeCorners.rend(); ++it)
    restoreCorner(*it, restored);
  const bool two = vr != nullptr;
  faceCount += two ? 2 : 1;

  Mesh::HalfEdge* e = mesh_.findHalfEdge(k, vt);
  Mesh::HalfEdge* m = two ? mesh_.findHalfEdge(vt, k) : nullptr;
  if (!e || (two && !m)) kvrxThrowInvalidIndex();
  Mesh::HalfEdge* l = e->previous;
  // Two corners are one when they have the same record; a missing face shares nothing.
  auto same = [](const Mesh::HalfEdge* a, const Mesh::HalfEdge* b) {
    return a && b && cornerIndexOf(a) == cornerIndexOf(b);
  };
  auto acrossPrevious = [](const Mesh::HalfEdge* h) {
    return h->twin ? h->twin->previous : nullptr;
  };
  const bool b4 = same(l, acrossPrevious(l));
  const bool b5 = two ? same(m, m->next->twin) : true;
  const bool b6 = two && same(l, m);
  const bool b7 = same(e, e->next->twin);
  const bool b8 = two ? same(m->previous, acrossPrevious(m->previous)) : true;
  const bool b9 = two && same(e, m->previous);
  code |= uint32_t(b4) << 4 | uint32_t(b5) << 5 | uint32_t(b6) << 6 | uint32_t(b7) << 7 |
          uint32_t(b8) << 8 | uint32_t(b9) << 9;
  const Mesh::HalfEdge* atLeft = e->next;  // arrives at VL in the first new face
  code |= uint32_t(same(atLeft, acrossPrevious(atLeft)) ? 0 : same(atLeft, l->twin) ? 1 : 2) << 10;
  if (two) {
    const Mesh::HalfEdge* atRight = m->next;  // arrives at VR in the second new face
    code |= uint32_t(same(atRight, m->previous->twin)         ? 0
                     : same(atRight, acrossPrevious(atRight)) ? 1
                                                              : 2)
            << 12;
  }

  // Face keys: explicit only where the face the core would copy from has another one.
  auto keyAcross = [](const Mesh::HalfEdge* h) -> const Mesh::Face* {
    return h && h->twin ? h->twin->face : nullptr;
  };
  auto expectedKey = [&](const Mesh::Face* placementZero, const Mesh::Face* otherwise) {
    const Mesh::Face* a = r.placement == 0 ? placementZero : otherwise;
    const Mesh::Face* b = r.placement == 0 ? otherwise : placementZero;
    return a ? a->attributeId : b ? b->attributeId : 0;
  };
  const int32_t firstExpected = expectedKey(keyAcross(l), keyAcross(e->next));
  if (e->face->attributeId != firstExpected) {
    code |= 1u << 14;
    split->firstFaceKey = e->face->attributeId;
  }
  if (two) {
    const int32_t secondExpected = expectedKey(keyAcross(m->next), keyAcross(m->previous));
    if (m->face->attributeId != secondExpected) {
      code |= 1u << 15;
      split->secondFaceKey = m->face->attributeId;
    }
  }
  split->code = code;
  auto keysOf = [k, vt](const Mesh::Face* f) {
    std::array<int32_t, 3> keys{0, 0, 0};
    const Mesh::HalfEdge* c = f->halfEdge;
    for (size_t i = 0; i < kCycleBound; ++i) {
      keys[c->end == k ? 0 : c->end == vt ? 1 : 2] = c->edgeDataId;
      c = c->next;
      if (c == f->halfEdge) break;
    }
    return keys;
  };
  split->firstEdgeKeys = keysOf(e->face);
  split->secondEdgeKeys = two ? keysOf(m->face) : std::array<int32_t, 3>{0, 0, 0};

  const KvGePoint3d a = vt->position;
  const KvGePoint3d b = k->position;
  if (r.placement == 0) {
    split->largeDelta = b - parent;
    split->smallDelta = a - parent;
  } else if (r.placement == 1) {
    const KvGePoint3d mid = a + (b - a) * 0.5;
    split->largeDelta = a - mid;
    split->smallDelta = mid - parent;
  } else {
    split->largeDelta = a - parent;
    split->smallDelta = b - parent;
  }

  // Without corner data every wedge keeps the attributes the split copies; entries would only
  // turn corners without a colour into black ones.
  if (!mesh_.hasVertexData()) return split;
  // Corner entries in the order the core's split consumes them.
  std::vector<KvGiCornerDelta>& out = split->corners;
  const Core::WedgeAttributes kFirst = attributesAt(l), vtFirst = attributesAt(e);
  if (b7 || b4) {
    if (r.placement == 0)
      out.push_back(deltaBetween(b7 ? r1 : w1, kFirst));
    else
      out.push_back(deltaBetween(b4 ? w1 : r1, vtFirst));
  } else {
    out.push_back(absoluteOf(vtFirst));
    out.push_back(absoluteOf(kFirst));
  }
  if (two) {
    const Core::WedgeAttributes kSecond = attributesAt(m), vtSecond = attributesAt(m->previous);
    if (b8 || b5) {
      if (r.placement == 0) {
        if (!b6) out.push_back(deltaBetween(b8 ? rl : w2, kSecond));
      } else if (!(r.placement == 1 ? (b6 && b9) : b9)) {
        out.push_back(deltaBetween(b5 ? w2 : rl, vtSecond));
      }
    } else {
      if (!b9) out.push_back(absoluteOf(vtSecond));
      if (!b6) out.push_back(absoluteOf(kSecond));
    }
  }
  if (code & (1u << 11)) out.push_back(absoluteOf(attributesAt(atLeft)));
  if (two && (code & (1u << 13))) out.push_back(absoluteOf(attributesAt(m->next)));
  return split;
}
