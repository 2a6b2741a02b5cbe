#include "KvDbDimStyleRef.h"

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvError.h"

namespace {

constexpr int32_t kMsgDimensionStyle = 708;
constexpr int32_t kMsgInvalid = 546;

}  // namespace

KvString kvdbDimStyleNameOf(KvDbObjectId style) {
  if (style.isNull()) return KvString();
  const KvSmartPtr<KvDbObject> object = style.open();
  const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(object.get());
  return record ? record->fetchName() : KvString();
}

KvDbObjectId kvdbDimStyleIdByName(KvDbDatabase* database, const KvString& name) {
  if (!database) kvThrowError(eNoDatabase);
  return kvdbFindDimStyleIdByName(name, database);
}

void kvdbAuditDimStyleRef(KvDbObject* self, KvDbDatabase* database, KvDbObjectId& style,
                          KvAuditInfo& info) {
  if (!style.isNull()) {
    const KvSmartPtr<KvDbObject> object = style.open();
    if (KvDbDimStyleTableRecord::query(object.get())) return;
  }
  const KvDbObjectId replacement = kvdbFirstDimStyleId(database);
  info.addErrorsFound(1);
  info.printError(self, kvdbMessageText(self, kMsgDimensionStyle, style.handleText().c_str()),
                  kvdbMessageText(self, kMsgInvalid), kvdbDimStyleNameOf(replacement));
  if (!info.isFixing() || replacement.isNull()) return;
  self->requireOpenForWrite();
  style = replacement;
  info.addErrorsFixed(1);
}

void kvdbAuditDimStyleOverrides(KvDbObject* self, KvAuditInfo& info) {
  KvDbDimOverrides::audit(info, *self);
}
