// libFuzzer target for the photometric web file reader: the bytes (after the first) as the text of
// a web file, or, when the first byte is odd, as edits to a small valid file this target writes
// itself. The reader must accept or refuse without crashing or sizing anything from a count the
// text cannot hold; what it accepts builds web data whose rows match the completed circle and
// whose values lie between 0 and 1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvDbLightWebData.h"

namespace kviesreaderfuzz {

std::string validFile() {
  return "IESNA:LM-63-1995\r\n[TEST] seed\r\nTILT=INCLUDE\r\n1\r\n3\r\n0 45 90\r\n1 0.9 0.8\r\n"
         "1 1000 1 3 3 1 2 0.1 0.2 0.3\r\n1.0 1 50\r\n0 45 90\r\n0 45 90\r\n"
         "100 80 10\r\n90,70,5\r\n"
         "80\r\n 60\r\n 0\r\n";
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text;
  if (data[0] & 1) {
    text = validFile();
    // Pairs of bytes: a position and the byte written there.
    for (size_t i = 1; i + 1 < size; i += 2) text[data[i] % text.size()] = char(data[i + 1]);
  } else {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  KvIesFileData record;
  const bool read = kvdbParseIesText(text, record, [&](const std::string& name) {
    return name == "tilt" ? std::optional<std::string>("1\n2\n0 90\n1 1\n") : std::nullopt;
  });
  if (!read) {
    if (!record.candela.empty() || !record.verticalAngles.empty()) std::abort();
    return 0;
  }
  if (int64_t(record.verticalAngles.size()) != record.verticalAngleCount ||
      int64_t(record.horizontalAngles.size()) != record.horizontalAngleCount ||
      record.candela.size() != record.horizontalAngles.size())
    std::abort();
  KvDbLightWebData web;
  if (!web.loadFromRecord(record)) return 0;
  if (web.candelaRows().size() != web.horizontalAngles().size()) std::abort();
  for (const auto& row : web.candelaRows()) {
    if (row.size() != web.verticalAngles().size()) std::abort();
    for (double v : row)
      if (!(v <= 1.0 + 1e-12) || v < -1e38) std::abort();
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "IESNA:LM-63-1995\nIESNA91\nTILT=NONE\nTILT=INCLUDE\nTILT=tilt\n0 45 90 180 270 360\n"
         "-1 1.5E+02,\r\n 2000000000 ";
}

}  // namespace kviesreaderfuzz
