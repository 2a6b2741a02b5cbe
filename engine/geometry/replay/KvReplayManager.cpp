#include "KvReplayManager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KvError.h"
#include "KvLocalFile.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvSingletonRegistry.h"
#include "KvStreamBuf.h"

const KvReplayLevel kvReplayMdLevels[] = {
    {10, "MassBoolean"},
    {15, "Boolean"},
    {20, "Sweep"},
    {23, "Blend"},
    {24, "Revolution"},
    {25, "Extrusion"},
    {29, "BodyRefiner"},
    {30, "MdBrepBuilder"},
    {31, "MeshBuilder"},
    {40, "IntersectionGraph"},
    {60, "IntersectTopoPair"},
    {60, "FaceSplitter"},
    {69, "Silhouette"},
    {70, "Intersections"},
    {75, "Sweptsurface"},
    {80, "ProjectCurveOnSurface"},
    {81, "Converttonurbs"},
    {82, "RegionIndicator"},
    {85, "joinWith"},
    {90, "Findboundingbox"},
    {95, "ProjectPoint"},
    {0, nullptr},
};

namespace {
const KvReplayLevel kEmptyLevels[] = {{0, nullptr}};
}  // namespace

const KvReplayVerbosityTable kvReplayVerbosityTables[] = {
    {"MD", kvReplayMdLevels},
    {"", kEmptyLevels},
};

namespace {

bool equalNoCase(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool equalNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (!equalNoCase(*a, *b)) return false;
  return *a == *b;
}

// The narrow text of a value: environment values and operation names are ASCII in practice,
// and anything else is only ever compared or replaced.
std::string narrowOf(const KvString& text) {
  std::string out;
  const KvChar* at = text.c_str();
  if (!at) return out;
  for (; *at; ++at) out.push_back(*at < 0x80 ? char(*at) : '?');
  return out;
}

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "%d" as the C library scans it: leading blanks, an optional sign, digits; false without one.
bool scanInt(const std::string& text, int32_t& out) {
  const char* at = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*at))) ++at;
  char* end = nullptr;
  const long long value = std::strtoll(at, &end, 10);
  if (end == at) return false;
  out = int32_t(uint32_t(uint64_t(value)));
  return true;
}

// Letters, digits, '_' and '-' stand; anything else (a '/' or '.' above all) becomes '_'.
void appendNameText(std::string& out, const std::string& text) {
  for (char c : text) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    out.push_back(plain ? c : '_');
  }
}

// A stream over a local file that only writes.
class ReplayFileStream : public KvStreamBuf {
 public:
  bool create(const char* name) { return file_.create(name); }
  void writeByte(uint8_t value) override { writeBytes(&value, 1); }
  void writeBytes(const void* buffer, uint32_t count) override {
    if (!file_.write(buffer, count)) throw KvError(eFileWriteError, "failed to write replay file");
  }

 private:
  KvLocalFile file_;
};

}  // namespace

int32_t kvReplayLevelOf(const KvReplayVerbosityTable& table, const char* name) {
  if (!name || !table.levels) return 100;
  // Ignoring case, so that the table's "joinWith" reaches the join recorded as "joinwith".
  for (const KvReplayLevel* row = table.levels; row->name; ++row)
    if (equalNoCase(row->name, name)) return row->level;
  return 100;
}

std::vector<std::string> kvSplitReplayList(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  bool open = false;
  for (char c : text) {
    if (c == ';' || c == ',') {
      tokens.push_back(token);
      token.clear();
      open = false;
    } else {
      token.push_back(c);
      open = true;
    }
  }
  if (open) tokens.push_back(token);
  return tokens;
}

bool kvReplayListMatches(const std::vector<std::string>& list, const char* name,
                         const char* detail) {
  const size_t n = name ? std::strlen(name) : 0;
  for (const std::string& entry : list) {
    if (entry.size() < n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) same = equalNoCase(entry[i], name[i]);
    if (!same) continue;
    if (entry.size() == n || !detail) return true;
    const std::string rest = entry.substr(n + 1);
    const size_t detailLength = std::strlen(detail);
    if (rest.size() > detailLength) continue;
    bool begins = true;
    for (size_t i = 0; i < rest.size() && begins; ++i) begins = equalNoCase(rest[i], detail[i]);
    if (begins) return true;
  }
  return false;
}

KvReplay::Verdict ReplayManager::Listener::compareOutput(const KvReplay::Operator&,
                                                         KvJsonData::JNode*, KvJsonData::JNode*,
                                                         double) {
  return {false, KvString(u"No output comparison attached")};
}

ReplayManager::ReplayManager() : ReplayManager(readSettings()) {}

ReplayManager::ReplayManager(Settings settings) : settings_(std::move(settings)) {
  operatorStack_.push_back(OperatorEntry{});
  settingsChanged();
}

namespace {
// Constant-initialised, so that geometry used while other statics are built finds it ready.
constinit KvRuntimeSingleton<ReplayManager> gManager("ReplayManager");
}  // namespace

ReplayManager& ReplayManager::instance() { return gManager.get(); }

