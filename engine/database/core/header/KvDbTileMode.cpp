#include "KvDbTileMode.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbHeaderSetter.h"
#include "KvDbLoadSteps.h"

namespace {

constexpr const KvChar kName[] = u"TILEMODE";

}  // namespace

void kvdbAnnounceTileModeWillChange(KvDbDatabase* database) {
  KvDbHeaderSetter::announceWillChange(database, KvString(kName),
                                       &KvDbDatabaseImpl::fireWillChangeTILEMODE);
}

void kvdbAnnounceTileModeChanged(KvDbDatabase* database) {
  KvDbHeaderSetter::announceChanged(database, KvString(kName),
                                    &KvDbDatabaseImpl::fireChangedTILEMODE);
}

void kvdbStoreTileMode(KvDbDatabase* database, bool value) {
  kvdbAnnounceTileModeWillChange(database);
  database->requireOpenForWrite(false, true);
  kvdbRecordTileModeSwitch(database);
  database->databaseImpl()->header_.vars.TILEMODE = value;
  kvdbAnnounceTileModeChanged(database);
}

void KvDbDatabase::assignTILEMODE(bool value) {
  if (fetchTILEMODE() == value) return;
  if (kvdbRunLoadStep(kvdbSwitchTileModeStep, this, value ? 1 : 0, 0)) return;
  kvdbStoreTileMode(this, value);
}
