#include "KvDbSecurityParams.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbCrypt.h"

KvDbSecurityParams::~KvDbSecurityParams() { kvrxWipeText(password); }

void KvDbDatabase::securityParams(KvDbSecurityParams& out) const {
  out = databaseImpl()->securityParams_;
}

bool KvDbDatabase::isProtected(KvDbSecurityParams* out) const {
  const KvDbSecurityParams& params = databaseImpl()->securityParams_;
  if (out) *out = params;
  return params.flags != 0 && (!params.password.isEmpty() || !params.certSubject.isEmpty());
}

void KvDbDatabase::setSecurityParams(const KvDbSecurityParams& params) {
  databaseImpl()->securityParams_ = params;
}
