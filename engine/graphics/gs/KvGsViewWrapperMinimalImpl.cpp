#include "KvGsViewWrapperMinimalImpl.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGePointInPolygon.h"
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

void KvGsViewWrapperMinimalImpl::assignLineweightToDcScale(double scale) {
  lineweightScale_ = scale;
  lineweightPixels_.clear();
}

void KvGsViewWrapperMinimalImpl::assignLineweightPixels(int32_t count, const uint8_t* pixels) {
  if (count < 0 || (count > 0 && !pixels)) throw KvError(eInvalidInput);
  lineweightPixels_.clear();
  lineweightPixels_.reserve(count);
  for (int32_t i = 0; i < count; ++i) lineweightPixels_.pushBack(pixels[i]);
}

void KvGsViewWrapperMinimalImpl::assignBackgroundMode(int32_t mode) {
  switch (mode) {
    case 0: viewFlags_ |= kBackgroundFlag0; break;
    case 1: viewFlags_ |= kBackgroundFlag1; break;
    case 2: viewFlags_ &= ~(kBackgroundFlag0 | kBackgroundFlag1); break;
    default: break;
  }
}

KvGeMatrix3d KvGsViewWrapperMinimalImpl::worldToEyeMatrix() const {
  KvGeVector3d z = position_ - target_;
  if (z.normalizeGetLength(1e-12) == 0) z = KvGeVector3d::kZAxis;
  KvGeVector3d x = up_.cross(z);
  // An up vector along the view direction leaves x undefined: any perpendicular serves.
  if (x.normalizeGetLength(1e-12) == 0) x = z.anyPerpendicular().unitCopy();
  const KvGeVector3d y = z.cross(x);
  const KvGeVector3d t = target_.asVector();
  KvGeMatrix3d m;
  const KvGeVector3d axes[3] = {x, y, z};
  for (int r = 0; r < 3; ++r) {
    m.entry[r][0] = axes[r].x;
    m.entry[r][1] = axes[r].y;
    m.entry[r][2] = axes[r].z;
    m.entry[r][3] = -axes[r].dotProduct(t);
  }
  return m;
}

KvGeMatrix3d KvGsViewWrapperMinimalImpl::worldToDeviceMatrix() const {
  // The rectangle's corners keep the device's orientation: a downward y gives a negative scale.
  double sx = fieldWidth_ != 0 ? (screenRect_.xMax - screenRect_.xMin) / fieldWidth_ : 0;
  double sy = fieldHeight_ != 0 ? (screenRect_.yMax - screenRect_.yMin) / fieldHeight_ : 0;
  // A unit keeps one length across and down: the field fits the rectangle whole, centred, and
  // the rectangle's longer side shows more than the field where their shapes differ (a sheet
  // drawn on a square preview stays a sheet's shape).
  const double fit = std::min(std::fabs(sx), std::fabs(sy));
  if (fit > 0) {
    sx = std::copysign(fit, sx);
    sy = std::copysign(fit, sy);
  }
  KvGeMatrix3d eyeToDevice;
  eyeToDevice.entry[0][0] = sx;
  eyeToDevice.entry[1][1] = sy;
  eyeToDevice.entry[0][3] = (screenRect_.xMin + screenRect_.xMax) / 2;
  eyeToDevice.entry[1][3] = (screenRect_.yMin + screenRect_.yMax) / 2;
  return eyeToDevice * worldToEyeMatrix();
}

bool KvGsViewWrapperMinimalImpl::containsPoint(const KvGsDCPoint& point) const {
  const double x = point.x, y = point.y;
  if (clipCounts_.isEmpty()) {
    const double x0 = std::min(screenRect_.xMin, screenRect_.xMax);
    const double x1 = std::max(screenRect_.xMin, screenRect_.xMax);
    const double y0 = std::min(screenRect_.yMin, screenRect_.yMax);
    const double y1 = std::max(screenRect_.yMin, screenRect_.yMax);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  }
  int32_t holding = 0, start = 0;
  for (int32_t count : clipCounts_) {
    const KvGsDCPointDouble* contour = clipPoints_.data() + start;
    if (kvgePointInPolygonParity2d(KvGePoint2d(x, y), count, [contour](int32_t i) {
          return KvGePoint2d(contour[i].x, contour[i].y);
        }))
      ++holding;
    start += count;
  }
  return holding % 2 == 1;
}

void KvGsViewWrapperMinimalImpl::copySettingsTo(KvGsView* other) const {
  if (!other) throw KvError(eNullPtr);
  if (other == this) return;
  other->assignMode(mode_);
  other->placeCamera(position_, target_, up_, fieldWidth_, fieldHeight_, projection_);
  other->assignLensLength(lensLength_);
  other->assignViewportCorners(lowerLeft_, upperRight_);
  other->assignScreenRect(screenRect_);
  other->assignClipRegion(clipCounts_, clipPoints_);
  other->assignBorderStyle(borderColor_, borderWeight_);
  other->showBorder(borderShown_);
  other->enableFrontClip(frontClipOn_);
  other->assignFrontClip(frontClip_);
  other->enableBackClip(backClipOn_);
  other->assignBackClip(backClip_);
  if (lineweightPixels_.isEmpty())
    other->assignLineweightToDcScale(lineweightScale_);
  else
    other->assignLineweightPixels(lineweightPixels_.length(), lineweightPixels_.data());
  other->assignLinetypeScaleMultiplier(linetypeScale_);
  other->assignBackgroundMode(2);
  if (viewFlags_ & kBackgroundFlag0) other->assignBackgroundMode(0);
  if (viewFlags_ & kBackgroundFlag1) other->assignBackgroundMode(1);
}

double KvGsViewWrapperMinimalImpl::deviation(int32_t kind, const KvGePoint3d& point,
                                             bool recompute) const {
  return wrapped_ ? wrapped_->deviation(kind, point, recompute) : 0.0;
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
