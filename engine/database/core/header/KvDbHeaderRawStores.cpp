// The raw stores through which readers put file values into the header block. They bypass the
// setters on purpose: a file is read as it stands, and its values are checked afterwards by the
// audit, not refused one by one while the database is half built.
#include "KvDbRawHeader.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimVarSet.h"

KvDbHeaderVariables& kvdbRawHeader(KvDbDatabase* database) {
  return database->databaseImpl()->header_;
}
const KvDbHeaderVariables& kvdbRawHeader(const KvDbDatabase* database) {
  return database->databaseImpl()->header_;
}

void KvDbDatabaseImpl::storeLIMMIN(const KvGePoint2d& value) { header_.vars.LIMMIN = value; }
void KvDbDatabaseImpl::storeLIMMAX(const KvGePoint2d& value) { header_.vars.LIMMAX = value; }
void KvDbDatabaseImpl::storeUCSORG(const KvGePoint3d& value) { header_.vars.UCSORG = value; }
void KvDbDatabaseImpl::storeUCSXDIR(const KvGeVector3d& value) { header_.vars.UCSXDIR = value; }
void KvDbDatabaseImpl::storeUCSYDIR(const KvGeVector3d& value) { header_.vars.UCSYDIR = value; }
void KvDbDatabaseImpl::storePUCSORG(const KvGePoint3d& value) { header_.vars.PUCSORG = value; }
void KvDbDatabaseImpl::storePUCSXDIR(const KvGeVector3d& value) { header_.vars.PUCSXDIR = value; }
void KvDbDatabaseImpl::storePUCSYDIR(const KvGeVector3d& value) { header_.vars.PUCSYDIR = value; }

void KvDbDimVarSet::storeDIMAPOST(const KvString& value) { dimapost = value; }
void KvDbDimVarSet::storeDIMPOST(const KvString& value) { dimpost = value; }
