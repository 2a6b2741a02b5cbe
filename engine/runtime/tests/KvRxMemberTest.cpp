#include "KvRxMember.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvRxPropertySystem.h"
#include "KvRxPropertySystemFixture.h"
#include "KvTestSupport.h"

namespace kvrxmembertest {

namespace {

// A property that reads a fixed value.
class FixedProperty : public KvRxProperty {
 public:
  explicit FixedProperty(const char16_t* name) { setName(KvString(name)); }
  KvResult getValue(const KvRxObject*, KvRxValue& value) const override {
    value = kvrxEmptyValue();
    return eOk;
  }
};

KvRxMemberPtr newMember(const char16_t* name) {
  return KvRxMemberPtr(KvRxObjectImpl<FixedProperty>::createObject(name));
}

// A member whose children come from collectChildren, or else from childList.
class Parent : public KvRxMember {
 public:
  Parent(const char16_t* name, std::vector<KvRxMemberPtr> kids, bool collects)
      : kids_(std::move(kids)), collects_(collects) {
    setName(KvString(name));
    for (const KvRxMemberPtr& k : kids_)
      list_.pushBack(k);
  }
  int asked = 0;
  KvResult collectChildren(KvRxMemberArray& children) override {
    ++asked;
    if (!collects_) return eNotApplicable;
    for (const KvRxMemberPtr& k : kids_)
      children.pushBack(k);
    return eOk;
  }
  KvResult childList(const KvRxMemberArray*& list) override {
    list = &list_;
    return eOk;
  }

 private:
  std::vector<KvRxMemberPtr> kids_;
  KvRxMemberArray list_;
  bool collects_;
};

// What a test class's member constructor adds, and how often it ran.
struct MemberPlan {
  std::vector<KvRxMemberPtr> members;
  int runs = 0;
};

void buildFromPlan(KvRxMemberCollectionBuilder& builder, void* userData) {
  auto* plan = static_cast<MemberPlan*>(userData);
  ++plan->runs;
  for (const KvRxMemberPtr& m : plan->members)
    builder.add(m.get());
}

// A class registered for one test; its instances are plain objects of that class.
class TestClass {
 public:
  TestClass(const char16_t* name, KvRxClass* parent, MemberPlan* plan) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = parent ? parent : KvRxObject::staticClass();
    if (plan) {
      d.memberConstructor = buildFromPlan;
      d.memberUserData = plan;
    }
    class_ = kvrxRegisterClass(d);
  }
  ~TestClass() { kvrxUnregisterClass(class_); }
  KvRxClass* get() const { return class_; }

 private:
  KvRxClass* class_;
};

class Instance : public KvRxObject {
 public:
  explicit Instance(KvRxClass* c) : class_(c) {}
  KvRxClass* dynamicClass() const override { return class_; }

