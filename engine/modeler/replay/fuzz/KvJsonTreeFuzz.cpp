// libFuzzer target for replay files: the bytes as JSON text. What reads must write as text that
// reads back and writes again byte for byte. Malformed text is an answer (KvError).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "KvError.h"
#include "KvJsonTree.h"

extern "C" const char* kvFuzzAlphabet() {
  return "{}[],:\"0123456789.-+eE truefalsenull\\u";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvJsonTree tree;
  try {
    tree.fromText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const KvError&) {
    return 0;
  }
  const std::string text = tree.toText();
  KvJsonTree again;
  again.fromText(text);
  if (again.toText() != text) std::abort();
  return 0;
}
