// What the B-rep filler's material and colour helper asks of a drawing database, answered through
// the database's protocol extension and its drawing context. The filler sits below the database
// and finds this only as the runtime service the "ModelerGeometry" module provides.
#ifndef KV_BR_DATABASE_MATERIAL_ACCESS_H
#define KV_BR_DATABASE_MATERIAL_ACCESS_H

#include <cstdint>

#include "KvBaseMaterialAndColorHelper.h"
#include "KvRxObject.h"

// Material ids travel as the pointer-sized values of object ids (their stubs). Stateless: one
// object serves every database and every helper.
class KvBrDatabaseMaterialAccess : public KvRxObject, public KvBrMaterialDatabaseAccess {
 public:
  // True for an object with a database protocol extension.
  bool servesDatabase(const KvRxObject* database) const override;
  // Null when the database has no extension.
  KvRxObjectPtr newGiContext(KvRxObject* database) const override;
  // The context's lookups in its own database; 0 when the context is not a drawing context or
  // finds nothing.
  uintptr_t materialIdOfHandle(KvRxObject& context, uint64_t handle) const override;
  uintptr_t materialIdOfName(KvRxObject& context, const KvString& name) const override;
  KvRxObjectPtr openObject(KvRxObject* database, uintptr_t id) const override;
  uint64_t materialHandleOfId(KvRxObject* database, uintptr_t id) const override;
  // eNotInitializedYet for a target without an extension; otherwise the extension's answer.
  KvResult createMaterial(KvRxObject* target, KvRxObject* source,
                          const KvGiMaterialTraitsTaker& taker, const KvGiMapper* mapping,
                          const KvCmEntityColor* color, uintptr_t& id) const override;
};

// Provides and withdraws the service; the module's load and unload.
void kvmdProvideMaterialDatabaseAccess();
void kvmdWithdrawMaterialDatabaseAccess();

#endif  // KV_BR_DATABASE_MATERIAL_ACCESS_H
