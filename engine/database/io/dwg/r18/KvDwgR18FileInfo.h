// What the 2004 container knows of one file: the header block's fields, the page list with its
// gaps, the gap tree and the section dictionary. Filled by a load and kept by the database so
// that a later save into the same file can reuse its free space.
#ifndef KV_DWG_R18_FILE_INFO_H
#define KV_DWG_R18_FILE_INFO_H

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvDwgR18Format.h"
#include "KvRxObject.h"
#include "KvString.h"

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
  // Takes the section of the name out of the order; false when there is none.
  bool remove(const std::string& name);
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
  // File ranges [offset, offset + size) of the pages an incremental save freed. The file header
  // in place still names them until the save writes its own last, so nothing may be written
  // there before: a save that fails leaves the drawing as it was.
  std::vector<std::pair<uint64_t, uint64_t>> protectedRanges;
  bool overlapsProtected(uint64_t offset, uint64_t size) const;

  // What a later save into the same file builds on; kept with the database (a load's or a
  // save's), see kvdbKeptPagedFileInfo.
  struct StoredRecord {
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  // The object records of the objects section by handle value: offsets within the section. A
  // list sorted by handle, made whole by kvdbSizeStoredRecords and looked up by halving: a
  // drawing has as many records as objects, and a table of nodes cost each load and save one
  // allocation per record.
  class StoredRecords {
   public:
    using Entry = std::pair<uint64_t, StoredRecord>;
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    // Null when the handle has no record.
    const StoredRecord* find(uint64_t handle) const;
    bool contains(uint64_t handle) const { return find(handle) != nullptr; }
    // Entries sorted by handle, each handle once.
    void assign(std::vector<Entry> sorted) { entries_ = std::move(sorted); }
    // Drops the records of the handles (any order; handles without one are passed over).
    void erase(std::vector<uint64_t> handles);
    // Takes every record of other, in place of one of the same handle.
    void merge(const StoredRecords& other);
    const std::vector<Entry>& entries() const { return entries_; }

   private:
    std::vector<Entry> entries_;
  };
  StoredRecords storedRecords;
  // The file described: its name (empty for a stream without one, which no incremental save
  // reaches), its version number and the count of the drawing classes its classes section lists.
  KvString sourceName;
  int32_t fileVersion = 0;
  int32_t classCount = 0;
  // Bytes of stored object records that no live object uses any more.
  uint64_t abandonedObjectBytes = 0;
  // What an incremental save rewrites besides the small sections, header and maps.
  bool objectsChanged = false;
  bool handlesChanged = false;
  bool classesChanged = false;
  bool dataStorageChanged = false;
  // Set when a save into the file fails: the file may then hold pages the record does not
  // describe, and the next save is a full one.
  bool saveFailed = false;
};

// Marks a save into the file of the record as failed unless disarmed before it goes.
class KvDwgR18SaveFailureMark {
 public:
  explicit KvDwgR18SaveFailureMark(std::shared_ptr<KvDwgR18FileInfo> info)
      : info_(std::move(info)) {}
  ~KvDwgR18SaveFailureMark() {
    if (info_ && armed_) info_->saveFailed = true;
  }
  KvDwgR18SaveFailureMark(const KvDwgR18SaveFailureMark&) = delete;
  KvDwgR18SaveFailureMark& operator=(const KvDwgR18SaveFailureMark&) = delete;
  void disarm() { armed_ = false; }

 private:
  std::shared_ptr<KvDwgR18FileInfo> info_;
  bool armed_ = true;
};

// Gives every stored record a size: the distance to the next record of the section, the last
// up to the section's data size. Records whose offset lies outside the data are dropped.
void kvdbSizeStoredRecords(KvDwgR18FileInfo& info,
                           std::vector<std::pair<uint64_t, uint64_t>> handleAndOffset,
                           uint64_t objectsDataSize);

#endif  // KV_DWG_R18_FILE_INFO_H
