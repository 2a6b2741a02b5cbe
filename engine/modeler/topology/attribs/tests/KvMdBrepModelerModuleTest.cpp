#include "KvMdBrepModelerModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvmdbrepmodelermoduletest {
namespace {

// The attribute classes as the modeller must register them: the base first.
const char16_t* const kModelerClassNames[] = {
    u"KvMdAttrib",
    u"KvMdUnknownAttrib",
    u"KvMdBxAttrib",
    u"KvMdBxAttribBodyBoolean",
    u"KvMdAcisColorAttrib",
    u"KvMdAcisMaterialAttrib",
    u"KvMdAuxillarySeamEdgeAttrib",
};

KvRxClass* registeredClass(const char16_t* name) {
  return dynamic_cast<KvRxClass*>(kvrxClassDictionary()->lookup(KvString(name)).get());
}

std::vector<std::string> registeredModelerClasses() {
  std::vector<std::string> names;
  for (const char16_t* name : kModelerClassNames)
    if (registeredClass(name)) names.push_back(KvString(name).toAnsi());
  return names;
}

KvResult raisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
  }
  return eOk;
}

class KvMdBrepModelerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services_)); }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
  }

  static KvSmartPtr<KvRxModule> loadedModeler() {
    return kvrxDynamicLinker()->findModule(KvString(kvmdBrepModelerModuleName));
  }

  // Fills the class dictionary's free slots with placeholders, so that the ids it hands out next
  // follow the order of registration; returns the placeholders' keys.
  static std::vector<KvString> fillFreeSlots() {
    const KvRxDictionaryPtr classes = kvrxClassDictionary();
    uint32_t highest = 0;
    for (KvRxDictionaryIteratorPtr it = classes->createIterator(KvRxDictionary::kIdOrder);
         !it->finished(); it->advance())
      highest = std::max(highest, it->currentId());
    std::vector<KvString> placeholders;
    const uint32_t bound = classes->entryCount() + highest + 2;
    for (uint32_t i = 0; i < bound; ++i) {
      KvString key;
      key.setFormatted(u"KvMdModuleTestPlaceholder%u", unsigned(i));
      uint32_t id = KvRxDictionary::kNoId;
      classes->store(key, KvRxObject::staticClass(), &id);
      placeholders.push_back(key);
      if (id > highest) break;
    }
    return placeholders;
  }

  KvFakeSystemServices services_;
};

TEST_F(KvMdBrepModelerModuleTest, FirstLoadRegistersTheSevenClassesBaseFirstUnderTheModule) {
  EXPECT_TRUE(registeredModelerClasses().empty());
  const std::vector<KvString> placeholders = fillFreeSlots();
  kvmdLoadBrepModelerModule();
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  for (const KvString& key : placeholders)
    classes->removeByKey(key);

  // No handle is kept: a held handle is a user of the module and would keep it loaded.
  KvRxModule* const module = loadedModeler().get();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->loadName(), KvString(u"KvBrepModeler.dll"));
  // The runtime was asked for the module by its name before the entry function made it.
  EXPECT_NE(std::find(services_.asked.begin(), services_.asked.end(), "KvBrepModeler.dll"),
            services_.asked.end());

  uint32_t previousId = 0;
  for (size_t i = 0; i < std::size(kModelerClassNames); ++i) {
    SCOPED_TRACE(KvString(kModelerClassNames[i]).toAnsi());
    KvRxClass* c = registeredClass(kModelerClassNames[i]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->owningModule(), module);
    EXPECT_EQ(c->parentClass(), i == 0 ? KvRxObject::staticClass() : KvMdAttrib::staticClass());
    const uint32_t id = classes->idOfKey(KvString(kModelerClassNames[i]));
    if (i > 0) EXPECT_GT(id, previousId);
    previousId = id;
  }
  // Nothing else of the modeller is registered by name: the seven classes are all it brings.
  uint32_t owned = 0;
  for (KvRxDictionaryIteratorPtr it = classes->createIterator(); !it->finished(); it->advance())
    if (const auto* c = dynamic_cast<const KvRxClass*>(it->currentObject().get()))
      if (c->owningModule() == module) ++owned;
  EXPECT_EQ(owned, std::size(kModelerClassNames));
  // The classes make their objects by name.
  const KvRxObjectPtr colour = registeredClass(u"KvMdAcisColorAttrib")->newInstance();
  ASSERT_FALSE(colour.isNull());
  EXPECT_EQ(colour->dynamicClass()->className(), KvString(u"KvMdAcisColorAttrib"));

  kvmdUnloadBrepModelerModule();
  EXPECT_TRUE(registeredModelerClasses().empty());
  EXPECT_TRUE(loadedModeler().isNull());
}

