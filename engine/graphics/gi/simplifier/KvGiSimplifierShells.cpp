#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "KvGeCrossingPolygon.h"
#include "KvGeCurve2d.h"
#include "KvGeHatchStrokes.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeTess2.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiHatchPattern.h"
#include "KvGiLayerTraits.h"
#include "KvGiMapper.h"
#include "KvGiMapperItems.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvRaise.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"

bool kvgiShellFaceListIsValid(int32_t vertexCount, int32_t faceListSize, const int32_t* faceList) {
  if (vertexCount <= 0 || faceListSize <= 0 || !faceList) return false;
  int32_t i = 0;
  while (i < faceListSize) {
    const int32_t count = faceList[i];
    if (count == 0 || count == std::numeric_limits<int32_t>::min()) return false;
    const int32_t n = count < 0 ? -count : count;
    if (n > faceListSize - i - 1) return false;
    for (int32_t k = 1; k <= n; ++k)
      if (faceList[i + k] < 0 || faceList[i + k] >= vertexCount) return false;
    i += n + 1;
  }
  return true;
}

bool kvgiMeshSizeIsValid(int32_t rows, int32_t columns) {
  return rows > 0 && columns > 0 && int64_t(rows) * int64_t(columns) <= INT32_MAX;
}

namespace {

// Sets per-face and per-edge attributes into the traits and puts the entity's own values back
// when it ends, in every render mode: explode and proxy graphics draw in mode 0 and must not
// leave the last face's colour on the entity.
// One object serves as face applier, edge applier or both, so the saved and last applied values
// a face and an edge applier would share exist once by construction.
class DataApplier {
 public:
  DataApplier(KvGiConveyorContext* context, KvGiSubEntityTraits* traits, const KvGiFaceData* faces,
              const KvGiEdgeData* edges, bool wireMode, bool testFaceVisibility)
      : context_(context), traits_(traits), faces_(faces), edges_(edges) {
    if (!traits_) return;
    const uint32_t dcFlags = context_ ? context_->drawContextFlags() : 0;
    if (faces_) {
      if (faces_->colors || faces_->trueColors) faceColor_ = true;
      faceLayer_ = faces_->layers != nullptr;
      faceMarker_ = faces_->selectionMarkers != nullptr;
      if (!wireMode) {
        faceMaterial_ = faces_->materials != nullptr;
        faceMapper_ = faces_->mappers != nullptr;
        faceTransparency_ = faces_->transparencies != nullptr;
      }
      faceVisibility_ = testFaceVisibility && faces_->visibility;
      flushEachFace_ = faceMarker_ && (dcFlags & 0x80);
    }
    if (edges_) {
      edgeColor_ = edges_->colors() || edges_->trueColors();
      edgeLayer_ = edges_->layers() != nullptr;
      edgeLinetype_ = edges_->linetypes() != nullptr;
      edgeMarker_ = edges_->selectionMarkers() != nullptr;
      edgeVisibility_ = edges_->visibility() != nullptr;
      // Markers are flushed per element only for the kind that carries them.
      flushEachEdge_ = edgeMarker_ && (dcFlags & 0x80);
    }
    savedColor_ = lastColor_ = traits_->getTrueColor();
    entityLayer_ = savedLayer_ = lastLayer_ = traits_->getLayer();
    savedLinetype_ = lastLinetype_ = traits_->getLineType();
    savedMaterial_ = lastMaterial_ = traits_->getMaterial();
    savedTransparency_ = lastTransparency_ = traits_->getTransparency();
    if (const KvGiMapper* m = traits_->getMapper()) {
      savedMapper_ = *m;
      hadMapper_ = true;
    }
  }
  ~DataApplier() { restore(); }
  DataApplier(const DataApplier&) = delete;
  DataApplier& operator=(const DataApplier&) = delete;

  bool anyFaceAttribute() const {
    return faceColor_ || faceLayer_ || faceMarker_ || faceMaterial_ || faceMapper_ ||
           faceTransparency_ || faceVisibility_;
  }
  bool anyEdgeAttribute() const {
    return edgeColor_ || edgeLayer_ || edgeLinetype_ || edgeMarker_ || edgeVisibility_;
  }

  bool applyFace(int32_t i) {
    if (!traits_ || !anyFaceAttribute()) return true;
    if (faceMarker_) traits_->assignSelectionMarker(faces_->selectionMarkers[i]);
    if (faceVisibility_ && faces_->visibility[i] == 0) return false;
    bool changed = flushEachFace_;
    if (faces_->colors) {
      KvCmEntityColor c;
      c.assignColorIndex(faces_->colors[i]);
      if (c != lastColor_) {
        lastColor_ = c;
        traits_->assignColorIndex(faces_->colors[i]);
        changed = appliedColor_ = true;
      }
    }
    if (faces_->trueColors && faces_->trueColors[i] != lastColor_) {
      lastColor_ = faces_->trueColors[i];
      traits_->assignTrueColor(lastColor_);
      changed = appliedColor_ = true;
    }
    if (faceLayer_ && applyLayer(faces_->layers[i])) changed = true;
    if (faceMaterial_ && faces_->materials[i] != lastMaterial_) {
      lastMaterial_ = faces_->materials[i];
      traits_->assignMaterial(lastMaterial_);
      changed = appliedMaterial_ = true;
    }
    if (faceMapper_) {
      traits_->assignMapper(&faces_->mappers[i]);
      changed = appliedMapper_ = true;
    }
    if (faceTransparency_ && faces_->transparencies[i] != lastTransparency_) {
      lastTransparency_ = faces_->transparencies[i];
      traits_->assignTransparency(lastTransparency_);
      changed = appliedTransparency_ = true;
    }
    if (context_ && !context_->shouldDraw()) return false;
    if (changed && context_) context_->flushTraits();
    return true;
  }

  bool applyEdge(int32_t i) {
    if (!traits_ || !anyEdgeAttribute()) return true;
    if (edgeMarker_) traits_->assignSelectionMarker(edges_->selectionMarkers()[i]);
    if (edgeVisibility_ && edges_->visibility()[i] == 0) return false;
    bool changed = flushEachEdge_;
    if (edges_->colors()) {
      KvCmEntityColor c;
      c.assignColorIndex(edges_->colors()[i]);
      if (c != lastColor_) {
        lastColor_ = c;
        traits_->assignColorIndex(edges_->colors()[i]);
        changed = appliedColor_ = true;
      }
    }
    if (edges_->trueColors() && edges_->trueColors()[i] != lastColor_) {
      lastColor_ = edges_->trueColors()[i];
      traits_->assignTrueColor(lastColor_);
      changed = appliedColor_ = true;
    }
    if (edgeLayer_ && applyLayer(edges_->layers()[i])) changed = true;
    if (edgeLinetype_ && edges_->linetypes()[i] != lastLinetype_) {
      lastLinetype_ = edges_->linetypes()[i];
      traits_->assignLineType(lastLinetype_);
      changed = appliedLinetype_ = true;
    }
    if (context_ && !context_->shouldDraw()) return false;
    if (changed && context_) context_->flushTraits();
    return true;
  }

  // Put back in every render mode, 0 included, and flushed: a face's or edge's attributes left
  // in the traits would otherwise reach the drawable's next primitive.
  void restore() {
    if (!traits_ || restored_) return;
    restored_ = true;
    bool changed = false;
    if (appliedColor_ && lastColor_ != savedColor_) traits_->assignTrueColor(savedColor_), changed = true;
    if (appliedLayer_ && lastLayer_ != savedLayer_) traits_->assignLayer(savedLayer_), changed = true;
    if (appliedLinetype_ && lastLinetype_ != savedLinetype_)
      traits_->assignLineType(savedLinetype_), changed = true;
    if (appliedMaterial_ && lastMaterial_ != savedMaterial_)
      traits_->assignMaterial(savedMaterial_), changed = true;
    if (appliedTransparency_ && lastTransparency_ != savedTransparency_)
      traits_->assignTransparency(savedTransparency_), changed = true;
    if (appliedMapper_) traits_->assignMapper(hadMapper_ ? &savedMapper_ : nullptr), changed = true;
    if (changed && context_) context_->flushTraits();
  }

 private:
  // A face or edge on the drawing's layer "0" takes the layer of the entity (inside a block
  // reference, the reference's layer), as entities on layer "0" do. True when the step set a
  // layer or would have set the one already applied.
  bool applyLayer(KvGiObjectId layer) {
    if (layer == lastLayer_) return false;
    KvGiObjectId chosen = layer;
    if (entityLayer_ && isLayerZero(layer)) chosen = entityLayer_;
    if (chosen != lastLayer_) {
      lastLayer_ = chosen;
      traits_->assignLayer(chosen);
      appliedLayer_ = true;
    }
    return true;
  }
  bool isLayerZero(KvGiObjectId layer) {
    if (!layer || !context_) return false;
    const auto known = layerZero_.find(layer);
    if (known != layerZero_.end()) return known->second;
    bool zero = false;
    if (KvSmartPtr<KvGiDrawable> drawable = context_->drawContext().openDrawable(layer)) {
      KvStaticRxObject<KvGiLayerTraitsData> taker;
      zero = (drawable->applyTraits(&taker) & KvGiLayerTraits::kLayerZero) != 0;
    }
    layerZero_.emplace(layer, zero);
    return zero;
  }

