#include "ExSystemServices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "KvBaseFileBuf.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvResultMessages.h"
#include "KvSourceDateEpoch.h"

namespace {

// getenv hands out pointers into the environment that setenv may replace: the copy is made
// under the same lock. Other code that calls getenv directly is not covered.
std::mutex& environmentLock() {
  static std::mutex lock;
  return lock;
}

bool startsWithRx(const KvString& name) {
  const std::u16string_view units = name.view();
  return units.size() >= 3 && units[0] == u'r' && units[1] == u'x' && units[2] == u':';
}

bool statOf(const KvString& fileName, struct stat& status) {
  std::string path;
  return !fileName.isEmpty() && kvHostPath(fileName, path) && stat(path.c_str(), &status) == 0;
}

}  // namespace

RxSystemServicesImpl::RxSystemServicesImpl()
    : RxSystemServicesImpl(kvrxWindowsCodePage(kvrxSystemCodePage())) {}

RxSystemServicesImpl::RxSystemServicesImpl(uint32_t ansiCodePage)
    : systemCodePage_(ansiCodePageToCodePage(ansiCodePage)) {
  std::srand(unsigned(kvrxUnixSecondsNow()));
}

KvCodePage RxSystemServicesImpl::ansiCodePageToCodePage(uint32_t ansiCodePage) {
  switch (ansiCodePage) {
    case 874:
      return KvCodePage(37);
    case 932:
      return KvCodePage(38);
    case 936:
      return KvCodePage(39);
    case 949:
      return KvCodePage(40);
    case 950:
      return KvCodePage(41);
    case 1200:
      return KvCodePage(43);
    case 1250:
      return KvCodePage(28);
    case 1251:
      return KvCodePage(29);
    case 1252:
      return KvCodePage(30);
    case 1253:
      return KvCodePage(32);
    case 1254:
      return KvCodePage(33);
    case 1255:
      return KvCodePage(34);
    case 1256:
      return KvCodePage(35);
    case 1257:
      return KvCodePage(36);
    default:
      return kvCodePageUndefined;
  }
}

KvCodePage RxSystemServicesImpl::systemCodePage() { return systemCodePage_; }

KvSmartPtr<KvStreamBuf> RxSystemServicesImpl::createFile(const KvString& fileName, uint32_t access,
                                                         uint32_t shareMode, uint32_t creation) {
  if (fileName.isEmpty()) throw KvError(eNoFileName);
  if (access & KvBaseFileBuf::kWrite) {
    KvSmartPtr<KvWrFileBuf> stream = KvRxObjectImpl<KvWrFileBuf>::createObject();
    stream->open(fileName, shareMode, access, creation);
    return stream;
  }
  KvSmartPtr<KvRdFileBuf> stream = KvRxObjectImpl<KvRdFileBuf>::createObject();
  stream->open(fileName, shareMode, access, creation);
  return stream;
}

bool RxSystemServicesImpl::accessFile(const KvString& fileName, uint32_t access) {
  if (startsWithRx(fileName)) return false;
  std::string path;
  if (fileName.isEmpty() || !kvHostPath(fileName, path)) return false;
  // Read (bit 31) becomes R_OK 4 and write (bit 30) W_OK 2; no flags test existence.
  const int mode = int(access >> 30) * 2;
  if (::access(path.c_str(), mode) != 0) return false;
  struct stat status;
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

int64_t RxSystemServicesImpl::fileCreationTime(const KvString& fileName) {
  std::string path;
  if (fileName.isEmpty() || !kvHostPath(fileName, path)) return -1;
  struct statx status;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &status) != 0) return -1;
  if (status.stx_mask & STATX_BTIME) return status.stx_btime.tv_sec;
  // A file system that keeps no birth time: the last write is the nearest time the file was
  // made (st_ctime here is the last change of its status, not its creation as on Windows).
  if (status.stx_mask & STATX_MTIME) return status.stx_mtime.tv_sec;
  return -1;
}

int64_t RxSystemServicesImpl::fileModificationTime(const KvString& fileName) {
  struct stat status;
  if (!statOf(fileName, status)) return -1;
  return int64_t(status.st_mtim.tv_sec);
}

int64_t RxSystemServicesImpl::fileSize(const KvString& fileName) {
  struct stat status;
  // A folder is no file, so it has no size to give: -1, as for a name that is not found.
  if (!statOf(fileName, status) || S_ISDIR(status.st_mode)) return -1;
  return int64_t(status.st_size);
}

KvString RxSystemServicesImpl::formatMessageV(uint32_t code, va_list* args) {
  // The table answers "Unknown message" for every id outside 0..900, which as a signed id
  // covers the codes of 901 and more too.
  return kvrxFormatMessageV(int32_t(code), args);
}

KvResult RxSystemServicesImpl::getEnvVar(const KvString& name, KvString& value) {
  std::string key;
  if (name.isEmpty() || !kvHostBytes(name, key)) return eKeyNotFound;
  std::lock_guard<std::mutex> hold(environmentLock());
  const char* found = std::getenv(key.c_str());
  if (!found) return eKeyNotFound;
  value = kvHostText(found);
  return eOk;
}

KvResult RxSystemServicesImpl::setEnvVar(const KvString& name, const KvString& value) {
  std::string key, text;
  if (!kvHostBytes(name, key) || !kvHostBytes(value, text)) return eCantSetEnvVar;
  std::lock_guard<std::mutex> hold(environmentLock());
  // "NAME=" removes the variable on Windows; setenv would keep it with an empty value.
  const int result = text.empty() ? unsetenv(key.c_str()) : setenv(key.c_str(), text.c_str(), 1);
  return result == 0 ? eOk : eCantSetEnvVar;
}
