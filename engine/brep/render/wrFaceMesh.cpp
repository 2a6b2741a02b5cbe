#include "wrFaceMesh.h"

#include <cmath>
#include <memory>
#include <utility>

#include "KvBrEntity.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "KvGeVector2d.h"
#include "KvGiCommonDraw.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"
#include "stGraph.h"
#include "wrEdgeDrawing.h"
#include "wrFaceTessellator.h"
#include "wrFaceTraits.h"
#include "wrParamDomain.h"
#include "wrSurface.h"

namespace {

double parameterArea(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c) {
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// Two corners at one output vertex, or at one point under the default tolerance: nothing of the
// triangle is left in space.
uint8_t edgeValueOf(int32_t kind) {
  return kind == stEdge::kBoundary ? 1 : kind == stEdge::kCrease ? 2 : 0;
}

// A node of the face's own (a grid crossing, a seam cut) that a triangle too thin to keep joins
// to a point of a B-rep edge, and that lies on that point in parameters, is that point: it takes
// the edge point's vertex. Dropping the thin triangle alone would leave the edge beside it to the
// neighbouring face only, and the mesh open there.
constexpr double kSameNodeInParameters = 1e-8;

void mergeOntoSharedVertices(const KvArray<stNode*>& corners, const KvArray<uint8_t>& degenerateAt,
                             int32_t sharedCount, KvArray<int32_t>& indices) {
  KvArray<int32_t> replacement;
  for (int32_t t = 0; t < degenerateAt.length(); ++t) {
    if (!degenerateAt[t]) continue;
    for (int32_t i = 0; i < 3; ++i) {
      const stNode* own = corners[3 * t + i];
      if (own->sample.vertexIndex >= 0 && own->sample.vertexIndex < sharedCount) continue;
      for (int32_t j = 0; j < 3; ++j) {
        const stNode* edgePoint = corners[3 * t + j];
        const int32_t v = edgePoint->sample.vertexIndex;
        if (j == i || v < 0 || v >= sharedCount) continue;
        const KvGeVector2d d = own->uv - edgePoint->uv;
        if (!(std::fabs(d.x) <= kSameNodeInParameters && std::fabs(d.y) <= kSameNodeInParameters))
          continue;
        if (replacement.isEmpty()) {
          int32_t most = 0;
          for (int32_t index : indices) most = index > most ? index : most;
          replacement.resize(most + 1, -1);
        }
        replacement.writableAt(indices[3 * t + i]) = indices[3 * t + j];
        break;
      }
    }
  }
  if (replacement.isEmpty()) return;
  // Targets are edge points, never replaced themselves: one pass settles every index.
  for (int32_t k = 0; k < indices.length(); ++k) {
    const int32_t to = replacement[indices[k]];
    if (to >= 0) indices.writableAt(k) = to;
  }
}

}  // namespace

void wrDrawFaceMesh(KvGiCommonDraw& draw, const KvBrFace& face, const wrRenderCacheElement& m,
                    const KvArray<uint8_t>& edgeValues, const wrEdgeColorMap* edgeColors,
                    bool planar, bool emptyVertexRecord) {
  wrColorScope color(draw.traits(), wrFaceColor(face));
  KvGiEdgeData edgeData;
  edgeData.setVisibility(edgeValues.isEmpty() ? nullptr : edgeValues.data());
  KvArray<KvCmEntityColor> colors;
  if (edgeColors && !m.edgeMarkers.isEmpty()) {
    const KvCmEntityColor none(uint32_t(KvCmEntityColor::kNone) << 24);
    colors.reserve(m.edgeMarkers.length());
    for (int32_t marker : m.edgeMarkers) {
      const auto found = edgeColors->find(marker);
      colors.pushBack(found == edgeColors->end() ? none : found->second);
    }
    edgeData.setTrueColors(colors.data());
  }
  KvArray<int32_t> faceList;
  m.triangles.toShellFaceList(faceList);
  const int32_t listSize = faceList.length();

  KvGiFaceData faceData;
  KvArray<uint8_t> visibility;
  visibility.resize(listSize, uint8_t(m.visible));
  faceData.visibility = visibility.isEmpty() ? nullptr : visibility.data();
  wrFillValues fill;
  KvArray<KvGePoint2d> fillA;
  KvArray<KvGeVector2d> fillB;
  if (wrReadFillValues(face, fill) && listSize > 0) {
    fillA.resize(listSize, fill.first);
    fillB.resize(listSize, fill.second);
    faceData.fillOrigins = fillA.data();
    faceData.fillDirections = fillB.data();
  }
  KvArray<KvGeVector3d> normals;
  KvGiVertexData vertexData;
  const KvGiVertexData* vertexRecord = nullptr;
  if (planar) {
    if (m.triangleNormals.length() == 1)
      normals.resize(listSize / 4, m.triangleNormals[0]);
    else
      normals = m.triangleNormals;
    faceData.normals = normals.isEmpty() ? nullptr : normals.data();
    if (emptyVertexRecord) vertexRecord = &vertexData;
  } else {
    vertexData.normals = m.vertexNormals.isEmpty() ? nullptr : m.vertexNormals.data();
    vertexData.orientation = -1;
    vertexRecord = &vertexData;
  }
  draw.anyGeometry().emitShell(m.vertices.length(), m.vertices.data(), listSize, faceList.data(),
                               &edgeData, &faceData, vertexRecord);
}

void wrBuildFaceMesh(KvGiCommonDraw* draw, const KvArray<stLoop2d>& triangles, const KvBrFace& face,
                     wrSurface& surface, const KvArray<KvGePoint3d>& sharedPoints,
                     wrRenderCache* cache, int32_t faceMarker, double areaTolerance) {
  const KvGeSurface* geometry = surface.geSurface();
  if (!geometry) throw KvError(eNullObjectPointer);
  const bool plane = geometry->kind() == kPlane;
  wrRenderCacheElement m;

  // The traits' draw flags are the face's own only while its shell goes out.
  const uint32_t displayFlags = face.entityFlags();
  wrFaceDrawFlagsScope drawFlags(draw ? &draw->traits() : nullptr, displayFlags);
  if (displayFlags & kWrHiddenFaceFlags) m.visible = 0;

  const int32_t triangleCount = triangles.length();
  KvArray<stNode*> corners;
  corners.reserve(3 * triangleCount);
  // Triangles too small in parameter space, and those whose corners land on one point of the
  // surface; the latter have their full area in parameters where a row of nodes maps to one
  // pole or apex.
  KvArray<uint8_t> degenerateAt;
  degenerateAt.resize(triangleCount, 0);
  const bool faceSense = wrFaceSense(&surface);
  const bool loopsReversed = surface.loopsReversed != 0;
  for (int32_t t = 0; t < triangleCount; ++t) {
    const stLoop2d& triangle = triangles[t];
    stNode* n[3] = {triangle.nodes.checkedAt(0), triangle.nodes.checkedAt(1),
                    triangle.nodes.checkedAt(2)};
    if (!n[0] || !n[1] || !n[2]) throw KvError(eNullObjectPointer);
    const double area = parameterArea(n[0]->uv, n[1]->uv, n[2]->uv);
    const bool clockwise = !(area > 0.0);
    if (!(std::fabs(area) > areaTolerance)) degenerateAt.writableAt(t) = 1;
    bool swap = plane ? clockwise == loopsReversed : clockwise == faceSense;
    if (!plane && loopsReversed) swap = !swap;
    if (swap) std::swap(n[0], n[2]);
    for (stNode* node : n)
      corners.pushBack(node);
  }

  // Points of B-rep edges come from the body's shared array, so that neighbouring faces meet
  // exactly; only their normals are evaluated here.
  const int32_t q = sharedPoints.length();
  const bool negate = (surface.faceSameSense != 0) == loopsReversed;
  KvArray<int32_t> sharedToLocal;
  KvArray<int32_t> indices;
  indices.reserve(corners.length());
  KvArray<KvGeVector3d> derivatives;
  auto normalAt = [&](const KvGePoint2d& uv) {
    KvGeVector3d normal;
    geometry->evalPoint(uv, 0, derivatives, normal);
    return negate ? -normal : normal;
  };
  for (stNode* node : corners) {
    const int32_t v = node->sample.vertexIndex;
    if (v == -1) {
      const int32_t i = m.vertices.length();
      if (plane) {
        m.vertices.pushBack(geometry->evalPoint(node->uv));
      } else {
        KvGeVector3d normal;
        m.vertices.pushBack(geometry->evalPoint(node->uv, 0, derivatives, normal));
        m.vertexNormals.pushBack(negate ? -normal : normal);
      }
      indices.pushBack(i);
      node->sample.vertexIndex = q + i;
      node->sample.auxIndex = 0;
    } else if (v >= 0 && v < q) {
      if (sharedToLocal.isEmpty()) sharedToLocal.resize(q, -1);
      int32_t& local = sharedToLocal.writableAt(v);
      if (local == -1) {
        local = m.vertices.length();
        m.vertices.pushBack(sharedPoints[v]);
        if (!plane) m.vertexNormals.pushBack(normalAt(node->uv));
      }
      indices.pushBack(local);
    } else {
      if (v < 0 || v - q >= m.vertices.length()) throw KvError(eInvalidIndex);
      indices.pushBack(v - q);
    }
  }
  mergeOntoSharedVertices(corners, degenerateAt, q, indices);
  m.vertices.setCapacity(m.vertices.length());
  m.triangles.setWidthAndCount(uint32_t(indices.length()), uint32_t(m.vertices.length()));
  m.triangles.assignFrom(indices);
  // Degenerate in parameter space, or with corners that meet in one point in space.
  KvArray<uint32_t> degenerate;
  const KvArray<uint32_t> collapsed = wrCollapsedTriangles(m);
  for (int32_t t = 0, next = 0; t < triangleCount; ++t) {
    const bool meets = next < collapsed.length() && collapsed[next] == uint32_t(t);
    if (meets) ++next;
    if (degenerateAt[t] || meets) degenerate.pushBack(uint32_t(t));
  }
  for (stNode* node : corners) {
    if (node->sample.vertexIndex >= q) node->sample = wrEdgeSample();
  }
  m.computeTriangleNormals(plane || loopsReversed);
  if (triangleCount == 0) return;

  KvArray<uint8_t> edgeValues;
  edgeValues.reserve(3 * triangleCount);
  if (cache)
    m.neighbours.setWidthAndCount(uint32_t(3 * triangleCount), uint32_t(3 * triangleCount));
  for (int32_t t = 0; t < triangleCount; ++t) {
    for (int32_t k = 0; k < 3; ++k) {
      stNode* from = corners[3 * t + k];
      stNode* to = corners[3 * t + (k + 1) % 3];
      stEdge* e = nullptr;
      // A side with no graph edge has nothing across it that the graph knows of.
      if (!from->findFanEdgeTo(to, e) || !e) {
        edgeValues.pushBack(1);
        continue;
      }
      if (e->kind == stEdge::kUnclassified) e->classify(m.triangleNormals, plane);
      edgeValues.pushBack(edgeValueOf(e->kind));
      if (cache) {
        uint32_t neighbour = 0;
        if (e->firstTriangle >= 0 && e->secondTriangle >= 0)
          neighbour = 1 + uint32_t(e->firstTriangle == t ? e->secondTriangle : e->firstTriangle);
        m.neighbours.setAt(uint32_t(3 * t + k), neighbour);
      }
    }
  }
  if (cache && draw) {
    if (const KvGiMapper* mapper = draw->traits().getMapper())
      m.mapper = std::make_shared<KvGiMapper>(*mapper);
  }
  m.faceMarker = faceMarker;
  if (cache) {
    m.edgeFlags.pack(edgeValues);
    m.trimCapacity();
    cache->append(m);
  }
  m.removeTriangles(degenerate, edgeValues, cache != nullptr);
  if (draw) wrDrawFaceMesh(*draw, face, m, edgeValues, nullptr, plane, false);
}