ReplayManager::Settings ReplayManager::readSettings(const EnvironmentLookup& lookup) {
  Settings settings;
  auto read = [&](const char* name, std::string& value) {
    KvString text;
    // A value longer than any setting needs is outside input gone wrong: taken as absent.
    if (!lookup || !lookup(name, text) || size_t(text.length()) > kMaxEnvironmentValue)
      return false;
    value = narrowOf(text);
    return true;
  };
  std::string value;
  if (!read("KV_REPLAY_ENABLED", value) || !(upper(value) == "TRUE" || value == "1"))
    return settings;
  settings.enabled = true;

  std::string nested, validate, verbosity, white, black, depth;
  const bool hasNested = read("KV_REPLAY_NESTED", nested);
  const bool hasValidate = read("KV_REPLAY_VALIDATE", validate);
  const bool hasVerbosity = read("KV_REPLAY_VERBOSITY", verbosity);
  const bool hasWhite = read("KV_REPLAY_WHITE_LIST", white);
  const bool hasBlack = read("KV_REPLAY_BLACK_LIST", black);
  const bool hasDepth = read("KV_REPLAY_DEPTH_MAX", depth);

  if (hasWhite) settings.whiteList = kvSplitReplayList(white);
  if (hasBlack) settings.blackList = kvSplitReplayList(black);
  if (hasDepth) {
    int32_t limit = 0;
    if (scanInt(depth, limit)) settings.depthMax = limit;
  }
  settings.validate = hasValidate && (upper(validate) == "TRUE" || validate == "1");
  settings.nested = !(hasNested && (upper(nested) == "FALSE" || nested == "0"));
  if (hasVerbosity) {
    const size_t colon = verbosity.find(':');
    if (colon != std::string::npos) {
      std::string tableName = verbosity.substr(0, colon);
      int32_t level = 100;
      if (scanInt(verbosity.substr(colon + 1), level))
        settings.verbosity = level;
      else
        tableName.clear();
      const KvReplayVerbosityTable* table = kvReplayVerbosityTables;
      while (table->name[0] && !equalNoCase(table->name, tableName.c_str())) ++table;
      settings.verbosityTable = table;
    }
  }
  return settings;
}

ReplayManager::Settings ReplayManager::readSettings() {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) return Settings();
  return readSettings([services](const char* name, KvString& value) {
    return services->getEnvVar(KvString(name, kvCodePageUtf8), value) == eOk;
  });
}

const ReplayManager::Settings& ReplayManager::current() const {
  return settingsStack_.empty() ? settings_ : settingsStack_.back();
}

void ReplayManager::settingsChanged() {
  recording_.store(current().enabled && !capped_, std::memory_order_release);
}

void ReplayManager::configure(const Settings& settings) {
  KvMutexGuard guard(lock_);
  settings_ = settings;
  settingsChanged();
}

ReplayManager::Settings ReplayManager::settings() const {
  KvMutexGuard guard(lock_);
  return current();
}

void ReplayManager::setListener(Listener* listener) {
  KvMutexGuard guard(lock_);
  listener_ = listener;
}

ReplayManager::Listener* ReplayManager::listener() const {
  KvMutexGuard guard(lock_);
  return listener_;
}

void ReplayManager::addCodecs(const KvReplay::OperatorCodec* table) {
  if (!table) return;
  KvMutexGuard guard(lock_);
  for (const KvReplay::OperatorCodec* added : codecTables_)
    if (added == table) return;
  codecTables_.push_back(table);
}

const KvReplay::OperatorCodec* ReplayManager::codecOf(const KvString& name) const {
  const std::string text = narrowOf(name);
  KvMutexGuard guard(lock_);
  for (const KvReplay::OperatorCodec* table : codecTables_)
    if (const KvReplay::OperatorCodec* codec = KvReplay::findCodec(table, text.c_str()))
      return codec;
  return nullptr;
}

int32_t ReplayManager::depth() const {
  KvMutexGuard guard(lock_);
  return int32_t(operatorStack_.size());
}

int64_t ReplayManager::fileCount() const {
  KvMutexGuard guard(lock_);
  return files_;
}

void ReplayManager::setFileLimit(int64_t limit) {
  KvMutexGuard guard(lock_);
  fileLimit_ = limit;
  capped_ = files_ >= fileLimit_;
  settingsChanged();
}

bool ReplayManager::shouldRecord(const char* name, const char* detail) const {
  if (!recording_.load(std::memory_order_acquire)) return false;
  KvMutexGuard guard(lock_);
  const Settings& settings = current();
  if (!settings.enabled || capped_) return false;
  if (uint32_t(operatorStack_.size()) > uint32_t(settings.depthMax)) return false;
  if (kvReplayListMatches(settings.blackList, name, detail)) return false;
  if (!settings.whiteList.empty()) return kvReplayListMatches(settings.whiteList, name, detail);
  if (!settings.verbosityTable) return true;
  return settings.verbosity >= kvReplayLevelOf(*settings.verbosityTable, name);
}

