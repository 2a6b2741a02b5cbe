// What the fuzz targets of the Release 12 loaders share: small R12 family files made from the
// file layout (lines, a block, an insert with attributes, a polyline, a text, a jump into the
// extra entity section), one per version of the family, made once with the engine started.
#ifndef KV_DWG_R12_FUZZ_SEEDS_H
#define KV_DWG_R12_FUZZ_SEEDS_H

#include <string>
#include <vector>

#include "KvDwgFileMutations.h"
#include "KvDwgR12TestFile.h"

namespace kvfuzz {

using namespace KvDwgR12TestFile;

inline std::string r12SeedFile(const char* version) {
  R12File f(version);
  f.record(fmt::kLinetypeTable, 0, "CONTINUOUS", Bytes().text("Solid", 48).i8('A').i8(0).d(0));
  f.record(fmt::kLayerTable, 0, "0", Bytes().i16(7).i16(0));
  f.record(fmt::kLayerTable, 0x80, "SPARE", Bytes().i16(1).i16(0));
  f.record(fmt::kStyleTable, 0, "STANDARD",
           Bytes().d(0).d(1).d(0).i8(0).d(0.2).text("txt", 64).text("", 64));
  if (f.number() > 13) f.record(fmt::kAppIdTable, 0, "ACAD");
  Record line;
  line.kind = fmt::kLine;
  line.handle = 0x20;
  line.body.pt(0, 0, 0).pt(3, 4, 5);
  if (f.number() > 13) line.xdata = Bytes().i8(1).i16(0).i8(70).i16(3).i8(0).i8(1).i8('x');
  f.block("B", {line});
  f.entity(line);
  Record insert;
  insert.kind = fmt::kInsert;
  insert.flags = fmt::kAttributesFollow;
  insert.body.i16(0).pt(1, 1);
  f.entity(insert);
  Record attrib;
  attrib.kind = fmt::kAttrib;
  attrib.body.pt(1, 1).d(1).str("V").str("T").i8(0);
  f.entity(attrib);
  Record seqend;
  seqend.kind = fmt::kSequenceEnd;
  f.entity(seqend);
  Record polyline;
  polyline.kind = fmt::kPolyline;
  polyline.opts = 1;
  polyline.body.i8(1);
  f.entity(polyline);
  Record vertex;
  vertex.kind = fmt::kVertex;
  vertex.body.pt(2, 2);
  f.entity(vertex);
  f.entity(vertex);
  f.entity(seqend);
  Record text;
  text.kind = fmt::kText;
  text.opts = 0x08;
  text.body.pt(0, 0).d(1).str("abc").i8(0);
  f.entity(text);
  f.entityBytes(Bytes().i8(fmt::kJump).i8(0).i16(8).i32(int64_t(fmt::kJumpToExtras)));
  Record circle;
  circle.kind = fmt::kCircle;
  circle.body.pt(1, 1).d(2);
  f.extraBytes(f.encode(circle));
  f.extraBytes(Bytes().i8(0xFF));
  return f.build();
}

inline const std::vector<std::string>& r12Seeds() {
  static const std::vector<std::string> files = [] {
    kvfuzz::startEngine();
    return std::vector<std::string>{r12SeedFile("AC1009"), r12SeedFile("AC1006"), r12SeedFile("AC1004")};
  }();
  return files;
}

}  // namespace kvfuzz

#endif  // KV_DWG_R12_FUZZ_SEEDS_H
