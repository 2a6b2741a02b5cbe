// The format record of every table level (table, row, column, cell, content) and of the named
// cell styles of table styles and cell style maps: content properties, background, margins, six
// grid lines and, for a cell style, its identity. Each property group has an override mask: a
// property whose bit is clear at a level is taken from the next level out.
//
// Files carry a record's fields only when its has-data flag is set (the undo filer always carries
// them), the margins only when the margins-present flag is 1, and only the present grid lines.
#ifndef KV_TABLE_FORMAT_H
#define KV_TABLE_FORMAT_H

#include <array>
#include <cstdint>

#include "KvCmColor.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

// Property bits, the same in the content and the cell override mask.
namespace KvTableFormatBits {
inline constexpr uint32_t kRotation = 0x4;
inline constexpr uint32_t kBlockScale = 0x8;
inline constexpr uint32_t kAlignment = 0x10;
inline constexpr uint32_t kContentColor = 0x20;
inline constexpr uint32_t kTextStyle = 0x40;
inline constexpr uint32_t kTextHeight = 0x80;
inline constexpr uint32_t kAutoScale = 0x100;
inline constexpr uint32_t kBackgroundColor = 0x200;
inline constexpr uint32_t kLeftMargin = 0x400;
inline constexpr uint32_t kTopMargin = 0x800;
inline constexpr uint32_t kRightMargin = 0x1000;
inline constexpr uint32_t kBottomMargin = 0x2000;
inline constexpr uint32_t kContentLayout = 0x4000;
inline constexpr uint32_t kFlowDirection = 0x10000;
inline constexpr uint32_t kHorizontalSpacing = 0x20000;
inline constexpr uint32_t kVerticalSpacing = 0x40000;
// Grid override bits.
inline constexpr uint32_t kGridLineStyle = 0x1;
inline constexpr uint32_t kGridLineweight = 0x2;
inline constexpr uint32_t kGridLinetype = 0x4;
inline constexpr uint32_t kGridColor = 0x8;
inline constexpr uint32_t kGridVisibility = 0x10;
inline constexpr uint32_t kGridSpacing = 0x20;
// The table flag of rows that flow upwards from the insertion point.
inline constexpr uint32_t kTableFlowsUp = 0x10000;
}  // namespace KvTableFormatBits

struct KvContentFormat {
  uint32_t overrideMask = 0;
  // Bit 0x100: auto scale on.
  uint32_t propertyFlags = 0;
  KvDbObjectId textStyle;
  double textHeight = 0.18;
  int32_t alignment = 1;
  KvCmColor color{KvCmEntityColor::kByBlock};
  int32_t dataType = 512;
  int32_t unitType = 0;
  KvString formatString;
  double rotation = 0.0;
  double blockScale = 1.0;

  bool operator==(const KvContentFormat& other) const = default;
};

// One grid line of a cell edge.
struct KvGridFormat {
  int32_t lineweight = -2;
  // 0 visible, 1 invisible.
  int32_t visibility = 0;
  KvCmColor color{KvCmEntityColor::kByBlock};
  // 1 top, 2 horizontal inside, 4 bottom, 8 left, 16 vertical inside, 32 right.
  int32_t edgeKind = 1;
  // 1 single, 2 double line.
  int32_t lineStyle = 1;
  KvDbObjectId linetype;
  double spacing = 0.045;
  uint32_t overrideMask = 0;
  // Only present records go to files.
  bool present = false;

  bool operator==(const KvGridFormat& other) const = default;

  void writeDwg(KvDbDwgFiler& filer) const;
  // False when the edge kind read is 0: nothing more of the record is read.
  bool readDwg(KvDbDwgFiler& filer);
};

// Six margins in kind order: 1 top, 2 left, 4 bottom, 8 right, 16 horizontal spacing, 32
// vertical spacing.
struct KvCellMargins {
  std::array<double, 6> values{0.06, 0.06, 0.06, 0.06, 0.06, 0.06};

  // The slot of one margin kind, -1 for a value that is not one of the six bits.
  static int slotOf(int32_t kind);
  bool operator==(const KvCellMargins& other) const = default;
};

class KvTableFormat {
 public:
  static constexpr int kGridCount = 6;
  static constexpr int32_t kEdgeKinds[kGridCount] = {1, 2, 4, 8, 16, 32};

  KvTableFormat();
  bool operator==(const KvTableFormat& other) const = default;

  // The grid format of one edge kind; null for a combination of kinds or another value.
  KvGridFormat* gridFormatFor(int32_t edgeKind);
  const KvGridFormat* gridFormatFor(int32_t edgeKind) const;
  int presentGridCount() const;

  void writeDwg(KvDbDwgFiler& filer) const;
  void readDwg(KvDbDwgFiler& filer);

  // The "TABLEFORMAT_BEGIN" block with its nested blocks.
  void writeDxf(KvDbDxfFiler& filer) const;
  // Reads until group 309 or the end of the subclass data; the caller normally has consumed the
  // begin marker. Unknown groups are skipped.
  void readDxf(KvDbDxfFiler& filer);
  // The introducer (300 "CONTENTFORMAT", 301 "MARGIN", 302 "GRIDFORMAT") and its block.
  void writeDxfContent(KvDbDxfFiler& filer) const;
  void writeDxfMargins(KvDbDxfFiler& filer) const;
  void writeDxfGrid(KvDbDxfFiler& filer, const KvGridFormat& grid) const;
  // Entered after the introducer: each reads its block from the begin marker; a missing or other
  // marker leaves the record as it was.
  void readDxfContent(KvDbDxfFiler& filer);
  void readDxfMargins(KvDbDxfFiler& filer);
  static void readDxfGrid(KvDbDxfFiler& filer, KvGridFormat& grid);

  // The "CELLSTYLE_BEGIN" identity block of a cell style: id, class, name.
  void writeDxfIdentity(KvDbDxfFiler& filer) const;
  // Entered after "CELLSTYLE_BEGIN".
  void readDxfIdentity(KvDbDxfFiler& filer);

  KvContentFormat content;
  int16_t hasData = 0;
  KvCmColor backgroundColor{KvCmEntityColor::kNone};
  bool backgroundFill = false;
  std::array<KvGridFormat, kGridCount> grids;
  int32_t cellStyleId = 0;
  int32_t cellStyleClass = 0;
  uint32_t tableFlags = 0;
  KvString cellStyleName;
  KvCellMargins margins;
  int16_t marginsPresent = 0;
  // 1 cell or content, 2 row, 3 column, 4 table level of table data, 5 cell style of a table
  // style.
  int32_t recordKind = 1;
  uint32_t cellOverrideMask = 0;
  // 1 flow, 2 stacked horizontally, 4 stacked vertically.
  int32_t contentLayout = 1;
};

// A format record used as a named style: its id, class and name identify it.
using KvCellStyle = KvTableFormat;

#endif  // KV_TABLE_FORMAT_H