TEST_F(KvMdBrepModelerModuleTest, LoadsNestAndTheLastReleaseUnloads) {
  kvmdLoadBrepModelerModule();
  kvmdLoadBrepModelerModule();
  const std::vector<std::string> seven = registeredModelerClasses();
  EXPECT_EQ(seven.size(), std::size(kModelerClassNames));
  const KvRxModule* first = loadedModeler().get();
  ASSERT_NE(first, nullptr);
  // Two holders: the count seen through a temporary handle is one above them.
  EXPECT_EQ(loadedModeler()->referenceCount(), 3);

  kvmdUnloadBrepModelerModule();
  EXPECT_EQ(registeredModelerClasses(), seven);
  EXPECT_EQ(loadedModeler().get(), first);
  EXPECT_EQ(loadedModeler()->referenceCount(), 2);

  kvmdUnloadBrepModelerModule();
  EXPECT_TRUE(registeredModelerClasses().empty());
  EXPECT_TRUE(loadedModeler().isNull());
  EXPECT_EQ(raisedBy(kvmdUnloadBrepModelerModule), eNotInitializedYet);
}

TEST_F(KvMdBrepModelerModuleTest, LoadAfterUnloadRegistersTheClassesAnew) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(raisedBy(kvmdLoadBrepModelerModule), eOk);
    EXPECT_EQ(registeredModelerClasses().size(), std::size(kModelerClassNames));
    EXPECT_FALSE(KvMdAuxillarySeamEdgeAttrib::staticClass()->newInstance().isNull());
    EXPECT_EQ(raisedBy(kvmdUnloadBrepModelerModule), eOk);
    EXPECT_TRUE(registeredModelerClasses().empty());
  }
  EXPECT_TRUE(services_.warnings.empty());
}

TEST_F(KvMdBrepModelerModuleTest, UnloadWithoutLoadRaisesAndChangesNothing) {
  const int32_t modules = kvrxDynamicLinker()->moduleCount();
  EXPECT_EQ(raisedBy(kvmdUnloadBrepModelerModule), eNotInitializedYet);
  EXPECT_EQ(kvrxDynamicLinker()->moduleCount(), modules);
  EXPECT_TRUE(registeredModelerClasses().empty());
  // A load afterwards is the first one.
  kvmdLoadBrepModelerModule();
  EXPECT_EQ(registeredModelerClasses().size(), std::size(kModelerClassNames));
  kvmdUnloadBrepModelerModule();
}

TEST_F(KvMdBrepModelerModuleTest, RefusedLoadLeavesNoClassAndNoModuleBehind) {
  // A class registered by someone else makes the module's load fail part way.
  const struct {
    void (*registerClass)();
    void (*unregisterClass)();
  } taken[] = {
      {&KvMdAttrib::registerClass, &KvMdAttrib::unregisterClass},
      {&KvMdAcisColorAttrib::registerClass, &KvMdAcisColorAttrib::unregisterClass},
      {&KvMdAuxillarySeamEdgeAttrib::registerClass, &KvMdAuxillarySeamEdgeAttrib::unregisterClass},
  };
  for (const auto& row : taken) {
    row.registerClass();
    const std::vector<std::string> before = registeredModelerClasses();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(raisedBy(kvmdLoadBrepModelerModule), eExtendedError);
    EXPECT_EQ(registeredModelerClasses(), before);
    EXPECT_TRUE(loadedModeler().isNull());
    // The modeller stayed unloaded: there is nothing to release.
    EXPECT_EQ(raisedBy(kvmdUnloadBrepModelerModule), eNotInitializedYet);
    row.unregisterClass();
    kvmdLoadBrepModelerModule();
    EXPECT_EQ(registeredModelerClasses().size(), std::size(kModelerClassNames));
    kvmdUnloadBrepModelerModule();
    EXPECT_TRUE(registeredModelerClasses().empty());
  }
}

TEST_F(KvMdBrepModelerModuleTest, EntryMakesAnUnloadedObjectWithoutReferences) {
  KvRxModule* made = KvMdBrepModelerModule::entry(KvString(u"Other.dll"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->loadName(), KvString(u"Other.dll"));
  EXPECT_EQ(made->referenceCount(), 0);
  EXPECT_TRUE(registeredModelerClasses().empty());
  EXPECT_TRUE(kvrxDynamicLinker()->findModule(KvString(u"Other.dll")).isNull());
  // Its release at zero references leaves it alive: only destroyModule deletes it.
  made->addReference();
  made->release();
  EXPECT_EQ(made->loadName(), KvString(u"Other.dll"));
  made->destroyModule();
}

}  // namespace
}  // namespace kvmdbrepmodelermoduletest
