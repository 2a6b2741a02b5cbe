// What a proxy keeps of the class it stands for, reachable from code that cannot see the proxy
// classes themselves (they live in the I/O module, above the core and the DXF loader).
#ifndef KV_DB_PROXY_DATA_H
#define KV_DB_PROXY_DATA_H

#include "KvDbDwgVersion.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvRxClass.h"

// Implemented by the implementation object of every proxy object and proxy entity.
class KvDbProxyData {
 public:
  // The class the proxy stands for; null until the proxy's data names it.
  virtual KvRxClass* originalClass() const = 0;
  virtual void setOriginalClass(KvRxClass* c) = 0;
  // The file version the kept data were written for; 0 when not known.
  virtual KvDb::DwgVersion dataVersion() const { return KvDb::DwgVersion(0); }

 protected:
  ~KvDbProxyData() = default;
};

// The proxy data of an object; null for an object that is no proxy.
inline KvDbProxyData* kvdbProxyDataOf(const KvDbObject* object) {
  return object ? dynamic_cast<KvDbProxyData*>(object->impl()) : nullptr;
}

#endif  // KV_DB_PROXY_DATA_H
