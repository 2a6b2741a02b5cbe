// Facts of the DXF format that every filer and the database objects themselves use: the groups a
// filer tests to tell where an object's data ends, and the texts the objects write around their
// own groups. The file's structure around the objects is in KvDbDxfFormat.h (io/dxf), which
// includes this header and adds to the same namespace.
#ifndef KV_DB_DXF_OBJECT_FORMAT_H
#define KV_DB_DXF_OBJECT_FORMAT_H

#include <cstddef>

namespace KvDbDxfFormat {

// Group codes.
inline constexpr int kCodeRecordName = 0;
inline constexpr int kCodeSubclassMarker = 100;
inline constexpr int kCodeEmbeddedObject = 101;
inline constexpr int kCodeXDataStart = 1001;

// A name of the file's structure, stated once both as the UTF-16 text the filers take and as
// the bytes of code that reads or writes DXF lines itself. Names are ASCII.
template <size_t N>
struct StructureName {
  char ascii[N] = {};
  char16_t text[N] = {};
  consteval StructureName(const char (&name)[N]) {
    for (size_t i = 0; i < N; ++i) {
      ascii[i] = name[i];
      text[i] = char16_t(name[i]);
    }
  }
};

// Records (group 0) that frame sections, tables and blocks and end the file. The objects use
// them too: a record that reads a run of records (a polyline's vertices) stops at any of them,
// and the table and block classes carry TABLE and BLOCK as their DXF names.
inline constexpr StructureName kSection{"SECTION"};
inline constexpr StructureName kEndSection{"ENDSEC"};
inline constexpr StructureName kEndOfFile{"EOF"};
inline constexpr StructureName kTable{"TABLE"};
inline constexpr StructureName kBlock{"BLOCK"};
inline constexpr StructureName kEndBlock{"ENDBLK"};
// The record (group 0) after a table's records, which the symbol tables write and read.
inline constexpr StructureName kEndTable{"ENDTAB"};
// The value of group 101 that starts an embedded object.
inline constexpr StructureName kEmbeddedObject{"Embedded Object"};

}  // namespace KvDbDxfFormat

#endif  // KV_DB_DXF_OBJECT_FORMAT_H
