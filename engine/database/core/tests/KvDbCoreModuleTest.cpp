#include "KvDbCoreModule.h"

#include <gtest/gtest.h>

#include <string>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbFiler.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvRxRuntime.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvdbcoremoduletest {

namespace {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

// A host that runs the core alone.
const KvRxStaticModuleRecord kCoreAlone[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {nullptr, nullptr},
};

// The classes that loading registers today, in the order of registration.
const char16_t* const kLoadedClasses[] = {u"KvDbBaseHostAppServices",
                                          u"KvRxEvent",
                                          u"KvEditor",
                                          u"KvEditorImpl",
                                          u"AcDbObject",
                                          u"AcDbDictionary",
                                          u"KvDbFiler",
                                          u"KvDbDwgFiler",
                                          u"KvDbDxfFiler",
                                          u"KvDbDictionaryIterator",
                                          u"AcDbDictionaryWithDefault",
                                          u"KvDbObjectReactor",
                                          u"KvDbFilerController",
                                          u"KvDbDatabase",
                                          u"KvDbHostAppServices",
                                          u"KvDbIdMapping",
                                          u"KvDbIdMappingImpl",
                                          u"KvDbIdMappingIter",
                                          u"KvDbIdMappingIterImpl",
                                          u"KvDbDeepCloneFiler",
                                          u"KvDbWblockCloneFiler",
                                          u"KvDbXlateFilerImpl",
                                          u"KvDbObjectIterator",
                                          u"KvDbSelectionFilter",
                                          u"KvDbParametrizedSFilter",
                                          u"KvDbSelectionSetIterator",
                                          u"KvDbSelectionSet"};

// Interface classes the module registers without a constructor, each under its parent.
const struct {
  const char16_t* name;
  const char16_t* parent;
} kInterfaceClasses[] = {
    {u"KvDbObjectIterator", u"KvRxObject"},
    {u"KvDbSelectionFilter", u"KvRxObject"},
    {u"KvDbParametrizedSFilter", u"KvDbSelectionFilter"},
    {u"KvDbSelectionSetIterator", u"KvSelectionSetIterator"},
    {u"KvDbSelectionSet", u"KvSelectionSet"},
};

KvRxObjectPtr makeNothing() { return KvRxObjectPtr(); }
std::string text(const KvString& s) { return s.toAnsi(); }

class KvDbCoreModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
  }
  void TearDown() override {
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  // Loads the module by name; the linker keeps it until it is closed.
  KvRxModule* load() { return kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(); }
  bool close() { return kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName)); }
  bool registered(const char16_t* name) {
    return kvrxClassDictionary()->containsKey(KvString(name));
  }

  KvFakeSystemServices services;
};

TEST_F(KvDbCoreModuleTest, TheClassMapLivesWithTheModuleObject) {
  EXPECT_EQ(kvdbDwgClassMap(), nullptr);
  EXPECT_EQ(kvdbBuiltinClass(KvDbBuiltinType::kLine), nullptr);
  KvRxModule* module = kvdbCoreModuleEntry(KvString(kvdbCoreModuleName));
  ASSERT_NE(kvdbDwgClassMap(), nullptr);
  EXPECT_EQ(kvdbDwgClassMap(), &static_cast<KvDbCoreModule*>(module)->classMap());
  EXPECT_EQ(text(module->loadName()), "VZ_DbCore");
  // Created is not loaded.
  EXPECT_EQ(kvdbCoreModule(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { module->onUnload(); }), eNotInitializedYet);
  module->destroyModule();
  EXPECT_EQ(kvdbDwgClassMap(), nullptr);
}

TEST_F(KvDbCoreModuleTest, LoadingRegistersAndUnloadingRemoves) {
  for (const char16_t* name : kLoadedClasses)
    ASSERT_FALSE(registered(name)) << text(KvString(name));
  KvRxModule* module = load();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(kvdbCoreModule(), module);
  ASSERT_NE(kvdbDwgClassMap(), nullptr);
  for (const char16_t* name : kLoadedClasses)
    EXPECT_TRUE(registered(name)) << text(KvString(name));
  EXPECT_EQ(KvDbHostAppServices::staticClass()->parentClass(),
            KvDbBaseHostAppServices::staticClass());
  for (const auto& c : kInterfaceClasses) {
    SCOPED_TRACE(text(KvString(c.name)));
    const KvRxClass* cls =
        static_cast<KvRxClass*>(kvrxClassDictionary()->lookup(KvString(c.name)).get());
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->parentClass(), nullptr);
    EXPECT_EQ(cls->parentClass()->className(), KvString(c.parent));
    EXPECT_THROW(cls->newInstance(), KvError);
  }
  EXPECT_EQ(KvDbDatabase::staticClass()->owningModule(), module);
  // One event object under both names, and the graphics interface kept loaded.
  ASSERT_NE(kvrxEventService(), nullptr);
  EXPECT_EQ(static_cast<KvRxObject*>(kvrxEventService().get()),
            static_cast<KvRxObject*>(kvrxEditorService().get()));
  EXPECT_NE(kvrxDynamicLinker()->findModule(KvString(kKvGiModuleName)), nullptr);
  // Loading by name again finds the loaded module.
  EXPECT_EQ(load(), module);

  EXPECT_TRUE(close());
  for (const char16_t* name : kLoadedClasses)
    EXPECT_FALSE(registered(name)) << text(KvString(name));
  EXPECT_EQ(KvDbDatabase::staticClass(), nullptr);
  EXPECT_EQ(kvrxEventService(), nullptr);
  EXPECT_EQ(kvrxDynamicLinker()->findModule(KvString(kKvGiModuleName)), nullptr);
  EXPECT_EQ(kvdbCoreModule(), nullptr);
  EXPECT_EQ(kvdbDwgClassMap(), nullptr);
  EXPECT_TRUE(services.warnings.empty());

  // And the cycle repeats.
  ASSERT_NE(load(), nullptr);
  EXPECT_TRUE(registered(u"KvDbDatabase"));
  EXPECT_TRUE(close());
}

