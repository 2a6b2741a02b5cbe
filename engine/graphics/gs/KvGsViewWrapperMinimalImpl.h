#ifndef KV_GS_VIEW_WRAPPER_MINIMAL_IMPL_H
#define KV_GS_VIEW_WRAPPER_MINIMAL_IMPL_H

// A view that keeps its plain values (screen place, viewport corners, clip region, border,
// camera, clipping planes, visibility) itself and hands what acts on the model or the device to
// the view it wraps, if any.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiContext.h"
#include "KvGsViewVisibility.h"
#include "KvRuntimeInterfaces.h"

class KvGsViewWrapperMinimalImpl : public KvGsView, public KvGsViewVisibility {
 public:
  // The wrapped view is not referenced: it must outlive the wrapper.
  static KvSmartPtr<KvGsViewWrapperMinimalImpl> createNew(KvGsView* wrapped = nullptr);
  KvGsView* wrappedView() const { return wrapped_; }
  // The owning device as a cell that the device clears when it goes or drops this view: a view
  // handed out can outlive its device, and must then answer no device rather than a freed one.
  // Null detaches the view.
  void assignDevice(std::shared_ptr<KvGsDevice*> device) { device_ = std::move(device); }

  KvGsDevice* device() const override { return device_ ? *device_ : nullptr; }
  KvGiContext* userContext() const override { return userContext_.get(); }
  void assignUserContext(KvGiContext* context) override;
  KvGsClientViewInfo clientViewInfo() const override { return info_; }
  void assignClientViewInfo(const KvGsClientViewInfo& info) override { info_ = info; }

  void assignScreenRect(const KvGsDCRectDouble& rect) override { screenRect_ = rect; }
  void assignScreenRectInt(const KvGsDCRect& rect) override;
  KvGsDCRectDouble getScreenRect() const override { return screenRect_; }
  KvGsDCRect getScreenRectInt() const override { return kvGsRectFromDoubles(screenRect_); }
  void assignViewportCorners(const KvGePoint2d& lowerLeft, const KvGePoint2d& upperRight) override;
  void getViewportCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override;
  void assignClipRegion(const KvArray<int32_t>& counts,
                        const KvArray<KvGsDCPoint>& points) override;
  void assignClipRegion(const KvArray<int32_t>& counts,
                        const KvArray<KvGsDCPointDouble>& points) override;
  void getClipRegion(KvArray<int32_t>& counts, KvArray<KvGsDCPoint>& points) const override;
  void getClipRegion(KvArray<int32_t>& counts, KvArray<KvGsDCPointDouble>& points) const override;
  void assignBorderStyle(uint32_t color, int32_t weight) override;
  void getBorderStyle(uint32_t& color, int32_t& weight) const override;
  void showBorder(bool shown) override { borderShown_ = shown; }
  bool isBorderShown() const override { return borderShown_; }

  void placeCamera(const KvGePoint3d& position, const KvGePoint3d& target, const KvGeVector3d& up,
                   double fieldWidth, double fieldHeight, int32_t projection) override;
  KvGePoint3d cameraPosition() const override { return position_; }
  KvGePoint3d cameraTarget() const override { return target_; }
  KvGeVector3d cameraUp() const override { return up_; }
  double viewFieldWidth() const override { return fieldWidth_; }
  double viewFieldHeight() const override { return fieldHeight_; }
  bool isPerspectiveView() const override { return projection_ == 1; }
  double currentLensLength() const override { return lensLength_; }
  void assignLensLength(double length) override { lensLength_ = length; }
  void enableFrontClip(bool enable) override { frontClipOn_ = enable; }
  bool hasFrontClip() const override { return frontClipOn_; }
  void assignFrontClip(double distance) override { frontClip_ = distance; }
  double frontClip() const override { return frontClip_; }
  void enableBackClip(bool enable) override { backClipOn_ = enable; }
  bool hasBackClip() const override { return backClipOn_; }
  void assignBackClip(double distance) override { backClip_ = distance; }
  double backClip() const override { return backClip_; }
  void assignMode(int32_t mode) override { mode_ = mode; }
  int32_t mode() const override { return mode_; }
  void hideView() override { hidden_ = true; }
  void showView() override { hidden_ = false; }
  bool isViewVisible() const override { return !hidden_; }

  bool addDrawable(KvGiDrawable* drawable, KvGsModel* model) override;
  bool eraseDrawable(KvGiDrawable* drawable, KvGsModel* model) override;
  void eraseAllDrawables() override;
  int32_t drawableCount() const override;
  void invalidateAll() override;
  void invalidateRect(const KvGsDCRect& rect) override;
  bool isUpToDate() const override;
  void update() override;
  void addFrozenLayer(KvDbStub* layer) override;
  void removeFrozenLayer(KvDbStub* layer) override;
  int32_t frozenLayerCount() const override;
  void thawAllLayers() override;
  void zoom(double factor) override;
  void pan(double x, double y) override;
  void dolly(double x, double y, double z) override;
  void roll(double angle) override;
  void orbit(double x, double y) override;
  void zoomExtents(const KvGePoint3d& minimum, const KvGePoint3d& maximum) override;
  bool isValid() const override;
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override;

  void assignLineweightToDcScale(double scale) override;
  double lineweightToDcScale() const override { return lineweightScale_; }
  void assignLineweightPixels(int32_t count, const uint8_t* pixels) override;
  KvArray<uint8_t> lineweightPixels() const override { return lineweightPixels_; }
  void assignLinetypeScaleMultiplier(double multiplier) override { linetypeScale_ = multiplier; }
  double linetypeScaleMultiplier() const override { return linetypeScale_; }
  void assignBackgroundMode(int32_t mode) override;
  uint32_t viewFlags() const override { return viewFlags_; }
  KvGeMatrix3d worldToEyeMatrix() const override;
  KvGeMatrix3d worldToDeviceMatrix() const override;
  bool containsPoint(const KvGsDCPoint& point) const override;
  void copySettingsTo(KvGsView* other) const override;
  // The wrapped view draws, so it knows the deviation; 0 without one.
  double deviation(int32_t kind, const KvGePoint3d& point, bool recompute) const override;

 protected:
  explicit KvGsViewWrapperMinimalImpl(KvGsView* wrapped) : wrapped_(wrapped) {}

 private:
  KvGsView* wrapped_;
  std::shared_ptr<KvGsDevice*> device_;
  KvSmartPtr<KvGiContext> userContext_;
  KvGsClientViewInfo info_;
  KvGePoint2d lowerLeft_{0, 0}, upperRight_{1, 1};
  KvGsDCRectDouble screenRect_;
  KvArray<int32_t> clipCounts_;
  // The clip region as it was given; the other point format is converted on the way out.
  KvArray<KvGsDCPointDouble> clipPoints_;
  uint32_t borderColor_ = 0;
  int32_t borderWeight_ = 1;
  bool borderShown_ = false;
  KvGePoint3d position_{0, 0, 1};
  KvGePoint3d target_{0, 0, 0};
  KvGeVector3d up_ = KvGeVector3d::kYAxis;
  double fieldWidth_ = 1, fieldHeight_ = 1;
  int32_t projection_ = 0;
  double lensLength_ = 50;
  bool frontClipOn_ = false, backClipOn_ = false;
  double frontClip_ = 0, backClip_ = 0;
  int32_t mode_ = 0;
  bool hidden_ = false;
  double lineweightScale_ = 0;
  KvArray<uint8_t> lineweightPixels_;
  double linetypeScale_ = 1;
  uint32_t viewFlags_ = 0;
};

#endif  // KV_GS_VIEW_WRAPPER_MINIMAL_IMPL_H
