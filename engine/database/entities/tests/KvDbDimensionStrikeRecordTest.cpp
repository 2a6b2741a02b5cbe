// Reading the strike-through round-trip record of a dimension from an older file: the full text
// comes back when the stripped one was not edited, and of the objects the record names only
// the dimension's own are erased; any other is kept and named in a warning.
#include <gtest/gtest.h>

#include <string>

#include "KvDbDimStyleTestSupport.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbExtensionRecords.h"
#include "KvDbLine.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace kvdbdimensionstrikerecordtest {

class DimensionStrikeRecord : public KvDbDimStyleTest {};

TEST_F(DimensionStrikeRecord, ErasesOnlyTheObjectsOfTheDimension) {
  const KvDbBlockTableRecordPtr space = KvDbBlockTableRecordPtr::fromObject(
      database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbLine> foreign = KvDbLine::createInstance();
  foreign->applyDatabaseDefaults(database.get());
  const KvDbObjectId foreignId = space->addEntity(foreign.get());
  const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
  d->applyDatabaseDefaults(database.get());
  space->addEntity(d.get());
  d->putDimensionText(KvString(u"abc"));
  // An object of the dimension: a record of its own extension dictionary.
  const KvDbObjectId own = kvdbExtensionRecord(d.get(), KvString(u"OWN"), true)->id();
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(d.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
  const KvResBufPtr head = KvResBuf::createWithString(102, u"ACAD_STRIKETHROUGH_RT");
  KvResBufPtr last = head;
  for (const KvResBufPtr& item :
       {KvResBuf::createWithReal(40, kvdbTextCheckValue(KvString(u"abc"))),
        KvResBuf::createWithString(1, u"a\\Kb\\kc"), KvResBuf::createWithObjectId(340, own),
        KvResBuf::createWithObjectId(340, foreignId)}) {
    last->linkNext(item.get());
    last = item;
  }
  record->storeResBufChain(head.get(), database.get());
  host.warnings.clear();
  KvDbDimensionImpl::of(d.get())->upgradeAfterLoad(d.get(), 0, KvDb::kDwgAC1024);
  EXPECT_EQ(d->fetchDimensionText(), KvString(u"a\\Kb\\kc"));
  EXPECT_TRUE(own.objectErased());
  EXPECT_FALSE(foreignId.objectErased());
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find(foreignId.handleText().toAnsi()), std::string::npos)
      << host.warnings[0];
}

}  // namespace kvdbdimensionstrikerecordtest
