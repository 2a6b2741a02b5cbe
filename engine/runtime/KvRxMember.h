#ifndef KV_RX_MEMBER_H
#define KV_RX_MEMBER_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvRxValue.h"
#include "KvString.h"

class KvRxMember;
using KvRxMemberPtr = KvSmartPtr<KvRxMember>;
using KvRxMemberArray = KvArray<KvRxMemberPtr>;
using KvRxClassList = KvArray<KvSmartPtr<KvRxClass>>;
struct KvRxMemberImpl;

// A named descriptor of what objects of a class have: a property, a method, an enumeration tag,
// a category. Names compare by exact UTF-16 code units.
class KvRxMember : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxMember)

 public:
  KvRxMember();
  ~KvRxMember() override;
  KvRxMember(const KvRxMember&) = delete;
  KvRxMember& operator=(const KvRxMember&) = delete;

  const KvString& name() const;
  void setName(const KvString& name);
  // The attribute objects annotating the member.
  KvArray<KvRxObjectPtr>& attributes();
  const KvArray<KvRxObjectPtr>& attributes() const;
  KvRxObjectPtr associatedObject() const;
  // The class object or category that holds the member; not counted.
  KvRxObject* owner() const;
  void setOwner(KvRxObject* owner);
  // The member's children, computed on the first request (collectChildren, else childList) and
  // kept from then on, whatever that produced.
  const KvRxMemberArray& children();

  virtual KvString auxiliaryText() const { return KvString(); }
  // Fills children; eNotApplicable when the member does not compute them itself.
  virtual KvResult collectChildren(KvRxMemberArray& children);
  // On eOk, list points to an existing array of the children.
  virtual KvResult childList(const KvRxMemberArray*& list);

 protected:
  friend class KvRxCategory;
  // The children kept so far; null before the first request.
  KvRxMemberArray* keptChildren() const;

 private:
  std::unique_ptr<KvRxMemberImpl> impl_;
};

// A member that stands for one value of an enumeration.
class KvRxEnumTag : public KvRxMember {
  KV_RX_DECLARE_MEMBERS(KvRxEnumTag)

 public:
  KvRxValue& value() { return value_; }
  const KvRxValue& value() const { return value_; }
  virtual KvString auxiliaryTagText() const { return KvString(); }

 private:
  KvRxValue value_;
};

// A member that groups other members: its children are the members in the category.
class KvRxCategory : public KvRxMember {
  KV_RX_DECLARE_MEMBERS(KvRxCategory)

 public:
  // Puts member into the category, which becomes its owner.
  void addMember(KvRxMember* member);
  // eOk when member was in the category and is taken out; eKeyNotFound otherwise, also before
  // the category's children were ever requested.
  KvResult removeMember(const KvRxMember* member);
};

KV_RX_DECLARE_INTERFACE(KvRxMethod, KvRxMember)
KV_RX_DECLARE_INTERFACE(KvRxPropertyBase, KvRxMember)

// A member that reads one value of an object.
class KvRxProperty : public KvRxPropertyBase {
  KV_RX_DECLARE_MEMBERS(KvRxProperty)

 public:
  virtual KvResult getValue(const KvRxObject* object, KvRxValue& value) const = 0;
};

KV_RX_DECLARE_INTERFACE(KvRxCollectionProperty, KvRxPropertyBase)
KV_RX_DECLARE_INTERFACE(KvRxIndexedProperty, KvRxCollectionProperty)
KV_RX_DECLARE_INTERFACE(KvRxDictionaryProperty, KvRxCollectionProperty)
KV_RX_DECLARE_INTERFACE(KvRxMemberOverrule, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvRxPropertyOverrule, KvRxMemberOverrule)
KV_RX_DECLARE_INTERFACE(KvRxCollectionPropertyOverrule, KvRxMemberOverrule)
KV_RX_DECLARE_INTERFACE(KvRxValueIterator, KvRxObject)

// The members of one class in the order its member constructor added them.
class KvRxMemberCollection {
 public:
  virtual ~KvRxMemberCollection() = default;
  virtual int32_t count() const = 0;
  // Not counted; raises KvError_InvalidIndex at or beyond count().
  virtual KvRxMember* getAt(int32_t index) const = 0;
};

