#include "KvRxMember.h"

#include <string_view>
#include <unordered_map>

#include "KvError.h"

// --- members ----------------------------------------------------------------------------------

struct KvRxMemberImpl {
  KvString name;
  KvArray<KvRxObjectPtr> attributes;
  KvRxObjectPtr associatedObject;
  KvRxObject* owner = nullptr;
  std::unique_ptr<KvRxMemberArray> children;
};

KvRxMember::KvRxMember() : impl_(std::make_unique<KvRxMemberImpl>()) {}
KvRxMember::~KvRxMember() = default;

const KvString& KvRxMember::name() const { return impl_->name; }
void KvRxMember::setName(const KvString& name) { impl_->name = name; }
KvArray<KvRxObjectPtr>& KvRxMember::attributes() { return impl_->attributes; }
const KvArray<KvRxObjectPtr>& KvRxMember::attributes() const { return impl_->attributes; }
KvRxObjectPtr KvRxMember::associatedObject() const { return impl_->associatedObject; }
KvRxObject* KvRxMember::owner() const { return impl_->owner; }
void KvRxMember::setOwner(KvRxObject* owner) { impl_->owner = owner; }
KvRxMemberArray* KvRxMember::keptChildren() const { return impl_->children.get(); }

KvResult KvRxMember::collectChildren(KvRxMemberArray&) { return eNotApplicable; }
KvResult KvRxMember::childList(const KvRxMemberArray*&) { return eNotApplicable; }

const KvRxMemberArray& KvRxMember::children() {
  if (impl_->children) return *impl_->children;
  impl_->children = std::make_unique<KvRxMemberArray>();
  KvRxMemberArray& kept = *impl_->children;
  if (collectChildren(kept) != eOk) {
    const KvRxMemberArray* list = nullptr;
    // A copy first: the list may be the kept array itself.
    if (childList(list) == eOk && list && list != &kept) kept.appendArray(KvRxMemberArray(*list));
  }
  return kept;
}

void KvRxCategory::addMember(KvRxMember* member) {
  if (!member) return;
  children();
  keptChildren()->pushBack(KvRxMemberPtr(member));
  member->setOwner(this);
}

KvResult KvRxCategory::removeMember(const KvRxMember* member) {
  KvRxMemberArray* kept = keptChildren();
  if (!kept) return eKeyNotFound;
  for (int32_t i = 0, n = kept->length(); i < n; ++i) {
    if ((*kept)[i].get() == member) {
      kept->removeAt(i);
      return eOk;
    }
  }
  return eKeyNotFound;
}

// --- collections ------------------------------------------------------------------------------

KvRxMember* KvRxMemberCollectionImpl::getAt(int32_t index) const {
  if (index < 0 || index >= members_.length()) throw KvError_InvalidIndex();
  return members_[index].get();
}

bool KvRxMemberCollectionImpl::removeMember(const KvRxMember* member) {
  for (int32_t i = 0, n = members_.length(); i < n; ++i) {
    if (members_[i].get() == member) {
      members_.removeAt(i);
      return true;
    }
  }
  return false;
}

void KvRxMemberCollectionBuilder::add(KvRxMember* member) {
  if (!member) return;
  collection->append(member);
  member->setOwner(owner);
}

// --- iterators --------------------------------------------------------------------------------

namespace {

// Bernstein's hash over the name two code units at a time.
struct NameHash {
  size_t operator()(const KvString& name) const noexcept {
    std::u16string_view s = name.view();
    uint32_t h = 5381;
    size_t i = 0;
    for (; i + 1 < s.size(); i += 2)
      h = h * 33u + (uint32_t(s[i]) | (uint32_t(s[i + 1]) << 16));
    if (i < s.size()) h = h * 33u + uint32_t(s[i]);
    return h;
  }
};

struct NameEqual {
  bool operator()(const KvString& a, const KvString& b) const noexcept {
    return a.view() == b.view();
  }
};

}  // namespace

struct KvRxMemberIteratorState {
  KvRxClassList classes;
  // Counted: kvrxRemoveMember may take a member out of its class while the iterator lives, and a
  // promoted child is held only by its parent's children, so the classes alone do not keep them.
  std::unordered_map<KvString, KvRxMemberPtr, NameHash, NameEqual> members;

