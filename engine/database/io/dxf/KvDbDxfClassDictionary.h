// The DXF loader's dictionary from DXF record names to the classes that read them.
#ifndef KV_DB_DXF_CLASS_DICTIONARY_H
#define KV_DB_DXF_CLASS_DICTIONARY_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "KvRxClass.h"
#include "KvString.h"

// Names compare without regard to letter case. Items keep the order they were put in; an index
// of item positions in name order serves the lookups.
class KvDbDxfClassDictionary {
 public:
  struct DXFClassItem {
    KvString key;
    KvSmartPtr<KvRxClass> value;
  };

  // True and the class when the name is present.
  bool find(const KvString& name, KvSmartPtr<KvRxClass>& c) const;
  // Replaces the class of an existing name, else appends a new item.
  void putAt(const KvString& name, KvRxClass* c);
  size_t size() const { return items_.size(); }
  // Grows with every putAt: a class found for a name stays the name's while it is unchanged.
  uint64_t changes() const { return changes_; }
  const std::vector<DXFClassItem>& items() const { return items_; }

 private:
  // The first index position whose name is not below the name.
  size_t lowerBound(const KvString& name) const;
  void remember(const KvString& name, uint32_t at) const;

  std::vector<DXFClassItem> items_;
  std::vector<uint32_t> index_;
  uint64_t changes_ = 0;
  // The items successful finds gave, by the names exactly as asked: a file names a handful of
  // classes over and over, and the search compares without regard to case. Items are only
  // appended, so a position stays its name's.
  mutable std::unordered_map<KvString, uint32_t> found_;
  // The last few of them, replaced in turn: a loader asks for a record's name more than once,
  // and the records of a file mostly take turns among a few names, so most finds are one of
  // these, answered without hashing the name.
  struct Recent {
    KvString name;
    uint32_t at = 0;
  };
  static constexpr size_t kRecent = 4;
  mutable Recent recent_[kRecent];
  mutable size_t recentCount_ = 0;
  mutable size_t recentNext_ = 0;
  // The one answered last.
  mutable size_t recentLast_ = 0;
};

#endif  // KV_DB_DXF_CLASS_DICTIONARY_H