  KvGiConveyorContext* context_;
  KvGiSubEntityTraits* traits_;
  const KvGiFaceData* faces_;
  const KvGiEdgeData* edges_;
  bool faceColor_ = false, faceLayer_ = false, faceMarker_ = false, faceMaterial_ = false,
       faceMapper_ = false, faceTransparency_ = false, faceVisibility_ = false;
  bool edgeColor_ = false, edgeLayer_ = false, edgeLinetype_ = false, edgeMarker_ = false,
       edgeVisibility_ = false;
  bool flushEachFace_ = false, flushEachEdge_ = false;
  bool appliedColor_ = false, appliedLayer_ = false, appliedLinetype_ = false,
       appliedMaterial_ = false, appliedMapper_ = false, appliedTransparency_ = false;
  bool restored_ = false;
  KvCmEntityColor savedColor_, lastColor_;
  KvGiObjectId entityLayer_ = nullptr, savedLayer_ = nullptr, lastLayer_ = nullptr;
  std::unordered_map<KvGiObjectId, bool> layerZero_;
  KvGiObjectId savedLinetype_ = nullptr, lastLinetype_ = nullptr;
  KvGiObjectId savedMaterial_ = nullptr, lastMaterial_ = nullptr;
  KvCmTransparency savedTransparency_, lastTransparency_;
  KvGiMapper savedMapper_;
  bool hadMapper_ = false;
};

bool aborted(KvGiConveyorContext* context) { return context && context->regenAborted(); }

// The unit normal of a loop by the sums of its fan's cross products; zero when degenerate.
KvGeVector3d loopNormal(const KvGePoint3d* v, const int32_t* loop, int32_t n) {
  KvGeVector3d a, b;
  for (int32_t j = 1; j + 1 < n; ++j) {
    const KvGeVector3d t = (v[loop[j + 1]] - v[loop[0]]).cross(v[loop[j]] - v[loop[0]]);
    if (t.dotProduct(a) >= 0.0)
      a += t;
    else
      b += t;
  }
  KvGeVector3d sum = a + b;
  if (sum.length() > 1e-10) return sum * (1.0 / sum.length());
  if (b.length() > 1e-10) return b * (1.0 / b.length());
  return KvGeVector3d();
}

// A normal that is not a number (a corner not finite, or products that overflow) leaves a face
// without a plane as surely as a short one does.
bool usableNormal(const KvGeVector3d& n) {
  return n.length() > 1e-10;
}

// A corner that is not finite has no place in a face's plane, and the projection refuses it.
bool loopsAreFinite(const KvGePoint3d* v, const int32_t* faceList, int32_t faceListSize) {
  for (int32_t l = 0; l < faceListSize; l += std::abs(faceList[l]) + 1)
    for (int32_t k = 1; k <= std::abs(faceList[l]); ++k) {
      const KvGePoint3d& p = v[faceList[l + k]];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
  return true;
}

// Sets the edge-kind bits from an edge's visibility entry.
void edgeBitsFrom(uint32_t& flags, uint8_t visibility) {
  flags &= ~(KvGiGeometrySimplifier::kEdgeVisible | KvGiGeometrySimplifier::kEdgeSilhouette);
  if (visibility == 1) flags |= KvGiGeometrySimplifier::kEdgeVisible;
  if (visibility == 2) flags |= KvGiGeometrySimplifier::kEdgeSilhouette;
}

// Collects the shell edges that may be silhouettes into groups of coincident edges: an edge that
// two faces share appears once per face, and the faces of a group decide whether it is drawn.
class KvGiShellEdgeGrouper {
 public:
  struct Edge {
    int32_t a, b, number, face;
  };
  struct Face {
    int32_t position, number;
    bool normalKnown = false;
    KvGeVector3d normal;
  };

  KvGiShellEdgeGrouper(const KvGePoint3d* vertices, int32_t faceListSize, const int32_t* faceList)
      : vertices_(vertices) {
    int32_t used = 0, edges = 0;
    for (int32_t i = 0; i < faceListSize;) {
      const int32_t n = std::abs(faceList[i]);
      for (int32_t k = 1; k <= n; ++k)
        used = std::max(used, faceList[i + k] + 1);
      edges += n;
      i += n + 1;
    }
    weld_.resize(size_t(used));
    std::vector<int32_t> order(static_cast<size_t>(used));
    for (int32_t v = 0; v < used; ++v)
      order[size_t(v)] = weld_[size_t(v)] = v;
    weldRun(order.begin(), order.end(), 0);
    groups_.reserve(size_t(edges));
    groupsAt_.resize(size_t(used));
  }

  void add(int32_t a, int32_t b, int32_t number, int32_t face) {
    const Edge edge{a, b, number, face};
    for (int32_t g : groupsAt_[size_t(weld_[size_t(a)])]) {
      for (const Edge& other : groups_[size_t(g)]) {
        if (coincide(edge, other)) {
          groups_[size_t(g)].push_back(edge);
          return;
        }
      }
    }
    groups_.push_back({edge});
    const int32_t g = int32_t(groups_.size()) - 1;
    groupsAt_[size_t(weld_[size_t(a)])].push_back(g);
    if (weld_[size_t(b)] != weld_[size_t(a)]) groupsAt_[size_t(weld_[size_t(b)])].push_back(g);
  }

  std::vector<std::vector<Edge>>& groups() { return groups_; }

 private:
  bool coincide(const Edge& e, const Edge& o) const {
    if ((e.a == o.a && e.b == o.b) || (e.a == o.b && e.b == o.a)) return true;
    const KvGeTolerance tol{1e-10, 5e-05};
    const KvGePoint3d &ea = vertices_[e.a], &eb = vertices_[e.b];
    const KvGePoint3d &oa = vertices_[o.a], &ob = vertices_[o.b];
    return (ea.isEqualTo(oa, tol) && eb.isEqualTo(ob, tol)) ||
           (ea.isEqualTo(ob, tol) && eb.isEqualTo(oa, tol));
  }
  // Sorts a run by one coordinate, splits it where the coordinate moves on by more than 1e-10
  // from the part's first, and goes on with the next coordinate; the parts left after z map to
  // their smallest index.
  void weldRun(std::vector<int32_t>::iterator first, std::vector<int32_t>::iterator last,
               int axis) {
    if (first == last) return;
    auto coord = [&](int32_t v) {
      const KvGePoint3d& p = vertices_[v];
      return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    };
    if (axis == 3) {
      const int32_t smallest = *std::min_element(first, last);
      for (auto it = first; it != last; ++it)
        weld_[size_t(*it)] = smallest;
      return;
    }
    std::sort(first, last, [&](int32_t l, int32_t r) { return coord(l) < coord(r); });
    while (first != last) {
      const double start = coord(*first);
      auto end = first;
      while (end != last && start + 1e-10 >= coord(*end))
        ++end;
      weldRun(first, end, axis + 1);
      first = end;
    }
  }

  const KvGePoint3d* vertices_;
  std::vector<int32_t> weld_;
  std::vector<std::vector<Edge>> groups_;
  std::vector<std::vector<int32_t>> groupsAt_;
};

// The normal a silhouette test reads for a loop: the first fan product of its points that is
// longer than the default tolerance, as a unit vector; zero when there is none.
KvGeVector3d firstFanNormal(const KvGePoint3d* v, const int32_t* loop, int32_t n) {
  for (int32_t k = 1; k + 1 < n; ++k) {
    KvGeVector3d t = (v[loop[k + 1]] - v[loop[0]]).cross(v[loop[k]] - v[loop[0]]);
    if (t.length() > 1e-10) return t * (1.0 / t.length());
  }
  return KvGeVector3d(0, 0, 0);
}

// One face (its first loop outer, every later loop a hole, whatever the sign of its count) over
// projected points, by the holder-based tessellator, each triangle turned like the outer loop
// (the tessellator's own run clockwise).
std::vector<std::array<int32_t, 3>> tessellateProjected(const KvGePoint2d* projected,
                                                        int32_t pointCount,
                                                        const int32_t* faceList,
                                                        int32_t length) {
  std::vector<int32_t> loops(faceList, faceList + std::max(length, 0));
  for (size_t l = 0; l < loops.size(); l += size_t(std::abs(int64_t(loops[l]))) + 1) {
    if (loops[l] == INT32_MIN) break;
    loops[l] = l == 0 ? std::abs(loops[l]) : -std::abs(loops[l]);
  }
  KvArray<int32_t> records;
  KvGeTess2::triangulateFaces(projected, pointCount, loops.data(), int32_t(loops.size()),
                              records, 0);
  double twice = 0;
  const int32_t n = loops.empty() ? 0 : std::min(loops[0], int32_t(loops.size()) - 1);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t ia = loops[size_t(1 + k)], ib = loops[size_t(1 + (k + 1) % n)];
    if (ia < 0 || ia >= pointCount || ib < 0 || ib >= pointCount) return {};
    const KvGePoint2d& a = projected[ia];
    const KvGePoint2d& b = projected[ib];
    twice += a.x * b.y - b.x * a.y;
  }
  const bool counterClockwise = twice > 0;
  std::vector<std::array<int32_t, 3>> triangles;
  triangles.reserve(size_t(records.length() / 4));
  for (int32_t r = 0; r + 3 < records.length(); r += 4) {
    if (counterClockwise)
      triangles.push_back({records[r + 1], records[r + 3], records[r + 2]});
    else
      triangles.push_back({records[r + 1], records[r + 2], records[r + 3]});
  }
  return triangles;
}

}  // namespace

