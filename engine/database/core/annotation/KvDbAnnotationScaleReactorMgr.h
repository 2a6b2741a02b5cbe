// The annotation-scale reactor manager: the runtime service through which the host hears of
// changes of the current annotation scale (CANNOSCALE) and of viewport scales.
#ifndef KV_DB_ANNOTATION_SCALE_REACTOR_MGR_H
#define KV_DB_ANNOTATION_SCALE_REACTOR_MGR_H

#include "KvArray.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbAnnotationScale;
class KvDbDatabase;
class KvDbObject;

// The key under which the core module lists the manager in the runtime's service dictionary.
inline constexpr const KvChar* kvdbAnnotationScaleReactorMgrName =
    u"ANNOTATION_SCALE_REACTOR_MANAGER";

// Implemented by the host; the manager does not own its reactors.
class KvDbAnnotationScaleReactor {
 public:
  // The runtime class "KvDbAnnotationScaleReactor" (parent KvRxObject, no constructor) that
  // names the interface to the runtime; the core module registers it with the manager.
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();

  virtual ~KvDbAnnotationScaleReactor() = default;
  // object is null for the drawing's own scale; initial is true when no scale was current.
  virtual void annotationScaleChanged(KvDbDatabase* database, KvDbObject* object,
                                      const KvDbAnnotationScale* scale, bool initial) = 0;
};

class KvDbAnnotationScaleReactorMgr : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotationScaleReactorMgr)
 public:
  static KvSmartPtr<KvDbAnnotationScaleReactorMgr> createInstance();

  // Duplicates are kept; removal takes the first occurrence.
  void addReactor(KvDbAnnotationScaleReactor* reactor);
  void removeReactor(KvDbAnnotationScaleReactor* reactor);
  // Tells each reactor listed when the call began that is still listed at its turn, in the
  // order of addition. A KvError from a reactor ends the broadcast quietly: a host's failing
  // listener must not undo the scale change that has already been made.
  void fireAnnotationScaleChanged(KvDbDatabase* database, KvDbObject* object,
                                  const KvDbAnnotationScale* scale, bool initial);

 private:
  KvArray<KvDbAnnotationScaleReactor*> reactors_;
};

// The manager of the service dictionary, or null while it is not registered.
KvSmartPtr<KvDbAnnotationScaleReactorMgr> kvdbAnnotationScaleReactorMgr();
// The same without a new reference: the service dictionary keeps the manager alive.
KvDbAnnotationScaleReactorMgr* kvdbAnnotationScaleReactorManager();
// Registers the class and lists a new manager; the removal undoes both. Run by the core module.
void kvdbRegisterAnnotationScaleReactorMgr();
void kvdbRemoveAnnotationScaleReactorMgr();

#endif  // KV_DB_ANNOTATION_SCALE_REACTOR_MGR_H
