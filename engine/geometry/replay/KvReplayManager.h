#ifndef KV_REPLAY_MANAGER_H
#define KV_REPLAY_MANAGER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KvMutex.h"

template <class T>
class KvRuntimeSingleton;

namespace KvReplay {
class Operator;
}

// The process-wide operation recorder. It decides which operations are recorded and keeps the
// stack of open operators, whose counters and labels name the records. Turning records into
// files is the listener's business; without one the recorder only keeps its bookkeeping.
class ReplayManager {
 public:
  struct Settings {
    bool enabled = false;
    // Levels allowed on the stack, the base level included: 1 records outermost operations only.
    int32_t maxDepth = 1;
    // Entries are a family name, optionally followed by one separator and a qualifier.
    std::vector<std::string> whiteList;
    std::vector<std::string> blackList;
    int32_t verbosity = 100;
    // Family name -> level; a name not listed has level 100.
    std::map<std::string, int32_t> verbosityTable;
  };

  // Receives each record with the file name the recorder chose for it.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void inputRecord(const KvReplay::Operator& op, const std::string& fileName) = 0;
    virtual void outputRecord(const KvReplay::Operator& op, const std::string& fileName) = 0;
  };

  // Created on first use, recording switched on when "KV_REPLAY_ENABLED" is "1" or "true".
  // Made while the runtime runs, it is registered with it ("KvSingleton_ReplayManager") and
  // ends with it; the next use makes a new one.
  static ReplayManager& instance();

  void configure(const Settings& settings);
  Settings settings() const;
  // Not owned; null detaches. The listener must outlive its attachment.
  void setListener(Listener* listener);

  bool shouldRecord(const char* family, const char* qualifier) const;
  uint8_t beginOperator(KvReplay::Operator* op);
  uint8_t endOperator(KvReplay::Operator* op);
  void addComment(const char* text);
  // Removes the operator's level (and any left open above it) without an output record.
  void abandonOperator(const KvReplay::Operator* op);

  // Levels on the stack, the base level included.
  int32_t depth() const;

 private:
  friend class ::KvRuntimeSingleton<ReplayManager>;
  ReplayManager();

  struct Level {
    const KvReplay::Operator* op = nullptr;
    std::string label;
    int32_t counter = 0;
    std::string fileName;
  };

  std::string fileNameFor(const KvReplay::Operator& op) const;

  mutable KvMutex lock_;
  Settings settings_;
  Listener* listener_ = nullptr;
  std::vector<Level> stack_;
};

// Whether a white- or black-list entry matches the family and qualifier: the entry starts with
// the name (any case) and ends there, or a separator (neither a letter, a digit nor '_') follows
// the name and the qualifier is null or equals (any case) what follows the separator.
bool kvReplayListEntryMatches(const std::string& entry, const char* family, const char* qualifier);

#endif  // KV_REPLAY_MANAGER_H
