// kvdbProxyDataOf for a run that asks it of many objects of a few classes (a load).
#ifndef KV_DB_PROXY_TYPE_MEMO_H
#define KV_DB_PROXY_TYPE_MEMO_H

#include <cstddef>
#include <typeinfo>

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
  // The program's implementation types bound the table, open addressing kept at most half
  // full; past that types are searched.
  static constexpr size_t kSlots = 128;
  static constexpr size_t kMaxTypes = kSlots / 2;
  struct Known {
    const std::type_info* type;
    bool proxy;
  };
  Known types_[kSlots] = {};
  size_t count_ = 0;
};

#endif  // KV_DB_PROXY_TYPE_MEMO_H
