#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbStandardRecordRepair.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"

namespace kvdbstandardrecordrepairtest {

namespace {

class StandardRecordRepair : public KvDbLoadedCore {
 protected:
  KvDbObjectId& linetypeSlot() { return database->databaseImpl()->header_.ids.linetypeTable; }
  static std::string nameOf(KvDbObjectId id) {
    return KvDbSymbolTableRecord::cast(id.openOrThrow(KvDb::openForReading).get())
        ->fetchName()
        .toAnsi();
  }
};

const std::string kMissingTableReport =
    "Database|Missing Symbol Table \"AcDbLinetypeTable\"||Created";

}  // namespace

TEST_F(StandardRecordRepair, MissingLinetypeTableWithFixingOffIsReportedThenRefused) {
  const KvRxClass* expected = kvdbBuiltinClass(KvDbBuiltinType::kLinetypeTable);
  ASSERT_NE(expected, nullptr);
  // No table at all, and a dictionary where the table should be: both are missing tables.
  const KvDbObjectId stray = addDictionary();
  for (const KvDbObjectId slot : {KvDbObjectId(), stray}) {
    SCOPED_TRACE(slot.isNull() ? "null id" : "dictionary");
    linetypeSlot() = slot;
    KvDbRecordingAudit audit;
    KvResult code = eOk;
    try {
      kvdbVerifySymbolTable(database.get(), &audit, false, nullptr, linetypeSlot(), expected);
    } catch (const KvError& e) {
      code = e.resultCode();
    }
    EXPECT_EQ(code, eMissingSymbolTable);
    ASSERT_EQ(audit.errors.size(), 1u);
    EXPECT_EQ(audit.errors[0], kMissingTableReport);
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), 0);
    EXPECT_EQ(linetypeSlot(), slot);
  }
}

TEST_F(StandardRecordRepair, MissingLinetypeTableWithFixingOnIsMadeAndItsLinetypesAdded) {
  const KvRxClass* expected = kvdbBuiltinClass(KvDbBuiltinType::kLinetypeTable);
  const KvDbObjectId stray = addDictionary();
  linetypeSlot() = stray;
  KvDbRecordingAudit audit;
  const KvSmartPtr<KvDbSymbolTable> table =
      kvdbVerifySymbolTable(database.get(), &audit, true, nullptr, linetypeSlot(), expected);
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->isKindOf(expected));
  EXPECT_NE(linetypeSlot(), stray);
  EXPECT_EQ(table->id(), linetypeSlot());
  EXPECT_EQ(audit.errors, std::vector<std::string>{kMissingTableReport});
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
  // What stood behind the old id stays as it was.
  EXPECT_FALSE(stray.objectErased());
  EXPECT_TRUE(openDictionary(stray, KvDb::openForReading));

  // A table that is there passes silently and is the one returned.
  EXPECT_EQ(kvdbVerifySymbolTable(database.get(), &audit, false, nullptr, linetypeSlot(), expected),
            table);
  EXPECT_EQ(audit.numErrors(), 1);

  // Missing linetypes: without fixing only reported, with fixing made; no audit, made silently.
  EXPECT_TRUE(kvdbCreateMissingLinetype(&audit, false, nullptr, table.get(), KvString(u"ByBlock"),
                                        KvString())
                  .isNull());
  const KvDbObjectId byLayer = kvdbCreateMissingLinetype(&audit, true, nullptr, table.get(),
                                                         KvString(u"ByLayer"), KvString());
  const KvDbObjectId continuous = kvdbCreateMissingLinetype(
      nullptr, true, nullptr, table.get(), KvString(u"Continuous"), KvString(u"Solid line"));
  EXPECT_EQ(audit.errors,
            (std::vector<std::string>{kMissingTableReport,
                                      "AcDbLinetypeTable|LineType ByBlock missing||Created",
                                      "AcDbLinetypeTable|LineType ByLayer missing||Created"}));
  EXPECT_EQ(audit.numErrors(), 3);
  EXPECT_EQ(audit.numFixes(), 2);
  ASSERT_FALSE(byLayer.isNull());
  ASSERT_FALSE(continuous.isNull());
  EXPECT_EQ(nameOf(byLayer), "ByLayer");
  EXPECT_EQ(nameOf(continuous), "Continuous");
}

TEST_F(StandardRecordRepair, WithoutAnExpectedClassWhateverTableIsThereComesBack) {
  KvDbRecordingAudit audit;
  linetypeSlot() = addDictionary();
  EXPECT_FALSE(
      kvdbVerifySymbolTable(database.get(), &audit, false, nullptr, linetypeSlot(), nullptr));
  EXPECT_TRUE(audit.errors.empty());
  EXPECT_EQ(audit.numErrors(), 0);
}

TEST_F(StandardRecordRepair, ReferenceGraphBlockIsKeptAndMadeAgainOnceErased) {
  const KvSmartPtr<KvDbBlockTable> blocks = KvDbBlockTable::createInstance();
  database->databaseImpl()->header_.ids.blockTable = database->addObject(blocks.get());
  const KvDbObjectId first = kvdbReferenceGraphBlockId(database.get());
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(kvdbReferenceGraphBlockId(database.get()), first);
  EXPECT_EQ(nameOf(first).substr(0, 2), "*U");
  EXPECT_EQ(blocks->id(), first.openOrThrow(KvDb::openForReading)->ownerObjectId());

  ASSERT_EQ(first.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const KvDbObjectId second = kvdbReferenceGraphBlockId(database.get());
  EXPECT_NE(second, first);
  EXPECT_FALSE(second.objectErased());
  EXPECT_EQ(nameOf(second).substr(0, 2), "*U");

  // A block table id that names some other object is refused by class.
  database->databaseImpl()->header_.ids.blockTable = addDictionary();
  ASSERT_EQ(second.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_THROW(kvdbReferenceGraphBlockId(database.get()), KvError_NotThatKindOfClass);
}

}  // namespace kvdbstandardrecordrepairtest
