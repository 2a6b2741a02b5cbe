// The table style's row in the class x format x version round trip (KvDbRoundTripTable.h): a
// style whose cell styles differ from the defaults in every property the older record and the
// keyed record carry, with a true-colour background, through whole files.
#include <gtest/gtest.h>

#include <string>

#include "KvCmColor.h"
#include "KvDbDictionary.h"
#include "KvDbRoundTripTable.h"
#include "KvDbTableStyle.h"
#include "KvDbTableStyleFieldText.h"

namespace kvdbtablestyleroundtriptabletest {

namespace {

const KvChar kStyleName[] = u"Priced";

// Row kinds of the setters: data, title, header.
constexpr int32_t kData = 1;
constexpr int32_t kTitle = 2;
constexpr int32_t kHeader = 4;
constexpr int32_t kAllEdges = 0x3F;

KvSmartPtr<KvDbTableStyle> openStyle(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return {};
  return KvSmartPtr<KvDbTableStyle>::queryFrom(id.openOrThrow(mode).get());
}

KvCmColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  return c;
}

KvCmColor index(int16_t i) {
  KvCmColor c;
  c.setIndexColor(i);
  return c;
}

KvDbRoundTripRow tableStyleRow() {
  KvDbRoundTripRow row;
  row.record = "TABLESTYLE";
  row.make = [](KvDbDatabase* drawing) {
    const KvSmartPtr<KvDbTableStyle> style = KvDbTableStyle::createInstance();
    style->setDatabaseDefaults(drawing);
    style->putDescription(KvString(u"unit prices"));
    style->putFlowDirection(1);
    style->putHorizontalCellMargin(0.125);
    style->putVerticalCellMargin(0.0625);
    // No suppression flag: Release 2010 and later DWG hold none in the style (the table's own
    // rows say which are shown), so they keep their values only in memory.
    style->putTextHeight(0.4, kTitle);
    style->putTextHeight(0.2, kHeader);
    style->putAlignment(5, kData);
    style->putAlignment(8, kTitle | kHeader);
    style->putColor(index(5), kHeader);
    style->putColor(rgb(200, 10, 99), kTitle);
    // A true colour the index palette cannot hold: an index write would bring back another.
    style->putBackgroundColor(rgb(10, 200, 30), kData);
    style->putBackgroundColor(index(3), kTitle);
    style->putGridLineweight(35, kAllEdges, kTitle);
    style->putGridLineweight(13, 0x1, kData);
    style->putGridColor(rgb(1, 2, 3), 0x4, kData);
    style->putGridColor(index(1), kAllEdges, kHeader);
    style->putGridVisibility(0, 0x8, kData);
    style->postToDatabase(drawing, KvString(kStyleName));
  };
  row.find = [](KvDbDatabase* drawing) {
    const KvDbObjectId dictionaryId = drawing->tableStyleDictionaryId(false);
    if (dictionaryId.isNull()) return KvDbObjectId();
    const auto dictionary = KvDbDictionary::cast(dictionaryId.openOrThrow().get());
    const KvDbObjectId id = dictionary->idFor(KvString(kStyleName));
    return openStyle(id) ? id : KvDbObjectId();
  };
  row.fields = kvdbTableStyleFieldText;
  // Release 2004 is the first file with table styles; the older files' round-trip data is
  // checked where the style converts, and the conversion of files before 2004 raises the handle
  // seed on each read, which the byte comparison of the later writes would see.
  row.oldestDwg = KvDb::kDwgAC1018;
  row.oldestDxf = KvDb::kDwgAC1018;
  row.oldestTried = KvDb::kDwgAC1018;
  return row;
}

}  // namespace

TEST_F(KvDbRoundTripTableTest, TableStyleRoundTrip) { runRoundTripTable({tableStyleRow()}); }

}  // namespace kvdbtablestyleroundtriptabletest
