#include "wrRenderBrep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeExtents2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeSurface.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiHatchPattern.h"
#include "KvBrepRenderCache.h"
#include "KvBrepRendererImpl.h"
#include "stGraph.h"
#include "wrBrepTopology.h"
#include "wrEdgeDrawing.h"
#include "wrFaceMesh.h"
#include "wrGraphTriangulation.h"
#include "wrGridCrossing.h"
#include "wrGridLineSet.h"
#include "wrFaceTraits.h"
#include "wrFaceTessellator.h"
#include "wrLoopSplitting.h"
#include "wrLoopTriangulation.h"
#include "wrLoopVertex.h"
#include "wrParamDomain.h"
#include "wrParamGrid.h"
#include "wrParamTests.h"
#include "wrShadedFaceLoops.h"
#include "wrSurface.h"

namespace {

constexpr double kZero = 1e-10;

// A face's own fill object stands in when it names no fill source.
void applyFaceFill(const KvBrFace& face, KvGiSubEntityTraits& traits, const KvGiContext& context) {
  wrFillValues values;
  if (wrApplyFaceFill(face, traits, context, values)) return;
  if (void* own = face.auxiliaryData()) traits.assignFill(static_cast<KvGiFill*>(own));
}

void applyFaceMapper(const KvBrFace& face, KvGiSubEntityTraits& traits) {
  KvGeMatrix3d matrix;
  int32_t projection = 0, tiling = 0, autoTransform = 0;
  if (!face.readMaterialMapping(matrix, projection, tiling, autoTransform)) return;
  KvGiMapper mapper;
  mapper.projection = projection;
  mapper.uTiling = tiling;
  mapper.vTiling = tiling;
  mapper.autoTransform = autoTransform;
  mapper.transform = matrix;
  traits.assignMapper(&mapper);
}

// A surface that spans nothing in one of its bounded directions has no area to draw.
bool hasDegenerateEnvelope(wrSurface& surface) {
  const KvGeSurface* geometry = surface.geSurface();
  if (!geometry) return false;
  KvGeParamInterval u, v;
  geometry->getEnvelope(u, v);
  auto flat = [](const KvGeParamInterval& r) {
    return r.isBounded() && std::fabs(r.upperBound - r.lowerBound) <= kZero;
  };
  return flat(u) || flat(v);
}

}  // namespace

wrRenderBrep::wrRenderBrep(const wrDrawContext& drawContext, const void* source,
                           std::unique_ptr<wrRenderCache>* slot, wrFaceFilter* filter)
    : context(drawContext), cacheSlot(slot), materialSource(source), faceFilter(filter) {
  if (cacheSlot && !*cacheSlot) *cacheSlot = std::make_unique<wrRenderCache>();
}

wrRenderBrep::~wrRenderBrep() = default;

wrRenderCache* wrRenderBrep::cache() const { return cacheSlot ? cacheSlot->get() : nullptr; }

double wrRenderBrep::currentDeviation(const KvGiCommonDraw* draw) {
  if (std::fabs(deviation) <= kZero && renderer) {
    renderer->computeDeviation(draw, deviation);
    context.deviation = deviation;
  }
  return deviation;
}

bool wrRenderBrep::prepareFaceLoops(wrFaceTessellator& tessellator, const KvBrFace& face,
                                    const wrBrepTopology& topology, wrEdgePool& edgePool,
                                    wrNodePool& nodePool, bool& loopsFlipped,
                                    KvGeExtents2d& extents, bool& faceEmpty) {
  const wrShadedFaceLoops preparation{context.viewDependent != 0, option};
  return preparation.prepareFaceLoops(tessellator, face, topology, &edgePool, &nodePool,
                                      loopsFlipped, extents, faceEmpty);
}

void wrRenderBrep::moveSeamLoops(const wrParamDomain& domain, wrLoopVertexLoops& loops,
                                 KvArray<int32_t>& loopFlags, double tolerance) {
  wrShadedFaceLoops::moveSeamLoops(domain, loops, loopFlags, tolerance);
}

bool wrRenderBrep::reuseCache(const KvBrBrep& brep, KvGiCommonDraw* draw, bool withEdgeColors) {
  return wrReuseRenderCache(cache(), context, brep, draw, materialSource, withEdgeColors);
}

