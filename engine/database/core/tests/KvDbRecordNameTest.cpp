// The record name behind an id, as the system-variable layer asks for it.
#include <gtest/gtest.h>

#include "KvDbLayerTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbSymbolTableImpl.h"

namespace kvdbrecordnametest {

using RecordName = KvDbLoadedCore;

// The name of a symbol table record, erased or not; the empty name for anything else.
TEST_F(RecordName, ARecordGivesItsNameErasedOrNotAndOtherObjectsNone) {
  database->startUndoStep();  // erasing then keeps the record in memory
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"Walls"));
  const KvDbObjectId layerId = database->addObject(layer.get());
  const KvDbObjectId other = database->addObject(KvDbTestObject::create().get());
  EXPECT_EQ(kvdbRecordNameOf(layerId), KvString(u"Walls"));
  ASSERT_EQ(layerId.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_TRUE(layerId.objectErased());
  EXPECT_EQ(kvdbRecordNameOf(layerId), KvString(u"Walls"));
  EXPECT_TRUE(kvdbRecordNameOf(other).isEmpty());
  EXPECT_TRUE(kvdbRecordNameOf(KvDbObjectId()).isEmpty());
}

}  // namespace kvdbrecordnametest
