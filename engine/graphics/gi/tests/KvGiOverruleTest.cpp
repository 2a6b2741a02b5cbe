#include <gtest/gtest.h>

#include "KvGiClasses.h"
#include "KvGiDrawable.h"
#include "KvGiOverrule.h"
#include "KvRxClass.h"

namespace kvgioverruletest {

namespace {

class Drawable : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class Overrule : public KvRxOverrule {
 public:
  explicit Overrule(bool applies) : applies_(applies) {}
  bool isApplicable(const KvRxObject*) const override { return applies_; }

 private:
  bool applies_;
};

class KvGiOverruleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRxModule::registerClass();
    KvRxOverrule::registerClass();
    kvgiRegisterClasses();
  }
  void TearDown() override {
    kvrxSetOverruling(false);
    kvgiUnregisterClasses();
    KvRxOverrule::unregisterClass();
    KvRxModule::unregisterClass();
  }
};

TEST_F(KvGiOverruleTest, FindsTheFirstApplicableOverruleOfTheKindOnlyWhileOverruling) {
  KvStaticRxObject<Drawable> drawable;
  KvStaticRxObject<Overrule> skipped(false), first(true), second(true);
  KvRxClass* c = KvGiDrawable::staticClass();
  const int32_t kind = 7;
  for (KvRxOverrule* o : {static_cast<KvRxOverrule*>(&skipped), static_cast<KvRxOverrule*>(&first),
                          static_cast<KvRxOverrule*>(&second)})
    ASSERT_TRUE(kvrxAddOverrule(c, kind, o));
  // An overrule is in a chain once.
  EXPECT_FALSE(kvrxAddOverrule(c, kind, &first));
  EXPECT_FALSE(kvrxAddOverrule(c, 10, &first));
  EXPECT_FALSE(kvrxAddOverrule(nullptr, kind, &first));

  EXPECT_EQ(kvrxFindOverrule(&drawable, kind), nullptr);
  kvrxSetOverruling(true);
  EXPECT_EQ(kvrxFindOverrule(&drawable, kind), &first);
  EXPECT_EQ(first.nextInChain(), &second);
  EXPECT_EQ(kvrxFindOverrule(&drawable, kind - 1), nullptr);
  EXPECT_EQ(kvrxFindOverrule(nullptr, kind), nullptr);

  EXPECT_TRUE(kvrxRemoveOverrule(c, kind, &first));
  EXPECT_FALSE(kvrxRemoveOverrule(c, kind, &first));
  EXPECT_EQ(kvrxFindOverrule(&drawable, kind), &second);
  EXPECT_EQ(second.nextInChain(), nullptr);
  EXPECT_TRUE(kvrxRemoveOverrule(c, kind, &second));
  EXPECT_TRUE(kvrxRemoveOverrule(c, kind, &skipped));
  EXPECT_EQ(kvrxFindOverrule(&drawable, kind), nullptr);
}

TEST_F(KvGiOverruleTest, TheOverrulingScopePutsTheFormerStateBack) {
  EXPECT_FALSE(kvrxIsOverruling());
  {
    KvRxOverrulingScope on;
    EXPECT_TRUE(kvrxIsOverruling());
  }
  EXPECT_FALSE(kvrxIsOverruling());
}

}  // namespace

}  // namespace kvgioverruletest