void KvGiGeometrySimplifier::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                       int32_t faceListSize, const int32_t* faceList,
                                       const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                       const KvGiVertexData* vertexData) {
  if (!vertices || !kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) return;
  setVertexList(vertexCount, vertices, vertexData);
  bool drawEdges = false, secondary = false;
  const bool fill = decideShellFill(drawEdges, secondary);
  if (traits_ && traits_->getFill()) {
    if (fill) shellFillOut(vertices, faceListSize, faceList, edgeData, faceData);
    return;
  }
  if (secondary && traits_) {
    const KvCmEntityColor primary = traits_->getTrueColor();
    traits_->assignTrueColor(traits_->getSecondaryTrueColor());
    flushTraits();
    {
      struct Back {
        KvGiGeometrySimplifier& s;
        KvCmEntityColor color;
        ~Back() {
          s.simplifierTraits()->assignTrueColor(color);
          s.flushTraits();
        }
      } back{*this, primary};
      shellFacesOut(faceListSize, faceList, edgeData, faceData);
    }
    shellWiresOut(faceListSize, faceList, edgeData, faceData);
    return;
  }
  if (fill) shellFacesOut(faceListSize, faceList, edgeData, faceData);
  if (drawEdges) shellWiresOut(faceListSize, faceList, edgeData, faceData);
}

namespace {

KvGeVector3d unitOrZero(KvGeVector3d v) {
  v.normalizeGetLength(1e-10);
  return v;
}

}  // namespace

void kvgiMeshVertexNormals(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                           std::vector<KvGeVector3d>& normals) {
  normals.assign(size_t(rows) * size_t(columns), KvGeVector3d(0, 0, 0));
  if (rows < 2 || columns < 2) return;
  auto at = [&](int32_t r, int32_t c) { return size_t(r) * size_t(columns) + size_t(c); };
  bool closedRows = columns >= 3, closedColumns = rows >= 3;
  for (int32_t r = 0; closedRows && r < rows; ++r)
    closedRows = vertices[at(r, 0)].isEqualTo(vertices[at(r, columns - 1)]);
  for (int32_t c = 0; closedColumns && c < columns; ++c)
    closedColumns = vertices[at(0, c)].isEqualTo(vertices[at(rows - 1, c)]);
  // Four slots per vertex, one for each quad around it: the quad where the vertex is corner
  // P (lower left), Q (lower right), S (upper left) or T (upper right). Slots no quad fills, and
  // the seam slots of a mesh open in that direction, stay zero.
  enum { kP, kQ, kS, kT };
  std::vector<std::array<KvGeVector3d, 4>> slots(normals.size());
  for (auto& v : slots)
    v.fill(KvGeVector3d(0, 0, 0));
  for (int32_t r = 0; r + 1 < rows; ++r) {
    for (int32_t c = 0; c + 1 < columns; ++c) {
      const KvGePoint3d& p = vertices[at(r, c)];
      const KvGePoint3d& q = vertices[at(r, c + 1)];
      const KvGePoint3d& sv = vertices[at(r + 1, c)];
      const KvGePoint3d& t = vertices[at(r + 1, c + 1)];
      const KvGeVector3d n =
          unitOrZero(unitOrZero((q - p).cross(sv - p)) + unitOrZero((sv - t).cross(q - t)));
      slots[at(r, c)][kP] = n;
      slots[at(r, c + 1)][kQ] = n;
      slots[at(r + 1, c)][kS] = n;
      slots[at(r + 1, c + 1)][kT] = n;
      // Across a closed seam the quad also stands beside the vertices at the other end.
      if (closedRows && c == 0) {
        slots[at(r, columns - 1)][kP] = n;
        slots[at(r + 1, columns - 1)][kS] = n;
      }
      if (closedRows && c == columns - 2) {
        slots[at(r, 0)][kQ] = n;
        slots[at(r + 1, 0)][kT] = n;
      }
      if (closedColumns && r == 0) {
        slots[at(rows - 1, c)][kP] = n;
        slots[at(rows - 1, c + 1)][kQ] = n;
      }
      if (closedColumns && r == rows - 2) {
        slots[at(0, c)][kS] = n;
        slots[at(0, c + 1)][kT] = n;
      }
      // Closed both ways, the quad diagonally across both seams stands beside the far corner
      // too; without it the four corners, which are one point, would get four normals.
      if (closedRows && closedColumns) {
        if (r == 0 && c == 0) slots[at(rows - 1, columns - 1)][kP] = n;
        if (r == 0 && c == columns - 2) slots[at(rows - 1, 0)][kQ] = n;
        if (r == rows - 2 && c == 0) slots[at(0, columns - 1)][kS] = n;
        if (r == rows - 2 && c == columns - 2) slots[at(0, 0)][kT] = n;
      }
    }
  }
  for (size_t v = 0; v < normals.size(); ++v)
    normals[v] = unitOrZero(slots[v][kP] + slots[v][kQ] + slots[v][kS] + slots[v][kT]);
}

void KvGiGeometrySimplifier::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                      const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                      const KvGiVertexData* vertexData) {
  if (!vertices || !kvgiMeshSizeIsValid(rows, columns)) return;
  // Smooth shading needs a normal per vertex; a mesh that brings none gets them from its quads.
  KvGiVertexData computed;
  std::vector<KvGeVector3d> normals;
  if (needsVertexNormals(vertexData)) {
    if (vertexData) computed = *vertexData;
    kvgiMeshVertexNormals(rows, columns, vertices, normals);
    computed.normals = normals.data();
    computed.orientation = -1;
    vertexData = &computed;
  }
  setVertexList(rows * columns, vertices, vertexData);
  bool drawEdges = false, secondary = false;
  const bool fill = decideShellFill(drawEdges, secondary);
  if (fill) meshFacesOut(rows, columns, faceData);
  if (drawEdges) meshWiresOut(rows, columns, edgeData, faceData);
}

void KvGiGeometrySimplifier::meshFacesOut(int32_t rows, int32_t columns,
                                          const KvGiFaceData* faceData) {
  DataApplier applier(context_, traits_, faceData, nullptr, false, true);
  int32_t f = 0;
  for (int32_t r = 0; r + 1 < rows; ++r) {
    for (int32_t c = 0; c + 1 < columns; ++c, ++f) {
      if (aborted(context_)) return;
      if (!applier.applyFace(f)) continue;
      const int32_t e = r * columns + c;
      const int32_t quad[4] = {e, e + 1, e + columns, e + columns + 1};
      quadOutByIndex(quad, faceData && faceData->normals ? &faceData->normals[f] : nullptr);
    }
  }
}

