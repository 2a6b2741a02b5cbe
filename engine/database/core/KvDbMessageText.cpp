#include "KvDbMessageText.h"

#include <cstdarg>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvResultMessages.h"

KvString kvdbMessageText(const KvDbObject* object, int32_t id, ...) {
  KvDbDatabase* database = object ? KvDbObjectImpl::of(object)->database_ : nullptr;
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  va_list args;
  va_start(args, id);
  KvString text;
  try {
    text = host ? host->formatMessageTextV(id, &args) : kvrxFormatMessageV(id, &args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return text;
}

KvString kvdbDatabaseMessageText(const KvDbDatabase* database, int32_t id, ...) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  va_list args;
  va_start(args, id);
  KvString text;
  try {
    text = host ? host->formatMessageTextV(id, &args) : kvrxFormatMessageV(id, &args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return text;
}
