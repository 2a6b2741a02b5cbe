// libFuzzer target for compiled SHX fonts: the first byte picks a signature (shape file of
// either version, Unicode font, big font) that the rest of the input follows. Reading must give a
// font or none, never crash or read outside the file, and a font read must answer for every code
// its index lists and interpret every one of them (drawn, measured and vertical) without raising.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvFlatMemStream.h"
#include "KvGePoint2d.h"
#include "KvShxFont.h"

namespace kvshxfontfuzz {

const char* const kSignatures[] = {
    "AutoCAD-86 shapes 1.0\r\n\x1a",
    "AutoCAD-86 shapes 1.1\r\n\x1a",
    "AutoCAD-86 unifont 1.0\r\n\x1a",
    "AutoCAD-86 bigfont 1.0\r\n\x1a",
};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string signature = kSignatures[data[0] % 4];
  std::vector<uint8_t> file(signature.begin(), signature.end());
  file.insert(file.end(), data + 1, data + size);
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(file.data(), file.size(), 0);
  const KvShxFontPtr font = KvShxFont::createFromStream(stream.get());
  if (!font) return 0;
  KvArray<uint16_t> codes;
  if (font->characterCodes(codes) != codes.length()) std::abort();
  for (const uint16_t code : codes) {
    if (!font->hasCharacter(code)) std::abort();
    const KvString name = font->shapeName(code);
    if (!name.isEmpty() && font->codeOfShapeName(name) > code) std::abort();
    // A damaged character is a missing one: never an error, a crash or an endless run.
    for (const uint16_t flags : {0, 0x40, 0x2}) {
      KvCharacterParams params;
      params.flags = flags;
      KvGePoint2d advance;
      try {
        const KvResult result = font->drawCharacter(code, advance, nullptr, params);
        if (result != eOk && result != eCharacterNotFound) std::abort();
        KvShxTextState state;
        font->glyphFor(code, params, true, &state);
      } catch (...) {
        std::abort();
      }
    }
  }
  return 0;
}

// Small counts and lengths, and the codes that mark the PC symbols, matter most to the indexes.
// Command bytes 1 to 14 steer the interpreter.
extern "C" const char* kvFuzzAlphabet() {
  return "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x10\x41\x7f\xf8\xff";
}

}  // namespace kvshxfontfuzz