void ReplayManager::countFile() {
  ++files_;
  if (files_ < fileLimit_ || capped_) return;
  capped_ = true;
  settingsChanged();
  if (KvRxSystemServices* services = kvrxSystemServices()) {
    KvString text;
    text.setFormatted(u"Operation replay stopped after %d files", int(files_));
    services->reportWarning(text);
  }
}

KvString ReplayManager::makeFileName(const KvString& name) {
  KvMutexGuard guard(lock_);
  std::string text;
  if (current().nested) {
    for (size_t i = 0; i + 1 < operatorStack_.size(); ++i) {
      if (i) text.push_back('_');
      appendNameText(text, std::to_string(operatorStack_[i].childCount));
      appendNameText(text, narrowOf(operatorStack_[i].comment));
    }
    text.push_back('-');
    appendNameText(text, narrowOf(name));
    text += ".replay";
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", int(++fileCounter_));
    text = number;
    text.push_back('_');
    appendNameText(text, narrowOf(name));
    text += ".replay";
  }
  countFile();
  return KvString(text.c_str(), kvCodePageUtf8);
}

void ReplayManager::pushSettings(bool enabled, bool resetLimits) {
  KvMutexGuard guard(lock_);
  Settings copy = current();
  copy.enabled = enabled;
  if (resetLimits) {
    copy.whiteList.clear();
    copy.blackList.clear();
    copy.depthMax = 1000000000;
  }
  settingsStack_.push_back(std::move(copy));
  settingsChanged();
}

void ReplayManager::popSettings() {
  KvMutexGuard guard(lock_);
  if (settingsStack_.empty()) throw KvError(eInvalidIndex);
  settingsStack_.pop_back();
  settingsChanged();
}

void ReplayManager::writeRecord(KvReplay::Operator& op, const KvString& fileName,
                                bool withOutput) {
  KvMutexGuard guard(lock_);
  int32_t verdict = kNotInitialized;
  if (withOutput && current().validate) {
    // Nothing the validation runs is recorded.
    pushSettings(false, false);
    KvReplay::Verdict answer;
    try {
      answer = op.validate();
    } catch (...) {
      popSettings();
      throw;
    }
    popSettings();
    if (!answer.ok) {
      KvString line;
      line.setFormatted(u"[%ls]: %ls---\n", fileName.c_str(), answer.message.c_str());
      std::fputs(line.toAnsi(), stdout);
      std::fflush(stdout);
    }
    verdict = answer.ok ? kSuccess : kValidationFailed;
  }
  if (!listener_) throw KvError(eNotInitializedYet, "no replay record writer attached");
  listener_->writeRecord(op, fileName, withOutput, verdict);
}

bool ReplayManager::writeRecordSafely(KvReplay::Operator& op, const KvString& fileName,
                                      bool withOutput) {
  try {
    writeRecord(op, fileName, withOutput);
    return true;
  } catch (...) {
    return false;
  }
}

KvSmartPtr<KvStreamBuf> ReplayManager::openReplayFile(const KvString& fileName) {
  if (!kvrxSystemServices())
    throw KvError(eNotInitializedYet, "kvrxSystemServices absent during replay file writing");
  // Made through the local file layer rather than the services' file creation, which would
  // follow a symbolic link at the name and write outside the current folder.
  KvSmartPtr<ReplayFileStream> stream = KvRxObjectImpl<ReplayFileStream>::createObject();
  if (!stream->create(narrowOf(fileName).c_str()))
    throw KvError(eNullPtr, "failed to create file for writing replay");
  return stream;
}

bool ReplayManager::beginOperator(KvReplay::Operator* op) {
  if (!op) return false;
  KvMutexGuard guard(lock_);
  ++operatorStack_.back().childCount;
  operatorStack_.push_back(OperatorEntry{op, KvString(), 0, KvString()});
  const KvString fileName = makeFileName(op->name());
  operatorStack_.back().fileName = fileName;
  return writeRecordSafely(*op, fileName, false);
}

bool ReplayManager::endOperator(KvReplay::Operator* op) {
  if (!op) return false;
  KvMutexGuard guard(lock_);
  // The root entry is never removed.
  for (size_t i = operatorStack_.size(); i-- > 1;) {
    if (operatorStack_[i].op != op) continue;
    const KvString fileName = operatorStack_[i].fileName;
    operatorStack_.erase(operatorStack_.begin() + std::ptrdiff_t(i));
    return writeRecordSafely(*op, fileName, true);
  }
  writeRecordSafely(*op, makeFileName(op->name()), true);
  return false;
}

void ReplayManager::addComment(const char* text) {
  KvMutexGuard guard(lock_);
  operatorStack_.back().comment = text ? KvString(text, kvCodePageUtf8) : KvString();
}

void ReplayManager::abandonOperator(const KvReplay::Operator* op) {
  if (!op) return;
  KvMutexGuard guard(lock_);
  for (size_t i = operatorStack_.size(); i-- > 1;) {
    if (operatorStack_[i].op != op) continue;
    operatorStack_.erase(operatorStack_.begin() + std::ptrdiff_t(i), operatorStack_.end());
    return;
  }
}
