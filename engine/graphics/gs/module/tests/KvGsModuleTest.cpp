#include "KvGsModule.h"
#include "KvGsTraitsClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvGiModuleClasses.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsTransientManagerImpl.h"
#include "KvGsCacheRedirection.h"
#include "KvGsFiler.h"
#include "KvGsNestedMetafile.h"
#include "KvGsNode.h"
#include "KvGsServiceClasses.h"
#include "KvGsViewImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvThreadPool.h"

namespace kvgsmoduletest {

namespace {

const KvRxStaticModuleRecord kGsTestModules[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                 {kKvGsModuleName, &kvgsCreateGsModuleObject},
                                                 {nullptr, nullptr}};

// The classes the module registers itself, in the order of its load: the node, property, view
// and extents classes, then (after the traits classes of their own library) the backgrounds,
// culling volumes, render properties and nested metafile; then the cache classes, then the
// filer's database hash and the update manager.
const std::vector<std::string> kGsExpectedOrder = {
    "KvGsNode", "KvGsContainerNode", "KvGsEntityNode", "KvGsBlockReferenceNode",
    "KvGsMInsertBlockNode", "KvGsBlockNode", "KvGsLayerNode", "KvGsLightNode", "KvGsMaterialNode",
    "KvGsMaterialCache", "KvGsProperties", "KvGsBackgroundProperties", "KvGsVisualStyleProperties",
    "KvGsViewportProperties", "KvGsBaseModule", "KvGsBaseVectorizeDevice", "KvGsViewImpl",
    "KvGsExtAccum",
    // traits classes 19 to 31 come here
    "KvGsBackground", "KvGsSolidBackgroundImpl", "KvGsGradientBackgroundImpl",
    "KvGsImageBackgroundImpl", "KvGsGroundPlaneBackgroundImpl", "KvGsSkyBackgroundImpl",
    "KvGsIBLBackgroundImpl", "KvGsCullingVolume", "KvGsOrthoCullingVolume",
    "KvGsFrustumCullingVolume",
    // render traits classes 42 to 45 come here
    "KvGsRenderEnvironmentProperties", "KvGsRenderSettingsProperties", "KvGsNestedMetafile",
    "KvGsModelRedirectionHandler", "KvGsCacheRedirectionNode", "KvGsCacheRedirectionManager",
    "KvGsFiler", "KvGsFilerCreatorPE", "KvGsFilerDbHashPE", "KvGsUpdateManager"};
constexpr size_t kGsClassesBeforeTraits = 18;
constexpr size_t kGsClassesBeforeRenderTraits = 28;

bool gsClassRegistered(const std::string& name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  return classes &&
         classes->containsKey(KvString(std::u16string(name.begin(), name.end()).c_str()));
}

std::vector<std::string> gsRegisteredModuleClasses() {
  std::vector<std::string> found;
  for (const std::string& name : kGsExpectedOrder)
    if (gsClassRegistered(name)) found.push_back(name);
  return found;
}

// A recording stand-in for the traits library: per group it notes which of the module's classes
// are registered when it is called and registers one class of its own; the view group can fail
// after that.
struct GsTraitsRecorder {
  static inline std::vector<std::string> seenAtRegistration;
  static inline std::vector<std::string> seenAtRenderRegistration;
  static inline int registrations = 0;
  static inline int removals = 0;
  static inline bool failAfterFirstClass = false;
  static inline KvRxClass* slot = nullptr;
  static inline KvRxClass* renderSlot = nullptr;

