// The ACDSDATA section: the data-storage schemas and records, into the drawing's data storage.
#include "KvDbDxfLoader.h"

#include "KvAuditInfo.h"
#include "KvDbDxfAcDsData.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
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

}  // namespace

KvDs::ObjectPtr KvDbDxfLoader::createAcDsObject(const KvString& name) const {
  KvSmartPtr<KvRxClass> c;
  if (!acDsClassDictionary_.find(name, c) || !c) return KvDs::ObjectPtr();
  return KvDs::ObjectPtr::queryFrom(c->newInstance().get());
}

KvDs::ObjectPtr KvDbDxfLoader::readAcDsObject(int64_t position) {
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
  kvdbReadAcDsDataSection(
      *filer_, [this](KvDbDxfFiler&) { return readAcDsObject(0); },
      [this](KvDs::Object& object) {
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
