// What the tests over the development corpus of real drawings share: where it lies, why the
// normal load refuses a drawing, and the first line of a message.
#pragma once

#include <filesystem>
#include <string>

#include "KvBaseFileBuf.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvqServices.h"

inline std::string corpusFolder() {
  // The probe lies in testing/ of the project; the corpus beside the project.
  const std::filesystem::path root =
      std::filesystem::path(KV_DXF_PROBE).parent_path().parent_path();
  return (root / ".." / "shared" / "corpus-dev" / "dwg").string();
}

// Why the normal load refuses a drawing (the program goes on to the recovery, whose own answer
// would hide it).
inline std::string loadError(KvqServices& engine, const std::string& path) {
  try {
    engine.loadDrawingFile(kvHostText(path.c_str()), false, false, KvBaseFileBuf::kDenyNone,
                           KvString());
  } catch (const KvError& e) {
    return e.fullText().toAnsi();
  }
  return "loads";
}

inline std::string firstLine(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}