 private:
  KvRxClass* class_;
};

KvRxObjectPtr instanceOf(const TestClass& c) {
  return KvRxObjectPtr(KvRxObjectImpl<Instance>::createObject(c.get()));
}

std::set<std::u16string> namesIn(KvRxMemberIterator& it) {
  std::set<std::u16string> names;
  for (; !it.done(); it.next())
    names.insert(std::u16string(it.current()->name().view()));
  return names;
}

KvRxClassList listOf(std::initializer_list<KvRxClass*> classes) {
  KvRxClassList list;
  for (KvRxClass* c : classes)
    list.pushBack(KvSmartPtr<KvRxClass>(c));
  return list;
}

class KvRxMemberTest : public KvRxPropertySystemFixture {
 protected:
  KvRxMemberQueryEngine& engine() { return *KvRxMemberQueryEngine::instance(); }
};

TEST_F(KvRxMemberTest, ClassesWithoutAMemberConstructorHaveNoMembers) {
  TestClass base(u"Base", nullptr, nullptr);
  TestClass derived(u"Derived", base.get(), nullptr);
  EXPECT_EQ(derived.get()->members(), nullptr);
  EXPECT_FALSE(engine().find(instanceOf(derived).get(), u"anything"));
  EXPECT_FALSE(engine().find(nullptr, u"anything"));
}

TEST_F(KvRxMemberTest, EmptyCollectionIsNotKeptAndTheConstructorRunsAgain) {
  MemberPlan plan;
  TestClass c(u"Empty", nullptr, &plan);
  EXPECT_EQ(c.get()->members(), nullptr);
  EXPECT_EQ(c.get()->members(), nullptr);
  EXPECT_EQ(plan.runs, 2);
  plan.members = {newMember(u"late")};
  ASSERT_NE(c.get()->members(), nullptr);
  c.get()->members();
  EXPECT_EQ(plan.runs, 3) << "a collection with members is built once";
}

TEST_F(KvRxMemberTest, CollectionKeepsTheConstructorsOrderAndOwnsTheMembers) {
  MemberPlan plan{{newMember(u"a"), newMember(u"b"), newMember(u"c")}};
  TestClass c(u"Ordered", nullptr, &plan);
  KvRxMemberCollection* members = c.get()->members();
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(members->getAt(i), plan.members[i].get());
    EXPECT_EQ(members->getAt(i)->owner(), c.get());
    EXPECT_EQ(members->getAt(i)->referenceCount(), 2);
  }
  EXPECT_EQ(errorRaisedBy([&] { members->getAt(3); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { members->getAt(-1); }), eInvalidIndex);
}

TEST_F(KvRxMemberTest, DerivedMemberHidesTheParentsMemberOfTheSameName) {
  MemberPlan parentPlan{{newMember(u"label")}};
  MemberPlan childPlan{{newMember(u"label")}};
  TestClass parent(u"Shape", nullptr, &parentPlan);
  TestClass child(u"Circle", parent.get(), &childPlan);
  const KvRxObjectPtr circle = instanceOf(child);

  KvRxMemberPtr found = engine().find(circle.get(), u"label");
  EXPECT_EQ(found.get(), childPlan.members[0].get());
  EXPECT_EQ(engine().find(instanceOf(parent).get(), u"label").get(), parentPlan.members[0].get());

  KvSharedPtr<KvRxMemberIterator> it =
      engine().defaultContext()->createIterator(listOf({child.get()}));
  ASSERT_TRUE(it);
  EXPECT_EQ(it->count(), 1u);
  EXPECT_EQ(it->current(), childPlan.members[0].get());
  EXPECT_EQ(it->find(u"label").get(), childPlan.members[0].get());
}

TEST_F(KvRxMemberTest, IteratorListsEachNameOnceWithTheEarliestClassWinning) {
  MemberPlan shapePlan{{newMember(u"name"), newMember(u"colour"), newMember(u"z")}};
  MemberPlan circlePlan{{newMember(u"name"), newMember(u"radius")}};
  MemberPlan textPlan{{newMember(u"radius"), newMember(u"height"), newMember(u"xy")}};
  TestClass shape(u"Shape", nullptr, &shapePlan);
  TestClass circle(u"Circle", shape.get(), &circlePlan);
  TestClass text(u"Text", nullptr, &textPlan);
  TestClass bare(u"Bare", nullptr, nullptr);

  KvSharedPtr<KvRxMemberIterator> it =
      engine().defaultContext()->createIterator(listOf({circle.get(), bare.get(), text.get()}));
  EXPECT_EQ(it->count(), 6u);
  EXPECT_EQ(it->find(u"name").get(), circlePlan.members[0].get());
  EXPECT_EQ(it->find(u"radius").get(), circlePlan.members[1].get());
  EXPECT_EQ(it->find(u"xy").get(), textPlan.members[2].get());
  EXPECT_FALSE(it->find(u"Name")) << "names compare by exact code units";
  EXPECT_EQ(namesIn(*it),
            (std::set<std::u16string>{u"name", u"colour", u"z", u"radius", u"height", u"xy"}));
  EXPECT_TRUE(it->done());
  EXPECT_FALSE(it->next());
  EXPECT_EQ(it->current(), nullptr);
}

// The iterator keeps its classes alive even when the caller's list is gone.
TEST_F(KvRxMemberTest, IteratorHoldsTheListedClasses) {
  MemberPlan plan{{newMember(u"kept")}};
  TestClass c(u"Holder", nullptr, &plan);
  const int32_t before = c.get()->referenceCount();
  KvSharedPtr<KvRxMemberIterator> it = engine().defaultContext()->createIterator(listOf({c.get()}));
  EXPECT_EQ(c.get()->referenceCount(), before + 1);
  it.reset();
  EXPECT_EQ(c.get()->referenceCount(), before);
}

TEST_F(KvRxMemberTest, NameDiffersOnlyInCaseIsNotFound) {
  MemberPlan plan{{newMember(u"Radius")}};
  TestClass c(u"Cased", nullptr, &plan);
  const KvRxObjectPtr o = instanceOf(c);
  EXPECT_TRUE(engine().find(o.get(), u"Radius"));
  for (const char16_t* other : {u"radius", u"RADIUS", u"Radiu", u"Radius "})
    EXPECT_FALSE(engine().find(o.get(), other)) << std::string(KvString(other).toAnsi());
}

class AddClass : public KvRxFacetProvider {
 public:
  explicit AddClass(KvRxClass* c) : added_(c) {}
  mutable int asked = 0;
  void addFacets(const KvRxObject*, const KvRxMemberQueryContext*,
                 KvRxClassList& classes) const override {
    ++asked;
    classes.pushBack(KvSmartPtr<KvRxClass>(added_));
  }

