// The outside files a drawing depends on (fonts, referenced drawings, images, plot files), each
// listed once under its feature and its file name as the drawing names it, with the number of
// objects that registered it.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "KvResult.h"
#include "KvString.h"

// Entries are counted registrations: every object that refers to a file adds one and releases
// it again when it lets the file go; the entry goes with its last registration. Finding the
// files on disk, their time stamps and the walks of referenced drawings are not kept here yet.
class KvFileDependencyManager {
 public:
  // The index of the entry of the key; a new key gets an entry with one registration, an
  // existing one gains a registration unless noCount is set. Indexes start at 1 and are not
  // reused while the manager lives.
  int32_t addDependency(const KvString& feature, const KvString& fileName, bool affectsGraphics,
                        bool noCount);
  // Drops one registration (every one with force); the entry goes when none is left.
  // eKeyNotFound when there is no entry.
  KvResult releaseDependencyFor(const KvString& feature, const KvString& fileName, bool force);

  // Inspection: the number of entries, and the registrations of one (0 when absent).
  int32_t entryCount() const { return int32_t(entries_.size()); }
  int32_t registrationCount(const KvString& feature, const KvString& fileName) const;

  struct Listed {
    KvString feature;
    KvString fileName;
    bool affectsGraphics = false;
    int32_t registrations = 0;
  };
  // Every entry in the order it was first listed (what a file's list of dependencies keeps).
  std::vector<Listed> listedEntries() const;

 private:
  struct Entry {
    int32_t index;
    int32_t registrations;
    bool affectsGraphics;
  };
  // Feature and file name, compared code unit by code unit.
  using Key = std::pair<KvString, KvString>;

  std::map<Key, Entry> entries_;
  int32_t nextIndex_ = 1;
};
