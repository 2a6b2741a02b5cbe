#include "KvGsBaseVectorizeDevice.h"

#include <atomic>
#include <utility>

#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsMtServices.h"
#include "KvGsViewImpl.h"

KV_RX_DEFINE_MEMBERS(KvGsBaseVectorizeDevice, KvGsDevice, nullptr)

namespace {
std::atomic<KvGsBaseVectorizeDevice::TransientManagerFactory> gTransientManagerFactory{nullptr};
std::atomic<KvGsBaseVectorizeDevice::ViewsDisplay> gViewsDisplay{nullptr};
}  // namespace

void KvGsBaseVectorizeDevice::assignViewsDisplay(ViewsDisplay display) {
  gViewsDisplay.store(display);
}

KvGsBaseVectorizeDevice::ViewsDisplay KvGsBaseVectorizeDevice::viewsDisplay() {
  return gViewsDisplay.load();
}

bool KvGsBaseVectorizeDevice::displaysViewsInThreads() const {
  if (!gViewsDisplay.load() || viewCount() < 2 || !supportsMtDisplay() ||
      !(mtFlags_ & kMtDisplay) || !mtServices_ || !mtServices_->pool())
    return false;
  const auto* first = dynamic_cast<const KvGsViewImpl*>(viewByIndex(0));
  return first && first->regenThreadLimit() > 1;
}

void KvGsBaseVectorizeDevice::assignTransientManagerFactory(TransientManagerFactory factory) {
  gTransientManagerFactory.store(factory);
}

KvGsBaseVectorizeDevice::TransientManagerFactory
KvGsBaseVectorizeDevice::transientManagerFactory() {
  return gTransientManagerFactory.load();
}

KvGsBaseVectorizeDevice::KvGsBaseVectorizeDevice() : KvGsDeviceWrapperMinimalImpl(nullptr) {
  if (TransientManagerFactory factory = gTransientManagerFactory.load())
    transientManager_ = factory(this);
}

// The views are still there (they belong to the base), so the manager can take its containers
// out of them; a client holding the manager past this point finds it without a device.
KvGsBaseVectorizeDevice::~KvGsBaseVectorizeDevice() {
  if (KvSmartPtr<KvGiTransientManager> manager = std::exchange(transientManager_, nullptr))
    manager->detachFromDevice(this);
}

// A manager that is no longer the device's must not keep showing through it or reach it later.
void KvGsBaseVectorizeDevice::assignTransientManager(KvGiTransientManager* manager) {
  KvSmartPtr<KvGiTransientManager> old = std::exchange(transientManager_, manager);
  if (old && old.get() != manager) old->detachFromDevice(this);
}

KvString KvGsBaseVectorizeDevice::moduleFileName() const {
  KvString name = moduleName();
  name.replaceAll(u"\\", u"/");
  const int32_t slash = name.findLast(u'/');
  return slash < 0 ? name : name.substring(slash + 1);
}

void KvGsBaseVectorizeDevice::invalidateAll() {
  invalid_ = true;
  for (int32_t i = 0; i < viewCount(); ++i)
    viewByIndex(i)->invalidateAll();
}

void KvGsBaseVectorizeDevice::invalidateAllViews() {
  for (int32_t i = 0; i < viewCount(); ++i) viewByIndex(i)->invalidateAll();
}

bool KvGsBaseVectorizeDevice::isUpToDate() const {
  if (invalid_) return false;
  for (int32_t i = 0; i < viewCount(); ++i)
    if (!viewByIndex(i)->isUpToDate()) return false;
  return true;
}

void KvGsBaseVectorizeDevice::prepareMtServices() {
  if (mtServices_ || !(mtFlags_ & (kMtRegeneration | kMtDisplay))) return;
  mtServices_ = KvGsMtServices::createFor(kvgsThreadPoolService());
}

void KvGsBaseVectorizeDevice::refresh() {
  prepareMtServices();
  if (displaysViewsInThreads()) {
    gViewsDisplay.load()(*this);
    invalid_ = false;
    return;
  }
  for (int32_t i = 0; i < viewCount(); ++i) {
    KvGsView* view = viewByIndex(i);
    if (!view->isValid()) displayView(view, true);
  }
  invalid_ = false;
}

void KvGsBaseVectorizeDevice::update(KvGsDCRect* updatedArea) {
  refresh();
  if (updatedArea) *updatedArea = deviceRect();
}

void KvGsBaseVectorizeDevice::displayView(KvGsView* view, bool draw) {
  auto* impl = dynamic_cast<KvGsViewImpl*>(view);
  if (!impl || !draw) return;
  KvGsBaseVectorizer* vectorizer = impl->acquireVectorizer();
  if (!vectorizer) return;
  struct Release {
    KvGsViewImpl* view;
    KvGsBaseVectorizer* vectorizer;
    ~Release() { view->releaseVectorizer(vectorizer); }
  } release{impl, vectorizer};
  vectorizer->displayView();
  impl->markUpToDate();
}

KvSmartPtr<KvGsView> KvGsBaseVectorizeDevice::makeView(const KvGsClientViewInfo* info) {
  const KvSmartPtr<KvGsViewImpl> view = KvGsViewImpl::createNew();
  if (info) view->assignClientViewInfo(*info);
  view->assignUserContext(userContext());
  view->assignDevice(deviceCell());
  return KvSmartPtr<KvGsView>(view.get());
}

KvSmartPtr<KvGsModel> KvGsBaseVectorizeDevice::makeModel() {
  return KvSmartPtr<KvGsModel>(KvGsBaseModel::createNew().get());
}
