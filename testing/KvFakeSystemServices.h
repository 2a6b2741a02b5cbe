#ifndef KV_FAKE_SYSTEM_SERVICES_H
#define KV_FAKE_SYSTEM_SERVICES_H

// System services for tests: the runtime's defaults plus answers for what they leave abstract,
// and a record of the warnings the runtime reports and the names it asks to instantiate.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvResultMessages.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

class KvFakeSystemServices : public KvStaticRxObject<KvRxSystemServices> {
 public:
  int64_t fileCreationTime(const KvString&) override { return -1; }
  // The times and sizes a test gives its file names; -1 for any other name.
  int64_t fileModificationTime(const KvString& name) override {
    const auto found = modificationTimes.find(name.toAnsi());
    return found == modificationTimes.end() ? -1 : found->second;
  }
  int64_t fileSize(const KvString& name) override {
    const auto found = fileSizes.find(name.toAnsi());
    return found == fileSizes.end() ? -1 : found->second;
  }
  std::map<std::string, int64_t> modificationTimes;
  std::map<std::string, int64_t> fileSizes;
  KvString formatMessageV(uint32_t code, va_list* args) override {
    return kvrxFormatMessageV(int32_t(code), args);
  }
  KvResult getEnvVar(const KvString&, KvString&) override { return eKeyNotFound; }
  KvResult setEnvVar(const KvString&, const KvString&) override { return eOk; }
  using KvRxSystemServices::reportWarning;
  void reportWarning(int32_t, const KvString& text) override { warnings.push_back(text.toAnsi()); }
  // Files are the host's: none unless a test hands out its own.
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t access, uint32_t shareMode,
                                     uint32_t creation) override {
    return onCreateFile ? onCreateFile(name, access, shareMode, creation)
                        : KvSmartPtr<KvStreamBuf>();
  }
  bool accessFile(const KvString& name, uint32_t access) override {
    return onAccessFile && onAccessFile(name, access);
  }
  KvRxModule* instantiateModule(const KvString& name, bool quiet) override {
    asked.push_back(name.toAnsi());
    return KvRxSystemServices::instantiateModule(name, quiet);
  }

  std::function<KvSmartPtr<KvStreamBuf>(const KvString&, uint32_t, uint32_t, uint32_t)>
      onCreateFile;
  std::function<bool(const KvString&, uint32_t)> onAccessFile;
  std::vector<std::string> warnings;
  std::vector<std::string> asked;
};

#endif  // KV_FAKE_SYSTEM_SERVICES_H
