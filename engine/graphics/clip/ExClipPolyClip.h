// The scanline polygon clipper: intersection, union, difference and exclusive or of closed
// polygons, and clipping of open polylines by closed polygons, in the x-y plane. The input rings
// are cut into bounds that start at local minima; a scanline sweeps from the largest y to the
// smallest through the beams between vertex heights, an active edge list holds the edges it
// crosses and output rings grow point by point while winding counts decide which edges
// contribute. Every comparison goes through the point and slope tolerances of the clipper's
// tolerance block; every point carries z and the vertex-data and crossing records of its source
// vertex, so clipped output keeps interpolated depth and attributes.
#ifndef EX_CLIP_POLY_CLIP_H
#define EX_CLIP_POLY_CLIP_H

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "ExClipAelIndex.h"
#include "ExClipContext.h"
#include "ExClipTolerance.h"

namespace ExClip {

enum PolyClipOp : int32_t { kOpIntersection = 0, kOpUnion = 1, kOpDifference = 2, kOpXor = 3 };
enum PolyFillRule : int32_t {
  kFillEvenOdd = 0,
  kFillNonZero = 1,
  kFillPositive = 2,
  kFillNegative = 3
};
enum PolyRole : int32_t { kRoleSubject = 0, kRoleClip = 1 };
enum PolyClipOptions : uint32_t {
  kReverseOutput = 1,
  kSimpleRings = 2,
  kKeepCollinear = 4,
  kAdaptiveTolerance = 8
};

// A position with its depth and the counted attribute records of the vertex it came from.
struct VertexPoint {
  double x = 0.0, y = 0.0, z = 0.0;
  ClipVertexData* data = nullptr;
  ClipCrossing* crossing = nullptr;