void wrRenderBrep::transformCache(const KvGeMatrix3d& matrix, bool cacheOnly) {
  if (wrRenderCache* c = cache()) c->transformBy(matrix, cacheOnly);
}

bool wrRenderBrep::render(const KvBrBrep& brep, KvGiCommonDraw* draw, bool edgeColors) {
  KvGeMatrix3d placement;
  const bool placed = !brep.isEmptyHandle() && brep.getTransformation(placement);
  if (context.viewDependent) {
    bool scaleByPlacement = true;
    if (renderer) {
      if (context.useFacetRes && (!cache() || cache()->isEmpty()))
        scaleByPlacement = false;
      else
        currentDeviation(draw);
    } else if (draw) {
      context.deviation *= draw->anyGeometry().worldToModelMatrix().largestAxisScale();
      deviation = context.deviation;
    }
    // A placement that collapses the body would make the deviation infinite.
    if (scaleByPlacement && placed) {
      const double scale = placement.largestAxisScale();
      if (scale > kZero) {
        context.deviation /= scale;
        deviation = context.deviation;
      }
    }
  }
  if (reuseCache(brep, draw, edgeColors)) return true;
  if (brep.isEmptyHandle()) return true;

  try {
    wrTransformScope transform(brep, draw ? &draw->anyGeometry() : nullptr);
    wrFaceTable faces;
    faces.collectFaces(brep, &context);
    if (faces.size() == 0) return false;
    KvArray<KvGePoint3d> sharedPoints;
    wrBrepTopology topology(&sharedPoints);
    if (!topology.readLoops(brep, faces, context, &context, faceFilter, this, draw)) return false;
    wrEdgePool edges;
    wrNodePool nodes;
    if (context.viewDependent) splitSharedChordsToCells(brep, faces, topology, edges, nodes, draw);
    freeEdgePoints_.clear();
    for (const auto& item : topology.edgeTable) {
      const wrEdgeEntry& entry = item.second;
      if (entry.coedges.length() != 1) continue;
      for (const wrEdgeSample& sample : entry.samples) {
        if (sample.vertexIndex < 0 || sample.vertexIndex >= sharedPoints.length()) continue;
        const KvGePoint3d& p = sharedPoints[sample.vertexIndex];
        freeEdgePoints_.emplace(p.x, p.y, p.z);
      }
    }

    bool aborted = false;
    KvBrBrepComplexTraverser complexes;
    for (complexes.startOnBrep(brep); !complexes.isDone(); complexes.advance()) {
      KvBrComplexShellTraverser shells;
      for (shells.startOnComplex(complexes.currentComplex()); !shells.isDone(); shells.advance()) {
        aborted = draw && draw->regenAborted();
        if (aborted) continue;
        KvBrShellFaceTraverser shellFaces;
        for (shellFaces.startOnShell(shells.currentShell()); !shellFaces.isDone();
             shellFaces.advance()) {
          renderFace(shellFaces.currentFace(), draw, edgeColors, faces, topology, edges, nodes);
          edges.rewind();
          nodes.rewind();
        }
      }
    }
    if (wrRenderCache* c = cache()) {
      if (aborted) {
        c->clear();
      } else {
        c->context = context;
        if (placed) c->transformBy(placement, true);
      }
    }
  } catch (...) {
    // Any error ends the render here: what was drawn and cached stays, and the cache keeps its
    // former context, so that it is not taken for a whole one.
  }
  return false;
}

