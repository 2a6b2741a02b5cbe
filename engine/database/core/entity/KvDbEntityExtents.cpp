#include "KvDbEntity.h"
#include "KvGeExtents3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiFastExtCalc.h"

bool kvdbFastGeometricExtents(const KvDbEntity* entity, KvGeExtents3d& extents) {
  entity->requireOpenForRead();
  KvGiContextForDbDatabase context;
  // One measurement follows no later change of the database.
  context.attachDatabase(entity->owningDatabase(), false);
  KvGiFastExtCalc calc;
  calc.bindContext(&context);
  calc.drawNested(entity);
  extents = calc.extents();
  return extents.isValidExtents();
}

// The solid-model entities measure here too: the fast calculator boxes the same extents drawing
// (regeneration kind 7, isolines raised to four) that a full extents vectorizer would.
KvResult KvDbEntity::geometricExtents(KvGeExtents3d& extents) const {
  return kvdbFastGeometricExtents(this, extents) ? eOk : eNullExtents;
}
