#include "wrSeamCrossings.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "wrEdgeSample.h"
#include "wrFaceTessellator.h"
#include "wrParamDomain.h"
#include "wrSurface.h"

namespace {

constexpr double kOnLineTol = 1e-10;
// Steps between two points of a singular side of a plane or NURBS surface are no seam jumps.
constexpr double kSingularSideTol = 1e-6;
// The sample flags of a node cut into a loop on a boundary line.
constexpr int32_t kLineNodeFlags = 8;

bool isULine(int32_t lineIndex) {
  return lineIndex == wrSeamCrossings::kUUpper || lineIndex == wrSeamCrossings::kULower;
}

// The coordinate across the line (u for a u line) and the one along it.
double acrossOf(const KvGePoint2d& p, int32_t lineIndex) { return isULine(lineIndex) ? p.x : p.y; }
double alongOf(const KvGePoint2d& p, int32_t lineIndex) { return isULine(lineIndex) ? p.y : p.x; }

bool onSingularSide(const wrParamDomain& d, const KvGePoint2d& p) {
  const int32_t c = classifyDomainPoint(d, p, kSingularSideTol);
  return c == wrParamDomain::kSingular || c == wrParamDomain::kSeamAndSingular;
}

}  // namespace

wrSeamCrossings::wrSeamCrossings(wrSurface* s, KvArray<KvGePoint3d>* vertices, wrEdgePool* edges,
                                 wrNodePool* nodes)
    : edgePool(edges), nodePool(nodes), surface(s), vertexList(vertices) {
  initLines();
}

void wrSeamCrossings::initLines() {
  KvGeParamInterval u, v;
  surface->geSurface()->getEnvelope(u, v);
  if (v.isBounded()) {
    vUpper.setLine(v.upperBound);
    vLower.setLine(v.lowerBound);
  }
  if (u.isBounded()) {
    uUpper.setLine(u.upperBound);
    uLower.setLine(u.lowerBound);
  }
  seamJumpV = surface->seamJumpV();
  seamJumpU = surface->seamJumpU();
}

void wrSeamCrossings::registerLoops(wrFaceTessellator& tessellator) {
  const int32_t count = tessellator.loops.length();
  crossingIds.resize(count);
  for (int32_t i = 0; i < count; ++i) {
    stLoop2d& loop = tessellator.loops.writableAt(i);
    KvArray<int32_t>& ids = crossingIds.writableAt(i);
    ids.clear();
    ids.resize(loop.nodes.length(), -1);
    registerLoop(i, loop);
  }
}

int32_t wrSeamCrossings::crossingIdAt(int32_t loopIndex, int32_t nodeIndex) const {
  return crossingIds.checkedAt(loopIndex).checkedAt(nodeIndex);
}

int32_t wrSeamCrossings::totalCrossings() const {
  int32_t n = 0;
  for (const wrCrossingList* list : lines_)
    n += list->crossings.length();
  return n;
}

stNode* wrSeamCrossings::insertLineNode(stLoop2d& loop, KvArray<int32_t>& ids, int32_t at,
                                        int32_t lineIndex, double along,
                                        const stNode* twin) {
  const double across = line(lineIndex).line;
  const KvGePoint2d uv =
      isULine(lineIndex) ? KvGePoint2d(across, along) : KvGePoint2d(along, across);
  // Evaluated on its own, the twin's point would miss the edge point by rounding, and the face's
  // two seam sides, or the face and its neighbour, would not meet.
  const int32_t vertex = twin != nullptr ? twin->sample.vertexIndex : -1;
  stNode* node = nodePool->allocateNode(uv, wrEdgeSample{vertex, kLineNodeFlags, 0});
  loop.nodes.insertAtIndex(at, node);
  ids.insertAtIndex(at, -1);
  return node;
}

