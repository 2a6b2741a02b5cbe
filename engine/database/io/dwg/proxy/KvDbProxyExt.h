// The protocol extension through which callers read any proxy, object or entity alike, without
// knowing which of the two it is.
#ifndef KV_DB_PROXY_EXT_H
#define KV_DB_PROXY_EXT_H

#include <cstdint>
#include <vector>

#include "KvProxyStuff.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbProxyExt : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbProxyExt)
 public:
  // Each takes the proxy open for read (else eNotOpenForRead); a null proxy or one of the other
  // kind raises KvError_NotThatKindOfClass. Names are empty while the original class is unknown.
  // The proxy flags of the original class.
  virtual int32_t flagsOf(const KvRxObject* proxy) const = 0;
  virtual KvString classNameOf(const KvRxObject* proxy) const = 0;
  virtual KvString dxfNameOf(const KvRxObject* proxy) const = 0;
  virtual KvString applicationOf(const KvRxObject* proxy) const = 0;
  // The objects the proxy refers to (id and kind), in the order of its data.
  virtual std::vector<KvProxyReference> referencesOf(const KvRxObject* proxy) const = 0;

  // The extension of the object's class: the proxy object's or the proxy entity's; null for an
  // object that is no proxy, or while the extensions are not attached.
  static KvDbProxyExt* of(const KvRxObject* object);
};

// Registers the extension's class and attaches its two instances to the proxy object's and the
// proxy entity's classes (eNotInitializedYet while those are not registered); the removal
// detaches and unregisters. The I/O module runs them at its start and end.
void kvdbAttachProxyExtensions();
void kvdbDetachProxyExtensions();

#endif  // KV_DB_PROXY_EXT_H