 private:
  KvRxClass* added_;
};

TEST_F(KvRxMemberTest, FacetsWidenTheSearchOnlyWhenAsked) {
  MemberPlan ownPlan{{newMember(u"own")}};
  MemberPlan facetPlan{{newMember(u"extra"), newMember(u"own")}};
  TestClass own(u"Own", nullptr, &ownPlan);
  TestClass facet(u"Facet", nullptr, &facetPlan);
  const KvRxObjectPtr o = instanceOf(own);

  EXPECT_EQ(engine().find(o.get(), u"own", nullptr, true).get(), ownPlan.members[0].get())
      << "no providers: the same member as the fast path";

  KvSmartPtr<AddClass> provider = KvRxObjectImpl<AddClass>::createObject(facet.get());
  engine().addFacetProvider(provider.get());
  EXPECT_FALSE(engine().find(o.get(), u"extra"));
  EXPECT_EQ(provider->asked, 0);
  EXPECT_EQ(engine().find(o.get(), u"extra", nullptr, true).get(), facetPlan.members[0].get());
  EXPECT_EQ(engine().find(o.get(), u"own", nullptr, true).get(), ownPlan.members[0].get())
      << "the object's own class comes first";
  EXPECT_EQ(provider->asked, 2);
  engine().removeFacetProvider(provider.get());
  EXPECT_FALSE(engine().find(o.get(), u"extra", nullptr, true));
}

// A type whose values show one member; the class of boxed values shows none.
class PointType final : public KvRxValueType {
 public:
  explicit PointType(MemberPlan* plan) : KvRxValueType(nullptr, 16, buildFromPlan, plan) {}

