#include "KvDbDrawingSniffer.h"

#include <cstring>

#include "KvDbDwgReleases.h"
#include "KvDbDxfFormat.h"

namespace {

bool isControlByte(uint8_t b) { return (b < 0x20 && b != '\t' && b != '\r') || b == 0x7F; }

// Whether the first line (up to a line feed or the end of the bytes looked at) could be the
// group code line of an ASCII DXF file: blanks, an optional sign, digits, blanks. A line that the
// sniffed bytes cut off counts when what is there has that form.
bool firstLineIsGroupCode(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  // A UTF-8 byte order mark that some editors put before the first line.
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  while (i < length && (bytes[i] == ' ' || bytes[i] == '\t'))
    ++i;
  if (i < length && (bytes[i] == '-' || bytes[i] == '+')) ++i;
  const size_t digitsStart = i;
  while (i < length && bytes[i] >= '0' && bytes[i] <= '9')
    ++i;
  if (i == digitsStart) return false;
  while (i < length && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r'))
    ++i;
  return i == length || bytes[i] == '\n';
}

// Text files hold no NUL or control bytes other than tabs and line ends.
bool hasControlBytes(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] != '\n' && isControlByte(bytes[i])) return true;
  return false;
}

KvDbDrawingSniff dwgSniff(const uint8_t* bytes, size_t length) {
  KvDbDrawingSniff result;
  size_t n = 0;
  while (n < 6 && n < length && bytes[n] != 0) {
    result.versionText[n] = char(bytes[n]);
    ++n;
  }
  result.versionText[n] = 0;
  result.version = kvdbDwgVersionFromString(result.versionText);
  result.format = kvdbDwgReleaseReading(result.version) ? KvDbDrawingFormat::kDwg
                                                        : KvDbDrawingFormat::kUnknownDwgVersion;
  return result;
}

bool sentinelMatches(const uint8_t* bytes, size_t length) {
  using namespace KvDbDxfFormat;
  if (length < kBinarySentinelLength) return false;
  for (size_t i = 0; i < kBinarySentinelLength; ++i) {
    uint8_t a = bytes[i];
    uint8_t b = uint8_t(kBinarySentinel[i]);
    if (a >= 'a' && a <= 'z') a = uint8_t(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = uint8_t(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

KvDbDrawingSniff kvdbSniffDrawing(const uint8_t* bytes, size_t length) {
  if (!bytes) length = 0;
  if (length > kvdbDrawingSniffLength) length = kvdbDrawingSniffLength;
  if (length >= 2 && bytes[0] == 'A' && bytes[1] == 'C') return dwgSniff(bytes, length);

  KvDbDrawingSniff result;
  if (sentinelMatches(bytes, length)) {
    using KvDbDxfFormat::kBinaryHeaderSize;
    result.format = KvDbDrawingFormat::kBinaryDxf;
    // The first item is group 0 "SECTION": in 16-bit codes both bytes after the sentinel are
    // zero, in 8-bit codes the second is the 'S'. Bytes the stream does not have count as zero.
    const uint8_t b0 = length > kBinaryHeaderSize ? bytes[kBinaryHeaderSize] : 0;
    const uint8_t b1 = length > kBinaryHeaderSize + 1 ? bytes[kBinaryHeaderSize + 1] : 0;
    result.groupCodeWidth = (b0 || b1) ? 1 : 2;
    return result;
  }
  if (length == 0) return result;
  // Binary bytes that cannot start a DXF file are refused here on purpose instead of going to
  // the ASCII DXF loader: the user gets "neither a DWG nor a DXF file" naming the file, not a
  // group-code error from deep inside a DXF read.
  if (!firstLineIsGroupCode(bytes, length) && hasControlBytes(bytes, length)) return result;
  result.format = KvDbDrawingFormat::kAsciiDxf;
  return result;
}
