// libFuzzer target for the Release 12 loader: the input is a list of edits applied to small
// R12 family files made from the file layout (so that the damage lands in locators, tables,
// entity records, jumps and extended data rather than in the version text), and the damaged file
// is read into a new database. The read must end with the drawing loaded or a KvError, never a
// crash, a hang or an allocation the file's size does not justify.
//
// Input: byte 0 picks the seed and whether the file is cut at the end of the edits; then groups
// of four bytes, each a 16-bit position (scaled to the file), a value and an operation (set,
// xor, insert, delete).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbIOModuleImpl.h"
#include "KvDwgFileMutations.h"
#include "KvDwgR12TestFile.h"
#include "KvError.h"
#include "KvFuzzEdits.h"
#include "KvMemoryStream.h"

namespace {

using namespace KvDwgR12TestFile;

std::string seedFile(const char* version) {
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

const std::vector<std::string>& seeds() {
  static const std::vector<std::string> files = [] {
    kvfuzz::startEngine();
    return std::vector<std::string>{seedFile("AC1009"), seedFile("AC1006"), seedFile("AC1004")};
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string>& files = seeds();
  if (size == 0) return 0;
  kvfuzz::readToTheEnd(kvApplyFuzzEdits(files[data[0] % 3], data, size));
  return 0;
}
