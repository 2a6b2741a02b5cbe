// Hyperlinks of entities and block records, kept in the object's extended data of "PE_URL":
// per link 1000 name, then, when the description or the sub-location is set, 1002 "{",
// 1000 description, 1000 sub-location (only when set) and 1002 "}". Flags are read from an
// inner brace block after the sub-location but never written.
#ifndef KV_DB_HYPERLINK_H
#define KV_DB_HYPERLINK_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbObject;

class KvDbHyperlink {
 public:
  virtual ~KvDbHyperlink() = default;
  virtual KvString fetchName() const = 0;
  virtual void putName(const KvString& name) = 0;
  virtual KvString fetchDescription() const = 0;
  virtual void putDescription(const KvString& description) = 0;
  virtual KvString fetchSubLocation() const = 0;
  virtual void putSubLocation(const KvString& subLocation) = 0;
  // The description when set; else the name, with " - " and the sub-location when that is set.
  // The two operations without a name that follow it elsewhere and only raise "Not implemented
  // yet" are left out: nothing could call them.
  virtual KvString displayText() const = 0;
  virtual int32_t fetchFlags() const = 0;
  virtual void putFlags(int32_t flags) = 0;
};

class KvDbHyperlinkImpl : public KvDbHyperlink {
 public:
  KvDbHyperlinkImpl() = default;
  KvDbHyperlinkImpl(const KvString& name, const KvString& description, const KvString& subLocation)
      : name_(name), description_(description), subLocation_(subLocation) {}

  KvString fetchName() const override { return name_; }
  void putName(const KvString& name) override { name_ = name; }
  KvString fetchDescription() const override { return description_; }
  void putDescription(const KvString& description) override { description_ = description; }
  KvString fetchSubLocation() const override { return subLocation_; }
  void putSubLocation(const KvString& subLocation) override { subLocation_ = subLocation; }
  KvString displayText() const override;
  int32_t fetchFlags() const override { return flags_; }
  void putFlags(int32_t flags) override { flags_ = flags; }

 private:
  KvString name_;
  KvString description_;
  KvString subLocation_;
  int32_t flags_ = 0;
};

// An ordered list of hyperlinks: a runtime object, counted and held through
// KvDbHyperlinkCollectionPtr. The entities module registers its class; the lists themselves are
// made by kvdbNewHyperlinkCollection, so the hyperlink access works with the objects module
// alone. Positions outside the list raise KvError_InvalidIndex.
class KvDbHyperlinkCollection : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbHyperlinkCollection)
 public:
  virtual void insertFirst(const KvString& name, const KvString& description,
                           const KvString& subLocation) = 0;
  virtual void append(const KvString& name, const KvString& description,
                      const KvString& subLocation) = 0;
  // Past the end does nothing; at the end appends.
  virtual void insertAt(int32_t index, const KvString& name, const KvString& description,
                        const KvString& subLocation) = 0;
  virtual void removeFirst() = 0;
  virtual void removeLast() = 0;
  virtual void removeAt(int32_t index) = 0;
  virtual int32_t size() const = 0;
  // The link stays the list's; it lives until the list drops it.
  virtual KvDbHyperlink& at(int32_t index) = 0;
  virtual const KvDbHyperlink& at(int32_t index) const = 0;
  // A copy of the link with its flags, which the list's own insertions set to 0.
  virtual void appendLink(const KvDbHyperlink& link) = 0;
};

using KvDbHyperlinkCollectionPtr = KvSmartPtr<KvDbHyperlinkCollection>;

