// The in-memory form shared by the Release 12 DWG reader and writer: one record of the file is
// the DXF groups of one entity, table record or header variable, held as values (reals as the
// doubles themselves, texts in the drawing's code page, angles in radians, handles as numbers),
// so that no number is ever printed or parsed between the DWG record and the drawing.
#ifndef KV_DWG_R12_RECORDS_H
#define KV_DWG_R12_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KvR12DwgFiler.h"

// One DXF group as the entities file it: texts in the drawing's code page, angles in radians,
// handles in integer (and, for the writer's convenience, as upper-case hexadecimal text),
// binary chunks as their raw bytes in text.
struct R12Group {
  int code = 0;
  double real = 0.0;
  int64_t integer = 0;
  std::string text;
};

// The groups of a run of records, each record tagged with the file address it was read from, so
// that a record refused while the drawing is built is known by its place in the file.
class R12GroupList {
 public:
  // Records made up by the reader (the active viewport, block frames) carry this address.
  static constexpr uint64_t kNoAddress = ~uint64_t(0);

  // A new record starts: its groups follow.
  void beginRecord(uint64_t address) { marks_.push_back(Mark{groups_.size(), address}); }

  R12Group& add(int code) {
    groups_.emplace_back();
    groups_.back().code = code;
    return groups_.back();
  }
  void addText(int code, std::string text) { add(code).text = std::move(text); }
  void addInteger(int code, int64_t value) { add(code).integer = value; }
  void addReal(int code, double value) { add(code).real = value; }
  // Angles stay in radians.
  void addAngle(int code, double radians) { add(code).real = radians; }
  void addPoint(int code, const KvR12Point& p, bool withZ = true) {
    addReal(code, p.x);
    addReal(code + 10, p.y);
    if (withZ) addReal(code + 20, p.z);
  }
  void addHandle(int code, uint64_t handle);

  // Moves the other list's groups and records behind this list's.
  void append(R12GroupList&& other);
  void clear() {
    groups_.clear();
    marks_.clear();
  }

  const std::vector<R12Group>& groups() const { return groups_; }
  size_t size() const { return groups_.size(); }
  bool empty() const { return groups_.empty(); }
  // The address of the record the group at the index belongs to; kNoAddress for groups before
  // the first record.
  uint64_t addressOf(size_t groupIndex) const;
  // The index of the first group of the record after the one holding the group at the index
  // (size() for the last record).
  size_t nextRecordStart(size_t groupIndex) const;
  // Drops the first count groups; the groups after them keep the addresses of their records.
  void dropFront(size_t count);

 private:
  struct Mark {
    size_t first;
    uint64_t address;
  };
  std::vector<R12Group> groups_;
  std::vector<Mark> marks_;
};

// Groups 210 to 230 of a normal, left out when it is (0, 0, 1) exactly.
void kvR12PutNormal(R12GroupList& out, const KvR12Point& normal);

// The group of a record with the code (the first one), or null.
const R12Group* kvR12FindGroup(const std::vector<R12Group>& record, int code);

#endif  // KV_DWG_R12_RECORDS_H