  void enter(KvRxMember* member) { members.try_emplace(member->name(), KvRxMemberPtr(member)); }
};

namespace {

class MemberIterator final : public KvRxMemberIterator {
 public:
  explicit MemberIterator(std::unique_ptr<KvRxMemberIteratorState> state)
      : state_(std::move(state)), position_(state_->members.begin()) {}

  bool done() const override { return position_ == state_->members.end(); }
  bool next() override {
    if (done()) return false;
    ++position_;
    return true;
  }
  KvRxMember* current() const override { return done() ? nullptr : position_->second.get(); }
  KvRxMemberPtr find(const KvChar* name) const override {
    if (!name) return KvRxMemberPtr();
    auto it = state_->members.find(KvString(name));
    return it == state_->members.end() ? KvRxMemberPtr() : it->second;
  }
  uint64_t count() const override { return state_->members.size(); }

 private:
  std::unique_ptr<KvRxMemberIteratorState> state_;
  decltype(KvRxMemberIteratorState::members)::iterator position_;
};

bool sameName(const KvRxMember* member, std::u16string_view wanted) {
  return member->name().view() == wanted;
}

// Calls visit for every member of each listed class and its ancestors, most derived first; stops
// when visit returns true. afterChain runs for a listed class whose chain had a collection.
template <class Visit>
bool walkMembers(const KvRxClassList& classes, Visit&& visit,
                 void (*afterChain)(KvRxMemberIteratorState*, KvRxClass*) = nullptr,
                 KvRxMemberIteratorState* state = nullptr) {
  for (const KvSmartPtr<KvRxClass>& listed : classes) {
    bool anyCollection = false;
    for (KvRxClass* c = listed.get(); c; c = c->parentClass()) {
      KvRxMemberCollection* members = c->members();
      if (!members) continue;
      anyCollection = true;
      for (int32_t i = 0, n = members->count(); i < n; ++i)
        if (visit(members->getAt(i))) return true;
    }
    if (anyCollection && afterChain) afterChain(state, listed.get());
  }
  return false;
}

void appendListedClass(KvRxMemberIteratorState* state, KvRxClass* c) {
  for (const KvSmartPtr<KvRxClass>& held : state->classes)
    if (held.get() == c) return;
  state->classes.pushBack(KvSmartPtr<KvRxClass>(c));
}

template <class Base, bool kPromoting>
class DefaultContext final : public KvStaticRxObject<Base> {
 public:
  KvRxMemberPtr find(const KvRxClassList& classes, const KvChar* name) const override {
    if (!name) return KvRxMemberPtr();
    const std::u16string_view wanted(name);
    KvRxMember* found = nullptr;
    walkMembers(classes, [&](KvRxMember* m) {
      if (sameName(m, wanted)) {
        found = m;
        return true;
      }
      if constexpr (kPromoting) {
        for (const KvRxMemberPtr& child : m->children()) {
          if (child && sameName(child.get(), wanted)) {
            found = child.get();
            return true;
          }
        }
      }
      return false;
    });
    return KvRxMemberPtr(found);
  }

  KvSharedPtr<KvRxMemberIterator> createIterator(const KvRxClassList& classes) const override {
    auto state = std::make_unique<KvRxMemberIteratorState>();
    KvRxMemberIteratorState* s = state.get();
    walkMembers(
        classes,
        [&](KvRxMember* m) {
          this->collect(*s, m);
          return false;
        },
        appendListedClass, s);
    return KvSharedPtr<KvRxMemberIterator>(new MemberIterator(std::move(state)));
  }

  void collect(KvRxMemberIteratorState& state, KvRxMember* member) const override {
    if (!member) return;
    state.enter(member);
    if constexpr (kPromoting) {
      for (const KvRxMemberPtr& child : member->children())
        if (child) state.enter(child.get());
    }
  }
};

}  // namespace

// --- the engine -------------------------------------------------------------------------------

class KvRxMemberQueryEngineImpl {
 public:
  KvArray<KvRxObjectPtr> facetProviders;
  KvArray<KvRxMemberReactor*> reactors;
  DefaultContext<KvRxMemberQueryContext, false> defaultContext;
  DefaultContext<KvRxPromotingQueryContext, true> defaultPromotingContext;
};

