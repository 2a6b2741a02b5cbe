#ifndef KV_DB_DATABASE_FOR_ID_H
#define KV_DB_DATABASE_FOR_ID_H

class KvDbDatabase;
class KvDbObjectId;

// The database that serves an id: null for the null id; the database of its stub when that
// database answers the base database protocol; otherwise the first answer of the resolvers
// added (in the order added) that is neither null nor the stub's database; without one the
// stub's database.
KvDbDatabase* kvdbDatabaseForId(const KvDbObjectId& id);
using KvDbDatabaseResolver = KvDbDatabase* (*)(const KvDbObjectId& id);
void kvdbAddDatabaseResolver(KvDbDatabaseResolver resolver);
void kvdbRemoveDatabaseResolver(KvDbDatabaseResolver resolver);

#endif  // KV_DB_DATABASE_FOR_ID_H
