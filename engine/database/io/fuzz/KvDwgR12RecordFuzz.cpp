// libFuzzer target for the Release 12 record routines and the extended-data walk: the input
// damages one entity record of a Release 12 DWG file, in place, and the file is read plainly and
// recovering. The records come from a drawing the program's own Release 12 writer wrote and from
// a file made from the layout whose records carry extended data of every kind. The record keeps
// its size and gets a correct check value after the damage, so that the damage reaches the
// routines that read the record's fields rather than stopping at the check. Every read must end
// with a drawing or a KvError, never a crash, a hang or a database left loading.
//
// Input: byte 0 picks the file, byte 1 the record; the edits of KvFuzzEdits.h from byte 1 on
// apply to the record alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "KvDwgCrc.h"
#include "KvDwgFileMutations.h"
#include "KvDwgR12Format.h"
#include "KvDwgR12FuzzSeeds.h"
#include "KvFuzzEdits.h"

namespace kvdwgr12recordfuzz {

namespace fmt = KvDwgR12Format;

struct SeedFile {
  std::string bytes;
  // Offset and size of each entity record of the entity section.
  std::vector<std::pair<size_t, size_t>> records;
};

uint32_t read32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

SeedFile seedOf(std::string bytes) {
  SeedFile seed;
  seed.bytes = std::move(bytes);
  const std::string& b = seed.bytes;
  size_t at = read32(b, fmt::kLocatorsOffset);
  const size_t end = std::min<size_t>(read32(b, fmt::kLocatorsOffset + 4), b.size());
  while (at + 4 <= end) {
    const uint8_t kind = uint8_t(b[at]);
    const size_t length = size_t(uint8_t(b[at + 2])) | size_t(uint8_t(b[at + 3])) << 8;
    if (kind == fmt::kEndOfSection || length < 6 || at + length > end) break;
    if ((kind & 0x7F) != fmt::kJump) seed.records.push_back({at, length});
    at += length;
  }
  if (seed.records.empty()) std::abort();
  return seed;
}

const std::vector<SeedFile>& seeds() {
  static const std::vector<SeedFile> files = [] {
    const KvSmartPtr<KvDbDatabase> drawing = kvfuzz::sampleDrawing();
    std::vector<SeedFile> made;
    made.push_back(seedOf(kvfuzz::save(drawing.get(), KvDb::kDwgAC1009)));
    made.push_back(seedOf(kvfuzz::r12SeedFile("AC1009")));
    return made;
  }();
  return files;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const SeedFile& seed = seeds()[data[0] % seeds().size()];
  const auto [at, length] = seed.records[data[1] % seed.records.size()];
  std::string record = kvApplyFuzzEdits(seed.bytes.substr(at, length), data + 1, size - 1);
  record.resize(length, '\0');
  const uint16_t crc =
      kvdbCrc16(fmt::kEntityCrcSeed, reinterpret_cast<const uint8_t*>(record.data()), length - 2);
  record[length - 2] = char(crc & 0xFF);
  record[length - 1] = char(crc >> 8);
  std::string file = seed.bytes;
  file.replace(at, length, record);
  kvfuzz::readToTheEnd(file);
  kvfuzz::recoverAndWrite(file);
  return 0;
}

}  // namespace kvdwgr12recordfuzz
