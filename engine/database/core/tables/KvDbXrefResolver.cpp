#include "KvDbXrefResolver.h"

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvRxDictionary.h"

KvSmartPtr<KvDbXrefResolver> kvdbXrefResolver() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr found = classes ? classes->lookup(KvString(kvdbXrefResolverClass)) : nullptr;
  if (!found) return nullptr;
  const KvRxObjectPtr resolver = static_cast<KvRxClass*>(found.get())->newInstance();
  return KvSmartPtr<KvDbXrefResolver>(dynamic_cast<KvDbXrefResolver*>(resolver.get()));
}

void kvdbResolveXrefBeforeDraw(const KvDbBlockTableRecord* block) {
  if (!block || block->id().isNull()) return;
  const KvDbBlockTableRecordImpl* r = KvDbBlockTableRecordImpl::of(block);
  if (!(r->flagBits() & (KvDbBlockFlags::kExternalReference | KvDbBlockFlags::kOverlaidReference)))
    return;
  constexpr uint16_t kTriedBits = KvDbBlockStatus::kNoFurtherResolution |
                                  KvDbBlockStatus::kUnloaded | KvDbBlockStatus::kFileNotFound;
  if ((r->statusWord_ & kTriedBits) || (r->flagBits() & KvDbRecordFlags::kXrefResolved)) return;
  // Left unresolved, the reference draws as stored, and is still resolved when next drawn under a
  // host that opens referenced files.
  const KvDbDatabase* database = block->owningDatabase();
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (host && !host->opensReferencedFiles()) return;
  const KvSmartPtr<KvDbXrefResolver> resolver = kvdbXrefResolver();
  if (!resolver) return;
  // A failure is kept in the record's state bits, which stop the next attempt.
  resolver->resolveBlock(const_cast<KvDbBlockTableRecord*>(block));
}
