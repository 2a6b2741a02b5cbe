#include <functional>

#include "KvDbDate.h"
#include "KvGePoint3d.h"
#include "KvDbLoadedCore.h"
#include "KvDbLocalTime.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"

namespace kvdbdatabaseaccessorstest {

namespace {

using DatabaseAccessors = KvDbLoadedCore;

KvTimeStamp timeOf(int month, int day, int year, int hour, int minute, int second, int ms) {
  KvTimeStamp t;
  t.setDate(month, day, year);
  t.setTime(hour, minute, second, ms);
  return t;
}

}  // namespace

TEST_F(DatabaseAccessors, LocalTimesConvertCopiesOfTheStoredUniversalTimes) {
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  const KvTimeStamp created = timeOf(6, 15, 2021, 12, 34, 56, 789);
  const KvTimeStamp updated = timeOf(1, 2, 2024, 23, 59, 58, 1);
  vars.TDUCREATE = created;
  vars.TDUUPDATE = updated;

  KvTimeStamp expectedCreated = created;
  expectedCreated.universalToLocal();
  KvTimeStamp expectedUpdated = updated;
  expectedUpdated.universalToLocal();
  EXPECT_EQ(database->localCreationTime(), expectedCreated);
  EXPECT_EQ(database->localUpdateTime(), expectedUpdated);
  EXPECT_EQ(database->localCreationTime().millisecond(), 789);
  // Reading changes nothing that is stored.
  EXPECT_EQ(vars.TDUCREATE, created);
  EXPECT_EQ(vars.TDUUPDATE, updated);
}

TEST_F(DatabaseAccessors, AFailedConversionGivesTheUniversalTimeUnchanged) {
  const KvTimeStamp universal = timeOf(3, 1, 2020, 8, 0, 0, 5);
  using Convert = void (*)(KvTimeStamp&);
  const struct {
    const char* what;
    Convert convert;
    KvResult error;
    KvTimeStamp expected;
  } cases[] = {
      {"an hour ahead", [](KvTimeStamp& t) { t.setHour(t.hour() + 1); }, eOk,
       timeOf(3, 1, 2020, 9, 0, 0, 5)},
      // The date moved before the time failed: nothing of that may show.
      {"out of range half-way",
       [](KvTimeStamp& t) {
         t.setDate(2, 29, 2020);
         t.setHour(24);
       },
       eOk, universal},
      {"out of range at once", [](KvTimeStamp&) { throw KvError(eOutOfRange); }, eOk, universal},
      {"another failure", [](KvTimeStamp&) { throw KvError(eInvalidInput); }, eInvalidInput,
       universal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvTimeStamp result;
    EXPECT_EQ(errorRaisedBy([&] { result = kvdbUniversalToLocal(universal, c.convert); }), c.error);
    if (c.error == eOk) {
      EXPECT_EQ(result, c.expected);
    }
  }
}

TEST_F(DatabaseAccessors, ResetDrawingTimesStartsTheClocksNow) {
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  vars.TDINDWG = timeOf(1, 1, 2000, 1, 2, 3, 4);
  vars.TDUSRTIMER = timeOf(1, 1, 2000, 1, 2, 3, 4);
  const KvDbDate before(KvTimeStamp::kUniversalNow);
  database->resetDrawingTimes();
  const KvDbDate after(KvTimeStamp::kUniversalNow);

  EXPECT_FALSE(vars.TDUCREATE < before);
  EXPECT_FALSE(after < vars.TDUCREATE);
  EXPECT_EQ(vars.TDUUPDATE.julianDay(), vars.TDUCREATE.julianDay());
  EXPECT_EQ(vars.TDUUPDATE.msecPastMidnight(), vars.TDUCREATE.msecPastMidnight() + 1);
  for (const KvTimeStamp* duration : {&vars.TDINDWG, &vars.TDUSRTIMER}) {
    EXPECT_EQ(duration->julianDay(), 0u);
    EXPECT_EQ(duration->msecPastMidnight(), 1u);
  }
  EXPECT_FALSE(database->hasUndoData());
}

TEST_F(DatabaseAccessors, GlobalUndoSwitchIsOff) { EXPECT_FALSE(kvdbGlobalUndoSwitch()); }

TEST_F(DatabaseAccessors, DataLinkDictionaryIsOnlyLookedUp) {
  EXPECT_EQ(errorRaisedBy([&] { database->dataLinkDictionaryId(); }), eNullObjectId);
  const KvDbObjectId named = addDictionary();
  database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
  EXPECT_TRUE(database->dataLinkDictionaryId().isNull());
  EXPECT_EQ(openDictionary(named, KvDb::openForReading)->entryCount(), 0);
  const KvDbObjectId links = storeNew(named, u"ACAD_DATALINK");
  EXPECT_EQ(database->dataLinkDictionaryId(), links);
}

TEST_F(DatabaseAccessors, AnnotativeDwgLocksNestPerDatabase) {
  KvDbDatabaseImpl* impl = database->databaseImpl();
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  impl->header_.vars.ANNOTATIVEDWG = 1;

  database->lockAnnotativeDwg();
  database->lockAnnotativeDwg();
  EXPECT_EQ(database->annotativeDwgLockCount(), 2);
  EXPECT_EQ(other->annotativeDwgLockCount(), 0);

  database->unlockAnnotativeDwg();
  EXPECT_EQ(database->annotativeDwgLockCount(), 1);
  database->unlockAnnotativeDwg();
  EXPECT_EQ(database->annotativeDwgLockCount(), 0);

  // An unlock without a lock changes nothing.
  impl->header_.vars.ANNOTATIVEDWG = 1;
  database->unlockAnnotativeDwg();
  EXPECT_EQ(database->annotativeDwgLockCount(), 0);
  EXPECT_EQ(impl->header_.vars.ANNOTATIVEDWG, 1);
}

TEST_F(DatabaseAccessors, LastAnnotativeDwgUnlockRestoresTheValueTheFirstLockFound) {
  struct Case {
    int8_t beforeLock;
    int8_t storedWhileLocked;  // a raw store meanwhile (a reader, an undo replay)
    int locks;
  };
  const Case cases[] = {{0, 0, 1}, {1, 1, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 2}};
  KvDbDatabaseImpl* impl = database->databaseImpl();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.beforeLock) << "/" << int(c.storedWhileLocked) << " x" << c.locks);
    impl->header_.vars.ANNOTATIVEDWG = c.beforeLock;
    for (int i = 0; i < c.locks; ++i)
      database->lockAnnotativeDwg();
    impl->header_.vars.ANNOTATIVEDWG = c.storedWhileLocked;
    for (int i = 1; i < c.locks; ++i) {
      database->unlockAnnotativeDwg();
      EXPECT_EQ(impl->header_.vars.ANNOTATIVEDWG, c.storedWhileLocked);
    }
    database->unlockAnnotativeDwg();
    EXPECT_EQ(database->annotativeDwgLockCount(), 0);
    EXPECT_EQ(impl->header_.vars.ANNOTATIVEDWG, c.beforeLock);
  }
}

