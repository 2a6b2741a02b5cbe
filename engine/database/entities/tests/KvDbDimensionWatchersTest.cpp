// Dimensions, leaders and feature control frames following the objects they watch.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbBlockReference.h"
#include "KvDbBreakData.h"
#include "KvDbDictionary.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionWatchers.h"
#include "KvDbEntityImpl.h"
#include "KvDbFcf.h"
#include "KvDbLeader.h"
#include "KvDbMText.h"
#include "KvDbObjectReactor.h"
#include "KvDbTable.h"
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
      {"break data", KvDbBreakData::staticClass()},
      {"table", KvDbTable::staticClass()},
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

TEST_F(DimensionWatchers, ALeaderKeepsItsEndAtTheBlockReferenceItPointsTo) {
  KvDbObjectId referenceId;
  KvDbObjectId leaderId;
  {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putPosition(KvGePoint3d(10, 10, 0));
    referenceId = addToModel(reference.get());
    const KvSmartPtr<KvDbLeader> leader = KvDbLeader::createInstance();
    leader->appendVertex(KvGePoint3d(0, 0, 0));
    leader->appendVertex(KvGePoint3d(8, 9, 0));
    leaderId = addToModel(leader.get());
  }
  KvDbLeader::cast(leaderId.openOrThrow(KvDb::openForWriting).get())->attachAnnotation(referenceId);
  ASSERT_EQ(KvGePoint3d(10, 10, 0) +
                KvDbLeader::cast(leaderId.openOrThrow().get())->fetchBlockOffset(),
            KvGePoint3d(8, 9, 0));
  const auto lastVertex = [&] {
    const auto l = KvDbLeader::cast(leaderId.openOrThrow().get());
    return l->fetchLastVertex();
  };

  // The reference moves; closing it tells the leader its graphics changed.
  {
    const auto moved = KvDbBlockReference::cast(referenceId.openOrThrow(KvDb::openForWriting).get());
    moved->putPosition(KvGePoint3d(30, 20, 0));
    moved->entityImpl()->setGraphicsChanged(true);
  }
  EXPECT_EQ(lastVertex(), KvGePoint3d(28, 19, 0));

  // Notified of an annotation that is erased, the leader stays as it is, not even opened for
  // write. (The reference is erased unheard, so the leader still names it.)
  ChangeCounter counter;
  leaderId.openOrThrow()->addTransientReactor(&counter);
  {
    const KvDbObjectPtr erased = referenceId.openOrThrow(KvDb::openForWriting);
    erased->detachPersistentReactor(leaderId);
    erased->setErased(true);
    {
      const KvDbObjectPtr watcher = leaderId.openOrThrow(KvDb::openForNotifying);
      EXPECT_EQ(KvDbLeader::cast(watcher.get())->annotationId(), referenceId);
      kvdbNotifyEvalWatcherChanged(watcher.get(), erased.get());
    }
    EXPECT_EQ(counter.changes, 0);
  }
  leaderId.openOrThrow()->removeTransientReactor(&counter);
  EXPECT_EQ(lastVertex(), KvGePoint3d(28, 19, 0));
}

}  // namespace kvdbdimensionwatcherstest
