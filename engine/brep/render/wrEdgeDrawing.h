// The edges of a B-rep drawn as curves, each with its colour and selection marker: every edge once
// (mode 2), the edges that belong to no loop (mode 4, after the shaded faces) and the edges of
// every loop, coedge by coedge (mode 8). Each edge is drawn as the most exact primitive the
// graphics interface has for its curve: circle, arc, elliptical arc, NURBS curve or polyline.
#ifndef WR_EDGE_DRAWING_H
#define WR_EDGE_DRAWING_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "KvBrEntity.h"
#include "KvCmEntityColor.h"

class KvBrBrep;
class KvGeMatrix3d;
class KvGePoint3d;
class KvGiGeometry;
class KvGiSubEntityTraits;
class KvGiWorldDraw;

// Pushes the B-rep's transform (or a given matrix) as the geometry's model transform for the
// scope's life, unless there is none or it is the identity.
class wrTransformScope {
 public:
  wrTransformScope(const KvBrBrep& brep, KvGiGeometry* geometry);
  wrTransformScope(const KvGeMatrix3d& matrix, KvGiGeometry* geometry);
  ~wrTransformScope();
  wrTransformScope(const wrTransformScope&) = delete;
  wrTransformScope& operator=(const wrTransformScope&) = delete;

 private:
  void push(const KvGeMatrix3d& matrix, KvGiGeometry* geometry);
  KvGiGeometry* pushed_ = nullptr;
};

// Sets an element's colour on the traits for the scope's life and puts the previous true colour
// back after. An element without a colour, or with none (method none, or index 257), changes
// nothing.
class wrColorScope {
 public:
  wrColorScope(KvGiSubEntityTraits& traits, const KvBrEdge& edge);
  wrColorScope(KvGiSubEntityTraits& traits, const KvBrFace& face);
  wrColorScope(KvGiSubEntityTraits& traits, KvCmEntityColor color);
  ~wrColorScope();
  wrColorScope(const wrColorScope&) = delete;
  wrColorScope& operator=(const wrColorScope&) = delete;

  // Whether a colour counts: neither method none nor index 257.
  static bool isColor(KvCmEntityColor color);

 private:
  void apply(KvCmEntityColor color);
  KvGiSubEntityTraits& traits_;
  KvCmEntityColor saved_{uint32_t(KvCmEntityColor::kNone) << 24};
};

// The edges of a B-rep in traversal order, for the markers of mode 8: edge k has 4 (k + 1) + 2.
// Edges are found by their implementation's address, the key of the renderer's tables, and by
// comparing handles only when the address is not among them.
class wrEdgeMarkers {
 public:
  explicit wrEdgeMarkers(const KvBrBrep& brep);
  // False for an edge not among them.
  bool markerOf(const KvBrEdge& edge, intptr_t& marker) const;

 private:
  std::vector<KvBrEdge> edges_;
  std::unordered_map<uint64_t, size_t> byKey_;
};

// Mode 2: every edge of the B-rep once. Nothing without a draw.
void wrDrawAllEdges(const KvBrBrep& brep, KvGiWorldDraw* draw);
// Mode 4: the edges no loop uses.
void wrDrawFreeEdges(const KvBrBrep& brep, KvGiWorldDraw* draw);
// Mode 8: the edges of every loop of every face, coedge by coedge.
void wrDrawLoopEdges(const KvBrBrep& brep, KvGiWorldDraw* draw);
// One edge from its own curve and vertices, curves without a primitive sampled with deviation.
void wrDrawEdge(const KvBrEdge& edge, KvGiGeometry& geometry, double deviation);
// The edge's start vertex, or the origin without one.
KvGePoint3d wrEdgeStartPoint(const KvBrEdge& edge);

#endif  // WR_EDGE_DRAWING_H
