#include "KvRxPropertySystem.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <type_traits>

#include "KvError.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvpropertytest {

struct PropertyClass {
  const char* name;
  const char* parentName;
  KvRxClass* (*staticClass)();
  void (*registerClass)();
  void (*unregisterClass)();
  KvRxClass* (*parentClass)();
  bool constructs;
  // Whether the object is an instance of the class's C++ type.
  bool (*isInstance)(const KvRxObject*);
};

template <class C, class Parent>
constexpr PropertyClass entry(const char* name, const char* parentName, bool constructs) {
  static_assert(std::is_base_of_v<Parent, C>, "the C++ class derives from its runtime parent");
  return {name,
          parentName,
          &C::staticClass,
          &C::registerClass,
          &C::unregisterClass,
          &Parent::staticClass,
          constructs,
          [](const KvRxObject* o) { return dynamic_cast<const C*>(o) != nullptr; }};
}

#define KV_PROPERTY_CLASS(C, P, constructs) entry<C, P>(#C, #P, constructs)
// Registration order, parents and instance constructors of the property system's classes.
const PropertyClass kClasses[] = {
    KV_PROPERTY_CLASS(KvRxBoxedValue, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxBoxedValueOnStack, KvRxBoxedValue, false),
    KV_PROPERTY_CLASS(KvRxValueType, KvRxClass, false),
    KV_PROPERTY_CLASS(KvRxAttribute, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxResourceLoader, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxLocalizedNameAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxAlternateLocalizedNameAttribute, KvRxLocalizedNameAttribute, true),
    KV_PROPERTY_CLASS(KvRxUiPlacementAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxLMVAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxDescriptionAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxRefersToAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxCOMAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxFilePathAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxFlagsAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxUnitTypeAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxUseDialogForReferredCollectionAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxUiCascadingContextMenuAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxCumulativeAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxAffinityAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxTypePromotionAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxUnionTypeAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxDefaultValueAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxHierarchyLevelAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxDisplayAsAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxDynamicAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxDynamicCollectionAttribute, KvRxAttribute, true),
    KV_PROPERTY_CLASS(KvRxMember, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxEnumTag, KvRxMember, true),
    KV_PROPERTY_CLASS(KvRxMemberQueryContext, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxFacetProvider, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxMemberOverrule, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxMethod, KvRxMember, false),
    KV_PROPERTY_CLASS(KvRxPropertyBase, KvRxMember, false),
    KV_PROPERTY_CLASS(KvRxProperty, KvRxPropertyBase, false),
    KV_PROPERTY_CLASS(KvRxPropertyOverrule, KvRxMemberOverrule, false),
    KV_PROPERTY_CLASS(KvRxPromotingQueryContext, KvRxMemberQueryContext, false),
    KV_PROPERTY_CLASS(KvRxValueIterator, KvRxObject, false),
    KV_PROPERTY_CLASS(KvRxCollectionProperty, KvRxPropertyBase, false),
    KV_PROPERTY_CLASS(KvRxCollectionPropertyOverrule, KvRxMemberOverrule, false),
    KV_PROPERTY_CLASS(KvRxIndexedProperty, KvRxCollectionProperty, false),
    KV_PROPERTY_CLASS(KvRxDictionaryProperty, KvRxCollectionProperty, false),
    KV_PROPERTY_CLASS(KvRxCategory, KvRxMember, true),
};
#undef KV_PROPERTY_CLASS

// The order in which the shutdown unregisters them.
const char* const kShutdownOrder[] = {
    "KvRxCategory",
    "KvRxBoxedValue",
    "KvRxBoxedValueOnStack",
    "KvRxResourceLoader",
    "KvRxLocalizedNameAttribute",
    "KvRxAlternateLocalizedNameAttribute",
    "KvRxUiPlacementAttribute",
    "KvRxLMVAttribute",
    "KvRxDescriptionAttribute",
    "KvRxRefersToAttribute",
    "KvRxCOMAttribute",
    "KvRxFilePathAttribute",
    "KvRxFlagsAttribute",
    "KvRxUnitTypeAttribute",
    "KvRxUseDialogForReferredCollectionAttribute",
    "KvRxUiCascadingContextMenuAttribute",
    "KvRxCumulativeAttribute",
    "KvRxAffinityAttribute",
    "KvRxUnionTypeAttribute",
    "KvRxTypePromotionAttribute",
    "KvRxDefaultValueAttribute",
    "KvRxHierarchyLevelAttribute",
    "KvRxDisplayAsAttribute",
    "KvRxDynamicAttribute",
    "KvRxDynamicCollectionAttribute",
    "KvRxValueType",
    "KvRxAttribute",
    "KvRxMember",
    "KvRxEnumTag",
    "KvRxMemberQueryContext",
    "KvRxFacetProvider",
    "KvRxMemberOverrule",
    "KvRxMethod",
    "KvRxPropertyBase",
    "KvRxProperty",
    "KvRxPropertyOverrule",
    "KvRxPromotingQueryContext",
    "KvRxValueIterator",
    "KvRxCollectionProperty",
    "KvRxCollectionPropertyOverrule",
    "KvRxIndexedProperty",
    "KvRxDictionaryProperty",
};