  static void reset() {
    seenAtRegistration.clear();
    seenAtRenderRegistration.clear();
    registrations = removals = 0;
    failAfterFirstClass = false;
  }
  static void registerClasses(KvGsTraitsClassGroup group) {
    ++registrations;
    const bool render = group == KvGsTraitsClassGroup::kRender;
    (render ? seenAtRenderRegistration : seenAtRegistration) = gsRegisteredModuleClasses();
    KvRxClassDescription d;
    d.name = KvString(render ? u"KvGiRenderSettingsTraitsImpl" : u"KvGiPointLightTraitsImpl");
    d.parent = KvRxObject::staticClass();
    kvrxRegisterClassInto(render ? renderSlot : slot, d);
    if (failAfterFirstClass && !render) throw KvError(eExtendedError);
  }
  static void unregisterClasses(KvGsTraitsClassGroup group) {
    ++removals;
    KvRxClass*& c = group == KvGsTraitsClassGroup::kRender ? renderSlot : slot;
    if (c) kvrxUnregisterClassFrom(c);
  }
};

class KvGsModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kGsTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    GsTraitsRecorder::reset();
    kvgsSetTraitsClassRegistration(&GsTraitsRecorder::registerClasses,
                                   &GsTraitsRecorder::unregisterClasses);
  }
  void TearDown() override {
    while (kvgsGsModule())
      kvgsReleaseGsModule();
    kvgsSetTraitsClassRegistration(kvgsRegisterTraitsClasses, kvgsUnregisterTraitsClasses);
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  void restartRuntime() {
    kvrxStopRuntime();
    ASSERT_TRUE(kvrxStartRuntime(&system_));
  }
  static bool linkerHasGsModule() {
    return bool(kvrxDynamicLinker()->findModule(KvString(kKvGsModuleName)));
  }
  // What a load leaves behind when it failed or was undone: nothing of the module but what the
  // test registered itself.
  static void expectNothingLeftBut(const std::vector<std::string>& keptByTest) {
    EXPECT_EQ(gsRegisteredModuleClasses(), keptByTest);
    EXPECT_EQ(kvgsGsModule(), nullptr);
    EXPECT_FALSE(linkerHasGsModule());
    EXPECT_EQ(kvgiModule(), nullptr) << "the graphics interface module is given back";
    EXPECT_EQ(redirectionManager(), nullptr);
    EXPECT_EQ(kvgsSharedMetafileMap(), nullptr);
    EXPECT_FALSE(kvgsDbBridge()[0].resolved);
    EXPECT_FALSE(gsClassRegistered("KvGiPointLightTraitsImpl"));
    EXPECT_FALSE(gsClassRegistered("KvGiRenderSettingsTraitsImpl"));
  }

  KvFakeSystemServices system_;
};

TEST_F(KvGsModuleTest, RegistersItsClassesInLoadOrderWithTheTraitsAfterTheViewClasses) {
  ASSERT_EQ(kvgsModuleClassCount(), int32_t(kGsExpectedOrder.size()));
  for (int32_t i = 0; i < kvgsModuleClassCount(); ++i)
    EXPECT_EQ(KvString(kvgsModuleClassName(i)).toAnsi(), kGsExpectedOrder[size_t(i)]) << i;
  EXPECT_EQ(kvgsModuleClassName(kvgsModuleClassCount()), nullptr);

  kvgsAcquireGsModule();
  ASSERT_NE(kvgsGsModule(), nullptr);
  EXPECT_EQ(gsRegisteredModuleClasses(), kGsExpectedOrder);
  ASSERT_EQ(GsTraitsRecorder::registrations, 2) << "the view group and the render group";
  const std::vector<std::string> before(kGsExpectedOrder.begin(),
                                        kGsExpectedOrder.begin() + kGsClassesBeforeTraits);
  EXPECT_EQ(GsTraitsRecorder::seenAtRegistration, before);
  const std::vector<std::string> beforeRender(
      kGsExpectedOrder.begin(), kGsExpectedOrder.begin() + kGsClassesBeforeRenderTraits);
  ASSERT_EQ(beforeRender.back(), "KvGsFrustumCullingVolume");
  EXPECT_EQ(GsTraitsRecorder::seenAtRenderRegistration, beforeRender);
  EXPECT_TRUE(gsClassRegistered("KvGiPointLightTraitsImpl"));
  EXPECT_TRUE(gsClassRegistered("KvGiRenderSettingsTraitsImpl"));
  EXPECT_NE(kvgiModule(), nullptr) << "the load acquires the graphics interface module";
}

TEST_F(KvGsModuleTest, ClassesKnowTheirParentsAndOnlyCreatableOnesMakeInstances) {
  kvgsAcquireGsModule();
  struct Row {
    KvRxClass* cls;
    KvRxClass* parent;
    bool creatable;
  };
  const Row rows[] = {
      {KvGsNode::staticClass(), KvGsCache::staticClass(), false},
      {KvGsMInsertBlockNode::staticClass(), KvGsBlockReferenceNode::staticClass(), false},
      {KvGsLightNode::staticClass(), KvGsEntityNode::staticClass(), false},
      {KvGsMaterialCache::staticClass(), KvRxObject::staticClass(), true},
      {KvGsBaseModule::staticClass(), KvGsModule::staticClass(), false},
      {KvGsBaseVectorizeDevice::staticClass(), KvGsDevice::staticClass(), false},
      {KvGsViewImpl::staticClass(), KvGsView::staticClass(), true},
      {KvGsExtAccum::staticClass(), KvGiExtAccum::staticClass(), true},
      {KvGsNestedMetafile::staticClass(), KvRxObject::staticClass(), true},
      {KvGsCacheRedirectionManager::staticClass(), KvRxObject::staticClass(), true},
      {KvGsModelRedirectionHandler::staticClass(), KvGsModel::staticClass(), false},
      {KvGsProperties::staticClass(), KvRxObject::staticClass(), false},
      {KvGsViewportProperties::staticClass(), KvGsProperties::staticClass(), true},
      {KvGsVisualStyleProperties::staticClass(), KvGsProperties::staticClass(), true},
      {KvGsRenderEnvironmentProperties::staticClass(), KvGsProperties::staticClass(), true},
      {KvGsRenderSettingsProperties::staticClass(), KvGsProperties::staticClass(), true},
  };
  for (const Row& row : rows) {
    ASSERT_NE(row.cls, nullptr);
    SCOPED_TRACE(row.cls->className().toAnsi());
    EXPECT_EQ(row.cls->parentClass(), row.parent);
    if (row.creatable) {
      const KvRxObjectPtr made = row.cls->newInstance();
      ASSERT_TRUE(made);
      EXPECT_EQ(made->dynamicClass(), row.cls);
      EXPECT_EQ(made->referenceCount(), 1);
    } else {
      try {
        (void)row.cls->newInstance();
        ADD_FAILURE() << "an abstract class made an instance";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eNotApplicable);
      }
    }
  }
}

