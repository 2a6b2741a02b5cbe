// Link reactors: transient reactors that tie a database object whose view a Gs view shows (a
// viewport record in model space, a viewport entity on paper) to that view. They copy the
// object's view into the Gs view when the object changes, take a paper viewport's view out of
// the device while the viewport is erased and put it back when it is unerased, and keep the
// object's link to its Gs view pointing at a live view.
#ifndef KV_DB_GS_LINK_REACTOR_H
#define KV_DB_GS_LINK_REACTOR_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvDbObjectReactor.h"

class KvDbObject;
class KvGsDevice;
class KvGsPaperLayoutHelperImpl;
class KvGsView;

class KvDbGsLinkReactorMS : public KvDbObjectReactor {
 public:
  // The object (open, eNotOpenForRead otherwise) gets the reactor and is bound to the view; a
  // null view or object raises eInvalidInput, an object without the viewport protocol
  // KvError_NotThatKindOfClass. With a paper helper the reactor is a paper-layout one.
  static KvSmartPtr<KvDbGsLinkReactorMS> attach(KvGsView* view, KvDbObject* object,
                                                KvGsPaperLayoutHelperImpl* paperHelper);

  KvDbObjectId linkedObjectId() const { return objectId_; }
  virtual KvGsView* linkedView() const { return view_; }
  // The view the reactor serves now: none while a paper viewport is erased.
  KvGsView* servedView() const { return view_; }
  // Leaves the object; when the object was bound to this reactor's view, it is bound to the view
  // of the first link reactor it still has, or to none.
  void detach();

  void onDeleted(const KvDbObject* object) override;
  void onChanged(const KvDbObject* object) override;

 protected:
  KvGsView* view_ = nullptr;
  KvDbObjectId objectId_;
};

class KvDbGsLinkReactor : public KvDbGsLinkReactorMS {
 public:
  KvGsView* linkedView() const override;
  void onChanged(const KvDbObject* object) override;
  void onEraseChanged(const KvDbObject* object, bool erased) override;

 private:
  friend class KvDbGsLinkReactorMS;
  KvGsPaperLayoutHelperImpl* paperHelper_ = nullptr;
  KvSmartPtr<KvGsView> savedView_;
  int32_t savedIndex_ = -1;
  KvArray<int32_t> savedStates_;
};

using KvDbGsLinkReactorArray = KvArray<KvSmartPtr<KvDbGsLinkReactorMS>>;

// KvDbGsLinkReactorMS::attach: the reactor of the view on the object (open), the object bound
// to the view.
KvSmartPtr<KvDbGsLinkReactorMS> kvgsAttachLinkReactor(KvGsView* view, KvDbObject* object,
                                                      KvGsPaperLayoutHelperImpl* paperHelper);

// A reactor for the view unless one of the array serves it already; the view's viewport object
// is opened (its open error raised).
void kvgsEnsureLinkReactor(KvDbGsLinkReactorArray& reactors, KvGsView* view,
                           KvGsPaperLayoutHelperImpl* paperHelper);
void kvgsAttachLinkReactorsToAllViews(KvGsDevice* helper, KvDbGsLinkReactorArray& reactors,
                                      KvGsPaperLayoutHelperImpl* paperHelper);
void kvgsDropLinkReactor(KvDbGsLinkReactorArray& reactors, const KvGsView* view);
void kvgsDropAllLinkReactors(KvDbGsLinkReactorArray& reactors);

#endif  // KV_DB_GS_LINK_REACTOR_H
