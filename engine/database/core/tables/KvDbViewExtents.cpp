#include "KvDbViewExtents.h"

#include "KvAbstractViewPE.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntity.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KvGeExtents3d kvdbTransformedBox(const KvGeExtents3d& box, const KvGeMatrix3d& matrix) {
  KvGeExtents3d result;
  for (int i = 0; i < 8; ++i) {
    const KvGePoint3d corner(i & 1 ? box.maxPoint.x : box.minPoint.x,
                             i & 2 ? box.maxPoint.y : box.minPoint.y,
                             i & 4 ? box.maxPoint.z : box.minPoint.z);
    result.include(matrix * corner);
  }
  return result;
}

bool kvdbViewBlockExtents(const KvRxObject* view, KvGeExtents3d& extents, KvGeMatrix3d& worldToEye,
                          KvDbObjectId blockId) {
  const KvDbObjectPtr object = KvDbObject::cast(view);
  if (!object->owningDatabase()) throw KvError(eNoDatabase);
  worldToEye = KvAbstractViewPE::cast(view)->fetchWorldToEye(view);
  const KvDbObjectPtr blockObject = blockId.openOrThrow();
  const auto block = KvDbBlockTableRecord::query(blockObject.get());
  if (!block) throw KvError_NotThatKindOfClass(blockObject->dynamicClass(),
                                               KvDbBlockTableRecord::staticClass());
  KvGeExtents3d found;
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id)) {
    KvDbObjectPtr entityObject;
    if (id.openCore(entityObject, KvDb::openForReading) != eOk) continue;
    const auto entity = KvSmartPtr<KvDbEntity>::queryFrom(entityObject.get());
    // Invisible entities are not drawn, so they do not count.
    if (!entity || entity->fetchVisibility() != 0) continue;
    KvGeExtents3d box;
    if (entity->geometricExtents(box) != eOk || !box.isValidExtents()) continue;
    found.includeExtents(kvdbTransformedBox(box, worldToEye));
  }
  if (!found.isValidExtents()) return false;
  extents = found;
  return true;
}

namespace {

constexpr const KvChar* kGsViewClassName = u"KvGsViewImpl";

const KvRxClass* registeredGsViewClass() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr entry = classes ? classes->lookup(KvString(kGsViewClassName)) : nullptr;
  return dynamic_cast<const KvRxClass*>(entry.get());
}

// Detaches the call's context from the database however the measuring ends.
struct DetachOnExit {
  KvGiContextForDbDatabase* context;
  ~DetachOnExit() { context->attachDatabase(nullptr, false); }
};

}  // namespace

bool kvdbViewExtentsThroughGsView(const KvRxObject* view, KvGeExtents3d& extents,
                                  KvGeMatrix3d& worldToEye, KvDbObjectId blockId) {
  const KvRxClass* viewClass = registeredGsViewClass();
  // The graphics module is not loaded by name here: without its view class (a conversion need
  // not load it) the block's entities are measured directly instead of raising
  // eNotInitializedYet, so views keep their extents.
  if (!viewClass) return kvdbViewBlockExtents(view, extents, worldToEye, blockId);
  const KvDbObjectPtr object = KvDbObject::cast(view);
  KvDbDatabase* database = object->owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  const KvRxObjectPtr made = kvrxCreateInstanceByName(KvString(kGsViewClassName));
  if (!made || !made->isKindOf(viewClass)) throw KvError(eNotThatKindOfClass);
  const KvSmartPtr<KvGsView> gsView = KvSmartPtr<KvGsView>::queryFrom(made.get());
  if (!gsView) throw KvError(eNotThatKindOfClass);
  const KvAbstractViewPEPtr protocol = KvAbstractViewPE::cast(gsView.get());
  const KvSmartPtr<KvGiContextForDbDatabase> context(
      KvRxObjectImpl<KvGiContextForDbDatabase>::createObject());
  context->attachDatabase(database, false);
  const DetachOnExit detach{context.get()};
  gsView->assignUserContext(context.get());
  KvGsClientViewInfo info;
  context->prepareViewInfo(object->id().stub(), info);
  gsView->assignClientViewInfo(info);
  const KvDbObjectPtr block = blockId.openOrThrow();
  gsView->addDrawable(block.get(), nullptr);
  protocol->putViewFrom(gsView.get(), view);
  gsView->assignScreenRectInt(KvGsDCRect{0, 0, 1000, 1000});
  const bool found = protocol->fetchViewExtents(gsView.get(), extents);
  worldToEye = gsView->worldToEyeMatrix();
  gsView->eraseAllDrawables();
  return found;
}
