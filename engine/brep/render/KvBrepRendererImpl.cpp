#include "KvBrepRendererImpl.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvCmEntityColor.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawable.h"
#include "KvGiExtCalc.h"
#include "KvGiKeptRoutines.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvRxObject.h"
#include "wrEdgeDrawing.h"
#include "wrFaceWalk.h"
#include "wrRenderCacheElement.h"
#include "wrRenderDrivers.h"

namespace {

// Lets the graphics interface's deviation rule read this renderer.
class DeviationSource : public KvGiBrepDeviationSource {
 public:
  explicit DeviationSource(KvBrepRendererImpl& renderer) : renderer_(renderer) {}
  double facetResolution() const override { return renderer_.facetResolution(); }
  double drawContextDeviation() const override { return renderer_.context().deviation; }
  void representativePoint(KvGePoint3d& point) const override { renderer_.samplePoint(point); }
  void extents(KvGeExtents3d& box, uint32_t isolines) const override {
    KvGeExtents3d drawn;
    if (renderer_.extents(drawn, isolines) && drawn.isValidExtents()) box.includeExtents(drawn);
  }

 private:
  KvBrepRendererImpl& renderer_;
};

// The body drawn in one mode as a drawable, so that an extents calculator can draw it.
class ModeDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  ModeDrawable(KvBrepRendererImpl& renderer, uint32_t flags, uint32_t isolines)
      : renderer_(renderer), flags_(flags), counts_{isolines, isolines} {}

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    if (draw) renderer_.draw(*draw, flags_, counts_);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvBrepRendererImpl& renderer_;
  uint32_t flags_;
  uint32_t counts_[2];
};

uint32_t givenOr(const uint32_t* counts, int which, const KvGiCommonDraw& draw) {
  if (counts && counts[which] <= KvBrepRenderer::kMaxGivenIsolines) return counts[which];
  return draw.isolineCount();
}

bool isEmpty(const wrRenderCache* cache) { return !cache || cache->isEmpty(); }

// The silhouette edges of one cached face for a view direction in model space: the crease edges
// between a triangle that faces the viewer and one that does not, each pair of triangles once.
void drawFaceSilhouettes(wrRenderCacheElement& element, const KvBrFace& face,
                         const KvGeVector3d& view, KvGiViewportDraw& draw) {
  if (element.triangleNormals.isEmpty()) element.computeTriangleNormals(false);
  KvArray<int32_t> faceList;
  element.triangles.toShellFaceList(faceList);
  const KvArray<KvGeVector3d>& normals = element.triangleNormals;
  // A planar face keeps one normal for all its triangles.
  auto normalOf = [&](uint32_t t) -> const KvGeVector3d& {
    return normals.checkedAt(normals.length() == 1 ? 0 : int32_t(t));
  };
  auto facesViewer = [&](uint32_t t) { return view.dotProduct(normalOf(t)) < -1e-8; };
  std::set<std::pair<uint32_t, uint32_t>> drawn;
  KvGiSubEntityTraits& traits = draw.traits();
  const uint32_t triangles = uint32_t(faceList.length() / 4);
  for (uint32_t t = 0; t < triangles; ++t) {
    for (uint32_t corner = 0; corner < 3; ++corner) {
      const uint32_t edge = 3 * t + corner;
      if (element.edgeFlags.at(edge) != 2 || element.neighbours.count() <= edge) continue;
      const uint32_t neighbour = element.neighbours.at(edge);
      if (neighbour == 0) continue;
      const uint32_t u = neighbour - 1;
      if (normalOf(t).length() == 0.0 || normalOf(u).length() == 0.0) continue;
      if (facesViewer(t) == facesViewer(u)) continue;
      if (!drawn.insert({std::min(t, u), std::max(t, u)}).second) continue;
      const KvGePoint3d ends[2] = {
          element.vertices.checkedAt(faceList.checkedAt(int32_t(4 * t + 1 + corner))),
          element.vertices.checkedAt(faceList.checkedAt(int32_t(4 * t + 1 + (corner + 1) % 3)))};
      KvCmEntityColor color(uint32_t(KvCmEntityColor::kNone) << 24);
      face.readColor(color);
      wrColorScope scope(traits, color);
      traits.assignSelectionMarker(element.faceMarker);
      draw.anyGeometry().emitPolyline(2, ends, nullptr, -1);
    }
  }
}

}  // namespace

