#include "KvGsDeviceWrapperMinimalImpl.h"

#include "KvError.h"
#include "KvGiRasterImage.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxDictionary.h"

KvSmartPtr<KvGsDeviceWrapperMinimalImpl> KvGsDeviceWrapperMinimalImpl::createNew(
    KvGsDevice* wrapped) {
  return KvSmartPtr<KvGsDeviceWrapperMinimalImpl>(
      KvRxObjectImpl<KvGsDeviceWrapperMinimalImpl>::createObject(wrapped));
}

KvGsDeviceWrapperMinimalImpl::~KvGsDeviceWrapperMinimalImpl() { *self_ = nullptr; }

void KvGsDeviceWrapperMinimalImpl::assignUserContext(KvGiContext* context) {
  userContext_ = KvSmartPtr<KvGiContext>(context);
  for (const KvSmartPtr<KvGsView>& view : views_)
    view->assignUserContext(context);
}

// --- handed to the wrapped device ------------------------------------------------------------

KvSmartPtr<KvRxDictionary> KvGsDeviceWrapperMinimalImpl::deviceProperties() {
  return wrapped_ ? wrapped_->deviceProperties() : KvSmartPtr<KvRxDictionary>();
}
void KvGsDeviceWrapperMinimalImpl::invalidateAll() {
  if (wrapped_) wrapped_->invalidateAll();
}
void KvGsDeviceWrapperMinimalImpl::invalidateRect(const KvGsDCRect& rect) {
  if (wrapped_) wrapped_->invalidateRect(rect);
}
bool KvGsDeviceWrapperMinimalImpl::isValid() const { return wrapped_ && wrapped_->isValid(); }
bool KvGsDeviceWrapperMinimalImpl::isUpToDate() const { return wrapped_ && wrapped_->isUpToDate(); }
void KvGsDeviceWrapperMinimalImpl::update(KvGsDCRect* updatedArea) {
  if (wrapped_) wrapped_->update(updatedArea);
}
void KvGsDeviceWrapperMinimalImpl::refresh() {
  if (wrapped_) wrapped_->refresh();
}
KvSmartPtr<KvGsModel> KvGsDeviceWrapperMinimalImpl::makeModel() {
  return wrapped_ ? wrapped_->makeModel() : KvSmartPtr<KvGsModel>();
}
bool KvGsDeviceWrapperMinimalImpl::acceptsModel(const KvGsModel* model) const {
  return wrapped_ && wrapped_->acceptsModel(model);
}
bool KvGsDeviceWrapperMinimalImpl::storeDeviceState(KvGsFiler* filer) const {
  return wrapped_ && wrapped_->storeDeviceState(filer);
}
bool KvGsDeviceWrapperMinimalImpl::restoreDeviceState(KvGsFiler* filer) {
  return wrapped_ && wrapped_->restoreDeviceState(filer);
}
bool KvGsDeviceWrapperMinimalImpl::supportsPartialUpdate() const {
  return wrapped_ && wrapped_->supportsPartialUpdate();
}
void KvGsDeviceWrapperMinimalImpl::assignLogicalPalette(const uint32_t* colors, int32_t count) {
  if (wrapped_) wrapped_->assignLogicalPalette(colors, count);
}
KvSmartPtr<KvGiRasterImage> KvGsDeviceWrapperMinimalImpl::snapshotImage(const KvGsDCRect& area) {
  return wrapped_ ? wrapped_->snapshotImage(area) : KvSmartPtr<KvGiRasterImage>();
}
void KvGsDeviceWrapperMinimalImpl::regenerateAll() {
  if (wrapped_) wrapped_->regenerateAll();
}
bool KvGsDeviceWrapperMinimalImpl::isModelCompatible(const KvGsModel* model) const {
  return wrapped_ && wrapped_->isModelCompatible(model);
}

// --- kept here ----------------------------------------------------------------------------------

void KvGsDeviceWrapperMinimalImpl::resize(const KvGsDCRect& rect) {
  outputRect_ = {double(rect.xMin), double(rect.yMin), double(rect.xMax), double(rect.yMax)};
}

KvGsDCRect KvGsDeviceWrapperMinimalImpl::deviceRect() const {
  return kvGsRectFromDoubles(outputRect_);
}

bool KvGsDeviceWrapperMinimalImpl::assignBackgroundColor(uint32_t color) {
  backgroundColor_ = color;
  return true;
}

void KvGsDeviceWrapperMinimalImpl::assignPalette(const uint32_t* colors, int32_t count) {
  if (count < 0 || (count > 0 && !colors)) throw KvError(eInvalidInput);
  KvArray<uint32_t> palette;
  palette.insertRange(0, colors, colors + count);
  palette_ = std::move(palette);
}

const uint32_t* KvGsDeviceWrapperMinimalImpl::currentPalette(int32_t& count) const {
  count = palette_.length();
  return palette_.isEmpty() ? nullptr : palette_.data();
}

KvSmartPtr<KvGsView> KvGsDeviceWrapperMinimalImpl::makeView(const KvGsClientViewInfo* info) {
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> view = KvGsViewWrapperMinimalImpl::createNew();
  if (info) view->assignClientViewInfo(*info);
  view->assignUserContext(userContext_.get());
  view->assignDevice(self_);
  return KvSmartPtr<KvGsView>(view.get());
}

void KvGsDeviceWrapperMinimalImpl::appendView(KvGsView* view) {
  if (!view) throw KvError(eNullPtr);
  views_.pushBack(KvSmartPtr<KvGsView>(view));
}

void KvGsDeviceWrapperMinimalImpl::insertViewAt(int32_t index, KvGsView* view) {
  if (!view) throw KvError(eNullPtr);
  if (index < 0 || index > views_.length()) throw KvError(eInvalidIndex);
  views_.insertAtIndex(index, KvSmartPtr<KvGsView>(view));
}

void KvGsDeviceWrapperMinimalImpl::forgetView(KvGsView* view) {
  auto* own = dynamic_cast<KvGsViewWrapperMinimalImpl*>(view);
  if (!own || own->device() != this) return;
  for (const KvSmartPtr<KvGsView>& shown : views_)
    if (shown.get() == view) return;
  own->assignDevice(nullptr);
}

bool KvGsDeviceWrapperMinimalImpl::dropViewAt(int32_t index) {
  if (index < 0 || index >= views_.length()) return false;
  // Held until it is detached: the array may have held the last reference.
  const KvSmartPtr<KvGsView> dropped = views_[index];
  views_.removeAt(index);
  forgetView(dropped.get());
  return true;
}

bool KvGsDeviceWrapperMinimalImpl::dropView(KvGsView* view) {
  for (int32_t i = 0; i < views_.length(); ++i)
    if (views_[i].get() == view) return dropViewAt(i);
  return false;
}

void KvGsDeviceWrapperMinimalImpl::dropAllViews() {
  KvArray<KvSmartPtr<KvGsView>> dropped;
  std::swap(dropped, views_);
  for (const KvSmartPtr<KvGsView>& view : dropped)
    forgetView(view.get());
}

KvGsView* KvGsDeviceWrapperMinimalImpl::viewByIndex(int32_t index) const {
  if (index < 0 || index >= views_.length()) throw KvError(eInvalidIndex);
  return views_[index].get();
}