TEST_F(KvGsModuleTest, ReleaseWithoutAcquireRaisesNotInitialized) {
  try {
    kvgsReleaseGsModule();
    FAIL() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  EXPECT_FALSE(linkerHasGsModule());
}

TEST_F(KvGsModuleTest, StaysLoadedUntilTheLastReleaseThenUndoesEverything) {
  kvgsAcquireGsModule();
  kvgsAcquireGsModule();
  KvGsModuleObject* module = kvgsGsModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->loadName(), KvString(kKvGsModuleName));
  EXPECT_EQ(module->dynamicClass(), KvRxModule::staticClass());
  ASSERT_NE(redirectionManager(), nullptr);
  EXPECT_EQ(redirectionManager()->userCount(), 1) << "one load, however many acquires";
  EXPECT_NE(kvgsSharedMetafileMap(), nullptr);

  // Held so that the extension tables can still be asked after the classes are unregistered.
  const KvSmartPtr<KvRxClass> creatorClass(KvGsFilerCreatorPE::staticClass());
  const KvSmartPtr<KvRxClass> vectorizeDevice(KvGsBaseVectorizeDevice::staticClass());
  EXPECT_EQ(KvGsDevice::staticClass()->getExtension(creatorClass.get()).get(),
            kvgsModuleFilerCreator());
  EXPECT_EQ(vectorizeDevice->getExtension(KvGiTransientManagerPE::staticClass()).get(),
            kvgsModuleTransientManagerPE());

  kvgsReleaseGsModule();
  EXPECT_EQ(kvgsGsModule(), module);
  EXPECT_TRUE(linkerHasGsModule());
  EXPECT_EQ(gsRegisteredModuleClasses(), kGsExpectedOrder);

  kvgsReleaseGsModule();
  expectNothingLeftBut({});
  EXPECT_EQ(GsTraitsRecorder::removals, 2) << "each group removed once";
  EXPECT_FALSE(KvGsDevice::staticClass()->getExtension(creatorClass.get()));
  EXPECT_FALSE(vectorizeDevice->getExtension(KvGiTransientManagerPE::staticClass()));

  // A second round starts from nothing.
  kvgsAcquireGsModule();
  EXPECT_EQ(gsRegisteredModuleClasses(), kGsExpectedOrder);
  EXPECT_EQ(redirectionManager()->userCount(), 1);
}