  VertexPoint() = default;
  VertexPoint(double px, double py, double pz = 0.0) : x(px), y(py), z(pz) {}
  explicit VertexPoint(const ClipVertex& v)
      : x(v.x), y(v.y), z(v.z), data(v.data), crossing(v.crossing) {
    addRef(data);
    addRef(crossing);
  }
  VertexPoint(const VertexPoint& o) : x(o.x), y(o.y), z(o.z), data(o.data), crossing(o.crossing) {
    addRef(data);
    addRef(crossing);
  }
  VertexPoint& operator=(const VertexPoint& o) {
    x = o.x;
    y = o.y;
    z = o.z;
    assignRef(data, o.data);
    assignRef(crossing, o.crossing);
    return *this;
  }
  ~VertexPoint() { reset(); }
  void reset() {
    releaseRef(data);
    releaseRef(crossing);
    data = nullptr;
    crossing = nullptr;
  }
};

// Where an edge stands on the scanline. Its depth and attribute records there are those of its
// bottom, which the edge holds already: a second counted copy of them per edge would be the
// largest part of an outline's edges after their two ends.
struct SweepPoint {
  double x = 0.0, y = 0.0;
};

// The sweep's bookkeeping of an edge, needed only while the edge is in the active list: kept
// apart for the few edges active at once instead of in every edge of the input. The sweep moves
// an edge's `current` to a beam's top only when the edge is looked at: `currentBeam` names the
// beam whose top `current` stands at (or the beam in which it was set outright). `order` rises
// along the active edge list, so that the edges a beam has work for are taken in list order
// without walking the list. `pairStamp` and `activeStamp` tell the sweep's queues which of their
// entries still hold: the one for this edge and its right neighbour, and the one for this edge's
// stay in the list. `sweepX` is where the edge stands at the top of a beam whose crossings are
// being sorted.
struct PolyActiveState {
  double sweepX = 0.0;
  uint64_t currentBeam = 0;
  uint64_t order = 0;
  uint64_t pairStamp = 0;
  uint64_t activeStamp = 0;
};

// One per kept input vertex, so the fields are laid out for size: an outline of millions of
// vertices holds millions of these at once.
struct PolyEdge : PoolLinks<PolyEdge> {
  int32_t outputIndex = -1;  // first, in the 4 bytes after the pool links' count
  VertexPoint bottom, top;
  SweepPoint current;
  double slope = 0.0;
  PolyActiveState* active = nullptr;  // while in the active list; null outside it
  PolyEdge* next = nullptr;
  PolyEdge* prev = nullptr;
  PolyEdge* nextInBound = nullptr;
  PolyEdge* aelNext = nullptr;
  PolyEdge* aelPrev = nullptr;
  PolyEdge* selNext = nullptr;
  PolyEdge* selPrev = nullptr;
  int32_t windingCount = 0;
  int32_t otherWindingCount = 0;
  // The edge's place in the active list's index. While its path loads, before the edge can enter
  // the list, the index of the edge's vertex in the path (below the edge pool's bound).
  int32_t aelSlot = -1;
  // Role (0 or 1), side (1 or 2) and winding step (-1, 0 or +1) share one word.
  PolyRole role : 8 = kRoleSubject;
  int32_t side : 8 = 1;
  int32_t windingStep : 8 = 0;
  bool pairQueued : 1 = false;
  bool reversed : 1 = false;  // turned by reverseHorizontal an odd number of times
  // `top` minus `bottom` as the edge was finished, read from its ends instead of kept beside
  // them. Turning a horizontal to run its way swaps its x ends (and z) but never its y ends, and
  // leaves the delta the slope tests read as it was.
  double dx() const { return reversed ? bottom.x - top.x : top.x - bottom.x; }
  double dy() const { return top.y - bottom.y; }
  void resetRecord();
};

// The edges of one loaded path.
struct PolyEdgeBlock : PoolLinks<PolyEdgeBlock> {
  std::vector<PolyEdge*> edges;
  PolyRole role = kRoleSubject;
  bool open = false;
  PolyEdgeBlock* next = nullptr;
  PolyEdgeBlock* prev = nullptr;
  void resetRecord();
};

struct PolyLocalMinimum : PoolLinks<PolyLocalMinimum> {
  double y = 0.0;
  PolyEdge* leftBound = nullptr;
  PolyEdge* rightBound = nullptr;
  PolyLocalMinimum* next = nullptr;
  PolyLocalMinimum* prev = nullptr;
  void resetRecord() {
    y = 0.0;
    leftBound = rightBound = nullptr;
    next = prev = nullptr;
  }
};

class PolyNode;

struct PolyOutPoint : PoolLinks<PolyOutPoint> {
  int32_t index = -1;
  VertexPoint point;
  PolyOutPoint* next = nullptr;
  PolyOutPoint* prev = nullptr;
  void resetRecord() {
    index = -1;
    point.reset();
    next = prev = nullptr;
  }
};

struct PolyOutPolygon : PoolLinks<PolyOutPolygon> {
  int32_t index = 0;
  bool hole = false;
  bool open = false;
  PolyOutPolygon* enclosing = nullptr;
  PolyNode* treeNode = nullptr;
  PolyOutPoint* ring = nullptr;
  PolyOutPoint* lowestPoint = nullptr;
  uint64_t searchMark = 0;  // which search of the enclosing chains passed here last, and from where
  // The active edges last given this polygon's index (its two open ends), so that a merge
  // finds the end that carries on without walking the active list; read only after checking.
  PolyEdge* carriers[2] = {nullptr, nullptr};
  void resetRecord() {
    index = 0;
    hole = open = false;
    enclosing = nullptr;
    treeNode = nullptr;
    ring = lowestPoint = nullptr;
    searchMark = 0;
    carriers[0] = carriers[1] = nullptr;
  }
};

// A join of two output points along a common edge, or (pending) a horizontal that may later
// overlap another.
struct PolyJoin : PoolLinks<PolyJoin> {
  PolyOutPoint* first = nullptr;
  PolyOutPoint* second = nullptr;
  VertexPoint offset;
  void resetRecord() {
    first = second = nullptr;
    offset.reset();
  }
};

struct PolyIntersection : PoolLinks<PolyIntersection> {
  PolyEdge* edge1 = nullptr;
  PolyEdge* edge2 = nullptr;
  VertexPoint point;
  void resetRecord() {
    edge1 = edge2 = nullptr;
    point.reset();
  }
};

// A node of a clip result: an outline with the nodes nested in it.
class PolyNode {
 public:
  PolyNode();
  PolyNode(const PolyNode&) = delete;
  PolyNode& operator=(const PolyNode&) = delete;
  virtual ~PolyNode();

