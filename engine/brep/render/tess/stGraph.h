// The planar graph a face is tessellated on, in the face's (u, v) parameter space: nodes that
// carry a parameter point and its output vertex, and edges between two nodes. Every node keeps
// the graph edges meeting it sorted by angle (its fan) and, apart from them, the loop segments
// meeting it. Records come from the render's pools and live until the pool is rewound.
#ifndef ST_GRAPH_H
#define ST_GRAPH_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGeVector3d.h"
#include "wrEdgeSample.h"
#include "wrRecordPool.h"

struct stEdge;

struct stNode {
  KvGePoint2d uv;
  wrEdgeSample sample;
  // Ascending by the edges' angles seen from this node.
  KvArray<stEdge*> fan;
  // In insertion order.
  KvArray<stEdge*> segments;
  bool marked = false;
  // The node has left every loop.
  bool released = false;

  // Edges of equal angle go after the ones present.
  void addToFan(stEdge* e);
  // The present edge of the same angle within 1e-10, e left out; null when e went in.
  stEdge* addToFanUnique(stEdge* e);
  bool findFanEdgeTo(const stNode* x, stEdge*& e) const;
  bool fanTouches(const stNode* x) const;
  bool segmentsTouch(const stNode* x) const;
  bool removeFanEdgeTo(const stNode* x);
  bool removeFromFan(const stEdge* e);
  // KvError eInvalidIndex at or beyond the count.
  stEdge* fanAt(int32_t i) const { return fan.checkedAt(i); }
  stEdge* segmentAt(int32_t i) const { return segments.checkedAt(i); }
  // The edge before e, cyclically; null when e is not in the fan.
  stEdge* fanPredecessor(const stEdge* e) const;
  int32_t segmentCount() const { return segments.length(); }
  void addSegment(stEdge* e) { segments.pushBack(e); }
  void clearSegments() { segments.clear(); }
  // Takes over p's segments, re-set to start here; a segment to a node this one already has a
  // segment to is dropped, and so is one between p and this node.
  void absorb(stNode* p);
  // near: this node's fan edge to x; far: an edge of the fan of a node reached by one of this
  // node's segments that touches a node reached by one of x's segments.
  bool findOppositeFanEdge(const stNode* x, stEdge*& nearEdge, stEdge*& farEdge) const;
  // o: e's other end; a fan edge ei of this node (to n) and a fan edge t of o (to m) other than
  // ei, with a segment of m touching n.
  bool findFanPairAcrossSegment(const stEdge* e, stNode*& o, stEdge*& ei, stNode*& n, stEdge*& t,
                                stNode*& m) const;
  void mark() { marked = true; }
  void markReleased() { released = true; }
};

using wrNodePool = wrRecordPool<stNode>;

struct stEdge {
  static constexpr double kAngleNotComputed = 500.0;
  enum Kind : int32_t { kUnclassified = 0, kBoundary = 1, kSmooth = 2, kCrease = 3 };

  stNode* start = nullptr;
  stNode* end = nullptr;
  int32_t kind = kUnclassified;
  int32_t firstTriangle = -1;
  int32_t secondTriangle = -1;
  // Direction of start.uv - end.uv in [0, 2 pi): seen from start, the edge points back at it.
  double angle = kAngleNotComputed;
  // Per traversal direction, start to end and end to start: the polygon on that side is traced.
  bool startSide = false;
  bool endSide = false;
  // Split, with its places in the fans taken by other edges.
  bool rerouted = false;

  // Fans are left as they are.
  void set(stNode* a, stNode* b, int32_t edgeKind);
  // set, then into the fans of both ends.
  void connect(stNode* a, stNode* b, int32_t edgeKind);
  void ends(stNode*& a, stNode*& b) const {
    a = start;
    b = end;
  }
  bool hasEnd(const stNode* n) const { return n == start || n == end; }
  stNode* other(const stNode* n) const { return n == start ? end : start; }
  // 500.0 for a node that is no end.
  double angleFrom(const stNode* n) const;
  void setSide(const stNode* a, const stNode* b, bool value);
  bool sideFrom(const stNode* n) const;
  // The second side is overwritten by every further triangle.
  void addTriangle(int32_t t);
  void setTriangles(int32_t a, int32_t b) {
    firstTriangle = a;
    secondTriangle = b;
  }
  void triangles(int32_t& a, int32_t& b) const {
    a = firstTriangle;
    b = secondTriangle;
  }
  // p's end becomes q; p's segments move to q.
  void replaceEnd(stNode* p, stNode* q);
  // x lies on the edge: the edge is cut there, its places in the fans handed on.
  void splitAt(stNode* x, wrRecordPool<stEdge>& edgePool);
  // Boundary with a triangle on one side only; smooth between triangles of parallel normals.
  void classify(const KvArray<KvGeVector3d>& triangleNormals, bool forceSmooth);
};

using wrEdgePool = wrRecordPool<stEdge>;

// The direction of a - b in [0, 2 pi); 0 for coincident points.
double uvDirectionAngle(const KvGePoint2d& a, const KvGePoint2d& b);
// Empties the node's fan and marks it released.
void releaseNode(stNode* node);
// A new pool edge from a to b, in no fan; KvError eNullObjectPointer for a null end.
stEdge* createEdge(wrEdgePool& pool, stNode* a, stNode* b, int32_t kind);
// One new node per point, with the sample of the same index (the default one without samples).
void appendNodes(wrNodePool& pool, KvArray<stNode*>& loopNodes, const KvArray<KvGePoint2d>& points,
                 const KvArray<wrEdgeSample>* samples);
// False for positions equal under the default tolerance.
bool nodesDistinct(const stNode* a, const stNode* b);

#endif  // ST_GRAPH_H
