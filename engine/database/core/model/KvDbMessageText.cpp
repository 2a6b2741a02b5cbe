#include "KvDbMessageText.h"

#include <cstdarg>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvResultMessages.h"

namespace {

KvString formatForDatabase(const KvDbDatabase* database, int32_t id, va_list* args) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host ? host->formatMessageTextV(id, args) : kvrxFormatMessageV(id, args);
}

// Ends the argument list however the formatting ends.
struct VaListEnd {
  va_list& args;
  ~VaListEnd() { va_end(args); }
};

}  // namespace

KvString kvdbMessageText(const KvDbObject* object, int32_t id, ...) {
  va_list args;
  va_start(args, id);
  const VaListEnd end{args};
  return formatForDatabase(object ? KvDbObjectImpl::of(object)->database_ : nullptr, id, &args);
}

KvString kvdbDatabaseMessageText(const KvDbDatabase* database, int32_t id, ...) {
  va_list args;
  va_start(args, id);
  const VaListEnd end{args};
  return formatForDatabase(database, id, &args);
}
