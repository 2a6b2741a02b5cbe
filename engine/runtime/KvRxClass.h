#ifndef KV_RX_CLASS_H
#define KV_RX_CLASS_H

#include <cstdint>
#include <forward_list>

#include "KvRxObject.h"
#include "KvString.h"

class KvRxModule;
struct KvRxClassImpl;
struct KvRxClassDescription;
class KvRxMember;
class KvRxMemberCollection;
struct KvRxMemberCollectionBuilder;
struct KvObjectsAllocator;
template <class T, class A>
class KvArray;

// Makes a new instance of a class for the runtime; may return null.
using KvPseudoConstructor = KvRxObjectPtr (*)();
// Appends the members of a class to the builder's collection; userData is the word given with it
// at registration.
using KvRxMemberCollectionConstructor = void (*)(KvRxMemberCollectionBuilder& builder,
                                                 void* userData);
// Supplies the application name of a class for a target file version.
using KvAppNameHook = void (*)(const KvRxClass* c, KvString& name, int32_t dwgVersion);

// The one class object of a runtime class: its name, parent and constructor, how a database
// class is described in DWG and DXF files, and the protocol extensions attached to it.
class KvRxClass : public KvRxObject {
 public:
  KvRxClass();
  ~KvRxClass() override;
  KvRxClass(const KvRxClass&) = delete;
  KvRxClass& operator=(const KvRxClass&) = delete;

  // Raises eNotApplicable when the class has no constructor function.
  virtual KvRxObjectPtr newInstance() const;
  // True when other is this class or one of its ancestors; false for null.
  virtual bool derivesFrom(const KvRxClass* other) const;
  // The same test by this class's own parents, whatever a derived class answers above: one
  // comparison at the other class's depth.
  bool descendsFrom(const KvRxClass* other) const {
    return other && other->depth_ <= depth_ && lineage_[other->depth_] == other;
  }

  KvString className() const;
  KvRxClass* parentClass() const;
  KvRxModule* owningModule() const;
  const KvString& dxfClassName() const;
  KvString applicationName() const;
  KvAppNameHook applicationNameHook() const;
  int32_t proxyBits() const;
  uint32_t customBits() const;
  // The DWG version of the class; the maintenance version goes to *maintenance when given.
  uint16_t classVersion(uint16_t* maintenance = nullptr) const;
  // Null stores the built-in constructor that returns null.
  void assignConstructor(KvPseudoConstructor constructor);

  // The members the class describes, built by its member-collection constructor on first request
  // and kept; null when it has no constructor or the constructor adds nothing (then it runs again
  // at the next request).
  KvRxMemberCollection* members() const;
  // Takes one member out of the kept collection by identity; an emptied collection is dropped.
  void removeMember(const KvRxMember* member);

  // The attribute objects that annotate the class itself: empty when the class is made, and
  // released with it.
  KvArray<KvRxObjectPtr, KvObjectsAllocator>& attributes();
  const KvArray<KvRxObjectPtr, KvObjectsAllocator>& attributes() const;

  KvRxObjectPtr getExtension(const KvRxClass* extensionClass) const;
  // Returns the object registered before for that class, or null; a null object removes.
  KvRxObjectPtr addExtension(const KvRxClass* extensionClass, KvRxObject* object);
  KvRxObjectPtr removeExtension(const KvRxClass* extensionClass);

  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;

  KvRxClassImpl* impl() const { return impl_; }

 private:
  friend void kvrxInitializeClass(KvRxClass& c, const KvRxClassDescription& d);
  void renewLineage();

  KvRxClassImpl* impl_;
  // The ancestry kept by the implementation, root first and this class last.
  const KvRxClass* const* lineage_ = nullptr;
  uint32_t depth_ = 0;
};

// Everything a class passes to its registration.
struct KvRxClassDescription {
  KvString name;
  KvRxClass* parent = nullptr;
  KvPseudoConstructor constructor = nullptr;
  uint16_t dwgVersion = 0;
  uint16_t maintenanceVersion = 0;
  int32_t proxyFlags = 0;
  KvString dxfClassName;
  KvString applicationName;
  KvAppNameHook applicationNameHook = nullptr;
  uint32_t customFlags = 0;
  KvRxMemberCollectionConstructor memberConstructor = nullptr;
  void* memberUserData = nullptr;
};

// Creates a class object (its one reference goes to the caller) and enters it where the runtime
// keeps its classes.
KvRxClass* kvrxRegisterClass(const KvRxClassDescription& description);
// Removes a class registered by kvrxRegisterClass and drops the caller's reference; null does
// nothing.
void kvrxUnregisterClass(KvRxClass* c);

