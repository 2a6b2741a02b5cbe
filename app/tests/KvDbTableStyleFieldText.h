#ifndef KV_DB_TABLE_STYLE_FIELD_TEXT_H
#define KV_DB_TABLE_STYLE_FIELD_TEXT_H

// Every field a table style keeps, as text, for the whole-file tests that compare a style before
// a write and after reading it back: the older model's fields, each row kind's properties as the
// older record files them, and each named cell style as the keyed record files it. References are
// handles, which a file keeps.

#include <cstdio>
#include <string>

#include "KvCmColor.h"
#include "KvDbObjectId.h"
#include "KvDbTableStyle.h"
#include "KvString.h"

inline std::string kvdbTableStyleNumberText(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

inline std::string kvdbTableStyleColourText(const KvCmColor& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(c.packedColor()));
  return text;
}

// The wide text with every code unit outside ASCII as "<XXXX>": narrow texts depend on the code
// page a string happens to be held in, wide ones do not.
inline std::string kvdbTableStyleWideText(const KvString& text) {
  std::string out;
  for (KvChar c : text.view()) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char code[12];
      std::snprintf(code, sizeof code, "<%04X>", unsigned(c));
      out += code;
    }
  }
  return out;
}

// The empty text for an id that does not open as a table style.
inline std::string kvdbTableStyleFieldText(KvDbObjectId id) {
  if (id.isNull()) return std::string();
  const KvSmartPtr<KvDbTableStyle> style =
      KvSmartPtr<KvDbTableStyle>::queryFrom(id.openOrThrow(KvDb::openForReading).get());
  if (!style) return std::string();
  const auto& number = kvdbTableStyleNumberText;
  const auto& colour = kvdbTableStyleColourText;
  std::string out = kvdbTableStyleWideText(style->fetchName()) + "|" +
                    kvdbTableStyleWideText(style->fetchDescription()) + "|flags " +
                    std::to_string(style->fetchBitFlags()) + "|flow " +
                    std::to_string(style->fetchFlowDirection()) + "|" +
                    number(style->fetchHorizontalCellMargin()) + "," +
                    number(style->fetchVerticalCellMargin()) + "|suppressed " +
                    std::to_string(style->isTitleSuppressed()) +
                    std::to_string(style->isHeaderSuppressed());
  // Row kinds 1 data, 2 title, 4 header.
  for (int32_t kind : {1, 2, 4}) {
    out += "\nkind " + std::to_string(kind) + ": " +
           kvdbTableStyleWideText(style->fetchTextStyle(kind).handleText()) + " " +
           number(style->fetchTextHeight(kind)) + " align " +
           std::to_string(style->fetchAlignment(kind)) + " colour " +
           colour(style->fetchColor(kind)) + " back " + colour(style->fetchBackgroundColor(kind)) +
           " none " + std::to_string(style->isBackgroundColorNone(kind)) + " format '" +
           kvdbTableStyleWideText(style->fetchFormat(kind)) + "' grids";
    for (int32_t edge : KvTableFormat::kEdgeKinds)
      out += " " + std::to_string(style->fetchGridLineweight(edge, kind)) + "/" +
             colour(style->fetchGridColor(edge, kind)) + "/" +
             std::to_string(style->fetchGridVisibility(edge, kind));
  }
  // The cell styles by position, which the keyed record and the older record both reach.
  for (int32_t i = 0; i < style->cellStyleCount(); ++i) {
    const KvCellStyle cell = style->cellStyleAt(i);
    out += "\ncell style " + kvdbTableStyleWideText(cell.cellStyleName) + " id " +
           std::to_string(cell.cellStyleId) + " class " + std::to_string(cell.cellStyleClass) +
           " back " + colour(cell.backgroundColor) + " fill " +
           std::to_string(cell.backgroundFill) + " content " + colour(cell.content.color) +
           " rotation " + number(cell.content.rotation) + " margins";
    for (int32_t kind : {1, 2, 4, 8, 16, 32})
      out += " " + number(style->cellStyleMargin(kind, cell.cellStyleName));
  }
  return out;
}

#endif  // KV_DB_TABLE_STYLE_FIELD_TEXT_H
