#ifndef KV_GS_DEVICE_WRAPPER_MINIMAL_IMPL_H
#define KV_GS_DEVICE_WRAPPER_MINIMAL_IMPL_H

// A device that keeps its plain values (user context, output rectangle, background colour,
// palette, views) itself and hands everything else to the device it wraps, if any.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGiContext.h"
#include "KvRuntimeInterfaces.h"

class KvGsDeviceWrapperMinimalImpl : public KvGsDevice {
 public:
  // The wrapped device is not referenced: it must outlive the wrapper.
  static KvSmartPtr<KvGsDeviceWrapperMinimalImpl> createNew(KvGsDevice* wrapped = nullptr);
  KvGsDevice* wrappedDevice() const { return wrapped_; }
  ~KvGsDeviceWrapperMinimalImpl() override;

  // The output rectangle as it was set; deviceRect gives it rounded.
  void assignOutputRect(const KvGsDCRectDouble& rect) { outputRect_ = rect; }
  KvGsDCRectDouble outputRect() const { return outputRect_; }

  KvSmartPtr<KvRxDictionary> deviceProperties() override;
  KvGiContext* userContext() const override { return userContext_.get(); }
  // Every view of the device gets the context too.
  void assignUserContext(KvGiContext* context) override;

  void invalidateAll() override;
  void invalidateRect(const KvGsDCRect& rect) override;
  bool isValid() const override;
  bool isUpToDate() const override;
  void update(KvGsDCRect* updatedArea) override;
  void refresh() override;
  KvSmartPtr<KvGsModel> makeModel() override;
  bool acceptsModel(const KvGsModel* model) const override;
  bool storeDeviceState(KvGsFiler* filer) const override;
  bool restoreDeviceState(KvGsFiler* filer) override;
  bool supportsPartialUpdate() const override;
  void assignLogicalPalette(const uint32_t* colors, int32_t count) override;
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override;
  void regenerateAll() override;
  bool isModelCompatible(const KvGsModel* model) const override;

  void resize(const KvGsDCRect& rect) override;
  KvGsDCRect deviceRect() const override;

  bool assignBackgroundColor(uint32_t color) override;
  uint32_t backgroundColor() const override { return backgroundColor_; }
  void assignPalette(const uint32_t* colors, int32_t count) override;
  const uint32_t* currentPalette(int32_t& count) const override;

  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override;
  void appendView(KvGsView* view) override;
  void insertViewAt(int32_t index, KvGsView* view) override;
  bool dropViewAt(int32_t index) override;
  bool dropView(KvGsView* view) override;
  void dropAllViews() override;
  int32_t viewCount() const override { return views_.length(); }
  KvGsView* viewByIndex(int32_t index) const override;

 protected:
  explicit KvGsDeviceWrapperMinimalImpl(KvGsDevice* wrapped) : wrapped_(wrapped) {}
  // The cell through which the views this device makes see it.
  const std::shared_ptr<KvGsDevice*>& deviceCell() const { return self_; }

 private:
  // Detaches a view that is no longer shown from this device, unless it is shown still.
  void forgetView(KvGsView* view);

  template <class T>
  friend class KvRxObjectImpl;

  KvGsDevice* wrapped_;
  KvSmartPtr<KvGiContext> userContext_;
  uint32_t backgroundColor_ = 0;
  KvArray<KvSmartPtr<KvGsView>> views_;
  KvGsDCRectDouble outputRect_;
  KvArray<uint32_t> palette_;
  // This device as the views it made see it; cleared on destruction, so views that outlive the
  // device see none.
  std::shared_ptr<KvGsDevice*> self_ = std::make_shared<KvGsDevice*>(this);
};

#endif  // KV_GS_DEVICE_WRAPPER_MINIMAL_IMPL_H
