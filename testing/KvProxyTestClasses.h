// Classes that no module implements, as files of later versions or of other applications bring
// them, for tests of the proxies that stand for their objects.
#ifndef KV_PROXY_TEST_CLASSES_H
#define KV_PROXY_TEST_CLASSES_H

#include <cstdint>

#include "KvDbDatabase.h"
#include "KvProxyClass.h"
#include "KvRxClass.h"
#include "KvRuntimeTypes.h"
#include "KvRxObject.h"
#include "KvString.h"

// A proxy class of the names and proxy flags, a class of objects until it is made one of entities.
inline KvSmartPtr<KvProxyClass> kvTestProxyClass(const KvChar* name, const KvChar* dxfName,
                                                 const KvChar* application, int32_t proxyFlags) {
  const KvSmartPtr<KvProxyClass> c = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.name = KvString(name);
  d.dxfClassName = KvString(dxfName);
  d.applicationName = KvString(application);
  d.proxyFlags = proxyFlags;
  c->describe(d);
  return c;
}

// KvTestLaterEntity (KVTESTLATERENTITY) of the application KvTest, with the proxy flags 1: a class
// of entities of a later version, listed among the drawing's classes as a file of that version
// lists it.
inline KvSmartPtr<KvProxyClass> kvTestAddLaterEntityClass(KvDbDatabase* database) {
  const KvSmartPtr<KvProxyClass> later =
      kvTestProxyClass(u"KvTestLaterEntity", u"KVTESTLATERENTITY", u"KvTest", 1);
  later->setEntity(true);
  database->addDrawingClass(later.get(), false);
  return later;
}

#endif  // KV_PROXY_TEST_CLASSES_H