constexpr int kClassCount = int(std::size(kClasses));
static_assert(std::size(kShutdownOrder) == std::size(kClasses));

std::string nameOf(const KvRxClass* c) {
  if (!c) return "null";
  std::u16string_view s = c->className().view();
  return std::string(s.begin(), s.end());
}

const PropertyClass& byName(const std::string& name) {
  for (const PropertyClass& c : kClasses)
    if (name == c.name) return c;
  ADD_FAILURE() << "no class " << name;
  return kClasses[0];
}

bool isRegistered(const PropertyClass& c) { return c.staticClass() != nullptr; }

// The names of the class and its ancestors among the table's classes and the runtime's roots.
std::set<std::string> lineOf(const PropertyClass& c) {
  std::set<std::string> line = {c.name, "KvRxObject"};
  for (std::string parent = c.parentName; parent != "KvRxObject";) {
    line.insert(parent);
    if (parent == "KvRxClass") break;
    parent = byName(parent).parentName;
  }
  return line;
}

class KvRxPropertySystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value-type class derives from the class of classes, which the start-up registers first.
    registeredClassOfClasses_ = KvRxClass::staticClass() == nullptr;
    if (registeredClassOfClasses_) KvRxClass::registerClass();
  }
  void TearDown() override {
    unregisterWhatIsLeft();
    if (registeredClassOfClasses_) KvRxClass::unregisterClass();
  }

  static void unregisterWhatIsLeft() {
    for (const PropertyClass& c : kClasses)
      if (isRegistered(c)) c.unregisterClass();
  }

  static void expectRegisteredAsInTheTable() {
    for (const PropertyClass& c : kClasses) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(isRegistered(c));
      EXPECT_EQ(nameOf(c.staticClass()), c.name);
      EXPECT_EQ(c.staticClass()->parentClass(), c.parentClass());
      EXPECT_NE(c.parentClass(), nullptr);
      EXPECT_EQ(c.staticClass()->dynamicClass(), KvRxClass::staticClass());
    }
  }

 private:
  bool registeredClassOfClasses_ = false;
};

TEST_F(KvRxPropertySystemTest, InitRegistersEveryClassWithItsNameAndParent) {
  kvrxInitPropertySystem();
  expectRegisteredAsInTheTable();
  kvrxUninitPropertySystem();
}

TEST_F(KvRxPropertySystemTest, EveryClassDerivesExactlyFromItsLineOfParents) {
  kvrxInitPropertySystem();
  for (const PropertyClass& c : kClasses) {
    const std::set<std::string> line = lineOf(c);
    EXPECT_TRUE(c.staticClass()->derivesFrom(KvRxObject::staticClass())) << c.name;
    EXPECT_EQ(c.staticClass()->derivesFrom(KvRxClass::staticClass()), line.count("KvRxClass") == 1)
        << c.name;
    for (const PropertyClass& other : kClasses) {
      EXPECT_EQ(c.staticClass()->derivesFrom(other.staticClass()), line.count(other.name) == 1)
          << c.name << " / " << other.name;
    }
  }
  kvrxUninitPropertySystem();
}

TEST_F(KvRxPropertySystemTest, ClassesWithAConstructorCreateInstancesAndTheOthersRaise) {
  kvrxInitPropertySystem();
  for (const PropertyClass& c : kClasses) {
    SCOPED_TRACE(c.name);
    if (!c.constructs) {
      EXPECT_EQ(errorRaisedBy([&] { c.staticClass()->newInstance(); }), eNotApplicable);
      continue;
    }
    KvRxObjectPtr made = c.staticClass()->newInstance();
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->referenceCount(), 1);
    EXPECT_EQ(made->dynamicClass(), c.staticClass());
    EXPECT_TRUE(made->isKindOf(c.parentClass()));
    EXPECT_TRUE(c.isInstance(made.get()));
  }
  kvrxUninitPropertySystem();
}

