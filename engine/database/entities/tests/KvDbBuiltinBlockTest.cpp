#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "KvDbArc.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCircle.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectImpl.h"
#include "KvDbPoint.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbbuiltinblocktest {

namespace {

// Counts its constructions and destructions; fails its construction when asked to.
class CountedImpl : public KvDbEntityImpl {
 public:
  CountedImpl() {
    if (failMaking) throw KvError(eOutOfMemory);
    ++made;
  }
  ~CountedImpl() override { ++gone; }
  static inline int made = 0;
  static inline int gone = 0;
  static inline bool failMaking = false;
  int64_t payload = 0;
};

class CountedEntity : public KvDbEntity {
 public:
  explicit CountedEntity(KvDbEntityImpl* impl) : KvDbEntity(impl) {
    if (failMaking) throw KvError(eInvalidInput);
  }
  static inline bool failMaking = false;
};

class BuiltinBlock : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    CountedImpl::made = CountedImpl::gone = 0;
    CountedImpl::failMaking = CountedEntity::failMaking = false;
  }
  void TearDown() override {
    CountedImpl::failMaking = CountedEntity::failMaking = false;
    KvDbEntitiesTest::TearDown();
  }
};

// Whether the implementation starts right after the object's bytes, within the block's
// alignment, as one block holding both places it.
bool implInBlockOf(const KvDbObject* object, size_t objectBytes) {
  const auto at = reinterpret_cast<uintptr_t>(object);
  const auto impl = reinterpret_cast<uintptr_t>(KvDbObjectImpl::of(object));
  return impl >= at + objectBytes && impl < at + objectBytes + alignof(std::max_align_t);
}

TEST_F(BuiltinBlock, TheImplementationLivesAndGoesWithItsObject) {
  {
    const KvRxObjectPtr made = KvDbBuiltinBlock::make<CountedEntity, CountedImpl>();
    ASSERT_TRUE(made);
    const auto* entity = static_cast<const CountedEntity*>(made.get());
    EXPECT_EQ(CountedImpl::made, 1);
    EXPECT_EQ(CountedImpl::gone, 0);
    EXPECT_TRUE(implInBlockOf(entity, sizeof(CountedEntity)));
    // The object works through the implementation it was given.
    auto* impl = static_cast<CountedImpl*>(KvDbObjectImpl::of(entity));
    impl->payload = 42;
    EXPECT_EQ(static_cast<CountedImpl*>(KvDbObjectImpl::of(entity))->payload, 42);
  }
  // Destroyed once, with the object; the block itself is checked by the heap checker.
  EXPECT_EQ(CountedImpl::gone, 1);
}

TEST_F(BuiltinBlock, AFailedMakingLeavesNothingBehind) {
  const struct {
    const char* what;
    bool implFails;
    bool entityFails;
    KvResult error;
    int made;
  } kCases[] = {
      {"the implementation throws", true, false, eOutOfMemory, 0},
      {"the object throws after its base took the implementation", false, true, eInvalidInput, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CountedImpl::made = CountedImpl::gone = 0;
    CountedImpl::failMaking = c.implFails;
    CountedEntity::failMaking = c.entityFails;
    KvResult thrown = eOk;
    try {
      (void)KvDbBuiltinBlock::make<CountedEntity, CountedImpl>();
    } catch (const KvError& e) {
      thrown = e.resultCode();
    }
    EXPECT_EQ(thrown, c.error);
    EXPECT_EQ(CountedImpl::made, c.made);
    // Every implementation made is destroyed exactly once.
    EXPECT_EQ(CountedImpl::gone, c.made);
  }
}

// The common entities made through their classes hold their implementation in their own block
// and keep what is put into them; one made by its constructor holds a separate one.
TEST_F(BuiltinBlock, CommonEntitiesMadeThroughTheirClassesAreOneBlock) {
  struct Kind {
    const char* name;
    std::function<KvDbEntityPtr()> throughClass;
    std::function<KvDbEntityPtr()> byConstructor;
    size_t objectBytes;
    std::function<void(KvDbEntity*)> put;
    std::function<double(const KvDbEntity*)> read;
  };
  const Kind kinds[] = {
      {"LINE", [] { return KvDbEntityPtr(KvDbLine::createInstance()); },
       [] { return KvDbEntityPtr(new KvDbLine(), kvAdopt); }, sizeof(KvDbLine),
       [](KvDbEntity* e) { static_cast<KvDbLine*>(e)->putEndPoint(KvGePoint3d(7, 0, 0)); },
       [](const KvDbEntity* e) { return static_cast<const KvDbLine*>(e)->fetchEndPoint().x; }},
      {"ARC", [] { return KvDbEntityPtr(KvDbArc::createInstance()); },
       [] { return KvDbEntityPtr(new KvDbArc(), kvAdopt); }, sizeof(KvDbArc),
       [](KvDbEntity* e) { static_cast<KvDbArc*>(e)->putRadius(7); },
       [](const KvDbEntity* e) { return static_cast<const KvDbArc*>(e)->fetchRadius(); }},
      {"CIRCLE", [] { return KvDbEntityPtr(KvDbCircle::createInstance()); },
       [] { return KvDbEntityPtr(new KvDbCircle(), kvAdopt); }, sizeof(KvDbCircle),
       [](KvDbEntity* e) { static_cast<KvDbCircle*>(e)->putRadius(7); },
       [](const KvDbEntity* e) { return static_cast<const KvDbCircle*>(e)->fetchRadius(); }},
      {"POINT", [] { return KvDbEntityPtr(KvDbPoint::createInstance()); },
       [] { return KvDbEntityPtr(new KvDbPoint(), kvAdopt); }, sizeof(KvDbPoint),
       [](KvDbEntity* e) { static_cast<KvDbPoint*>(e)->putPosition(KvGePoint3d(7, 0, 0)); },
       [](const KvDbEntity* e) { return static_cast<const KvDbPoint*>(e)->fetchPosition().x; }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const KvDbEntityPtr made = k.throughClass();
    const KvDbEntityPtr built = k.byConstructor();
    ASSERT_TRUE(made);
    ASSERT_TRUE(built);
    EXPECT_EQ(made->dynamicClass(), built->dynamicClass());
    EXPECT_EQ(made->dynamicClass()->dxfClassName(), KvString(k.name));
    EXPECT_TRUE(implInBlockOf(made.get(), k.objectBytes));
    EXPECT_NE(KvDbObjectImpl::of(made.get()), KvDbObjectImpl::of(built.get()));
    k.put(made.get());
    k.put(built.get());
    EXPECT_EQ(k.read(made.get()), 7.0);
    EXPECT_EQ(k.read(built.get()), 7.0);
  }
}

}  // namespace

}  // namespace kvdbbuiltinblocktest