void wrSeamCrossings::registerLoop(int32_t loopIndex, stLoop2d& loop) {
  if (loop.nodes.length() < 2) return;
  if (uint32_t(loopIndex) >= uint32_t(crossingIds.length())) throw KvError(eInvalidIndex);
  KvArray<int32_t>& ids = crossingIds.writableAt(loopIndex);
  if (ids.length() != loop.nodes.length()) ids.resize(loop.nodes.length(), -1);
  for (wrCrossingList* list : lines_)
    list->markLoopStart();
  const KvGeSurface* geSurface = surface->geSurface();
  const bool closedU = geSurface->isClosedInU(kvgeDefaultTolerance);
  const bool closedV = geSurface->isClosedInV(kvgeDefaultTolerance);
  wrParamDomain domain;
  domain.init(surface);
  loop.split = false;

  // Every original step once: the nodes cut into a step are passed over with it.
  const int32_t steps = loop.nodes.length();
  int32_t n = 0;
  for (int32_t step = 0; step < steps; ++step) {
    const int32_t length = loop.nodes.length();
    int32_t p = n + 1 == length ? 0 : n + 1;
    const KvGePoint2d a = loop.nodes[n]->uv;
    const KvGePoint2d b = loop.nodes[p]->uv;
    // An unmappable point (u = -infinity) or a coordinate that is no number makes no jump.
    const bool finite =
        std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
    const bool jumpU = closedU && std::fabs(a.x - b.x) > seamJumpU;
    const bool jumpV = closedV && std::fabs(a.y - b.y) > seamJumpV;
    const int32_t next = p == 0 ? length : p;
    if (!finite || (!jumpU && !jumpV)) {
      n = next;
      continue;
    }
    if (domain.planeOrNurbs && onSingularSide(domain, a) && onSingularSide(domain, b)) {
      n = next;
      continue;
    }
    loop.split = true;
    if (jumpU && jumpV) {
      n = next;
      continue;
    }
    int32_t exitLine, entryLine, side;
    if (jumpU) {
      const bool down = b.x < a.x;
      exitLine = down ? kUUpper : kULower;
      entryLine = down ? kULower : kUUpper;
      side = down ? stCrossing::kExit : stCrossing::kEntry;
    } else {
      const bool down = b.y < a.y;
      exitLine = down ? kVUpper : kVLower;
      entryLine = down ? kVLower : kVUpper;
      side = down ? stCrossing::kEntry : stCrossing::kExit;
    }
    wrCrossingList& exitList = line(exitLine);
    wrCrossingList& entryList = line(entryLine);
    const bool aOnExit = std::fabs(acrossOf(a, exitLine) - exitList.line) <= kOnLineTol;
    const bool bOnEntry = std::fabs(acrossOf(b, entryLine) - entryList.line) <= kOnLineTol;
    const double alongA = alongOf(a, exitLine);
    const double alongB = alongOf(b, entryLine);
    const double mean = (alongA + alongB) / 2.0;

    stNode* exitNode;
    if (aOnExit && ids[n] == -1) {
      exitNode = loop.nodes[n];
      ids.writableAt(n) = exitList.add(alongA, side, loopIndex, ~n, exitNode);
    } else {
      const double along = bOnEntry ? alongB : aOnExit ? alongA : mean;
      const int32_t at = n + 1;
      const stNode* twin = bOnEntry ? loop.nodes[p] : aOnExit ? loop.nodes[n] : nullptr;
      exitNode = insertLineNode(loop, ids, at, exitLine, along, twin);
      ids.writableAt(at) = exitList.add(along, side, loopIndex, ~at, exitNode);
      if (p != 0) ++p;
    }

    stNode* entryNode;
    if (bOnEntry && ids[p] == -1) {
      entryNode = loop.nodes[p];
      ids.writableAt(p) = entryList.add(alongB, side, loopIndex, p, entryNode);
    } else {
      const double along = aOnExit ? alongA : bOnEntry ? alongB : mean;
      // Before B in the cycle: at the end of the list when B is the first node, so that no
      // index registered so far moves.
      const int32_t at = p == 0 ? loop.nodes.length() : p;
      const stNode* twin = aOnExit ? loop.nodes[n] : bOnEntry ? loop.nodes[p] : nullptr;
      entryNode = insertLineNode(loop, ids, at, entryLine, along, twin);
      ids.writableAt(at) = entryList.add(along, side, loopIndex, at, entryNode);
      if (p != 0) ++p;
    }

    const bool vJumpFromLine =
        std::fabs(a.y - vUpper.line) <= kOnLineTol || std::fabs(a.y - vLower.line) <= kOnLineTol;
    if (edgePool && (jumpU || vJumpFromLine)) {
      stEdge* e = createEdge(*edgePool, exitNode, entryNode, stEdge::kUnclassified);
      exitNode->addSegment(e);
      entryNode->addSegment(e);
    }
    if (p == 0) break;
    n = p;
  }
}

