// The render cache: the triangle meshes of a body's faces from one shaded render, with the draw
// settings they were made with and the transform that takes their vertices into the body's model
// space. Later draws with the same settings replay the meshes instead of tessellating again; the
// silhouette and face-mesh operations read them.
#ifndef KV_BREP_RENDER_CACHE_H
#define KV_BREP_RENDER_CACHE_H

#include <cstdint>
#include <list>
#include <map>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "wrDrawContext.h"
#include "wrRenderCacheElement.h"

class KvBrBrep;
class KvBrFace;
class KvGiCommonDraw;

// B-rep edge identifier -> the colour its shell edges take.
using wrEdgeColorMap = std::map<int32_t, KvCmEntityColor>;

// The selection marker of the k-th face (from 0, in complex, shell, face order): its own
// identifier, else 4k + 5.
int32_t wrFaceMarker(const KvBrFace& face, int32_t k);

class wrRenderCache {
 public:
  wrRenderCache() = default;
  virtual ~wrRenderCache() = default;

  // One element per meshed face, in the faces' traversal order; a face without a mesh has none.
  // A member standard list rather than a base list class: the same append, walk, count and clear,
  // and nothing outside reads the list's layout.
  std::list<wrRenderCacheElement> elements;
  // What the meshes were made with: the renderer's construction defaults until a render stores
  // its own.
  wrDrawContext context;
  // Cached vertices to the body's model space.
  KvGeMatrix3d matrix;

  bool isEmpty() const { return elements.empty(); }
  size_t count() const { return elements.size(); }
  // std::length_error "list<T> too long" when the list is full.
  void append(const wrRenderCacheElement& element);
  // KvError eInvalidIndex on an empty cache.
  wrRenderCacheElement& lastElement();
  // Drops every element and puts the transform back to the identity: a cache without meshes has
  // nothing to place.
  void clear();

  // Whether meshes made with one context serve another: the count, the four doubles (exactly),
  // the spline subdivisions, the edge segment count and the facet-resolution byte agree. The
  // exact-parameter and view-dependent bytes do not change a mesh.
  static bool sameSettings(const wrDrawContext& a, const wrDrawContext& b);
  // The elements pair one to one, in order, with faces of the body that carry their markers.
  bool matchesFaces(const KvBrBrep& brep) const;

  // The transform becomes matrix x transform; unless cacheOnly is set, so does every element's
  // mapper transform (shared by the element's copies, which all see it).
  void transformBy(const KvGeMatrix3d& matrix, bool cacheOnly);
  // Grows the scratch arrays of a replay, where needed, for the largest element: the unpacked
  // edge flags and the shell face list.
  void reserveScratch(KvArray<uint8_t>& edgeVisibility, KvArray<int32_t>& faceList) const;
  // Every cached face (onlyMarker 0) or only the one with that marker, as shells with the face's
  // material, fill, marker, mapper and colour, the traits put back after each face. False, with
  // the faces before it drawn, when an element is left that no remaining face carries.
  bool drawCachedFaces(const KvBrBrep& brep, KvGiCommonDraw* draw, const void* materialSource,
                       bool withEdgeColors, int32_t onlyMarker) const;
  // One element as one shell. The fill values go to the face data only when both are given and
  // the shell has face data.
  void drawElement(const wrRenderCacheElement& element, KvGiCommonDraw& draw,
                   KvArray<uint8_t>& edgeVisibility, KvArray<int32_t>& faceList,
                   const wrEdgeColorMap* edgeColors, const KvGePoint2d* fillValueA,
                   const KvGeVector2d* fillValueB) const;
};

// The reuse test of a shaded render: true when the cache holds meshes made with the same settings
// for this body, after drawing them when a draw is given. Otherwise the cache (when there is one)
// is cleared, so that the render fills it again, and the answer is false.
bool wrReuseRenderCache(wrRenderCache* cache, const wrDrawContext& context, const KvBrBrep& brep,
                        KvGiCommonDraw* draw, const void* materialSource, bool withEdgeColors);

#endif  // KV_BREP_RENDER_CACHE_H