TEST_F(KvGsModuleTest, UnloadPassesOverAClassThatIsNoLongerRegistered) {
  kvgsAcquireGsModule();
  KvGsMaterialCache::unregisterClass();
  EXPECT_NO_THROW(kvgsReleaseGsModule());
  expectNothingLeftBut({});
}

// A load failing at any of its stages leaves nothing registered, and the next load succeeds.
TEST_F(KvGsModuleTest, ALoadFailingMidwayLeavesNothingRegistered) {
  struct Case {
    const char* clash;  // a class the test registers first
    void (*registerFirst)();
    void (*unregisterFirst)();
  };
  const Case cases[] = {
      {"KvGsNode", &KvGsNode::registerClass, &KvGsNode::unregisterClass},
      {"KvGsLightNode", &KvGsLightNode::registerClass, &KvGsLightNode::unregisterClass},
      // Right after the render group of the traits classes.
      {"KvGsRenderEnvironmentProperties", &KvGsRenderEnvironmentProperties::registerClass,
       &KvGsRenderEnvironmentProperties::unregisterClass},
      {"KvGsNestedMetafile", &KvGsNestedMetafile::registerClass,
       &KvGsNestedMetafile::unregisterClass},
      {"KvGsFilerCreatorPE", &KvGsFilerCreatorPE::registerClass,
       &KvGsFilerCreatorPE::unregisterClass},
      {"KvGsUpdateManager", &KvGsUpdateManager::registerClass, &KvGsUpdateManager::unregisterClass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clash);
    c.registerFirst();
    try {
      kvgsAcquireGsModule();
      ADD_FAILURE() << "the load went through";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eExtendedError);
    }
    expectNothingLeftBut({c.clash});
    c.unregisterFirst();
    // The linker keeps a failed name as tried; a module object of its own loads cleanly.
    KvRxModule* again = kvgsCreateGsModuleObject(KvString(kKvGsModuleName));
    again->onLoad();
    EXPECT_EQ(gsRegisteredModuleClasses(), kGsExpectedOrder);
    again->onUnload();
    again->destroyModule();
    expectNothingLeftBut({});
    restartRuntime();
  }
}

TEST_F(KvGsModuleTest, ATraitsRegistrationFailingPartWayIsUndoneWithTheRest) {
  GsTraitsRecorder::failAfterFirstClass = true;
  EXPECT_THROW(kvgsAcquireGsModule(), KvError);
  EXPECT_GE(GsTraitsRecorder::removals, 1);
  expectNothingLeftBut({});
}

// The database's protocol-extension classes as a database module would register them, and an
// object whose parent class carries the extensions.
struct GsBridgeFixture {
  std::vector<KvRxClass*> classes;
  KvRxClass* baseClass = nullptr;
  KvRxClass* leafClass = nullptr;

