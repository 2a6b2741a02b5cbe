// The two runtime classes of hyperlinks: the entity extension, which the root module registers,
// and the list, which the entities module registers. Both are abstract classes under the runtime
// root; their registration refuses a second registration and an unregistration of nothing.
#include <gtest/gtest.h>

#include "KvDbHyperlink.h"
#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbhyperlinkclassestest {

namespace {

KvResult raisedBy(void (*step)()) {
  try {
    step();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

class HyperlinkClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
  }
  void TearDown() override {
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  KvFakeSystemServices services;
};

struct ClassCase {
  const char16_t* name;
  KvRxClass* (*staticClass)();
  void (*registerClass)();
  void (*unregisterClass)();
};

const ClassCase kCases[] = {
    {u"KvDbEntityHyperlinkPE", KvDbEntityHyperlinkPE::staticClass,
     KvDbEntityHyperlinkPE::registerClass, KvDbEntityHyperlinkPE::unregisterClass},
    {u"KvDbHyperlinkCollection", KvDbHyperlinkCollection::staticClass,
     KvDbHyperlinkCollection::registerClass, KvDbHyperlinkCollection::unregisterClass},
};

}  // namespace

TEST_F(HyperlinkClasses, EachRegistersOnceAsAnAbstractClassUnderTheRuntimeRoot) {
  for (const ClassCase& c : kCases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    ASSERT_EQ(c.staticClass(), nullptr);
    EXPECT_EQ(raisedBy(c.unregisterClass), eNotInitializedYet);
    c.registerClass();
    KvRxClass* registered = c.staticClass();
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->className(), KvString(c.name));
    EXPECT_EQ(registered->parentClass(), KvRxObject::staticClass());
    EXPECT_EQ(kvrxClassDictionary()->lookup(KvString(c.name)).get(), registered);
    EXPECT_EQ(raisedBy(c.registerClass), eExtendedError);
    EXPECT_EQ(c.staticClass(), registered) << "the refused registration leaves the first";
    KvResult made = eOk;
    try {
      registered->newInstance();
    } catch (const KvError& e) {
      made = e.resultCode();
    }
    EXPECT_EQ(made, eNotApplicable) << "abstract: no pseudo-constructor";
    c.unregisterClass();
    EXPECT_EQ(c.staticClass(), nullptr);
    EXPECT_FALSE(kvrxClassDictionary()->containsKey(KvString(c.name)));
    EXPECT_EQ(raisedBy(c.unregisterClass), eNotInitializedYet);
  }
}

// The root module registers the extension's class from its start to its end; the list's class is
// not its own.
TEST_F(HyperlinkClasses, TheRootModuleHoldsTheExtensionClassWhileLoaded) {
  kvDbRootModuleAcquire();
  ASSERT_NE(KvDbEntityHyperlinkPE::staticClass(), nullptr);
  EXPECT_EQ(KvDbHyperlinkCollection::staticClass(), nullptr);
  // The one extension object answers for its class with itself, with a reference of its own.
  KvDbEntityHyperlinkPEImpl& pe = kvdbEntityHyperlinkPE();
  const KvSmartPtr<KvDbEntityHyperlinkPE> found = KvDbEntityHyperlinkPE::query(&pe);
  EXPECT_EQ(found.get(), &pe);
  EXPECT_EQ(pe.dynamicClass(), KvDbEntityHyperlinkPE::staticClass());
  kvDbRootModuleRelease();
  EXPECT_EQ(KvDbEntityHyperlinkPE::staticClass(), nullptr);
}

// A list is a counted runtime object; once its class is registered it is of that class and
// answers queries for it.
TEST_F(HyperlinkClasses, ListsAreCountedObjectsOfTheListClass) {
  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  ASSERT_TRUE(links);
  EXPECT_EQ(links->referenceCount(), 1);
  {
    const KvDbHyperlinkCollectionPtr second = links;
    EXPECT_EQ(links->referenceCount(), 2);
  }
  EXPECT_EQ(links->referenceCount(), 1);
  EXPECT_EQ(links->dynamicClass(), nullptr);
  KvDbHyperlinkCollection::registerClass();
  EXPECT_EQ(links->dynamicClass(), KvDbHyperlinkCollection::staticClass());
  EXPECT_EQ(KvDbHyperlinkCollection::query(links.get()).get(), links.get());
  EXPECT_TRUE(links->isKindOf(KvRxObject::staticClass()));
  EXPECT_EQ(KvDbEntityHyperlinkPE::query(links.get()).get(), nullptr);
  // A copy made through the runtime's duplication is a list of the same class and links; a link
  // appended from another list keeps its flags.
  links->append(KvString(u"n"), KvString(u"d"), KvString(u"s"));
  links->at(0).putFlags(3);
  const KvDbHyperlinkCollectionPtr copy = KvDbHyperlinkCollection::cast(links->duplicate().get());
  EXPECT_EQ(copy->dynamicClass(), KvDbHyperlinkCollection::staticClass());
  EXPECT_TRUE(copy->isEqualTo(links.get()));
  const KvDbHyperlinkCollectionPtr other = kvdbNewHyperlinkCollection();
  other->appendLink(links->at(0));
  EXPECT_TRUE(other->isEqualTo(links.get()));
  other->at(0).putFlags(0);
  EXPECT_FALSE(other->isEqualTo(links.get()));
  EXPECT_EQ(kvdbReadHyperlinks(nullptr, false)->size(), 0);
  KvDbHyperlinkCollection::unregisterClass();
}

}  // namespace kvdbhyperlinkclassestest
