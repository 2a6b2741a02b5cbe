// Field tables of the topology records: body, lump, shell, subshell, wire, face, loop, coedge,
// edge, vertex, point and their tolerant forms.
#include "AcisSchemas.h"

namespace ACIS {

namespace {

const LogicalWords kContainment = {"in", "out"};
const LogicalWords kSense = {"reversed", "forward"};
const LogicalWords kSided = {"double", "single"};

// A double that files from this version hold and older files lack; writing it for such data
// would invent a value, so it is written only when the data had it.
FieldSpec readRange(int32_t from) {
  FieldSpec f{FieldKind::Double, from};
  f.defaultInt = -1;
  return f;
}

FieldSpec edgeQualifier() {
  FieldSpec f{FieldKind::String, 500};
  f.defaultText = "unknown";
  return f;
}

FieldSpec constantInt(int32_t from, int64_t value) {
  FieldSpec f{FieldKind::ConstantInt, from};
  f.defaultInt = value;
  return f;
}

FieldSpec vertexEdgeEnd() {
  FieldSpec f{FieldKind::Int32, 21200};
  f.defaultInt = 2;
  return f;
}

// One owner link, as the file holds it: the loop, or the wire of a coedge outside any loop; the
// record it names tells which.
std::vector<FieldSpec> coedgeFields() {
  return {ptr(), ptr(), ptr(), ptr(), spec(FieldKind::CoedgeSense), ptr(),
          spec(FieldKind::Int32, 21800), ptr()};
}

std::vector<FieldSpec> edgeFields() {
  return {ptr(), readRange(500), ptr(), readRange(500), ptr(), ptr(), logical(kSense),
          edgeQualifier()};
}

std::vector<FieldSpec> vertexFields() { return {ptr(), vertexEdgeEnd(), ptr()}; }

template <class... More>
std::vector<FieldSpec> join(std::vector<FieldSpec> base, More... more) {
  (base.push_back(more), ...);
  return base;
}

}  // namespace

const std::vector<RecordSchema>& topologySchemas() {
  static const std::vector<RecordSchema> schemas = {
      {"body", RecordClass::Body, true, {ptr(), ptr(), ptr()}},
      // Lump and shell chains are spliced by setting these links where they are built; no caller
      // inserts one lump or shell after another.
      {"lump", RecordClass::Lump, true, {ptr(), ptr(), ptr()}},
      {"shell", RecordClass::Shell, true, {ptr(), ptr(), ptr(), ptr(107), ptr()}},
      {"subshell", RecordClass::SubShell, false, {ptr(), ptr(), ptr(), ptr(), ptr(107)}},
      {"wire", RecordClass::Wire, true, {ptr(), ptr(), ptr(), ptr(107), logical(kContainment, 107)}},
      {"face", RecordClass::Face, true,
       {ptr(), ptr(), ptr(), ptr(), ptr(), logical(kSense), logical(kSided),
        {FieldKind::FaceContainment, 0, 0, &kContainment}}},
      {"loop", RecordClass::Loop, true, {ptr(), ptr(), ptr()}},
      {"coedge", RecordClass::Coedge, true, coedgeFields()},
      {"tcoedge-coedge", RecordClass::Tcoedge, true,
       join(coedgeFields(), spec(FieldKind::Double), spec(FieldKind::Double), ptr(21200),
            spec(FieldKind::NamedCurve2d, 21800)),
       true},
      {"edge", RecordClass::Edge, true, edgeFields()},
      {"tedge-edge", RecordClass::Tedge, true,
       join(edgeFields(), spec(FieldKind::Double), constantInt(21500, 21301))},
      {"vertex", RecordClass::Vertex, true, vertexFields()},
      {"tvertex-vertex", RecordClass::Tvertex, true,
       join(vertexFields(), spec(FieldKind::TvertexTolerances))},
      {"point", RecordClass::Point, true, {spec(FieldKind::Position), spec(FieldKind::OptionInt)}},
  };
  return schemas;
}

}  // namespace ACIS
