#include "KvDbLibraryInfo.h"

KvDbLibraryInfo::KvDbLibraryInfo() {
  version_.setFormatted(u"%d.%2.2d", kMajorVersion, kMinorVersion);
}

KvString KvDbLibraryInfo::libraryName() const { return KvString(u"KVG SDK"); }
KvString KvDbLibraryInfo::versionText() const { return version_; }
KvString KvDbLibraryInfo::companyName() const { return KvString(u"Kestrel Vector Guild"); }
KvString KvDbLibraryInfo::copyrightText() const {
  return KvString(u"Copyright (C) Kestrel Vector Guild");
}
KvString KvDbLibraryInfo::productVersionText() const { return KvString(u"KVG SDK 22.12.0.0"); }

const KvDbLibraryInfo& kvdbLibraryInfo() {
  static const KvDbLibraryInfo info;
  return info;
}
