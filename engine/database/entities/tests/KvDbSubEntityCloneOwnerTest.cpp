// A clone whose new owner keeps a list of sub-entities (a polyline's vertices, a block
// reference's attributes) ends up in that list exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbAnnotationTestSupport.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityImpl.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvEntityContainer.h"

namespace kvdbsubentitycloneownertest {

namespace {

enum class OwnerKind { kPolyline, kInsert };

class SubEntityCloneOwner : public KvDbAnnotationTest {
 protected:
  // An owner of the kind in model space of the drawing, with one sub-entity per x.
  KvDbObjectId addOwner(KvDbDatabase* db, OwnerKind kind, const std::vector<double>& xs) {
    if (kind == OwnerKind::kPolyline) {
      const KvDb2dPolylinePtr polyline = KvDb2dPolyline::createInstance();
      const KvDbObjectId id = addToModel(polyline.get(), db);
      for (const double x : xs) {
        const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
        v->putPosition(KvGePoint3d(x, 0, 0));
        polyline->appendVertex(v.get());
      }
      return id;
    }
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putBlockRecordId(blockOf(db));
    const KvDbObjectId id = addToModel(insert.get(), db);
    for (const double x : xs) {
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"TAG"));
      a->putPosition(KvGePoint3d(x, 0, 0));
      insert->appendAttribute(a.get());
    }
    return id;
  }

  static KvDbObjectId blockOf(KvDbDatabase* db) {
    const KvChar* name = u"OWNEDCLONES";
    const auto table =
        KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId there = table->fetchRecordId(KvString(name));
    if (!there.isNull()) return there;
    const auto record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return table->addRecord(record.get());
  }

  // Every entry of the owner's list, erased and null ones included.
  static std::vector<KvDbObjectId> entriesOf(KvDbObjectId owner) {
    const KvDbObjectPtr object = owner.openOrThrow(KvDb::openForWriting);
    KvEntityContainer* list =
        KvDbEntityImpl::of(KvDbEntity::cast(object.get()).get())->subEntityContainer();
    std::vector<KvDbObjectId> out;
    if (!list) return out;
    for (const KvDbObjectId& id : list->ownedIds())
      out.push_back(id);
    return out;
  }

  static std::vector<KvDbObjectId> entriesOfBlock(KvDbObjectId block) {
    std::vector<KvDbObjectId> out;
    const KvDbObjectPtr object = block.openOrThrow();
    for (KvDbObjectIteratorPtr it =
             KvDbBlockTableRecord::query(object.get())->newEntityIterator(true, false, false);
         !it->done(); it->step(true, false))
      out.push_back(it->objectId());
    return out;
  }

  static double xOf(KvDbObjectId id) {
    const KvDbObjectPtr object = id.openOrThrow();
    if (const auto v = KvDb2dVertex::query(object.get())) return v->fetchPosition().x;
    return KvDbAttribute::cast(object.get())->fetchPosition().x;
  }

  static int64_t countOf(const std::vector<KvDbObjectId>& ids, KvDbObjectId id) {
    return std::count(ids.begin(), ids.end(), id);
  }
};

}  // namespace

// A sub-entity copied on its own under an owner with a list joins that list at its end, once,
// and is owned by it; the source owner keeps what it had. Within one drawing and into another.
TEST_F(SubEntityCloneOwner, ACloneUnderAnOwnerWithAListJoinsItOnce) {
  const struct {
    const char* name;
    OwnerKind kind;
    bool otherDrawing;
  } cases[] = {
      {"vertex within the drawing", OwnerKind::kPolyline, false},
      {"vertex into another drawing", OwnerKind::kPolyline, true},
      {"attribute within the drawing", OwnerKind::kInsert, false},
      {"attribute into another drawing", OwnerKind::kInsert, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbDatabase> other = c.otherDrawing ? newDrawing(0) : database;
    const KvDbObjectId source = addOwner(database.get(), c.kind, {1.0, 2.0});
    const KvDbObjectId target = addOwner(other.get(), c.kind, {7.0});
    const std::vector<KvDbObjectId> sourceEntries = entriesOf(source);
    ASSERT_EQ(sourceEntries.size(), 2u);
    const std::vector<KvDbObjectId> targetBefore = entriesOf(target);
    ASSERT_EQ(targetBefore.size(), 1u);

    KvStaticRxObject<KvDbIdMappingImpl> map;
    if (c.otherDrawing)
      database->copyObjectsForOtherDatabase({sourceEntries[1]}, target, map, 1);
    else
      database->copyObjectsDeep({sourceEntries[1]}, target, map);
    const KvDbObjectId clone = kvdbCloneIdOf(map, sourceEntries[1]);
    ASSERT_FALSE(clone.isNull());
    ASSERT_NE(clone, sourceEntries[1]);

    const std::vector<KvDbObjectId> after = entriesOf(target);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], targetBefore[0]);
    EXPECT_EQ(after[1], clone);
    EXPECT_EQ(clone.openOrThrow()->ownerObjectId(), target);
    EXPECT_DOUBLE_EQ(xOf(clone), 2.0);
    EXPECT_EQ(entriesOf(source), sourceEntries);
  }
}

