// Looking values up in the groups of one record of the Release 12 DXF walk, for the parts of the
// Release 12 DWG writer. The first group of a code counts; an absent group gives the default.
#ifndef KV_DWG_R12_WRITER_GROUPS_H
#define KV_DWG_R12_WRITER_GROUPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "KvDwgR12Records.h"

namespace kvr12write {

inline bool has(const std::vector<R12Group>& record, int code) {
  return kvR12FindGroup(record, code) != nullptr;
}

inline double real(const std::vector<R12Group>& record, int code, double otherwise = 0.0) {
  const R12Group* g = kvR12FindGroup(record, code);
  return g ? g->real : otherwise;
}

inline int64_t integer(const std::vector<R12Group>& record, int code, int64_t otherwise = 0) {
  const R12Group* g = kvR12FindGroup(record, code);
  return g ? g->integer : otherwise;
}

inline std::string text(const std::vector<R12Group>& record, int code) {
  const R12Group* g = kvR12FindGroup(record, code);
  return g ? g->text : std::string();
}

inline KvR12Point point(const std::vector<R12Group>& record, int code, KvR12Point otherwise = {}) {
  if (!has(record, code)) return otherwise;
  return KvR12Point{real(record, code), real(record, code + 10), real(record, code + 20)};
}

inline std::string upper(std::string value) {
  for (char& c : value)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return value;
}

// The two spaces, and the sheets of further layouts, which Release 12 has no block records for: a
// Release 12 DXF save leaves them out too.
inline bool isSpaceBlockName(const std::string& name) {
  const std::string u = upper(name);
  for (const char* space : {"$MODEL_SPACE", "$PAPER_SPACE", "*MODEL_SPACE", "*PAPER_SPACE"})
    if (u.rfind(space, 0) == 0) return true;
  return false;
}

}  // namespace kvr12write

#endif  // KV_DWG_R12_WRITER_GROUPS_H
