#include "KvDbDxfLoader.h"

#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfFiler.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxObjectPtr newLoader() { return KvDbDxfLoader::createInstance(); }

// The class whose objects start with the DXF name: the first built-in one, then the drawing's.
KvRxClass* classOfDxfName(const KvString& name, const KvDbDatabase* database) {
  for (uint16_t n = 1; n < KvDbDwgClassMap::kEntryCount; ++n) {
    KvRxClass* c = kvdbBuiltinClass(n);
    if (c && c->dxfClassName() == name) return c;
  }
  if (database)
    for (KvRxClass* c : database->drawingClasses())
      if (c && c->dxfClassName() == name) return c;
  return nullptr;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDxfLoader, KvDbFilerController, newLoader)

KvSmartPtr<KvDbDxfLoader> KvDbDxfLoader::createInstance() {
  return KvSmartPtr<KvDbDxfLoader>(new KvRxObjectImpl<KvDbDxfLoader>(), kvAdopt);
}

void KvDbDxfLoader::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDbDxfLoader::endLoad() {
  runDxfLoadResolvers();
  KvDbFilerController::endLoad();
}

KvSmartPtr<KvDbObject> KvDbDxfLoader::loadDxfObject(KvDbDxfFiler& filer) {
  if (!database_) kvThrowError(eNoDatabase);
  if (filer.nextGroupCode() != 0) kvThrowError(eBadDxfSequence);
  const KvString name = filer.readStringValue();
  KvRxClass* c = classOfDxfName(name, database_);
  if (!c) kvThrowError(eBadDxfFile);
  const KvSmartPtr<KvDbObject> object = KvDbObject::cast(c->newInstance().get());
  if (!object) kvThrowError(eBadDxfFile);
  KvDbHandle handle;
  const int code = filer.nextGroupCode();
  if (code == 5 || code == 105)
    handle = filer.readHandle();
  else
    filer.pushBackItem();
  const KvDbObjectId id = database_->addObject(object.get(), KvDbObjectId(), handle);
  const KvDbObjectId outer = currentObjectId_;
  currentObjectId_ = id;
  KvResult result = eOk;
  try {
    result = object->readDxf(filer);
  } catch (...) {
    currentObjectId_ = outer;
    throw;
  }
  currentObjectId_ = outer;
  if (result != eOk) throw KvError(result);
  return object;
}

void KvDbDxfLoader::setFiler(KvDbDxfFiler* filer) {
  if (filer_) filer_->setController(nullptr);
  filer_ = KvSmartPtr<KvDbDxfFiler>(filer);
  if (filer_) filer_->setController(this);
}

void KvDbDxfLoader::loadDrawing() { loadFile(); }
void KvDbDxfLoader::loadFile() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::readClassesSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::readTablesSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::readBlocksSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::readEntitiesSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::readObjectsSection() { kvThrowError(eNotImplementedYet); }
