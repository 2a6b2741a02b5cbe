// Dimensions, leaders and feature control frames following the objects they watch.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbDictionary.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionWatchers.h"
#include "KvDbFcf.h"
#include "KvDbLeader.h"
#include "KvDbMText.h"
#include "KvDbObjectReactor.h"
#include "KvDbXrecord.h"

namespace kvdbdimensionwatcherstest {

namespace {


// Counts the changes announced for the object it is attached to.
class ChangeCounter : public KvStaticRxObject<KvDbObjectReactor> {
 public:
  void onChanged(const KvDbObject*) override { ++changes; }
  int changes = 0;
};

class DimensionWatchers : public KvDbAnnotationTest {
 protected:
  // An object the watcher is a persistent reactor of.
  KvDbObjectId addWatched(KvDbObjectId watcher) {
    const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
    const KvDbObjectId id = database->addObject(record.get());
    record->attachPersistentReactor(watcher);
    return id;
  }
  // Opens the object for write and marks it changed; closing it notifies its reactors.
  static void touch(KvDbObjectId id) { id.openOrThrow(KvDb::openForWriting)->requireOpenForWrite(); }
};

}  // namespace

TEST_F(DimensionWatchers, TheWatchingClassesCarryTheirExtensions) {
  const struct {
    const char* name;
    KvRxClass* watching;
  } cases[] = {
      {"rotated dimension", KvDbRotatedDimension::staticClass()},
      {"leader", KvDbLeader::staticClass()},
      {"feature control frame", KvDbFcf::staticClass()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvRxObjectPtr object = c.watching->newInstance();
    EXPECT_NE(KvDbEvalWatcherPE::query(object.get()).get(), nullptr);
  }
  const KvRxObjectPtr text = KvDbMText::staticClass()->newInstance();
  EXPECT_EQ(KvDbEvalWatcherPE::query(text.get()).get(), nullptr);
}

TEST_F(DimensionWatchers, ADimensionFollowsOnlyTheObjectThatAssociatesIt) {
  const KvDbObjectId dimension = addToModel(KvDbRotatedDimension::createInstance().get());
  const KvDbObjectId other = addWatched(dimension);
  KvDbObjectId association;
  {
    const KvDbObjectPtr object = dimension.openOrThrow(KvDb::openForWriting);
    object->ensureExtensionDictionary();
    const auto dictionary = KvDbDictionary::cast(
        object->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
    association = dictionary->store(KvString(kvdbDimAssocKey), record.get());
    record->attachPersistentReactor(dimension);
  }
  ChangeCounter counter;
  dimension.openOrThrow()->addTransientReactor(&counter);
  touch(other);
  EXPECT_EQ(counter.changes, 0);
  touch(association);
  EXPECT_EQ(counter.changes, 1);
  dimension.openOrThrow()->removeTransientReactor(&counter);
}

TEST_F(DimensionWatchers, AFrameIsMarkedChangedWithItsWatchedObject) {
  const KvDbObjectId frame = addToModel(KvDbFcf::createInstance().get());
  const KvDbObjectId watched = addWatched(frame);
  ChangeCounter counter;
  frame.openOrThrow()->addTransientReactor(&counter);
  touch(watched);
  EXPECT_EQ(counter.changes, 1);
  frame.openOrThrow()->removeTransientReactor(&counter);
}

}  // namespace kvdbdimensionwatcherstest
