#include "KvBrepRenderCache.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "wrEdgeDrawing.h"
#include "wrFaceTraits.h"
#include "wrFaceWalk.h"

namespace {

uint32_t unpackedCount(const wrPackedFlags& flags) {
  return uint32_t(flags.bytes().length()) * (flags.packing() == 1 ? 4u : 8u);
}

}  // namespace

int32_t wrFaceMarker(const KvBrFace& face, int32_t k) {
  int32_t marker = 0;
  if (face.topologyId(marker) != kBrOk) marker = 4 * k + 5;
  return marker;
}

void wrRenderCache::append(const wrRenderCacheElement& element) {
  if (elements.size() >= elements.max_size()) throw std::length_error("list<T> too long");
  elements.push_back(element);
}

wrRenderCacheElement& wrRenderCache::lastElement() {
  if (elements.empty()) throw KvError(eInvalidIndex);
  return elements.back();
}

void wrRenderCache::clear() {
  elements.clear();
  matrix = KvGeMatrix3d();
}

bool wrRenderCache::sameSettings(const wrDrawContext& a, const wrDrawContext& b) {
  return a.countLimit == b.countLimit && a.maxEdgeLength == b.maxEdgeLength &&
         a.maxAngle == b.maxAngle && a.deviation == b.deviation &&
         a.reservedValue == b.reservedValue && a.splineSubdivisions == b.splineSubdivisions &&
         a.edgeSegmentCount == b.edgeSegmentCount && a.useFacetRes == b.useFacetRes;
}

bool wrRenderCache::matchesFaces(const KvBrBrep& brep) const {
  auto cursor = elements.begin();
  wrForEachFace(brep, [&](const KvBrFace&, int32_t marker) {
    if (cursor != elements.end() && cursor->faceMarker == marker) ++cursor;
    return cursor != elements.end();
  });
  return cursor == elements.end();
}

void wrRenderCache::transformBy(const KvGeMatrix3d& by, bool cacheOnly) {
  matrix.multiplyLeft(by);
  if (cacheOnly) return;
  // Each mapper moves once, however many elements share it: moving it per element would apply
  // the transform to a shared copy more than once.
  std::set<const KvGiMapper*> moved;
  for (wrRenderCacheElement& element : elements) {
    if (element.mapper && moved.insert(element.mapper.get()).second)
      element.mapper->transform.multiplyLeft(by);
  }
}

void wrRenderCache::reserveScratch(KvArray<uint8_t>& edgeVisibility,
                                   KvArray<int32_t>& faceList) const {
  uint32_t flags = 0;
  uint32_t list = 0;
  for (const wrRenderCacheElement& element : elements) {
    flags = std::max(flags, unpackedCount(element.edgeFlags));
    const uint32_t n = element.triangles.count();
    list = std::max(list, n + n / 3);
  }
  if (uint32_t(edgeVisibility.physicalLength()) < flags) edgeVisibility.setCapacity(int32_t(flags));
  if (uint32_t(faceList.physicalLength()) < list) faceList.setCapacity(int32_t(list));
}

bool wrRenderCache::drawCachedFaces(const KvBrBrep& brep, KvGiCommonDraw* draw,
                                    const void* materialSource, bool withEdgeColors,
                                    int32_t onlyMarker) const {
  if (!draw) return true;
  KvGiGeometry& geometry = draw->anyGeometry();
  wrTransformScope placement(matrix, &geometry);
  KvArray<uint8_t> edgeVisibility;
  KvArray<int32_t> faceList;
  reserveScratch(edgeVisibility, faceList);

  wrEdgeColorMap edgeColors;
  if (withEdgeColors) {
    KvBrBrepEdgeTraverser edges;
    for (edges.startOnBrep(brep); !edges.isDone(); edges.advance()) {
      const KvBrEdge edge = edges.currentEdge();
      int32_t id = 0;
      // An edge without identifier cannot be named by a shell edge.
      if (edge.topologyId(id) != kBrOk) continue;
      // Unlike a face, an edge without colour keeps the preset by-colour value.
      KvCmEntityColor color(uint32_t(KvCmEntityColor::kByColor) << 24);
      edge.readColor(color);
      edgeColors.emplace(id, color);
    }
  }

  KvGiSubEntityTraits& traits = draw->traits();
  KvGiContext* context = draw->drawContext();
  auto cursor = elements.begin();
  wrForEachFace(brep, [&](const KvBrFace& face, int32_t marker) {
    if (cursor == elements.end()) return false;
    if (cursor->faceMarker != marker) return true;
    const wrRenderCacheElement& element = *cursor++;
    if (onlyMarker != 0 && onlyMarker != marker) return cursor != elements.end();

    wrMaterialTraitsSaver savedMaterial(traits);
    if (context) wrApplyFaceMaterial(face, traits, *context, materialSource);
    wrFillValues fill;
    const bool hasFill = context && wrApplyFaceFill(face, traits, *context, fill);
    traits.assignSelectionMarker(marker);
    traits.assignMapper(element.mapper.get());
    {
      wrColorScope color(traits, wrFaceColor(face));
      drawElement(element, *draw, edgeVisibility, faceList, withEdgeColors ? &edgeColors : nullptr,
                  hasFill ? &fill.first : nullptr, hasFill ? &fill.second : nullptr);
      traits.assignFill(nullptr);
    }
    return cursor != elements.end();
  });
  return cursor == elements.end();
}

