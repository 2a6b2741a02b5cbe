#ifndef KV_COLLECTING_AUDIT_H
#define KV_COLLECTING_AUDIT_H

// An audit information that keeps each finding as "name|value|validation|default", for tests
// that look at what an audit or a recovery reported.

#include <string>
#include <vector>

#include "KvAuditInfo.h"

class KvCollectingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    findings.push_back((name + u"|" + value + u"|" + validation + u"|" + defaultValue).toAnsi());
  }
  std::vector<std::string> findings;
};

#endif  // KV_COLLECTING_AUDIT_H
