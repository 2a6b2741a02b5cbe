// The drawable's public drawing operations hand their calls to the first drawable overrule of the
// object's class that applies, while overruling is on; otherwise the drawable's own operations
// run, with the same arguments, and their answers come back unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvGiClasses.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableOverrule.h"
#include "KvGiOverrule.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvgidrawableoverruletest {

namespace {

// One call as a drawable or an overrule saw it: who, which operation, on which drawable, with
// which argument.
struct DrawableOverruleCall {
  std::string by;
  std::string op;
  const void* drawable = nullptr;
  const void* argument = nullptr;
};

using DrawableOverruleLog = std::vector<DrawableOverruleCall>;

class LoggingDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

  DrawableOverruleLog* log = nullptr;

 protected:
  void note(const char* op, const void* argument) const {
    log->push_back({"drawable", op, this, argument});
  }
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    note("applyTraits", traits);
    return 0x11;
  }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    note("drawWorld", draw);
    return false;
  }
  void onDrawViewport(KvGiViewportDraw* draw) const override { note("drawViewport", draw); }
  uint32_t onViewportDrawFlags(KvGiViewportDraw* draw) const override {
    note("viewportDrawFlags", draw);
    return 0x22;
  }
  uint32_t onDrawableClassFlags() const override {
    note("drawableClassFlags", nullptr);
    return 0x3;
  }
};

// Takes every drawing operation and answers values the drawable never gives.
class RecordingOverrule : public KvGiDrawableOverrule {
 public:
  bool isApplicable(const KvRxObject*) const override { return applies; }
  uint32_t applyTraits(const KvGiDrawable* d, KvGiDrawableTraits* traits) override {
    note("applyTraits", d, traits);
    return 0x1100;
  }
  bool drawWorld(const KvGiDrawable* d, KvGiWorldDraw* draw) override {
    note("drawWorld", d, draw);
    return true;
  }
  void drawViewport(const KvGiDrawable* d, KvGiViewportDraw* draw) override {
    note("drawViewport", d, draw);
  }
  uint32_t viewportDrawFlags(const KvGiDrawable* d, KvGiViewportDraw* draw) override {
    note("viewportDrawFlags", d, draw);
    return 0x2200;
  }
  uint32_t drawableClassFlags(const KvGiDrawable* d) override {
    note("drawableClassFlags", d, nullptr);
    return 0x9;
  }

  bool applies = true;
  std::string name = "overrule";
  DrawableOverruleLog* log = nullptr;

 private:
  void note(const char* op, const KvGiDrawable* d, const void* argument) {
    log->push_back({name, op, d, argument});
  }
};

// A drawable overrule that changes nothing: its defaults must run the drawable's own operations.
class PassingOverrule : public KvGiDrawableOverrule {};

// An overrule of another kind put on the drawable chain.
class ForeignOverrule : public KvRxOverrule {};

// Runs one public operation with a distinct argument and answers its result as a number.
struct DrawableOverruleOp {
  const char* name;
  uint32_t (*run)(const KvGiDrawable&, void* argument);
  uint32_t ownAnswer;
  uint32_t overruleAnswer;
  bool takesArgument;
};

const DrawableOverruleOp kDrawableOverruleOps[] = {
    {"applyTraits",
     [](const KvGiDrawable& d, void* a) {
       return d.applyTraits(static_cast<KvGiDrawableTraits*>(a));
     },
     0x11, 0x1100, true},
    {"drawWorld",
     [](const KvGiDrawable& d, void* a) {
       return uint32_t(d.drawWorld(static_cast<KvGiWorldDraw*>(a)));
     },
     0, 1, true},
    {"drawViewport",
     [](const KvGiDrawable& d, void* a) {
       d.drawViewport(static_cast<KvGiViewportDraw*>(a));
       return 0u;
     },
     0, 0, true},
    {"viewportDrawFlags",
     [](const KvGiDrawable& d, void* a) {
       return d.viewportDrawFlags(static_cast<KvGiViewportDraw*>(a));
     },
     0x22, 0x2200, true},
    {"drawableClassFlags", [](const KvGiDrawable& d, void*) { return d.drawableClassFlags(); }, 0x3,
     0x9, false},
};

// Which overrules the chain of kind 0 holds, in order, and who must take the call.
enum class DrawableOverruleChain { kNone, kSkippedThenTaken, kNoneApplies, kForeign, kPassing };

struct DrawableOverruleCase {
  const char* what;
  bool overruling;
  DrawableOverruleChain chain;
  // Who is to take the call, and the answer is the overrule's; "drawable": its own operation.
  const char* taker;
};

const DrawableOverruleCase kDrawableOverruleCases[] = {
    // Off, as at start: the drawable draws itself, whatever is registered.
    {"off with an applicable overrule", false, DrawableOverruleChain::kSkippedThenTaken,
     "drawable"},
    {"on with an empty chain", true, DrawableOverruleChain::kNone, "drawable"},
    {"on: the first applicable one takes it", true, DrawableOverruleChain::kSkippedThenTaken,
     "second"},
    {"on: none applies", true, DrawableOverruleChain::kNoneApplies, "drawable"},
    {"on: an overrule of another kind is passed by", true, DrawableOverruleChain::kForeign,
     "drawable"},
    {"on: the defaults run the drawable's own operation", true, DrawableOverruleChain::kPassing,
     "drawable"},
};