KvRxMemberQueryEngine* KvRxMemberQueryEngine::instance() {
  static KvRxMemberQueryEngineImpl impl;
  static KvRxMemberQueryEngine engine(&impl);
  return &engine;
}

KvRxMemberQueryContext* KvRxMemberQueryEngine::defaultContext() const {
  return &impl_->defaultContext;
}

KvRxMemberQueryContext* KvRxMemberQueryEngine::defaultPromotingContext() const {
  return &impl_->defaultPromotingContext;
}

namespace {
// The class whose members an object shows: a boxed value's type, else the object's class.
KvRxClass* memberClassOf(const KvRxObject* object) {
  KvRxClass* c = object->dynamicClass();
  if (c && c->derivesFrom(KvRxBoxedValue::staticClass())) {
    const auto* boxed = dynamic_cast<const KvRxBoxedValue*>(object);
    if (!boxed) return nullptr;
    return const_cast<KvRxValueType*>(boxed->value().type());
  }
  return c;
}
}  // namespace

KvRxClassList KvRxMemberQueryEngine::classesOf(const KvRxObject* object) const {
  KvRxClassList classes;
  if (object)
    if (KvRxClass* c = memberClassOf(object)) classes.pushBack(KvSmartPtr<KvRxClass>(c));
  return classes;
}

KvRxMemberPtr KvRxMemberQueryEngine::find(const KvRxObject* object, const KvChar* name,
                                          const KvRxMemberQueryContext* context,
                                          bool useFacets) const {
  if (!object || !name) return KvRxMemberPtr();
  if (!context && !useFacets) {
    KvRxClass* c = memberClassOf(object);
    if (!c) return KvRxMemberPtr();
    const std::u16string_view wanted(name);
    for (; c; c = c->parentClass()) {
      KvRxMemberCollection* members = c->members();
      if (!members) continue;
      for (int32_t i = 0, n = members->count(); i < n; ++i) {
        KvRxMember* m = members->getAt(i);
        if (sameName(m, wanted)) return KvRxMemberPtr(m);
      }
    }
    return KvRxMemberPtr();
  }
  if (!context) context = defaultContext();
  KvRxClassList classes = classesOf(object);
  // A snapshot: a provider may add or remove providers while it is asked.
  const KvArray<KvRxObjectPtr> providers = impl_->facetProviders;
  for (const KvRxObjectPtr& p : providers)
    static_cast<const KvRxFacetProvider*>(p.get())->addFacets(object, context, classes);
  return context->find(classes, name);
}

void KvRxMemberQueryEngine::addFacetProvider(KvRxFacetProvider* provider) {
  if (provider) impl_->facetProviders.pushBack(KvRxObjectPtr(provider));
}

void KvRxMemberQueryEngine::removeFacetProvider(KvRxFacetProvider* provider) {
  impl_->facetProviders.remove(KvRxObjectPtr(provider));
}

void KvRxMemberQueryEngine::addReactor(KvRxMemberReactor* reactor) {
  if (reactor) impl_->reactors.pushBack(reactor);
}

void KvRxMemberQueryEngine::removeReactor(KvRxMemberReactor* reactor) {
  impl_->reactors.remove(reactor);
}

void KvRxMemberQueryEngine::memberRemoved(KvRxMember* member) const {
  const KvArray<KvRxMemberReactor*> reactors = impl_->reactors;
  for (KvRxMemberReactor* r : reactors)
    if (r) r->memberRemoved(member);
}

void kvrxRemoveMember(KvRxMember* member) {
  if (!member) return;
  // The member may lose its last reference while it leaves its owner.
  KvRxMemberPtr keep(member);
  if (KvRxObject* owner = member->owner()) {
    KvRxClass* ownerClass = owner->dynamicClass();
    if (ownerClass && ownerClass->derivesFrom(KvRxClass::staticClass()))
      static_cast<KvRxClass*>(owner)->removeMember(member);
    else if (ownerClass && ownerClass->derivesFrom(KvRxCategory::staticClass()))
      static_cast<KvRxCategory*>(owner)->removeMember(member);
  }
  KvRxMemberQueryEngine::instance()->memberRemoved(member);
}
