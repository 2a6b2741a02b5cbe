// A dimension style whose DXF record names its arrowhead blocks before the block table is read,
// or gives no text style.
#ifndef KV_DB_DIM_STYLE_DXF_LOAD_RESOLVER_H
#define KV_DB_DIM_STYLE_DXF_LOAD_RESOLVER_H

#include <cstdint>
#include <utility>

#include "KvDbEntityResolvers.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

// Run by the DXF loader once the whole file is read. A null record id does nothing; a record that
// does not open raises the open error, another object KvError_NotThatKindOfClass. The values
// are stored unchecked.
class DimStyleDxfLoadResolver : public DxfLoadResolver {
 public:
  // DIMTXSTY: left, the drawing's first text style, or its current one (TEXTSTYLE).
  static constexpr int32_t kKeepTextStyle = 0;
  static constexpr int32_t kFirstTextStyle = 1;
  static constexpr int32_t kCurrentTextStyle = 2;

  // Empty block names leave DIMBLK, DIMBLK1 and DIMBLK2 as they are.
  DimStyleDxfLoadResolver(KvDbObjectId record, int32_t textStyleMode, KvString dimblk,
                          KvString dimblk1, KvString dimblk2)
      : record_(record),
        textStyleMode_(textStyleMode),
        blocks_{std::move(dimblk), std::move(dimblk1), std::move(dimblk2)} {}
  // A record erased meanwhile (a Release 12 record merged into the one of its name) leaves
  // the record of the name to complete.
  void setRecordName(const KvString& name) { recordName_ = name; }
  void resolve(KvDbDatabase* database) override;

 private:
  KvDbObjectId record_;
  int32_t textStyleMode_;
  KvString blocks_[3];
  KvString recordName_;
};

// The first record of the database's text style table; null without one.
KvDbObjectId kvdbFirstTextStyleId(KvDbDatabase* database);

#endif  // KV_DB_DIM_STYLE_DXF_LOAD_RESOLVER_H
