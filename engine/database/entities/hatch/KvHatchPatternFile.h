// The two sources of named hatch patterns: pattern file text (".pat") and the built-in pattern
// tables that stand in for "acad.pat" and "acadiso.pat" when neither file can be found.
//
// Pattern file text, line by line (a line ends at a carriage return or a line feed):
//   ; comment to the end of the line
//   *NAME, description
//   angle-in-degrees, base-x, base-y, offset-x, offset-y [, dash ...]
// A definition line with four values or fewer ends its pattern; the next line must then be a
// header, or reading stops there.
//
// Built-in table, little-endian: uint32 byte size of the rest, uint32 pattern count, then per
// pattern a uint8 name length, the ASCII name, a uint32 line count and per line five doubles
// (angle in radians, base x, base y, offset x, offset y), a uint32 dash count and the dashes.
#ifndef KV_HATCH_PATTERN_FILE_H
#define KV_HATCH_PATTERN_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "KvArray.h"
#include "KvHatchPatternLine.h"
#include "KvString.h"

// Receives each pattern as it is completed, in file order, with its lines as the file defines
// them (unscaled, angles in radians).
using KvHatchPatternSink =
    std::function<void(const KvString& name, const KvArray<KvHatchPatternLine>& lines)>;

enum class KvHatchPatternTextEnd {
  kComplete,       // the whole text was read
  kNoHeader,       // a pattern ended and the next line was not a header
  kLineTooLong,    // a line longer than kvHatchPatternMaxLineLength
};

// Lines of pattern files are short; a longer one is not pattern text.
inline constexpr int32_t kvHatchPatternMaxLineLength = 4096;
// The largest pattern file read; the standard files are some hundred kilobytes.
inline constexpr uint64_t kvHatchPatternMaxFileSize = 16u << 20;

// Reads pattern file text: UTF-8, UTF-16 or UTF-32 when the bytes start with the matching
// byte-order mark, else narrow text in the system code page. A pattern cut short by the end of
// the text, or by the stop, keeps the lines read before it.
KvHatchPatternTextEnd kvReadHatchPatternText(const uint8_t* bytes, size_t size,
                                             const KvHatchPatternSink& sink);

// Reads a built-in table. False when the bytes are not such a table; the patterns delivered
// before the fault stay delivered. A double whose exponent bits are all zero or all one reads 0.
bool kvReadHatchPatternTable(const uint8_t* bytes, size_t size, const KvHatchPatternSink& sink);

// The built-in imperial or metric table, made once. They hold the patterns SOLID, ANGLE
// (imperial only), ANSI31 and ACAD_ISO02W100.
const std::vector<uint8_t>& kvBuiltinHatchPatternTable(bool metric);

#endif  // KV_HATCH_PATTERN_FILE_H