  // True for the root and every node at an even depth below it: children of the root are outer
  // boundaries, their children holes, and so on.
  bool holeByDepth() const;
  bool isOpen() const { return openPath; }
  const ClipChain& contour() const { return outline; }
  const std::vector<PolyNode*>& childNodes() const { return children; }
  PolyNode* parentNode() const { return parent; }
  int32_t index() const { return indexInParent; }

  void attachChild(PolyNode* child);

 protected:
  friend class PolyClip;
  friend class PolyClipBase;
  friend class PolyTree;
  friend struct ScanlineStorage;
  void resetNode();

  int32_t indexInParent = 0;
  bool openPath = false;
  ClipChain outline;
  std::vector<PolyNode*> children;
  PolyNode* parent = nullptr;
};

// A pooled tree node.
struct PolyNodeRecord : PolyNode, PoolLinks<PolyNodeRecord> {
  void resetRecord() { resetNode(); }
};

// The root of a clip result; its nodes come from the context's pools, so a tree is cleared or
// destroyed while its context exists.
class PolyTree : public PolyNode {
 public:
  PolyTree() = default;
  ~PolyTree() override;
  void clear();
  int32_t totalNodes() const { return static_cast<int32_t>(nodeList.size()); }

 private:
  friend class PolyClip;
  std::vector<PolyNodeRecord*> nodeList;
};

// Detached input of a clipper, to be attached again for further runs.
struct PolyClipInput {
  PolyEdgeBlock* blocksFirst = nullptr;
  PolyEdgeBlock* blocksLast = nullptr;
  PolyLocalMinimum* minimaFirst = nullptr;
  PolyLocalMinimum* minimaLast = nullptr;
  ToleranceBlock tolerances;
  bool openInput = false;
  double* target = nullptr;
};

// The clipper's pools, owned by the clip context: one per record kind this clipper makes, so
// eight where a layout with two spare new/delete pools would keep ten.
struct ScanlineStorage {
  ChainLoader<PolyNodeRecord> nodes{0};
  ChainLoader<PolyEdge> edges{128};
  ChainLoader<PolyEdgeBlock> edgeBlocks{0};
  ChainLoader<PolyLocalMinimum> minima{64};
  ChainLoader<PolyOutPolygon> outPolygons{64};
  ChainLoader<PolyOutPoint> outPoints{128};
  ChainLoader<PolyJoin> joins{64};
  ChainLoader<PolyIntersection> intersections{64};
  void clear() {
    // Records holding counted vertex points release them here, before the attribute pools go.
    intersections.clear();
    joins.clear();
    outPoints.clear();
    outPolygons.clear();
    minima.clear();
    edgeBlocks.clear();
    edges.clear();
    nodes.clear();
  }
};

// The loaded input: local minima and edge blocks, and the tolerances every comparison uses.
class PolyClipBase {
 public:
  // context null: the clipper keeps pools of its own and raises eInvalidContext in place of its
  // messages; chains and trees it returns must then be released before it is destroyed.
  explicit PolyClipBase(ClipContext* context);
  PolyClipBase(const PolyClipBase&) = delete;
  PolyClipBase& operator=(const PolyClipBase&) = delete;
  virtual ~PolyClipBase();
  virtual void clear();
  virtual void rewind();

