// The object-context extension classes as runtime classes of their own: each concrete one is
// made through its registered class, and none is made while its class is not registered.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbMLeaderAnnotative.h"
#include "KvDbObjectContextClassPEs.h"
#include "KvDbObjectContextPE.h"
#include "KvError.h"

namespace kvdbobjectcontextextensionstest {

namespace {

struct ExtensionCase {
  const char* name;
  std::function<KvRxObjectPtr()> create;
  KvRxClass* (*own)();
  KvRxClass* (*parent)();
};

std::vector<ExtensionCase> extensionCases() {
  using Interface = KvDbObjectContextInterface;
  using Shared = KvDbObjectContextPE;
  using Dim = KvDbObjectContextDimPE;
#define KV_CASE(Name, Parent)                                                              \
  {                                                                                        \
#Name, [] { return KvRxObjectPtr(Name::createInstance().get()); }, &Name::staticClass, \
                                                                    &Parent::staticClass   \
  }
  return {
      KV_CASE(KvDbObjectContextDefaultPE, Interface),
      KV_CASE(KvDbObjectContextHatchPE, Shared),
      KV_CASE(KvDbObjectContextMTextPE, Shared),
      KV_CASE(KvDbObjectContextTextPE, Shared),
      KV_CASE(KvDbObjectContextAttributePE, KvDbObjectContextTextPE),
      KV_CASE(KvDbObjectContextBlkRefPE, Shared),
      KV_CASE(KvDbObjectContextAlDimPE, Dim),
      KV_CASE(KvDbObjectContextAngDimPE, Dim),
      KV_CASE(KvDbObjectContextDmDimPE, Dim),
      KV_CASE(KvDbObjectContextOrdDimPE, Dim),
      KV_CASE(KvDbObjectContextRaDimPE, Dim),
      KV_CASE(KvDbObjectContextRaDimLrgPE, KvDbObjectContextRaDimPE),
      KV_CASE(KvDbObjectContextLeaderPE, Shared),
      KV_CASE(KvDbObjectContextMLeaderPE, Shared),
      KV_CASE(KvDbObjectContextFcfPE, Shared),
  };
#undef KV_CASE
}

class ObjectContextExtensions : public KvDbEntitiesTest {};

TEST_F(ObjectContextExtensions, EveryConcreteExtensionIsMadeThroughItsRegisteredClass) {
  for (const ExtensionCase& c : extensionCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.own(), nullptr);
    const KvRxObjectPtr made = c.create();
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(made->dynamicClass(), c.own());
    EXPECT_EQ(c.own()->parentClass(), c.parent());
    EXPECT_EQ(c.own()->className(), KvString(std::u16string(c.name, c.name + std::strlen(c.name))));
    EXPECT_TRUE(made->isKindOf(KvDbObjectContextInterface::staticClass()));
  }
  // The default extension made anew answers as the attached one does.
  const KvSmartPtr<KvDbObjectContextDefaultPE> fallback =
      KvDbObjectContextDefaultPE::createInstance();
  EXPECT_FALSE(fallback->isCollectionSupported(nullptr, KvString(u"ACDB_ANNOTATIONSCALES")));
  EXPECT_EQ(fallback->attachContext(nullptr, nullptr), eNotApplicable);
  EXPECT_EQ(fallback->detachContext(nullptr, nullptr), eNotApplicable);
}

// Outside a running runtime no extension class is registered.
TEST(ObjectContextExtensionsUnregistered, NoExtensionIsMadeWithoutItsClass) {
  for (const ExtensionCase& c : extensionCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.own(), nullptr);
    KvResult raised = eOk;
    try {
      c.create();
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, eNotInitializedYet);
  }
}

}  // namespace

}  // namespace kvdbobjectcontextextensionstest
