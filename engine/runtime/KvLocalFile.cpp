#include "KvLocalFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool KvLocalFile::isLocalName(const char* name) {
  if (!name || !*name || std::strchr(name, '/')) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool KvLocalFile::create(const char* name) {
  close();
  if (!isLocalName(name)) return false;
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  descriptor_ = fd;
  return fd >= 0;
}

bool KvLocalFile::write(const void* data, size_t length) {
  if (descriptor_ < 0) return false;
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = ::write(descriptor_, at, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    length -= size_t(written);
  }
  return true;
}

bool KvLocalFile::cutTo(size_t length) {
  if (descriptor_ < 0) return false;
  const off_t at = off_t(length);
  if (at < 0 || size_t(at) != length) return false;
  int result;
  do {
    result = ::ftruncate(descriptor_, at);
  } while (result < 0 && errno == EINTR);
  return result == 0 && ::lseek(descriptor_, at, SEEK_SET) == at;
}

bool KvLocalFile::close() {
  if (descriptor_ < 0) return false;
  const int result = ::close(descriptor_);
  descriptor_ = -1;
  return result == 0;
}