  // Loads one chain as a path. False when nothing was loaded (too few distinct vertices, a flat
  // closed path, a coordinate that is not finite). An open path with the clip role raises.
  bool loadChain(const ClipChain& chain, PolyRole role, bool closed);
  bool loadChains(const ClipChainList& list, PolyRole role, bool closed);
  void removeRole(PolyRole role);
  void detachInput(PolyClipInput& holder);
  void attachInput(PolyClipInput& holder);

  ToleranceBlock& tolerances() { return tolerance_; }
  const ToleranceBlock& tolerances() const { return tolerance_; }
  void setTolerances(const ToleranceBlock& block);
  ClipContext* context() const { return userContext_; }
  bool hasOpenInput() const { return openInput_; }

  // Moves the closed outline nodes of a subtree into the list, every outer before its holes.
  static void flattenTree(PolyNode* node, std::vector<PolyNode*>& list);

 protected:
  [[noreturn]] void fail(const char* message) const;
  ClipContext& pools() { return *pools_; }
  template <class A, class B>
  bool samePoint(const A& a, const B& b) const {
    return std::abs(a.x - b.x) <= tolerance_.base && std::abs(a.y - b.y) <= tolerance_.base;
  }
  bool isHorizontal(const PolyEdge& e) const { return std::abs(e.dy()) <= tolerance_.base; }
  // Sets the edge's ends from the vertices of its start and of the next edge's start.
  void finishEdge(PolyEdge& e, const ClipVertex& here, const ClipVertex& there);
  PolyEdge* findNextLocalMinimum(PolyEdge* e, size_t bound);
  // Whether the neighbour the edge meets going forward (or back) carries its bound on, its bottom
  // lying at the vertex the two share. Measured from the edge's own top the test would drift on
  // horizontals, whose ends are swapped to run their way, and could pass a turn within the
  // tolerance band into an edge that starts another bound, linking the two bounds into a loop.
  bool continuesBound(const PolyEdge& e, bool forward) const;
  PolyEdge* processBound(PolyEdge* e, bool forward);
  void reverseHorizontal(PolyEdge& e);
  void appendMinimum(PolyLocalMinimum* m);
  void releaseBlock(PolyEdgeBlock* block);

  PolyLocalMinimum* currentMinimum_ = nullptr;
  PolyLocalMinimum* minimaFirst_ = nullptr;
  PolyLocalMinimum* minimaLast_ = nullptr;
  double largestMagnitude_ = 0.0;
  ToleranceBlock tolerance_;
  ToleranceSetting setting_;
  ClipContext* userContext_ = nullptr;
  std::unique_ptr<ClipContext> ownContext_;
  ClipContext* pools_ = nullptr;
  PolyEdgeBlock* blocksFirst_ = nullptr;
  PolyEdgeBlock* blocksLast_ = nullptr;
  bool keepCollinear_ = false;
  bool openInput_ = false;
  bool adaptiveTolerance_ = false;
};

class PolyClip : public PolyClipBase {
 public:
  PolyClip(ClipContext* context, uint32_t options);
  ~PolyClip() override;
  void rewind() override;

  // Replaces the list's content by the result chains (outers counter-clockwise, holes
  // clockwise; reversed with kReverseOutput). False when a run is already in progress or the
  // sweep failed (the list is then empty). Raises when open paths are loaded.
  bool clipToChains(PolyClipOp op, ClipChainList& output, PolyFillRule subjectRule,
                    PolyFillRule clipRule);
  // Builds the result into the tree; open paths become children of the root.
  bool clipToTree(PolyClipOp op, PolyTree& tree, PolyFillRule subjectRule, PolyFillRule clipRule);
  // Unites the chains with themselves under the rule, in place.
  bool simplifyChains(ClipChainList& list, PolyFillRule rule);
  // Whether output rings touching themselves are split into rings that do not; answers the
  // previous choice.
  bool setSimpleRings(bool on) {
    const bool previous = simpleRings_;
    simpleRings_ = on;
    return previous;
  }
  // The most output points one run may make (by default what the output-point pool holds). A
  // run that needs more stops, and the clip operation raises KvError eOutOfMemory: a result cut
  // short is never handed out as a complete one.
  void setOutPointLimit(size_t limit) { outPointLimit_ = limit; }

