// Marks a version conversion running on a database for the scope's lifetime, however the
// conversion ends; scopes nest.
#pragma once

class KvDbDatabase;
class KvDbDatabaseImpl;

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