// Fills a class object that lives elsewhere (an entry of a fixed table of classes) as
// kvrxRegisterClass fills a new one, without entering it anywhere or taking references.
void kvrxInitializeClass(KvRxClass& c, const KvRxClassDescription& description);
// Returns such a class object to its empty state: no names, parent, constructor (newInstance
// raises eNotApplicable) or flags. Its protocol extensions stay.
void kvrxResetClass(KvRxClass& c);

// Where registration enters classes: the class dictionary while the runtime runs, else null.
void kvrxSetClassDictionaryCache(class KvRxDictionary* classes);

// The per-class trio behind KV_RX_DEFINE_MEMBERS: raises eExtendedError when already registered
// and eNotInitializedYet when unregistering a class that is not.
void kvrxRegisterClassInto(KvRxClass*& slot, const KvRxClassDescription& description);
void kvrxUnregisterClassFrom(KvRxClass*& slot);

// Frees the overrule chains of every registered class (the overrules are not released).
void kvrxClearOverruleChains();
// The overrule chain of a kind (0 to 9) on a class, first overrule first; the runtime only keeps
// and empties the chains, the graphics interface adds to them. Null for a null class or a kind
// out of range.
std::forward_list<KvRxObject*>* kvrxOverruleChain(const KvRxClass* c, int32_t kind);
// A new instance of the class registered under the name; null for an unknown name.
KvRxObjectPtr kvrxCreateInstanceByName(const KvString& name);
// The object itself when its class derives from the class registered under className; else null.
KvRxObjectPtr kvrxCastToNamedClass(const KvRxObject* object, const KvString& className);
// A new instance of the named class, loading moduleName first when the class is unknown; raises
// KvError "<className> class was not found" when it stays unknown.
KvRxObjectPtr kvrxCreateObjectOfClass(const KvString& className, const KvString& moduleName);

// The extension chain one class level down: the object itself for its own class, else the
// extension registered on that class, else null (the caller then asks the parent).
KvRxObject* kvrxOwnExtension(const KvRxObject* self, const KvRxClass* requested,
                             const KvRxClass* ownClass);

// In a class body: the runtime-class members of a class.
#define KV_RX_DECLARE_MEMBERS(ClassName)                               \
 public:                                                               \
  static KvRxClass* staticClass();                                     \
  static void registerClass();                                         \
  static void unregisterClass();                                       \
  KvRxClass* dynamicClass() const override;                            \
  KvRxObject* extensionFor(const KvRxClass* requested) const override; \
  static KvSmartPtr<ClassName> cast(const KvRxObject* object) {        \
    return KvSmartPtr<ClassName>::fromObject(object);                  \
  }                                                                    \
  static KvSmartPtr<ClassName> query(const KvRxObject* object) {       \
    return KvSmartPtr<ClassName>::queryFrom(object);                   \
  }

// In a source file: defines those members for a class with the given parent and pseudo-
// constructor (a KvPseudoConstructor, or nullptr when the runtime cannot instantiate it).
#define KV_RX_DEFINE_MEMBERS(ClassName, ParentName, Constructor)                                \
  namespace {                                                                                   \
  KvRxClass* ClassName##_classSlot = nullptr;                                                   \
  }                                                                                             \
  KvRxClass* ClassName::staticClass() { return ClassName##_classSlot; }                         \
  void ClassName::registerClass() {                                                             \
    KvRxClassDescription d;                                                                     \
    d.name = KvString(u"" #ClassName);                                                          \
    d.parent = ParentName::staticClass();                                                       \
    d.constructor = Constructor;                                                                \
    kvrxRegisterClassInto(ClassName##_classSlot, d);                                            \
  }                                                                                             \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(ClassName##_classSlot); }         \
  KvRxClass* ClassName::dynamicClass() const { return ClassName##_classSlot; }                  \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                       \
    if (!requested) return nullptr;                                                             \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, ClassName##_classSlot)) return own; \
    return ParentName::extensionFor(requested);                                                 \
  }

// A class that so far has only its runtime-class members.
#define KV_RX_DECLARE_INTERFACE(Name, Parent) \
  class Name : public Parent {                \
    KV_RX_DECLARE_MEMBERS(Name)               \
  };

// The pseudo-constructor of a class whose instances need nothing but default construction.
template <class T>
KvRxObjectPtr kvrxConstructPlain() {
  return KvRxObjectImpl<T>::createObject();
}

#endif  // KV_RX_CLASS_H