void wrRenderBrep::renderFace(const KvBrFace& face, KvGiCommonDraw* draw, bool edgeColors,
                              wrFaceTable& faces, wrBrepTopology& topology, wrEdgePool& edges,
                              wrNodePool& nodes) {
  edgeColorMap_.clear();
  if (edgeColors) {
    KvBrFaceLoopTraverser loops;
    for (loops.startOnFace(face); !loops.isDone(); loops.advance()) {
      KvBrLoopEdgeTraverser coedges;
      if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) continue;
      for (; !coedges.isDone(); coedges.advance()) {
        const KvBrEdge edge = coedges.currentEdge();
        int32_t marker = 0;
        if (edge.topologyId(marker) != kBrOk) continue;
        KvCmEntityColor color(uint32_t(KvCmEntityColor::kByColor) << 24);
        edge.readColor(color);
        edgeColorMap_[marker] = color;
      }
    }
  }
  if (faceFilter && faceFilter->skipFace(face)) return;
  wrFaceEntry* entry = faces.find(face);
  if (!entry) return;

  // Every way out of the face puts the material and mapper back and resets the fill, so that a
  // face skipped after its fill was set leaves no fill to the next one.
  KvGiSubEntityTraits* traits = draw ? &draw->traits() : nullptr;
  std::optional<wrMaterialTraitsSaver> saved;
  if (traits) saved.emplace(*traits);
  struct FillReset {
    KvGiSubEntityTraits* traits;
    ~FillReset() {
      if (traits) traits->assignFill(nullptr);
    }
  } fillReset{traits};

  if (const KvGiContext* drawContext = draw ? draw->drawContext() : nullptr) {
    wrApplyFaceMaterial(face, *traits, *drawContext, materialSource);
    applyFaceFill(face, *traits, *drawContext);
  }
  const int32_t marker = wrFaceMarker(face, entry->faceIndex);
  if (traits) {
    traits->assignSelectionMarker(marker);
    applyFaceMapper(face, *traits);
  }

  wrSurface& surface = *entry->surface;
  wrFaceTessellator tessellator(&surface, topology.sharedVertices, &edges, &nodes);
  if (context.viewDependent && hasDegenerateEnvelope(surface)) return;
  bool loopsFlipped = false, faceEmpty = false;
  KvGeExtents2d loopBox;
  try {
    if (!prepareFaceLoops(tessellator, face, topology, edges, nodes, loopsFlipped, loopBox,
                          faceEmpty))
      return;
  } catch (const KvError&) {
    return;
  }
  if (tessellator.loops.isEmpty() && !faceEmpty) return;
  if (context.viewDependent)
    renderFaceViewDependent(tessellator, face, surface, draw, marker, faceEmpty, loopsFlipped,
                            loopBox);
  else
    renderFaceStandard(tessellator, face, surface, draw, marker);
}

void wrRenderBrep::renderFaceStandard(wrFaceTessellator& tessellator, const KvBrFace& face,
                                      wrSurface& surface, KvGiCommonDraw* draw, int32_t marker) {
  if (!tessellator.refineEdges(&surface, lineScratch)) return;
  const double areaTolerance = tessellator.areaTolerance();
  KvArray<stLoop2d> triangles;
  const KvGeSurface* geometry = surface.geSurface();
  const bool unlimitedPlane = geometry && geometry->kind() == kPlane &&
                              std::fabs(surface.maxStepU(false, nullptr)) <= kZero &&
                              std::fabs(surface.maxStepV(false, nullptr)) <= kZero;
  if (unlimitedPlane) {
    tessellator.triangulatePlanar(triangles, *tessellator.edgePool);
  } else {
    wrEdgePool& edges = *tessellator.edgePool;
    wrNodePool& nodes = *tessellator.nodePool;
    wrGridLineSet uLines(edges, nodes), vLines(edges, nodes);
    wrGridEndSet ends(edges, nodes);
    surface.addGridStrokes(tessellator, uLines, vLines, ends);
    KvArray<KvArray<stNode*>> gridNodes;
    crossGridLines(gridNodes, uLines, vLines, ends, edges, nodes, tessellator);
    tessellator.markLoopSides();
    wrGraphTriangulation::triangulateGraphFaces(gridNodes, tessellator, triangles, edges);
    wrGraphTriangulation::linkSplitEdges(triangles);
  }
  wrBuildFaceMesh(draw, triangles, face, surface, *tessellator.points, cache(), marker,
                  areaTolerance);
}