  KvRxClass* add(const char16_t* name, KvRxClass* parent) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = parent;
    KvRxClass* c = kvrxRegisterClass(d);
    classes.push_back(c);
    return c;
  }
  ~GsBridgeFixture() {
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
      kvrxUnregisterClass(*it);
  }
};

struct GsBridgeObject : KvStaticRxObject<KvRxObject> {
  KvRxClass* cls = nullptr;
  KvRxClass* dynamicClass() const override { return cls; }
};

TEST_F(KvGsModuleTest, WithoutADatabaseModuleTheBridgeStaysUnresolved) {
  GsBridgeFixture f;
  f.baseClass = f.add(u"KvGsTestDrawableBase", KvRxObject::staticClass());
  GsBridgeObject object;
  object.cls = f.baseClass;

  kvgsAcquireGsModule();
  for (int32_t i = 0; i < kvgsDbBridgeSize; ++i) {
    EXPECT_FALSE(kvgsDbBridge()[i].resolved) << i;
    EXPECT_FALSE(kvgsDbBridge()[i].classObject) << i;
  }
  EXPECT_FALSE(kvgsDatabasePE(&object));
  EXPECT_FALSE(kvgsLayoutPE(&object));
  EXPECT_EQ(kvgsVisualStylePEClass(), nullptr);
  EXPECT_EQ(kvgsThreadPoolService(), nullptr) << "no ThreadPool module, no error";
}

TEST_F(KvGsModuleTest, KeepsTheThreadPoolServiceWhenTheHostOffersOne) {
  const KvRxStaticModuleRecord withPool[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                             {kKvGsModuleName, &kvgsCreateGsModuleObject},
                                             {kvrxThreadPoolModuleName, &kvrxThreadPoolModuleEntry},
                                             {nullptr, nullptr}};
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(withPool);
  ASSERT_TRUE(kvrxStartRuntime(&system_));
  kvgsAcquireGsModule();
  KvRxThreadPoolService* pool = kvgsThreadPoolService();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool, kvrxDynamicLinker()->findModule(KvString(kvrxThreadPoolModuleName)).get());
  // What the multithreaded services take from the pool goes with the unload.
  const KvSmartPtr<KvRxPoolEvent> taken[2] = {pool->newEvent(), pool->newEvent()};
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(taken[i]);
    kvgsThreadPoolObject(i) = KvRxObjectPtr(taken[i].get());
    EXPECT_EQ(taken[i]->referenceCount(), 2);
  }
  EXPECT_THROW(kvgsThreadPoolObject(2), KvError);
  kvgsReleaseGsModule();
  EXPECT_EQ(kvgsThreadPoolService(), nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(taken[i]->referenceCount(), 1);
    EXPECT_FALSE(kvgsThreadPoolObject(i));
  }
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(kGsTestModules);
  ASSERT_TRUE(kvrxStartRuntime(&system_));
}

