// Recognising a drawing stream by its first bytes, before any loader exists.
#ifndef KV_DB_DRAWING_SNIFFER_H
#define KV_DB_DRAWING_SNIFFER_H

#include <cstddef>
#include <cstdint>

#include "KvDbDwgVersion.h"

// What a stream's first bytes say it is.
enum class KvDbDrawingFormat {
  kDwg,                // "AC" and a version text of a release the table of DWG releases holds
  kBinaryDxf,
  kAsciiDxf,
  kUnknownDwgVersion,  // "AC" followed by a version text no release wrote
  kNotADrawing,        // empty, or binary bytes that are neither DWG nor DXF
};

struct KvDbDrawingSniff {
  KvDbDrawingFormat format = KvDbDrawingFormat::kNotADrawing;
  // The DWG version, which picks the loader from the table of DWG releases (KvDbDwgReleases.h);
  // kDwgAC1032 for DXF (the file's header tells the loader later).
  KvDb::DwgVersion version = KvDb::kDwgAC1032;
  // The six-character version text of a DWG file, NUL-terminated; empty otherwise.
  char versionText[7] = {};
  // Binary DXF: 2 when the first group code is 16 bits wide, else 1; 0 for other formats.
  int groupCodeWidth = 0;

  bool isDwg() const { return format == KvDbDrawingFormat::kDwg; }
};

// How many leading bytes the sniffing looks at.
inline constexpr size_t kvdbDrawingSniffLength = 24;

// Classifies the first bytes of a stream (at most kvdbDrawingSniffLength are looked at; fewer
// when the stream is shorter). "AC" and a version text are DWG of that version; the binary DXF
// sentinel in any case is binary DXF; a first line that is a group code is ASCII DXF. Bytes that
// are neither (an empty stream, or a first line that is no group code with NUL or control bytes
// among the bytes looked at) are not a drawing; any other text goes to the ASCII DXF loader,
// whose reader reports what is wrong with it.
KvDbDrawingSniff kvdbSniffDrawing(const uint8_t* bytes, size_t length);

#endif  // KV_DB_DRAWING_SNIFFER_H
