#include "KvDbVXTableRebuild.h"

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvDbLoadSteps.h"
#include "KvDbObjectIterator.h"
#include "KvDbRawHeader.h"
#include "KvDbVXTable.h"
#include "KvDbSheetViewport.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// The object of the id as a T; KvError_NotThatKindOfClass for another class.
template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode) {
  return KvSmartPtr<T>::fromObject(id.openOrThrow(mode).get());
}

KvSmartPtr<KvDbVXTable> openOrCreateTable(KvDbDatabase* database) {
  KvDbObjectId& tableId = kvdbRawHeader(database).ids.vxTable;
  if (!tableId.isNull()) {
    // A table left erased (by a program that wrote a later version) comes back.
    const KvSmartPtr<KvDbVXTable> table =
        KvSmartPtr<KvDbVXTable>::fromObject(tableId.openOrThrow(KvDb::openForWriting, true).get());
    if (table->isMarkedErased()) table->setErased(false);
    return table;
  }
  const KvSmartPtr<KvDbVXTable> table = KvDbVXTable::createInstance();
  tableId = database->addObject(table.get(), KvDbObjectId());
  return table;
}

// The next record the table's walk hands out (erased ones included and brought back), or a new
// record appended to the table when the walk is done.
class RecordSource {
 public:
  explicit RecordSource(KvDbVXTable* table)
      : table_(table), walk_(table->newIterator(true, false)) {}

  KvSmartPtr<KvDbVXTableRecord> next() {
    while (!exhausted_ && !walk_->done()) {
      const KvDbSymbolTableRecordPtr opened = walk_->openRecord(KvDb::openForWriting, true);
      walk_->step(true, false);
      if (!opened) continue;
      KvSmartPtr<KvDbVXTableRecord> record =
          KvSmartPtr<KvDbVXTableRecord>::fromObject(opened.get());
      if (record->isMarkedErased()) record->setErased(false);
      return record;
    }
    // Records appended from here on would come into the walk's view: it ends for good.
    exhausted_ = true;
    const KvSmartPtr<KvDbVXTableRecord> made = KvDbVXTableRecord::createInstance();
    table_->addRecord(made.get());
    return made;
  }

  // Erases every record not handed out yet.
  void eraseRest() {
    if (exhausted_) return;
    for (; !walk_->done(); walk_->step(true, true)) {
      const KvDbSymbolTableRecordPtr record = walk_->openRecord(KvDb::openForWriting);
      if (record && !record->isMarkedErased()) record->setErased(true);
    }
  }

 private:
  KvDbVXTable* table_;
  KvSmartPtr<KvDbSymbolTableIterator> walk_;
  bool exhausted_ = false;
};

void rebuild(KvDbDatabase* database, const KvDbLayout& layout) {
  // The table and its records keep recording undo: the save that rebuilds them for its file
  // takes the rebuild back with the rest of its conversion.
  const KvSmartPtr<KvDbVXTable> table = openOrCreateTable(database);
  KvDbObjectIteratorPtr viewports = layout.newViewportIterator();
  if (viewports->done()) return;

  RecordSource records(table.get());
  const KvSmartPtr<KvDbVXTableRecord> blank = records.next();
  blank->putViewportId(KvDbObjectId());
  blank->putNextRecordId(KvDbObjectId());
  blank->setViewportOn(false);
  if (!blank->fetchName().isEmpty()) blank->putName(KvString());

  int32_t number = 1;
  for (; !viewports->done(); viewports->step(), ++number) {
    const KvDbObjectPtr opened = viewports->objectId().openOrThrow(KvDb::openForWriting);
    KvDbSheetViewport* viewport = kvdbSheetViewportOf(opened.get());
    const KvSmartPtr<KvDbVXTableRecord> record = records.next();
    const KvString name = number == 1 ? KvString(u"1") : KvString();
    if (record->fetchName() != name) record->putName(name);
    record->putViewportId(opened->id());
    record->setViewportOn(viewport->isDisplayed());
    viewport->putVXRecordId(record->id());
  }
  records.eraseRest();

  KvSmartPtr<KvDbVXTableRecord> previous;
  for (viewports = layout.newViewportIterator(); !viewports->done(); viewports->step()) {
    const KvDbObjectPtr opened = viewports->objectId().openOrThrow(KvDb::openForReading);
    const KvSmartPtr<KvDbVXTableRecord> record = openAs<KvDbVXTableRecord>(
        kvdbSheetViewportOf(opened.get())->fetchVXRecordId(), KvDb::openForWriting);
    if (previous)
      previous->putNextRecordId(record->id());
    else
      kvdbRawHeader(database).ids.currentViewportEntity = record->id();
    previous = record;
  }
  if (previous) previous->putNextRecordId(KvDbObjectId());
}

}  // namespace

void kvdbRebuildVXTable(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  const KvSmartPtr<KvDbBlockTableRecord> paperSpace =
      openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId(), KvDb::openForReading);
  // A paper space that no layout owns has no viewports to list (the layout repair after a
  // load gives it one); the save goes on with the table as it is.
  const KvDbObjectId layoutId = paperSpace->owningLayoutId();
  if (layoutId.isNull()) return;
  const KvDbLayoutPtr layout = openAs<KvDbLayout>(layoutId, KvDb::openForReading);
  database->startTransaction();
  try {
    rebuild(database, *layout);
  } catch (...) {
    database->abortTransaction();
    throw;
  }
  database->endTransaction();
}

void kvdbProvideVXTableSteps() {
  kvdbProvideLoadStepFunction(kvdbRebuildVXTableStep, [](KvDbDatabase* database, int32_t, int32_t) {
    kvdbRebuildVXTable(database);
  });
  kvdbProvideObjectStepFunction(kvdbSwitchViewportStep, [](KvDbObject* object, int32_t on) {
    KvDbSheetViewport* viewport = kvdbSheetViewportOf(object);
    if (on)
      viewport->setOn();
    else
      viewport->setOff();
  });
  kvdbProvideObjectStepFunction(kvdbLinkViewportToVXRecordStep, [](KvDbObject* object, int32_t) {
    const KvSmartPtr<KvDbVXTableRecord> record = KvDbVXTableRecord::query(object);
    if (!record)
      kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbVXTableRecord::staticClass());
    const KvDbObjectId viewportId = record->fetchViewportId();
    if (viewportId.isNull()) return;
    const KvDbObjectPtr viewport = viewportId.openOrThrow(KvDb::openForWriting);
    kvdbSheetViewportOf(viewport.get())->putVXRecordId(record->id());
  });
}

void kvdbWithdrawVXTableSteps() {
  kvdbWithdrawLoadStep(kvdbRebuildVXTableStep);
  kvdbWithdrawLoadStep(kvdbSwitchViewportStep);
  kvdbWithdrawLoadStep(kvdbLinkViewportToVXRecordStep);
}