TEST_F(KvGsModuleTest, ResolvesTheBridgeByNameAndFindsExtensionsThroughAParent) {
  GsBridgeFixture f;
  KvRxClass* databasePE = f.add(u"KvDbBaseDatabasePE", KvRxObject::staticClass());
  KvRxClass* blockRefPE = f.add(u"KvDbBaseBlockRefPE", KvRxObject::staticClass());
  KvRxClass* sortEntsPE = f.add(u"KvDbBaseSortEntsPE", KvRxObject::staticClass());
  f.baseClass = f.add(u"KvGsTestDrawableBase", KvRxObject::staticClass());
  f.leafClass = f.add(u"KvGsTestDrawableLeaf", f.baseClass);
  KvStaticRxObject<GsBridgeObject> databaseExtension;
  KvStaticRxObject<GsBridgeObject> leafBlockRefExtension;
  f.baseClass->addExtension(databasePE, &databaseExtension);
  f.leafClass->addExtension(blockRefPE, &leafBlockRefExtension);

  GsBridgeObject leaf;
  leaf.cls = f.leafClass;
  GsBridgeObject base;
  base.cls = f.baseClass;

  // Without the module nothing is resolved yet.
  EXPECT_FALSE(kvgsDatabasePE(&leaf));

  kvgsAcquireGsModule();
  const KvGsDbBridgeEntry* bridge = kvgsDbBridge();
  EXPECT_TRUE(bridge[0].resolved);
  EXPECT_EQ(bridge[0].classObject.get(), databasePE);
  EXPECT_TRUE(bridge[7].resolved);
  EXPECT_TRUE(bridge[8].resolved);
  EXPECT_FALSE(bridge[4].resolved) << "a name the dictionary does not hold";
  EXPECT_EQ(kvgsSortEntsPEClass(), sortEntsPE);

  EXPECT_EQ(kvgsDatabasePE(&leaf).get(), &databaseExtension) << "found on the parent class";
  EXPECT_EQ(kvgsDatabasePE(&base).get(), &databaseExtension);
  EXPECT_EQ(kvgsBlockRefPE(&leaf).get(), &leafBlockRefExtension);
  EXPECT_FALSE(kvgsBlockRefPE(&base)) << "an extension of a child is no extension of its parent";
  EXPECT_FALSE(kvgsDatabasePE(nullptr));
  EXPECT_FALSE(kvgsLayoutPE(&leaf));

  EXPECT_EQ(kvgsFindExtension(&leaf, databasePE).get(), &databaseExtension);
  EXPECT_FALSE(kvgsFindExtension(&leaf, nullptr));
  EXPECT_FALSE(kvgsFindExtension(&leaf, sortEntsPE));

  kvgsReleaseGsModule();
  EXPECT_FALSE(bridge[0].resolved);
  EXPECT_FALSE(bridge[0].classObject);
  EXPECT_FALSE(kvgsDatabasePE(&leaf));
  f.baseClass->removeExtension(databasePE);
  f.leafClass->removeExtension(blockRefPE);
}

