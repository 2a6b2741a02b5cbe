// The layout views ask a render module loaded as "VZ_Ave" for the drawing's render-environment
// objects: they get an iterator over what a KvAveModule lists, and nothing from a module that
// lists nothing, from a module of another kind or when there is no such module.
#include <gtest/gtest.h>

#include <vector>

#include "KvAveModule.h"
#include "KvDbLayoutViewsSetup.h"
#include "KvFakeSystemServices.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvavemoduletest {

namespace {

// What the test module lists, set by each case.
std::vector<KvRxObjectPtr> gListed;

class ListingModule : public KvAveModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void renderEnvironmentObjects(KvDbDatabase*, KvArray<KvRxObjectPtr>& objects) override {
    for (const KvRxObjectPtr& o : gListed)
      objects.pushBack(o);
  }
};

class OtherModule : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

constexpr KvRxStaticModuleRecord kAve[] = {
    {kvAveModuleName, KvRxStaticModule<ListingModule>::entry}, {nullptr, nullptr}};
constexpr KvRxStaticModuleRecord kOther[] = {
    {kvAveModuleName, KvRxStaticModule<OtherModule>::entry}, {nullptr, nullptr}};
constexpr KvRxStaticModuleRecord kNone[] = {{nullptr, nullptr}};

class Marker : public KvRxObject {};

KvRxObjectPtr newMarker() { return KvRxObjectPtr(new KvRxObjectImpl<Marker>(), kvAdopt); }

}  // namespace

TEST(AveModule, TheLayoutViewsGetWhatARenderModuleListsAndNothingElse) {
  const KvRxObjectPtr a = newMarker();
  const KvRxObjectPtr b = newMarker();
  const struct {
    const char* what;
    const KvRxStaticModuleRecord* modules;
    std::vector<KvRxObjectPtr> listed;
    bool iterator;
  } cases[] = {
      {"a render module listing two", kAve, {a, b}, true},
      {"a render module listing none", kAve, {}, false},
      {"a module of another kind", kOther, {a}, false},
      {"no module", kNone, {a}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvFakeSystemServices services;
    kvrxSetStaticModuleTable(c.modules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    gListed = c.listed;
    const KvRxObjectPtr found = kvdbRenderEnvironmentIterator(nullptr);
    const KvSmartPtr<KvRxIterator> it = KvRxIterator::query(found.get());
    EXPECT_EQ(bool(found), c.iterator);
    if (c.iterator) {
      ASSERT_TRUE(it);
      std::vector<KvRxObject*> walked;
      for (; !it->finished(); it->advance())
        walked.push_back(it->currentObject().get());
      EXPECT_EQ(walked, (std::vector<KvRxObject*>{a.get(), b.get()}));
      EXPECT_FALSE(it->advance());
      EXPECT_FALSE(it->currentObject()) << "past the end there is no object";
    }
    gListed.clear();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
}

}  // namespace kvavemoduletest
