#pragma once

// The database host services with the operations every host must supply answered trivially, for
// tests that need a host but none of its files, fonts or passwords. Static lifetime: reference
// counting does nothing.

#include "KvDbHostAppServices.h"
#include "KvPwdCache.h"

class KvTestHostAppServices : public KvDbHostAppServices2 {
 public:
  void addReference() const override {}
  void release() const override {}
  KvString findFile(const KvString&, const KvDbBaseDatabase*, int32_t) override {
    return KvString();
  }
  KvDbHostAppProgressMeter* progressMeter() override { return nullptr; }
  KvString substituteFontName(const KvString&, int32_t) override { return KvString(); }
  KvSmartPtr<KvPwdCache> passwordCache() override { return KvSmartPtr<KvPwdCache>(); }
};