TEST_F(KvRxPropertySystemTest, InstancesCastToTheirParentClasses) {
  kvrxInitPropertySystem();
  KvRxObjectPtr alternate = KvRxAlternateLocalizedNameAttribute::staticClass()->newInstance();
  EXPECT_EQ(KvRxLocalizedNameAttribute::cast(alternate.get()).get(), alternate.get());
  EXPECT_EQ(KvRxAttribute::cast(alternate.get()).get(), alternate.get());
  EXPECT_TRUE(KvRxMember::query(alternate.get()).isNull());
  KvRxObjectPtr tag = KvRxEnumTag::staticClass()->newInstance();
  EXPECT_EQ(KvRxMember::cast(tag.get()).get(), tag.get());
  EXPECT_EQ(errorRaisedBy([&] { KvRxAttribute::cast(tag.get()); }), eNotThatKindOfClass);
  alternate = nullptr;
  tag = nullptr;
  kvrxUninitPropertySystem();
}

TEST_F(KvRxPropertySystemTest, UninitUnregistersEveryClass) {
  kvrxInitPropertySystem();
  kvrxUninitPropertySystem();
  for (const PropertyClass& c : kClasses)
    EXPECT_FALSE(isRegistered(c)) << c.name;
}

TEST_F(KvRxPropertySystemTest, InitTwiceRaisesExtendedErrorAndKeepsTheFirstClasses) {
  kvrxInitPropertySystem();
  KvRxClass* before[kClassCount];
  for (int i = 0; i < kClassCount; ++i)
    before[i] = kClasses[i].staticClass();
  const KvResult raised = errorRaisedBy(kvrxInitPropertySystem);
  EXPECT_EQ(raised, eExtendedError);
  EXPECT_EQ(int(raised), 313);
  for (int i = 0; i < kClassCount; ++i)
    EXPECT_EQ(kClasses[i].staticClass(), before[i]) << kClasses[i].name;
  kvrxUninitPropertySystem();
}

TEST_F(KvRxPropertySystemTest, UninitWithoutInitRaisesNotInitializedYet) {
  const KvResult raised = errorRaisedBy(kvrxUninitPropertySystem);
  EXPECT_EQ(raised, eNotInitializedYet);
  EXPECT_EQ(int(raised), 255);
  kvrxInitPropertySystem();
  kvrxUninitPropertySystem();
  EXPECT_EQ(errorRaisedBy(kvrxUninitPropertySystem), eNotInitializedYet);
}

TEST_F(KvRxPropertySystemTest, InitAfterUninitRegistersEverythingAgain) {
  kvrxInitPropertySystem();
  kvrxUninitPropertySystem();
  kvrxInitPropertySystem();
  expectRegisteredAsInTheTable();
  kvrxUninitPropertySystem();
}

TEST_F(KvRxPropertySystemTest, InitRegistersInTableOrderAndStopsAtARegisteredClass) {
  for (int k = 0; k < kClassCount; ++k) {
    SCOPED_TRACE(kClasses[k].name);
    kClasses[k].registerClass();
    EXPECT_EQ(errorRaisedBy(kvrxInitPropertySystem), eExtendedError);
    for (int i = 0; i < kClassCount; ++i)
      EXPECT_EQ(isRegistered(kClasses[i]), i <= k) << kClasses[i].name;
    unregisterWhatIsLeft();
  }
}

TEST_F(KvRxPropertySystemTest, UninitUnregistersInShutdownOrderAndStopsAtAMissingClass) {
  for (int k = 0; k < kClassCount; ++k) {
    SCOPED_TRACE(kShutdownOrder[k]);
    kvrxInitPropertySystem();
    byName(kShutdownOrder[k]).unregisterClass();
    EXPECT_EQ(errorRaisedBy(kvrxUninitPropertySystem), eNotInitializedYet);
    for (int i = 0; i < kClassCount; ++i)
      EXPECT_EQ(isRegistered(byName(kShutdownOrder[i])), i > k) << kShutdownOrder[i];
    unregisterWhatIsLeft();
  }
}

}  // namespace kvpropertytest