namespace {

using wrLoopSet = wrLoopVertexLoops;

struct wrRange {
  double lower = 0.0;
  double upper = 0.0;
  double length() const { return upper - lower; }
};

wrRange rangeOf(const KvGeParamInterval& r) { return {r.lowerBound, r.upperBound}; }

constexpr int32_t kSplitU = 0, kSplitV = 1, kNoSplit = -1;

// What the face's cell tree covers: the loops' box, widened to the whole of a closed direction
// (both of them on a sphere or torus) when the loops are blocked, the whole domain for a face
// without loops; and the direction cut into quarters before the tree is refined.
struct wrCellTreeBox {
  wrRange u, v;
  int32_t presplit = kNoSplit;
};

wrCellTreeBox cellTreeBox(const wrParamDomain& domain, const KvGeSurface& geometry,
                          const wrRange& boxU, const wrRange& boxV, bool faceEmpty,
                          bool loopsBlocked) {
  KvGeParamInterval envelopeU, envelopeV;
  geometry.getEnvelope(envelopeU, envelopeV);
  const wrRange wholeU = rangeOf(envelopeU), wholeV = rangeOf(envelopeV);
  wrCellTreeBox tree{boxU, boxV, kNoSplit};
  wrRange& rangeU = tree.u;
  wrRange& rangeV = tree.v;
  if (faceEmpty) {
    rangeU = wholeU;
    rangeV = wholeV;
  } else if (loopsBlocked) {
    const bool sphereOrTorus = geometry.kind() == kSphere || geometry.kind() == kTorus;
    if ((domain.closedU && domain.closedV) || sphereOrTorus) {
      rangeU = wholeU;
      rangeV = wholeV;
    } else if (domain.closedU) {
      rangeU = wholeU;
    } else if (domain.closedV) {
      rangeV = wholeV;
    }
  }
  if (domain.closedU && std::fabs(rangeU.length() - wholeU.length()) <= kZero)
    tree.presplit = kSplitU;
  else if (domain.closedV && std::fabs(rangeV.length() - wholeV.length()) <= kZero)
    tree.presplit = kSplitV;
  else if (domain.closedU)
    tree.presplit = kSplitU;
  else if (domain.closedV)
    tree.presplit = kSplitV;
  return tree;
}

// A closed loop's box of no width in a closed direction covers the whole domain.
bool loopBoxCoversDomain(const wrParamDomain& domain, const wrRange& boxU, const wrRange& boxV) {
  return (domain.closedU && std::fabs(boxU.length()) <= kZero) ||
         (domain.closedV && std::fabs(boxV.length()) <= kZero);
}

// The tessellator's loops as the cell tree takes them; a node that stands for nothing of its own
// (flag 0x1 without the seam mark) is left out.
void copyLoops(const wrFaceTessellator& tessellator, wrLoopSet& loops, KvArray<int32_t>& flags) {
  for (int32_t i = 0; i < tessellator.loops.length(); ++i) {
    const stLoop2d& source = tessellator.loops[i];
    if (source.nodes.length() <= 2) continue;
    KvArray<wrLoopVertex> loop;
    int32_t latestReference = 0;
    for (int32_t k = 0; k < source.nodes.length(); ++k) {
      const stNode* node = source.nodes[k];
      const int32_t tag = node->sample.flags;
      if ((tag & 0x1) && !(tag & 0x10)) continue;
      if (tag & 0x2) latestReference = node->sample.auxIndex;
      wrLoopVertex vertex;
      vertex.u = node->uv.x;
      vertex.v = node->uv.y;
      vertex.nodeFlags = uint8_t(tag);
      vertex.vertexIndex = -1;
      if (node->sample.vertexIndex >= 0) {
        vertex.point3d = (*tessellator.points)[node->sample.vertexIndex];
        vertex.hasPoint3d = 1;
        vertex.sourceId = latestReference;
      }
      loop.append(vertex);
    }
    loops.append(loop);
    flags.append(int32_t(source.flags));
  }
}

// The loops run the other way; each vertex but the last keeps the source of the segment it
// now starts.
void reverseLoops(wrLoopSet& loops) {
  for (int32_t i = 0; i < loops.length(); ++i) {
    KvArray<wrLoopVertex>& loop = loops.writableAt(i);
    std::reverse(loop.beginWritable(), loop.endWritable());
    for (int32_t k = 0; k + 1 < loop.length(); ++k)
      loop.writableAt(k).sourceId = loop[k + 1].sourceId;
  }
}

bool samePoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

struct wrPointPairLess {
  static bool less(const KvGePoint3d& a, const KvGePoint3d& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  }
  bool operator()(const std::pair<KvGePoint3d, KvGePoint3d>& a,
                  const std::pair<KvGePoint3d, KvGePoint3d>& b) const {
    if (!samePoint(a.first, b.first)) return less(a.first, b.first);
    return less(a.second, b.second);
  }
};

// Mark 1 for a segment that spans nothing or runs back over one met before in the same
// parameters, 2 for the two sides of a seam: the same 3D points in other parameters.
KvArray<int32_t> markSegments(const KvArray<wrLoopVertex>& loop, const KvGeSurface& surface) {
  const int32_t n = loop.length();
  KvArray<int32_t> marks;
  marks.resize(n, 0);
  std::map<std::pair<KvGePoint3d, KvGePoint3d>, int32_t, wrPointPairLess> met;
  for (int32_t i = 0; i < n; ++i) {
    const wrLoopVertex& a = loop[i];
    const wrLoopVertex& b = loop[(i + 1) % n];
    const KvGePoint2d pa(a.u, a.v), pb(b.u, b.v);
    if (pa.isEqualTo(pb)) {
      marks.writableAt(i) = 1;
      continue;
    }
    const KvGePoint3d qa = surface.evalPoint(pa), qb = surface.evalPoint(pb);
    const auto reverse = met.find({qb, qa});
    if (reverse == met.end()) {
      met[{qa, qb}] = i;
      continue;
    }
    const int32_t j = reverse->second;
    const wrLoopVertex& c = loop[j];
    const wrLoopVertex& d = loop[(j + 1) % n];
    const bool sameParameters =
        KvGePoint2d(c.u, c.v).isEqualTo(pb) && KvGePoint2d(d.u, d.v).isEqualTo(pa);
    marks.writableAt(i) = marks.writableAt(j) = sameParameters ? 1 : 2;
    met.erase(reverse);
  }
  return marks;
}

// The test the shared chords of a face are cut by: a chord longer in u or in v than the
// narrowest leaf of the face's tree at its two ends and its middle takes as many equal pieces as
// bring it within that width. A piece no longer than the cells it runs through crosses at most
// one cell line each way, so the triangles beside it, once its cuts are taken out, stay within
// the cells the tree made flat enough.
wrBrepTopology::wrChordTest chordTestOverCells(const wrParamGrid& grid,
                                               const wrParamDomain& domain) {
  const wrGridCell& root = grid.cells[0];
  const KvGeParamInterval periodU(domain.uLower, domain.uUpper);
  const KvGeParamInterval periodV(domain.vLower, domain.vUpper);
  const bool closedU = domain.closedU && wrUsablePeriod(domain.uPeriod);
  const bool closedV = domain.closedV && wrUsablePeriod(domain.vPeriod);
  const double uMin = root.uMin, uMax = root.uMax, vMin = root.vMin, vMax = root.vMax;
  const double uPeriod = domain.uPeriod, vPeriod = domain.vPeriod;
  return [&grid, periodU, periodV, closedU, closedV, uMin, uMax, vMin, vMax, uPeriod, vPeriod](
             const KvGePoint2d& a, const KvGePoint2d& end) {
    KvGePoint2d b = end;
    shiftTowardByPeriods(a, b, periodU, periodV, closedU, closedV);
    const double du = b.x - a.x, dv = b.y - a.y;
    if (!std::isfinite(du) || !std::isfinite(dv)) return 1;
    auto place = [](double x, bool closed, double period, double lower, double upper) {
      if (closed) x = wrWrapIntoRange(x, lower, upper, period);
      return std::clamp(x, lower, upper);
    };
    double widthU = std::numeric_limits<double>::infinity(), widthV = widthU;
    for (const double s : {0.0, 0.5, 1.0}) {
      const int32_t leaf = grid.leafAt(place(a.x + s * du, closedU, uPeriod, uMin, uMax),
                                       place(a.y + s * dv, closedV, vPeriod, vMin, vMax));
      if (leaf < 0) return 1;
      const wrGridCell& cell = grid.cells[leaf];
      widthU = std::min(widthU, cell.uMax - cell.uMin);
      widthV = std::min(widthV, cell.vMax - cell.vMin);
    }
    constexpr double kSlack = 1.0 + 1e-9;
    if (!(std::fabs(du) > widthU * kSlack || std::fabs(dv) > widthV * kSlack)) return 1;
    // As many equal pieces as bring the chord within those cells; the pieces are tested again.
    const double over = std::fmax(std::fabs(du) / widthU, std::fabs(dv) / widthV) / kSlack;
    return int32_t(std::clamp(std::ceil(over), 2.0, double(wrBrepTopology::kMaxChordPieces)));
  };
}

}  // namespace

