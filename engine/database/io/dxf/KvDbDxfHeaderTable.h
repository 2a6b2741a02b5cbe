// The variables of the DXF HEADER section as data shared by its writer and its reader
// (KvDbDxfHeaderVariables.inc holds the list).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class KvString;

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
#define KV_DXF_HV_OWN(ID, NAME, CODE, KIND, FROM, TO, PREC) k##ID,
#include "KvDbDxfHeaderVariables.inc"
  kCount
};

struct KvDbDxfHeaderRow {
  KvDbDxfHeaderVar id;
  const char* name;  // with its leading "$"
  int16_t groupCode;
  KvDbDxfHeaderKind kind;
  int16_t fromVersion;
  int16_t toVersion;
  int8_t precision;

  bool writtenFor(int32_t version) const { return fromVersion <= version && version <= toVersion; }
};

// Every row in file order, the names that are only read last.
std::span<const KvDbDxfHeaderRow> kvdbDxfHeaderRows();
// The row of a name as the reader normalises it (upper case, no trailing blanks); null for a
// name the section does not know.
const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(std::string_view name);
// The same for a name as read from a file: trailing white space is removed and letters are
// compared without regard to case; a name with characters outside ASCII is unknown.
const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(const KvString& name);
