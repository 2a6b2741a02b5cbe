#include "KvTextSymbols.h"

#include "KvFont.h"

namespace {

uint32_t kindOf(const KvFont* font) { return font ? font->kindFlags() : 0; }
bool has(const KvFont* font, uint32_t code) { return font && font->hasCharacter(code); }

}  // namespace

KvCodePage kvCodePageOfMifDigit(KvChar digit) {
  switch (digit) {
    case u'1':
      return KvCodePage(38);
    case u'2':
      return KvCodePage(41);
    case u'3':
      return KvCodePage(40);
    case u'4':
      return KvCodePage(42);
    case u'5':
      return KvCodePage(39);
    default:
      return kvCodePageUndefined;
  }
}

bool kvIsCjkCharacter(KvChar c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || c == 0x3000 || (c >= 0x3003 && c <= 0x30FF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF10 && c <= 0xFF19) ||
         (c >= 0xFF20 && c <= 0xFF3A) || (c >= 0xFF40 && c <= 0xFF5A) ||
         (c >= 0xAC00 && c <= 0xD7A3);
}

size_t kvUnicodeEscapeText(KvChar code, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize < 7) return 0;
  static constexpr char kHex[] = "0123456789ABCDEF";
  buffer[0] = '\\';
  buffer[1] = 'U';
  buffer[2] = '+';
  for (int i = 0; i < 4; ++i)
    buffer[3 + i] = kHex[(code >> (12 - 4 * i)) & 0xF];
  return 7;
}

// The first matching kind wins; the 0x80 kind decides only the plus-minus sign.
KvChar kvDegreeSymbolCode(const KvFont* font) {
  const uint32_t kind = kindOf(font);
  if (kind & KvFontKind::kGdtFont) return 126;
  if (kind & KvFontKind::kPcSymbolShapes) return 248;
  if (kind & KvFontKind::kShapes10) return has(font, 127) ? 127 : 248;
  if (kind & (KvFontKind::kTrueType | KvFontKind::kUnicodeFont)) return 176;
  if (kind & KvFontKind::kBit0x200) return 94;
  return 256;
}

KvChar kvPlusMinusSymbolCode(const KvFont* font) {
  const uint32_t kind = kindOf(font);
  if (kind & KvFontKind::kBit0x80) return 177;
  if (kind & KvFontKind::kGdtFont) return 96;
  if (kind & KvFontKind::kPcSymbolShapes) return 241;
  if (kind & KvFontKind::kShapes10) return 128;
  if (kind & (KvFontKind::kTrueType | KvFontKind::kUnicodeFont)) return 177;
  if (kind & KvFontKind::kBit0x200) return 200;
  return 257;
}

KvChar kvDiameterSymbolCode(const KvFont* font) {
  const uint32_t kind = kindOf(font);
  if (kind & KvFontKind::kGdtFont) return 110;
  if (kind & KvFontKind::kPcSymbolShapes) return 237;
  if (kind & KvFontKind::kShapes10) return has(font, 129) ? 129 : (has(font, 258) ? 258 : 237);
  if (kind & (KvFontKind::kTrueType | KvFontKind::kUnicodeFont))
    return has(font, 8709) ? 8709 : 216;
  if (kind & KvFontKind::kBit0x200) return 201;
  return 258;
}

KvChar kvMapSymbolCharacter(const KvFont* font, KvChar code, bool& isSymbol) {
  isSymbol = false;
  const uint32_t kind = kindOf(font);
  switch (code) {
    case 176:
    case 0xF8FE:
      isSymbol = true;
      return kvDegreeSymbolCode(font);
    case 177:
    case 0xF8FD:
      isSymbol = true;
      if ((kind & KvFontKind::kShapes10) && has(font, code)) return code;
      return kvPlusMinusSymbolCode(font);
    case 216:
    case 8709:
    case 0xF8FC:
      isSymbol = true;
      if ((kind & (KvFontKind::kTrueType | KvFontKind::kUnicodeFont)) && has(font, code))
        return code;
      return kvDiameterSymbolCode(font);
    default:
      return code;
  }
}
