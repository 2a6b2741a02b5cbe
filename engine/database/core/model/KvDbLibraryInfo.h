#ifndef KV_DB_LIBRARY_INFO_H
#define KV_DB_LIBRARY_INFO_H

#include <cstdint>

#include "KvString.h"

// The engine library's names and version, as the host services report them by default.
class KvDbLibraryInfo {
 public:
  static constexpr int32_t kMajorVersion = 22;
  static constexpr int32_t kMinorVersion = 12;

  KvDbLibraryInfo();
  KvString libraryName() const;  // "KVG SDK"
  // "22.12": the major and minor versions with two-digit minor, formatted once.
  KvString versionText() const;
  KvString companyName() const;  // "Kestrel Vector Guild"
  KvString copyrightText() const;
  KvString productVersionText() const;  // "KVG SDK 22.12.0.0"

 private:
  KvString version_;
};

// The one library information object, created on first use.
const KvDbLibraryInfo& kvdbLibraryInfo();

#endif  // KV_DB_LIBRARY_INFO_H
