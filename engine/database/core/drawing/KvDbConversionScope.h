// Marks a version conversion running on a database for the scope's lifetime, however the
// conversion ends; scopes nest. The conversion's progress meter lives with the database.
#ifndef KV_DB_CONVERSION_SCOPE_H
#define KV_DB_CONVERSION_SCOPE_H

#include <memory>

class KvDbDatabase;
class KvDbDatabaseImpl;
class KvDbHostAppProgressMeter;

class KvDbConversionScope {
 public:
  // A null database is left alone.
  explicit KvDbConversionScope(KvDbDatabase* database);
  ~KvDbConversionScope();
  KvDbConversionScope(const KvDbConversionScope&) = delete;
  KvDbConversionScope& operator=(const KvDbConversionScope&) = delete;

 private:
  KvDbDatabaseImpl* impl_;
};

// The meter of a version conversion, null until the header round trip installs one. Saving for
// an older version steps it once per object converted; each step does nothing without a meter.
KvDbHostAppProgressMeter* kvdbConversionMeter(const KvDbDatabase* database);
void kvdbInstallConversionMeter(KvDbDatabase* database,
                                std::unique_ptr<KvDbHostAppProgressMeter> meter);
// Starts and stops the installed meter; without one nothing happens.
void kvdbStartConversionMeter(KvDbDatabase* database);
void kvdbStopConversionMeter(KvDbDatabase* database);

#endif  // KV_DB_CONVERSION_SCOPE_H
