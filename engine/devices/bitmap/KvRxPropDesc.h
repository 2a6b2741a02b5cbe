#ifndef KV_RX_PROP_DESC_H
#define KV_RX_PROP_DESC_H

#include <mutex>

#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxObject.h"
#include "KvString.h"

// Reads and writes one named property of a device object. A descriptor holds nothing but its
// count: one instance per property serves every device of a class.
class KvRxPropDesc : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxPropDesc)
 public:
  // Built once per class on first use and kept until program exit.
  virtual KvString propertyName() const = 0;
  // The property's current value: a boxed variant (KvRxVariant), or the object itself for a
  // property that holds an object (then possibly null).
  virtual KvRxObjectPtr readValue(const KvRxObject* object) const = 0;
  // Raises KvError_InvalidVariantType for a value of the wrong variant type and
  // NotThatKindOfClass for a value of the wrong class; the property then keeps its value.
  virtual void writeValue(KvRxObject* object, const KvRxObject* value) const = 0;
};
using KvRxPropDescPtr = KvSmartPtr<KvRxPropDesc>;

// A new counted descriptor of class Desc.
template <class Desc>
KvRxPropDescPtr kvrxMakePropDesc() {
  return KvRxObjectImpl<Desc>::createObject();
}

// Stores a descriptor in a class's map under its own name.
void kvrxStorePropDesc(KvRxDictionary* map, const KvRxPropDescPtr& descriptor);

// The descriptor map of one device class: made on first request, under this holder's lock, as an
// empty dictionary of the runtime's registered dictionary class that the class's fill function
// then fills; it lives as long as the holder (a function-local static of the class, so until
// program exit). Raises KvError with eNotInitializedYet while the dictionary class is not
// registered; nothing is kept then, and a later request tries again.
class KvRxPropDescMapHolder {
 public:
  using Fill = void (*)(KvRxDictionary* map);
  explicit KvRxPropDescMapHolder(Fill fill) : fill_(fill) {}
  KvRxPropDescMapHolder(const KvRxPropDescMapHolder&) = delete;
  KvRxPropDescMapHolder& operator=(const KvRxPropDescMapHolder&) = delete;

  KvRxDictionary* map();

 private:
  std::mutex lock_;
  Fill fill_;
  KvRxDictionaryPtr map_;
};

#endif  // KV_RX_PROP_DESC_H