class KvRxMemberCollectionImpl final : public KvRxMemberCollection {
 public:
  int32_t count() const override { return members_.length(); }
  KvRxMember* getAt(int32_t index) const override;
  void append(KvRxMember* member) { members_.pushBack(KvRxMemberPtr(member)); }
  // Removes the first entry that is member itself; false when there is none.
  bool removeMember(const KvRxMember* member);

 private:
  KvRxMemberArray members_;
};

// What a class's member constructor receives: the class and the collection it fills.
struct KvRxMemberCollectionBuilder {
  KvRxClass* owner;
  KvRxMemberCollectionImpl* collection;
  // Appends member and makes the class its owner.
  void add(KvRxMember* member);
};

// Walks the members of a list of classes, each name once: the most derived class and the
// earliest listed class win. The order of the walk is not the order of collection.
class KvRxMemberIterator {
 public:
  virtual ~KvRxMemberIterator() = default;
  virtual bool done() const = 0;
  // False when already past the end.
  virtual bool next() = 0;
  // Not counted; null when done.
  virtual KvRxMember* current() const = 0;
  virtual KvRxMemberPtr find(const KvChar* name) const = 0;
  virtual uint64_t count() const = 0;
};

struct KvRxMemberIteratorState;

// How the member query engine looks members up in a list of classes (each with its ancestors).
class KvRxMemberQueryContext : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxMemberQueryContext)

 public:
  virtual KvRxMemberPtr find(const KvRxClassList& classes, const KvChar* name) const = 0;
  virtual KvSharedPtr<KvRxMemberIterator> createIterator(const KvRxClassList& classes) const = 0;
  // Enters one member into an iterator under construction; an earlier member of the name stays.
  virtual void collect(KvRxMemberIteratorState& state, KvRxMember* member) const = 0;
};

// A context that also finds and lists the children of members.
KV_RX_DECLARE_INTERFACE(KvRxPromotingQueryContext, KvRxMemberQueryContext)

// Widens the classes searched for an object.
class KvRxFacetProvider : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxFacetProvider)

 public:
  virtual void addFacets(const KvRxObject* object, const KvRxMemberQueryContext* context,
                         KvRxClassList& classes) const = 0;
};

// Told of every member taken away with kvrxRemoveMember.
class KvRxMemberReactor {
 public:
  virtual ~KvRxMemberReactor() = default;
  virtual void memberRemoved(KvRxMember* member) = 0;
};

class KvRxMemberQueryEngineImpl;

// Finds the members an object has through its class and the ancestors of its class; a boxed
// value is searched through the type of its value. One engine per process, not thread-safe.
class KvRxMemberQueryEngine {
 public:
  static KvRxMemberQueryEngine* instance();

  // The member of object named name, or null; context null means the default context.
  KvRxMemberPtr find(const KvRxObject* object, const KvChar* name,
                     const KvRxMemberQueryContext* context = nullptr, bool useFacets = false) const;
  // The classes searched for object before any facet provider adds to them.
  KvRxClassList classesOf(const KvRxObject* object) const;

  KvRxMemberQueryContext* defaultContext() const;
  KvRxMemberQueryContext* defaultPromotingContext() const;

  // Providers are asked in the order they were added; the engine holds a reference.
  void addFacetProvider(KvRxFacetProvider* provider);
  void removeFacetProvider(KvRxFacetProvider* provider);
  // Reactors are not counted and must be removed before they are destroyed.
  void addReactor(KvRxMemberReactor* reactor);
  void removeReactor(KvRxMemberReactor* reactor);
  void memberRemoved(KvRxMember* member) const;

  explicit KvRxMemberQueryEngine(KvRxMemberQueryEngineImpl* impl) : impl_(impl) {}

 private:
  KvRxMemberQueryEngineImpl* impl_;
};

// Detaches member from its class or category and tells the engine's reactors; a module calls it
// for each member it added when it unloads. The member keeps its owner field.
void kvrxRemoveMember(KvRxMember* member);

#endif  // KV_RX_MEMBER_H