void KvGiGeometrySimplifier::meshWiresOut(int32_t rows, int32_t columns,
                                          const KvGiEdgeData* edgeData,
                                          const KvGiFaceData* faceData) {
  if (rows <= 0 || columns <= 0) return;
  const bool lineweightReset = renderMode_ == 0 && traits_ &&
                               (traits_->getDrawFlags() & kDrawFillByType) &&
                               traits_->getLineWeight() != 0;
  const int32_t oldWeight = traits_ ? traits_->getLineWeight() : 0;
  if (lineweightReset) {
    traits_->assignLineWeight(0);
    flushTraits();
  }
  struct Back {
    KvGiGeometrySimplifier& s;
    bool on;
    int32_t weight;
    ~Back() {
      if (!on) return;
      s.simplifierTraits()->assignLineWeight(weight);
      s.flushTraits();
    }
  } back{*this, lineweightReset, oldWeight};
  if (edgeData) {
    DataApplier applier(context_, traits_, nullptr, edgeData, true, false);
    const uint8_t* vis = edgeData->visibility();
    auto edge = [&](int32_t number, int32_t a, int32_t b) {
      if (!applier.applyEdge(number)) return;
      if (vis) edgeBitsFrom(flags_, vis[number]);
      const int32_t pair[2] = {a, b};
      polylineOutByIndex(2, pair);
      flags_ = (flags_ | kEdgeVisible) & ~kEdgeSilhouette;
    };
    const int32_t rowEdges = rows * (columns - 1);
    for (int32_t r = 0; r + 1 < rows; ++r) {
      for (int32_t c = 0; c + 1 < columns; ++c) {
        if (aborted(context_)) return;
        const int32_t e = r * columns + c;
        edge(r * (columns - 1) + c, e, e + 1);
        edge(rowEdges + c * (rows - 1) + r, e, e + columns);
      }
    }
    for (int32_t r = 0; r + 1 < rows; ++r) {
      if (aborted(context_)) return;
      const int32_t c = columns - 1;
      const int32_t e = r * columns + c;
      edge(rowEdges + c * (rows - 1) + r, e, e + columns);
    }
    for (int32_t c = 0; c + 1 < columns; ++c) {
      if (aborted(context_)) return;
      const int32_t r = rows - 1;
      const int32_t e = r * columns + c;
      edge(r * (columns - 1) + c, e, e + 1);
    }
    return;
  }
  if (faceData && faceData->visibility) {
    DataApplier applier(context_, traits_, faceData, nullptr, true, true);
    int32_t f = 0;
    for (int32_t r = 0; r + 1 < rows; ++r) {
      for (int32_t c = 0; c + 1 < columns; ++c, ++f) {
        if (aborted(context_)) return;
        if (!applier.applyFace(f)) continue;
        const int32_t e = r * columns + c;
        const int32_t loop[5] = {e, e + 1, e + 1 + columns, e + columns, e};
        polylineOutByIndex(5, loop);
      }
    }
    return;
  }
  if (faceData && faceData->selectionMarkers && traits_) {
    int32_t f = 0;
    for (int32_t r = 0; r + 1 < rows; ++r) {
      for (int32_t c = 0; c + 1 < columns; ++c, ++f) {
        if (aborted(context_)) return;
        traits_->assignSelectionMarker(faceData->selectionMarkers[f]);
        if (context_ && (context_->drawContextFlags() & 0x80)) flushTraits();
        const int32_t e = r * columns + c;
        int32_t loop[5];
        int32_t n = 0;
        if (r == 0) loop[n++] = e;
        loop[n++] = e + 1;
        loop[n++] = e + 1 + columns;
        loop[n++] = e + columns;
        if (c == 0) loop[n++] = e;
        polylineOutByIndex(n, loop);
      }
    }
    return;
  }
  std::vector<int32_t> row(static_cast<size_t>(columns));
  for (int32_t r = 0; r < rows; ++r) {
    if (aborted(context_)) return;
    if (r + 1 < rows) {
      for (int32_t c = 0; c < columns; ++c) {
        if (aborted(context_)) return;
        const int32_t pair[2] = {r * columns + c, (r + 1) * columns + c};
        polylineOutByIndex(2, pair);
      }
    }
    for (int32_t c = 0; c < columns; ++c) row[size_t(c)] = r * columns + c;
    polylineOutByIndex(columns, row.data());
  }
}

void KvGiGeometrySimplifier::shellFacesOut(int32_t faceListSize, const int32_t* faceList,
                                           const KvGiEdgeData*, const KvGiFaceData* faceData) {
  if (!traits_ && context_) traits_ = &context_->traits();
  flags_ &= ~(kFirstLoopTriangle | kFirstLoopOther);
  if (!(faceData && faceData->normals) && faceListSize > 0)
    flags_ |= faceList[0] == 3 ? kFirstLoopTriangle : kFirstLoopOther;
  DataApplier applier(context_, traits_, faceData, nullptr, false, true);
  const bool test = applier.anyFaceAttribute();
  int32_t i = 0, f = 0;
  while (i < faceListSize) {
    if (aborted(context_)) return;
    int32_t end = i + std::abs(faceList[i]) + 1;
    while (end < faceListSize && faceList[end] < 0) end += -faceList[end] + 1;
    if (!test || applier.applyFace(f))
      faceLoopsOut(end - i, faceList + i, faceData && faceData->normals ? &faceData->normals[f] : nullptr);
    i = end;
    ++f;
  }
}

namespace {

// The second pass over a shell's wires: every edge that is not plainly visible is grouped with
// the edges coinciding with it, and a group holding a silhouette edge is drawn when its faces
// turn different ways to the viewer, or when the edge bounds one face only.
void silhouettesOut(KvGiGeometrySimplifier& s, int32_t faceListSize, const int32_t* faceList,
                    const uint8_t* vis, const KvGiFaceData* faceData, DataApplier& applier) {
  const KvGePoint3d* vertices = s.vertexList();
  // The grouper indexes by vertex: a list that a node hands in unchecked is not walked.
  if (!vertices || !kvgiShellFaceListIsValid(s.vertexCount(), faceListSize, faceList)) return;
  KvGiShellEdgeGrouper grouper(vertices, faceListSize, faceList);
  std::vector<KvGiShellEdgeGrouper::Face> faces;
  int32_t e = 0, f = 0;
  for (int32_t i = 0; i < faceListSize; ++f) {
    int32_t end = i + std::abs(faceList[i]) + 1;
    while (end < faceListSize && faceList[end] < 0)
      end += -faceList[end] + 1;
    const bool hidden = faceData && faceData->visibility && faceData->visibility[f] == 0;
    for (int32_t l = i; l < end;) {
      const int32_t n = std::abs(faceList[l]);
      const int32_t* loop = faceList + l + 1;
      bool added = false;
      for (int32_t k = 0; k < n; ++k, ++e) {
        if (hidden || vis[e] == 1) continue;
        grouper.add(loop[k], loop[(k + 1) % n], e, int32_t(faces.size()));
        added = true;
      }
      if (added) faces.push_back({l, f, false, KvGeVector3d(0, 0, 0)});
      l += n + 1;
    }
    i = end;
  }
  KvGiConveyorContext* context = s.drawContext();
  KvGeVector3d view(0, 0, -1);
  if (!(s.simplifierFlags() & KvGiGeometrySimplifier::kSilhouettesDownZ) && context)
    view = context->viewportInfo().viewDirection();
  auto sideOf = [&](int32_t record, bool& known) {
    KvGiShellEdgeGrouper::Face& face = faces[size_t(record)];
    KvGeVector3d normal;
    if (faceData && faceData->normals) {
      normal = faceData->normals[face.number];
    } else {
      if (!face.normalKnown) {
        face.normal = firstFanNormal(vertices, faceList + face.position + 1,
                                     std::abs(faceList[face.position]));
        face.normalKnown = true;
      }
      normal = face.normal;
    }
    known = normal.length() > 0.0;
    const double d = normal.dotProduct(view);
    return d > 1e-8 ? 1 : d < -1e-8 ? -1 : 0;
  };
  auto passes = [&](const std::vector<KvGiShellEdgeGrouper::Edge>& group) {
    if (group.size() < 2) return true;
    bool known = false;
    int32_t last = sideOf(group[0].face, known);
    if (!known) last = 0;
    for (size_t k = 1; k < group.size(); ++k) {
      const int32_t side = sideOf(group[k].face, known);
      if (!known) continue;
      if (!(last == side && side != 0)) return true;
      last = side;
    }
    return false;
  };
  for (const auto& group : grouper.groups()) {
    size_t first = 0;
    while (first < group.size() && vis[group[first].number] != 2)
      ++first;
    if (first == group.size() || !passes(group)) continue;
    for (size_t k = first; k < group.size(); ++k) {
      const KvGiShellEdgeGrouper::Edge& edge = group[k];
      applier.applyFace(faces[size_t(edge.face)].number);
      if (!applier.applyEdge(edge.number)) continue;
      if (context) context->flushTraits();
      uint32_t flags = s.simplifierFlags();
      edgeBitsFrom(flags, vis[edge.number]);
      s.setSimplifierFlags(flags);
      const int32_t pair[2] = {edge.a, edge.b};
      s.polylineOutByIndex(2, pair);
      s.setSimplifierFlags((s.simplifierFlags() | KvGiGeometrySimplifier::kEdgeVisible) &
                           ~KvGiGeometrySimplifier::kEdgeSilhouette);
    }
  }
}

}  // namespace

