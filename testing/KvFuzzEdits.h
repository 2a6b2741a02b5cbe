// The edit lists that the loader fuzz targets apply to seed files the program made itself, so
// that the damage lands inside real sections rather than in the version text.
#ifndef KV_FUZZ_EDITS_H
#define KV_FUZZ_EDITS_H

#include <cstddef>
#include <cstdint>
#include <string>

// Groups of four bytes from data[1] on, each a 16-bit position (scaled to the file), a value and
// an operation (set, xor, insert, delete); bit 2 of data[0] cuts the file at the last edit.
inline std::string kvApplyFuzzEdits(std::string file, const uint8_t* data, size_t size) {
  if (size == 0) return file;
  const bool cut = (data[0] & 4) != 0;
  size_t last = 0;
  for (size_t i = 1; i + 4 <= size; i += 4) {
    if (file.empty()) break;
    const size_t at = (size_t(data[i]) << 8 | data[i + 1]) * file.size() / 65536;
    const char value = char(data[i + 2]);
    switch (data[i + 3] & 3) {
      case 0:
        file[at] = value;
        break;
      case 1:
        file[at] = char(file[at] ^ (value ? value : 1));
        break;
      case 2:
        file.insert(file.begin() + long(at), value);
        break;
      default:
        file.erase(file.begin() + long(at));
        break;
    }
    last = at;
  }
  if (cut) file.resize(last);
  return file;
}

#endif  // KV_FUZZ_EDITS_H