 protected:
  virtual bool runSweep();

 private:
  // Sweep.
  void pushBeam(double y);
  bool popBeam(double& y);
  void activateMinima(double y);
  // An edge enters the active list only when it is not in it: entering twice would link the
  // list into a loop that no walk over it leaves.
  bool isActive(const PolyEdge& e) const { return e.aelPrev || e.aelNext || &e == ael_; }
  void insertIntoAel(PolyEdge* e, PolyEdge* start);
  // Output indexes of active edges change through here, so that the index counts the edges
  // whose output a new polygon's hole state is read from.
  void setOutputIndex(PolyEdge* e, int32_t index) {
    e->outputIndex = index;
    aelIndex_.setMarked(e, holeStateEdge(*e), kHoleChannel);
  }
  static bool holeStateEdge(const PolyEdge& e) { return e.outputIndex >= 0 && e.windingStep != 0; }
  // The channels of the active list's index: the edges holeStateEdge names; for each role its
  // closed edges (`windingStep` not 0), whose nearest one before an edge is the one its winding
  // counts go on from; and for each role its closed edges of `windingStep` +1, so that the sum of
  // the steps of a run of the list is read from two counts. Role and step stay with an edge
  // while it is in the list (the edge after it in its bound takes both over).
  enum : int { kHoleChannel = 0, kClosedChannel = 1, kRisingChannel = 3, kIndexChannels = 5 };
  uint32_t indexMarks(const PolyEdge& e) const {
    const int role = e.role == kRoleClip ? 1 : 0;
    if (!roleChannels_) return holeStateEdge(e) ? 1u << kHoleChannel : 0u;
    return (holeStateEdge(e) ? 1u << kHoleChannel : 0u) |
           (e.windingStep != 0 ? 1u << (kClosedChannel + role) : 0u) |
           (e.windingStep > 0 ? 1u << (kRisingChannel + role) : 0u);
  }
  bool insertsBefore(const PolyEdge& existing, const PolyEdge& e) const;
  void computeWinding(PolyEdge& e);
  // Starts counting the role channels of the index, for the rest of the run.
  void countRoles();
  bool edgeContributes(const PolyEdge& e) const;
  PolyFillRule ownRule(const PolyEdge& e) const;
  PolyFillRule otherRule(const PolyEdge& e) const;
  void sweepHorizontals(bool atTop);
  void sweepHorizontal(PolyEdge* e, bool atTop);
  bool resolveCrossings(double topY);
  void buildIntersections(double topY);
  bool fixIntersectionOrder();
  void processBeamTop(double topY);
  void closeMaximum(PolyEdge* e);
  void crossEdges(PolyEdge* e1, PolyEdge* e2, VertexPoint& pt);
  PolyEdge* updateEdgeIntoAel(PolyEdge* e);
  PolyEdge* maximumPartner(PolyEdge* e) const;
  // The edge's place on the scanline as a vertex point, with its bottom's depth and records.
  static VertexPoint currentPoint(const PolyEdge& e) {
    VertexPoint p(e.bottom);
    p.x = e.current.x;
    p.y = e.current.y;
    return p;
  }
  static void swapSides(PolyEdge& a, PolyEdge& b) {
    const int32_t side = a.side;
    a.side = b.side;
    b.side = side;
  }
  double xAtY(const PolyEdge& e, double y) const;
  bool slopesEqual(const PolyEdge& a, const PolyEdge& b) const;
  bool collinear(const VertexPoint& a, const VertexPoint& b, const VertexPoint& c) const;
  void intersectionPoint(const PolyEdge& e1, const PolyEdge& e2, VertexPoint& ip) const;
  void setIntersectionData(VertexPoint& pt, const PolyEdge& e1, const PolyEdge& e2);
  void deleteFromAel(PolyEdge* e);
  void deleteFromSel(PolyEdge* e);
  void swapInAel(PolyEdge* a, PolyEdge* b);
  void swapInSel(PolyEdge* a, PolyEdge* b);
  void pushSel(PolyEdge* e);
  // Lazy sweep state: moves the edge's `current` to the top of the beam in progress when it
  // stands at an older one.
  PolyEdge* sweepTo(PolyEdge* e);
  void setCurrentNow(PolyEdge* e) { e->active->currentBeam = beamSerial_; }
  // The edge takes a fresh state as it enters the active list and gives it back as it leaves.
  void takeActiveState(PolyEdge* e) {
    if (freeStates_.empty()) {
      e->active = &activeStates_.emplace_back();
    } else {
      e->active = freeStates_.back();
      freeStates_.pop_back();
      *e->active = PolyActiveState{};
    }
  }
  void giveActiveState(PolyEdge* e) {
    if (!e->active) return;
    freeStates_.push_back(e->active);
    e->active = nullptr;
  }
  void becameActive(PolyEdge* e);
  void queuePair(PolyEdge* left);
  void flushPairs();
  double pairDueAt(const PolyEdge& a, const PolyEdge& b, double yNow) const;
  void labelInsert(PolyEdge* e);
  void relabelAround(PolyEdge* e);
  void takeTopsDue(double topY, std::vector<PolyEdge*>& into);
  void beamTopAtEdge(PolyEdge*& e, double topY);
  void copyWindowsToSel(bool link);

