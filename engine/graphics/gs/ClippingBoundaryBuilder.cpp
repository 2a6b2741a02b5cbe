#include "ClippingBoundaryBuilder.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiPolyline.h"
#include "KvRxDynamicLinker.h"

namespace {

constexpr double kZeroWidth = 1e-10;

bool hasWidths(const KvGiPolyline& polyline) {
  if (std::fabs(polyline.constantWidth()) > kZeroWidth) return true;
  if (!polyline.hasVertexWidths()) return false;
  for (int32_t i = 0; i < polyline.vertexCount(); ++i) {
    double start = 0, end = 0;
    polyline.widthsAt(i, start, end);
    if (start != 0.0 || end != 0.0) return true;
  }
  return false;
}

}  // namespace

// ---- the sink -------------------------------------------------------------------------------

void ClippingBoundaryBuilder::Loops::polylineOut(int32_t count, const KvGePoint3d* points) {
  if (count < 2 || !points) return;
  ClippingBoundaryBuilder& b = builder_;
  const bool open = !points[0].isEqualTo(points[count - 1]);
  if (b.contourCount > 0 && open &&
      points[0].isEqualTo(b.contourPoints[b.contourPoints.length() - 1])) {
    for (int32_t i = 1; i < count; ++i) b.contourPoints.pushBack(points[i]);
    b.contourCounts.writableAt(b.contourCounts.length() - 1) += count - 1;
    return;
  }
  ++b.contourCount;
  b.contourCounts.pushBack(count);
  for (int32_t i = 0; i < count; ++i) b.contourPoints.pushBack(points[i]);
}

void ClippingBoundaryBuilder::Loops::polylineProc(int32_t count, const KvGePoint3d* points,
                                                  const KvGeVector3d*, const KvGeVector3d*,
                                                  intptr_t) {
  polylineOut(count, points);
}

void ClippingBoundaryBuilder::Loops::meshProc(int32_t rows, int32_t columns,
                                              const KvGePoint3d* vertices, const KvGiEdgeData*,
                                              const KvGiFaceData*, const KvGiVertexData*) {
  // Only the first quad is looked at, so anything smaller has no outline to give. Its far
  // corners start the second row, which is as long as a row is, not always two vertices on.
  if (rows < 2 || columns < 2 || !vertices) return;
  const KvGePoint3d loop[5] = {vertices[0], vertices[1], vertices[columns + 1], vertices[columns],
                               vertices[0]};
  polylineOut(5, loop);
}

void ClippingBoundaryBuilder::Loops::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                               int32_t faceListSize, const int32_t* faceList,
                                               const KvGiEdgeData*, const KvGiFaceData*,
                                               const KvGiVertexData*) {
  if (!vertices || !faceList) return;
  KvArray<KvGePoint3d> outline;
  for (int32_t at = 0; at < faceListSize;) {
    const int32_t n = std::abs(faceList[at]);
    if (n == 0 || n > faceListSize - at - 1) return;
    outline.clear();
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t index = faceList[at + i];
      if (index < 0 || index >= vertexCount) return;
      outline.pushBack(vertices[index]);
    }
    polylineOut(outline.length(), outline.data());
    at += n + 1;
  }
}

