#include "KvDbEntityChain.h"

#include <unordered_set>

#include "KvAuditInfo.h"
#include "KvDbDwgFiler.h"
#include "KvError.h"

void kvdbReadEntityLinks(KvDbDwgFiler& filer, KvDbEntityChainLinks& links,
                         KvDbEntityLinkSource& source, std::vector<KvDbObjectId>& entities) {
  KvDbEntityChainLinks read;
  filer.readHardPointerRef(read.first);
  filer.readHardPointerRef(read.last);
  links = read;
  kvdbWalkEntityChain(links, source, filer.auditInfo(), entities);
}

void kvdbWalkEntityChain(const KvDbEntityChainLinks& links, KvDbEntityLinkSource& source,
                         KvDbAuditInfo* audit, std::vector<KvDbObjectId>& entities) {
  std::unordered_set<const KvDbStub*> walked;
  KvDbObjectId current = links.first;
  while (!current.isNull() && walked.insert(current.stub()).second) {
    entities.push_back(current);
    KvDbObjectId next;
    try {
      if (!source.takeNextLink(current, next)) break;
    } catch (const KvError&) {
      if (!audit) throw;
      break;
    }
    current = next;
  }
}