void KvGiGeometrySimplifier::shellWiresOut(int32_t faceListSize, const int32_t* faceList,
                                           const KvGiEdgeData* edgeData,
                                           const KvGiFaceData* faceData) {
  const bool lineweightReset = renderMode_ == 0 && traits_ &&
                               (traits_->getDrawFlags() & kDrawFillByType) &&
                               traits_->getLineWeight() != 0;
  const int32_t oldWeight = traits_ ? traits_->getLineWeight() : 0;
  if (lineweightReset) {
    traits_->assignLineWeight(0);
    flushTraits();
  }
  struct Back {
    KvGiGeometrySimplifier& s;
    bool on;
    int32_t weight;
    ~Back() {
      if (!on) return;
      s.simplifierTraits()->assignLineWeight(weight);
      s.flushTraits();
    }
  } back{*this, lineweightReset, oldWeight};
  DataApplier applier(context_, traits_, faceData, edgeData, true, false);
  const uint8_t* vis = edgeData ? edgeData->visibility() : nullptr;
  // Silhouettes depend on the view: they are drawn apart, after every other edge, where the
  // surface turns away from the viewer.
  const bool deferSilhouettes =
      vis && ((traits_ && traits_->getSelectionGeom()) ||
              (renderMode_ == 2 && context_ && (context_->drawContext().contextFlags() & 0x1)));
  bool silhouettesMet = false;
  int32_t i = 0, f = 0, e = 0;
  while (i < faceListSize) {
    if (aborted(context_)) return;
    int32_t end = i + std::abs(faceList[i]) + 1;
    while (end < faceListSize && faceList[end] < 0) end += -faceList[end] + 1;
    const bool drawn = applier.applyFace(f);
    for (int32_t l = i; l < end;) {
      const int32_t n = std::abs(faceList[l]);
      const int32_t* loop = faceList + l + 1;
      if (!drawn) {
        e += n;
      } else if (edgeData) {
        for (int32_t k = 0; k < n; ++k, ++e) {
          if (deferSilhouettes && vis[e] == 2) {
            silhouettesMet = true;
            continue;
          }
          if (!applier.applyEdge(e)) continue;
          if (vis) edgeBitsFrom(flags_, vis[e]);
          const int32_t pair[2] = {loop[k], loop[(k + 1) % n]};
          polylineOutByIndex(2, pair);
          flags_ = (flags_ | kEdgeVisible) & ~kEdgeSilhouette;
        }
      } else {
        e += n;
        if (n == 3 || n == 4) {
          int32_t closed[5];
          for (int32_t k = 0; k < n; ++k) closed[k] = loop[k];
          closed[n] = loop[0];
          polylineOutByIndex(n + 1, closed);
        } else {
          polylineOutByIndex(n, loop);
          // A loop of one vertex has no edge back to itself to draw.
          if (n > 1) {
            const int32_t pair[2] = {loop[0], loop[n - 1]};
            polylineOutByIndex(2, pair);
          }
        }
      }
      l += n + 1;
    }
    i = end;
    ++f;
  }
  if (silhouettesMet) silhouettesOut(*this, faceListSize, faceList, vis, faceData, applier);
}

void KvGiGeometrySimplifier::faceLoopsOut(int32_t faceListSize, const int32_t* faceList,
                                          const KvGeVector3d* normal) {
  if (faceListSize <= 0) return;
  const int32_t n0 = std::abs(faceList[0]);
  const bool simple = faceListSize == n0 + 1;
  if (simple && n0 == 3) {
    if (normal || !(flags_ & kFirstLoopOther)) {
      triangleOutByIndex(faceList + 1, normal);
      return;
    }
    const KvGePoint3d& p1 = vertices_[faceList[1]];
    KvGeVector3d nn = (vertices_[faceList[2]] - p1).cross(vertices_[faceList[3]] - p1);
    const double len = nn.length();
    if (len > 1e-300) nn = nn * (1.0 / len);
    triangleOutByIndex(faceList + 1, &nn);
    return;
  }
  const KvGeVector3d f = loopNormal(vertices_, faceList + 1, n0);
  KvGeVector3d projection = f, output = f;
  if (normal) {
    projection = f.dotProduct(*normal) < 0.0 ? f : *normal;
    output = *normal;
  }
  if (!usableNormal(output) || !usableNormal(projection)) return;
  if (simple && n0 == 4) {
    const int32_t* q = faceList + 1;
    const KvGePoint3d& p0 = vertices_[q[0]];
    KvGeVector3d e = vertices_[q[2]] - p0;
    const double a = e.length();
    KvGeVector3d p = output.cross(e);
    if (a > 1e-10 && p.length() > 1e-10) {
      e = e * (1.0 / a);
      p = p * (1.0 / p.length());
      const double e1 = (vertices_[q[1]] - p0).dotProduct(e), p1 = (vertices_[q[1]] - p0).dotProduct(p);
      const double e3 = (vertices_[q[3]] - p0).dotProduct(e), p3 = (vertices_[q[3]] - p0).dotProduct(p);
      const double lowE = std::min(e1, e3), highE = std::max(e1, e3);
      bool split = lowE <= a + 1e-10 && highE >= -1e-10 &&
                   ((p1 < -1e-10 && p3 > 1e-10) || (p1 > 1e-10 && p3 < -1e-10));
      if (split) {
        const double t = p1 / (p1 - p3);
        const double x = e1 + (e3 - e1) * t;
        split = x >= -1e-10 && x <= a + 1e-10;
      }
      if (split) {
        const KvGeVector3d* nn = (flags_ & kFirstLoopTriangle) ? nullptr : &output;
        const int32_t t1[3] = {q[0], q[1], q[2]};
        const int32_t t2[3] = {q[0], q[2], q[3]};
        triangleOutByIndex(t1, nn);
        triangleOutByIndex(t2, nn);
        return;
      }
    }
  }
  const KvGeVector3d* outNormal = (flags_ & kFirstLoopTriangle) ? nullptr : &output;
  // Indices are checked first: a bad one is the caller's error, a corner not finite is the face's.
  for (int32_t l = 0; l < faceListSize; l += std::abs(faceList[l]) + 1)
    for (int32_t k = 1; k <= std::abs(faceList[l]); ++k)
      if (faceList[l + k] < 0 || faceList[l + k] >= vertexCount_) kvThrowError(eInvalidIndex);
  if (!loopsAreFinite(vertices_, faceList, faceListSize)) return;
  const KvGeMatrix3d toPlane = KvGeMatrix3d::wcsToOcsMatrix(projection);
  projectedPoints_.resize(vertexCount_);
  KvGePoint2d* projected = projectedPoints_.writableData();
  for (int32_t l = 0; l < faceListSize;) {
    const int32_t n = std::abs(faceList[l]);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t index = faceList[l + k];
      const KvGePoint3d q = toPlane * vertices_[index];
      projected[index] = KvGePoint2d(q.x, q.y);
    }
    l += n + 1;
  }
  const std::vector<std::array<int32_t, 3>> triangles =
      tessellateProjected(projected, vertexCount_, faceList, faceListSize);
  for (const auto& t : triangles) triangleOutByIndex(t.data(), outNormal);
}

void KvGiGeometrySimplifier::shellFacesOutLimited(int32_t faceListSize, const int32_t* faceList,
                                                  const KvGiFaceData* faceData,
                                                  int32_t maxFaceSize) {
  if (!kvgiShellFaceListIsValid(vertexCount_, faceListSize, faceList)) return;
  if (faceData && !faceData->hasAttributes()) faceData = nullptr;
  int32_t e = 0, p = 0;
  for (int32_t i = 0; i < faceListSize; ++p) {
    const int32_t n = std::abs(faceList[i]);
    int32_t end = i + n + 1;
    const bool holes = end < faceListSize && faceList[end] < 0;
    if (faceData && traits_) {
      if (faceData->colors) traits_->assignColorIndex(faceData->colors[p]);
      if (faceData->trueColors) traits_->assignTrueColor(faceData->trueColors[p]);
      if (faceData->layers) traits_->assignLayer(faceData->layers[p]);
      if (faceData->selectionMarkers) traits_->assignSelectionMarker(faceData->selectionMarkers[p]);
      if (faceData->visibility) traits_->assignFillType(faceData->visibility[p] ? 1 : 2);
      if (faceData->materials) traits_->assignMaterial(faceData->materials[p]);
      if (faceData->mappers) traits_->assignMapper(&faceData->mappers[p]);
      if (faceData->transparencies) traits_->assignTransparency(faceData->transparencies[p]);
      flushTraits();
    }
    if (n <= maxFaceSize && !holes) {
      std::vector<int32_t> numbers(static_cast<size_t>(n));
      for (int32_t k = 0; k < n; ++k) numbers[size_t(k)] = e + k;
      polygonOutByIndex(faceList + i, numbers.data(), nullptr);
      e += n;
      i = end;
      continue;
    }
    const KvGeVector3d normal = loopNormal(vertices_, faceList + i + 1, n);
    if (!usableNormal(normal)) {
      e += n;
      i = end;
      continue;
    }
    while (end < faceListSize && faceList[end] < 0) end += -faceList[end] + 1;
    if (!loopsAreFinite(vertices_, faceList + i, end - i)) {
      for (int32_t l = i; l < end; l += std::abs(faceList[l]) + 1) e += std::abs(faceList[l]);
      i = end;
      continue;
    }
    const KvGeMatrix3d toPlane = KvGeMatrix3d::wcsToOcsMatrix(normal);
    projectedPoints_.resize(vertexCount_);
    KvGePoint2d* projected = projectedPoints_.writableData();
    const int32_t* outer = faceList + i + 1;
    for (int32_t l = i; l < end;) {
      const int32_t m = std::abs(faceList[l]);
      for (int32_t k = 1; k <= m; ++k) {
        const KvGePoint3d q = toPlane * vertices_[faceList[l + k]];
        projected[faceList[l + k]] = KvGePoint2d(q.x, q.y);
      }
      l += m + 1;
    }
    const std::vector<std::array<int32_t, 3>> triangles =
        tessellateProjected(projected, vertexCount_, faceList + i, end - i);
    // An edge of the outer loop keeps its number; a diagonal has none.
    auto edgeNumber = [&](int32_t a, int32_t b) {
      for (int32_t k = 0; k < n; ++k) {
        const int32_t u = outer[k], w = outer[(k + 1) % n];
        if ((u == a && w == b) || (u == b && w == a)) return e + k;
      }
      return -1;
    };
    for (const auto& t : triangles) {
      const int32_t face[4] = {3, t[0], t[1], t[2]};
      const int32_t numbers[3] = {edgeNumber(t[0], t[1]), edgeNumber(t[1], t[2]),
                                  edgeNumber(t[2], t[0])};
      polygonOutByIndex(face, numbers, &normal);
    }
    for (int32_t l = i; l < end;) {
      e += std::abs(faceList[l]);
      l += std::abs(faceList[l]) + 1;
    }
    i = end;
  }
}

