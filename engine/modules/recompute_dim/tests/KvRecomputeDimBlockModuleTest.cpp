// Loading and unloading the recompute module: which extension each dimension class and the
// multileader class answer, what happens to an extension attached before, the module's name
// and the reference it keeps on the module of the dimension classes.
#include <gtest/gtest.h>

#include <set>

#include "KvDbArcDimension.h"
#include "KvDbCoreModule.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDimRecomputePEImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionRecomputePE.h"
#include "KvDbDwgClassMap.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderRecomputePE.h"
#include "KvDbMLeaderRecomputePEImpl.h"
#include "KvRecomputeDimBlockModule.h"
#include "KvRecomputeDimTestSupport.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvrecomputedimblockmoduletest {

namespace {

// An extension that another party attached before the module: it counts the references the
// class takes and gives back.
class RecordingExtension : public KvDbDimensionRecomputePE {
 public:
  void addReference() const override { ++taken; }
  void release() const override { ++released; }
  int32_t referenceCount() const override { return 1 + taken - released; }
  void updateMeasurement(KvDbDimension*) override {}
  void recomputeDimBlock(KvDbDimension*, KvDbDimensionObjectContextData*) override {}
  void formatDimensionText(KvDbDimension*, KvString&, double, const KvString&) override {}
  mutable int taken = 0;
  mutable int released = 0;
};

struct KindRow {
  const char* kind;
  KvRxClass* (*dimensionClass)();
  bool (*answersItsKind)(KvRxObject*);
};

template <class T>
bool is(KvRxObject* o) {
  return dynamic_cast<T*>(o) != nullptr;
}

const KindRow kKinds[] = {
    {"aligned", &KvDbAlignedDimension::staticClass, &is<KvDbAlignedDimRecomputePEImpl>},
    {"rotated", &KvDbRotatedDimension::staticClass, &is<KvDbRotatedDimRecomputePEImpl>},
    {"2-line angular", &KvDb2LineAngularDimension::staticClass,
     &is<KvDb2LineAngularDimRecomputePEImpl>},
    {"3-point angular", &KvDb3PointAngularDimension::staticClass,
     &is<KvDb3PointAngularDimRecomputePEImpl>},
    {"radial", &KvDbRadialDimension::staticClass, &is<KvDbRadialDimRecomputePEImpl>},
    {"diametric", &KvDbDiametricDimension::staticClass, &is<KvDbDiametricDimRecomputePEImpl>},
    {"ordinate", &KvDbOrdinateDimension::staticClass, &is<KvDbOrdinateDimRecomputePEImpl>},
    {"arc length", &KvDbArcDimension::staticClass, &is<KvDbArcDimRecomputePEImpl>},
    {"large radial", &KvDbRadialDimensionLarge::staticClass,
     &is<KvDbRadialDimLargeRecomputePEImpl>},
};

}  // namespace

class RecomputeDimBlockModule : public KvRecomputeDimTest {};

TEST_F(RecomputeDimBlockModule, EveryDimensionClassAnswersTheExtensionOfItsOwnKind) {
  const KvRxClass* pe = KvDbDimensionRecomputePE::staticClass();
  std::set<KvRxObject*> distinct;
  for (const KindRow& row : kKinds) {
    SCOPED_TRACE(row.kind);
    const KvRxObjectPtr extension = row.dimensionClass()->getExtension(pe);
    ASSERT_TRUE(extension);
    EXPECT_TRUE(row.answersItsKind(extension.get()));
    // Objects of static lifetime: references taken on them change nothing, the count reads 1.
    extension->addReference();
    EXPECT_EQ(extension->referenceCount(), 1);
    extension->release();
    distinct.insert(extension.get());
  }
  const KvRxObjectPtr mleader =
      KvDbMLeader::staticClass()->getExtension(KvDbMLeaderRecomputePE::staticClass());
  ASSERT_TRUE(mleader);
  EXPECT_TRUE(is<KvDbMLeaderRecomputePEImpl>(mleader.get()));
  distinct.insert(mleader.get());
  EXPECT_EQ(distinct.size(), 10u);
  // The abstract class carries none of its own: each kind answers only through its class.
  EXPECT_FALSE(kvdbBuiltinClass(86)->getExtension(pe));
}

TEST_F(RecomputeDimBlockModule, LoadingReplacesAnEarlierExtensionAndUnloadingLeavesNone) {
  const KvRxClass* pe = KvDbDimensionRecomputePE::staticClass();
  const KvRxClass* mleaderPe = KvDbMLeaderRecomputePE::staticClass();
  KvRxClass* rotated = KvDbRotatedDimension::staticClass();
  RecordingExtension earlier;
  (void)rotated->addExtension(pe, &earlier);
  ASSERT_EQ(rotated->getExtension(pe).get(), &earlier);

  KvRxModule* owner = kvdbBuiltinClass(86)->owningModule();
  ASSERT_NE(owner, nullptr);
  const int32_t ownerReferences = owner->referenceCount();

  KvRxModule* module = createRecomputeDimBlockModule(KvString(u"RecomputeDimBlock"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(std::string(module->loadName().toAnsi()), "RecomputeDimBlock");
  // The dynamic linker takes the module's references; a new module holds none.
  EXPECT_EQ(module->referenceCount(), 0);
  module->onLoad();
  EXPECT_EQ(owner->referenceCount(), ownerReferences + 1);
  // The earlier object is replaced and every reference the class took on it is given back.
  EXPECT_TRUE(is<KvDbRotatedDimRecomputePEImpl>(rotated->getExtension(pe).get()));
  EXPECT_EQ(earlier.taken, earlier.released);

  module->onUnload();
  EXPECT_EQ(owner->referenceCount(), ownerReferences);
  for (const KindRow& row : kKinds)
    EXPECT_FALSE(row.dimensionClass()->getExtension(pe)) << row.kind;
  EXPECT_FALSE(KvDbMLeader::staticClass()->getExtension(mleaderPe));

  // Back to what the drawing's module attached, for the rest of the run.
  module->onLoad();
  module->destroyModule();
  EXPECT_EQ(owner->referenceCount(), ownerReferences);
  EXPECT_TRUE(is<KvDbRotatedDimRecomputePEImpl>(rotated->getExtension(pe).get()));
}

// A runtime with the database core alone: the dimension classes are not registered.
class RecomputeDimBlockModuleAlone : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
  }
  void TearDown() override {
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices services;
};

TEST_F(RecomputeDimBlockModuleAlone, LoadingWithoutTheDimensionClassesFailsAndAttachesNothing) {
  ASSERT_EQ(kvdbBuiltinClass(86), nullptr);
  KvRxModule* module = createRecomputeDimBlockModule(KvString(u"RecomputeDimBlock"));
  KvResult code = eOk;
  try {
    module->onLoad();
  } catch (const KvError& e) {
    code = e.resultCode();
  }
  EXPECT_EQ(code, eNotInitializedYet);
  // Nothing was attached, so there is nothing to take off either.
  code = eOk;
  try {
    module->onUnload();
  } catch (const KvError& e) {
    code = e.resultCode();
  }
  EXPECT_EQ(code, eNotInitializedYet);
  module->destroyModule();
}

}  // namespace kvrecomputedimblockmoduletest