TEST_F(KvGsModuleTest, ABridgeNameHoldingNoClassFailsTheLoadAndUndoesIt) {
  GsBridgeObject notAClass;
  notAClass.cls = KvRxObject::staticClass();
  kvrxClassDictionary()->store(KvString(u"KvDbBaseLayoutPE"), &notAClass);
  try {
    kvgsAcquireGsModule();
    ADD_FAILURE() << "the load went through";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  kvrxClassDictionary()->removeByKey(KvString(u"KvDbBaseLayoutPE"));
  expectNothingLeftBut({});
}

// A vectorization module pulls the graphics system in with its own load.
class GsTestDevice : public KvGsBaseVectorizeDevice {};

class GsTestVectorizationModule : public KvGsBaseModule {
 public:
  KvString loadName() const override { return KvString(u"GsTestVectorizer.vxv"); }
  void destroyModule() override {}
  void addReference() const override { ++references; }
  void release() const override { --references; }
  int32_t referenceCount() const override { return references; }
  mutable int32_t references = 0;
  int32_t screenDevicesMade = 0;

 protected:
  KvSmartPtr<KvGsBaseVectorizeDevice> createScreenDeviceImpl() override {
    ++screenDevicesMade;
    return KvRxObjectImpl<GsTestDevice>::createObject();
  }
};

TEST_F(KvGsModuleTest, AVectorizationModuleAcquiresTheGraphicsSystemModule) {
  GsTestVectorizationModule vectorizer;
  vectorizer.onLoad();
  EXPECT_NE(kvgsGsModule(), nullptr);
  EXPECT_TRUE(linkerHasGsModule());
  vectorizer.onUnload();
  expectNothingLeftBut({});
}

TEST_F(KvGsModuleTest, DevicesOfAVectorizationModuleHoldTheModule) {
  GsTestVectorizationModule vectorizer;
  {
    const KvSmartPtr<KvGsDevice> device = vectorizer.createDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(vectorizer.screenDevicesMade, 1);
    auto* made = dynamic_cast<KvGsBaseVectorizeDevice*>(device.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->module(), &vectorizer);
    EXPECT_EQ(made->moduleName(), KvString(u"GsTestVectorizer.vxv"));
    EXPECT_EQ(vectorizer.references, 1) << "the device holds the module";
    EXPECT_FALSE(vectorizer.createBitmapDevice()) << "no bitmap device by default";
  }
  EXPECT_EQ(vectorizer.references, 0);
}

TEST_F(KvGsModuleTest, DevicesMadeWhileLoadedOwnATransientManager) {
  kvgsAcquireGsModule();
  const KvSmartPtr<KvGsBaseVectorizeDevice> device = KvRxObjectImpl<GsTestDevice>::createObject();
  auto* manager = dynamic_cast<KvGsTransientManagerImpl*>(device->transientManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->referenceCount(), 1) << "the device alone holds it";
  const KvSmartPtr<KvRxObject> extension =
      KvGsBaseVectorizeDevice::staticClass()->getExtension(KvGiTransientManagerPE::staticClass());
  auto* pe = dynamic_cast<KvGiTransientManagerPE*>(extension.get());
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->transientManagerOf(device.get()), manager);
  kvgsReleaseGsModule();
  const KvSmartPtr<KvGsBaseVectorizeDevice> later = KvRxObjectImpl<GsTestDevice>::createObject();
  EXPECT_EQ(later->transientManager(), nullptr) << "no module, no manager";
  EXPECT_EQ(device->transientManager(), manager) << "a device keeps the one it was made with";
}

TEST_F(KvGsModuleTest, MakesANodeOfEveryKindByItsCode) {
  kvgsAcquireGsModule();
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  struct Row {
    int32_t code;
    KvRxClass* cls;
  };
  const Row rows[] = {
      {0, KvGsBlockNode::staticClass()},          {1, KvGsContainerNode::staticClass()},
      {2, KvGsLayerNode::staticClass()},          {3, KvGsEntityNode::staticClass()},
      {4, KvGsMaterialNode::staticClass()},       {6, KvGsLightNode::staticClass()},
      {7, KvGsBlockReferenceNode::staticClass()}, {8, KvGsMInsertBlockNode::staticClass()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    for (bool holdsId : {false, true}) {
      const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(row.code, nullptr, holdsId);
      ASSERT_TRUE(node);
      EXPECT_EQ(node->dynamicClass(), row.cls);
      EXPECT_TRUE(node->isKindOf(KvGsNode::staticClass()));
      EXPECT_TRUE(node->isKindOf(KvGsCache::staticClass()));
      EXPECT_EQ(node->nodeType(), row.code);
      EXPECT_EQ(node->owningModel(), model.get());
      EXPECT_EQ(node->flags() & KvGsNode::kHoldsId, holdsId ? KvGsNode::kHoldsId : 0u);
      KvGeExtents3d extents;
      EXPECT_FALSE(node->cachedExtents(extents)) << "a new node has no extents";
    }
  }
  EXPECT_TRUE(model->createNodeOfKind(8, nullptr, false)->isKindOf(KvGsEntityNode::staticClass()));
  for (int32_t bad : {5, 9, -1, 1000}) {
    SCOPED_TRACE(bad);
    try {
      (void)model->createNodeOfKind(bad, nullptr, false);
      ADD_FAILURE() << "a node was made";
    } catch (const KvError& e) {
      EXPECT_NE(std::string(e.fullText().toAnsi()).find("unexpected gs node type"),
                std::string::npos);
    }
  }
}

}  // namespace

}  // namespace kvgsmoduletest