 protected:
  KvString toStringBody(const void*, int32_t) const override { return KvString(); }
  bool isEqualBody(const void* a, const void* b) const override {
    return std::memcmp(a, b, 16) == 0;
  }
};

TEST_F(KvRxMemberTest, BoxedValueIsSearchedThroughItsValueType) {
  MemberPlan plan{{newMember(u"x")}};
  PointType type(&plan);
  const double point[2] = {1, 2};
  KvSmartPtr<KvRxBoxedValue> boxed = KvRxBoxedValue::createFrom(KvRxValue(&type, point));
  EXPECT_EQ(engine().find(boxed.get(), u"x").get(), plan.members[0].get());
  EXPECT_EQ(engine().find(boxed.get(), u"x", nullptr, true).get(), plan.members[0].get());
  EXPECT_EQ(plan.members[0]->owner(), &type);
  KvRxClassList classes = engine().classesOf(boxed.get());
  ASSERT_EQ(classes.length(), 1);
  EXPECT_EQ(classes[0].get(), &type);
  boxed->value() = KvRxValue();
  EXPECT_FALSE(engine().find(boxed.get(), u"x"));
}

TEST_F(KvRxMemberTest, ChildrenComeFromCollectChildrenOrElseTheChildList) {
  for (bool collects : {true, false}) {
    SCOPED_TRACE(collects);
    KvRxMemberPtr a = newMember(u"a"), b = newMember(u"b");
    KvSmartPtr<Parent> p = KvRxObjectImpl<Parent>::createObject(u"p", std::vector{a, b}, collects);
    const KvRxMemberArray& kids = p->children();
    ASSERT_EQ(kids.length(), 2);
    EXPECT_EQ(kids[0].get(), a.get());
    EXPECT_EQ(kids[1].get(), b.get());
    EXPECT_EQ(&p->children(), &kids);
    EXPECT_EQ(p->asked, 1) << "computed once";
  }
  KvRxMemberPtr plain = newMember(u"plain");
  EXPECT_TRUE(plain->children().isEmpty());
}

TEST_F(KvRxMemberTest, PromotingContextAlsoFindsChildrenButOwnNamesWin) {
  KvRxMemberPtr x = newMember(u"x"), shadow = newMember(u"y");
  KvSmartPtr<Parent> position =
      KvRxObjectImpl<Parent>::createObject(u"position", std::vector{x, shadow}, true);
  KvRxMemberPtr y = newMember(u"y");
  MemberPlan plan{{KvRxMemberPtr(position), y}};
  TestClass c(u"Promoted", nullptr, &plan);
  const KvRxClassList classes = listOf({c.get()});

  KvRxMemberQueryContext* plainContext = engine().defaultContext();
  KvRxMemberQueryContext* promoting = engine().defaultPromotingContext();
  EXPECT_TRUE(promoting->isKindOf(KvRxPromotingQueryContext::staticClass()));
  EXPECT_FALSE(plainContext->isKindOf(KvRxPromotingQueryContext::staticClass()));
  EXPECT_FALSE(plainContext->find(classes, u"x"));
  EXPECT_EQ(promoting->find(classes, u"x").get(), x.get());
  // The walk tests "position" and its children before it reaches the class's own "y".
  EXPECT_EQ(promoting->find(classes, u"y").get(), shadow.get());
  EXPECT_EQ(engine().find(instanceOf(c).get(), u"x", promoting).get(), x.get());

  EXPECT_EQ(plainContext->createIterator(classes)->count(), 2u);
  KvSharedPtr<KvRxMemberIterator> it = promoting->createIterator(classes);
  EXPECT_EQ(it->count(), 3u);
  EXPECT_EQ(it->find(u"y").get(), shadow.get()) << "entered first, under the member it belongs to";
}

class RecordingReactor : public KvRxMemberReactor {
 public:
  std::vector<KvRxMember*> removed;
  void memberRemoved(KvRxMember* m) override { removed.push_back(m); }
};

TEST_F(KvRxMemberTest, RemovingTheLastMemberDropsTheCollection) {
  MemberPlan plan{{newMember(u"first"), newMember(u"second")}};
  TestClass c(u"Shrinking", nullptr, &plan);
  RecordingReactor reactor;
  engine().addReactor(&reactor);
  ASSERT_NE(c.get()->members(), nullptr);

  kvrxRemoveMember(plan.members[0].get());
  ASSERT_NE(c.get()->members(), nullptr);
  EXPECT_EQ(c.get()->members()->count(), 1);
  EXPECT_EQ(c.get()->members()->getAt(0), plan.members[1].get());
  EXPECT_EQ(plan.members[0]->referenceCount(), 1) << "the collection released it";
  EXPECT_EQ(plan.members[0]->owner(), c.get()) << "the owner field stays";

  kvrxRemoveMember(plan.members[1].get());
  EXPECT_EQ(plan.runs, 1);
  c.get()->members();
  EXPECT_EQ(plan.runs, 2) << "no collection kept: the constructor runs again";
  EXPECT_EQ(reactor.removed,
            (std::vector<KvRxMember*>{plan.members[0].get(), plan.members[1].get()}));
  engine().removeReactor(&reactor);
  kvrxRemoveMember(nullptr);
  EXPECT_EQ(reactor.removed.size(), 2u);
}

TEST_F(KvRxMemberTest, CategoryRemovesOnlyItsOwnMembers) {
  KvRxObjectPtr made = KvRxCategory::staticClass()->newInstance();
  KvSmartPtr<KvRxCategory> category = KvRxCategory::cast(made.get());
  KvRxMemberPtr inside = newMember(u"inside"), outside = newMember(u"outside");
  EXPECT_EQ(category->removeMember(outside.get()), eKeyNotFound) << "children never requested";
  category->addMember(inside.get());
  EXPECT_EQ(inside->owner(), category.get());
  EXPECT_EQ(category->removeMember(outside.get()), eKeyNotFound);

  RecordingReactor reactor;
  engine().addReactor(&reactor);
  kvrxRemoveMember(inside.get());
  engine().removeReactor(&reactor);
  EXPECT_TRUE(category->children().isEmpty());
  EXPECT_EQ(reactor.removed, std::vector<KvRxMember*>{inside.get()});
  EXPECT_EQ(category->removeMember(inside.get()), eKeyNotFound);
}

TEST_F(KvRxMemberTest, EnumTagStartsNamelessWithAVoidValue) {
  KvSmartPtr<KvRxEnumTag> tag = KvRxEnumTag::cast(KvRxEnumTag::staticClass()->newInstance().get());
  ASSERT_TRUE(tag);
  EXPECT_TRUE(tag->name().isEmpty());
  EXPECT_EQ(tag->owner(), nullptr);
  EXPECT_FALSE(tag->associatedObject());
  EXPECT_TRUE(tag->value().isEqualTo(kvrxEmptyValue()));
  EXPECT_TRUE(tag->auxiliaryTagText().isEmpty());
  EXPECT_TRUE(tag->attributes().isEmpty());
}

}  // namespace

