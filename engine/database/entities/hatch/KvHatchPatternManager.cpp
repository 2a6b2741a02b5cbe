#include "KvHatchPatternManager.h"

#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvHatchPatternFile.h"
#include "KvPlatformText.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvWildcardMatch.h"

namespace {

constexpr int32_t kUserPattern = 0;
constexpr int32_t kPreDefined = 1;
constexpr int32_t kCustomPattern = 2;

constexpr uint32_t kReadAccess = 0x80000000;
constexpr uint32_t kShareDenyNone = 64;
constexpr uint32_t kOpenExisting = 3;

const KvChar kImperialSuffix[] = u"_eng";
const KvChar kMetricSuffix[] = u"_iso";
const KvChar kImperialFile[] = u"acad.pat";
const KvChar kMetricFile[] = u"acadiso.pat";

// File names longer than this are refused by every file system the program runs on.
constexpr int32_t kMaxFileNameLength = 255;

struct IgnoringCase {
  bool operator()(const KvString& a, const KvString& b) const {
    return kvrxCompareIgnoringCase(a.wideText(), b.wideText()) < 0;
  }
};

bool endsWithIgnoringCase(const KvString& text, const KvChar* suffix) {
  const KvString s(suffix);
  return text.length() >= s.length() && text.lastChars(s.length()).compareIgnoringCase(s) == 0;
}

// A custom pattern's name comes from a drawing: it may only name a file in the folders the host
// searches, never a path.
bool isPlainFileName(const KvString& name) {
  if (name.isEmpty() || name.length() > kMaxFileNameLength) return false;
  if (name.indexOf(u"..") >= 0) return false;
  for (int32_t i = 0; i < name.length(); ++i) {
    const KvChar c = name[i];
    if (c == u'/' || c == u'\\' || c < 0x20) return false;
  }
  return true;
}

// The name as a wildcard pattern that matches only itself: a custom name is looked for as it
// stands, whatever characters it holds.
KvString literalPattern(const KvString& name) {
  KvString pattern;
  for (int32_t i = 0; i < name.length(); ++i) {
    const KvChar c = name[i];
    if (KvString(u" #*.?@[]`~,-").indexOf(c) >= 0) pattern += u'`';
    pattern += c;
  }
  return pattern;
}

class KvHatchPatternManagerImpl : public KvHatchPatternManager {
 public:
  void setServices(KvDbHostAppServices* services) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    services_ = services;
  }

