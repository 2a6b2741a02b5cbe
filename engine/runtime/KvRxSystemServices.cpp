#include "KvRxSystemServices.h"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "KvCodePageTable.h"
#include "KvError.h"
#include "KvPlatformText.h"
#include "KvRxDynamicLinker.h"
#include "KvSourceDateEpoch.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"

namespace {

// File names and environment values are bytes on this platform, conventionally UTF-8.
KvString fromUtf8(const char* text) {
  if (!text || !*text) return KvString();
  KvArray<KvChar> units;
  kvrxUtf8ToWide(text, 0, units);
  return KvString(units.data(), units.length() - 1);
}

}  // namespace

KvSmartPtr<KvStreamBuf> KvRxSystemServices::createFile(const KvString&, uint32_t, uint32_t,
                                                       uint32_t) {
  return KvSmartPtr<KvStreamBuf>();
}

bool KvRxSystemServices::accessFile(const KvString&, uint32_t) { return false; }

KvString KvRxSystemServices::formatMessage(uint32_t code, ...) {
  va_list args;
  va_start(args, code);
  KvString text;
  try {
    text = formatMessageV(code, &args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return text;
}

KvCodePage KvRxSystemServices::systemCodePage() { return kvrxSystemCodePage(); }

KvGuid kvrxNewGuid() {
  uint8_t bytes[16] = {};
  int64_t fixed = 0;
  if (kvrxSourceDateEpoch(fixed)) {
    for (size_t k = 0; k < sizeof bytes; k += 8) {
      const uint64_t word = kvrxFixedRandomWord();
      for (size_t b = 0; b < 8; ++b) bytes[k + b] = uint8_t(word >> 8 * b);
    }
  } else {
    for (size_t got = 0; got < sizeof bytes;) {
      const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  // A random identifier of version 4, variant 1.
  bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40);
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
  const uint32_t data1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                         uint32_t(bytes[3]) << 24;
  return KvGuid::fromParts(data1, uint16_t(bytes[4] | bytes[5] << 8),
                           uint16_t(bytes[6] | bytes[7] << 8), bytes + 8);
}

KvGuid KvRxSystemServices::newGuid() { return kvrxNewGuid(); }

KvString KvRxSystemServices::newGuidText() { return newGuid().toString(2); }
KvString KvRxSystemServices::newGuidPlainText() { return newGuid().toString(1); }

KvRxModule* KvRxSystemServices::instantiateModule(const KvString& name, bool quiet) {
  if (KvRxModule* module = kvrxFindStaticModule(name)) return module;
  if (!quiet) throw KvError_FileNotFound(name);
  return nullptr;
}

void KvRxSystemServices::discardModule(KvRxModule* module) {
  if (module) module->destroyModule();
}

KvString KvRxSystemServices::moduleFileName(const KvString& name) {
  KvString trimmed = name;
  trimmed.trimLeadingSpace();
  trimmed.trimTrailingSpace();
  const int32_t dot = trimmed.findLast(u'.');
  if (dot > 0) {
    KvString extension = trimmed.substring(dot);
    extension.toLower();
    if (extension == u".vx") return trimmed;
  }
  return trimmed + u".vx";
}

void KvRxSystemServices::reportWarning(int32_t, const KvString&) {}
void KvRxSystemServices::reportWarning(const KvString& text) { reportWarning(0, text); }

// The POSIX stand-in for the system's temporary path: TMPDIR, else /tmp, ending in this
// system's separator "/" where a Windows path ends in a backslash; there is no short form here.
KvString KvRxSystemServices::temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = tmp && *tmp ? tmp : "/tmp/";
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return KvString();
  if (path.back() != '/') path += '/';
  return fromUtf8(path.c_str());
}

KvString KvRxSystemServices::userNameOfKind(int32_t kind) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // The user the process acts as, as a logon name asked of the system would give.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return KvString();
  if (kind == 1) return fromUtf8(found->pw_name);
  // The display name is the first field of the comment field.
  std::string display = found->pw_gecos ? found->pw_gecos : "";
  display = display.substr(0, display.find(','));
  return fromUtf8(display.c_str());
}
