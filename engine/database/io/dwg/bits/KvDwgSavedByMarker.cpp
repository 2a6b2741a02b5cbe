#include "KvDwgSavedByMarker.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvDwgFileFormat.h"
#include "KvStreamBuf.h"

namespace {

// The chained byte transform: stored = ((byte XOR a) + previous stored) XOR b.
constexpr uint8_t kInnerXor = 0x5A;
constexpr uint8_t kOuterXor = 0xC3;
constexpr uint32_t kFillerSize = 3;
constexpr uint32_t kVersionSize = 4;

// The names the engine has been published under; the first is written.
constexpr const char* kKnownNames[] = {kKvDwgSavedByName, "QMarkPro.", "VorlanKit"};

class Chain {
 public:
  explicit Chain(uint8_t start) : previous_(start) {}
  uint8_t encode(uint8_t b) {
    previous_ = uint8_t(uint8_t((b ^ kInnerXor) + previous_) ^ kOuterXor);
    return previous_;
  }
  uint8_t decode(uint8_t stored) {
    const uint8_t b = uint8_t(uint8_t((stored ^ kOuterXor) - previous_) ^ kInnerXor);
    previous_ = stored;
    return b;
  }

 private:
  uint8_t previous_;
};

}  // namespace

uint8_t kvdbSavedByChainStart() {
  return KvDwgFileFormat::kSentinels[KvDwgFileFormat::kHeaderEnd][KvDwgFileFormat::kSentinelSize - 1];
}

void kvdbWriteSavedByMarker(KvStreamBuf& stream, uint8_t chainStart, const uint8_t version[4],
                            const std::string& versionText) {
  std::vector<uint8_t> plain(kKvDwgSavedByName, kKvDwgSavedByName + kKvDwgSavedByNameSize);
  plain.insert(plain.end(), version, version + kVersionSize);
  plain.insert(plain.end(), kFillerSize, 0);
  plain.insert(plain.end(), versionText.begin(),
               versionText.begin() + std::min<size_t>(versionText.size(), kKvDwgSavedByMaxText));
  Chain chain(chainStart);
  for (uint8_t& b : plain)
    b = chain.encode(b);
  stream.writeBytes(plain.data(), uint32_t(plain.size()));
}

KvDwgSavedByMarker kvdbCheckSavedByMarker(KvStreamBuf& stream, uint8_t chainStart) {
  KvDwgSavedByMarker result;
  const uint64_t remaining = stream.size() - std::min(stream.size(), stream.position());
  if (remaining < kKvDwgSavedByNameSize) return result;
  Chain chain(chainStart);
  uint8_t name[kKvDwgSavedByNameSize];
  stream.readBytes(name, kKvDwgSavedByNameSize);
  for (uint8_t& b : name)
    b = chain.decode(b);
  bool known = false;
  for (const char* candidate : kKnownNames)
    known = known || std::memcmp(name, candidate, kKvDwgSavedByNameSize) == 0;
  const uint64_t rest = remaining - kKvDwgSavedByNameSize;
  if (!known || rest < kVersionSize + kFillerSize ||
      rest - kVersionSize - kFillerSize > kKvDwgSavedByMaxText)
    return result;
  std::vector<uint8_t> tail(static_cast<size_t>(rest));
  stream.readBytes(tail.data(), uint32_t(tail.size()));
  for (uint8_t& b : tail)
    b = chain.decode(b);
  std::memcpy(result.version, tail.data(), kVersionSize);
  result.versionText.assign(tail.begin() + kVersionSize + kFillerSize, tail.end());
  result.found = true;
  return result;
}
