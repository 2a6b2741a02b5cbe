#include "KvRxRuntime.h"

#include <gtest/gtest.h>

#include <string>

#include "KvCryptoServices.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvMemoryStream.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxProtocolReactor.h"
#include "KvTestSupport.h"

namespace kvrxruntimetest {

namespace {

class IdleModule : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

const KvRxStaticModuleRecord kModules[] = {
    {u"Idle", KvRxStaticModule<IdleModule>::entry},
    {nullptr, nullptr},
};

std::vector<std::string> keysOf(KvRxDictionary& d) {
  std::vector<std::string> keys;
  for (KvRxDictionaryIteratorPtr it = d.createIterator(KvRxDictionary::kKeyOrder); !it->finished();
       it->advance())
    keys.push_back(it->currentKey().toAnsi());
  return keys;
}

bool gGraphicsRegistered = false;

}  // namespace

TEST(KvRxRuntime, StartPublishesTheRootDictionaries) {
  KvFakeSystemServices services;
  ASSERT_EQ(kvrxDynamicLinker(), nullptr);
  EXPECT_FALSE(kvrxClassDictionary());
  ASSERT_TRUE(kvrxStartRuntime(&services));
  EXPECT_EQ(keysOf(*kvrxRootDictionary()),
            (std::vector<std::string>{"ClassDictionary", "KVRX_REGISTERED_COMMANDS",
                                      "ServiceDictionary"}));
  EXPECT_EQ(keysOf(*kvrxServiceDictionary()),
            (std::vector<std::string>{"KvCryptoServices", "ProtocolReactorManager"}));
  EXPECT_EQ(kvrxServiceDictionary()->lookup(KvString(u"KvCryptoServices")).get(),
            KvCryptoServicesWinImpl::staticClass());
  EXPECT_EQ(kvrxClassDictionary().get(), kvrxClassDictionary().get());
  EXPECT_EQ(kvrxSystemServices(), &services);
  EXPECT_EQ(std::string(kvrxFontServicesName().toAnsi()), "KvDbFontServices");
  // Classes registered before the class dictionary exists are reached through their slots only.
  EXPECT_TRUE(KvRxDictionary::staticClass());
  EXPECT_FALSE(kvrxCreateInstanceByName(KvString(u"KvRxDictionary")));
  EXPECT_EQ(kvrxClassDictionary()->lookup(KvString(u"kvmemorystream")).get(),
            KvMemoryStream::staticClass());
  EXPECT_TRUE(kvrxCreateInstanceByName(KvString(u"KvEdCommandStack")));
  kvrxStopRuntime();
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
  EXPECT_FALSE(KvRxDictionary::staticClass());
  EXPECT_TRUE(kvrxFontServicesName().isEmpty());
}

TEST(KvRxRuntime, ClassRegistryFollowsTheRootsEntryAndTheStops) {
  KvFakeSystemServices services;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    const KvString key(u"ClassDictionary");
    const KvRxDictionaryPtr registry = kvrxClassDictionary();
    ASSERT_TRUE(registry);
    EXPECT_EQ(kvrxClassDictionary().get(), registry.get());
    // Another dictionary under the root's key, an object that is none, no entry, the first back.
    const KvRxDictionaryPtr other = kvrxCreateCaseInsensitiveDictionary();
    kvrxRootDictionary()->store(key, other.get());
    EXPECT_EQ(kvrxClassDictionary().get(), other.get());
    kvrxRootDictionary()->store(key, KvMemoryStream::staticClass());
    EXPECT_FALSE(kvrxClassDictionary());
    kvrxRootDictionary()->removeByKey(key);
    EXPECT_FALSE(kvrxClassDictionary());
    kvrxRootDictionary()->store(key, registry.get());
    EXPECT_EQ(kvrxClassDictionary().get(), registry.get());
    kvrxStopRuntime();
    EXPECT_FALSE(kvrxClassDictionary()) << "no registry once the runtime stopped";
  }
}

TEST(KvRxRuntime, NestedStartsNeedAsManyStops) {
  KvFakeSystemServices services;
  EXPECT_TRUE(kvrxStartRuntime(&services));
  EXPECT_FALSE(kvrxStartRuntime(&services));
  kvrxStopRuntime();
  EXPECT_NE(kvrxDynamicLinker(), nullptr);
  kvrxStopRuntime();
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { kvrxStopRuntime(); }), eNotInitializedYet);
}

