// Recognising a drawing stream by its first bytes, before any loader exists.
#ifndef KV_DB_DRAWING_SNIFFER_H
#define KV_DB_DRAWING_SNIFFER_H

#include <cstddef>
#include <cstdint>

#include "KvDbDwgVersion.h"

// The loader family a stream's first bytes call for.
enum class KvDbDrawingFormat {
  kDwgR12,        // version 16 and below
  kDwgR13To2000,  // 17 to 23
  kDwgR2004,      // 24, 25
  kDwgR2007,      // 26, 27
  kDwgR2010,      // 28 and above
  kBinaryDxf,
  kAsciiDxf,
  kUnknownDwgVersion,  // "AC" followed by a version text no release wrote
  kNotADrawing,        // empty, or binary bytes that are neither DWG nor DXF
};

struct KvDbDrawingSniff {
  KvDbDrawingFormat format = KvDbDrawingFormat::kNotADrawing;
  // The DWG version, or kDwgAC1032 for DXF (the file's header tells the loader later).
  KvDb::DwgVersion version = KvDb::kDwgAC1032;
  // The six-character version text of a DWG file, NUL-terminated; empty otherwise.
  char versionText[7] = {};
  // Binary DXF: 2 when the first group code is 16 bits wide, else 1; 0 for other formats.
  int groupCodeWidth = 0;
  // The registered class whose instance reads this format.
  const char* loaderClass = nullptr;

  bool isDwg() const { return format <= KvDbDrawingFormat::kDwgR2010; }
};

// How many leading bytes the sniffing looks at.
inline constexpr size_t kvdbDrawingSniffLength = 24;

// Classifies the first bytes of a stream (at most kvdbDrawingSniffLength are looked at; fewer
// when the stream is shorter). "AC" and a version text select a DWG loader by version, with the
// recovering loaders of releases up to 2000 when recover is set; the binary DXF sentinel in any
// case selects binary DXF; a first line that is a group code selects ASCII DXF. Bytes that are
// neither (an empty stream, or a first line that is no group code with NUL or control bytes
// among the bytes looked at) are not a drawing; any other text goes to the ASCII DXF loader,
// whose reader reports what is wrong with it.
KvDbDrawingSniff kvdbSniffDrawing(const uint8_t* bytes, size_t length, bool recover);

#endif  // KV_DB_DRAWING_SNIFFER_H