// The one implementation: the links by value, in order.
class KvDbHyperlinkCollectionImpl : public KvDbHyperlinkCollection {
 public:
  void insertFirst(const KvString& name, const KvString& description,
                   const KvString& subLocation) override;
  void append(const KvString& name, const KvString& description,
              const KvString& subLocation) override;
  void insertAt(int32_t index, const KvString& name, const KvString& description,
                const KvString& subLocation) override;
  void removeFirst() override;
  void removeLast() override;
  void removeAt(int32_t index) override;
  int32_t size() const override { return int32_t(links_.size()); }
  KvDbHyperlink& at(int32_t index) override;
  const KvDbHyperlink& at(int32_t index) const override;
  void appendLink(const KvDbHyperlink& link) override;
  // A new list with copies of the links.
  KvRxObjectPtr duplicate() const override;
  // Same links, field by field and in order.
  bool isEqualTo(const KvRxObject* other) const override;

 private:
  std::vector<KvDbHyperlinkImpl> links_;
};

// A new empty list, holding its first reference.
KvDbHyperlinkCollectionPtr kvdbNewHyperlinkCollection();

// Reads the links of a "PE_URL" chain (its 1001 item first, or the item after it); stops at the
// first item that does not fit, keeping the links read before it. With firstOnly, one at most.
// Always a list, empty for a null chain.
KvDbHyperlinkCollectionPtr kvdbReadHyperlinks(const KvResBuf* chain, bool firstOnly);
// The "PE_URL" chain of the links; the 1001 item alone for an empty or null list.
KvSmartPtr<KvResBuf> kvdbHyperlinkChain(const KvDbHyperlinkCollection* links);

// The hyperlink access of entities and block records: the protocol extension whose class the
// root module registers and whose one object the objects module attaches to the entity class and
// the block record class (and the entities module to the field class), found through query on
// the object. Every operation raises eNullObjectPointer
// for a null object; those taking ids raise the error of opening one that does not open.
class KvDbEntityHyperlinkPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbEntityHyperlinkPE)
 public:
  // Opens each object for read; with firstOnly, stops after the first object that gave a link.
  virtual KvDbHyperlinkCollectionPtr collectHyperlinksOfIds(const KvArray<KvDbObjectId>& ids,
                                                            bool firstOnly) const = 0;
  // The object must be open for read.
  virtual KvDbHyperlinkCollectionPtr collectHyperlinks(const KvDbObject* object,
                                                       bool firstOnly) const = 0;
  // The object must be open for write; registers "PE_URL" in its database. An empty or null list
  // removes the object's links.
  virtual void storeHyperlinks(KvDbObject* object, const KvDbHyperlinkCollection* links) const = 0;
  virtual int32_t countHyperlinksOfIds(const KvArray<KvDbObjectId>& ids) const = 0;
  virtual int32_t countHyperlinks(const KvDbObject* object) const = 0;
  virtual bool anyHyperlinkOfIds(const KvArray<KvDbObjectId>& ids) const = 0;
  virtual bool anyHyperlink(const KvDbObject* object) const = 0;
};

// The one implementation: the links in the object's "PE_URL" extended data.
class KvDbEntityHyperlinkPEImpl : public KvDbEntityHyperlinkPE {
 public:
  KvDbHyperlinkCollectionPtr collectHyperlinksOfIds(const KvArray<KvDbObjectId>& ids,
                                                    bool firstOnly) const override;
  KvDbHyperlinkCollectionPtr collectHyperlinks(const KvDbObject* object,
                                               bool firstOnly) const override;
  void storeHyperlinks(KvDbObject* object, const KvDbHyperlinkCollection* links) const override;
  int32_t countHyperlinksOfIds(const KvArray<KvDbObjectId>& ids) const override;
  int32_t countHyperlinks(const KvDbObject* object) const override;
  bool anyHyperlinkOfIds(const KvArray<KvDbObjectId>& ids) const override;
  bool anyHyperlink(const KvDbObject* object) const override;
};

// The shared, static instance of the implementation.
KvDbEntityHyperlinkPEImpl& kvdbEntityHyperlinkPE();
// Attach the instance to the entity and block record classes, and take it off again; both do
// nothing while the extension's class is not registered.
void kvdbAttachHyperlinkPE();
void kvdbDetachHyperlinkPE();

#endif  // KV_DB_HYPERLINK_H