TEST(KvRxRuntime, RestartsAfterAFullStop) {
  KvFakeSystemServices services;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(kvrxStartRuntime(&services)) << round;
    EXPECT_TRUE(kvrxClassDictionary()->containsKey(KvString(u"KvStreamBuf")));
    kvrxStopRuntime();
  }
}

TEST(KvRxRuntime, StopWithAHeldModuleReportsTheLockedModules) {
  KvFakeSystemServices services;
  kvrxSetStaticModuleTable(kModules);
  ASSERT_TRUE(kvrxStartRuntime(&services));
  KvSmartPtr<KvRxModule> held = kvrxLoadModuleByName(KvString(u"Idle"));
  try {
    kvrxStopRuntime();
    FAIL() << "the stop must raise";
  } catch (const KvError& e) {
    EXPECT_EQ(std::string(e.fullText().toAnsi()),
              "Can't unload locked modules\nLocked modules:\nIdle.vx:1\n");
  }
  EXPECT_NE(kvrxDynamicLinker(), nullptr) << "the runtime stays running";
  held = nullptr;
  kvrxStopRuntime();
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
  kvrxSetStaticModuleTable(nullptr);
}

TEST(KvRxRuntime, GraphicsClassesRegisterAtTheirPlace) {
  KvFakeSystemServices services;
  kvrxSetGraphicsClassRegistration([] { gGraphicsRegistered = true; },
                                   [] { gGraphicsRegistered = false; });
  ASSERT_TRUE(kvrxStartRuntime(&services));
  EXPECT_TRUE(gGraphicsRegistered);
  kvrxStopRuntime();
  EXPECT_FALSE(gGraphicsRegistered);
  kvrxSetGraphicsClassRegistration(nullptr, nullptr);
}

TEST(KvRxRuntime, ClassesOfAModuleHoldTheirParents) {
  // Registered while a module loads, a class keeps its parent class and the parent's module.
  static KvRxClass* child = nullptr;
  struct ParentModule : KvRxModule {
    void onLoad() override {}
    void onUnload() override {}
  };
  struct ChildModule : KvRxModule {
    void onLoad() override {
      KvRxClassDescription d;
      d.name = KvString(u"ChildOfStreams");
      d.parent = KvMemoryStream::staticClass();
      child = kvrxRegisterClass(d);
    }
    void onUnload() override { kvrxUnregisterClass(child); }
  };
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  KvRxModule* m =
      linker->adoptModule(KvRxStaticModule<ChildModule>::entry(KvString(u"Child")), false);
  EXPECT_EQ(child->owningModule(), m);
  EXPECT_EQ(KvMemoryStream::staticClass()->referenceCount(), 3)
      << "the slot, the class dictionary and the child";
  EXPECT_TRUE(kvrxClassDictionary()->containsKey(KvString(u"childofstreams")));
  EXPECT_TRUE(linker->closeModule(KvString(u"Child")));
  EXPECT_EQ(KvMemoryStream::staticClass()->referenceCount(), 2);
  kvrxStopRuntime();
}

TEST(KvRxRuntime, UnregisteringKeepsAnotherClassOfTheSameNameInOtherCase) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  KvRxClassDescription first, second;
  first.name = KvString(u"MyClass");
  second.name = KvString(u"MYCLASS");
  KvRxClass* a = kvrxRegisterClass(first);
  KvRxClass* b = kvrxRegisterClass(second);
  EXPECT_EQ(kvrxClassDictionary()->lookup(KvString(u"myclass")).get(), b);
  kvrxUnregisterClass(a);
  EXPECT_EQ(kvrxClassDictionary()->lookup(KvString(u"myclass")).get(), b)
      << "the later class stays registered";
  kvrxUnregisterClass(b);
  EXPECT_FALSE(kvrxClassDictionary()->containsKey(KvString(u"myclass")));
  kvrxStopRuntime();
}

// Without a module to look in, and with one that does not load, the error names the class.
TEST(KvRxRuntime, CreatingAnUnknownClassByNameNamesIt) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  for (const KvChar* module : {u"", u"NoSuchModule"}) {
    SCOPED_TRACE(KvString(module).toAnsi());
    try {
      kvrxCreateObjectOfClass(KvString(u"Nope"), KvString(module));
      ADD_FAILURE() << "must raise";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eExtendedError);
      EXPECT_EQ(std::string(e.fullText().toAnsi()), "Nope class was not found");
    }
  }
  kvrxStopRuntime();
}

}  // namespace kvrxruntimetest
