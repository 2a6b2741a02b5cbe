// The list of classes a drawing uses beyond the built-in DWG classes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "KvMutex.h"
#include "KvRxClass.h"
#include "KvString.h"

// Names the drawing's classes in class-number order: the item at position p is the class of DWG
// type number 500 + p, so the list is the drawing's classes section. Names compare
// case-sensitively. A name may stand at several positions (the loader pads gaps in the numbering
// with copies of the first item); a lookup by name finds the first. Every operation locks the
// list, and each item holds one reference to its class.
class KvRxClassesDictionaryImpl {
 public:
  KvRxClassesDictionaryImpl() = default;
  KvRxClassesDictionaryImpl(const KvRxClassesDictionaryImpl&) = delete;
  KvRxClassesDictionaryImpl& operator=(const KvRxClassesDictionaryImpl&) = delete;

  int32_t count() const;
  // The first position holding the name, or -1.
  int32_t indexOf(const KvString& name) const;
  // KvError_InvalidIndex outside 0 to count - 1.
  KvSmartPtr<KvRxClass> itemAt(int32_t position) const;
  KvString nameAt(int32_t position) const;
  // Adds the class at the end under the name, whether or not the name is present.
  void append(const KvString& name, KvRxClass* c);
  // KvError_InvalidIndex outside 0 to count - 1.
  void moveToEnd(int32_t position);

 private:
  struct Item {
    KvString name;
    KvSmartPtr<KvRxClass> c;
  };
  void reindex();

  mutable KvMutex mutex_;
  std::vector<Item> items_;
  std::unordered_map<std::u16string, int32_t> first_;
};
