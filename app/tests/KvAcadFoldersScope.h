// Points the ACAD environment variable (the folders the host searches for fonts and pattern
// files) at folders a test made, and puts back what it held when the scope ends: its old value,
// or no variable at all when there was none.
#ifndef KV_ACAD_FOLDERS_SCOPE_H
#define KV_ACAD_FOLDERS_SCOPE_H

#include <stdlib.h>

#include <string>

#include "ExSystemServices.h"
#include "KvAppTestSupport.h"

class KvAcadFoldersScope {
 public:
  explicit KvAcadFoldersScope(ExSystemServices& host) : host_(host) {
    hadValue_ = host_.ExSystemServices::getEnvVar(u"ACAD", saved_) == eOk;
  }
  ~KvAcadFoldersScope() {
    if (hadValue_)
      host_.ExSystemServices::setEnvVar(u"ACAD", saved_);
    else
      unsetenv("ACAD");
  }
  KvAcadFoldersScope(const KvAcadFoldersScope&) = delete;
  KvAcadFoldersScope& operator=(const KvAcadFoldersScope&) = delete;

  // Folders separated by ";", searched in that order.
  KvResult set(const std::string& folders) {
    return host_.ExSystemServices::setEnvVar(u"ACAD", wideOf(folders));
  }

 private:
  ExSystemServices& host_;
  KvString saved_;
  bool hadValue_ = false;
};

#endif  // KV_ACAD_FOLDERS_SCOPE_H
