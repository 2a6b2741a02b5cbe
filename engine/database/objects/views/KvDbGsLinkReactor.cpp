#include "KvDbGsLinkReactor.h"

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbLayout.h"
#include "KvDbObject.h"
#include "KvDbSheetViewport.h"
#include "KvError.h"
#include "KvGsLayoutHelper.h"
#include "KvGsLayoutHelperImpl.h"
#include "KvGsViewVisibility.h"

namespace {

const KvDbAbstractViewportData* viewportDataOf(const KvRxObject* object) {
  const KvSmartPtr<KvDbAbstractViewportData> pe = KvDbAbstractViewportData::query(object);
  if (!pe) {
    const KvRxClass* c = object ? object->dynamicClass() : nullptr;
    throw KvError(KvRxObjectImpl<KvError_NotThatKindOfClassContext>::createObject(
        c ? c->className() : KvString(u"uninitialized class"),
        KvString(u"KvDbAbstractViewportData")));
  }
  return pe.get();
}

KvGsViewVisibility* visibilityOf(KvGsView* view) { return dynamic_cast<KvGsViewVisibility*>(view); }

int32_t indexInDevice(KvGsDevice* device, const KvGsView* view) {
  for (int32_t i = 0; device && i < device->viewCount(); ++i)
    if (device->viewByIndex(i) == view) return i;
  return -1;
}

bool servedBy(const KvDbGsLinkReactorArray& reactors, const KvGsView* view) {
  for (const KvSmartPtr<KvDbGsLinkReactorMS>& r : reactors)
    if (r->servedView() == view) return true;
  return false;
}

}  // namespace

KvSmartPtr<KvDbGsLinkReactorMS> KvDbGsLinkReactorMS::attach(KvGsView* view, KvDbObject* object,
                                                            KvGsPaperLayoutHelperImpl* paperHelper) {
  if (!view || !object) throw KvError(eInvalidInput);
  KvSmartPtr<KvDbGsLinkReactorMS> reactor;
  if (paperHelper) {
    const KvSmartPtr<KvDbGsLinkReactor> paper(KvRxObjectImpl<KvDbGsLinkReactor>::createObject());
    paper->paperHelper_ = paperHelper;
    reactor = KvSmartPtr<KvDbGsLinkReactorMS>(paper.get());
  } else {
    reactor = KvSmartPtr<KvDbGsLinkReactorMS>(KvRxObjectImpl<KvDbGsLinkReactorMS>::createObject());
  }
  object->addTransientReactor(reactor.get());
  reactor->view_ = view;
  reactor->objectId_ = object->id();
  viewportDataOf(object)->putGsView(object, visibilityOf(view));
  return reactor;
}

void KvDbGsLinkReactorMS::detach() {
  if (objectId_.isNull()) return;
  const KvSmartPtr<KvDbObject> object = objectId_.open(KvDb::openForReading, true);
  if (!object) return;
  // Held while it leaves the object, whose list may hold the last reference.
  const KvSmartPtr<KvDbGsLinkReactorMS> self(this);
  object->removeTransientReactor(this);
  const KvDbAbstractViewportData* pe = viewportDataOf(object.get());
  if (pe->fetchGsView(object.get()) != visibilityOf(linkedView())) return;
  pe->putGsView(object.get(), nullptr);
  const KvArray<KvSmartPtr<KvDbObjectReactor>> rest = object->transientReactors();
  for (int32_t i = rest.length() - 1; i >= 0; --i)
    if (const auto* link = dynamic_cast<const KvDbGsLinkReactorMS*>(rest[i].get()))
      pe->putGsView(object.get(), visibilityOf(link->linkedView()));
}

void KvDbGsLinkReactorMS::onDeleted(const KvDbObject*) { objectId_ = KvDbObjectId(); }

void KvDbGsLinkReactorMS::onChanged(const KvDbObject* object) {
  if (!object || object->isMarkedErased() || !view_) return;
  kvgsPutViewFrom(view_, object);
}

