#include "KvFontMapper.h"

#include <mutex>
#include <string>
#include <vector>

#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

namespace {

constexpr uint32_t kReadAccess = 0x80000000;
constexpr uint32_t kShareDenyNone = 64;
constexpr uint32_t kOpenExisting = 3;
// A map is a short text file; one that claims more is not read past this.
constexpr uint64_t kLargestMapFile = uint64_t(16) << 20;
// Each step of a chain of values resolves one more name; real maps chain two or three.
constexpr int kDeepestChain = 16;

std::mutex gMapperLock;
KvSmartPtr<KvFontMapper> gMapper;

KvString upper(const KvString& text) {
  KvString copy = text;
  copy.toUpper();
  return copy;
}

KvString utf8(const std::string& bytes) {
  return KvString(bytes.data(), int32_t(bytes.size()), kvCodePageUtf8);
}

}  // namespace

void KvFontMapper::load(KvStreamBuf* stream) {
  const uint64_t size = stream->size();
  const uint64_t start = stream->position();
  const uint64_t length = size > start ? std::min(size - start, kLargestMapFile) : 0;
  std::vector<char> bytes(size_t(length), 0);
  if (length != 0) stream->readBytes(bytes.data(), uint32_t(length));

  std::string key, value;
  bool inValue = false;
  for (const char byte : bytes) {
    if (byte == '\n' || byte == '\r') {
      if (inValue) entries_.emplace(upper(utf8(key)), utf8(value));
      key.clear();
      value.clear();
      inValue = false;
    } else if (byte == ';') {
      inValue = true;
    } else {
      (inValue ? value : key) += byte;
    }
  }
  if (!key.empty() && !value.empty()) entries_.emplace(upper(utf8(key)), utf8(value));
  loaded_ = true;
}

KvString KvFontMapper::lookup(const KvString& name) const {
  if (!loaded_) return KvString();
  const auto found = entries_.find(upper(name));
  return found == entries_.end() ? KvString() : found->second;
}

KvString KvFontMapper::resolve(const KvString& name) const {
  return loaded_ ? resolveAt(name, 0) : KvString();
}

KvString KvFontMapper::resolveAt(const KvString& name, int depth) const {
  if (depth > kDeepestChain) return KvString();
  KvString key = upper(name);
  const auto found = entries_.find(key);
  if (found != entries_.end()) {
    KvString result = found->second;
    // A value that names itself ends the chain where it stands.
    if (upper(result) == key) return result;
    const KvString extension = upper(result.lastChars(4));
    if (result.indexOf(u'.') < 0) {
      const KvString further = resolveAt(result + u".SHX", depth + 1);
      if (!further.isEmpty()) result = further;
    } else if (extension == u".TTF") {
      return result;
    } else if (extension == u".SHX") {
      const KvString further = resolveAt(result, depth + 1);
      if (!further.isEmpty()) result = further;
    }
    return result;
  }
  const int32_t slash = key.findLast(u'\\');
  if (slash >= 0) {
    const KvString fileName = key.substring(slash + 1);
    const KvString byFileName = resolveAt(fileName, depth + 1);
    if (!byFileName.isEmpty()) return byFileName;
    key = fileName;
  }
  const int32_t dot = key.indexOf(u'.');
  if (dot < 0) return resolveAt(key + u".SHX", depth + 1);
  KvString base = key.firstChars(dot);
  base.trimTrailing(u'_');
  const KvString mapped = lookup(base);
  if (mapped.isEmpty()) return KvString();
  const KvString mappedUpper = upper(mapped);
  if (mappedUpper != key) {
    const KvString further = resolveAt(mappedUpper, depth + 1);
    if (!further.isEmpty()) return further;
  }
  return mapped;
}

KvString kvMapFontName(const KvString& fontName, KvDbBaseHostAppServices* host) {
  std::lock_guard<std::mutex> guard(gMapperLock);
  if ((!gMapper || !gMapper->isLoaded()) && host) {
    const KvString file = host->fontMapFileName();
    KvRxSystemServices* services = kvrxSystemServices();
    if (!file.isEmpty() && services && services->accessFile(file, kReadAccess)) {
      try {
        const KvSmartPtr<KvStreamBuf> stream =
            services->createFile(file, kReadAccess, kShareDenyNone, kOpenExisting);
        if (stream) {
          // A map that fails while read stays unread and is tried again on the next call.
          KvSmartPtr<KvFontMapper> mapper = KvRxObjectImpl<KvFontMapper>::createObject();
          mapper->load(stream.get());
          gMapper = mapper;
        }
      } catch (const KvError&) {
      }
    }
  }
  return gMapper && gMapper->isLoaded() ? gMapper->resolve(fontName) : KvString();
}

void kvFontMapperRelease() {
  std::lock_guard<std::mutex> guard(gMapperLock);
  gMapper = nullptr;
}
