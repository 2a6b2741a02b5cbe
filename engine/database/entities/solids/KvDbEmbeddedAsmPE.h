// The protocol extension that marks a modeller entity's solid-model data as embedded: such an
// entity keeps its data in its own record in files of the 2013 format and later instead of the
// file's data-storage section. One static object is attached to the region, 3D solid, body and
// surface classes while the entities module is loaded.
#ifndef KV_DB_EMBEDDED_ASM_PE_H
#define KV_DB_EMBEDDED_ASM_PE_H

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbEntity;

class KvDbEmbeddedASMEntPropsPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbEmbeddedASMEntPropsPE)
 public:
  // The entity must be open for write. eNullObjectPointer for a null entity; an entity of a
  // class without solid-model data raises NotThatKindOfClass and nothing changes.
  virtual void setEmbedded(KvDbEntity* entity, bool embedded) const;
  // Whether the entity's data are marked embedded; the same refusals, open for read.
  virtual bool isEmbedded(const KvDbEntity* entity) const;
};

// The extension joins the modeller entity classes (registered before) and leaves them again.
void kvdbAttachEmbeddedAsmPE();
void kvdbDetachEmbeddedAsmPE();

#endif  // KV_DB_EMBEDDED_ASM_PE_H
