#include "KvObjLoadResolver.h"

#include "KvDbObjectId.h"
#include "KvDwgFileLoader.h"
#include "KvError.h"

KvRxObjectPtr KvObjLoadResolver::create(std::shared_ptr<KvDwgLoaderLink> link, uint64_t address) {
  return KvRxObjectPtr(new KvRxObjectImpl<KvObjLoadResolver>(std::move(link), address), kvAdopt);
}

KvRxObjectPtr KvObjMTLoadResolver::create(std::shared_ptr<KvDwgLoaderLink> link, KvDbStub* stub,
                                          uint64_t address) {
  return KvRxObjectPtr(new KvRxObjectImpl<KvObjMTLoadResolver>(std::move(link), stub, address),
                       kvAdopt);
}

KvObjLoadResolver* KvObjLoadResolver::of(const KvDbStub* stub) {
  if (!stub || !stub->isUnread()) return nullptr;
  return dynamic_cast<KvObjLoadResolver*>(stub->objectField());
}

KvObjMTLoadResolver* KvObjMTLoadResolver::of(const KvDbStub* stub) {
  return dynamic_cast<KvObjMTLoadResolver*>(KvObjLoadResolver::of(stub));
}

KvSmartPtr<KvDbObject> KvObjLoadResolver::load() const {
  KvDwgFileLoader* loader = link_->loader;
  if (!loader) return KvSmartPtr<KvDbObject>();
  if (!loader->partialLoad()) return read(*loader);
  // An object opened long after the drawing was opened: its record's damage is the drawing's,
  // not the caller's, and the rest of the drawing stays usable.
  try {
    return read(*loader);
  } catch (const KvError& e) {
    loader->reportOnDemandFailure(stubToName(), e);
    return KvSmartPtr<KvDbObject>();
  }
}

KvSmartPtr<KvDbObject> KvObjLoadResolver::read(KvDwgFileLoader& loader) const {
  return loader.readObjectRecordEagerly(address_);
}

KvSmartPtr<KvDbObject> KvObjMTLoadResolver::read(KvDwgFileLoader& loader) const {
  if (prepared) return loader.takePreparedObject(const_cast<KvObjMTLoadResolver&>(*this));
  if (!filled) return KvObjLoadResolver::read(loader);
  KvSmartPtr<KvDbObject> object;
  loader.readObjectRecord(const_cast<KvObjMTLoadResolver&>(*this), object, -1);
  return object;
}
