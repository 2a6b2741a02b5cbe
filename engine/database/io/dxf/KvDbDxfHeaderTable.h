// The variables of the DXF HEADER section as data shared by its writer and its reader
// (KvDbDxfHeaderVariables.inc holds the list): per variable its name, the group code and kind of
// its value item, the versions it is written for, and how it is written and read.
#ifndef KV_DB_DXF_HEADER_TABLE_H
#define KV_DB_DXF_HEADER_TABLE_H

#include <cstdint>
#include <span>
#include <string_view>

#include "KvString.h"

class KvDbDatabase;
class KvDbDxfFiler;
class KvDbDxfLoader;
class KvDbDxfWriter;
class KvString;
struct KvDbDxfHeaderState;

// How a header variable's value item is written and read.
enum class KvDbDxfHeaderKind : uint8_t {
  None,       // no value item of its own
  String,     // writeString / readString
  TagString,  // writeTagString / readString
  Bool,
  Int8,
  Flag8,  // an 8-bit item that is true when not 0
  Int16,
  Flag16,  // a 16-bit item that is true when not 0
  UInt16,  // written as a 16-bit item, read unsigned
  Int64,
  Double,
  Angle,  // degrees in the file, radians in the database
  Point2d,
  Point3d,
  Vector3d,  // a point item whose negative zeros are written as 0
  Handle,
  Color16,  // a colour index as a 16-bit item
};

enum class KvDbDxfHeaderVar : int16_t {
#define KV_DXF_HV(ID, NAME, CODE, KIND, FROM, TO, PREC, ACC) k##ID,
#define KV_DXF_HV_RAW(ID, NAME, CODE, KIND, FROM, TO, PREC, FIELD) k##ID,
#define KV_DXF_HV_OWN(ID, NAME, CODE, KIND, FROM, TO, PREC, WRITE, READ) k##ID,
#include "KvDbDxfHeaderVariables.inc"
  kCount
};

// What a variable's writer is given: the section's writer (with its filer), the drawing and the
// version and maintenance release being written.
struct KvDbDxfHeaderOut {
  KvDbDxfWriter& writer;
  KvDbDatabase& db;
  int32_t version;
  int32_t maintenance;
};

// What a variable's reader is given, with the filer just past the variable's name: the loader,
// its filer, the drawing and what the loader keeps from the section until the end of the load.
struct KvDbDxfHeaderIn {
  KvDbDxfLoader& loader;
  KvDbDxfFiler& filer;
  KvDbDatabase& db;
  KvDbDxfHeaderState& state;
};

struct KvDbDxfHeaderRow {
  KvDbDxfHeaderVar id;
  const char* name;  // with its leading "$"
  const KvChar* wideName;  // the same, as the section writes it
  int16_t groupCode;
  KvDbDxfHeaderKind kind;
  int16_t fromVersion;
  int16_t toVersion;
  int8_t precision;
  // Writes the name and value items of the variable; called only for the versions it is
  // written for, and it may still write nothing (an empty drawing property, a null reference).
  void (*write)(const KvDbDxfHeaderOut& out, const KvDbDxfHeaderRow& row);
  // Reads the value items that follow the name, or leaves them to the next item read. The
  // setter's refusal of a value passes out as its KvError.
  void (*read)(const KvDbDxfHeaderIn& in, const KvDbDxfHeaderRow& row);

  bool writtenFor(int32_t version) const { return fromVersion <= version && version <= toVersion; }
  // The name as the section writes it, over the constant text: every variable of every header
  // written asks for its name, and no copy is made unless a filer keeps one.
  KvStaticString nameText() const;
};

// Every row in file order, the names that are only read last.
std::span<const KvDbDxfHeaderRow> kvdbDxfHeaderRows();
// The row of a name as the reader normalises it (upper case, no trailing blanks); null for a
// name the section does not know.
const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(std::string_view name);
// The same for a name as read from a file: trailing white space is removed and letters are
// compared without regard to case; a name with characters outside ASCII is unknown.
const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(const KvString& name);

#endif  // KV_DB_DXF_HEADER_TABLE_H
