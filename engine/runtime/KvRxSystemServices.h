#ifndef KV_RX_SYSTEM_SERVICES_H
#define KV_RX_SYSTEM_SERVICES_H

#include <cstdarg>
#include <cstdint>

#include "KvGuid.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvStreamBuf;
class KvRxModule;

// What the runtime asks of its host for everything that touches the operating system: files,
// messages, identifiers, modules, environment variables, the temporary folder and the user's
// name. The host creates one before the runtime starts; it outlives the runtime. The bodies here
// are the defaults a host keeps unless it has something better.
class KvRxSystemServices : public KvRxObject {
 public:
  int32_t referenceCount() const override { return 1; }

  // Null: files are the host's.
  virtual KvSmartPtr<KvStreamBuf> createFile(const KvString& fileName, uint32_t access,
                                             uint32_t shareMode, uint32_t creation);
  virtual bool accessFile(const KvString& fileName, uint32_t access);
  virtual int64_t fileCreationTime(const KvString& fileName) = 0;
  virtual int64_t fileModificationTime(const KvString& fileName) = 0;
  virtual int64_t fileSize(const KvString& fileName) = 0;
  // The text of a message-table entry, formatted with the arguments when args is given.
  virtual KvString formatMessageV(uint32_t code, va_list* args) = 0;
  KvString formatMessage(uint32_t code, ...);
  // The code page that kvCodePageSystem stands for; by default the runtime's setting.
  virtual KvCodePage systemCodePage();
  // A new identifier as "{8-4-4-4-12}" in lower case.
  virtual KvString newGuidText();
  virtual KvGuid newGuid();
  // The module of that name from the static module table; null when quiet, else
  // KvError_FileNotFound naming it.
  virtual KvRxModule* instantiateModule(const KvString& name, bool quiet);
  virtual void discardModule(KvRxModule* module);
  // The name with the module extension ".vx" unless it already ends in it (any case).
  virtual KvString moduleFileName(const KvString& name);
  virtual void reportWarning(int32_t code, const KvString& text);
  virtual void reportWarning(const KvString& text);
  virtual KvResult getEnvVar(const KvString& name, KvString& value) = 0;
  virtual KvResult setEnvVar(const KvString& name, const KvString& value) = 0;
  // The folder for temporary files, ending in "/"; empty when it does not exist.
  virtual KvString temporaryFolder();
  // Kind 1: the login name; any other kind: the user's display name. Empty when unknown.
  virtual KvString userNameOfKind(int32_t kind);
  // A new identifier as "8-4-4-4-12" in lower case.
  virtual KvString newGuidPlainText();
};

// A new random identifier (version 4) from the operating system's random source.
KvGuid kvrxNewGuid();

#endif  // KV_RX_SYSTEM_SERVICES_H