TEST_F(KvDbCoreModuleTest, AHostThatDoesNotListTheGraphicsModuleRunsTheCoreWithoutIt) {
  kvrxSetStaticModuleTable(kCoreAlone);
  KvRxModule* module = load();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(kvdbCoreModule(), module);
  EXPECT_TRUE(registered(u"KvDbDatabase"));
  EXPECT_EQ(kvrxDynamicLinker()->findModule(KvString(kKvGiModuleName)), nullptr);
  EXPECT_EQ(kvgiModule(), nullptr);
  EXPECT_TRUE(close());
  EXPECT_FALSE(registered(u"KvDbDatabase"));
  EXPECT_TRUE(services.warnings.empty());

  // Listed, it is loaded with the core and held by it alone.
  kvrxSetStaticModuleTable(kModules);
  ASSERT_NE(load(), nullptr);
  ASSERT_NE(kvgiModule(), nullptr);
  EXPECT_EQ(kvgiModule()->referenceCount(), 1);
  EXPECT_TRUE(close());
  EXPECT_EQ(kvgiModule(), nullptr);
}

TEST_F(KvDbCoreModuleTest, ASecondLoadFailsAtTheFirstClassAndChangesNothing) {
  KvRxModule* module = load();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(errorRaisedBy([&] { module->onLoad(); }), eExtendedError);
  EXPECT_EQ(kvdbCoreModule(), module);
  for (const char16_t* name : kLoadedClasses)
    EXPECT_TRUE(registered(name)) << text(KvString(name));
  EXPECT_TRUE(close());
  for (const char16_t* name : kLoadedClasses)
    EXPECT_FALSE(registered(name)) << text(KvString(name));
  EXPECT_TRUE(services.warnings.empty());
}

TEST_F(KvDbCoreModuleTest, AFailedLoadUndoesWhatItRegistered) {
  KvDbDatabase::registerClass();  // taken before the module comes to it
  EXPECT_EQ(errorRaisedBy([&] { load(); }), eExtendedError);
  EXPECT_FALSE(registered(u"KvDbBaseHostAppServices"));
  EXPECT_FALSE(registered(u"KvDbFiler"));
  EXPECT_FALSE(registered(u"KvDbHostAppServices"));
  EXPECT_EQ(kvdbCoreModule(), nullptr);
  EXPECT_EQ(kvdbDwgClassMap(), nullptr);

  KvDbDatabase::unregisterClass();
  ASSERT_NE(load(), nullptr);
  EXPECT_TRUE(registered(u"KvDbFiler"));
  EXPECT_TRUE(close());
}

TEST_F(KvDbCoreModuleTest, UnloadingGoesOnPastAClassRemovedMeanwhile) {
  ASSERT_NE(load(), nullptr);
  KvDbFiler::unregisterClass();
  EXPECT_TRUE(close());
  // The failure is reported, and everything else was still removed.
  EXPECT_EQ(services.warnings.size(), 1u);
  for (const char16_t* name : kLoadedClasses)
    EXPECT_FALSE(registered(name)) << text(KvString(name));
  EXPECT_EQ(kvdbCoreModule(), nullptr);
}

TEST_F(KvDbCoreModuleTest, BuiltInClassesOfOtherModulesUseTheLoadedMap) {
  ASSERT_NE(load(), nullptr);
  KvRxClassDescription d;
  d.name = KvString(u"AcDbEntity");
  KvRxClass* entity = kvrxRegisterClass(d);
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kProxyEntity, makeNothing, entity);
  EXPECT_TRUE(registered(u"AcDbProxyEntity"));
  KvDbDwgTypeContext context;
  EXPECT_EQ(kvdbDwgClassMap()->resolveObjectType(498, context),
            kvdbBuiltinClass(KvDbBuiltinType::kProxyEntity));
  // A module that leaves its class behind does not leave the class dictionary pointing into the
  // destroyed map.
  EXPECT_TRUE(close());
  EXPECT_FALSE(registered(u"AcDbProxyEntity"));
  EXPECT_EQ(entity->referenceCount(), 2);  // the dictionary's and ours
  kvrxUnregisterClass(entity);
}

TEST_F(KvDbCoreModuleTest, LoadsUnderAnotherNameThroughItsEntryFunction) {
  KvRxModule* module = kvrxLoadModuleOrEntry(KvString(u"VZ_DbCore.dll"), kvdbCoreModuleEntry);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(kvdbCoreModule(), module);
  EXPECT_TRUE(registered(u"KvDbDatabase"));
  EXPECT_TRUE(close());
  EXPECT_FALSE(registered(u"KvDbDatabase"));
}

}  // namespace

}  // namespace kvdbcoremoduletest
