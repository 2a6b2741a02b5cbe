#include "KvReplayManager.h"

#include <cctype>

#include "KvGeReplayHooks.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvSingletonRegistry.h"
#include "KvString.h"

namespace {

bool equalNoCase(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool listMatches(const std::vector<std::string>& list, const char* family, const char* qualifier) {
  for (const std::string& entry : list)
    if (kvReplayListEntryMatches(entry, family, qualifier)) return true;
  return false;
}

bool enabledByEnvironment() {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) return false;
  KvString value;
  if (services->getEnvVar(KvString(u"KV_REPLAY_ENABLED"), value) != eOk) return false;
  value.toLower();
  return value == u"true" || value == u"1";
}

}  // namespace

bool kvReplayListEntryMatches(const std::string& entry, const char* family, const char* qualifier) {
  const std::string name = family ? family : "";
  if (entry.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (!equalNoCase(entry[i], name[i])) return false;
  if (entry.size() == name.size()) return true;
  // A letter, digit or '_' after the name continues another name that merely starts with this
  // one ("ProjectPoints" is not "ProjectPoint"); only a separator may follow.
  const unsigned char next = static_cast<unsigned char>(entry[name.size()]);
  if (std::isalnum(next) || next == '_') return false;
  if (!qualifier) return true;
  // One separator character, then the qualifier.
  const std::string rest = entry.substr(name.size() + 1);
  const std::string wanted = qualifier;
  if (rest.size() != wanted.size()) return false;
  for (size_t i = 0; i < rest.size(); ++i)
    if (!equalNoCase(rest[i], wanted[i])) return false;
  return true;
}

ReplayManager::ReplayManager() {
  settings_.enabled = enabledByEnvironment();
  stack_.push_back(Level{});
}

namespace {
// Constant-initialised, so that geometry used while other statics are built finds it ready.
constinit KvRuntimeSingleton<ReplayManager> gManager("ReplayManager");
}  // namespace

ReplayManager& ReplayManager::instance() { return gManager.get(); }

void ReplayManager::configure(const Settings& settings) {
  KvMutexGuard guard(lock_);
  settings_ = settings;
}

ReplayManager::Settings ReplayManager::settings() const {
  KvMutexGuard guard(lock_);
  return settings_;
}

void ReplayManager::setListener(Listener* listener) {
  KvMutexGuard guard(lock_);
  listener_ = listener;
}

int32_t ReplayManager::depth() const {
  KvMutexGuard guard(lock_);
  return static_cast<int32_t>(stack_.size());
}

bool ReplayManager::shouldRecord(const char* family, const char* qualifier) const {
  KvMutexGuard guard(lock_);
  if (!settings_.enabled) return false;
  if (settings_.maxDepth < static_cast<int32_t>(stack_.size())) return false;
  if (listMatches(settings_.blackList, family, qualifier)) return false;
  if (!settings_.whiteList.empty()) return listMatches(settings_.whiteList, family, qualifier);
  if (settings_.verbosityTable.empty()) return true;
  const auto found = settings_.verbosityTable.find(family ? family : "");
  const int32_t level = found == settings_.verbosityTable.end() ? 100 : found->second;
  return settings_.verbosity >= level;
}

std::string ReplayManager::fileNameFor(const KvReplay::Operator& op) const {
  // The counters (and labels) of the enclosing levels keep nested records apart and in order.
  std::string name;
  for (const Level& level : stack_) {
    name += std::to_string(level.counter);
    if (!level.label.empty()) name += "_" + level.label;
    name += "_";
  }
  name += op.name();
  name += ".json";
  return name;
}

uint8_t ReplayManager::beginOperator(KvReplay::Operator* op) {
  if (!op) return 0;
  KvMutexGuard guard(lock_);
  ++stack_.back().counter;
  Level level;
  level.op = op;
  level.fileName = fileNameFor(*op);
  stack_.push_back(level);
  if (listener_) listener_->inputRecord(*op, stack_.back().fileName);
  return 1;
}

uint8_t ReplayManager::endOperator(KvReplay::Operator* op) {
  if (!op) return 0;
  KvMutexGuard guard(lock_);
  // The base level is never removed.
  for (size_t i = stack_.size(); i-- > 1;) {
    if (stack_[i].op != op) continue;
    const std::string fileName = stack_[i].fileName;
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i), stack_.end());
    if (listener_) listener_->outputRecord(*op, fileName);
    return 1;
  }
  if (listener_) listener_->outputRecord(*op, fileNameFor(*op));
  return 1;
}

void ReplayManager::addComment(const char* text) {
  KvMutexGuard guard(lock_);
  stack_.back().label = text ? text : "";
}

void ReplayManager::abandonOperator(const KvReplay::Operator* op) {
  if (!op) return;
  KvMutexGuard guard(lock_);
  for (size_t i = stack_.size(); i-- > 1;) {
    if (stack_[i].op != op) continue;
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i), stack_.end());
    return;
  }
}