KvCmEntityColor kvgiTintedColor(const KvCmEntityColor& color, double t) {
  double r = 1.0 - t, g = 1.0 - t, b = 1.0 - t;
  if (color.colorMethod() == KvCmEntityColor::kByColor) {
    const double c[3] = {color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0};
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    const double s = mx + mn, q = std::sqrt(s), h = s / 2.0;
    double d = q * (mx - mn), x, y, z;
    if (h <= 0.5) {
      const double l = t * (1.0 - h);
      x = 1.0 - l * (1.0 - d);
      y = 1.0 - l * (1.0 + d);
      z = 2.0 * l * q;
    } else {
      d = std::min(d, 1.0 / h - 1.0);
      x = 1.0 - t * (1.0 - h * (d + 1.0));
      y = 1.0 - t * (1.0 - h * (1.0 - d));
      z = 2.0 * t * h * q;
    }
    // The components' order, ties decided as the last of these that holds: with a limited D
    // the largest and the middle one come out differently, so equal components need the rule.
    const double R = c[0], G = c[1], B = c[2];
    int hi = 0, mid = 1, lo = 2;
    const struct {
      bool holds;
      int hi, mid, lo;
    } orders[6] = {{R >= G && G >= B, 0, 1, 2}, {R > B && B > G, 0, 2, 1},
                   {G >= R && R >= B, 1, 0, 2}, {G > B && B > R, 1, 2, 0},
                   {B >= G && G >= R, 2, 1, 0}, {B > R && R > G, 2, 0, 1}};
    for (const auto& o : orders)
      if (o.holds) hi = o.hi, mid = o.mid, lo = o.lo;
    double out[3];
    out[hi] = x;
    out[lo] = y;
    out[mid] = (c[mid] - mn) * z + y;
    r = out[0], g = out[1], b = out[2];
  }
  auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  KvCmEntityColor result;
  result.assignRgb(byte(r), byte(g), byte(b));
  return result;
}

void KvGiGeometrySimplifier::shellFillOut(const KvGePoint3d* vertices, int32_t faceListSize,
                                          const int32_t* faceList, const KvGiEdgeData* edgeData,
                                          const KvGiFaceData* faceData) {
  if (!context_ || !traits_) return;
  KvGiFill* fill = traits_->getFill();
  KvSmartPtr<KvGiHatchPattern> pattern = KvSmartPtr<KvGiHatchPattern>::fromObject(fill);
  if (fill && !pattern) kvrxThrowNotThatKindOfClass(fill->dynamicClass(), KvGiHatchPattern::staticClass());
  bool solidDrawn = false;
  for (KvSmartPtr<KvGiHatchPattern> p = pattern; p; p = p->nestedPattern) {
    const KvCmEntityColor oldColor = traits_->getTrueColor();
    const int32_t oldWeight = traits_->getLineWeight();
    const KvCmTransparency oldTransparency = traits_->getTransparency();
    bool setColor = false, setWeight = false, setTransparency = false;
    if (p->color.colorMethod() != 0xC8 && p->color.color() != 0xC3000101u) {
      traits_->assignTrueColor(p->color);
      setColor = true;
    }
    if (p->lineWeight != -1) {
      traits_->assignLineWeight(p->lineWeight);
      setWeight = true;
    }
    if (p->transparency.serializeOut() != 0x020000FFu) {
      traits_->assignTransparency(p->transparency);
      setTransparency = true;
    }
    if (setColor || setWeight || setTransparency) flushTraits();
    double scale = 1.0;
    bool drewFaces = false;
    if (!generateShellFill(p, scale, vertices, faceListSize, faceList, faceData)) {
      const uint32_t oldDraw = traits_->getDrawFlags();
      const int32_t oldFill = traits_->getFillType();
      if (std::fabs(scale - 1.0) > 1e-10) traits_->assignTrueColor(kvgiTintedColor(traits_->getTrueColor(), scale));
      traits_->assignDrawFlags(oldDraw | kDrawFillByType);
      traits_->assignFillType(1);
      flushTraits();
      shellFacesOut(faceListSize, faceList, edgeData, faceData);
      traits_->assignDrawFlags(oldDraw);
      traits_->assignFillType(oldFill);
      // The tint is set back here also when the pattern set no colour of its own: a fill must
      // not leave the next primitive in the tinted colour.
      if (std::fabs(scale - 1.0) > 1e-10 && !setColor) traits_->assignTrueColor(oldColor);
      drewFaces = solidDrawn = true;
    }
    if (setColor) traits_->assignTrueColor(oldColor);
    if (setWeight) traits_->assignLineWeight(oldWeight);
    if (setTransparency) traits_->assignTransparency(oldTransparency);
    if (setColor || setWeight || setTransparency || drewFaces) flushTraits();
  }
  bool drawEdges = false, secondary = false;
  if (shellFillOnly() && !solidDrawn) shellFacesOut(faceListSize, faceList, edgeData, faceData);
  decideShellFill(drawEdges, secondary);
  if (drawEdges) shellWiresOut(faceListSize, faceList, edgeData, faceData);
}

namespace {

// Dashes of a shell face's hatch, laid in the face plane's 2-D coordinates, lifted back onto it.
class ShellDashTaker : public KvGeHatchDashTaker {
 public:
  ShellDashTaker(KvGiGeometrySimplifier& simplifier, const KvGeVector3d& xAxis,
                 const KvGeVector3d& yAxis, const KvGePoint3d& origin, const KvGeMatrix2d& matrix)
      : simplifier_(simplifier), xAxis_(xAxis), yAxis_(yAxis), origin_(origin), matrix_(matrix) {}
  bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) override {
    const KvGePoint3d points[2] = {lift(start), lift(end)};
    simplifier_.polylineOut(2, points);
    return true;
  }

 private:
  KvGePoint3d lift(const KvGePoint2d& p) const {
    const double x = matrix_.entry[0][0] * p.x + matrix_.entry[0][1] * p.y;
    const double y = matrix_.entry[1][0] * p.x + matrix_.entry[1][1] * p.y;
    return origin_ + xAxis_ * x + yAxis_ * y;
  }
  KvGiGeometrySimplifier& simplifier_;
  KvGeVector3d xAxis_, yAxis_;
  KvGePoint3d origin_;
  KvGeMatrix2d matrix_;
};

// The share of a pattern line's length that is drawn, with its dashes measured in whole pixels
// (d pixels per pattern unit). Dashes that all round to nothing draw nothing.
double hatchLineCoverage(const KvHatchPatternLine& line, double d) {
  if (line.dashes.isEmpty()) return 1.0;
  double on = 0.0, off = 0.0;
  for (double dash : line.dashes) {
    const double pixels = std::ceil(dash * d);
    if (pixels >= 0.0)
      on += pixels;
    else
      off += -pixels;
  }
  return on + off > 0.0 ? on / (on + off) : 0.0;
}

}  // namespace