void KvBrepMeshOutput::reset() {
  vertices.clear();
  objects.clear();
  extraValues.clear();
  values.clear();
  repaired = 0;
}

KvBrepRendererImpl::KvBrepRendererImpl(wrRenderDrivers* drivers)
    : drivers_(drivers ? drivers : &wrStandardDrivers()) {}

KvBrepRendererImpl::~KvBrepRendererImpl() = default;

void KvBrepRendererImpl::disableCache(bool dropCache) {
  cacheEnabled_ = false;
  if (dropCache) viewCache_.reset();
}

void KvBrepRendererImpl::setDrawContext(const wrDrawContext& context) {
  context_ = context;
  externalContext_ = context;
  hasExternalContext_ = true;
}

void KvBrepRendererImpl::refreshContext() {
  if (!context_.viewDependent && hasExternalContext_) context_ = externalContext_;
}

bool KvBrepRendererImpl::hasBody() const { return brep_ && !brep_->isEmptyHandle(); }

void KvBrepRendererImpl::renderShaded(KvGiCommonDraw* draw, std::unique_ptr<wrRenderCache>* slot,
                                      const wrDrawContext& context,
                                      KvBrepRendererImpl* backPointer, bool edgeColors) {
  wrShadedRequest request;
  request.brep = brep_;
  request.draw = draw;
  request.context = &context;
  request.materialSource = materialSource_;
  request.cacheSlot = slot;
  request.faceFilter = faceFilter_;
  request.renderer = backPointer;
  request.edgeColors = edgeColors;
  request.driverOption = driverOption_;
  drivers_->renderShaded(request);
}

bool KvBrepRendererImpl::draw(KvGiCommonDraw& draw, uint32_t flags,
                              const uint32_t* isolineCounts) {
  if (flags == 0 || !hasBody()) return true;
  refreshContext();
  std::unique_ptr<wrRenderCache>* slot = cacheEnabled_ ? &viewCache_ : nullptr;
  if (flags & kShadedWithWires) {
    renderShaded(&draw, slot, context_, this, false);
    drivers_->drawFreeEdges(*brep_, draw);
    return true;
  }
  if (flags & kShaded) {
    renderShaded(&draw, slot, context_, this, (flags & kShadedEdgeColors) != 0);
    return true;
  }
  if (flags & (kIsolinesGiven | kIsolines)) {
    wrIsolineRequest request;
    request.exactParams = context_.exactParams != 0;
    if (flags & kIsolinesGiven) {
      request.first = givenOr(isolineCounts, 0, draw);
      request.second = givenOr(isolineCounts, 1, draw);
      request.explicitCounts = true;
    } else {
      request.first = draw.isolineCount();
      request.second = draw.isolineCount();
      request.setsRenderMode = true;
      request.renderMode = driverOption_;
    }
    drivers_->drawIsolines(*brep_, draw, request);
    return true;
  }
  if (flags & kFaceEdges) {
    drivers_->drawLoopEdges(*brep_, draw);
    return true;
  }
  if (flags & kEdges) {
    drivers_->drawAllEdges(*brep_, draw);
    return true;
  }
  return false;
}

bool KvBrepRendererImpl::drawSilhouettes(KvGiViewportDraw& draw) {
  refreshContext();
  if (!viewCache_ && hasBody()) renderShaded(nullptr, &viewCache_, context_, this, false);
  if (!viewCache_) return false;
  if (hasBody()) {
    KvGeVector3d view = draw.viewportInfo().viewDirection();
    view.applyMatrix(draw.viewportGeometry().worldToModelMatrix());
    wrTransformScope placement(viewCache_->matrix, &draw.anyGeometry());
    auto cursor = viewCache_->elements.begin();
    wrForEachFace(*brep_, [&](const KvBrFace& face, int32_t marker) {
      if (cursor == viewCache_->elements.end()) return false;
      if (cursor->faceMarker == marker) drawFaceSilhouettes(*cursor++, face, view, draw);
      return true;
    });
  }
  if (!cacheEnabled_) viewCache_.reset();
  return true;
}

