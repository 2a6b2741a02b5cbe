// The list of classes a drawing uses beyond the built-in DWG classes.
#ifndef KV_RX_CLASSES_DICTIONARY_IMPL_H
#define KV_RX_CLASSES_DICTIONARY_IMPL_H

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "KvMutex.h"
#include "KvRxClass.h"
#include "KvString.h"

// Names the drawing's classes in class-number order: the item at position p is the class of DWG
// type number 500 + p, so the list is the drawing's classes section. Names compare
// case-sensitively. A number that a file skips is a gap: no name and no class, so that an object
// claiming that number is refused rather than read with another class. A name may stand at
// several positions; a lookup by name finds the first. Every operation but classes() locks the
// list, and each item holds one reference to its class.
class KvRxClassesDictionaryImpl {
 public:
  KvRxClassesDictionaryImpl() = default;
  KvRxClassesDictionaryImpl(const KvRxClassesDictionaryImpl&) = delete;
  KvRxClassesDictionaryImpl& operator=(const KvRxClassesDictionaryImpl&) = delete;
  ~KvRxClassesDictionaryImpl();

  int32_t count() const;
  // The first position holding the name, or -1.
  int32_t indexOf(const KvString& name) const;
  // KvError_InvalidIndex outside 0 to count - 1; null for a gap.
  KvSmartPtr<KvRxClass> itemAt(int32_t position) const;
  KvString nameAt(int32_t position) const;
  // Adds the class at the end under the name, whether or not the name is present.
  void append(const KvString& name, KvRxClass* c);
  // Puts the class at the position, leaving gaps before it when the list is shorter; what stood
  // there goes. Other positions keep their numbers.
  void placeAt(int32_t position, const KvString& name, KvRxClass* c);
  // KvError_InvalidIndex outside 0 to count - 1.
  void moveToEnd(int32_t position);
  // Drops every position from count on, as a save that listed classes for its version only
  // leaves the list; nothing happens when count is not below the size.
  void truncate(int32_t count);
  // The classes by position, null for gaps. Unlocked: only while no other thread changes the list
  // (a loader reads the classes section before any object).
  std::span<KvRxClass* const> classes() const { return classes_; }

 private:
  void reindex();
  void checkPosition(int32_t position) const;

  mutable KvMutex mutex_;
  std::vector<KvString> names_;
  std::vector<KvRxClass*> classes_;  // each holds a reference
  std::unordered_map<std::u16string, int32_t> first_;
};

#endif  // KV_RX_CLASSES_DICTIONARY_IMPL_H
