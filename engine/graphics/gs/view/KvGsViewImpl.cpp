#include "KvGsViewImpl.h"

#include <algorithm>

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGiVisualStyle.h"
#include "KvGiVisualStyleDataContainer.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseModelLocalIds.h"
#include "KvGsBaseVectorizeDevice.h"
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
  // The models are held here, so they are still alive to forget this view.
  for (const KvSmartPtr<KvGsBaseModel>& model : models_)
    model->detachView(this);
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

void KvGsViewImpl::attachToModel(KvGsBaseModel* model) {
  if (!model) return;
  for (const KvSmartPtr<KvGsBaseModel>& held : models_)
    if (held.get() == model) return;
  models_.push_back(KvSmartPtr<KvGsBaseModel>(model));
  model->attachView(this);
}

void KvGsViewImpl::rebuildModelBookkeeping() {
  attachedCount_ = 0;
  for (const RootEntry& root : roots_) {
    if (!root.model) continue;
    ++attachedCount_;
    if (auto* model = dynamic_cast<KvGsBaseModel*>(root.model.get())) attachToModel(model);
  }
}

bool KvGsViewImpl::addDrawable(KvGiDrawable* drawable, KvGsModel* model) {
  if (!drawable) return false;
  RootEntry root;
  if (drawable->isStored())
    root.drawableId = drawable->storedId();
  else
    root.drawable = KvSmartPtr<KvGiDrawable>(drawable);
  root.model = KvSmartPtr<KvGsModel>(model);
  roots_.push_back(std::move(root));
  if (model) {
    ++attachedCount_;
    if (auto* base = dynamic_cast<KvGsBaseModel*>(model)) attachToModel(base);
  }
  return true;
}

bool KvGsViewImpl::eraseDrawable(KvGiDrawable* drawable, KvGsModel* model) {
  if (!drawable) return false;
  const KvDbStub* id = drawable->isStored() ? drawable->storedId() : nullptr;
  for (auto it = roots_.begin(); it != roots_.end(); ++it) {
    const bool same = id ? it->drawableId == id : it->drawable.get() == drawable;
    if (!same || it->model.get() != model) continue;
    if (model) --attachedCount_;
    roots_.erase(it);
    return true;
  }
  return false;
}

void KvGsViewImpl::eraseAllDrawables() {
  roots_.clear();
  attachedCount_ = 0;
}

void KvGsViewImpl::addFrozenLayer(KvDbStub* layer) {
  for (KvDbStub* frozen : frozenLayers_)
    if (frozen == layer) return;
  frozenLayers_.pushBack(layer);
}

void KvGsViewImpl::removeFrozenLayer(KvDbStub* layer) {
  for (int32_t i = 0; i < frozenLayers_.length(); ++i)
    if (frozenLayers_[i] == layer) {
      frozenLayers_.removeAt(i);
      return;
    }
}

uint32_t KvGsViewImpl::stateFlags() const {
  uint32_t flags = otherFlags_ | (viewFlags() & (kBackgroundFlag0 | kBackgroundFlag1));
  if (invalid_) flags |= kInvalid;
  if (isBorderShown()) flags |= kBorderShown;
  if (hasFrontClip()) flags |= kFrontClipOn;
  if (hasBackClip()) flags |= kBackClipOn;
  if (isPerspectiveView()) flags |= kPerspective;
  if (!isViewVisible()) flags |= kHidden;
  return flags;
}

void KvGsViewImpl::assignStateFlags(uint32_t flags) {
  constexpr uint32_t kOwnBits = kInvalid | kBorderShown | kFrontClipOn | kBackClipOn |
                                kPerspective | kHidden | kBackgroundFlag0 | kBackgroundFlag1;
  otherFlags_ = flags & ~kOwnBits;
  invalid_ = (flags & kInvalid) != 0;
  showBorder((flags & kBorderShown) != 0);
  enableFrontClip((flags & kFrontClipOn) != 0);
  enableBackClip((flags & kBackClipOn) != 0);
  placeCamera(cameraPosition(), cameraTarget(), cameraUp(), viewFieldWidth(), viewFieldHeight(),
              (flags & kPerspective) ? 1 : 0);
  if (flags & kHidden)
    hideView();
  else
    showView();
  assignBackgroundMode(2);
  if (flags & kBackgroundFlag0) assignBackgroundMode(0);
  if (flags & kBackgroundFlag1) assignBackgroundMode(1);
}

