// The state a Release 12 DWG file walk keeps: section locators, the ten table descriptors with
// their records, the entity record in hand and the header values held until the tables exist.
#ifndef KV_DWG_R12_FILE_INFO_H
#define KV_DWG_R12_FILE_INFO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KvDwgR12Format.h"
#include "KvDwgR12Records.h"
#include "KvR12DwgFiler.h"

// One record of a table as read. Its index in the table's list is the index by which the file
// refers to it.
struct R12TableRecord {
  uint8_t flags = 0;
  std::string name;  // in the drawing's code page
  // Where the record lies in the file (made-up records: R12GroupList::kNoAddress).
  uint64_t address = R12GroupList::kNoAddress;
  bool referenced = false;
  bool erased = false;
  // The position in the block table of the external reference the record depends on; -1: none.
  int16_t xrefIndex = -1;
  // The record's own DXF groups behind its name and flags.
  R12GroupList groups;
  // Text styles that are shape files: the file, which names them where they have no name; kept
  // for the shapes read after the groups have gone into the drawing.
  std::string shapeFile;
  // Block records: offset of the definition in the block entity section, the base point and
  // external-reference path its block begin record gives, and where its entities lie in the
  // loader's list of records to build ([planBegin, planEnd)).
  uint32_t blockOffset = 0;
  KvR12Point basePoint;
  std::string xrefPath;
  size_t planBegin = 0;
  size_t planEnd = 0;
  // The handles of the definition's begin and end records (0: none read).
  uint64_t beginHandle = 0;
  uint64_t endHandle = 0;
  // Layer records: the index of their linetype, -1 for none.
  int32_t linetypeIndex = -1;
  // Viewport entity header records: file offset of their viewport's record (-1: none), the
  // position in the table of the record they link to (0: none), and, once the build has read
  // the viewport, its handle (0: none), number and place among the viewport records the build
  // read (from 1; 0: none), which names the viewport in files without handles.
  int64_t viewportOffset = -1;
  int32_t viewportLink = 0;
  uint64_t viewportHandle = 0;
  int32_t viewportNumber = 0;
  int32_t viewportOrdinal = 0;
};

struct R12TableDescriptor {
  int16_t recordSize = 0;
  int32_t count = 0;
  uint32_t address = 0;
  std::vector<R12TableRecord> records;
  // How many of the records the file's indices reach: records made up after the walk (for
  // indices that named none) join the table behind them, and the build, which reads the records
  // again, must resolve every index as the walk did.
  size_t indexed = SIZE_MAX;
  size_t indexedCount() const { return indexed < records.size() ? indexed : records.size(); }
};

// The entity record in hand.
struct R12EntityState {
  uint8_t kind = 0;
  bool erased = false;
  uint8_t flags = 0;
  uint8_t extraFlags = 0;
  uint16_t length = 0;
  int16_t layerIndex = 0;
  uint16_t opts = 0;
  size_t start = 0;
  const uint8_t* xdata = nullptr;
  size_t xdataSize = 0;
  const uint8_t* body = nullptr;
  size_t bodySize = 0;
};

// Header values that only mean something once the tables are read.
struct R12HeldValues {
  KvR12Point viewCenter;
  double viewSize = 0.0;
  int16_t snapMode = 0;
  KvR12Point snapUnit;
  KvR12Point snapBase;
  double snapAngle = 0.0;
  int16_t snapStyle = 0;
  int16_t snapIsoPair = 0;
  int16_t gridMode = 0;
  KvR12Point gridUnit;
  KvR12Point viewDir{0.0, 0.0, 1.0};
  int16_t fastZoom = 1;
  KvR12Point target;
  double lensLength = 50.0;
  double viewTwist = 0.0;
  double frontZ = 0.0;
  double backZ = 0.0;
  int16_t ucsIcon = 3;
  int16_t clayer = -1;
  int16_t celtype = -1;
  int16_t textStyle = -1;
  int16_t dimStyle = -1;
  int16_t ucsName = -1;
  int16_t pucsName = -1;
  std::string dimBlock;
  std::string dimBlock1;
  std::string dimBlock2;
  int16_t currentViewport = 0;
  bool handlesPresent = false;
  uint64_t handSeed = 0;
  int16_t codePage = 0;
  bool visRetain = true;
  // The four numbers and four texts that no variable names, which newer headers open with;
  // files of version 14 and later hold them.
  bool hasUnnamedValues = false;
  double unnamedReals[4] = {};
  std::string unnamedTexts[4];
};

class DwgR12FileInfo {
 public:
  DwgR12FileInfo() = default;

  // The table of a kind 1 to 10.
  R12TableDescriptor& table(int kind) { return tables_[kind - 1]; }
  const R12TableDescriptor& table(int kind) const { return tables_[kind - 1]; }
  // The record a file refers to by index, marked referenced; KvError_InvalidIndex for an index
  // the table does not hold.
  R12TableRecord& recordAt(int kind, int32_t index);
  // The first viewport entity header record that names the viewport record at the file offset;
  // null when none does.
  R12TableRecord* findViewportEntry(int64_t offset);

 protected:
  int32_t fileVersion_ = 0;  // the file's version number, 8 to 16
  int32_t headerExtent_ = 0;
  uint32_t entitiesStart_ = 0;
  uint32_t entitiesEnd_ = 0;
  uint32_t blocksStart_ = 0;
  uint32_t blocksSize_ = 0;
  uint32_t extrasStart_ = 0;
  uint32_t extrasSize_ = 0;
  R12TableDescriptor tables_[KvDwgR12Format::kTableCount];
  R12HeldValues held_;
  // Header variables that go straight to the drawing, as DXF header groups.
  R12GroupList headerGroups_;
  // The polyline whose vertices are being read: its flag byte; -1 outside a polyline.
  int32_t currentPolylineFlags_ = -1;
  bool sequenceOpen_ = false;
};

#endif  // KV_DWG_R12_FILE_INFO_H
