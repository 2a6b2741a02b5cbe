// The list of classes a drawing uses beyond the built-in DWG classes.
#ifndef KV_RX_CLASSES_DICTIONARY_IMPL_H
#define KV_RX_CLASSES_DICTIONARY_IMPL_H

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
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
  // Every position's name and class, gaps included, for putting the list back with assign().
  using Items = std::vector<std::pair<KvString, KvSmartPtr<KvRxClass>>>;
  Items items() const;
  void assign(const Items& items);
  // Puts the classes given first, in their order, and the other classes after them in the order
  // they had; gaps go. A leading name the list holds keeps the listed class. Nothing changes
  // when the list already begins with them. Null classes in the leading list are skipped.
  void putFirst(std::span<KvRxClass* const> leading);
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