KvGsView* KvDbGsLinkReactor::linkedView() const { return view_ ? view_ : savedView_.get(); }

void KvDbGsLinkReactor::onChanged(const KvDbObject* object) {
  if (!object || object->isMarkedErased() || !view_ || !paperHelper_) return;
  KvDbObject* o = const_cast<KvDbObject*>(object);
  if (kvdbQuerySheetViewport(o)) {
    paperHelper_->refreshViewFromViewport(view_, object);
    if (view_->clientViewInfo().viewportFlags & 0x1) paperHelper_->onViewportChanged();
    return;
  }
  // Another object tells its viewport's view to follow, as a clip entity does.
  const KvSmartPtr<KvDbObject> viewportObject = objectId_.openOrThrow();
  KvDbSheetViewport* viewport = kvdbSheetViewportOf(viewportObject.get());
  if (viewport->fetchNonRectClipOn())
    paperHelper_->refreshViewFromViewport(view_, viewportObject.get());
}

void KvDbGsLinkReactor::onEraseChanged(const KvDbObject*, bool erasing) {
  if (!paperHelper_) return;
  KvGsDevice* device = paperHelper_->wrappedDevice().get();
  if (erasing) {
    if (!view_) return;
    savedIndex_ = indexInDevice(device, view_);
    paperHelper_->saveViewStates(savedStates_);
    savedView_ = KvSmartPtr<KvGsView>(view_);
    view_ = nullptr;
    // No reactor serves the view while it is saved, so the drop leaves this one listening for
    // the unerase.
    paperHelper_->dropView(savedView_.get());
  } else {
    if (!savedView_) return;
    view_ = savedView_.get();
    if (savedIndex_ < 0)
      paperHelper_->appendView(view_);
    else
      paperHelper_->insertViewAt(savedIndex_, view_);
    paperHelper_->restoreViewStates(savedStates_);
    savedView_ = KvSmartPtr<KvGsView>();
  }
  paperHelper_->refreshMaxActiveViewports();
  if (const KvSmartPtr<KvDbObject> layout = paperHelper_->fetchLayoutId().open())
    paperHelper_->syncViewsWithLayout(layout.get(), false);
}

KvSmartPtr<KvDbGsLinkReactorMS> kvgsAttachLinkReactor(KvGsView* view, KvDbObject* object,
                                                      KvGsPaperLayoutHelperImpl* paperHelper) {
  return KvDbGsLinkReactorMS::attach(view, object, paperHelper);
}

void kvgsEnsureLinkReactor(KvDbGsLinkReactorArray& reactors, KvGsView* view,
                           KvGsPaperLayoutHelperImpl* paperHelper) {
  if (!view || servedBy(reactors, view)) return;
  const KvSmartPtr<KvDbObject> object =
      KvDbObjectId(view->clientViewInfo().viewportObjectId).openOrThrow();
  reactors.pushBack(kvgsAttachLinkReactor(view, object.get(), paperHelper));
}

void kvgsAttachLinkReactorsToAllViews(KvGsDevice* helper, KvDbGsLinkReactorArray& reactors,
                                      KvGsPaperLayoutHelperImpl* paperHelper) {
  for (int32_t i = 0; helper && i < helper->viewCount(); ++i)
    kvgsEnsureLinkReactor(reactors, helper->viewByIndex(i), paperHelper);
}

void kvgsDropLinkReactor(KvDbGsLinkReactorArray& reactors, const KvGsView* view) {
  for (int32_t i = 0; i < reactors.length(); ++i)
    if (reactors[i]->servedView() == view) {
      const KvSmartPtr<KvDbGsLinkReactorMS> reactor = reactors[i];
      reactors.removeAt(i);
      reactor->detach();
      return;
    }
}

void kvgsDropAllLinkReactors(KvDbGsLinkReactorArray& reactors) {
  while (!reactors.isEmpty()) {
    const KvSmartPtr<KvDbGsLinkReactorMS> reactor = reactors[reactors.length() - 1];
    reactors.removeAt(reactors.length() - 1);
    reactor->detach();
  }
}