KvGsViewImpl::Snapshot KvGsViewImpl::snapshot() const {
  Snapshot s;
  s.info = clientViewInfo();
  s.flags = stateFlags();
  getBorderStyle(s.borderColor, s.borderWeight);
  s.frontClip = frontClip();
  s.backClip = backClip();
  s.screenRect = getScreenRect();
  getViewportCorners(s.corners[0], s.corners[1]);
  s.position = cameraPosition();
  s.target = cameraTarget();
  s.up = cameraUp();
  s.fieldWidth = viewFieldWidth();
  s.fieldHeight = viewFieldHeight();
  s.lensLength = currentLensLength();
  getClipRegion(s.clipCounts, s.clipPoints);
  s.lineweightScale = lineweightToDcScale();
  s.linetypeScale = linetypeScaleMultiplier();
  s.lineweightPixels = lineweightPixels();
  s.mode = mode();
  s.settings = settings_;
  s.frozenLayers = frozenLayers_;
  s.roots = roots_;
  s.models = models_;
  s.localIds = localIds_;
  s.attachedCount = attachedCount_;
  return s;
}

void KvGsViewImpl::restoreSnapshot(const Snapshot& s) {
  assignClientViewInfo(s.info);
  assignBorderStyle(s.borderColor, s.borderWeight);
  assignFrontClip(s.frontClip);
  assignBackClip(s.backClip);
  assignScreenRect(s.screenRect);
  assignViewportCorners(s.corners[0], s.corners[1]);
  placeCamera(s.position, s.target, s.up, s.fieldWidth, s.fieldHeight,
              (s.flags & kPerspective) ? 1 : 0);
  assignLensLength(s.lensLength);
  assignClipRegion(s.clipCounts, s.clipPoints);
  assignLineweightToDcScale(s.lineweightScale);
  assignLineweightPixels(s.lineweightPixels.length(), s.lineweightPixels.data());
  assignLinetypeScaleMultiplier(s.linetypeScale);
  assignMode(s.mode);
  assignStateFlags(s.flags);
  settings_ = s.settings;
  frozenLayers_ = s.frozenLayers;
  roots_ = s.roots;
  attachedCount_ = s.attachedCount;
  // Models attached since the snapshot no longer list the view.
  for (const KvSmartPtr<KvGsBaseModel>& model : models_)
    if (std::find(s.models.begin(), s.models.end(), model) == s.models.end())
      model->detachView(this);
  models_ = s.models;
  // So do the numberings of those models.
  for (const KvRxObjectPtr& held : localIds_)
    if (std::find(s.localIds.begin(), s.localIds.end(), held) == s.localIds.end())
      if (auto* ids = dynamic_cast<KvGsBaseModelLocalIds*>(held.get())) ids->removeView(this);
  localIds_ = s.localIds;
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
  // After the properties: they may have handed the view another visual style. A copy, since a
  // model's invalidation may reach back into the view.
  const std::vector<KvSmartPtr<KvGsBaseModel>> models = models_;
  for (const KvSmartPtr<KvGsBaseModel>& model : models)
    model->updateViewProps(this);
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
  // A context that draws flat wireframes shows render mode 1 as mode 0 unless the view keeps
  // its wireframe option.
  if (mode == 1 && !wireframeOption()) {
    if (const KvGiContext* context = userContext(); context && context->flatWireframeOutput())
      mode = 0;
  }
  if (mode == this->mode()) return;
  if (mode != 1) options_ &= ~kWireframeOption;
  if (mode != 2) options_ &= ~kHiddenLineOption;
  KvGsViewWrapperMinimalImpl::assignMode(mode);
  invalidateAll();
}

void kvgsViewFieldCorners(const KvGsView& view, KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) {
  KvGePoint3d target = view.cameraTarget();
  target.applyMatrix(view.worldToEyeMatrix());
  const double halfWidth = view.viewFieldWidth() / 2.0;
  const double halfHeight = view.viewFieldHeight() / 2.0;
  lowerLeft = KvGePoint2d(target.x - halfWidth, target.y - halfHeight);
  upperRight = KvGePoint2d(target.x + halfWidth, target.y + halfHeight);
}

uint32_t KvGsViewImpl::regenThreadLimit() const {
  const auto* device = dynamic_cast<const KvGsBaseVectorizeDevice*>(this->device());
  if (!device || !(device->mtFlags() & KvGsBaseVectorizeDevice::kMtRegeneration)) return 1;
  return std::max<uint32_t>(1, device->viewRegenThreads());
}
