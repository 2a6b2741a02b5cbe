// The graphics system's own view class: the base of the views its devices make. The database's
// view-extents and plot-view code finds it by its class name, so it answers as a graphics view
// only while the graphics-system module has it registered.
#ifndef KV_GS_VIEW_IMPL_H
#define KV_GS_VIEW_IMPL_H

#include <cstdint>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGsViewBackgroundOptions.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxClass.h"

class KvGiDrawable;
class KvGiVisualStyle;
class KvGiVisualStyleDataContainer;
class KvGsBaseModelLocalIds;
class KvGsPropertiesInterface;

class KvGsViewImpl : public KvGsViewWrapperMinimalImpl, public KvGsViewBackgroundOptions {
  KV_RX_DECLARE_MEMBERS(KvGsViewImpl)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvGsViewImpl> createNew();

  ~KvGsViewImpl() override;

  // What views that draw the same thing share; not counted. A view without it shares nothing.
  const void* sharedViewData() const { return sharedViewData_; }
  void assignSharedViewData(const void* data) { sharedViewData_ = data; }
  // Whether the other view draws what this one draws: the same device and the same shared view
  // data; a view is always compatible with itself.
  virtual bool isCompatibleWith(const KvGsViewImpl* other) const;

  // A model's view numbering that gave this view a number; the view leaves it when it goes.
  void keepLocalIds(KvGsBaseModelLocalIds* ids);

  // The view's update first brings every kind of its properties up to date.
  void update() override;
  // Brings the viewport properties up to date for the kinds in the mask (0x01 the viewport
  // itself, which every other kind needs; 0x02 background ... 0x10 render settings), making
  // them on first use through the class registered as "KvGsViewportProperties": raises
  // eNotInitializedYet while that class is not registered and NotThatKindOfClass when it makes
  // something that is not properties.
  void refreshProperties(uint32_t mask);
  // Null until the first refresh.
  KvGsPropertiesInterface* viewportProperties() const { return properties_; }
  // The drawable the properties mirror: the viewport object of the client info opened through
  // the view's context, else a drawable of the view's own that stands for it (the same one each
  // time, so that the properties keep their cache).
  KvSmartPtr<KvGiDrawable> viewportDrawable() const;

  // The style the view draws with: copied in, and the whole view invalidated, only when it
  // differs from the one the view had.
  void assignViewportVisualStyle(const KvGiVisualStyle& style);
  bool viewportVisualStyle(KvGiVisualStyle& style) const override;

  // While either option is on the view shows no background. A render mode other than 1 clears
  // the wireframe option, one other than 2 the hidden-line option.
  static constexpr uint32_t kWireframeOption = 0x4000;
  static constexpr uint32_t kHiddenLineOption = 0x8000;
  bool wireframeOption() const override { return (options_ & kWireframeOption) != 0; }
  bool hiddenLineOption() const override { return (options_ & kHiddenLineOption) != 0; }
  void assignWireframeOption(bool on);
  void assignHiddenLineOption(bool on);
  // Another mode invalidates the view.
  void assignMode(int32_t mode) override;
  uint32_t viewFlags() const override { return KvGsViewWrapperMinimalImpl::viewFlags() | options_; }

  // The corners of the view's field in eye coordinates: the target there, less and plus half
  // the field's width and height.
  void viewFieldCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const;

 protected:
  KvGsViewImpl();
  template <class T>
  friend class KvRxObjectImpl;

 private:
  const void* sharedViewData_ = nullptr;
  std::vector<KvRxObjectPtr> localIds_;
  // The properties object, and the same object as the interface the view calls.
  KvRxObjectPtr propertiesObject_;
  KvGsPropertiesInterface* properties_ = nullptr;
  mutable KvSmartPtr<KvGiDrawable> standIn_;
  KvSmartPtr<KvGiVisualStyleDataContainer> visualStyle_;
  uint32_t options_ = 0;
};

#endif  // KV_GS_VIEW_IMPL_H
