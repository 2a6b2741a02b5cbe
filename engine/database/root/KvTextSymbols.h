// Small text services shared by the text iterator and the drawing readers: the character codes
// of the degree, plus-minus and diameter signs in each kind of font, CJK characters, and the
// "\M+n" digit and "\U+XXXX" escape forms.
#ifndef KV_TEXT_SYMBOLS_H
#define KV_TEXT_SYMBOLS_H

#include <cstddef>
#include <cstdint>

#include "KvRuntimeTypes.h"

class KvFont;

// The code page of the digit of a "\M+" escape: '1' 38, '2' 41, '3' 40, '4' 42, '5' 39; 0 for
// any other character.
KvCodePage kvCodePageOfMifDigit(KvChar digit);

bool kvIsCjkCharacter(KvChar code);

// Writes '\', 'U', '+' and the code as four upper-case hexadecimal digits, without a terminating
// zero; returns 7, or 0 and writes nothing when the buffer holds fewer than 7 bytes.
size_t kvUnicodeEscapeText(KvChar code, char* buffer, size_t bufferSize);

// The code of each sign in a font; a null font counts as one of kind 0.
KvChar kvDegreeSymbolCode(const KvFont* font);
KvChar kvPlusMinusSymbolCode(const KvFont* font);
KvChar kvDiameterSymbolCode(const KvFont* font);

// The code under which a font draws the character: the degree, plus-minus and diameter signs
// (and their private-use stand-ins) become the font's own codes and set isSymbol; any other
// code comes back unchanged.
KvChar kvMapSymbolCharacter(const KvFont* font, KvChar code, bool& isSymbol);

#endif  // KV_TEXT_SYMBOLS_H