  // Output.
  PolyOutPolygon* newOutPolygon();
  PolyOutPoint* newOutPoint(const VertexPoint& p, int32_t index);
  PolyOutPolygon* outPolygonOf(int32_t index) const;
  PolyOutPoint* appendOutPoint(PolyEdge* e, const VertexPoint& pt);
  void noteCarrier(PolyEdge* e);
  PolyOutPoint* openOutPolygon(PolyEdge* e1, PolyEdge* e2, const VertexPoint& pt);
  void closeOutPolygon(PolyEdge* e1, PolyEdge* e2, const VertexPoint& pt);
  void setHoleState(PolyEdge* e, PolyOutPolygon* polygon);
  void mergePolygons(PolyEdge* a, PolyEdge* b);
  // Of two distinct polygons with points: p2 when it lies on the chain of polygons around p1,
  // p1 when it lies on p2's, null when neither does.
  PolyOutPolygon* enclosingOther(PolyOutPolygon* p1, PolyOutPolygon* p2);
  PolyOutPolygon* firstWithPoints(PolyOutPolygon* p);
  PolyOutPolygon* lowestPolygon(PolyOutPolygon* p1, PolyOutPolygon* p2);
  PolyOutPoint* bottomPoint(PolyOutPoint* pp);
  bool firstIsBottomPoint(PolyOutPoint* a, PolyOutPoint* b) const;
  void recordJoin(PolyOutPoint* a, PolyOutPoint* b, const VertexPoint& offset);
  void recordPendingJoin(PolyOutPoint* a, const VertexPoint& offset);
  void releaseJoins(std::vector<PolyJoin*>& list);
  void mergeSharedEdges();
  bool joinPoints(PolyJoin* j, PolyOutPolygon* p1, PolyOutPolygon* p2);
  bool joinHorizontals(PolyOutPoint* op1, PolyOutPoint* op1b, PolyOutPoint* op2, PolyOutPoint* op2b,
                       const VertexPoint& joint, bool discardLeft);
  PolyOutPoint* duplicateOutPoint(PolyOutPoint* p, bool after);
  void cleanOutPolygon(PolyOutPolygon* polygon);
  void cleanOutPolyline(PolyOutPolygon* polygon);
  void splitSelfTouching();
  bool containsRing(PolyOutPoint* inner, PolyOutPoint* outer) const;
  bool ringHolds(PolyOutPoint* ring, const PolyOutPoint* point) const;
  int pointInRing(const VertexPoint& p, PolyOutPoint* ring) const;
  void reparentInside(PolyOutPolygon* oldPolygon, PolyOutPolygon* newPolygon);
  void reparentSplit(PolyOutPolygon* inner, PolyOutPolygon* outer);
  void reparentAll(PolyOutPolygon* oldPolygon, PolyOutPolygon* newPolygon);
  void updateIndexes(PolyOutPolygon* polygon);
  void reverseRing(PolyOutPoint* p);
  double ringArea(PolyOutPoint* ring) const;
  void buildChains(ClipChainList& list);
  void buildTree(PolyTree& tree);
  void releaseOutput();
  bool runOperation(PolyClipOp op, PolyFillRule subjectRule, PolyFillRule clipRule, bool tree);

