#include "KvGsViewImpl.h"

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGiVisualStyle.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseModelLocalIds.h"
#include "KvGsPropertiesInterface.h"
#include "KvRaise.h"
#include "KvResult.h"

KV_RX_DEFINE_MEMBERS(KvGsViewImpl, KvGsView, KvGsViewImpl::pseudoConstructor)

KvRxObjectPtr KvGsViewImpl::pseudoConstructor() { return createNew(); }

KvSmartPtr<KvGsViewImpl> KvGsViewImpl::createNew() {
  return KvRxObjectImpl<KvGsViewImpl>::createObject();
}

KvGsViewImpl::KvGsViewImpl() : KvGsViewWrapperMinimalImpl(nullptr) {}

KvGsViewImpl::~KvGsViewImpl() {
  // Each numbering is held here, so it is still alive to forget this view.
  for (const KvRxObjectPtr& held : localIds_)
    if (auto* ids = dynamic_cast<KvGsBaseModelLocalIds*>(held.get())) ids->removeView(this);
}

bool KvGsViewImpl::isCompatibleWith(const KvGsViewImpl* other) const {
  if (!other) return false;
  if (other == this) return true;
  return sharedViewData_ && device() == other->device() &&
         sharedViewData_ == other->sharedViewData_;
}

void KvGsViewImpl::keepLocalIds(KvGsBaseModelLocalIds* ids) {
  if (!ids) return;
  for (const KvRxObjectPtr& held : localIds_)
    if (held.get() == ids) return;
  localIds_.push_back(KvRxObjectPtr(ids));
}

namespace {

// Stands for a view that has no viewport drawable of its own: it sets no viewport traits, so
// what the properties find below it is what the view itself names.
class ViewStandIn : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

constexpr uint32_t kAllPropertyKinds = 0x1F;

}  // namespace

void KvGsViewImpl::update() {
  refreshProperties(kAllPropertyKinds);
  KvGsViewWrapperMinimalImpl::update();
}

void KvGsViewImpl::refreshProperties(uint32_t mask) {
  if (!properties_) {
    KvRxObjectPtr made = kvrxCreateInstanceByName(KvString(u"KvGsViewportProperties"));
    if (!made) throw KvError(eNotInitializedYet);
    auto* properties = dynamic_cast<KvGsPropertiesInterface*>(made.get());
    if (!properties) kvrxThrowNotThatKindOfClass(made->dynamicClass(), nullptr);
    propertiesObject_ = std::move(made);
    properties_ = properties;
  }
  // Held across the update: the properties may hand the view a style that invalidates it, and
  // nothing in there may drop the last reference to them.
  const KvRxObjectPtr held = propertiesObject_;
  const KvSmartPtr<KvGiDrawable> viewport = viewportDrawable();
  properties_->update(viewport.get(), this, mask);
}

KvSmartPtr<KvGiDrawable> KvGsViewImpl::viewportDrawable() const {
  if (KvGiObjectId id = clientViewInfo().viewportObjectId) {
    if (KvGiContext* context = userContext()) {
      if (KvSmartPtr<KvGiDrawable> opened = context->openDrawable(id)) return opened;
    }
  }
  if (!standIn_) standIn_ = KvRxObjectImpl<ViewStandIn>::createObject();
  return standIn_;
}

void KvGsViewImpl::assignViewportVisualStyle(const KvGiVisualStyle& style) {
  if (visualStyle_ && visualStyle_->isEqual(style)) return;
  if (!visualStyle_) visualStyle_ = KvGiVisualStyleDataContainer::createObject();
  visualStyle_->copyFrom(style);
  invalidateAll();
}

bool KvGsViewImpl::viewportVisualStyle(KvGiVisualStyle& style) const {
  if (!visualStyle_) return false;
  style.copyFrom(*visualStyle_);
  return true;
}

void KvGsViewImpl::assignWireframeOption(bool on) {
  options_ = on ? options_ | kWireframeOption : options_ & ~kWireframeOption;
}

void KvGsViewImpl::assignHiddenLineOption(bool on) {
  options_ = on ? options_ | kHiddenLineOption : options_ & ~kHiddenLineOption;
}

void KvGsViewImpl::assignMode(int32_t mode) {
  if (mode == this->mode()) return;
  if (mode != 1) options_ &= ~kWireframeOption;
  if (mode != 2) options_ &= ~kHiddenLineOption;
  KvGsViewWrapperMinimalImpl::assignMode(mode);
  invalidateAll();
}

void KvGsViewImpl::viewFieldCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const {
  const KvGePoint3d target = worldToEyeMatrix() * cameraTarget();
  const double halfWidth = viewFieldWidth() / 2;
  const double halfHeight = viewFieldHeight() / 2;
  lowerLeft = KvGePoint2d(target.x - halfWidth, target.y - halfHeight);
  upperRight = KvGePoint2d(target.x + halfWidth, target.y + halfHeight);
}
