// ACIS documents read from and written to bytes with the clock fixed, so that the tests can
// compare what the writer gives.
#ifndef ACIS_TEST_FILES_H
#define ACIS_TEST_FILES_H

#include <cstdint>
#include <string>

#include "AcisFile.h"

namespace acistestfiles {

inline KvTimeStamp fixedTime() {
  KvTimeStamp t;
  t.setDate(5, 5, 2004);
  t.setTime(14, 46, 44, 0);
  return t;
}

inline bool read(ACIS::File& file, const std::string& bytes) {
  file.clock = fixedTime;
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr,
                            1, nullptr, false);
}

inline std::string write(ACIS::File& file, int32_t word) {
  file.clock = fixedTime;
  std::string out;
  file.writeToBytes(out, word, 1, nullptr);
  return out;
}

}  // namespace acistestfiles

#endif  // ACIS_TEST_FILES_H
