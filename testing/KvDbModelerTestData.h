// Solid-model data for tests of the entities that keep them: SAT text and SAB binary made up
// here (their records mean nothing; only their headers and end markers are read).
#ifndef KV_DB_MODELER_TEST_DATA_H
#define KV_DB_MODELER_TEST_DATA_H

#include <cstdint>
#include <string>
#include <vector>

// SAT text of the ACIS version: a header of three lines, a record line longer than the 255
// characters of one DXF group, and the end marker. salt varies the records.
inline std::vector<uint8_t> kvSampleSat(int version, int salt = 0) {
  std::string text = std::to_string(version) + " 0 1 0\n";
  text += "@8 Quillmark 12 ACIS 7.0 NT 24 Mon Dec 14 20:00:00 2026\n";
  text += "1 9.9999999999999995e-007 1e-010\n";
  text += "body $-1 -1 $-1 $1 $-1 $2 #\n";
  text += "lump $-1 -1 $-1 $-1 $3 $0 #\n";
  std::string record = "point $-1 -1 $-1";
  for (int i = 0; record.size() < 300; ++i)
    record += " " + std::to_string(i * 7 + salt) + ".25^J\\x{}|~A";
  text += record + " #\n";
  text += "End-of-ACIS-data\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// SAT text of version 700 of at least the given size: the header, point records told apart by
// salt, and the end marker. Large enough, it shows how records beyond one page are stored.
inline std::vector<uint8_t> kvSampleSatOfSize(size_t atLeast, int salt = 0) {
  std::string text = "700 0 1 0\n@8 Quillmark 12 ACIS 7.0 NT 24 Mon Dec 14 20:00:00 2026\n";
  text += "1 9.9999999999999995e-007 1e-010\n";
  for (int i = 0; text.size() < atLeast; ++i)
    text += "point $-1 -1 $-1 " + std::to_string(salt) + "." + std::to_string(i) + " " +
            std::to_string(i * 3) + ".25 0 #\n";
  text += "End-of-ACIS-data\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// SAB binary of the version: the header, a few tokens with every byte value, and the end marker
// as the tags of SAB write it ("ASM" in place of "ACIS" from version 21800).
inline std::vector<uint8_t> kvSampleSab(int version, int salt = 0) {
  const std::string header = version >= 21800 ? "ASM BinaryFile4" : "ACIS BinaryFile";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (int i = 0; i < 4; ++i)
    bytes.push_back(uint8_t(uint32_t(version) >> (8 * i)));
  for (int i = 0; i < 300; ++i)
    bytes.push_back(uint8_t(i * 31 + salt));
  const std::string third = version >= 21800 ? "ASM" : "ACIS";
  const std::vector<std::string> pieces = {"End", "of", third, "data"};
  for (size_t i = 0; i < pieces.size(); ++i) {
    bytes.push_back(i == 3 ? 13 : 14);
    bytes.push_back(uint8_t(pieces[i].size()));
    bytes.insert(bytes.end(), pieces[i].begin(), pieces[i].end());
  }
  return bytes;
}

#endif  // KV_DB_MODELER_TEST_DATA_H
