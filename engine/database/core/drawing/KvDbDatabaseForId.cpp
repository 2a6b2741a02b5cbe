#include "KvDbDatabaseForId.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDatabase.h"
#include "KvDbObjectId.h"

namespace {

std::mutex gResolversLock;
std::vector<KvDbDatabaseResolver> gResolvers;

}  // namespace

KvDbDatabase* kvdbDatabaseForId(const KvDbObjectId& id) {
  if (id.isNull()) return nullptr;
  KvDbDatabase* own = id.database();
  if (own && KvDbBaseDatabasePE::query(own)) return own;
  std::vector<KvDbDatabaseResolver> resolvers;
  {
    std::lock_guard<std::mutex> guard(gResolversLock);
    resolvers = gResolvers;
  }
  for (const KvDbDatabaseResolver resolver : resolvers)
    if (KvDbDatabase* found = resolver(id); found && found != own) return found;
  return own;
}

void kvdbAddDatabaseResolver(KvDbDatabaseResolver resolver) {
  std::lock_guard<std::mutex> guard(gResolversLock);
  if (resolver) gResolvers.push_back(resolver);
}

void kvdbRemoveDatabaseResolver(KvDbDatabaseResolver resolver) {
  std::lock_guard<std::mutex> guard(gResolversLock);
  const auto at = std::find(gResolvers.begin(), gResolvers.end(), resolver);
  if (at != gResolvers.end()) gResolvers.erase(at);
}