TEST_F(DatabaseAccessors, DataLinkDictionaryIsMadeOnlyWhenOpenedForWriting) {
  const KvDbObjectId named = addDictionary();
  database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
  EXPECT_EQ(database->dataLinkDictionary(KvDb::openForReading).get(), nullptr);
  EXPECT_EQ(openDictionary(named, KvDb::openForReading)->entryCount(), 0);

  KvDbObjectId made;
  {
    const KvDbDictionaryPtr links = database->dataLinkDictionary(KvDb::openForWriting);
    ASSERT_NE(links.get(), nullptr);
    EXPECT_TRUE(links->hasHardOwnership());
    made = links->id();
  }
  EXPECT_EQ(database->dataLinkDictionaryId(), made);
  EXPECT_EQ(database->dataLinkDictionary(KvDb::openForReading)->id(), made);
  EXPECT_EQ(openDictionary(named, KvDb::openForReading)->entryCount(), 1);
}

TEST_F(DatabaseAccessors, DataLinkEntryOfAnotherClassIsRefused) {
  const KvDbObjectId named = addDictionary();
  database->databaseImpl()->header_.ids.namedObjectsDictionary = named;
  storeNew(named, u"ACAD_DATALINK");
  for (KvDb::OpenMode mode : {KvDb::openForReading, KvDb::openForWriting})
    EXPECT_EQ(errorRaisedBy([&] { database->dataLinkDictionary(mode); }), eNotThatKindOfClass);
}