void ClippingBoundaryBuilder::Loops::plineProc(const KvGiPolyline& polyline,
                                               const KvGeMatrix3d* transform,
                                               uint32_t firstSegment, uint32_t endSegment) {
  if (!hasWidths(polyline)) {
    KvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, endSegment);
    return;
  }
  // A wide polyline clips by its centre line, not by the outline of its stroke.
  const int32_t vertices = polyline.vertexCount();
  const int32_t segments = polyline.isClosedChain() ? vertices : vertices - 1;
  const int32_t end = endSegment == 0 ? segments : std::min<int32_t>(int32_t(endSegment), segments);
  for (int32_t i = int32_t(firstSegment); i < end; ++i) {
    switch (polyline.segmentType(i)) {
      case KvGiPolyline::kLine: {
        KvGeLineSeg3d segment;
        polyline.lineSegment3dAt(i, segment);
        KvGePoint3d points[2] = {segment.startPoint(), segment.endPoint()};
        if (transform)
          for (KvGePoint3d& p : points) p = *transform * p;
        polylineProc(2, points, nullptr, nullptr, -1);
        break;
      }
      case KvGiPolyline::kArc: {
        KvGeCircArc3d circular;
        polyline.arcSegment3dAt(i, circular);
        KvGeEllipArc3d arc(circular);
        if (transform) arc.transformBy(*transform);
        // Sampled as every arc is, with the builder's deviation.
        KvGiGeometrySimplifier::ellipArcProc(arc, nullptr, 0, nullptr);
        break;
      }
      default:
        break;
    }
  }
}

// ---- the deviation --------------------------------------------------------------------------

void ClippingBoundaryBuilder::DeviationRedir::bindView(KvGsView* view, bool useCachedDeviation) {
  view_ = nullptr;
  useCachedDeviation_ = false;
  if (!view) return;
  // Only a view of the graphics system's own class draws curves itself and so knows a deviation.
  const KvRxObjectPtr found = kvrxClassDictionary()->lookup(KvString(u"KvGsViewImpl"));
  const KvRxClass* viewClass = dynamic_cast<const KvRxClass*>(found.get());
  if (!viewClass || !view->isKindOf(viewClass)) return;
  view_ = KvSmartPtr<KvGsView>(view);
  useCachedDeviation_ = useCachedDeviation;
}

double ClippingBoundaryBuilder::DeviationRedir::deviation(int32_t kind,
                                                          const KvGePoint3d& point) const {
  return view_ ? view_->deviation(kind, point, !useCachedDeviation_) : 0.0;
}

// ---- the builder ----------------------------------------------------------------------------

ClippingBoundaryBuilder::ClippingBoundaryBuilder() : loops_(*this) {
  outputFace().attachDestination(loops_);
  loops_.attachDrawContext(this);
  loops_.setDeviationSource(this);
  // The clip entity counts whatever its layer's state.
  setVectorizerFlags(vectorizerFlags() | kDrawLayerOff | kDrawLayerFrozen);
}

ClippingBoundaryBuilder::~ClippingBoundaryBuilder() { loops_.attachDrawContext(nullptr); }

void ClippingBoundaryBuilder::bindDeviationView(KvGsView* view, bool useCachedDeviation) {
  deviationRedir_.bindView(view, useCachedDeviation);
  if (deviationRedir_.isBound()) loops_.setDeviationSource(&deviationRedir_);
}

void ClippingBoundaryBuilder::bindDeviationSource(const KvGiDeviation* source) {
  loops_.setDeviationSource(source ? source : this);
}

double ClippingBoundaryBuilder::deviation(int32_t kind, const KvGePoint3d& point) const {
  if (deviationRedir_.isBound()) return deviationRedir_.deviation(kind, point);
  return KvGiBaseVectorizer::deviation(kind, point);
}

bool ClippingBoundaryBuilder::buildFromDrawable(const KvGiDrawable* drawable) {
  contourCount = 0;
  contourCounts.clear();
  contourPoints.clear();
  if (!drawable) return false;
  beginDrawing();
  loops_.attachDrawContext(this);
  drawNested(drawable);
  endDrawing();
  return contourCount != 0;
}

// The graphics system knows no entity class: a caller on the database side refuses a clip
// object that is no entity (kvdbViewportClipBoundary does); here any drawable is drawn.
bool ClippingBoundaryBuilder::buildFromEntity(KvGiObjectId id) {
  contourCount = 0;
  contourCounts.clear();
  contourPoints.clear();
  const KvSmartPtr<KvGiDrawable> drawable = drawContext().openDrawable(id);
  return buildFromDrawable(drawable.get());
}