class KvGiDrawableOverruleTest : public ::testing::Test {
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

TEST_F(KvGiDrawableOverruleTest, PublicOperationsGoToTheFirstApplicableDrawableOverrule) {
  for (const DrawableOverruleCase& c : kDrawableOverruleCases) {
    for (const DrawableOverruleOp& op : kDrawableOverruleOps) {
      SCOPED_TRACE(std::string(c.what) + " / " + op.name);
      DrawableOverruleLog log;
      KvStaticRxObject<LoggingDrawable> drawable;
      drawable.log = &log;
      KvStaticRxObject<RecordingOverrule> first, second, third;
      first.name = "first";
      second.name = "second";
      third.name = "third";
      first.log = second.log = third.log = &log;
      KvStaticRxObject<PassingOverrule> passing;
      KvStaticRxObject<ForeignOverrule> foreign;
      std::vector<KvRxOverrule*> chain;
      switch (c.chain) {
        case DrawableOverruleChain::kNone:
          break;
        case DrawableOverruleChain::kSkippedThenTaken:
          first.applies = false;
          chain = {&first, &second, &third};
          break;
        case DrawableOverruleChain::kNoneApplies:
          first.applies = second.applies = false;
          chain = {&first, &second};
          break;
        case DrawableOverruleChain::kForeign:
          chain = {&foreign, &second};
          break;
        case DrawableOverruleChain::kPassing:
          chain = {&passing, &second};
          break;
      }
      KvRxClass* cls = KvGiDrawable::staticClass();
      for (KvRxOverrule* o : chain)
        ASSERT_TRUE(kvrxAddOverrule(cls, KvGiDrawableOverrule::kKind, o));
      kvrxSetOverruling(c.overruling);

      int argumentTarget = 0;
      void* argument = op.takesArgument ? &argumentTarget : nullptr;
      const uint32_t answer = op.run(drawable, argument);
      kvrxSetOverruling(false);
      for (KvRxOverrule* o : chain)
        EXPECT_TRUE(kvrxRemoveOverrule(cls, KvGiDrawableOverrule::kKind, o));

      const bool byDrawable = std::string(c.taker) == "drawable";
      ASSERT_EQ(log.size(), 1u) << "exactly one call";
      EXPECT_EQ(log[0].by, c.taker);
      EXPECT_EQ(log[0].op, op.name);
      EXPECT_EQ(log[0].drawable, static_cast<const void*>(&drawable));
      EXPECT_EQ(log[0].argument, argument);
      EXPECT_EQ(answer, byDrawable ? op.ownAnswer : op.overruleAnswer);
      // The taker knows where the chain goes on.
      if (c.chain == DrawableOverruleChain::kSkippedThenTaken && c.overruling)
        EXPECT_EQ(second.nextInChain(), &third);
    }
  }
}

// Overrules sit on a class: one registered on a derived drawable class takes no call of a
// drawable whose class is the base.
class DerivedLoggingDrawable : public LoggingDrawable {
  KV_RX_DECLARE_MEMBERS(DerivedLoggingDrawable)
};
KvRxClass* gDerivedLoggingClass = nullptr;
KvRxClass* DerivedLoggingDrawable::staticClass() { return gDerivedLoggingClass; }
void DerivedLoggingDrawable::registerClass() {
  KvRxClassDescription d;
  d.name = u"DerivedLoggingDrawable";
  d.parent = KvGiDrawable::staticClass();
  kvrxRegisterClassInto(gDerivedLoggingClass, d);
}
void DerivedLoggingDrawable::unregisterClass() { kvrxUnregisterClassFrom(gDerivedLoggingClass); }
KvRxClass* DerivedLoggingDrawable::dynamicClass() const { return gDerivedLoggingClass; }
KvRxObject* DerivedLoggingDrawable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gDerivedLoggingClass)) return own;
  return LoggingDrawable::extensionFor(requested);
}

TEST_F(KvGiDrawableOverruleTest, AnOverruleTakesOnlyTheDrawablesOfItsOwnClass) {
  DerivedLoggingDrawable::registerClass();
  DrawableOverruleLog log;
  KvStaticRxObject<LoggingDrawable> base;
  KvStaticRxObject<DerivedLoggingDrawable> derived;
  base.log = derived.log = &log;
  KvStaticRxObject<RecordingOverrule> overrule;
  overrule.log = &log;
  ASSERT_TRUE(kvrxAddOverrule(DerivedLoggingDrawable::staticClass(), KvGiDrawableOverrule::kKind,
                              &overrule));
  {
    KvRxOverrulingScope on;
    EXPECT_FALSE(base.drawWorld(nullptr));
    EXPECT_TRUE(derived.drawWorld(nullptr));
  }
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].by, "drawable");
  EXPECT_EQ(log[0].drawable, static_cast<const void*>(&base));
  EXPECT_EQ(log[1].by, "overrule");
  EXPECT_EQ(log[1].drawable, static_cast<const void*>(&derived));
  EXPECT_TRUE(kvrxRemoveOverrule(DerivedLoggingDrawable::staticClass(), KvGiDrawableOverrule::kKind,
                                 &overrule));
  DerivedLoggingDrawable::unregisterClass();
}

}  // namespace

}  // namespace kvgidrawableoverruletest
