// The objects library's layout and filing fixtures with the entity classes that layouts hold
// (the paper-space viewport, the OLE frames) registered as the entities module registers them,
// while a quiet stand-in takes the entities module's place. The OLE item handler classes, which the
// root module registers where it runs, are registered in its place, since frames make their
// items through them.
#ifndef KV_DB_LAYOUT_ENTITIES_TEST_SUPPORT_H
#define KV_DB_LAYOUT_ENTITIES_TEST_SUPPORT_H

#include <utility>

#include "../../objects/tests/KvDbLayoutTestSupport.h"
#include "../../objects/tests/KvDbObjectsFilingTest.h"
#include "KvDbLayoutEntityClasses.h"
#include "KvOleItemHandler.h"
#include "KvRxModuleSteps.h"

inline void kvRegisterLayoutEntityClasses(KvRxModuleSteps& steps) {
  static constexpr KvRxClassRegistration kItemClasses[] = {
      kvrxRegistrationOf<KvOleItemHandler>(),
      kvrxRegistrationOf<KvOleItemHandlerBase>(),
  };
  if (!KvOleItemHandler::staticClass()) steps.registerClasses(kItemClasses);
  steps.registerClasses(kvdbLayoutEntityClasses());
}

class KvDbLayoutEntitiesTest : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    if (!HasFatalFailure()) kvRegisterLayoutEntityClasses(layoutEntities_);
  }
  void TearDown() override {
    // The drawing's viewports go before their classes.
    database = nullptr;
    std::exchange(layoutEntities_, {}).unwind();
    KvDbLayoutTest::TearDown();
  }

 private:
  KvRxModuleSteps layoutEntities_;
};

class KvDbLayoutEntitiesFilingTest : public KvDbObjectsFilingTest {
 protected:
  void SetUp() override {
    KvDbObjectsFilingTest::SetUp();
    if (!HasFatalFailure()) kvRegisterLayoutEntityClasses(layoutEntities_);
  }
  void TearDown() override {
    drawing.reset();
    database = nullptr;
    loadedInto.clear();
    std::exchange(layoutEntities_, {}).unwind();
    KvDbObjectsFilingTest::TearDown();
  }

 private:
  KvRxModuleSteps layoutEntities_;
};

#endif  // KV_DB_LAYOUT_ENTITIES_TEST_SUPPORT_H
