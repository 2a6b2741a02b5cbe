// Resolution of external references on demand. Reading and merging a referenced drawing belongs
// to a library above the core, so the core finds the resolver through its runtime class,
// registered under kvdbXrefResolverClass; without it references stay unresolved.
#ifndef KV_DB_XREF_RESOLVER_H
#define KV_DB_XREF_RESOLVER_H

#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbBlockTableRecord;
class KvDbDatabase;

class KvDbXrefResolver : public KvRxObject {
 public:
  // Reads the referenced drawing of the block and merges it into the block's database.
  virtual KvResult resolveBlock(KvDbBlockTableRecord* block) = 0;
  // Erases from the host the layer states that merging the referenced drawing copied into it.
  virtual void dropLayerStates(KvDbDatabase* host, KvDbDatabase* referenced) = 0;
};

inline constexpr const KvChar* kvdbXrefResolverClass = u"KvDbXrefResolverImpl";

// The resolver, or null while no module provides one.
KvSmartPtr<KvDbXrefResolver> kvdbXrefResolver();

// Called before a block reference, a multiple insert or a block record is drawn: an external
// reference or overlay that has not been resolved, unloaded, reported missing or failed is
// resolved first, unless the database's host opens no referenced files on its own
// (KvDbHostAppServices::opensReferencedFiles). Its failure is left in the record's state and does
// not stop the drawing.
void kvdbResolveXrefBeforeDraw(const KvDbBlockTableRecord* block);

#endif  // KV_DB_XREF_RESOLVER_H
