#include "KvDbBindObject.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectUndo.h"
#include "KvError.h"

void kvdbBindNewObject(KvDbObjectId id, KvDbObject* object, KvDbObjectId owner) {
  KvDbStub* stub = id.stub();
  if (!stub || !object || stub->objectField()) throw KvError(eInvalidInput);
  KvDbDatabase* database = stub->database();
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  if (!impl->id_.isNull()) throw KvError(eInvalidInput);
  if (impl->database_ && impl->database_ != database) throw KvError(eWrongDatabase);
  impl->database_ = database;
  stub->clearFlags(KvDbStubFlags::kUnread);
  stub->setObject(object);
  stub->setOwner(owner);
  KvDbDatabaseImpl* data = database->databaseImpl();
  data->recordClassOf(object);
  stub->setFlags(KvDbStubFlags::kConvertedAfterLoad);
  object->requireOpenForWrite(false, true);
  kvdbReportEraseUndo(object->undoRecorder(), true);
  impl->undoMark_ = data->transactionDepth_;
  object->assignOwnerId(owner);
}