  KvDbHostAppServices* services() const override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return services_;
  }

  KvResult loadPattern(int32_t patternType, const KvString& name, int32_t measurement,
                       KvArray<KvHatchPatternLine>& lines) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (patternType != kPreDefined && patternType != kCustomPattern) return eInvalidInput;
    KvString suffix;
    if (patternType == kPreDefined) {
      const bool metric = measurement != 0;
      suffix = metric ? kMetricSuffix : kImperialSuffix;
      bool& loaded = metric ? metricLoaded_ : imperialLoaded_;
      if (!loaded) {
        loadFile(KvString(metric ? kMetricFile : kImperialFile), KvString(u"*"), suffix);
        loaded = true;
      }
    }
    auto found = cache_.find(name + suffix);
    if (found == cache_.end()) {
      if (patternType == kPreDefined) return eHatchInvalidPatternName;
      if (!isPlainFileName(name)) return eInvalidInput;
      const KvResult read = loadFile(name + u".pat", literalPattern(name), suffix);
      if (read != eOk) return read;
      found = cache_.find(name + suffix);
      if (found == cache_.end()) return eHatchInvalidPatternName;
    }
    lines = found->second;
    return eOk;
  }

  void appendPattern(int32_t patternType, const KvString& name,
                     const KvArray<KvHatchPatternLine>& lines, int32_t measurement) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (patternType == kUserPattern) throw KvError(eInvalidInput);
    KvString key = name;
    if (patternType == kPreDefined) key += measurement == 0 ? kImperialSuffix : kMetricSuffix;
    cache_.emplace(key, lines);
  }

  KvResult patternNames(int32_t patternType, int32_t measurement,
                        KvArray<KvString>& names) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    names.clear();
    if (patternType == kUserPattern) return eInvalidInput;
    if (patternType == kPreDefined) {
      const bool metric = measurement != 0;
      if (!(metric ? metricLoaded_ : imperialLoaded_)) return eOk;
      const KvChar* suffix = metric ? kMetricSuffix : kImperialSuffix;
      const int32_t cut = KvString(suffix).length();
      for (const auto& [key, lines] : cache_)
        if (endsWithIgnoringCase(key, suffix)) names.pushBack(key.firstChars(key.length() - cut));
      return eOk;
    }
    for (const auto& [key, lines] : cache_)
      if (!endsWithIgnoringCase(key, kImperialSuffix) && !endsWithIgnoringCase(key, kMetricSuffix))
        names.pushBack(key);
    return eOk;
  }

  void clear() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    cache_.clear();
    imperialLoaded_ = false;
    metricLoaded_ = false;
  }

 private:
  void warn(const KvString& text) {
    if (services_) services_->reportWarningText(text);
  }

  // Reads the patterns of a file that match the wanted name into the cache under their names
  // and the suffix; 0 when any matched.
  KvResult loadFile(const KvString& fileName, const KvString& wanted, const KvString& suffix) {
    KvResult result = eHatchInvalidPatternName;
    const KvHatchPatternSink insert = [&](const KvString& header,
                                          const KvArray<KvHatchPatternLine>& lines) {
      if (!kvdbMatchWildcard(header, wanted)) return;
      cache_.emplace(header + suffix, lines);
      result = eOk;
    };
    // Without services nothing is searched: a name that comes from a drawing never becomes a
    // path of its own.
    const KvString path =
        services_ ? services_->findFile(fileName, nullptr, kvFindPatternFile) : KvString();
    if (path.isEmpty()) {
      const bool imperial = fileName == kImperialFile;
      if (!imperial && fileName != kMetricFile) return eFileNotFound;
      const std::vector<uint8_t>& table = kvBuiltinHatchPatternTable(!imperial);
      kvReadHatchPatternTable(table.data(), table.size(), insert);
      return result;
    }
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) return result;
    switch (kvReadHatchPatternText(bytes.data(), bytes.size(), insert)) {
      case KvHatchPatternTextEnd::kComplete:
        break;
      case KvHatchPatternTextEnd::kNoHeader:
        warn(KvString(u"Pattern file ") + path +
             u": a pattern ends where no pattern header follows; the rest is not read");
        break;
      case KvHatchPatternTextEnd::kLineTooLong:
        warn(KvString(u"Pattern file ") + path + u": a line is too long; the rest is not read");
        break;
    }
    return result;
  }

  bool readFile(const KvString& path, std::vector<uint8_t>& bytes) {
    KvRxSystemServices* system = kvrxSystemServices();
    if (!system) return false;
    try {
      const KvSmartPtr<KvStreamBuf> stream =
          system->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
      if (!stream) return false;
      const uint64_t size = stream->size();
      if (size > kvHatchPatternMaxFileSize) {
        warn(KvString(u"Pattern file ") + path + u" is too large to be a pattern file; not read");
        return false;
      }
      bytes.resize(size_t(size));
      if (size) stream->readBytes(bytes.data(), uint32_t(size));
      return true;
    } catch (const KvError& e) {
      warn(KvString(u"Pattern file ") + path + u" could not be read: " + e.description());
      return false;
    }
  }

  mutable std::recursive_mutex lock_;
  KvDbHostAppServices* services_ = nullptr;
  std::map<KvString, KvArray<KvHatchPatternLine>, IgnoringCase> cache_;
  bool imperialLoaded_ = false;
  bool metricLoaded_ = false;
};

KvRxObjectPtr constructManager() {
  try {
    return KvRxObjectImpl<KvHatchPatternManagerImpl>::createObject();
  } catch (const std::bad_alloc&) {
    throw KvError(KvString(u"bad allocation"));
  }
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvHatchPatternManager, KvRxObject, &constructManager)

KvHatchPatternManagerPtr kvdbHatchPatternManagerOf(const KvDbDatabase* database) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return nullptr;
  KvRxObjectPtr made;
  try {
    made = host->hatchPatternManager();
  } catch (const KvError&) {
    return nullptr;
  }
  const KvHatchPatternManagerPtr manager = KvHatchPatternManager::query(made.get());
  if (manager && !manager->services()) manager->setServices(host);
  return manager;
}
