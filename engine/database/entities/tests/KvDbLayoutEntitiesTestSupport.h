// The objects library's layout and filing fixtures with the entity classes that layouts hold
// (the paper-space viewport, the OLE frames) registered as the entities module registers them,
// while a quiet stand-in takes the entities module's place.
#pragma once

#include <utility>

#include "../../objects/tests/KvDbLayoutTestSupport.h"
#include "../../objects/tests/KvDbObjectsFilingTest.h"
#include "KvDbLayoutEntityClasses.h"
#include "KvRxModuleSteps.h"

class KvDbLayoutEntitiesTest : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    if (!HasFatalFailure()) layoutEntities_.registerClasses(kvdbLayoutEntityClasses());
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
    if (!HasFatalFailure()) layoutEntities_.registerClasses(kvdbLayoutEntityClasses());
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