bool wrRenderBrep::onFreeEdge(const wrLoopVertex& a, const wrLoopVertex& b) const {
  if (!a.hasPoint3d || !b.hasPoint3d || freeEdgePoints_.empty()) return false;
  // A loop meets a corner once, on the point of the edge before it, so the two ends of the
  // first piece of an edge may name different free edges.
  return freeEdgePoints_.count({a.point3d.x, a.point3d.y, a.point3d.z}) != 0 &&
         freeEdgePoints_.count({b.point3d.x, b.point3d.y, b.point3d.z}) != 0;
}

void wrRenderBrep::renderFaceViewDependent(wrFaceTessellator& tessellator, const KvBrFace& face,
                                           wrSurface& surface, KvGiCommonDraw* draw,
                                           int32_t marker, bool faceEmpty, bool loopsFlipped,
                                           const KvGeExtents2d& loopBox) {
  KvGeSurface& geometry = *surface.geSurface();
  wrParamDomain domain;
  domain.init(&surface);
  wrLoopSet loops;
  KvArray<int32_t> loopFlags;
  const wrRange boxU{loopBox.minPoint.x, loopBox.maxPoint.x};
  const wrRange boxV{loopBox.minPoint.y, loopBox.maxPoint.y};
  if (!faceEmpty) {
    if (loopBoxCoversDomain(domain, boxU, boxV)) {
      faceEmpty = true;
    } else {
      copyLoops(tessellator, loops, loopFlags);
      if (loops.isEmpty()) return;
      if (!loopsFlipped) reverseLoops(loops);
      moveSeamLoops(domain, loops, loopFlags, 1e-8);
    }
  }

  const wrCellTreeBox tree =
      cellTreeBox(domain, geometry, boxU, boxV, faceEmpty, tessellator.loopsBlocked);
  const int32_t presplit = tree.presplit;
  const KvGeParamInterval treeU(tree.u.lower, tree.u.upper), treeV(tree.v.lower, tree.v.upper);
  wrParamGrid first, second;
  first.surface = second.surface = &geometry;
  first.domain = second.domain = &domain;
  // The splitting of the shared chords built this tree already unless a chord it split moved the
  // loops' box.
  const KvArray<int8_t>* splits = nullptr;
  if (const auto found = cellTrees_.find(wrBrepTopology::keyOf(face)); found != cellTrees_.end()) {
    const CellTreeRecord& record = found->second;
    if (record.uLower == tree.u.lower && record.uUpper == tree.u.upper &&
        record.vLower == tree.v.lower && record.vUpper == tree.v.upper &&
        record.presplit == presplit)
      splits = &record.splits;
  }
  first.build(treeU, treeV, &context, presplit, this, draw, nullptr, splits);
  first.propagateTJunctions();
  const bool singleCelled = first.cells.length() == 1;
  const bool twoTrees = !singleCelled && !faceEmpty;
  if (twoTrees) second.build(treeU, treeV, nullptr, kNoSplit, this, draw);

  bool anySplit = false;
  for (int32_t i = 0; i < loops.length(); ++i) {
    if (loopFlags[i] & 0x4) continue;
    wrLoopSet pieces;
    if (!SrfTess::splitSelfIntersectingLoop(loops[i], pieces, treeU, treeV, domain)) continue;
    anySplit = true;
    double largest = 0.0;
    KvArray<double> areas;
    for (int32_t k = 0; k < pieces.length(); ++k) {
      areas.append(wrLoopVertexArea(pieces[k]));
      largest = std::max(largest, std::fabs(areas[k]));
    }
    if (largest < kZero) {
      loops.removeAt(i);
      loopFlags.removeAt(i);
      --i;
      continue;
    }
    const int32_t flagWord = loopFlags[i];
    bool placed = false;
    for (int32_t k = 0; k < pieces.length(); ++k) {
      if (std::fabs(areas[k]) < kZero) continue;
      KvArray<wrLoopVertex> piece = pieces[k];
      const bool counterClockwise = (flagWord & 0x1) != 0;
      if ((areas[k] > 0.0) != counterClockwise)
        std::reverse(piece.beginWritable(), piece.endWritable());
      if (!placed) {
        loops.writableAt(i) = piece;
        placed = true;
      } else {
        loops.append(piece);
        loopFlags.append(flagWord);
      }
    }
  }
  if (!faceEmpty && loops.isEmpty()) return;

  if (!singleCelled) {
    for (int32_t i = 0; i < loops.length(); ++i) {
      const KvArray<wrLoopVertex>& loop = loops[i];
      const KvArray<int32_t> marks = markSegments(loop, geometry);
      const int32_t flagWord = loopFlags[i];
      const int32_t orientation = (flagWord & (stLoop2d::kDegenerate | stLoop2d::kCrossesSeam))
                                      ? 0
                                      : int32_t(flagWord & stLoop2d::kCounterClockwise);
      const int32_t n = loop.length();
      for (int32_t k = 0; k < n; ++k) {
        if (marks[k] == 1) continue;
        const wrLoopVertex& a = loop[k];
        const wrLoopVertex& b = loop[(k + 1) % n];
        if (k == n - 1 && ((domain.closedU && std::fabs(b.u - a.u) >= domain.seamJumpU) ||
                           (domain.closedV && std::fabs(b.v - a.v) >= domain.seamJumpV)))
          continue;
        // Pieces are stored running back along the loop. Cuts of boundary pieces get points on
        // the edge's chord, which the assembly takes out again so that the face meets its
        // neighbour on the neighbour's own chords (split beforehand to the cells of both, so
        // that the triangles left beside them stay within the deviation); the two sides of a
        // seam meet in the same cuts without them. A piece of an edge that bounds no other face keeps its cuts, taken on
        // the surface: taking them out would leave triangles reaching over several cells,
        // beyond the deviation.
        const bool want3d = marks[k] != 2 && !onFreeEdge(a, b);
        first.insertSegment(b, a, orientation, want3d, i, kZero, -1);
        if (twoTrees) second.insertSegment(b, a, orientation, want3d, i, kZero, -1);
      }
    }
  }

  if (twoTrees && second.cells.length() == 1) {
    const wrGridCell& cell = second.cells[0];
    if (!cell.segments.isEmpty()) {
      wrLoopSet polygons;
      cell.closePolygons(polygons, nullptr);
      if (!polygons.isEmpty()) loops = polygons;
    } else {
      loops.clear();
      KvArray<wrLoopVertex> rectangle;
      const double corners[4][2] = {{boxU.lower, boxV.lower},
                                    {boxU.lower, boxV.upper},
                                    {boxU.upper, boxV.upper},
                                    {boxU.upper, boxV.lower}};
      for (const auto& corner : corners) {
        wrLoopVertex vertex;
        vertex.u = corner[0];
        vertex.v = corner[1];
        vertex.vertexIndex = -1;
        rectangle.append(vertex);
      }
      loops.append(rectangle);
    }
  }

  KvArray<int32_t> faces;
  KvArray<wrLoopVertex> vertices;
  bool triangulated = false;
  if (singleCelled) {
    for (int32_t i = 0; i < loops.length(); ++i) {
      KvArray<wrLoopVertex>& loop = loops.writableAt(i);
      const int32_t n = loop.length();
      if (n > 1 && KvGePoint2d(loop[0].u, loop[0].v).isEqualTo(
                       KvGePoint2d(loop[n - 1].u, loop[n - 1].v)))
        loop.removeAt(n - 1);
    }
    triangulated = wrTriangulateLoops(faces, vertices, loops, false);
  } else {
    KvArray<KvArray<KvGePoint2d>> points;
    KvGeExtents2d extents;
    for (int32_t i = 0; i < loops.length(); ++i) {
      KvArray<KvGePoint2d> loopPoints;
      const KvArray<wrLoopVertex>& loop = loops[i];
      for (int32_t k = loop.length() - 1; k >= 0; --k) {
        loopPoints.append(KvGePoint2d(loop[k].u, loop[k].v));
        extents.include(loopPoints.last());
      }
      points.append(loopPoints);
    }
    triangulated = first.tessellate(faces, vertices, points, &extents);
  }

  if (wrAssembleFace(draw, vertices, faces, face, surface, cache(), marker, &edgeColorMap_,
                     domain)) {
    if (wrRenderCache* c = cache(); c && !c->isEmpty() && (anySplit || !triangulated))
      c->lastElement().repaired = 1;
  }
}

