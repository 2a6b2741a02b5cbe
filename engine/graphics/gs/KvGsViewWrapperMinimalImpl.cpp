#include "KvGsViewWrapperMinimalImpl.h"

#include "KvError.h"
#include "KvGiRasterImage.h"

KvSmartPtr<KvGsViewWrapperMinimalImpl> KvGsViewWrapperMinimalImpl::createNew(KvGsView* wrapped) {
  return KvRxObjectImpl<KvGsViewWrapperMinimalImpl>::createObject(wrapped);
}

void KvGsViewWrapperMinimalImpl::assignUserContext(KvGiContext* context) {
  userContext_ = KvSmartPtr<KvGiContext>(context);
}

void KvGsViewWrapperMinimalImpl::assignScreenRectInt(const KvGsDCRect& rect) {
  screenRect_ = {double(rect.xMin), double(rect.yMin), double(rect.xMax), double(rect.yMax)};
}

void KvGsViewWrapperMinimalImpl::assignViewportCorners(const KvGePoint2d& lowerLeft,
                                                       const KvGePoint2d& upperRight) {
  lowerLeft_ = lowerLeft;
  upperRight_ = upperRight;
}

void KvGsViewWrapperMinimalImpl::getViewportCorners(KvGePoint2d& lowerLeft,
                                                    KvGePoint2d& upperRight) const {
  lowerLeft = lowerLeft_;
  upperRight = upperRight_;
}

namespace {

// The counts must account for every point: a region whose contours claim more or fewer points
// than it carries would send a reader past its points.
void checkContours(const KvArray<int32_t>& counts, int32_t pointCount) {
  int64_t total = 0;
  for (int32_t c : counts) {
    if (c < 0) throw KvError(eInvalidInput);
    total += c;
  }
  if (total != pointCount) throw KvError(eInvalidInput);
}

}  // namespace

void KvGsViewWrapperMinimalImpl::assignClipRegion(const KvArray<int32_t>& counts,
                                                  const KvArray<KvGsDCPoint>& points) {
  checkContours(counts, points.length());
  KvArray<KvGsDCPointDouble> converted;
  converted.reserve(points.length());
  for (const KvGsDCPoint& p : points)
    converted.pushBack({double(p.x), double(p.y)});
  clipCounts_ = counts;
  clipPoints_ = std::move(converted);
}

void KvGsViewWrapperMinimalImpl::assignClipRegion(const KvArray<int32_t>& counts,
                                                  const KvArray<KvGsDCPointDouble>& points) {
  checkContours(counts, points.length());
  clipCounts_ = counts;
  clipPoints_ = points;
}

void KvGsViewWrapperMinimalImpl::getClipRegion(KvArray<int32_t>& counts,
                                               KvArray<KvGsDCPoint>& points) const {
  counts = clipCounts_;
  KvArray<KvGsDCPoint> converted;
  converted.reserve(clipPoints_.length());
  for (const KvGsDCPointDouble& p : clipPoints_) {
    const KvGsDCRect r = kvGsRectFromDoubles({p.x, p.y, 0, 0});
    converted.pushBack({r.xMin, r.yMin});
  }
  points = std::move(converted);
}

void KvGsViewWrapperMinimalImpl::getClipRegion(KvArray<int32_t>& counts,
                                               KvArray<KvGsDCPointDouble>& points) const {
  counts = clipCounts_;
  points = clipPoints_;
}

void KvGsViewWrapperMinimalImpl::assignBorderStyle(uint32_t color, int32_t weight) {
  borderColor_ = color;
  borderWeight_ = weight;
}

void KvGsViewWrapperMinimalImpl::getBorderStyle(uint32_t& color, int32_t& weight) const {
  color = borderColor_;
  weight = borderWeight_;
}

void KvGsViewWrapperMinimalImpl::placeCamera(const KvGePoint3d& position, const KvGePoint3d& target,
                                             const KvGeVector3d& up, double fieldWidth,
                                             double fieldHeight, int32_t projection) {
  position_ = position;
  target_ = target;
  up_ = up;
  fieldWidth_ = fieldWidth;
  fieldHeight_ = fieldHeight;
  projection_ = projection;
}

// --- handed to the wrapped view --------------------------------------------------------------

bool KvGsViewWrapperMinimalImpl::addDrawable(KvGiDrawable* drawable, KvGsModel* model) {
  return wrapped_ && wrapped_->addDrawable(drawable, model);
}
bool KvGsViewWrapperMinimalImpl::eraseDrawable(KvGiDrawable* drawable, KvGsModel* model) {
  return wrapped_ && wrapped_->eraseDrawable(drawable, model);
}
void KvGsViewWrapperMinimalImpl::eraseAllDrawables() {
  if (wrapped_) wrapped_->eraseAllDrawables();
}
int32_t KvGsViewWrapperMinimalImpl::drawableCount() const {
  return wrapped_ ? wrapped_->drawableCount() : 0;
}
void KvGsViewWrapperMinimalImpl::invalidateAll() {
  if (wrapped_) wrapped_->invalidateAll();
}
void KvGsViewWrapperMinimalImpl::invalidateRect(const KvGsDCRect& rect) {
  if (wrapped_) wrapped_->invalidateRect(rect);
}
bool KvGsViewWrapperMinimalImpl::isUpToDate() const { return wrapped_ && wrapped_->isUpToDate(); }
void KvGsViewWrapperMinimalImpl::update() {
  if (wrapped_) wrapped_->update();
}
void KvGsViewWrapperMinimalImpl::addFrozenLayer(KvDbStub* layer) {
  if (wrapped_) wrapped_->addFrozenLayer(layer);
}
void KvGsViewWrapperMinimalImpl::removeFrozenLayer(KvDbStub* layer) {
  if (wrapped_) wrapped_->removeFrozenLayer(layer);
}
int32_t KvGsViewWrapperMinimalImpl::frozenLayerCount() const {
  return wrapped_ ? wrapped_->frozenLayerCount() : 0;
}
void KvGsViewWrapperMinimalImpl::thawAllLayers() {
  if (wrapped_) wrapped_->thawAllLayers();
}
void KvGsViewWrapperMinimalImpl::zoom(double factor) {
  if (wrapped_) wrapped_->zoom(factor);
}
void KvGsViewWrapperMinimalImpl::pan(double x, double y) {
  if (wrapped_) wrapped_->pan(x, y);
}
void KvGsViewWrapperMinimalImpl::dolly(double x, double y, double z) {
  if (wrapped_) wrapped_->dolly(x, y, z);
}
void KvGsViewWrapperMinimalImpl::roll(double angle) {
  if (wrapped_) wrapped_->roll(angle);
}
void KvGsViewWrapperMinimalImpl::orbit(double x, double y) {
  if (wrapped_) wrapped_->orbit(x, y);
}
void KvGsViewWrapperMinimalImpl::zoomExtents(const KvGePoint3d& minimum,
                                             const KvGePoint3d& maximum) {
  if (wrapped_) wrapped_->zoomExtents(minimum, maximum);
}
bool KvGsViewWrapperMinimalImpl::isValid() const { return wrapped_ && wrapped_->isValid(); }
KvSmartPtr<KvGiRasterImage> KvGsViewWrapperMinimalImpl::snapshotImage(const KvGsDCRect& area) {
  return wrapped_ ? wrapped_->snapshotImage(area) : KvSmartPtr<KvGiRasterImage>();
}
