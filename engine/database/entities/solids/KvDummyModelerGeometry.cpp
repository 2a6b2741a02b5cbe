#include "KvDummyModelerGeometry.h"

#include <algorithm>
#include <cstring>

#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr size_t kHeaderSize = 15;
constexpr int32_t kAsmMarkerVersion = 21800;
// SAB token tags that stand between the pieces of the end marker, each followed by a length.
constexpr uint8_t kSabIdentTag = 13;
constexpr uint8_t kSabSubIdentTag = 14;

int32_t satVersion(const uint8_t* header, size_t size) {
  size_t i = 0;
  while (i < size && (header[i] < '0' || header[i] > '9'))
    ++i;
  if (i == size) return KvDummyModelerGeometry::kVersionMask;
  int64_t value = 0;
  while (i < size && header[i] >= '0' && header[i] <= '9' && value <= 0xFFFFFF)
    value = value * 10 + (header[i++] - '0');
  return int32_t(std::min<int64_t>(value, KvDummyModelerGeometry::kVersionMask));
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDummyModelerGeometry, KvModelerGeometry,
                     kvrxConstructPlain<KvDummyModelerGeometry>)

bool KvDummyModelerGeometry::isSabHeader(const uint8_t header[15]) {
  return std::memcmp(header, "ACIS BinaryFile", kHeaderSize) == 0 ||
         std::memcmp(header, "ASM BinaryFile4", kHeaderSize) == 0;
}

void KvDummyModelerGeometry::read(const uint8_t* data, size_t size) {
  bytes_.clear();
  word_ = 0;
  if (size <= 14) return;
  bytes_.assign(data, data + size);
  if (isSabHeader(data)) {
    uint32_t version = 0;
    if (size >= kHeaderSize + 4) std::memcpy(&version, data + kHeaderSize, 4);
    word_ = kSabBinary + int32_t(version & kVersionMask);
    return;
  }
  word_ = kSatText + satVersion(data, kHeaderSize);
}

void KvDummyModelerGeometry::readSab(const uint8_t header[15],
                                     const std::function<uint8_t()>& nextByte) {
  bytes_.assign(header, header + kHeaderSize);
  word_ = 0;
  // However the source says it ended, the data are cut short.
  auto next = [&nextByte] {
    try {
      return nextByte();
    } catch (const KvError&) {
      kvThrowError(eDwgObjectImproperlyRead);
    }
  };
  uint32_t version = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t b = next();
    bytes_.push_back(b);
    version |= uint32_t(b) << (8 * i);
  }
  const char* pieces[4] = {"End", "of", version >= kAsmMarkerVersion ? "ASM" : "ACIS", "data"};
  size_t piece = 0, at = 0;
  auto take = [&] {
    const uint8_t b = next();
    bytes_.push_back(b);
    return b;
  };
  for (;;) {
    const uint8_t b = take();
    if (b != uint8_t(pieces[piece][at])) {
      // The differing byte may itself open the marker ("EEnd"): it is matched again rather
      // than skipped, so that such data are not run past their end.
      piece = 0;
      at = 0;
      if (b != uint8_t(pieces[0][0])) continue;
    }
    if (pieces[piece][++at] != '\0') continue;
    if (piece == 3) break;
    const uint8_t between = take();
    if (between == kSabIdentTag || between == kSabSubIdentTag) {
      take();
    } else if (between != '-') {
      piece = 0;
      at = 0;
      continue;
    }
    ++piece;
    at = 0;
  }
  word_ = kSabBinary + int32_t(version & kVersionMask);
}

KvResult KvDummyModelerGeometry::write(std::vector<uint8_t>& out, int32_t word) const {
  const int32_t requestedFormat = word & ~kVersionMask;
  const int32_t requestedVersion = word & kVersionMask;
  if ((requestedFormat != 0 && requestedFormat != format()) ||
      (requestedVersion != 0 && requestedVersion != version()))
    return eInvalidFileVersion;
  out.insert(out.end(), bytes_.begin(), bytes_.end());
  return eOk;
}

int32_t KvDummyModelerGeometry::hasMaterials() const {
  static constexpr char kMaterial[] = "material";
  return std::search(bytes_.begin(), bytes_.end(), kMaterial, kMaterial + 8) != bytes_.end() ? 1
                                                                                              : 0;
}

KvResult KvDummyModelerGeometry::readAcis(const uint8_t* data, size_t size, int32_t* word,
                                          int32_t) {
  if (data) {
    taken_ = 0;
    if (size > 14 && isSabHeader(data)) {
      // SAB data end at their marker; whatever follows in the source is not theirs.
      size_t at = kHeaderSize;
      readSab(data, [&] {
        if (at == size) kvThrowError(eDwgObjectImproperlyRead);
        return data[at++];
      });
      taken_ = at;
    } else {
      read(data, size);
      taken_ = bytes_.size();
    }
  }
  if (word) *word = word_;
  return eOk;
}

KvResult KvDummyModelerGeometry::writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t) const {
  return write(out, word);
}
