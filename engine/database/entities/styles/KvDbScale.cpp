#include "KvDbScale.h"

#include <cmath>

#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvDbIdMapping.h"
#include "KvDbScaleList.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"

namespace {

KvRxClass* gScaleClass = nullptr;

const KvChar kSubclassName[] = u"AcDbScale";
// The only undo step of its own: a rename, with the previous name.
constexpr int16_t kRenameUndo = 0;

void rekeyCollections(KvDbDatabase* database, const KvString& from, const KvString& to) {
  if (KvDbAnnotationScaleCollectionBase* scales = kvdbAnnotationScales(database))
    scales->rekey(from, to);
  if (KvDbAnnotationScaleCollectionBase* views = kvdbAnnotationScaleViews(database))
    views->rekey(from, to);
}

}  // namespace

KvRxClass* KvDbScale::staticClass() { return gScaleClass; }

void KvDbScale::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbScale::pseudoConstructor;
  d.dwgVersion = KvDb::kDwgAC1021;
  d.maintenanceVersion = 1;
  d.proxyFlags = 1153;
  d.dxfClassName = KvString(u"SCALE");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gScaleClass, d);
}

void KvDbScale::unregisterClass() { kvrxUnregisterClassFrom(gScaleClass); }

KvRxClass* KvDbScale::dynamicClass() const { return gScaleClass; }

KvRxObject* KvDbScale::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gScaleClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbScale::pseudoConstructor() { return KvRxObjectPtr(new KvDbScale(), kvAdopt); }

KvSmartPtr<KvDbScale> KvDbScale::createInstance() {
  if (!gScaleClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gScaleClass->newInstance();
  return cast(made.get());
}

KvDbScale::KvDbScale() : KvDbObject(new KvDbScaleImpl()) {}

KvString KvDbScale::fetchScaleName() const {
  requireOpenForRead();
  return scaleImpl()->name;
}

void KvDbScale::putScaleName(const KvString& name) {
  KvDbScaleImpl* impl = scaleImpl();
  if (impl->name.compareCodeUnits(name) == 0) return;
  if (!hasId()) {
    impl->name = name;
    return;
  }
  requireOpenForWrite(false, true);
  if (KvDbUndoFiler* undo = undoRecorder()) {
    undo->writeClassTag(staticClass());
    undo->writeInt16(kRenameUndo);
    undo->writeString(impl->name);
  }
  const KvString previous = impl->name;
  rekeyCollections(owningDatabase(), previous, name);
  impl->name = name;
}

double KvDbScale::fetchPaperUnits() const {
  requireOpenForRead();
  return scaleImpl()->paperUnits;
}

void KvDbScale::putPaperUnits(double units) {
  requireOpenForWrite(true, true);
  scaleImpl()->paperUnits = units;
}

double KvDbScale::fetchDrawingUnits() const {
  requireOpenForRead();
  return scaleImpl()->drawingUnits;
}

void KvDbScale::putDrawingUnits(double units) {
  requireOpenForWrite(true, true);
  scaleImpl()->drawingUnits = units;
}

bool KvDbScale::fetchIsUnitScale() const {
  requireOpenForRead();
  return scaleImpl()->isUnitScale;
}

void KvDbScale::putIsUnitScale(bool unitScale) {
  requireOpenForWrite(true, true);
  scaleImpl()->isUnitScale = unitScale;
}

double KvDbScale::fetchScaleRatio() const {
  requireOpenForRead();
  const KvDbScaleImpl* impl = scaleImpl();
  if (std::fabs(impl->drawingUnits) <= kvdbScaleUnitsTolerance) return 0.0;
  return impl->paperUnits / impl->drawingUnits;
}

bool KvDbScale::fetchRecordFlag() const {
  requireOpenForRead();
  return scaleImpl()->recordFlag;
}

void KvDbScale::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbScaleImpl* impl = scaleImpl();
  filer.writeInt16(0);
  filer.writeString(impl->name);
  filer.writeDouble(impl->paperUnits);
  filer.writeDouble(impl->drawingUnits);
  filer.writeBool(impl->isUnitScale);
}

void KvDbScale::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbScaleImpl* impl = scaleImpl();
  impl->recordFlag = filer.readInt16() == 1;
  impl->name = filer.readString();
  impl->paperUnits = filer.readDouble();
  impl->drawingUnits = filer.readDouble();
  impl->isUnitScale = filer.readBool();
}

void KvDbScale::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  const KvDbScaleImpl* impl = scaleImpl();
  filer.writeSubclassMarker(KvStaticString(kSubclassName));
  filer.writeInt16(70, 0);
  filer.writeString(300, impl->name);
  filer.writeDouble(140, impl->paperUnits);
  filer.writeDouble(141, impl->drawingUnits);
  filer.writeBool(290, impl->isUnitScale);
}