void wrRenderCache::drawElement(const wrRenderCacheElement& element, KvGiCommonDraw& draw,
                                KvArray<uint8_t>& edgeVisibility, KvArray<int32_t>& faceList,
                                const wrEdgeColorMap* edgeColors, const KvGePoint2d* fillValueA,
                                const KvGeVector2d* fillValueB) const {
  // Triangles whose corners meet in one point (at a pole or an apex) stay cached for the face's
  // mesh but are not drawn, as when the mesh was made.
  const KvArray<uint32_t> collapsed = wrCollapsedTriangles(element);
  if (!collapsed.isEmpty()) {
    wrRenderCacheElement drawn = element;
    KvArray<uint8_t> values;
    drawn.edgeFlags.unpack(values);
    if (drawn.edgeMarkers.length() == values.length())
      wrRemoveGroups(drawn.edgeMarkers, collapsed, 3);
    drawn.removeTriangles(collapsed, values, false);
    drawn.edgeFlags.pack(values);
    drawElement(drawn, draw, edgeVisibility, faceList, edgeColors, fillValueA, fillValueB);
    return;
  }
  element.edgeFlags.unpack(edgeVisibility);
  KvGiEdgeData edgeData;
  edgeData.setVisibility(edgeVisibility.isEmpty() ? nullptr : edgeVisibility.data());
  KvArray<KvCmEntityColor> colors;
  if (edgeColors && !element.edgeMarkers.isEmpty()) {
    const KvCmEntityColor none(uint32_t(KvCmEntityColor::kNone) << 24);
    colors.reserve(element.edgeMarkers.length());
    for (int32_t marker : element.edgeMarkers) {
      const auto found = edgeColors->find(marker);
      colors.pushBack(found == edgeColors->end() ? none : found->second);
    }
    edgeData.setTrueColors(colors.data());
  }
  element.triangles.toShellFaceList(faceList);
  const int32_t listSize = faceList.length();

  KvGiFaceData faceData;
  KvGiVertexData vertexData;
  bool withFaceData = false;
  bool withVertexData = false;
  KvArray<KvGeVector3d> repeated;
  if (!element.vertexNormals.isEmpty()) {
    vertexData.normals = element.vertexNormals.data();
    vertexData.orientation = -1;
    withVertexData = true;
  } else if (element.triangleNormals.length() == 1) {
    repeated.resize(listSize / 4, element.triangleNormals[0]);
    faceData.normals = repeated.isEmpty() ? nullptr : repeated.data();
    withFaceData = true;
  } else if (element.triangleNormals.length() > 1) {
    faceData.normals = element.triangleNormals.data();
    withFaceData = true;
  }
  KvArray<KvGePoint2d> fillA;
  KvArray<KvGeVector2d> fillB;
  if (withFaceData && fillValueA && fillValueB) {
    // One entry per face-list entry, more than the faces need: what the shell's reader expects.
    fillA.resize(listSize, *fillValueA);
    fillB.resize(listSize, *fillValueB);
    faceData.fillOrigins = fillA.isEmpty() ? nullptr : fillA.data();
    faceData.fillDirections = fillB.isEmpty() ? nullptr : fillB.data();
  }
  draw.anyGeometry().emitShell(element.vertices.length(), element.vertices.data(), listSize,
                               faceList.data(), &edgeData, withFaceData ? &faceData : nullptr,
                               withVertexData ? &vertexData : nullptr);
}

bool wrReuseRenderCache(wrRenderCache* cache, const wrDrawContext& context, const KvBrBrep& brep,
                        KvGiCommonDraw* draw, const void* materialSource, bool withEdgeColors) {
  if (!cache) return false;
  // A cache whose elements no longer pair with the body's faces would draw less than the body:
  // it is made again instead.
  if (wrRenderCache::sameSettings(cache->context, context) && !cache->isEmpty() &&
      cache->matchesFaces(brep)) {
    if (draw) cache->drawCachedFaces(brep, draw, materialSource, withEdgeColors, 0);
    return true;
  }
  cache->clear();
  return false;
}
