#include "KvBrepRendererImpl.h"

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiKeptRoutines.h"

namespace {

// Lets the graphics interface's deviation rule read this renderer.
class DeviationSource : public KvGiBrepDeviationSource {
 public:
  explicit DeviationSource(const KvBrepRendererImpl& renderer) : renderer_(renderer) {}
  double facetResolution() const override { return renderer_.facetResolution; }
  double drawContextDeviation() const override {
    return renderer_.drawContext().surfaceDeviation;
  }
  void representativePoint(KvGePoint3d& point) const override {
    renderer_.representativePoint(point);
  }
  void extents(KvGeExtents3d& box, uint32_t isolines) const override {
    renderer_.extents(box, isolines);
  }

 private:
  const KvBrepRendererImpl& renderer_;
};

}  // namespace

void KvBrepMeshOutput::reset() {
  vertices.clear();
  objects.clear();
  extraValues.clear();
  values.clear();
}

void KvBrepRenderer::transformCache(const KvGeMatrix3d& matrix) {
  if (drawCache_) drawCache_->transformBy(matrix, false);
}

void KvBrepRenderer::extents(KvGeExtents3d& box, uint32_t isolines) const {
  if (body_) body_->addWireExtents(box, isolines);
}

bool KvBrepRenderer::representativePoint(KvGePoint3d& point) const {
  if (!body_ || body_->isEmpty()) return false;
  point = body_->representativePoint();
  return true;
}

wrRenderCache& KvBrepRenderer::useDrawCache() {
  if (!drawCache_) drawCache_ = std::make_unique<wrRenderCache>();
  return *drawCache_;
}

bool KvBrepRendererImpl::surfaceDeviation(const KvGiCommonDraw* draw, double& deviation) const {
  return kvgiBrepSurfaceDeviation(DeviationSource(*this), draw, deviation);
}
