// Runtime classes that name proxies of other applications' data: the round-trip wrappers of
// proxies saved to Release 14 and older files, and the zombies of DXF records whose class was
// unknown to the program that wrote them. Each class makes an ordinary proxy and marks its data;
// being registered under their DXF names, the DXF loader makes them for records of those names.
#ifndef KV_DB_PROXY_WRAPPER_CLASSES_H
#define KV_DB_PROXY_WRAPPER_CLASSES_H

#include "KvRxClass.h"
#include "KvRxObject.h"

// Each trio: the class while registered (else null); a registration that raises eExtendedError
// when the class is registered already; a removal that raises eNotInitializedYet when it is not.
// The constructors raise "KvDbKvDbProxyEntityis not loaded" or "KvDbKvDbProxyObjectis not
// loaded" while the built-in proxy classes are missing.
class KvDbProxyEntityWrapper {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  // A proxy entity whose data is marked as wrapped and names this class as its original class.
  static KvRxObjectPtr pseudoConstructor();
};

class KvDbProxyObjectWrapper {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
};

class KvDbDxfZombieEntity {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  // A proxy entity whose data is marked as a zombie; its original class stays unknown until the
  // record names it.
  static KvRxObjectPtr pseudoConstructor();
};

class KvDbDxfZombieObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
};

// The four classes in the order the I/O module registers them, and their removal.
void kvdbRegisterProxyWrapperClasses();
void kvdbUnregisterProxyWrapperClasses();

// What serves the proxies once their two classes are registered: the four classes above, the
// proxy protocol extension with its two instances, and the proxy entity data class. A failure
// takes back what was done before it; the removal runs in reverse.
void kvdbRegisterProxySupport();
void kvdbUnregisterProxySupport();

#endif  // KV_DB_PROXY_WRAPPER_CLASSES_H
