// The registration values of the database classes with a DXF record name that the entities
// module registers outside the DWG class map, in load order. The DXF CLASSES section and the DWG
// class records of a drawing carry these values for each class that is registered.
#ifndef KV_DB_ENTITIES_CLASS_TABLE_H
#define KV_DB_ENTITIES_CLASS_TABLE_H

#include <cstdint>
#include <span>

#include "KvRxClass.h"
#include "KvString.h"

struct KvDbEntitiesClassRow {
  // The position in the module's load sequence.
  uint16_t step;
  const KvChar* className;
  // Empty for the three linked-data bases, which have none.
  const KvChar* dxfName;
  const KvChar* parentName;
  const KvChar* applicationName;
  uint16_t dwgVersion;
  uint16_t maintenanceVersion;
  uint32_t proxyFlags;
  // 387 for entity classes, 384 for object classes.
  uint32_t customFlags;
};

std::span<const KvDbEntitiesClassRow> kvdbEntitiesClassRows();
// The row of a class name; null for a class the table does not hold.
const KvDbEntitiesClassRow* kvdbEntitiesClassRow(const KvString& className);
// Registers the class into its slot with the values of its row; a class the table does not hold
// raises eNotInitializedYet and registers nothing.
void kvdbRegisterEntitiesClass(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                               KvPseudoConstructor constructor);

#endif  // KV_DB_ENTITIES_CLASS_TABLE_H
