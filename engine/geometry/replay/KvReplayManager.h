#ifndef KV_REPLAY_MANAGER_H
#define KV_REPLAY_MANAGER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KvGeReplayHooks.h"
#include "KvMutex.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvStreamBuf;
template <class T>
class KvRuntimeSingleton;

// The level of an operation name in a verbosity table; a table ends with a null name.
struct KvReplayLevel {
  int32_t level;
  const char* name;
};
// A named verbosity table; the list of tables ends with an entry of empty name and empty table.
struct KvReplayVerbosityTable {
  const char* name;
  const KvReplayLevel* levels;
};
extern const KvReplayLevel kvReplayMdLevels[];
extern const KvReplayVerbosityTable kvReplayVerbosityTables[];

// The level of the name in the table, ignoring case; 100 when the table does not hold it.
int32_t kvReplayLevelOf(const KvReplayVerbosityTable& table, const char* name);
// The tokens of a list value: ';' and ',' end a token, even an empty one; the last token counts
// when the text does not end with a separator. Nothing is trimmed, case is kept.
std::vector<std::string> kvSplitReplayList(const std::string& text);
// Whether an entry matches: its first characters equal the name ignoring case, and it ends
// there, or no detail is given, or what follows the one separator character after the name
// begins the detail (ignoring case).
bool kvReplayListMatches(const std::vector<std::string>& list, const char* name,
                         const char* detail);

// The process-wide operation recorder. It decides which operations are recorded, keeps the
// stack of operators being recorded, names their files in the current folder and has them
// written at begin ("notinitialized") and end (with the output and the final verdict).
// Recording is done by one thread at a time; the state is guarded for the others all the same.
class ReplayManager {
 public:
  struct Settings {
    bool enabled = false;
    // Validate each operator when it ends.
    bool validate = false;
    // File names of the nested form, else numbered by the flat counter.
    bool nested = true;
    // Recording only while the stack (root entry included) holds at most this many entries,
    // compared unsigned: a negative value sets no limit.
    int32_t depthMax = 1000000000;
    std::vector<std::string> whiteList;
    std::vector<std::string> blackList;
    // Null: no table, every operation passes the verbosity test.
    const KvReplayVerbosityTable* verbosityTable = nullptr;
    int32_t verbosity = 100;
  };

  // What the replay record library above the kernel does for the recorder. Errors are thrown; the
  // recorder swallows those of writeRecord.
  class Listener {
   public:
    virtual ~Listener() = default;
    // Writes the operator's record (name, verdict name, input and, withOutput, the output) to
    // the file of that name, created through openReplayFile.
    virtual void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                             int32_t verdict) = 0;
    // The default comparison of output trees (Operator::compareOutputWithTolerance).
    virtual KvReplay::Verdict compareOutput(const KvReplay::Operator& op,
                                            KvJsonData::JNode* first, KvJsonData::JNode* second,
                                            double tolerance);
  };

  // Verdict numbers of a record.
  static constexpr int32_t kSuccess = 0;
  static constexpr int32_t kNotInitialized = 1;
  static constexpr int32_t kValidationFailed = 3;
  static constexpr int32_t kRunFailed = 4;
  // Files one process writes before recording stops with one warning.
  static constexpr int64_t kFileLimit = 100000;
  // Longer environment values are taken as absent.
  static constexpr size_t kMaxEnvironmentValue = 4096;

  // Created on first use with the settings of the environment (read once, through the system
  // services); registered with the running runtime ("KvSingleton_ReplayManager") and ended
  // with it; the next use makes a new one.
  static ReplayManager& instance();
  // A recorder of its own with these settings, for hosts and tests that drive one directly.
  explicit ReplayManager(Settings settings);

  // Looks a variable up; false when it is absent.
  using EnvironmentLookup = std::function<bool(const char* name, KvString& value)>;
  // The settings the variables give: "KV_REPLAY_ENABLED" first, the others only when it is on.
  static Settings readSettings(const EnvironmentLookup& lookup);
  // Through the runtime's system services; the defaults (off) without them.
  static Settings readSettings();

  // Replaces the default settings (for hosts and tests); the pushed ones stay on top.
  void configure(const Settings& settings);
  // The current settings: the last pushed, else the defaults.
  Settings settings() const;
  // Not owned; null detaches. The listener must outlive its attachment.
  void setListener(Listener* listener);
  Listener* listener() const;
  // Adds a table of operator codecs (ended by a row with a null name; not owned, it must outlive
  // the manager), searched after those added before. A table already added is not added again.
  void addCodecs(const KvReplay::OperatorCodec* table);
  // The first codec of the operator name in the tables added; null when none holds it.
  const KvReplay::OperatorCodec* codecOf(const KvString& name) const;

  bool shouldRecord(const char* name, const char* detail) const;
  bool beginOperator(KvReplay::Operator* op);
  bool endOperator(KvReplay::Operator* op);
  void addComment(const char* text);
  // Removes the operator's entry (and any left open above it) without writing its output.
  void abandonOperator(const KvReplay::Operator* op);

  // The file name of an operator of that name begun now, from the current settings: the
  // counters and comments of the enclosing levels, or the next flat number. Characters other
  // than letters, digits, '_' and '-' become '_', so the name stays one component of the
  // current folder.
  KvString makeFileName(const KvString& name);
  // The record written through the listener, validated first when withOutput and validation
  // is on. Errors are thrown.
  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput);
  // writeRecord with every error caught: false then, and the state stays as it was.
  bool writeRecordSafely(KvReplay::Operator& op, const KvString& fileName, bool withOutput);
  // A new file of the current folder, replacing one of that name but never through a symbolic
  // link. KvError eNotInitializedYet without system services, eNullPtr when it cannot be made.
  static KvSmartPtr<KvStreamBuf> openReplayFile(const KvString& fileName);

  // A copy of the current settings with enabled replaced on top; resetLimits also empties its
  // lists and lifts its depth limit.
  void pushSettings(bool enabled, bool resetLimits);
  // KvError eInvalidIndex on an empty settings stack.
  void popSettings();

  // Entries on the operator stack, the root entry included.
  int32_t depth() const;
  // Files named so far by this manager.
  int64_t fileCount() const;
  // The file limit (kFileLimit unless changed, for tests of the cap).
  void setFileLimit(int64_t limit);

 private:
  friend class ::KvRuntimeSingleton<ReplayManager>;
  ReplayManager();

  struct OperatorEntry {
    const KvReplay::Operator* op = nullptr;
    KvString fileName;
    int32_t childCount = 0;
    KvString comment;
  };

  const Settings& current() const;
  void settingsChanged();
  // Counts a new file; at the limit recording stops, with one warning.
  void countFile();

  mutable KvMutex lock_;
  // Mirrors current().enabled: the one test an unrecorded site pays.
  std::atomic<bool> recording_{false};
  std::atomic<int32_t> fileCounter_{0};
  Settings settings_;
  std::vector<Settings> settingsStack_;
  std::vector<OperatorEntry> operatorStack_;
  Listener* listener_ = nullptr;
  std::vector<const KvReplay::OperatorCodec*> codecTables_;
  int64_t files_ = 0;
  int64_t fileLimit_ = kFileLimit;
  bool capped_ = false;
};

#endif  // KV_REPLAY_MANAGER_H