void wrSeamCrossings::sortLines() {
  uUpper.sortAndPair();
  uLower.sortAndPair();
  vUpper.sortAndPair();
  vLower.sortAndPair();
}

void wrSeamCrossings::flipSides() {
  for (wrCrossingList* list : {&vUpper, &vLower, &uUpper, &uLower})
    if (list->present) list->flipSidesFrom(0);
}

namespace {

// Corners of the parameter domain: P (uLower, vLower), D (uUpper, vLower), F (uLower, vUpper),
// Q (uUpper, vUpper).
enum DomainCorner { kCornerP = 0, kCornerD = 1, kCornerF = 2, kCornerQ = 3 };

constexpr double kCornerNearTol = 1e-8;
// The sample flags of corners made only for the loop of the whole domain.
constexpr int32_t kDomainLoopCornerFlags = 4;

bool isReal(const stCrossing& c) { return c.id != -1 && c.loopIndex != -1; }

// The corners of the domain, made once each, with the 3D vertex every group of corners that is
// one point of the surface shares.
class DomainCorners {
 public:
  DomainCorners(wrSurface* surface, const wrParamDomain& d, KvArray<KvGePoint3d>* vertices,
                wrNodePool* pool)
      : surface_(surface), vertices_(vertices), pool_(pool) {
    uv_[kCornerP] = KvGePoint2d(d.uLower, d.vLower);
    uv_[kCornerD] = KvGePoint2d(d.uUpper, d.vLower);
    uv_[kCornerF] = KvGePoint2d(d.uLower, d.vUpper);
    uv_[kCornerQ] = KvGePoint2d(d.uUpper, d.vUpper);
    for (int i = 0; i < 4; ++i)
      group_[i] = i;
    // Closed in u: the corners of one v are one point; closed in v: those of one u; a singular
    // side collapses its two corners.
    if (d.closedU || d.singularAtVLower) join(kCornerP, kCornerD);
    if (d.closedU || d.singularAtVUpper) join(kCornerF, kCornerQ);
    if (d.closedV || d.singularAtULower) join(kCornerP, kCornerF);
    if (d.closedV || d.singularAtUUpper) join(kCornerD, kCornerQ);
  }

  bool made(int corner) const { return nodes_[corner] != nullptr; }

  stNode* get(int corner, int32_t flags) {
    if (nodes_[corner]) return nodes_[corner];
    const int g = root(corner);
    if (vertex_[g] == kNoVertex) {
      vertex_[g] = -1;
      if (vertices_) {
        vertices_->pushBack(surface_->geSurface()->evalPoint(uv_[corner]));
        vertex_[g] = vertices_->length() - 1;
      }
    }
    nodes_[corner] = pool_->allocateNode(uv_[corner], wrEdgeSample{vertex_[g], flags, 0});
    return nodes_[corner];
  }

 private:
  static constexpr int32_t kNoVertex = -2;
  int root(int i) const {
    while (group_[i] != i)
      i = group_[i];
    return i;
  }
  void join(int a, int b) {
    const int ra = root(a), rb = root(b);
    if (ra != rb) group_[rb] = ra;
  }