TEST_F(DatabaseAccessors, OrthographicViewOriginsComeFromTheirOwnVariables) {
  // Every variable gets its own point, so an origin taken from the wrong variable shows.
  database->assignUCSORGTOP(KvGePoint3d(1, 0, 0));
  database->assignUCSORGBOTTOM(KvGePoint3d(2, 0, 0));
  database->assignUCSORGFRONT(KvGePoint3d(3, 0, 0));
  database->assignUCSORGBACK(KvGePoint3d(4, 0, 0));
  database->assignUCSORGLEFT(KvGePoint3d(5, 0, 0));
  database->assignUCSORGRIGHT(KvGePoint3d(6, 0, 0));
  database->assignPUCSORGTOP(KvGePoint3d(0, 10, 0));
  database->assignPUCSORGBOTTOM(KvGePoint3d(0, 20, 0));
  database->assignPUCSORGFRONT(KvGePoint3d(0, 30, 0));
  database->assignPUCSORGBACK(KvGePoint3d(0, 40, 0));
  database->assignPUCSORGLEFT(KvGePoint3d(0, 50, 0));
  database->assignPUCSORGRIGHT(KvGePoint3d(0, 60, 0));
  struct Case {
    int32_t view;
    KvGePoint3d model;
    KvGePoint3d paper;
  };
  const Case cases[] = {
      {1, {1, 0, 0}, {0, 10, 0}}, {2, {2, 0, 0}, {0, 20, 0}}, {3, {3, 0, 0}, {0, 30, 0}},
      {4, {4, 0, 0}, {0, 40, 0}}, {5, {5, 0, 0}, {0, 50, 0}}, {6, {6, 0, 0}, {0, 60, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    EXPECT_EQ(database->ucsOriginForOrthoView(c.view), c.model);
    EXPECT_EQ(database->paperUcsOriginForOrthoView(c.view), c.paper);
  }
  for (const int32_t view : {0, 7, -1}) {
    SCOPED_TRACE(view);
    EXPECT_EQ(errorRaisedBy([&] { database->ucsOriginForOrthoView(view); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { database->paperUcsOriginForOrthoView(view); }), eInvalidInput);
  }
}

TEST_F(DatabaseAccessors, FirstStyleRecordsAndOnlyTheTextStylesMustExist) {
  EXPECT_EQ(errorRaisedBy([&] { database->firstTextStyleId(); }), eNullObjectId);
  EXPECT_TRUE(database->firstDimStyleId().isNull());

  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  // Any symbol table serves as either table: only its records are read.
  ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
  ids.dimStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
  EXPECT_TRUE(database->firstTextStyleId().isNull());
  EXPECT_TRUE(database->firstDimStyleId().isNull());

  auto add = [&](KvDbObjectId table, const KvChar* name) {
    const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  };
  struct Case {
    const char* what;
    KvDbObjectId table;
    std::function<KvDbObjectId()> first;
  };
  const Case cases[] = {
      {"text", ids.textStyleTable, [&] { return database->firstTextStyleId(); }},
      {"dimension", ids.dimStyleTable, [&] { return database->firstDimStyleId(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId one = add(c.table, u"One");
    const KvDbObjectId two = add(c.table, u"Two");
    EXPECT_NE(one, two);
    EXPECT_EQ(c.first(), one);
  }
}

}  // namespace kvdbdatabaseaccessorstest
