#include "KvDeveloperMode.h"

#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvString.h"

bool kvIsDeveloperMode() {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) return false;
  KvString value;
  // An unset variable reads as the empty string, whatever the services answer.
  if (services->getEnvVar(KvString(u"KV_DEVELOPER_MODE"), value) != eOk) value = KvString();
  value.toUpper();
  return value == u"TRUE" || value == u"1";
}
