#ifndef KV_GE_PIECE_GRAPH_H
#define KV_GE_PIECE_GRAPH_H

// A small graph of curve pieces on one surface, for cutting a face along curves and collecting
// the loops: vertices are points, edges are curves restricted to a range between two vertices.
// The edges at a vertex are ordered by where they depart in the surface's tangent plane, and a
// walk that always turns to the next edge clockwise traces each region on its left.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeSurface;
struct KvGeTolerance;
struct KvGePieceGraphEdge;

struct KvGePieceGraphVertex {
  int32_t index = 0;
  KvGePoint3d point;
  // Incident edges; after ordering, in angular order. Not owned.
  KvArray<KvGePieceGraphEdge*> edges;

  KvGePieceGraphVertex() = default;
  KvGePieceGraphVertex(int32_t idx, const KvGePoint3d& p) : index(idx), point(p) {}
};

struct KvGePieceGraphEdge {
  const KvGeCurve3d* curve = nullptr;  // not owned
  double lower = 0.0;
  double upper = 0.0;
  // In walking direction.
  KvGePieceGraphVertex* start = nullptr;
  KvGePieceGraphVertex* end = nullptr;
  // Neighbouring pieces cut from the same curve.
  KvGePieceGraphEdge* previous = nullptr;
  KvGePieceGraphEdge* next = nullptr;
  int32_t index = 0;
  int32_t tag = 0;
  intptr_t owner = 0;
  // The piece runs against the curve's parameter direction: it starts at upper.
  bool reversed = false;
  bool secondFlag = false;
  // May be walked twice: a seam, or an edge with the face on both sides.
  bool seam = false;

  KvGePieceGraphEdge() = default;
  KvGePieceGraphEdge(int32_t idx, int32_t tagValue, intptr_t ownerValue, const KvGeCurve3d* c,
                     const KvGeRange& range, bool isReversed, bool second)
      : curve(c),
        lower(range.lowerBound),
        upper(range.upperBound),
        index(idx),
        tag(tagValue),
        owner(ownerValue),
        reversed(isReversed),
        secondFlag(second) {}

  bool hasRange(const KvGeRange& range, double tol) const;
  // Removes every occurrence of this edge from its start and end vertex.
  void detach();
  struct Split {
    std::unique_ptr<KvGePieceGraphEdge> first;   // at the start vertex
    std::unique_ptr<KvGePieceGraphEdge> second;  // at the end vertex
  };
  // Cuts the piece at curve parameter x through newVertex and puts the two pieces in this
  // one's place in the vertices' lists. x must lie inside the range.
  Split splitAt(double x, int32_t firstIndex, int32_t secondIndex, KvGePieceGraphVertex* newVertex);
};

// What a walk records of one edge; the owner completes the other fields.
struct KvGePieceGraphLoopElement {
  int32_t word0 = 0;
  int32_t word1 = 0;
  KvGeParamInterval interval;
  double value0 = 0.0;
  double value1 = 0.0;
  KvGePieceGraphEdge* edge = nullptr;
  // The walk runs through the edge from its end vertex to its start vertex.
  bool backwards = false;
  uint8_t spare = 0;
};

using KvGePieceGraphLoop = std::vector<KvGePieceGraphLoopElement>;

// The counter-clockwise angle from a to b about ref, in [0, 2 pi).
double kvgeSignedAngleAbout(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeVector3d& ref);

// The surface normal at a point (its parameters found with the tolerance unless uv is given),
// the limit normal at a pole; negated when reverse is set.
KvGeVector3d kvgeSurfaceNormalAt(const KvGeSurface& surface, const KvGeTolerance& tolerance,
                                 bool reverse, const KvGePoint3d& point,
                                 const KvGePoint2d* uv = nullptr);

// The direction in which each edge of the vertex departs from it, in the vertex's order: the
// chord to the edge's point at the shortest step that clears the vertex's other edges by the
// tolerance, less its part along the unit n (not unit; zero for an edge without a curve).
std::vector<KvGeVector3d> kvgeDepartureDirections(const KvGeTolerance& tolerance,
                                                  const KvGePieceGraphVertex& vertex,
                                                  const KvGeVector3d& n);

// Sorts the vertex's edges clockwise (about the surface normal) from the first one. anglesOut
// and directionsOut (each may be null) receive the sorted angles and departure directions.
void kvgeOrderEdgesAtVertex(const KvGeTolerance& tolerance, KvGePieceGraphVertex& vertex,
                            const KvGeSurface& surface, std::vector<double>* anglesOut,
                            std::vector<KvGeVector3d>* directionsOut, bool reverseNormal);

// Orders every vertex and appends one loop per walk to loopsOut. An edge is left from each of
// its vertices once, a seam edge twice.
void kvgeTraceGraphLoops(const KvGeTolerance& tolerance,
                         const std::vector<KvGePieceGraphVertex*>& vertices,
                         const KvGeSurface& surface, std::vector<KvGePieceGraphLoop>& loopsOut,
                         bool reverseNormal);

#endif  // KV_GE_PIECE_GRAPH_H