  std::vector<PolyOutPolygon*> output_;
  std::vector<PolyOutPoint*> outPoints_;
  std::vector<PolyJoin*> joins_;
  std::vector<PolyJoin*> pendingJoins_;
  std::vector<PolyIntersection*> intersections_;
  PolyClipOp op_ = kOpIntersection;
  std::vector<double> beams_;
  PolyEdge* ael_ = nullptr;
  PolyEdge* sel_ = nullptr;
  // The active list in its order, marking the edges of the channels above.
  AelIndex<PolyEdge, kIndexChannels> aelIndex_;
  bool roleChannels_ = false;  // the run counts the role channels (from countRoles on)
  PolyFillRule clipRule_ = kFillEvenOdd;
  PolyFillRule subjectRule_ = kFillEvenOdd;
  bool executing_ = false;
  bool reverseOutput_ = false;
  bool buildingTree_ = false;
  bool simpleRings_ = false;
  // The edges loaded for the run in progress, and two: no walk of the sweep goes further.
  size_t edgeBound_ = 2;
  size_t outPointLimit_ = ChainLoader<PolyOutPoint>::kMaxBlocks * 128;
  bool outOfMemory_ = false;

  // The sweep's queues. A beam visits only the edges these name, so its cost follows the
  // crossings and vertices it holds rather than the length of the active edge list.
  struct PairCheck {
    double dueAt;  // no inversion of the pair can show above this height
    PolyEdge* left;
    PolyEdge* right;
    uint64_t stamp;
  };
  struct TopCheck {
    double y;
    PolyEdge* edge;
    uint64_t stamp;
  };
  std::vector<PairCheck> pairChecks_;  // max-heap on dueAt
  std::vector<TopCheck> topChecks_;    // max-heap on y: each active edge's top
  std::vector<TopCheck> lingering_;    // active edges whose top the beams passed without work
  std::vector<PolyEdge*> queuedPairs_;
  std::vector<PolyEdge*> beamEdges_;
  std::vector<PolyEdge*> laterEdges_;
  // A run of neighbours out of order at a beam's top, with the least and the greatest x there:
  // no edge outside it is out of order with one inside.
  struct SortWindow {
    PolyEdge* first;
    PolyEdge* last;
    double low;
    double high;
  };
  std::vector<SortWindow> windows_;
  // The states of the edges in the active list: a deque keeps each in place while more are made.
  std::deque<PolyActiveState> activeStates_;
  std::vector<PolyActiveState*> freeStates_;
  uint64_t beamSerial_ = 1;
  uint64_t stamps_ = 0;
  uint64_t searchStamp_ = 0;
  double beamY_ = 0.0;
};

}  // namespace ExClip

#endif  // EX_CLIP_POLY_CLIP_H
