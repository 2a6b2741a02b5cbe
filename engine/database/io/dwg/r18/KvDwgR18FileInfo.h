// What the 2004 container knows of one file: the header block's fields, the page list with its
// gaps, the gap tree and the section dictionary. Filled by a load and kept by the database so
// that a later save into the same file can reuse its free space.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvDwgR18Format.h"
#include "KvRxObject.h"

class KvStreamBuf;
class KvDwgR18FileSection;

namespace IncSaveNamespace {

struct GapsTreeNode;

// A page of the file: its number, its size in the file and its file offset.
struct PagesMapEntry {
  PagesMapEntry(int32_t number, uint32_t size, uint64_t offset)
      : number(number), size(size), offset(offset) {}
  virtual ~PagesMapEntry() = default;
  // The entry's record in the page map: number and size.
  virtual void writeTo(KvStreamBuf& stream) const;
  virtual bool isGap() const { return false; }

  int32_t number;
  uint32_t size;
  uint64_t offset;
};

using PageList = std::list<std::shared_ptr<PagesMapEntry>>;

// Free file space between pages; its number is negative.
struct GapsMapEntry : PagesMapEntry {
  using PagesMapEntry::PagesMapEntry;
  // Number, size, the gap numbers of the node's parent, left and right child (0 for none), 0.
  void writeTo(KvStreamBuf& stream) const override;
  bool isGap() const override { return true; }

  GapsTreeNode* node = nullptr;
};

struct GapsTreeNode {
  uint32_t size = 0;
  PageList::iterator entry;
  GapsTreeNode* left = nullptr;
  GapsTreeNode* right = nullptr;
  GapsTreeNode* parent = nullptr;
};

// The gaps ordered by size: smaller sizes to the left, equal or larger to the right. Not
// balanced; insertion and removal follow the file's own rules so that the shape written into
// the page map is the one other writers expect.
class GapsTree {
 public:
  GapsTree() = default;
  virtual ~GapsTree();
  GapsTree(const GapsTree&) = delete;
  GapsTree& operator=(const GapsTree&) = delete;

  GapsTreeNode* insert(uint32_t size, PageList::iterator entry);
  // Unlinks and frees the node; nothing for null.
  void remove(GapsTreeNode* node);
  // The first node on the path from the root along right children whose size is at least
  // size; null when there is none.
  GapsTreeNode* findFirstFit(uint32_t size) const;
  uint64_t totalSize() const;
  uint32_t count() const { return count_; }
  GapsTreeNode* root() const { return root_; }
  GapsTreeNode* leftMost() const;
  GapsTreeNode* rightMost() const;
  void clear();

 private:
  GapsTreeNode* root_ = nullptr;
  uint32_t count_ = 0;
};

// The gap number of the node's entry; 0 for null.
int32_t gapNumberOf(const GapsTreeNode* node);

}  // namespace IncSaveNamespace

// The section dictionary: sections by name in insertion order, which is the order of the
// section map.
class KvDwgR18SectionList {
 public:
  KvDwgR18SectionList();
  ~KvDwgR18SectionList();
  KvDwgR18SectionList(const KvDwgR18SectionList&) = delete;
  KvDwgR18SectionList& operator=(const KvDwgR18SectionList&) = delete;

  // A name already present keeps its place and takes the new section.
  void insert(const std::string& name, KvSmartPtr<KvDwgR18FileSection> section);
  KvDwgR18FileSection* find(const std::string& name) const;
  size_t size() const { return order_.size(); }
  KvDwgR18FileSection* at(size_t i) const { return order_[i].get(); }
  void clear();

 private:
  std::vector<KvSmartPtr<KvDwgR18FileSection>> order_;
  std::map<std::string, size_t> index_;
};

class KvDwgR18FileInfo {
 public:
  KvDwgR18FileInfo();
  ~KvDwgR18FileInfo();
  KvDwgR18FileInfo(const KvDwgR18FileInfo&) = delete;
  KvDwgR18FileInfo& operator=(const KvDwgR18FileInfo&) = delete;

  // Every header field 0 except carriedWord (1); builds the mask.
  void resetHeader();
  // Empties the page list, its index and the gap tree.
  void clearPages();

  // The header block (file offsets absolute except lastPageEnd, which counts from 0x100).
  int32_t rootGap = 0;
  int32_t largestGap = 0;
  int32_t smallestGap = 0;
  uint32_t carriedWord = 1;
  int32_t lastPageNumber = 0;
  uint64_t lastPageEnd = 0;
  uint64_t headerCopyAddress = 0;
  uint32_t gapCount = 0;
  uint32_t pageCount = 0;
  int32_t pageMapNumber = 0;
  uint64_t pageMapAddress = 0;
  int32_t sectionMapNumber = 0;
  int32_t maxPageNumber = 0;
  uint32_t gapNumberCounter = 0;

  uint8_t mask[KvDwgR18::kHeaderMaskSize] = {};

  // Pages and gaps in file order; the index holds pages only.
  IncSaveNamespace::PageList pages;
  std::map<int32_t, IncSaveNamespace::PageList::iterator> pageIndex;
  IncSaveNamespace::GapsTree gaps;
  KvDwgR18SectionList sections;

  // Set by a writer for the duration of an incremental save: pages then look for gaps first and
  // otherwise go to appendPosition.
  bool incrementalMode = false;
  uint64_t appendPosition = 0;
};