bool KvGiGeometrySimplifier::generateShellFill(const KvSmartPtr<KvGiHatchPattern>& pattern,
                                               double& scaleResult, const KvGePoint3d* vertices,
                                               int32_t faceListSize, const int32_t* faceList,
                                               const KvGiFaceData* faceData,
                                               KvGiMapperItemEntry* mapper) {
  const KvGsView* view = context_ ? context_->gsView() : nullptr;
  // The density and perspective tests measure the pattern in the pixels of a graphics-system
  // view; without one the pattern is not stroked here.
  if (!view || !pattern || pattern->patternLines.isEmpty()) {
    scaleResult = 1.0;
    return false;
  }
  if (!vertices || !faceList || faceListSize <= 0) return true;
  // Indices come from drawings: a list that reads past itself or its vertices is not walked.
  if (vertices == vertices_ && !kvgiShellFaceListIsValid(vertexCount_, faceListSize, faceList))
    return true;
  bool result = true;
  if (mapper && mapper->mapper().projection != 3 && mapper->mapper().projection != 4)
    mapper = nullptr;
  const KvGiHatchPattern& hatch = *pattern;
  const double scale = (hatch.patternFlags & 0x1) ? context_->scaleFactor() : hatch.patternScale;
  double weightFactor = 1.0;
  if (hatch.lineWeight != -1 && hatch.lineWeight >= 0) {
    const KvArray<uint8_t> pixels = view->lineweightPixels();
    if (pixels.length() > hatch.lineWeight) {
      const double w = double(pixels[hatch.lineWeight]) * view->lineweightToDcScale();
      if (std::fabs(w) > 1e-10) weightFactor = w;
    }
  }
  const KvGiViewport& viewport = context_->viewportInfo();
  const KvGeVector3d viewDir = viewport.viewDirection().unitCopy();
  const bool perspective = view->isPerspectiveView();
  const KvGeMatrix3d& modelToWorld = context_->modelToWorldMatrix();
  const bool faceFill = faceData && faceData->fillOrigins && faceData->fillDirections;
  // The cut compares points at the default tolerance, not at the pattern's deviation: that is a
  // sampling distance (0 unless set), and merging points that far apart would drop dashes near
  // the boundary.
  KvGeTolerance tolerance = kvgeDefaultTolerance;
  int32_t f = 0;
  for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1) {
    const int32_t n = faceList[i];
    if (n <= 0) continue;  // holes take no part in the fill
    const int32_t face = f++;
    const int32_t* loop = faceList + i + 1;
    if (n < 3) continue;
    // The normal from the first edge and the loop walked backwards from its last vertex.
    const KvGePoint3d& p0 = vertices[loop[0]];
    const KvGeVector3d edge = vertices[loop[1]] - p0;
    KvGeVector3d normal;
    KvGePoint3d base = p0;
    bool haveNormal = false;
    for (int32_t k = n - 1; k >= 1 && !haveNormal; --k) {
      const KvGePoint3d& q = vertices[loop[k]];
      normal = edge.cross(q - base);
      haveNormal = normal.length() > 1e-10;
      base = q;
    }
    if (!haveNormal) continue;
    normal = normal * (1.0 / normal.length());
    const double cosine = normal.dotProduct(viewDir);
    const bool facesAway = cosine < 0.0;
    const double absCosine = std::fabs(cosine);
    double pixelsPerUnit = 0.0;
    if (perspective) {
      if (absCosine < 0.5) {
        scaleResult = 0.1;
        result = false;
        continue;
      }
      pixelsPerUnit = 1000000.0;
      for (int32_t k = 0; k < n; ++k) {
        KvGePoint2d pixels;
        viewport.pixelsPerUnit(vertices[loop[k]], pixels, true);
        pixelsPerUnit = std::min(pixelsPerUnit, std::fabs(std::max(pixels.x, pixels.y)));
      }
    } else {
      KvGePoint2d pixels;
      viewport.pixelsPerUnit(KvGePoint3d(0, 0, 0), pixels, false);
      pixelsPerUnit = std::fabs(std::max(pixels.x, pixels.y));
    }
    const double density = pixelsPerUnit * scale;
    double covered = 0.0;
    for (const KvHatchPatternLine& line : hatch.patternLines) {
      const double spacing = line.offset.length() * density * absCosine;
      // A family without spacing on screen would cover the face many times over.
      const double r = spacing > 0.0 && std::isfinite(spacing)
                           ? hatchLineCoverage(line, density) * weightFactor / spacing
                           : 1.0;
      covered += r * (1.0 - covered / 2.0);
    }
    scaleResult = 0.1;
    if (!(covered <= 0.5)) {
      result = false;
      continue;
    }
    // A model transform that keeps the face's normal but turns the face turns the lines with it;
    // the compensation turns them back.
    double compensation = 0.0;
    if (!(hatch.patternFlags & 0x1)) {
      KvGeVector3d turnedNormal = normal, turnedEdge = edge;
      turnedNormal.applyMatrix(modelToWorld);
      turnedEdge.applyMatrix(modelToWorld);
      if (turnedNormal.length() > 1e-10 && turnedEdge.length() > 1e-10 &&
          std::fabs(normal.angleBetween(turnedNormal)) <= 1e-10)
        compensation = edge.angleBetween(turnedEdge);
    }
    const double d = normal.dotProduct(p0 - KvGePoint3d(0, 0, 0));
    KvGePoint3d planeOrigin(0, 0, 0);
    if (std::fabs(d) > 1e-10) {
      if (std::fabs(normal.z) > 1e-10)
        planeOrigin = KvGePoint3d(0, 0, d / normal.z);
      else if (std::fabs(normal.y) > 1e-10)
        planeOrigin = KvGePoint3d(0, d / normal.y, 0);
      else
        planeOrigin = KvGePoint3d(d / normal.x, 0, 0);
    }
    KvGePoint3d origin;
    KvGeVector3d xAxis, yAxis;
    KvGePlane(planeOrigin, normal).getOriginAndAxes(origin, xAxis, yAxis);
    KvGeMatrix2d matrix;
    if (mapper) {
      const KvGePoint3d corners[3] = {origin, origin + xAxis, origin + yAxis};
      KvGePoint2d mapped[3];
      mapper->mapTriangle(corners, normal, mapped);
      matrix.entry[0][0] = mapped[1].x - mapped[0].x;
      matrix.entry[0][1] = mapped[1].y - mapped[0].y;
      matrix.entry[1][0] = mapped[2].x - mapped[0].x;
      matrix.entry[1][1] = mapped[2].y - mapped[0].y;
    }
    auto inPlane = [&](const KvGePoint3d& p) {
      const KvGeVector3d t = p - origin;
      return KvGePoint2d(t.dotProduct(xAxis), t.dotProduct(yAxis));
    };
    KvArray<KvGeLineSeg2d> boundary;
    KvGePoint2d previous = inPlane(vertices[loop[n - 1]]);
    for (int32_t k = 0; k < n; ++k) {
      const KvGePoint2d next = inPlane(vertices[loop[k]]);
      boundary.pushBack(KvGeLineSeg2d(previous, next));
      previous = next;
    }
    KvArray<KvHatchPatternLine> lines = hatch.patternLines;
    for (int32_t l = 0; l < lines.length(); ++l) {
      KvHatchPatternLine& line = lines.writableAt(l);
      if (std::fabs(scale - 1.0) > 1e-10) {
        line.basePoint = KvGePoint2d(line.basePoint.x * scale, line.basePoint.y * scale);
        line.offset *= scale;
        for (int32_t k = 0; k < line.dashes.length(); ++k) line.dashes.writableAt(k) *= scale;
      }
      if ((hatch.patternFlags & 0x2) && facesAway) {
        // The mirror image of the family about the plane's second axis: its step mirrors with
        // it, or the lines of a slanted family would come closer together on back faces.
        line.basePoint.x = -line.basePoint.x;
        line.offset.x = -line.offset.x;
        line.angle = std::numbers::pi - line.angle;
      }
      if (faceFill) {
        const double t = faceData->fillDirections[face].polarAngle() - compensation;
        if (std::fabs(t - 2.0 * std::numbers::pi) > 1e-10 && std::fabs(t) > 1e-10) {
          line.angle += t;
          line.basePoint.rotateAround(t, KvGePoint2d(0, 0));
          line.offset.turnBy(t);
        }
        line.basePoint = KvGePoint2d(line.basePoint.x + faceData->fillOrigins[face].x,
                                     line.basePoint.y + faceData->fillOrigins[face].y);
      }
    }
    KvArray<int32_t> segmentLoop;
    segmentLoop.resize(boundary.length(), 0);
    ShellDashTaker taker(*this, xAxis, yAxis, origin, matrix);
    // A face denser than a million dashes gives none.
    kvgeGenerateHatchDashes(lines, boundary, segmentLoop, KvArray<int32_t>{16}, tolerance,
                            kvgeHatchNormal, 1000000, &taker, true, false);
  }
  return result;
}

namespace {

// Dashes of a boundary hatch come back as two-point polylines through the simplifier.
class EdgeDashTaker : public KvGeHatchDashTaker {
 public:
  EdgeDashTaker(KvGiGeometrySimplifier& simplifier, const KvGeMatrix3d* transform)
      : simplifier_(simplifier), transform_(transform) {}
  bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) override {
    KvGePoint3d points[2] = {KvGePoint3d(start.x, start.y, 0.0), KvGePoint3d(end.x, end.y, 0.0)};
    if (transform_) {
      points[0] = *transform_ * points[0];
      points[1] = *transform_ * points[1];
    }
    simplifier_.polylineProc(2, points, nullptr, nullptr, -1);
    return true;
  }

 private:
  KvGiGeometrySimplifier& simplifier_;
  const KvGeMatrix3d* transform_;
};

}  // namespace

void KvGiGeometrySimplifier::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                      const KvGeMatrix3d* transform) {
  if (!traits_) return;
  KvSmartPtr<KvGiHatchPattern> pattern = KvSmartPtr<KvGiHatchPattern>::queryFrom(traits_->getFill());
  if (!pattern) return;
  KvArray<KvGeLineSeg2d> boundary;
  for (KvGeCurve2d* curve : curves) {
    if (!curve) continue;
    if (curve->isOfKind(kLineSeg2d)) {
      boundary.pushBack(*static_cast<const KvGeLineSeg2d*>(curve));
      continue;
    }
    KvGeParamInterval interval;
    curve->getInterval(interval);
    // A full circle's interval runs from 0 to 2 pi here, bounded: it is sampled like an arc and
    // bounds its hatch, where a curve without ends could give no boundary.
    if (!interval.boundedAbove || !interval.boundedBelow) continue;
    KvArray<KvGePoint2d> samples;
    curve->samplePointsBetween(interval.lowerBound, interval.upperBound, pattern->deviation, samples);
    for (int32_t k = 0; k + 1 < samples.length(); ++k)
      boundary.pushBack(KvGeLineSeg2d(samples[k], samples[k + 1]));
  }
  KvArray<int32_t> segmentLoop;
  segmentLoop.resize(boundary.length(), 0);
  EdgeDashTaker taker(*this, transform);
  // A pattern denser than a million dashes gives none. One outermost loop (16), as a shell face
  // is; the points compare at the default tolerance for the reason given there.
  kvgeGenerateHatchDashes(pattern->patternLines, boundary, segmentLoop, KvArray<int32_t>{16},
                          kvgeDefaultTolerance, kvgeHatchNormal, 1000000, &taker, true, false);
}

