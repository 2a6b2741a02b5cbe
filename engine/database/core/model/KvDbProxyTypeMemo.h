// kvdbProxyDataOf for a run that asks it of many objects of a few classes (a load).
#ifndef KV_DB_PROXY_TYPE_MEMO_H
#define KV_DB_PROXY_TYPE_MEMO_H

#include <typeinfo>

#include "KvPointerMemo.h"

class KvDbObject;
class KvDbProxyData;

// Whether an implementation object is a proxy's depends on its C++ type alone, so the answer is
// kept by type and the search of the type's bases made only for proxies and for types not met
// before. One thread at a time.
class KvDbProxyTypeMemo {
 public:
  // As kvdbProxyDataOf.
  KvDbProxyData* proxyDataOf(const KvDbObject* object);

 private:
  // Whether the type is a proxy's; the program's implementation types bound the table.
  KvPointerMemo<std::type_info, bool, 128> proxyTypes_;
};

#endif  // KV_DB_PROXY_TYPE_MEMO_H
