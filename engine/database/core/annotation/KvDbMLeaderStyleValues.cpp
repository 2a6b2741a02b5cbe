// The header variables' view of the current multileader style: its check of MLEADERSCALE and
// the current-style setter that carries the style's scale over.
#include "KvDbMLeaderStyleValues.h"

#include "KvDbDatabase.h"
#include "KvDbHeaderChecks.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvSysVarValueCheck.h"

const KvDbMLeaderStyleValues* kvdbMLeaderStyleValuesOf(const KvDbObject* object) {
  if (!object) return nullptr;
  const KvRxObjectPtr named = kvrxCastToNamedClass(object, KvString(u"AcDbMLeaderStyle"));
  if (!named) return nullptr;
  return dynamic_cast<const KvDbMLeaderStyleValues*>(object);
}

const KvDbMLeaderStyleValues* kvdbOpenMLeaderStyleValues(KvDbObjectId id,
                                                         KvSmartPtr<KvDbObject>& held) {
  held = nullptr;
  if (id.isNull()) return nullptr;
  try {
    if (id.openCore(held, KvDb::openForReading) != eOk) {
      held = nullptr;
      return nullptr;
    }
  } catch (const KvError&) {
    held = nullptr;
    return nullptr;
  }
  return kvdbMLeaderStyleValuesOf(held.get());
}

void KvDbHeaderCheck::MLeaderScale::operator()(KvDbDatabase& database, const char16_t* name,
                                               double value) const {
  KvSysVarValueCheck::requireMLeaderScale(name, &database, value);
}

void KvDbDatabase::assignCurrentMLeaderStyle(KvDbObjectId id) {
  assignCMLEADERSTYLE(id);
  double scale = 0.0;
  {
    KvSmartPtr<KvDbObject> held;
    const KvDbMLeaderStyleValues* style = kvdbOpenMLeaderStyleValues(id, held);
    if (!style) return;
    scale = style->isAnnotative() ? 0.0 : style->fetchScale();
  }
  assignMLEADERSCALE(scale);
}