namespace {

// A removal while an iterator lives must not free what the iterator hands out: the parent leaves
// its class and is held by nothing else, and its promoted child only by the parent.
TEST_F(KvRxMemberTest, IteratorKeepsMembersThatLeaveTheirClass) {
  MemberPlan plan;
  plan.members = {KvRxMemberPtr(
      KvRxObjectImpl<Parent>::createObject(u"parent", std::vector{newMember(u"child")}, true))};
  TestClass c(u"Holder", nullptr, &plan);
  ASSERT_NE(c.get()->members(), nullptr);
  KvRxMember* parent = plan.members[0].get();
  plan.members.clear();
  KvSharedPtr<KvRxMemberIterator> it =
      engine().defaultPromotingContext()->createIterator(listOf({c.get()}));
  kvrxRemoveMember(parent);
  EXPECT_EQ(c.get()->members(), nullptr);
  EXPECT_EQ(namesIn(*it), (std::set<std::u16string>{u"parent", u"child"}));
  KvRxMemberPtr child = it->find(u"child");
  ASSERT_TRUE(child);
  EXPECT_EQ(std::u16string(child->name().view()), u"child");
}

// Filling a class object again, or resetting it, must not keep members built by the earlier
// member constructor.
TEST_F(KvRxMemberTest, InitialisingOrResettingAClassDropsItsBuiltMembers) {
  MemberPlan first{{newMember(u"old")}};
  MemberPlan second{{newMember(u"new")}};
  KvStaticRxObject<KvRxClass> c;
  KvRxClassDescription d;
  d.name = KvString(u"Reused");
  d.parent = KvRxObject::staticClass();
  d.memberConstructor = buildFromPlan;
  d.memberUserData = &first;
  kvrxInitializeClass(c, d);
  ASSERT_NE(c.members(), nullptr);
  EXPECT_EQ(c.members()->getAt(0), first.members[0].get());

  d.memberUserData = &second;
  kvrxInitializeClass(c, d);
  ASSERT_NE(c.members(), nullptr);
  EXPECT_EQ(c.members()->getAt(0), second.members[0].get());
  EXPECT_EQ(first.members[0]->referenceCount(), 1) << "the old collection let its member go";

  kvrxResetClass(c);
  EXPECT_EQ(c.members(), nullptr);
  EXPECT_EQ(second.runs, 1);
  EXPECT_EQ(second.members[0]->referenceCount(), 1);
}

}  // namespace

}  // namespace kvrxmembertest