  wrSurface* surface_;
  KvArray<KvGePoint3d>* vertices_;
  wrNodePool* pool_;
  KvGePoint2d uv_[4];
  int group_[4];
  int32_t vertex_[4] = {kNoVertex, kNoVertex, kNoVertex, kNoVertex};
  stNode* nodes_[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace

void wrSeamCrossings::joinNodes(stNode* a, stNode* b) {
  if (!edgePool) return;
  edgePool->allocate()->connect(a, b, stEdge::kUnclassified);
}

bool wrSeamCrossings::linesConsistent(bool checkU, bool checkV) {
  const auto pairsUp = [](wrCrossingList& list) {
    return list.isEmpty() || (list.sortedStartsWithEntry() && list.sortedEndsWithExit());
  };
  if (checkU && !checkV) return pairsUp(uUpper) && pairsUp(uLower);
  if (checkV && !checkU) return pairsUp(vUpper) && pairsUp(vLower);
  if (!checkU && !checkV) return true;
  bool uAgree = true;
  if (!uUpper.isEmpty() && !uLower.isEmpty())
    uAgree = uUpper.sortedStartsWithEntry() == uLower.sortedStartsWithEntry() &&
             uUpper.sortedEndsWithExit() == uLower.sortedEndsWithExit();
  bool vAgree = true;
  if (!vUpper.isEmpty() && vLower.isEmpty())
    vAgree = !vUpper.sortedStartsWithEntry() && !vUpper.sortedEndsWithExit();
  return uAgree && vAgree;
}

bool wrSeamCrossings::addDomainCorners(wrFaceTessellator& tessellator) {
  wrParamDomain d;
  d.init(surface);
  bool checkU, checkV;
  if (d.planeOrNurbs) {
    checkU = d.closedU;
    checkV = d.closedV;
  } else {
    checkU = d.closedU || d.singularAtULower || d.singularAtUUpper;
    checkV = d.closedV || d.singularAtVLower || d.singularAtVUpper;
  }
  if (!checkU || !checkV) return linesConsistent(checkU, checkV);

  DomainCorners corners(surface, d, vertexList, nodePool);
  // A corner edge along a side, in the segment lists of both corners.
  const auto side = [this](stNode* a, stNode* b, bool unlessPresent) {
    if (!edgePool) return;
    if (unlessPresent && a->segmentsTouch(b)) return;
    stEdge* e = createEdge(*edgePool, a, b, stEdge::kUnclassified);
    a->addSegment(e);
    b->addSegment(e);
  };
  const auto joined = [](stNode* a, stNode* b) { return a && b && a->segmentsTouch(b); };
  // Two cases that share a corner would enter its turn twice on each of its lines, leaving the
  // lines with unpaired entries: every corner entry goes in once.
  const auto corner = [](wrCrossingList& list, double position, int32_t side, stNode* node) {
    for (const stCrossing& c : list.crossings)
      if (c.loopIndex == -1 && c.node == node && c.side == side) return;
    list.add(position, side, -1, -1, node);
  };

  // The four conditions read the lines as sorted, before any corner entry is appended to them.
  const bool caseA = !uUpper.isEmpty() && uUpper.first()->side != stCrossing::kEntry;
  const bool caseB = !uUpper.isEmpty() && uUpper.last()->side != stCrossing::kExit;
  const bool caseC = !vUpper.isEmpty() && vUpper.first()->side != stCrossing::kEntry;
  const bool caseD = !vUpper.isEmpty() && vUpper.last()->side != stCrossing::kExit;
  constexpr int32_t kIn = stCrossing::kEntry, kOut = stCrossing::kExit;
  if (caseA) {
    stNode* p = corners.get(kCornerP, 0);
    stNode* dd = corners.get(kCornerD, 0);
    corner(uUpper, d.vLower, kIn, dd);
    corner(uLower, d.vLower, kIn, p);
    corner(vLower, d.uLower, kIn, p);
    corner(vLower, d.uUpper, kOut, dd);
    if (d.closedU) side(dd, p, false);
  }
  if (caseB) {
    stNode* f = corners.get(kCornerF, 0);
    stNode* q = corners.get(kCornerQ, 0);
    corner(uUpper, d.vUpper, kOut, q);
    corner(uLower, d.vUpper, kOut, f);
    corner(vUpper, d.uLower, kIn, f);
    corner(vUpper, d.uUpper, kOut, q);
    if (d.closedU) side(q, f, true);
    if (d.closedV && corners.made(kCornerD) && corners.made(kCornerP) &&
        joined(corners.get(kCornerD, 0), corners.get(kCornerP, 0))) {
      side(corners.get(kCornerD, 0), q, false);
      side(corners.get(kCornerP, 0), f, false);
    }
  }
  if (caseC) {
    stNode* p = corners.get(kCornerP, 0);
    stNode* f = corners.get(kCornerF, 0);
    corner(vUpper, d.uLower, kIn, f);
    corner(vLower, d.uLower, kIn, p);
    corner(uLower, d.vLower, kIn, p);
    corner(uLower, d.vUpper, kOut, f);
    if (d.closedV) side(p, f, true);
  }
  if (caseD) {
    stNode* dd = corners.get(kCornerD, 0);
    stNode* q = corners.get(kCornerQ, 0);
    corner(vUpper, d.uUpper, kOut, q);
    corner(vLower, d.uUpper, kOut, dd);
    corner(uUpper, d.vLower, kIn, dd);
    corner(uUpper, d.vUpper, kOut, q);
    if (d.closedV) side(dd, q, true);
    if (d.closedU && corners.made(kCornerP) && corners.made(kCornerF) &&
        joined(corners.get(kCornerP, 0), corners.get(kCornerF, 0))) {
      side(dd, corners.get(kCornerP, 0), true);
      side(q, corners.get(kCornerF, 0), true);
    }
  }

  if (tessellator.allLoopsPlain()) {
    stNode* q = corners.get(kCornerQ, kDomainLoopCornerFlags);
    stNode* f = corners.get(kCornerF, kDomainLoopCornerFlags);
    stNode* p = corners.get(kCornerP, kDomainLoopCornerFlags);
    stNode* dd = corners.get(kCornerD, kDomainLoopCornerFlags);
    stLoop2d& whole = tessellator.beginLoop();
    for (stNode* n : {q, f, p, dd, q})
      whole.nodes.pushBack(n);
    whole.flags = stLoop2d::kClockwise | stLoop2d::kNotBoundary;
    whole.split = false;
    // The sides that are no seams bound the face.
    if (d.closedV && !d.closedU) {
      side(p, f, true);
      side(dd, q, true);
    }
    if (d.closedU && !d.closedV) {
      side(p, dd, true);
      side(f, q, true);
    }
  }
  return linesConsistent(checkU, checkV);
}

void wrSeamCrossings::moveFanEdges(stNode* from, stNode* into) {
  const KvArray<stEdge*> fan = from->fan;
  for (stEdge* f : fan) {
    from->removeFromFan(f);
    if (f->hasEnd(into)) {
      into->removeFromFan(f);
      f->rerouted = true;
      continue;
    }
    f->replaceEnd(from, into);
    into->addToFan(f);
  }
  into->absorb(from);
}

void wrSeamCrossings::appendWalkNode(KvArray<stNode*>& nodes, stNode* node, bool merge) {
  if (nodes.isEmpty()) {
    nodes.pushBack(node);
    return;
  }
  stNode* last = nodes.last();
  // A loop closed by repeating its first node passes that node twice in a row.
  if (last == node) return;
  if (!merge) {
    nodes.pushBack(node);
    return;
  }
  if (last->fanTouches(node)) {
    nodes.pushBack(node);
    return;
  }
  if (nodesDistinct(last, node)) {
    joinNodes(last, node);
    nodes.pushBack(node);
    return;
  }
  moveFanEdges(node, last);
}

int32_t wrSeamCrossings::followLoop(const stCrossing& crossing, KvArray<stLoop2d>& loops,
                                    KvArray<stNode*>& nodes, bool merge) {
  if (uint32_t(crossing.loopIndex) >= uint32_t(loops.length()) ||
      crossing.loopIndex >= crossingIds.length())
    return -1;
  const KvArray<stNode*>& loop = loops[crossing.loopIndex].nodes;
  const KvArray<int32_t>& ids = crossingIds[crossing.loopIndex];
  const int32_t n = std::min(loop.length(), ids.length());
  const bool forward = crossing.nodeRef >= 0;
  const int32_t start = forward ? crossing.nodeRef : ~crossing.nodeRef;
  if (start < 0 || start >= n) return -1;
  const auto step = [n, forward](int32_t i) {
    return forward ? (i + 1 == n ? 0 : i + 1) : (i == 0 ? n - 1 : i - 1);
  };
  const auto cutEdge = [](stNode* a, stNode* b) {
    stEdge* e = nullptr;
    if (a == b || !a->findFanEdgeTo(b, e)) return;
    a->removeFromFan(e);
    b->removeFromFan(e);
    e->rerouted = true;
  };
  stNode* first = loop[start];
  if (merge) {
    // The neighbour behind the start, past an entry repeating the start node.
    int32_t behind = start;
    for (int32_t k = 0; k < 2 && loop[behind] == first; ++k)
      behind = forward ? (behind == 0 ? n - 1 : behind - 1) : (behind + 1 == n ? 0 : behind + 1);
    cutEdge(first, loop[behind]);
  }
  appendWalkNode(nodes, first, merge);
  // Round the loop at most once: the start node holds a crossing itself.
  int32_t i = start;
  for (int32_t k = 0; k < n; ++k) {
    i = step(i);
    stNode* node = loop[i];
    const int32_t id = ids[i];
    appendWalkNode(nodes, node, merge);
    if (id != -1) {
      if (merge) {
        int32_t ahead = step(i);
        if (loop[ahead] == node) ahead = step(ahead);
        cutEdge(node, loop[ahead]);
      }
      return id;
    }
  }
  return -1;
}

stCrossing* wrSeamCrossings::nextCrossing(int32_t id, KvArray<stNode*>& nodes, bool merge) {
  // Every corner turn uses up a crossing: more turns than crossings mean a cycle.
  const int32_t bound = totalCrossings() + 4;
  for (int32_t turn = 0; turn < bound; ++turn) {
    if (id < 0) return nullptr;
    const int32_t lineIndex = id / 1000 - 1;
    if (lineIndex < 0 || lineIndex > 3) return nullptr;
    stCrossing* c = line(lineIndex).partnerOf(id);
    if (!c) return nullptr;
    if (isReal(*c)) return c;
    // A corner: the walk goes through it and turns onto the line meeting it there.
    if (c->node) {
      const stNode* last = nodes.isEmpty() ? nullptr : nodes.last();
      const bool near = last && std::fabs(last->uv.x - c->node->uv.x) <= kCornerNearTol &&
                        std::fabs(last->uv.y - c->node->uv.y) <= kCornerNearTol;
      if (!near) {
        if (merge && last && !last->fanTouches(c->node))
          joinNodes(const_cast<stNode*>(last), c->node);
        nodes.pushBack(c->node);
      }
    }
    const int32_t cornerLine = c->id / 1000 - 1;
    const bool exitCorner = c->side == stCrossing::kExit;
    wrCrossingList* target = nullptr;
    bool fromEnd = false;
    switch (cornerLine) {
      case kVUpper:
        target = exitCorner ? &uUpper : &uLower;
        fromEnd = true;
        break;
      case kUUpper:
        target = exitCorner ? &vUpper : &vLower;
        fromEnd = true;
        break;
      case kVLower:
        target = exitCorner ? &uUpper : &uLower;
        break;
      case kULower:
        target = exitCorner ? &vUpper : &vLower;
        break;
      default:
        return nullptr;
    }
    if (target->isEmpty()) return nullptr;
    stCrossing* turned = fromEnd ? target->last() : target->first();
    // A crossing of a loop is marked when the walk steps from it, so that the walk can tell one
    // it has been at before.
    if (isReal(*turned)) return turned;
    turned->used = true;
    id = turned->id;
  }
  return nullptr;
}

bool wrSeamCrossings::rebuildLoops(wrFaceTessellator& tessellator, bool merge) {
  // Each step of a walk uses a crossing; a walk longer than that runs in a cycle.
  const int32_t bound = totalCrossings() + 4;
  for (wrCrossingList* list : {&vUpper, &uUpper, &vLower, &uLower}) {
    for (int32_t walks = 0; walks <= bound; ++walks) {
      stCrossing* s = list->firstFreeCrossing();
      if (!s) break;
      const int32_t startId = s->id;
      const int32_t sourceLoop = s->loopIndex;
      KvArray<stNode*> nodes;
      stCrossing* c = s;
      bool closed = false;
      for (int32_t steps = 0; steps <= bound && !closed; ++steps) {
        c->used = true;
        const int32_t e = followLoop(*c, tessellator.loops, nodes, merge);
        if (e == startId) {
          closed = true;
          break;
        }
        c = nextCrossing(e, nodes, merge);
        if (!c) return false;
        if (c->id == startId) {
          closed = true;
          break;
        }
        // Only the start may be met again; any other used crossing means the walk is lost.
        if (c->used) return false;
      }
      if (!closed) return false;
      if (merge && nodes.length() >= 2 && nodes.first() != nodes.last()) {
        stNode* first = nodes.first();
        stNode* last = nodes.last();
        if (nodesDistinct(first, last)) {
          if (!first->fanTouches(last)) joinNodes(last, first);
        } else {
          moveFanEdges(last, first);
          nodes.removeLast();
          releaseNode(last);
        }
      }
      stLoop2d& rebuilt = tessellator.beginLoop();
      rebuilt.nodes = nodes;
      if (uint32_t(sourceLoop) < uint32_t(tessellator.loops.length()))
        rebuilt.flags = tessellator.loops[sourceLoop].flags & ~stLoop2d::kCrossesSeam;
    }
    if (list->firstFreeCrossing()) return false;
  }
  for (int32_t i = tessellator.loops.length() - 1; i >= 0; --i)
    if (tessellator.loops[i].split) tessellator.removeLoop(i);
  return true;
}
