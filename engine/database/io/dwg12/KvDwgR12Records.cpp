#include "KvDwgR12Records.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

void R12GroupList::addHandle(int code, uint64_t handle) {
  R12Group& g = add(code);
  g.integer = int64_t(handle);
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(handle));
  g.text = hex;
}

void R12GroupList::append(R12GroupList&& other) {
  const size_t offset = groups_.size();
  if (groups_.empty()) {
    groups_ = std::move(other.groups_);
  } else {
    groups_.insert(groups_.end(), std::make_move_iterator(other.groups_.begin()),
                   std::make_move_iterator(other.groups_.end()));
  }
  for (const Mark& m : other.marks_) marks_.push_back(Mark{m.first + offset, m.address});
  other.clear();
}

uint64_t R12GroupList::addressOf(size_t groupIndex) const {
  auto it = std::upper_bound(marks_.begin(), marks_.end(), groupIndex,
                             [](size_t index, const Mark& m) { return index < m.first; });
  if (it == marks_.begin()) return kNoAddress;
  return std::prev(it)->address;
}

size_t R12GroupList::nextRecordStart(size_t groupIndex) const {
  auto it = std::upper_bound(marks_.begin(), marks_.end(), groupIndex,
                             [](size_t index, const Mark& m) { return index < m.first; });
  return it == marks_.end() ? groups_.size() : it->first;
}

void R12GroupList::dropFront(size_t count) {
  if (count == 0) return;
  if (count >= groups_.size()) {
    clear();
    return;
  }
  // The record holding the first group kept keeps its mark, moved to the new front.
  auto it = std::upper_bound(marks_.begin(), marks_.end(), count,
                             [](size_t index, const Mark& m) { return index < m.first; });
  if (it != marks_.begin()) --it;
  marks_.erase(marks_.begin(), it);
  for (Mark& m : marks_) m.first = m.first > count ? m.first - count : 0;
  groups_.erase(groups_.begin(), groups_.begin() + std::ptrdiff_t(count));
}

const R12Group* kvR12FindGroup(const std::vector<R12Group>& record, int code) {
  for (const R12Group& g : record)
    if (g.code == code) return &g;
  return nullptr;
}

void kvR12PutNormal(R12GroupList& out, const KvR12Point& n) {
  if (n.x == 0.0 && n.y == 0.0 && n.z == 1.0) return;
  out.addPoint(210, n);
}
