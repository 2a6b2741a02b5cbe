#include "KvDwgR18FileInfo.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KvDwgObjectMap.h"
#include "KvDwgR18Bytes.h"
#include "KvDwgR18Checksums.h"
#include "KvDwgR18PagedStream.h"

namespace IncSaveNamespace {

void PagesMapEntry::writeTo(KvStreamBuf& stream) const {
  KvDwgR18Bytes::write32(stream, uint32_t(number));
  KvDwgR18Bytes::write32(stream, size);
}

int32_t gapNumberOf(const GapsTreeNode* node) { return node ? (*node->entry)->number : 0; }

void GapsMapEntry::writeTo(KvStreamBuf& stream) const {
  PagesMapEntry::writeTo(stream);
  KvDwgR18Bytes::write32(stream, uint32_t(gapNumberOf(node ? node->parent : nullptr)));
  KvDwgR18Bytes::write32(stream, uint32_t(gapNumberOf(node ? node->left : nullptr)));
  KvDwgR18Bytes::write32(stream, uint32_t(gapNumberOf(node ? node->right : nullptr)));
  KvDwgR18Bytes::write32(stream, 0);
}

GapsTree::~GapsTree() { clear(); }

void GapsTree::clear() {
  // Iterative, so that a degenerate (list-shaped) tree of many gaps cannot exhaust the stack.
  std::vector<GapsTreeNode*> pending;
  if (root_) pending.push_back(root_);
  while (!pending.empty()) {
    GapsTreeNode* n = pending.back();
    pending.pop_back();
    if (n->left) pending.push_back(n->left);
    if (n->right) pending.push_back(n->right);
    delete n;
  }
  root_ = nullptr;
  count_ = 0;
}

GapsTreeNode* GapsTree::insert(uint32_t size, PageList::iterator entry) {
  auto* node = new GapsTreeNode;
  node->size = size;
  node->entry = entry;
  GapsTreeNode** link = &root_;
  GapsTreeNode* parent = nullptr;
  while (*link) {
    parent = *link;
    link = size < parent->size ? &parent->left : &parent->right;
  }
  node->parent = parent;
  *link = node;
  ++count_;
  return node;
}

void GapsTree::remove(GapsTreeNode* x) {
  if (!x) return;
  GapsTreeNode* replacement;
  if (!x->right) {
    replacement = x->left;
  } else {
    replacement = x->right;
    if (x->left) {
      GapsTreeNode* smallest = x->right;
      while (smallest->left)
        smallest = smallest->left;
      smallest->left = x->left;
      x->left->parent = smallest;
    }
  }
  GapsTreeNode* parent = x->parent;
  if (replacement) replacement->parent = parent;
  if (!parent) {
    root_ = replacement;
  } else if (parent->left == x) {
    parent->left = replacement;
  } else {
    parent->right = replacement;
  }
  delete x;
  --count_;
}

GapsTreeNode* GapsTree::findFirstFit(uint32_t size) const {
  for (GapsTreeNode* n = root_; n; n = n->right)
    if (n->size >= size) return n;
  return nullptr;
}

uint64_t GapsTree::totalSize() const {
  uint64_t total = 0;
  std::vector<const GapsTreeNode*> pending;
  if (root_) pending.push_back(root_);
  while (!pending.empty()) {
    const GapsTreeNode* n = pending.back();
    pending.pop_back();
    total += n->size;
    if (n->left) pending.push_back(n->left);
    if (n->right) pending.push_back(n->right);
  }
  return total;
}

GapsTreeNode* GapsTree::leftMost() const {
  GapsTreeNode* n = root_;
  while (n && n->left)
    n = n->left;
  return n;
}

GapsTreeNode* GapsTree::rightMost() const {
  GapsTreeNode* n = root_;
  while (n && n->right)
    n = n->right;
  return n;
}

}  // namespace IncSaveNamespace

KvDwgR18SectionList::KvDwgR18SectionList() = default;
KvDwgR18SectionList::~KvDwgR18SectionList() = default;

void KvDwgR18SectionList::insert(const std::string& name, KvSmartPtr<KvDwgR18FileSection> section) {
  const auto found = index_.find(name);
  if (found != index_.end()) {
    order_[found->second] = std::move(section);
    return;
  }
  index_.emplace(name, order_.size());
  order_.push_back(std::move(section));
}

KvDwgR18FileSection* KvDwgR18SectionList::find(const std::string& name) const {
  const auto found = index_.find(name);
  return found == index_.end() ? nullptr : order_[found->second].get();
}

bool KvDwgR18SectionList::remove(const std::string& name) {
  const auto found = index_.find(name);
  if (found == index_.end()) return false;
  const size_t at = found->second;
  order_.erase(order_.begin() + std::ptrdiff_t(at));
  index_.erase(found);
  for (auto& [key, place] : index_)
    if (place > at) --place;
  return true;
}

void KvDwgR18SectionList::clear() {
  order_.clear();
  index_.clear();
}

KvDwgR18FileInfo::KvDwgR18FileInfo() { resetHeader(); }
KvDwgR18FileInfo::~KvDwgR18FileInfo() = default;