void wrRenderBrep::splitSharedChordsToCells(const KvBrBrep& brep, wrFaceTable& faces,
                                            wrBrepTopology& topology, wrEdgePool& edges,
                                            wrNodePool& nodes, KvGiCommonDraw* draw) {
  cellTrees_.clear();
  KvBrBrepComplexTraverser complexes;
  for (complexes.startOnBrep(brep); !complexes.isDone(); complexes.advance()) {
    KvBrComplexShellTraverser shells;
    for (shells.startOnComplex(complexes.currentComplex()); !shells.isDone(); shells.advance()) {
      KvBrShellFaceTraverser shellFaces;
      for (shellFaces.startOnShell(shells.currentShell()); !shellFaces.isDone();
           shellFaces.advance()) {
        const KvBrFace face = shellFaces.currentFace();
        if (faceFilter && faceFilter->skipFace(face)) continue;
        wrFaceEntry* entry = faces.find(face);
        if (!entry || !entry->surface || !entry->surface->geSurface()) continue;
        wrSurface& surface = *entry->surface;
        // A plane's triangles lie on it however far they reach.
        if (surface.geSurface()->kind() == kPlane) continue;
        if (hasDegenerateEnvelope(surface) || topology.sharedEdges(*entry).empty()) continue;
        // The face is prepared again when it is drawn; what the preparation marks on the
        // adapter is the drawing's to mark.
        const uint8_t loopsReversed = surface.loopsReversed;
        wrFaceTessellator tessellator(&surface, topology.sharedVertices, &edges, &nodes);
        bool loopsFlipped = false, faceEmpty = false, prepared = false;
        KvGeExtents2d loopBox;
        try {
          prepared = prepareFaceLoops(tessellator, face, topology, edges, nodes, loopsFlipped,
                                      loopBox, faceEmpty);
        } catch (const KvError&) {
          prepared = false;
        }
        surface.loopsReversed = loopsReversed;
        try {
          if (prepared && !faceEmpty && !tessellator.loops.isEmpty())
            splitFaceChords(*entry, tessellator, loopBox, topology, draw);
        } catch (const KvError& error) {
          // A face whose tree cannot be built keeps its chords; its drawing meets the same.
          if (error.resultCode() == eOutOfMemory) throw;
        }
        edges.rewind();
        nodes.rewind();
      }
    }
  }
}

