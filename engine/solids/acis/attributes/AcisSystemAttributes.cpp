#include "AcisSystemAttributes.h"

#include "KvRaise.h"
#include "KvResult.h"

namespace ACIS {

namespace {

constexpr int32_t kNewEntryFlag = 2;

FieldExtra& edgeList(const TableRecord& attribute) {
  const std::vector<FieldSpec>& fields = attribute.schema().fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].kind == FieldKind::VertedgeList)
      return const_cast<TableRecord&>(attribute).field(i).more();
  throw ABException(13, std::string(attribute.schema().typeName) + " holds no edge list");
}

}  // namespace

int32_t vertedgeEdgeCount(const TableRecord& attribute) {
  return int32_t(edgeList(attribute).refs.size());
}

ENTITY* vertedgeEdgeAt(const TableRecord& attribute, int32_t i) {
  const std::vector<EntityRef>& refs = edgeList(attribute).refs;
  if (i < 0 || size_t(i) >= refs.size()) kvThrowError(eInvalidIndex);
  ENTITY* edge = refs[size_t(i)].get();
  if (edge && !edge->isA(RecordClass::Edge)) throw ABException(13, "edge expected");
  return edge;
}

void vertedgeAddEdge(TableRecord& attribute, ENTITY* edge) {
  FieldExtra& list = edgeList(attribute);
  std::vector<EntityRef>& refs = list.refs;
  std::vector<int32_t>& flags = list.integers;
  flags.resize(refs.size(), kNewEntryFlag);
  if (refs.empty()) {
    refs.assign(4, EntityRef());
    flags.assign(4, kNewEntryFlag);
    refs[0].set(edge);
    return;
  }
  for (EntityRef& r : refs)
    if (r.resolved() && !r.get()) {
      r.set(edge);
      return;
    }
  refs.emplace_back(edge);
  flags.push_back(kNewEntryFlag);
}

}  // namespace ACIS
