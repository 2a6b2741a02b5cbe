#include "KvFileDependencyManager.h"

#include <algorithm>

int32_t KvFileDependencyManager::addDependency(const KvString& feature, const KvString& fileName,
                                               bool affectsGraphics, bool noCount) {
  auto [it, added] =
      entries_.try_emplace(Key(feature, fileName), Entry{nextIndex_, 0, affectsGraphics});
  if (added) {
    ++nextIndex_;
    it->second.registrations = 1;
  } else if (!noCount) {
    ++it->second.registrations;
  }
  return it->second.index;
}

KvResult KvFileDependencyManager::releaseDependencyFor(const KvString& feature,
                                                       const KvString& fileName, bool force) {
  const auto it = entries_.find(Key(feature, fileName));
  if (it == entries_.end()) return eKeyNotFound;
  if (force || --it->second.registrations < 1) entries_.erase(it);
  return eOk;
}

int32_t KvFileDependencyManager::registrationCount(const KvString& feature,
                                                   const KvString& fileName) const {
  const auto it = entries_.find(Key(feature, fileName));
  return it == entries_.end() ? 0 : it->second.registrations;
}

std::vector<KvFileDependencyManager::Listed> KvFileDependencyManager::listedEntries() const {
  std::vector<std::pair<int32_t, Listed>> byIndex;
  byIndex.reserve(entries_.size());
  for (const auto& [key, entry] : entries_)
    byIndex.push_back({entry.index, Listed{key.first, key.second, entry.affectsGraphics,
                                           entry.registrations}});
  std::sort(byIndex.begin(), byIndex.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Listed> out;
  out.reserve(byIndex.size());
  for (auto& [index, listed] : byIndex)
    out.push_back(std::move(listed));
  return out;
}