void wrRenderBrep::splitFaceChords(wrFaceEntry& entry, const wrFaceTessellator& tessellator,
                                   const KvGeExtents2d& loopBox, wrBrepTopology& topology,
                                   KvGiCommonDraw* draw) {
  wrSurface& surface = *entry.surface;
  wrParamDomain domain;
  domain.init(&surface);
  const wrRange boxU{loopBox.minPoint.x, loopBox.maxPoint.x};
  const wrRange boxV{loopBox.minPoint.y, loopBox.maxPoint.y};
  const bool covers = loopBoxCoversDomain(domain, boxU, boxV);
  const KvGeSurface& geometry = *surface.geSurface();
  // The tree the face's drawing builds over the same loops.
  const wrCellTreeBox tree =
      cellTreeBox(domain, geometry, boxU, boxV, covers, tessellator.loopsBlocked);
  wrParamGrid grid;
  grid.surface = &geometry;
  grid.domain = &domain;
  CellTreeRecord& record = cellTrees_[wrBrepTopology::keyOf(entry.face)];
  record = {tree.u.lower, tree.u.upper, tree.v.lower, tree.v.upper, tree.presplit, {}};
  grid.build(KvGeParamInterval(tree.u.lower, tree.u.upper),
             KvGeParamInterval(tree.v.lower, tree.v.upper), &context, tree.presplit, this, draw,
             &record.splits);
  if (grid.cells.length() > 1) topology.splitSharedChords(entry, chordTestOverCells(grid, domain));
}
