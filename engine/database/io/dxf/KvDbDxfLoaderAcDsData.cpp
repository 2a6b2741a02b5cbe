// The ACDSDATA section: the data-storage schemas and records, into the drawing's data storage.
#include "KvDbDxfLoader.h"

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDxfAcDsData.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecord.h"
#include "KvDsSchema.h"
#include "KvError.h"
#include "KvRaise.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

namespace {

// A file that ends inside the section is the load's end, not one bad object.
bool isEndOfFile(const KvError& error) { return error.resultCode() == eEndOfFile; }

void reportPassedOverGroups(const KvDs::Object& object, int passedOver) {
  KvDbHostAppServices* host = object.database() ? object.database()->hostServices() : nullptr;
  if (!host) return;
  KvString text;
  if (object.isKindOf(KvDs::Record::staticClass())) {
    const auto* record = static_cast<const KvDs::Record*>(&object);
    KvDbHandle handle;
    try {
      handle = record->ownerHandle();
    } catch (const KvError&) {
      // Named without its handle; the attach that follows reports the value.
    }
    text.setFormatted(u"DXF %hs of handle %llX: %d groups after what it reads are left out",
                      kAcDsRecord.ascii, static_cast<unsigned long long>(uint64_t(handle)),
                      passedOver);
  } else if (object.isKindOf(KvDs::Schema::staticClass())) {
    const auto* schema = static_cast<const KvDs::Schema*>(&object);
    text.setFormatted(u"DXF %hs \"%ls\": %d groups after what it reads are left out",
                      kAcDsSchema.ascii, schema->name.wideText(), passedOver);
  } else {
    return;
  }
  host->reportWarningText(text);
}

}  // namespace

KvDs::ObjectPtr KvDbDxfLoader::createAcDsObject(const KvString& name) const {
  KvSmartPtr<KvRxClass> c;
  if (!acDsClassDictionary_.find(name, c) || !c) return KvDs::ObjectPtr();
  return KvDs::ObjectPtr::queryFrom(c->newInstance().get());
}

KvDs::ObjectPtr KvDbDxfLoader::readAcDsObject(int64_t position, bool* readFailed) {
  if (readFailed) *readFailed = false;
  KvDbDxfFiler& filer = *filer_;
  if (position != 0) filer.seek(position, 0);
  if (filer.nextGroupCode() != kCodeRecordName) kvThrowError(eInvalidGroupCode);
  const KvString name = filer.readStringValue();
  const KvDs::ObjectPtr object = createAcDsObject(name);
  if (!object) kvThrowError(eInvalidGroupCode);
  object->setDatabase(database_);
  try {
    object->readDxf(filer);
  } catch (const KvError& e) {
    if (!auditInfo_ || isEndOfFile(e)) throw;
    if (readFailed) *readFailed = true;
    auditInfo_->addErrorsFound(1);
    auditInfo_->addErrorsFixed(1);
    auditInfo_->printErrorText(name, KvString(), kvdbDatabaseMessageText(database_, kMsgInvalid),
                               kvdbDatabaseMessageText(database_, kMsgSkip));
  }
  return object;
}

void KvDbDxfLoader::readAcDsDataSection() {
  // Saves for older versions decompose what the drawing came with.
  kvdsDatabaseStorageOf(database_).holdsRecords = true;
  bool readFailed = false;
  kvdbReadAcDsDataSection(
      *filer_, [this, &readFailed](KvDbDxfFiler&) { return readAcDsObject(0, &readFailed); },
      [this, &readFailed](KvDs::Object& object, int passedOver) {
        // Groups after what an object reads are data of it no reader here keeps; an object
        // whose read failed has been reported whole.
        if (passedOver > 0 && !readFailed) reportPassedOverGroups(object, passedOver);
        try {
          object.attachToDatabase();
          if (const KvSmartPtr<KvDs::Schema> schema = KvDs::Schema::query(&object))
            KvDs::kvdsReportSchemaLeftOut(database_, schema->name);
        } catch (const KvError&) {
          // Values of a kind the object cannot use: the object is left out.
          if (!auditInfo_) throw;
          auditInfo_->addErrorsFound(1);
          auditInfo_->addErrorsFixed(1);
          const bool record = object.isKindOf(KvDs::Record::staticClass());
          auditInfo_->printErrorText(KvString(record ? kAcDsRecord.text : kAcDsSchema.text),
                                     KvString(),
                                     kvdbDatabaseMessageText(database_, kMsgInvalid),
                                     kvdbDatabaseMessageText(database_, kMsgSkip));
        }
      });
}