namespace {

// GDI path point types of glyph outlines.
constexpr uint8_t kPointLine = 0x2;
constexpr uint8_t kPointBezier = 0x4;
constexpr uint8_t kPointClose = 0x1;

bool samePoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  return std::fabs(a.x - b.x) <= 1e-10 && std::fabs(a.y - b.y) <= 1e-10 &&
         std::fabs(a.z - b.z) <= 1e-10;
}

double turnBetween(const KvGeVector3d& a, const KvGeVector3d& b) {
  const double la = a.length(), lb = b.length();
  if (la <= 0.0 || lb <= 0.0) return 0.0;
  const double c = std::clamp(a.dotProduct(b) / (la * lb), -1.0, 1.0);
  return std::acos(c);
}

double glyphAngleStep(double deviation, double radius) {
  constexpr double kPi = 3.14159265358979323846;
  const double q = deviation / radius;
  if (!(q > 0.0)) return kPi / 16.0;
  if (q < 5e-6) return 2.0 * kPi / 1000.0;
  if (q >= 2.0) return kPi / 2.0;
  return std::min(2.0 * std::acos(1.0 - q), kPi / 4.0);
}

void appendDistinct(std::vector<KvGePoint3d>& points, size_t contourStart, const KvGePoint3d& p) {
  if (points.size() > contourStart && samePoint(points.back(), p)) return;
  points.push_back(p);
}

}  // namespace

int32_t kvgiBezierSegmentCount(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3, double deviation) {
  constexpr double kMinTurn = 0.006283185307179587;
  const KvGeVector3d a = p1 - p0, b = p2 - p1, c = p3 - p2;
  const double turn = turnBetween(a, b) + turnBetween(b, c);
  if (!(turn >= kMinTurn)) return 2;
  const double radius = std::sqrt(a.lengthSqrd() + b.lengthSqrd() + c.lengthSqrd()) / turn;
  if (!std::isfinite(radius) || std::fabs(radius) <= 1e-10) return 2;
  // The turn is at most 2π and the step at least 2π/1000, so the count stays small.
  const double n = std::ceil(turn / glyphAngleStep(deviation, radius));
  return std::isfinite(n) ? std::max(2, int32_t(std::min(n, 1000.0))) : 2;
}

namespace {

// A glyph contour that crosses itself in the text plane is replaced by the regions of the area it
// encloses by the even-odd rule, cut at its crossings: each region is a loop of its own, with the
// contour's sign, so that no loop of the glyph crosses itself. The crossing points take the
// contour's first z (glyph contours are flat). False, nothing changed, when the contour does not
// cross itself.
bool uncrossGlyphContour(std::vector<KvGePoint3d>& points, size_t contourStart, bool hole,
                         std::vector<int32_t>& faces) {
  if (points.size() - contourStart < 4) return false;
  std::vector<KvGePoint2d> flat;
  flat.reserve(points.size() - contourStart);
  for (size_t i = contourStart; i < points.size(); ++i)
    flat.emplace_back(points[i].x, points[i].y);
  const double tolerance = kvgeDefaultTolerance.equalPoint;
  if (!kvgePolygonCrosses2d(flat.data(), int32_t(flat.size()), tolerance)) return false;
  std::vector<KvGeFaceLoops> regions;
  kvgeEvenOddFaces2d(flat.data(), int32_t(flat.size()), tolerance, regions);
  const double z = points[contourStart].z;
  points.resize(contourStart);
  auto emit = [&](const std::vector<KvGePoint2d>& loop, bool asHole) {
    faces.push_back(asHole ? -int32_t(loop.size()) : int32_t(loop.size()));
    for (const KvGePoint2d& p : loop) {
      faces.push_back(int32_t(points.size()));
      points.emplace_back(p.x, p.y, z);
    }
  };
  for (const KvGeFaceLoops& region : regions) {
    emit(region.outer, hole);
    // The holes of a region follow it; those of a hole contour's regions have no face to cut.
    if (!hole)
      for (const auto& inner : region.holes) emit(inner, true);
  }
  return true;
}

}  // namespace

void KvGiGeometrySimplifier::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                             int32_t faceListSize, const int32_t* faceList,
                                             const uint8_t* pointTypes,
                                             const KvGiFaceData* faceData) {
  // Fonts come from drawings and the font folders: a face list that does not fit its vertices
  // is skipped whole rather than read past.
  if (!vertices || !kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) return;
  const double deviation = deviationFor(1, vertices[0]);
  auto isBezier = [&](int32_t v) {
    return pointTypes && (pointTypes[v] & kPointBezier) && !(pointTypes[v] & kPointLine);
  };
  std::vector<KvGePoint3d>& points = glyphPoints_;
  points.clear();
  std::vector<int32_t> faces;
  for (int32_t pos = 0; pos < faceListSize;) {
    const int32_t signedCount = faceList[pos];
    const int32_t count = signedCount < 0 ? -signedCount : signedCount;
    const int32_t* listed = faceList + pos + 1;
    pos += count + 1;
    bool curved = false;
    int32_t lowest = listed[0];
    for (int32_t k = 0; k < count; ++k) {
      curved = curved || isBezier(listed[k]);
      lowest = std::min(lowest, listed[k]);
    }
    // Curved contours are walked in vertex order, so their vertices must be one run.
    int32_t start = listed[0];
    if (curved) {
      auto fitsRun = [&](int32_t first) {
        if (first < 0 || first > vertexCount - count) return false;
        for (int32_t k = 0; k < count; ++k)
          if (listed[k] < first || listed[k] >= first + count) return false;
        return true;
      };
      if (!fitsRun(start)) start = lowest;
      curved = fitsRun(start);
    }
    const size_t contourStart = points.size();
    if (!curved) {
      for (int32_t k = 0; k < count; ++k)
        points.push_back(vertices[listed[k]]);
      if (points.size() - contourStart > 1 && samePoint(points.back(), points[contourStart]))
        points.pop_back();
    } else {
      KvGePoint3d controls[3];
      int32_t held = 0;
      for (int32_t v = start; v < start + count; ++v) {
        if (isBezier(v)) {
          controls[held++] = vertices[v];
          if (held == 3) {
            held = 0;
            if (points.size() == contourStart) points.push_back(controls[0]);
            const KvGePoint3d p0 = points.back();
            const int32_t n =
                kvgiBezierSegmentCount(p0, controls[0], controls[1], controls[2], deviation);
            for (int32_t i = 1; i < n; ++i) {
              const double t = double(i) / n, s = 1.0 - t;
              const double w0 = s * s * s, w1 = 3 * t * s * s, w2 = 3 * t * t * s, w3 = t * t * t;
              const KvGePoint3d q(
                  w0 * p0.x + w1 * controls[0].x + w2 * controls[1].x + w3 * controls[2].x,
                  w0 * p0.y + w1 * controls[0].y + w2 * controls[1].y + w3 * controls[2].y,
                  w0 * p0.z + w1 * controls[0].z + w2 * controls[1].z + w3 * controls[2].z);
              appendDistinct(points, contourStart, q);
            }
            appendDistinct(points, contourStart, controls[2]);
          }
        } else {
          // Control points left over before a line point are drawn as corners.
          for (int32_t h = 0; h < held; ++h)
            appendDistinct(points, contourStart, controls[h]);
          held = 0;
          appendDistinct(points, contourStart, vertices[v]);
        }
        if (pointTypes[v] & kPointClose) {
          // One point is kept: an empty loop would shift every face after it.
          while (points.size() - contourStart > 1 && samePoint(points.back(), points[contourStart]))
            points.pop_back();
        }
      }
      for (int32_t h = 0; h < held; ++h)
        appendDistinct(points, contourStart, controls[h]);
      if (count >= 2 && listed[1] != listed[0] + 1)
        std::reverse(points.begin() + std::ptrdiff_t(contourStart), points.end());
    }
    if (uncrossGlyphContour(points, contourStart, signedCount < 0, faces)) continue;
    const int32_t made = int32_t(points.size() - contourStart);
    faces.push_back(signedCount < 0 ? -made : made);
    for (int32_t i = 0; i < made; ++i)
      faces.push_back(int32_t(contourStart) + i);
  }
  shellProc(int32_t(points.size()), points.data(), int32_t(faces.size()), faces.data(), nullptr,
            faceData, nullptr);
}
