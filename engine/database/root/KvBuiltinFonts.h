// The SHX fonts built into the program: the simple stroke font that stands in for missing or
// unreadable shape files, the GD&T symbol font, and the one-space font. Each is compiled at first
// use from stroke tables and loaded like a file's font (KvShxFont::loadCompiledData).
#ifndef KV_BUILTIN_FONTS_H
#define KV_BUILTIN_FONTS_H

#include "KvShxFont.h"

// Unicode kind (0x2), 105 characters: 0, 10, 32-126, 256-258 (degree, plus-minus, diameter),
// 176, 177, 248, 216 and 8709; 21 above, 6 below, modes 2; shape 0 is "romansmr font".
KvShxFontPtr kvBuiltinSimpleFont();
// Kind 0x42, 103 characters: 0, 10, 32-126, 130-132 and 256-258, lower-case letters drawing the
// tolerance symbols; shape 0 is "tolerance font".
KvShxFontPtr kvBuiltinGdtFont();
// Kind 0x100, the space alone: a pen-up move of 14.
KvShxFontPtr kvBuiltinOneSpaceFont();

#endif  // KV_BUILTIN_FONTS_H