void KvBrepRendererImpl::transformCache(const KvGeMatrix3d& matrix) {
  if (viewCache_) viewCache_->transformBy(matrix, false);
}

bool KvBrepRendererImpl::drawShaded(KvGiCommonDraw& draw, int32_t marker,
                                    const wrDrawContext& context) {
  if (hasBody()) renderShaded(nullptr, &meshCache_, context, nullptr, false);
  if (isEmpty(meshCache_.get())) return false;
  meshCache_->drawCachedFaces(*brep_, &draw, materialSource_, true, marker);
  return true;
}

bool KvBrepRendererImpl::extractFaceMesh(KvBrepMeshOutput& out, int32_t marker,
                                         const wrDrawContext& context) {
  out.reset();
  if (hasBody()) renderShaded(nullptr, &meshCache_, context, nullptr, false);
  if (isEmpty(meshCache_.get())) return false;
  bool matched = false;
  KvArray<int32_t> faceList;
  for (const wrRenderCacheElement& element : meshCache_->elements) {
    if (element.faceMarker != marker) continue;
    matched = true;
    // Indices of a further matching element follow the vertices already handed out.
    const int32_t base = out.vertices.length();
    element.triangles.toShellFaceList(faceList);
    for (int32_t f = 0; f + 3 < faceList.length(); f += 4) {
      for (int32_t k = 0; k < 3; ++k) out.values.pushBack(base + faceList[f + 1 + k]);
      for (int32_t k = 3; k < KvBrepMeshOutput::kTriangleRecordSize; ++k) out.values.pushBack(-1);
    }
    for (const KvGePoint3d& vertex : element.vertices)
      out.vertices.pushBack(meshCache_->matrix * vertex);
    out.repaired = element.repaired;
  }
  return matched;
}

bool KvBrepRendererImpl::extents(KvGeExtents3d& box, uint32_t isolines) {
  KvGiExtCalc calc;
  calc.beginDrawing();
  calc.resetExtents();
  ModeDrawable isolineDrawing(*this, kIsolinesGiven, isolines);
  calc.drawNested(&isolineDrawing);
  // Isolines alone fall short of the body wherever no line of the grid runs through an extreme
  // point, as at the corners of a face whose parameter lines run aslant; the edges reach them.
  ModeDrawable edgeDrawing(*this, kEdges, 0);
  calc.drawNested(&edgeDrawing);
  calc.endDrawing();
  KvGeExtents3d drawn;
  if (calc.accumulatedExtents(drawn)) box = drawn;
  return true;
}

bool KvBrepRendererImpl::samplePoint(KvGePoint3d& point) {
  if (!hasBody()) return false;
  KvBrBrepVertexTraverser vertices;
  if (vertices.startOnBrep(*brep_) == kBrOk && !vertices.isDone()) {
    point = vertices.currentVertex().position();
    return true;
  }
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(*brep_) != kBrOk || faces.isDone()) return false;
  const std::unique_ptr<KvGeSurface> surface(faces.currentFace().createSurface());
  if (!surface) return false;
  KvGeParamInterval u, v;
  surface->getEnvelope(u, v);
  if (!u.isBounded() || !v.isBounded()) return false;
  point = surface->evalPoint(
      KvGePoint2d(0.5 * (u.lowerBound + u.upperBound), 0.5 * (v.lowerBound + v.upperBound)));
  return true;
}

bool KvBrepRendererImpl::computeDeviation(const KvGiCommonDraw* draw, double& deviation) {
  return kvgiBrepSurfaceDeviation(DeviationSource(*this), draw, deviation);
}
