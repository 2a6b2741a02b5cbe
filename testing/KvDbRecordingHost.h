#ifndef KV_DB_RECORDING_HOST_H
#define KV_DB_RECORDING_HOST_H

// A host and an audit that keep what they are told, for tests of repairs, proxies and their
// reports.

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbHostAppServices.h"
#include "KvPwdCache.h"
#include "KvTestHostAppServices.h"

class KvDbRecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class KvDbRecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    errors.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" + validation.toAnsi() +
                     "|" + defaultValue.toAnsi());
  }
  std::vector<std::string> errors;
};

#endif  // KV_DB_RECORDING_HOST_H