void KvDwgR18FileInfo::resetHeader() {
  rootGap = largestGap = smallestGap = 0;
  carriedWord = 1;
  lastPageNumber = 0;
  lastPageEnd = 0;
  headerCopyAddress = 0;
  gapCount = pageCount = 0;
  pageMapNumber = 0;
  pageMapAddress = 0;
  sectionMapNumber = 0;
  maxPageNumber = 0;
  gapNumberCounter = 0;
  kvdbR18HeaderMask(mask, sizeof mask);
}

void KvDwgR18FileInfo::clearPages() {
  gaps.clear();
  pageIndex.clear();
  pages.clear();
}

bool KvDwgR18FileInfo::overlapsProtected(uint64_t offset, uint64_t size) const {
  for (const auto& [start, length] : protectedRanges)
    if (offset < start + length && start < offset + size) return true;
  return false;
}

namespace {

bool handleBelow(const KvDwgR18StoredRecords::Entry& entry, uint64_t handle) {
  return entry.handle < handle;
}

// A map lists its records by handle, and a writer puts them in the file in a few long runs of
// rising offsets (tables, blocks, entities): the runs are merged, each pass halving their number,
// so a map of r runs sorts in n log r steps, one pass when it is in offset order already.
// Records at one offset keep their map order.
void sortByOffset(std::vector<std::pair<uint64_t, uint64_t>>& entries) {
  const auto byOffset = [](const auto& a, const auto& b) { return a.second < b.second; };
  std::vector<size_t> bounds{0};
  for (size_t k = 1; k < entries.size(); ++k)
    if (entries[k].second < entries[k - 1].second) bounds.push_back(k);
  bounds.push_back(entries.size());
  if (bounds.size() <= 2) return;
  std::vector<std::pair<uint64_t, uint64_t>> other(entries.size());
  auto* from = &entries;
  auto* to = &other;
  while (bounds.size() > 2) {
    std::vector<size_t> merged{0};
    size_t i = 0;
    for (; i + 2 < bounds.size(); i += 2) {
      std::merge(from->begin() + ptrdiff_t(bounds[i]), from->begin() + ptrdiff_t(bounds[i + 1]),
                 from->begin() + ptrdiff_t(bounds[i + 1]), from->begin() + ptrdiff_t(bounds[i + 2]),
                 to->begin() + ptrdiff_t(bounds[i]), byOffset);
      merged.push_back(bounds[i + 2]);
    }
    if (i + 1 < bounds.size()) {
      // An odd run left over goes on as it is.
      std::copy(from->begin() + ptrdiff_t(bounds[i]), from->end(), to->begin() + ptrdiff_t(bounds[i]));
      if (merged.back() != bounds.back()) merged.push_back(bounds.back());
    }
    bounds = std::move(merged);
    std::swap(from, to);
  }
  if (from != &entries) entries.swap(*from);
}

}  // namespace

const KvDwgR18StoredRecords::Record* KvDwgR18StoredRecords::find(uint64_t handle) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), handle, handleBelow);
  return at != entries_.end() && at->handle == handle ? &at->record : nullptr;
}

void KvDwgR18StoredRecords::assign(std::vector<Entry> entries) {
  kvdbSortByHandleKeepLast(entries, [](const Entry& e) { return e.handle; });
  entries_ = std::move(entries);
}

void KvDwgR18StoredRecords::update(const KvDwgR18StoredRecords& other) {
  std::vector<Entry> merged;
  merged.reserve(entries_.size() + other.entries_.size());
  auto mine = entries_.cbegin();
  for (const Entry& theirs : other.entries_) {
    while (mine != entries_.cend() && mine->handle < theirs.handle)
      merged.push_back(*mine++);
    if (mine != entries_.cend() && mine->handle == theirs.handle) ++mine;
    merged.push_back(theirs);
  }
  merged.insert(merged.end(), mine, entries_.cend());
  entries_ = std::move(merged);
}

void KvDwgR18StoredRecords::erase(std::vector<uint64_t> handles) {
  if (handles.empty()) return;
  std::sort(handles.begin(), handles.end());
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) {
                                  return std::binary_search(handles.begin(), handles.end(),
                                                            e.handle);
                                }),
                 entries_.end());
}

void kvdbSizeStoredRecords(KvDwgR18FileInfo& info,
                           std::vector<std::pair<uint64_t, uint64_t>> handleAndOffset,
                           uint64_t objectsDataSize) {
  info.storedRecords.clear();
  sortByOffset(handleAndOffset);
  std::vector<KvDwgR18StoredRecords::Entry> entries;
  entries.reserve(handleAndOffset.size());
  for (size_t k = 0; k < handleAndOffset.size(); ++k) {
    const auto& [handle, offset] = handleAndOffset[k];
    if (handle == 0 || offset >= objectsDataSize) continue;
    const uint64_t end =
        k + 1 < handleAndOffset.size() ? std::min(handleAndOffset[k + 1].second, objectsDataSize)
                                       : objectsDataSize;
    entries.push_back({handle, {offset, end - offset}});
  }
  handleAndOffset = {};
  info.storedRecords.assign(std::move(entries));
}
