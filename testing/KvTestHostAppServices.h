#ifndef KV_TEST_HOST_APP_SERVICES_H
#define KV_TEST_HOST_APP_SERVICES_H

// The database host services with the operations every host must supply answered trivially, for
// tests that need a host but none of its files, fonts or passwords. Static lifetime: reference
// counting does nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KvDbHostAppServices.h"
#include "KvPwdCache.h"

class KvTestHostAppServices : public KvDbHostAppServices2 {
 public:
  void addReference() const override {}
  void release() const override {}
  // Finds nothing unless a test says where its files are.
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t hint) override {
    return onFindFile ? onFindFile(name, hint) : KvString();
  }
  std::function<KvString(const KvString&, int32_t)> onFindFile;
  // The logon name (kind 1) is the test's, so that what a save writes as its last-saved-by text
  // never depends on who runs the tests; without it the system services are asked.
  KvString userName(int32_t kind) override {
    if (kind == 1 && loginName) return *loginName;
    return KvDbHostAppServices2::userName(kind);
  }
  std::optional<KvString> loginName = KvString(u"tester");
  KvDbHostAppProgressMeter* progressMeter() override { return nullptr; }
  KvString substituteFontName(const KvString&, int32_t) override { return KvString(); }
  KvSmartPtr<KvPwdCache> passwordCache() override { return KvSmartPtr<KvPwdCache>(); }
};

// A test host that keeps every warning the engine passes it, as text.
class KvWarningRecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  std::vector<std::string> warnings;
};

#endif  // KV_TEST_HOST_APP_SERVICES_H
