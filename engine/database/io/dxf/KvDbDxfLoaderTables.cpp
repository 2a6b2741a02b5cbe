// The TABLES section: each symbol table into the slot of the header that holds it.
#include "KvDbDxfLoader.h"

#include "KvAuditInfo.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbMessageText.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

namespace {

struct TableSlot {
  const char16_t* name;
  KvDbObjectId KvDbHeader::DatabaseIds::*field;
  const char16_t* className;
};

constexpr TableSlot kTableSlots[] = {
    {u"VPORT", &KvDbHeader::DatabaseIds::viewportTable, u"AcDbViewportTable"},
    {u"LTYPE", &KvDbHeader::DatabaseIds::linetypeTable, u"AcDbLinetypeTable"},
    {u"LAYER", &KvDbHeader::DatabaseIds::layerTable, u"AcDbLayerTable"},
    {u"STYLE", &KvDbHeader::DatabaseIds::textStyleTable, u"AcDbTextStyleTable"},
    {u"VIEW", &KvDbHeader::DatabaseIds::viewTable, u"AcDbViewTable"},
    {u"UCS", &KvDbHeader::DatabaseIds::ucsTable, u"AcDbUCSTable"},
    {u"APPID", &KvDbHeader::DatabaseIds::regAppTable, u"AcDbRegAppTable"},
    {u"DIMSTYLE", &KvDbHeader::DatabaseIds::dimStyleTable, u"AcDbDimStyleTable"},
    {u"BLOCK_RECORD", &KvDbHeader::DatabaseIds::blockTable, u"AcDbBlockTable"},
};

}  // namespace

void KvDbDxfLoader::readTablesSection() {
  KvDbDxfFiler& filer = *filer_;
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  for (;;) {
    if (filer.nextGroupCode() != kCodeRecordName) kvThrowError(eInvalidGroupCode);
    const KvString value = upper(filer.readStringValue());
    if (isName(value, kEndSection.text)) return;
    if (!isName(value, kTable.text)) kvThrowError(eBadDxfSequence);
    while (filer.nextGroupCode() != kCodeName) {
    }
    const KvString name = upper(filer.readStringValue());
    const KvString place = common().itemPlace();
    const KvDbHandle handle = readObjectHandle();
    const TableSlot* slot = nullptr;
    for (const TableSlot& s : kTableSlots)
      if (name == KvString(s.name)) slot = &s;
    KvDbObjectId id = slot ? ids.*(slot->field) : KvDbObjectId();
    KvSmartPtr<KvDbObject> table;
    bool skipped = false;
    if (slot && id.isNull()) {
      id = database_->getObjectIdByHandle(handle, true);
      if (id.stub()->objectField())
        id = database_->getObjectIdByHandle(kvdbNextHandle(database_), true);
      const KvRxDictionaryPtr classes = kvrxClassDictionary();
      const KvSmartPtr<KvRxClass> c = KvSmartPtr<KvRxClass>::queryFrom(
          classes ? classes->lookup(KvString(slot->className)).get() : nullptr);
      KvRxObjectPtr made;
      if (c) made = c->newInstance();
      if (!made) {
        // No class makes this table. Leaving its records out would lose them without a word, so
        // only a recovery does that, and it reports the table; its items and records are passed
        // over, up to and with its ENDTAB.
        if (!auditInfo_)
          throw KvError_FileException(
              eBadDxfFile, stream_ ? stream_->sourceName() : KvString(),
              KvString(u"DXF table ") + name + KvString(u" cannot be read yet"));
        auditInfo_->addErrorsFound(1);
        auditInfo_->printErrorText(name, KvString(), KvString(u"Not readable"),
                                   KvString(u"Left out"));
        for (;;) {
          if (filer.nextGroupCode() == kCodeRecordName &&
              isName(upper(filer.readStringValue()), kEndTable.text))
            break;
        }
        skipped = true;
      } else {
        if (!KvDbSymbolTable::query(made.get()))
          kvrxThrowNotThatKindOfClass(made->dynamicClass(), KvDbSymbolTable::staticClass());
        table = KvSmartPtr<KvDbObject>::queryFrom(made.get());
        bindObject(database_, id, table.get());
      }
    } else if (slot) {
      table = id.openOrThrow(KvDb::openForWriting);
      if (!KvDbSymbolTable::query(table.get()))
        kvrxThrowNotThatKindOfClass(table->dynamicClass(), KvDbSymbolTable::staticClass());
    }
    if (skipped) continue;
    if (table) {
      const KvDbObjectId outer = currentObjectId_;
      currentObjectId_ = id;
      KvResult result = eOk;
      try {
        result = table->readDxf(filer);
      } catch (...) {
        currentObjectId_ = outer;
        throw;
      }
      currentObjectId_ = outer;
      if (result != eOk) kvThrowError(result);
      ids.*(slot->field) = id;
      continue;
    }
    passOverUnknownTable(name, place);
  }
}