KvResult KvDbScale::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbScaleImpl* impl = scaleImpl();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 300:
        filer.readString(impl->name);
        break;
      case 140:
        impl->paperUnits = filer.readDouble();
        break;
      case 141:
        impl->drawingUnits = filer.readDouble();
        break;
      case 290:
        impl->isUnitScale = filer.readBool();
        break;
      default:
        // 70 carries nothing; unknown groups are passed over.
        break;
    }
  }
  return eOk;
}

void KvDbScale::applyUndoRecord(KvDbUndoFiler* filer) {
  if (filer->peekClassTag() != staticClass()) {
    KvDbObject::applyUndoRecord(filer);
    return;
  }
  filer->readClassTag();
  if (filer->readInt16() != kRenameUndo) return;
  putScaleName(filer->readString());
}

KvResult KvDbScale::eraseHook(bool erasing) {
  KvDbDatabase* database = owningDatabase();
  KvDbAnnotationScaleCollectionBase* scales = kvdbAnnotationScales(database);
  KvDbAnnotationScaleCollectionBase* views = kvdbAnnotationScaleViews(database);
  const KvDbScaleImpl* impl = scaleImpl();
  if (erasing) {
    database->scaleListDictionaryId(false);
    for (KvDbAnnotationScaleCollectionBase* c : {scales, views}) {
      if (!c) continue;
      c->eraseKey(impl->name);
      const KvDbObjectContextPtr current = c->storedCurrent();
      if (current && current->uniqueIdentifier() == id()) {
        // The database's own current scale may be the one going: then nothing is current.
        KvDbObjectContextPtr replacement = kvdbHeldAnnotationScale(database);
        if (replacement && replacement->uniqueIdentifier() == id()) {
          kvdbForgetAnnotationScale(database);
          replacement = nullptr;
        }
        c->replaceCurrent(replacement.get());
      }
    }
    return eOk;
  }
  for (KvDbAnnotationScaleCollectionBase* c : {scales, views}) {
    if (!c) continue;
    const KvSmartPtr<KvDbAnnotationScale> context = c->makeContext();
    context->assignFrom(this);
    context->data().scaleId = id();
    c->storeContext(impl->name, context.get());
  }
  return eOk;
}

void KvDbScale::placeCopyInOwner(KvDbCloneIdPair& pair, KvDbObject* destinationOwner,
                                 KvDbIdMapping& map) {
  const KvDbDictionaryPtr dictionary =
      destinationOwner ? KvDbDictionary::castByBuiltinClass(destinationOwner) : KvDbDictionaryPtr();
  if (!dictionary) throw KvError(eInvalidOwnerObject);
  requireOpenForRead();
  detachPersistentReactor(ownerObjectId());
  // Only the merge of an external reference into its host binds its scales under "_XREF" names.
  const bool bind =
      !map.contextBlockId().isNull() && map.cloneContext() == KvDbCloneContext::kXrefAttach;
  KvDbDatabase* destination = map.destinationDatabase();
  KvDbAnnotationScaleCollectionBase* scales = kvdbAnnotationScales(destination);
  KvDbAnnotationScaleCollectionBase* views = kvdbAnnotationScaleViews(destination);
  KvDbScaleImpl* impl = scaleImpl();
  KvString candidate = impl->name;
  const KvDbObjectId equivalent =
      scales ? kvdbFindEquivalentScale(kvdbStripScaleNameSuffix(impl->name), bind, *scales,
                                       candidate, *this)
             : KvDbObjectId();
  if (!equivalent.isNull()) {
    // The source stands for the scale already there; the copy stays out of the scale list.
    pair.value = equivalent;
    pair.ownerTranslated = false;
    map.record(pair);
    assignOwnerId(destination ? KvDbObjectImpl::of(destination)->id_ : KvDbObjectId());
    return;
  }
  if (impl->name.compareCodeUnits(candidate) != 0) impl->name = candidate;
  KvString key = bind ? KvString() : kvdbScaleKeyInScaleList(pair.key);
  if (key.isEmpty() || dictionary->hasKey(key)) key = KvString(u"*A");
  dictionary->store(key, this);
  for (KvDbAnnotationScaleCollectionBase* c : {scales, views})
    if (c) c->addScaleObject(this);
}

void KvDbScaleImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (version > KvDb::kDwgAC1014) return;
  if (version > KvDb::kDwgAC1009) {
    KvDbDatabase* database = self->owningDatabase();
    const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
    // With round-trip data on the object travels as a proxy that a later version's reading
    // turns back into the scale.
    if (!host || host->fetchSAVEROUNDTRIP()) {
      if (!self->id().isNull()) kvdbSaveAsProxy(self, format, version);
      return;
    }
  }
  self->setErased(true);
}