// An owner copied with its list lists each copy of its sub-entities once, in their order, as
// its own; no copy lands in the owner's block beside it.
TEST_F(SubEntityCloneOwner, AnOwnerCopiedWithItsListNamesEachCopyOnce) {
  for (const OwnerKind kind : {OwnerKind::kPolyline, OwnerKind::kInsert}) {
    SCOPED_TRACE(kind == OwnerKind::kPolyline ? "polyline" : "insert");
    const KvDbObjectId source = addOwner(database.get(), kind, {1.0, 2.0, 3.0});
    const std::vector<KvDbObjectId> sourceEntries = entriesOf(source);
    const std::vector<KvDbObjectId> modelBefore = entriesOfBlock(database->modelSpaceBlockId());

    KvStaticRxObject<KvDbIdMappingImpl> map;
    database->copyObjectsDeep({source}, database->modelSpaceBlockId(), map);
    const KvDbObjectId copy = kvdbCloneIdOf(map, source);
    ASSERT_FALSE(copy.isNull());
    const std::vector<KvDbObjectId> copied = entriesOf(copy);
    ASSERT_EQ(copied.size(), sourceEntries.size());
    for (size_t i = 0; i < copied.size(); ++i) {
      EXPECT_EQ(copied[i], kvdbCloneIdOf(map, sourceEntries[i]));
      EXPECT_EQ(countOf(copied, copied[i]), 1);
      EXPECT_EQ(copied[i].openOrThrow()->ownerObjectId(), copy);
      EXPECT_DOUBLE_EQ(xOf(copied[i]), xOf(sourceEntries[i]));
    }
    // The model space gained the owner's copy alone.
    const std::vector<KvDbObjectId> modelAfter = entriesOfBlock(database->modelSpaceBlockId());
    EXPECT_EQ(modelAfter.size(), modelBefore.size() + 1);
    EXPECT_EQ(countOf(modelAfter, copy), 1);
  }
}

// The attachment looks at the list before it appends: a clone the list names already, and a
// source the list of an owner copied in the same operation still names (its references are
// translated later), are not listed a second time.
TEST_F(SubEntityCloneOwner, AListThatNamesTheCloneOrItsSourceAlreadyIsNotAppendedTo) {
  for (const OwnerKind kind : {OwnerKind::kPolyline, OwnerKind::kInsert}) {
    SCOPED_TRACE(kind == OwnerKind::kPolyline ? "polyline" : "insert");
    {
      // The clone is listed by a resident owner, but the pair asks for its owner's translation.
      const KvDbObjectId source = addOwner(database.get(), kind, {1.0});
      const KvDbObjectId target = addOwner(database.get(), kind, {4.0, 5.0});
      const std::vector<KvDbObjectId> listed = entriesOf(target);
      KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                              KvDbCloneContext::kDeepCopy);
      KvDbCloneIdPair pair{entriesOf(source)[0], listed[1]};
      pair.cloned = true;
      map.record(pair);
      kvdbTranslateCloneOwners(map);
      EXPECT_EQ(entriesOf(target), listed);
      KvDbCloneIdPair stored{pair.key};
      ASSERT_TRUE(map.lookup(stored));
      EXPECT_TRUE(stored.ownerTranslated);
    }
    {
      // The owner's copy read its list in this operation: it names the sources until the
      // references are translated. A pair whose owner mark was taken off again must not add the
      // clone beside the source's entry.
      const KvDbObjectId source = addOwner(database.get(), kind, {1.0, 2.0});
      const std::vector<KvDbObjectId> sourceEntries = entriesOf(source);
      KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                              KvDbCloneContext::kDeepCopy);
      const KvDbObjectPtr model = database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting);
      ASSERT_TRUE(source.openOrThrow()->copyDeep(model.get(), map, true));
      KvDbCloneIdPair second{sourceEntries[1]};
      ASSERT_TRUE(map.lookup(second));
      ASSERT_TRUE(second.ownerTranslated);
      second.ownerTranslated = false;
      map.record(second);
      const KvDbObjectId copy = kvdbCloneIdOf(map, source);
      kvdbTranslateClones(map);
      const std::vector<KvDbObjectId> copied = entriesOf(copy);
      ASSERT_EQ(copied.size(), 2u);
      EXPECT_EQ(copied[0], kvdbCloneIdOf(map, sourceEntries[0]));
      EXPECT_EQ(copied[1], kvdbCloneIdOf(map, sourceEntries[1]));
      EXPECT_EQ(copied[1].openOrThrow()->ownerObjectId(), copy);
    }
  }
}

// Owners without a list, and entities the list cannot hold, keep the object's way: a line
// copied into a block joins the block once; a line copied under a polyline is only owned.
TEST_F(SubEntityCloneOwner, OwnersWithoutAListAndEntitiesItCannotHoldKeepTheObjectsWay) {
  const auto line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(3, 4, 0));
  const KvDbObjectId lineId = addToModel(line.get());
  line->downgradeToRead();
  {
    const std::vector<KvDbObjectId> before = entriesOfBlock(database->modelSpaceBlockId());
    KvStaticRxObject<KvDbIdMappingImpl> map;
    database->copyObjectsDeep({lineId}, database->modelSpaceBlockId(), map);
    const KvDbObjectId clone = kvdbCloneIdOf(map, lineId);
    ASSERT_FALSE(clone.isNull());
    const std::vector<KvDbObjectId> after = entriesOfBlock(database->modelSpaceBlockId());
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(countOf(after, clone), 1);
  }
  {
    const KvDbObjectId polyline = addOwner(database.get(), OwnerKind::kPolyline, {1.0});
    const std::vector<KvDbObjectId> before = entriesOf(polyline);
    KvStaticRxObject<KvDbIdMappingImpl> map;
    EXPECT_NO_THROW(database->copyObjectsDeep({lineId}, polyline, map));
    const KvDbObjectId clone = kvdbCloneIdOf(map, lineId);
    ASSERT_FALSE(clone.isNull());
    EXPECT_EQ(entriesOf(polyline), before);
    EXPECT_EQ(clone.openOrThrow()->ownerObjectId(), polyline);
  }
}

}  // namespace kvdbsubentitycloneownertest
