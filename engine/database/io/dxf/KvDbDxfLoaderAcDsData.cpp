// The ACDSDATA section: the data-storage records, into the drawing's record index.
#include "KvDbDxfLoader.h"

#include "KvAuditInfo.h"
#include "KvDbDxfAcDsData.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbMessageText.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

void KvDbDxfLoader::readAcDsDataSection() {
  kvdbReadAcDsDataSection(*filer_, kvdsRecordIndexOf(database_), [this](const KvError&) {
    if (!auditInfo_) return false;
    auditInfo_->addErrorsFound(1);
    auditInfo_->addErrorsFixed(1);
    auditInfo_->printErrorText(KvString(kAcDsRecord.text), KvString(),
                               kvdbDatabaseMessageText(database_, kMsgInvalid),
                               kvdbDatabaseMessageText(database_, kMsgSkip));
    return true;
  });
}
