// The getters and the plain setters of the general header variables, generated from the accessor
// list, and the replay of the database's own undo records.
#include <cstdint>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbDimVarSetters.h"
#include "KvDbHeaderChecks.h"
#include "KvDbHeaderSetter.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvString.h"
#include "KvSysVarEvents.h"
#include "KvTimeStamp.h"

namespace KvDbHeaderSetter {

void announceWillChange(KvDbDatabase* database, const KvString& name, Notification own) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  db->fireVariableWillChange(name);
  if (own) (db->*own)();
  kvdbFireSysVarWillChange(database, name);
}

void announceChanged(KvDbDatabase* database, const KvString& name, Notification own) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  db->fireVariableChanged(name);
  if (own) (db->*own)();
  kvdbFireSysVarChanged(database, name);
}

}  // namespace KvDbHeaderSetter

#define KV_HV_GET(NAME, FIELD, TYPE) \
  TYPE KvDbDatabase::fetch##NAME() const { return dbImpl_->header_.vars.FIELD; }
#define KV_HV_OWN(NAME, FIELD, TYPE, PARAM, CODE) KV_HV_GET(NAME, FIELD, TYPE)
#define KV_HV_SET(NAME, FIELD, TYPE, PARAM, CODE, CHECK) KV_HV_GET(NAME, FIELD, TYPE)
#include "KvDbHeaderAccessorList.inc"

#define KV_HV_GET(NAME, FIELD, TYPE)
#define KV_HV_OWN(NAME, FIELD, TYPE, PARAM, CODE)
#define KV_HV_SET(NAME, FIELD, TYPE, PARAM, CODE, CHECK)                                           \
  void KvDbDatabase::assign##NAME(PARAM value) {                                                   \
    using namespace KvDbHeaderCheck;                                                               \
    static constexpr KvDbHeaderSetter::Variable kVariable{u"" #NAME, CODE,                         \
                                                          &KvDbDatabaseImpl::fireWillChange##NAME, \
                                                          &KvDbDatabaseImpl::fireChanged##NAME};   \
    KvDbHeaderSetter::assign(this, dbImpl_->header_.vars.FIELD, value, kVariable, CHECK);          \
  }
#include "KvDbHeaderAccessorList.inc"

namespace {

// The replay of the UCS and PUCS records: the five values in the order the setters wrote them.
template <class Assign>
void replayUcs(KvDbUndoFiler& filer, Assign&& assign) {
  using KvDbHeaderSetter::readOperand;
  const KvGePoint3d origin = readOperand<KvGePoint3d>(filer);
  const KvGeVector3d xAxis = readOperand<KvGeVector3d>(filer);
  const KvGeVector3d yAxis = readOperand<KvGeVector3d>(filer);
  const KvDbObjectId ucs = readOperand<KvDbObjectId>(filer);
  assign(origin, xAxis, yAxis, ucs, int32_t(readOperand<int16_t>(filer)));
}

}  // namespace

void KvDbDatabase::applyUndoRecord(KvDbUndoFiler* filer) {
  if (filer->peekClassTag() != KvDbDatabase::staticClass()) {
    KvDbObject::applyUndoRecord(filer);
    return;
  }
  filer->readClassTag();
  // The replay marks the database as being undone so that the setters skip their checks. The
  // database is never closed, so the mark must go when the record has been replayed.
  struct Undoing {
    KvDbObjectImpl* impl;
    ~Undoing() { impl->setBeingUndone(false); }
  } undoing{dbImpl_};
  dbImpl_->setBeingUndone(true);
  using KvDbHeaderSetter::readOperand;
  const int16_t code = filer->readInt16();
  switch (code) {
    case 7:
      replayUcs(*filer, [&](auto&&... a) { assignUCS(a...); });
      return;
    case 8:
      replayUcs(*filer, [&](auto&&... a) { assignPUCS(a...); });
      return;
    case kvdbSummaryInfoUndoCode:
      kvdbApplySummaryInfoUndo(this, *filer);
      return;
    case kvdbCannoscaleUndoCode:
      kvdbApplyCannoscaleUndo(this, *filer);
      return;
#define KV_HV_GET(NAME, FIELD, TYPE)
#define KV_HV_OWN(NAME, FIELD, TYPE, PARAM, CODE) \
  case CODE:                                      \
    assign##NAME(readOperand<PARAM>(*filer));     \
    return;
#define KV_HV_SET(NAME, FIELD, TYPE, PARAM, CODE, CHECK) KV_HV_OWN(NAME, FIELD, TYPE, PARAM, CODE)
#include "KvDbHeaderAccessorList.inc"
    default:
      if (kvdbReplayDatabaseUndo(*this, code, *filer)) return;
      if (kvdbReplayDimVarUndo(*this, code, *filer)) return;
      // A code with no meaning (a record of a later release, say) changes nothing.
      return;
  }
}
