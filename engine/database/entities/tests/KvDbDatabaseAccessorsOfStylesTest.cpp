// The database accessors whose objects belong to libraries above the core: the copy of the
// current dimension variables into a dimension style record, and the layer-state manager.
#include <gtest/gtest.h>

#include <string>

#include "KvDbDimStyleTestSupport.h"
#include "KvDbLayerStateManager.h"
#include "KvDbLayerTableRecord.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbdatabaseaccessorsofstylestest {

namespace {

using DatabaseAccessorsOfStyles = KvDbDimStyleTest;

}  // namespace

TEST_F(DatabaseAccessorsOfStyles, CopiedDimVarsEqualTheDatabaseCurrentOnes) {
  database->databaseImpl()->header_.dim = sampleSet(database.get());
  const KvDbDimVarSet& current = database->databaseImpl()->header_.dim;
  const KvDbObjectId resident = addStyle(database.get(), u"Resident", KvDbDimVarSet());
  const struct {
    const char* what;
    bool inDatabase;
  } cases[] = {{"a temporary record", false}, {"a record of the drawing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbDimStyleTableRecordPtr record =
        c.inDatabase ? KvDbDimStyleTableRecord::cast(resident.openOrThrow(KvDb::openForWriting).get())
                     : KvDbDimStyleTableRecord::createInstance();
    if (!c.inDatabase) record->putName(KvString(u"Temporary"));
    database->copyDimVarsToDimStyle(record.get());
    const KvDbDimVarSet& copied = record->storedDimVars();
    for (const KvDimVarField& field : kvDimVarFields()) {
      SCOPED_TRACE(field.name);
      EXPECT_EQ(field.text(copied), field.text(current));
    }
    // Nothing else of the record changes.
    EXPECT_EQ(record->fetchName(), KvString(c.inDatabase ? u"Resident" : u"Temporary"));
  }
}

TEST_F(DatabaseAccessorsOfStyles, CopyRefusesAReadOnlyRecordAndAnotherClass) {
  const KvDbObjectId style = addStyle(database.get(), u"Kept", KvDbDimVarSet());
  const KvDbDimVarSet before = varsOf(style);
  database->databaseImpl()->header_.dim = sampleSet(database.get());
  const KvDbObjectPtr readOnly = style.openOrThrow(KvDb::openForReading);
  const KvDbObjectPtr layer =
      recordOf(database->layerTableId(), u"0").openOrThrow(KvDb::openForWriting);
  const struct {
    const char* what;
    KvDbObject* object;
    KvResult error;
  } cases[] = {
      {"a style open for read", readOnly.get(), eNotOpenForWrite},
      {"a layer record", layer.get(), eNotThatKindOfClass},
      {"no object", nullptr, eNotThatKindOfClass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorRaisedBy([&] { database->copyDimVarsToDimStyle(c.object); }), c.error);
  }
  for (const KvDimVarField& field : kvDimVarFields()) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.text(varsOf(style)), field.text(before));
  }
}

TEST_F(DatabaseAccessorsOfStyles, LayerStateManagerIsTheOneTheConstructorMade) {
  KvRxObject* manager = database->layerStateManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, database->databaseImpl()->layerStateManager_.get());
  EXPECT_TRUE(KvDbLayerStateManager::query(manager));
  // Asking again hands out the same object; another database has its own.
  EXPECT_EQ(database->layerStateManager(), manager);
  EXPECT_NE(emptyDatabase()->layerStateManager(), manager);
}

}  // namespace kvdbdatabaseaccessorsofstylestest
