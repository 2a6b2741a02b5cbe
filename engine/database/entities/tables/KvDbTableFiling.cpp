// The table entity's DWG and DXF records. DWG up to version 27 and every DXF carry the own cell
// grid; DWG from version 28 the table content inline with the break settings.
#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbField.h"
#include "KvDbMTextImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvError.h"
#include "KvMTextContentsCodePage.h"
#include "KvTableFormat.h"
#include "KvMTextRender.h"

namespace {

// Files of Release 2000 and older know no fields: whether the field object itself reaches such
// a file depends on the host and the file kind, and a reader of that release shows a cell's
// text only. The cell is written as the text it shows, as it is when its field is erased,
// instead of a reference the file may not resolve. Copies, undo records and the rest keep the
// reference.
KvDbObjectId fieldInFile(const KvDbFiler& filer, const KvDbObjectId& field) {
  if (filer.filerKind() != KvDb::kFileFiler || field.isNull()) return field;
  if (field.objectErased() || filer.dwgVersion() <= KvDb::kDwgAC1015) return KvDbObjectId();
  return field;
}

// The text a cell written without its field shows: its own value, else what the field shows.
KvString shownText(const KvTableEntityCell& cell, const KvString* legacyText) {
  if (legacyText) return *legacyText;
  KvString text = cell.valueText();
  if (!text.isEmpty() || cell.contentId.isNull()) return text;
  KvDbObjectPtr object;
  if (cell.contentId.openCore(object, KvDb::openForReading, true) != eOk) return text;
  if (const KvSmartPtr<KvDbField> field = KvDbField::query(object.get()))
    text = field->composeFieldCode(KvDbFieldCodeOption::valueText);
  return text;
}

constexpr KvDb::DwgVersion kLastLayoutA = KvDb::DwgVersion(27);
constexpr KvDb::DwgVersion kLastOlderText = KvDb::DwgVersion(25);
constexpr KvDb::DwgVersion kLastWithPreservedFlag = KvDb::DwgVersion(29);
constexpr int32_t kCellFlagsOfOlderFiles = 0x3FFFF;
const KvChar kSubclass[] = u"AcDbTable";
// A DWG cell record takes at least its type, edge byte, two bits, two spans and the rotation.
constexpr int64_t kCellBits = 2 + 8 + 1 + 1 + 2 + 2 + 2;
constexpr int64_t kDoubleBits = 2;

// Cell edges top, right, bottom, left in filing order.
constexpr int32_t kEdgeMasks[4] = {1, 2, 4, 8};

KvTableVariant vBool(bool v) {
  KvTableVariant x;
  x.assignBool(v);
  return x;
}
KvTableVariant vInt16(int16_t v) {
  KvTableVariant x;
  x.assignInt16(v);
  return x;
}
KvTableVariant vDouble(double v) {
  KvTableVariant x;
  x.assignDouble(v);
  return x;
}
KvTableVariant vColor(const KvCmColor& c) {
  KvTableVariant x;
  x.putColor(c);
  return x;
}
KvTableVariant vId(const KvDbObjectId& id) {
  KvTableVariant x;
  x.putObjectId(id);
  return x;
}

// Typed reads of an override value: the default of the kind for a value of another type, so a
// writer never fails on a list that a caller filled oddly.
bool asBool(const KvTableVariant& v) { return v.type() == KvVariant::kBool && v.boolValue(); }
int16_t asInt16(const KvTableVariant& v) {
  return v.type() == KvVariant::kInt16 ? v.int16Value() : int16_t(0);
}
double asDouble(const KvTableVariant& v) {
  return v.type() == KvVariant::kDouble ? v.doubleValue() : 0.0;
}
KvCmColor asColor(const KvTableVariant& v) {
  return v.type() == KvTableVariant::kColor ? v.asColor() : KvCmColor();
}
KvDbObjectId asId(const KvTableVariant& v) {
  return v.type() == KvTableVariant::kObjectId ? v.asObjectId() : KvDbObjectId();
}
KvTableFormatData asFormat(const KvTableVariant& v) {
  return v.type() == KvTableVariant::kFormatData ? v.asFormatData() : KvTableFormatData();
}

KvTableVariant lookup(const KvTableOverrideList& list, int32_t id) {
  KvTableVariant v;
  list.fetch(id, v);
  return v;
}

KvString textStyleName(const KvDbObjectId& id) {
  if (id.isNull()) return KvString();
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk) return KvString();
  const auto record = KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(object.get());
  return record ? record->fetchName() : KvString();
}

KvSmartPtr<KvDbSymbolTable> textStyles(KvDbDatabase* database) {
  if (!database) return nullptr;
  KvDbObjectPtr object;
  if (database->textStyleTableId().openCore(object, KvDb::openForReading) != eOk) return nullptr;
  return KvSmartPtr<KvDbSymbolTable>::queryFrom(object.get());
}

// At table level a name the drawing lacks gives the drawing's first text style.
KvDbObjectId textStyleNamedOrFirst(KvDbDatabase* database, const KvString& name) {
  const KvDbObjectId named = kvdbTextStyleIdByName(database, name);
  if (!named.isNull()) return named;
  const KvSmartPtr<KvDbSymbolTable> styles = textStyles(database);
  if (!styles) return KvDbObjectId();
  const auto it = styles->newIterator();
  return it->done() ? KvDbObjectId() : it->recordId();
}

// The next pending bit among the candidates, cleared; -1 when none is pending.
int32_t takePending(uint32_t& pending, std::initializer_list<int32_t> bits) {
  for (int32_t bit : bits)
    if (pending & (1u << bit)) {
      pending &= ~(1u << bit);
      return bit;
    }
  return -1;
}

}  // namespace

// --- cell records ------------------------------------------------------------------------------

void KvTableEntityCell::readDwg(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  cellType = filer.readInt16();
  edgeFlags = filer.readUInt8();
  merged = filer.readBool();
  autoFit = filer.readBool();
  columnSpan = filer.readInt32();
  rowSpan = filer.readInt32();
  rotation = filer.readDouble();
  if (cellType == 1) {
    filer.readSoftPointerRef(contentId);
    if (contentId.isNull() && version <= kLastOlderText) value.assignString(filer.readString());
  } else if (cellType == 2) {
    filer.readSoftPointerRef(contentId);
    blockScale = filer.readDouble();
    attributes.clear();
    if (filer.readBool()) {
      const int16_t count = filer.readInt16();
      // An attribute takes at least a reference, a short and a text.
      kvdbRequireDwgRecords(filer, count, 2 + 2);
      for (int32_t i = 0; i < count; ++i) {
        KvTableCellAttribute a;
        filer.readHardPointerRef(a.attributeDefinitionId);
        a.index = filer.readInt16();
        a.text = filer.readString();
        attributes.pushBack(a);
      }
    }
  }
  overrides.clear();
  overrideFlags = 0;
  sharedEdgeFlags = 0;
  if (filer.readBool()) {
    overrideFlags = uint32_t(filer.readInt32());
    sharedEdgeFlags = filer.readUInt8();
    using namespace KvTableProperty;
    if (overrideFlags & 0x1) overrides.put(kCellAlignment, vInt16(filer.readInt16()));
    if (overrideFlags & 0x2) overrides.put(kCellBackgroundNone, vBool(filer.readBool()));
    KvCmColor color;
    if (overrideFlags & 0x4) {
      color.readDwgFullColor(filer);
      overrides.put(kCellBackgroundColor, vColor(color));
    }
    if (overrideFlags & 0x8) {
      color.readDwgFullColor(filer);
      overrides.put(kCellContentColor, vColor(color));
    }
    if (overrideFlags & 0x10) {
      KvDbObjectId style;
      filer.readSoftPointerRef(style);
      overrides.put(kCellTextStyle, vId(style));
    }
    if (overrideFlags & 0x20) overrides.put(kCellTextHeight, vDouble(filer.readDouble()));
    for (int32_t e = 0; e < 4; ++e) {
      const int32_t mask = kEdgeMasks[e];
      if (!(edgeFlags & mask) || (sharedEdgeFlags & mask)) continue;
      if (overrideFlags & (1u << (6 + e))) {
        color.readDwgFullColor(filer);
        overrides.put(kCellEdgeColor + e, vColor(color));
      }
      if (overrideFlags & (1u << (10 + e)))
        overrides.put(kCellEdgeLineweight + e, vInt16(filer.readInt16()));
      if (overrideFlags & (1u << (14 + e)))
        overrides.put(kCellEdgeVisibility + e, vBool(filer.readInt16() == 0));
    }
  }
  if (version > kLastOlderText) {
    extraFlags = filer.readInt32();
    value.readDwgFields(filer);
  }
  noteValueType();
}

void KvTableEntityCell::writeDwg(KvDbDwgFiler& filer, KvDbDatabase*,
                                 const KvString* legacyText) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeInt16(int16_t(cellType));
  filer.writeUInt8(uint8_t(edgeFlags));
  filer.writeBool(merged);
  filer.writeBool(autoFit);
  filer.writeInt32(columnSpan);
  filer.writeInt32(rowSpan);
  filer.writeDouble(rotation);
  if (cellType == 1) {
    const KvDbObjectId content = fieldInFile(filer, contentId);
    filer.writeHardPointerRef(content);
    if (content.isNull() && version <= kLastOlderText) filer.writeString(shownText(*this, legacyText));
  } else if (cellType == 2) {
    filer.writeHardPointerRef(contentId);
    filer.writeDouble(blockScale);
    filer.writeBool(!attributes.isEmpty());
    if (!attributes.isEmpty()) {
      filer.writeInt16(int16_t(attributes.length()));
      for (const KvTableCellAttribute& a : attributes) {
        filer.writeSoftPointerRef(a.attributeDefinitionId);
        filer.writeInt16(a.index);
        filer.writeString(a.text);
      }
    }
  }
  filer.writeBool(overrideFlags != 0);
  if (overrideFlags != 0) {
    using namespace KvTableProperty;
    const uint32_t flags =
        version <= kLastOlderText ? overrideFlags & kCellFlagsOfOlderFiles : overrideFlags;
    filer.writeInt32(int32_t(flags));
    filer.writeUInt8(sharedEdgeFlags);
    if (flags & 0x1) filer.writeInt16(asInt16(lookup(overrides, kCellAlignment)));
    if (flags & 0x2) filer.writeBool(asBool(lookup(overrides, kCellBackgroundNone)));
    if (flags & 0x4) asColor(lookup(overrides, kCellBackgroundColor)).writeDwgFullColor(filer);
    if (flags & 0x8) asColor(lookup(overrides, kCellContentColor)).writeDwgFullColor(filer);
    if (flags & 0x10) filer.writeHardPointerRef(asId(lookup(overrides, kCellTextStyle)));
    if (flags & 0x20) filer.writeDouble(asDouble(lookup(overrides, kCellTextHeight)));
    for (int32_t e = 0; e < 4; ++e) {
      const int32_t mask = kEdgeMasks[e];
      if (!(edgeFlags & mask) || (sharedEdgeFlags & mask)) continue;
      // The flags were normalised from the list before writing, so each bit has its value.
      if (flags & (1u << (6 + e)))
        asColor(lookup(overrides, kCellEdgeColor + e)).writeDwgFullColor(filer);
      if (flags & (1u << (10 + e)))
        filer.writeInt16(asInt16(lookup(overrides, kCellEdgeLineweight + e)));
      if (flags & (1u << (14 + e)))
        filer.writeInt16(asBool(lookup(overrides, kCellEdgeVisibility + e)) ? 0 : 1);
    }
  }
  if (version > kLastOlderText) {
    filer.writeInt32(extraFlags);
    value.writeDwgFields(filer);
  }
}

void KvTableEntityCell::writeDxf(KvDbDxfFiler& filer, KvDbDatabase* database,
                                 const KvString* legacyText) const {
  using namespace KvTableProperty;
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeInt16(171, int16_t(cellType));
  filer.writeInt16(172, int16_t(edgeFlags));
  filer.writeInt16(173, merged ? 1 : 0);
  filer.writeInt16(174, autoFit ? 1 : 0);
  filer.writeInt16(175, int16_t(columnSpan));
  filer.writeInt16(176, int16_t(rowSpan));
  if (version <= kLastOlderText)
    filer.writeInt16(177, int16_t(overrideFlags & 0xFFFF));
  else
    filer.writeInt32(91, int32_t(overrideFlags));
  filer.writeInt16(178, int16_t(sharedEdgeFlags));
  filer.writeDouble(145, rotation);
  if (cellType == 1) {
    const KvDbObjectId content = fieldInFile(filer, contentId);
    if (!content.isNull() || filer.includesDefaults()) filer.writeObjectId(344, content);
    if (content.isNull() && version <= kLastOlderText) {
      const KvCodePage codePage =
          database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
      const KvArray<KvString> chunks =
          kvdbMTextContentChunks(shownText(*this, legacyText), codePage, true);
      for (int32_t i = 0; i < chunks.length(); ++i)
        filer.writeString(i + 1 < chunks.length() ? 3 : 1, chunks[i]);
    }
  } else if (cellType == 2) {
    filer.writeObjectId(340, contentId);
    filer.writeDouble(144, blockScale);
  }
  if (overrideFlags != 0) {
    if (overrideFlags & 0x1) filer.writeInt16(170, asInt16(lookup(overrides, kCellAlignment)));
    if (overrideFlags & 0x2)
      filer.writeInt8(283, asBool(lookup(overrides, kCellBackgroundNone)) ? 1 : 0);
    if (overrideFlags & 0x4)
      asColor(lookup(overrides, kCellBackgroundColor)).writeDxfGroups(filer, 1);
    if (overrideFlags & 0x8) asColor(lookup(overrides, kCellContentColor)).writeDxfGroups(filer, 2);
    if (overrideFlags & 0x10)
      filer.writeString(7, textStyleName(asId(lookup(overrides, kCellTextStyle))));
    if (overrideFlags & 0x20) filer.writeDouble(140, asDouble(lookup(overrides, kCellTextHeight)));
    if (edgeFlags != 0 || sharedEdgeFlags != 0) {
      // Colour offsets (and with them the lineweight and visibility groups) of the edges top,
      // right, bottom, left.
      constexpr int32_t kOffsets[4] = {7, 3, 4, 6};
      auto own = [&](int32_t e) {
        return (edgeFlags & kEdgeMasks[e]) && !(sharedEdgeFlags & kEdgeMasks[e]);
      };
      for (int32_t e = 0; e < 4; ++e)
        if (own(e) && (overrideFlags & (1u << (6 + e))))
          asColor(lookup(overrides, kCellEdgeColor + e)).writeDxfGroups(filer, kOffsets[e]);
      for (int32_t e = 0; e < 4; ++e)
        if (own(e) && (overrideFlags & (1u << (10 + e))))
          filer.writeInt16(272 + kOffsets[e], asInt16(lookup(overrides, kCellEdgeLineweight + e)));
      for (int32_t e = 0; e < 4; ++e)
        if (own(e) && (overrideFlags & (1u << (14 + e))))
          filer.writeInt8(282 + kOffsets[e],
                          asBool(lookup(overrides, kCellEdgeVisibility + e)) ? 0 : 1);
    }
  }
  if (cellType == 2 && !attributes.isEmpty()) {
    filer.writeInt16(179, int16_t(attributes.length()));
    for (const KvTableCellAttribute& a : attributes) {
      filer.writeObjectId(331, a.attributeDefinitionId);
      filer.writeString(300, a.text);
    }
  }
  if (version > kLastOlderText) {
    filer.writeInt32(92, extraFlags);
    filer.writeString(301, KvString(u"CELL_VALUE"));
    value.writeDxfFields(filer);
  }
}

bool KvTableEntityCell::readDxf(KvDbDxfFiler& filer, KvDbDatabase* database) {
  using namespace KvTableProperty;
  KvString text;
  bool sawText = false;
  bool nextCell = false;
  KvCmColor color;
  auto readColor = [&](int32_t offset, int32_t id) {
    filer.pushBackItem();
    color.readDxfGroups(filer, offset);
    overrides.put(id, vColor(color));
  };
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 171:
        filer.pushBackItem();
        nextCell = true;
        break;
      case 1:
      case 3: {
        KvString piece;
        filer.readString(piece);
        text += piece;
        sawText = true;
        break;
      }
      case 7: {
        KvString name;
        filer.readString(name);
        overrides.put(kCellTextStyle, vId(kvdbTextStyleIdByName(database, name)));
        break;
      }
      case 63:
        readColor(1, kCellBackgroundColor);
        break;
      case 64:
        readColor(2, kCellContentColor);
        break;
      case 65:
        readColor(3, kCellEdgeColor + 1);
        break;
      case 66:
        readColor(4, kCellEdgeColor + 2);
        break;
      case 68:
        readColor(6, kCellEdgeColor + 3);
        break;
      case 69:
        readColor(7, kCellEdgeColor);
        break;
      case 91:
        overrideFlags = uint32_t(filer.readInt32());
        break;
      case 177:
        overrideFlags = uint32_t(uint16_t(filer.readInt16()));
        break;
      case 92:
        extraFlags = filer.readInt32();
        break;
      case 140:
        overrides.put(kCellTextHeight, vDouble(filer.readDouble()));
        break;
      case 144:
        blockScale = filer.readDouble();
        break;
      case 145:
        rotation = filer.readDouble();
        break;
      case 170:
        overrides.put(kCellAlignment, vInt16(filer.readInt16()));
        break;
      case 172:
        edgeFlags = filer.readInt16();
        break;
      case 173:
        merged = filer.readInt16() != 0;
        break;
      case 174:
        autoFit = filer.readInt16() != 0;
        break;
      case 175:
        columnSpan = filer.readInt16();
        break;
      case 176:
        rowSpan = filer.readInt16();
        break;
      case 178:
        sharedEdgeFlags = uint8_t(filer.readInt16());
        break;
      case 179:
        // The attributes grow as their groups arrive; the count is not trusted.
        filer.readInt16();
        attributes.clear();
        break;
      case 331: {
        KvTableCellAttribute a;
        filer.readObjectId(a.attributeDefinitionId);
        a.index = int16_t(attributes.length() + 1);
        attributes.pushBack(a);
        break;
      }
      case 300: {
        KvString s;
        filer.readString(s);
        if (attributes.isEmpty() || !attributes.last().text.isEmpty() ||
            attributes.last().index == 0) {
          KvTableCellAttribute a;
          a.index = int16_t(attributes.length() + 1);
          attributes.pushBack(a);
        }
        attributes.lastWritable().text = s;
        break;
      }
      case 275:
      case 276:
      case 278:
      case 279: {
        const int32_t edge = code == 279 ? 0 : code == 275 ? 1 : code == 276 ? 2 : 3;
        overrides.put(kCellEdgeLineweight + edge, vInt16(filer.readInt16()));
        break;
      }
      case 283:
        overrides.put(kCellBackgroundNone, vBool(filer.readInt8() != 0));
        break;
      case 285:
      case 286:
      case 288:
      case 289: {
        const int32_t edge = code == 289 ? 0 : code == 285 ? 1 : code == 286 ? 2 : 3;
        overrides.put(kCellEdgeVisibility + edge, vBool(filer.readInt8() == 0));
        break;
      }
      case 301: {
        KvString marker;
        filer.readString(marker);
        if (marker == u"CELL_VALUE") value.readDxfFields(filer);
        break;
      }
      case 340:
      case 344:
        filer.readObjectId(contentId);
        break;
      default:
        break;
    }
    if (nextCell) break;
  }
  if (sawText && filer.dwgVersion() <= kLastOlderText) value.assignString(text);
  noteValueType();
  return nextCell;
}

// --- DWG layout A --------------------------------------------------------------------------------

void KvDbTableImpl::readTableOverridesDwg(KvDbDwgFiler& filer) {
  using namespace KvTableProperty;
  tableOverrides.clear();
  tableOverrideFlags = 0;
  if (!filer.readBool()) {
    gridColorOverrideFlags = gridLineweightOverrideFlags = gridVisibilityOverrideFlags = 0;
    return;
  }
  const uint32_t flags = uint32_t(filer.readInt32());
  tableOverrideFlags = flags;
  KvCmColor color;
  for (int32_t bit = 0; bit < 26; ++bit) {
    if (!(flags & (1u << bit))) continue;
    const int32_t id = bit + 1;
    if (bit == 0) {
      putTableOverride(id, vBool(filer.readBool()));
    } else if (bit == 1) {
      putTableOverride(id, vBool(true));
    } else if (bit == 2) {
      putTableOverride(id, vInt16(filer.readInt16()));
    } else if (bit <= 4) {
      putTableOverride(id, vDouble(filer.readDouble()));
    } else if (bit <= 7 || (bit >= 11 && bit <= 13)) {
      color.readDwgFullColor(filer);
      putTableOverride(id, vColor(color));
    } else if (bit <= 10) {
      putTableOverride(id, vBool(filer.readBool()));
    } else if (bit <= 16) {
      putTableOverride(id, vInt16(filer.readInt16()));
    } else if (bit <= 19) {
      KvDbObjectId style;
      filer.readSoftPointerRef(style);
      putTableOverride(id, vId(style));
    } else if (bit <= 22) {
      putTableOverride(id, vDouble(filer.readDouble()));
    } else if (filer.dwgVersion() > kLastOlderText) {
      KvTableFormatData format;
      format.dataType = filer.readInt32();
      format.unitType = filer.readInt32();
      format.formatString = filer.readString();
      KvTableVariant v;
      v.putFormatData(format);
      putTableOverride(id, v);
    }
  }
}

void KvDbTableImpl::writeTableOverridesDwg(KvDbDwgFiler& filer) const {
  uint32_t flags = tableOverrideFlags;
  if (filer.dwgVersion() <= kLastOlderText) flags &= ~(7u << 23);
  filer.writeBool(flags != 0);
  if (flags == 0) return;
  filer.writeInt32(int32_t(flags));
  for (int32_t bit = 0; bit < 26; ++bit) {
    if (!(flags & (1u << bit))) continue;
    const KvTableVariant v = lookup(tableOverrides, bit + 1);
    if (bit == 0)
      filer.writeBool(asBool(v));
    else if (bit == 1)
      continue;
    else if (bit == 2)
      filer.writeInt16(asInt16(v));
    else if (bit <= 4)
      filer.writeDouble(asDouble(v));
    else if (bit <= 7 || (bit >= 11 && bit <= 13))
      asColor(v).writeDwgFullColor(filer);
    else if (bit <= 10)
      filer.writeBool(asBool(v));
    else if (bit <= 16)
      filer.writeInt16(asInt16(v));
    else if (bit <= 19)
      filer.writeHardPointerRef(asId(v));
    else if (bit <= 22)
      filer.writeDouble(asDouble(v));
    else {
      const KvTableFormatData format = asFormat(v);
      filer.writeInt32(format.dataType);
      filer.writeInt32(format.unitType);
      filer.writeString(format.formatString);
    }
  }
}

void KvDbTableImpl::readGridOverridesDwg(KvDbDwgFiler& filer) {
  using namespace KvTableProperty;
  KvCmColor color;
  gridColorOverrideFlags = filer.readBool() ? uint32_t(filer.readInt32()) : 0;
  for (int32_t bit = 0; bit < 18; ++bit)
    if (gridColorOverrideFlags & (1u << bit)) {
      color.readDwgFullColor(filer);
      putTableOverride(kGridColor + bit, vColor(color));
    }
  gridLineweightOverrideFlags = filer.readBool() ? uint32_t(filer.readInt32()) : 0;
  for (int32_t bit = 0; bit < 18; ++bit)
    if (gridLineweightOverrideFlags & (1u << bit))
      putTableOverride(kGridLineweight + bit, vInt16(filer.readInt16()));
  gridVisibilityOverrideFlags = filer.readBool() ? uint32_t(filer.readInt32()) : 0;
  for (int32_t bit = 0; bit < 18; ++bit)
    if (gridVisibilityOverrideFlags & (1u << bit))
      putTableOverride(kGridVisibility + bit, vBool(filer.readInt16() == 0));
}

void KvDbTableImpl::writeGridOverridesDwg(KvDbDwgFiler& filer) const {
  using namespace KvTableProperty;
  filer.writeBool(gridColorOverrideFlags != 0);
  if (gridColorOverrideFlags != 0) {
    filer.writeInt32(int32_t(gridColorOverrideFlags));
    for (int32_t bit = 0; bit < 18; ++bit)
      if (gridColorOverrideFlags & (1u << bit))
        asColor(lookup(tableOverrides, kGridColor + bit)).writeDwgFullColor(filer);
  }
  filer.writeBool(gridLineweightOverrideFlags != 0);
  if (gridLineweightOverrideFlags != 0) {
    filer.writeInt32(int32_t(gridLineweightOverrideFlags));
    for (int32_t bit = 0; bit < 18; ++bit)
      if (gridLineweightOverrideFlags & (1u << bit))
        filer.writeInt16(asInt16(lookup(tableOverrides, kGridLineweight + bit)));
  }
  filer.writeBool(gridVisibilityOverrideFlags != 0);
  if (gridVisibilityOverrideFlags != 0) {
    filer.writeInt32(int32_t(gridVisibilityOverrideFlags));
    for (int32_t bit = 0; bit < 18; ++bit)
      if (gridVisibilityOverrideFlags & (1u << bit))
        filer.writeInt16(asBool(lookup(tableOverrides, kGridVisibility + bit)) ? 0 : 1);
  }
}

void KvDbTableImpl::readLayoutA(KvDbTable*, KvDbDwgFiler& filer) {
  tableValueFlags = filer.readInt16();
  filer.readSoftPointerRef(tableStyleId);
  horizontalDirection = filer.readVector3d();
  const int32_t columns = filer.readInt32();
  const int32_t rows = filer.readInt32();
  kvdbRequireDwgRecords(filer, columns, kDoubleBits);
  kvdbRequireDwgRecords(filer, rows, kDoubleBits);
  kvdbRequireDwgRecords(filer, int64_t(columns) * int64_t(rows), kCellBits);
  numColumns = uint32_t(columns);
  numRows = uint32_t(rows);
  resetCellGrid();
  for (int32_t c = 0; c < columns; ++c)
    columnWidths.writableAt(c) = filer.readDouble();
  for (int32_t r = 0; r < rows; ++r)
    rowHeights.writableAt(r) = filer.readDouble();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      cells.writableAt(r).writableAt(c).readDwg(filer);
  readTableOverridesDwg(filer);
  readGridOverridesDwg(filer);
}

void KvDbTableImpl::writeLayoutA(const KvDbTable* owner, KvDbDwgFiler& filer) const {
  KvDbTableImpl* self = const_cast<KvDbTableImpl*>(this);
  const KvDbLinkedTableDataImpl* d = contentData();
  if (d->rows.length() != int32_t(numRows) || d->numColumns() != int32_t(numColumns))
    self->rebuildFromContent(const_cast<KvDbTable*>(owner), false);
  // A set bit without its value would leave the stream unreadable.
  self->normaliseOverrides();
  self->evenOutOwnGrid();
  filer.writeInt16(int16_t(tableValueFlags));
  filer.writeHardPointerRef(tableStyleId);
  filer.writeVector3d(horizontalDirection);
  filer.writeInt32(int32_t(numColumns));
  filer.writeInt32(int32_t(numRows));
  for (int32_t c = 0; c < int32_t(numColumns); ++c)
    filer.writeDouble(columnWidths[c]);
  for (int32_t r = 0; r < int32_t(numRows); ++r)
    filer.writeDouble(rowHeights[r]);
  KvDbDatabase* database = filer.database();
  const bool legacy = filer.dwgVersion() <= kLastOlderText && filer.filerKind() == KvDb::kFileFiler;
  for (int32_t r = 0; r < int32_t(numRows); ++r)
    for (int32_t c = 0; c < int32_t(numColumns); ++c) {
      const KvTableEntityCell& cell = cells[r][c];
      if (!legacy || cell.cellType != 1 || !cell.contentId.isNull() || !database) {
        cell.writeDwg(filer, database);
        continue;
      }
      // The text as files before R2007 hold it: each piece in the code page of its font. The
      // stream writes the narrow text as it stands. Without a text style to go by the stream
      // escapes what the drawing's code page cannot hold.
      KvString text = cell.valueText();
      try {
        KvAnsiString narrow;
        kvMTextContentsToCodePage(narrow, text, database, effectiveCellTextStyle(r, c));
        text = KvString(narrow);
      } catch (const KvError&) {
      }
      cell.writeDwg(filer, database, &text);
    }
  writeTableOverridesDwg(filer);
  writeGridOverridesDwg(filer);
  if (filer.filerKind() == KvDb::kFileFiler)
    for (const KvDbObjectId& id : roundTripIds)
      if (!id.isNull()) filer.addReference(id, KvDb::ReferenceKind(1));
}

// --- DWG layout B --------------------------------------------------------------------------------

void KvDbTableImpl::readLayoutB(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  preservedByte = filer.readUInt8();
  filer.readHardPointerRef(preservedId);
  preservedInt = filer.readInt32();
  if (version <= kLastWithPreservedFlag)
    preservedFlag = filer.readBool();
  else
    preservedInt2013 = filer.readInt32();
  KvDbLinkedTableDataImpl* d = contentData();
  d->name = filer.readString();
  d->description = filer.readString();
  d->readDwgData(filer);
  d->evenOutGrid();
  static_cast<KvDbFormattedTableDataImpl*>(d)->readDwgFormatted(filer);
  filer.readHardPointerRef(d->tableStyleId);
  preservedShort = uint16_t(filer.readInt16());
  horizontalDirection = filer.readVector3d();
  breakData = KvTableBreakData();
  if (filer.readInt32() != 0) {
    breakData.breakOptions = filer.readInt32();
    breakData.breakFlowDirection = filer.readInt32();
    breakData.breakSpacing = filer.readDouble();
    breakData.breakValue1 = filer.readInt32();
    breakData.breakValue2 = filer.readInt32();
    const int32_t positions = filer.readInt32();
    kvdbRequireDwgRecords(filer, positions, 3 * kDoubleBits + kDoubleBits + 2);
    for (int32_t i = 0; i < positions; ++i) {
      KvTableBreakPosition p;
      p.offset = filer.readVector3d();
      p.height = filer.readDouble();
      p.flags = filer.readInt32();
      breakData.positions.pushBack(p);
    }
  }
  const int32_t ranges = filer.readInt32();
  kvdbRequireDwgRecords(filer, ranges, 3 * kDoubleBits + 2 + 2);
  for (int32_t i = 0; i < ranges; ++i) {
    KvTableBreakRowRange range;
    range.offset = filer.readVector3d();
    range.firstRow = filer.readInt32();
    range.lastRow = filer.readInt32();
    breakData.rowRanges.pushBack(range);
  }
}

void KvDbTableImpl::writeLayoutB(KvDbDwgFiler& filer) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeUInt8(preservedByte);
  filer.writeSoftPointerRef(preservedId);
  filer.writeInt32(preservedInt);
  if (version <= kLastWithPreservedFlag)
    filer.writeBool(preservedFlag);
  else
    filer.writeInt32(preservedInt2013);
  const KvDbLinkedTableDataImpl* d = contentData();
  filer.writeString(d->name);
  filer.writeString(d->description);
  d->writeDwgData(filer, true);
  static_cast<const KvDbFormattedTableDataImpl*>(d)->writeDwgFormatted(filer);
  filer.writeHardPointerRef(d->tableStyleId);
  filer.writeInt16(int16_t(preservedShort));
  filer.writeVector3d(horizontalDirection);
  const bool broken = breakData.breakOptions != 0;
  filer.writeInt32(broken ? 1 : 0);
  if (broken) {
    filer.writeInt32(breakData.breakOptions);
    filer.writeInt32(breakData.breakFlowDirection);
    filer.writeDouble(breakData.breakSpacing);
    filer.writeInt32(breakData.breakValue1);
    filer.writeInt32(breakData.breakValue2);
    filer.writeInt32(breakData.positions.length());
    for (const KvTableBreakPosition& p : breakData.positions) {
      filer.writeVector3d(p.offset);
      filer.writeDouble(p.height);
      filer.writeInt32(p.flags);
    }
    filer.writeInt32(breakData.rowRanges.length());
    for (const KvTableBreakRowRange& range : breakData.rowRanges) {
      filer.writeVector3d(range.offset);
      filer.writeInt32(range.firstRow);
      filer.writeInt32(range.lastRow);
    }
  } else {
    filer.writeInt32(1);
    filer.writeVector3d(KvGeVector3d(0.0, 0.0, 0.0));
    filer.writeInt32(0);
    filer.writeInt32(d->rows.length() - 1);
  }
}

void KvDbTable::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbBlockReference::readDwgFields(filer);
  KvDbTableImpl* impl = tableImpl();
  impl->stateFlags &= uint8_t(~0x02);
  if (filer.dwgVersion() <= kLastLayoutA) {
    impl->readLayoutA(this, filer);
  } else {
    try {
      impl->readLayoutB(filer);
    } catch (const KvError& e) {
      // The loader's own control codes (read as a proxy, read again) pass unchanged.
      if (e.resultCode() == eMakeMeProxy || e.resultCode() == eWrongObjectType) throw;
      throw KvError(eNotImplementedYet);
    }
  }
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kCopyFiler) impl->putBlockRecordId(KvDbObjectId());
  if (kind == KvDb::kCopyFiler || kind == KvDb::kIdTranslationFiler ||
      kind == KvDb::kDeepCloneFiler || kind == KvDb::kOtherDatabaseCopyFiler)
    impl->dataLinksPending = true;
}

void KvDbTable::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbBlockReference::writeDwgFields(filer);
  if (filer.dwgVersion() <= kLastLayoutA) {
    tableImpl()->writeLayoutA(this, filer);
  } else {
    try {
      tableImpl()->writeLayoutB(filer);
    } catch (const KvError& e) {
      if (e.resultCode() == eMakeMeProxy || e.resultCode() == eWrongObjectType) throw;
      throw KvError(eNotImplementedYet);
    }
  }
}

// --- DXF -----------------------------------------------------------------------------------------

void KvDbTable::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbBlockReference::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclass));
  KvDbTableImpl* impl = tableImpl();
  impl->rebuildFromContent(const_cast<KvDbTable*>(this), false);
  impl->normaliseOverrides();
  impl->evenOutOwnGrid();
  using namespace KvTableProperty;
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeObjectId(342, impl->tableStyleId);
  filer.writeObjectId(343, impl->blockRecordId_);
  filer.writeVector3d(11, impl->horizontalDirection);
  filer.writeInt32(90, impl->tableValueFlags);
  filer.writeInt32(91, int32_t(impl->numRows));
  filer.writeInt32(92, int32_t(impl->numColumns));
  uint32_t flags = impl->tableOverrideFlags;
  if (version <= kLastOlderText) flags &= ~(7u << 23);
  filer.writeInt32(93, int32_t(flags));
  filer.writeInt32(94, int32_t(impl->gridColorOverrideFlags));
  filer.writeInt32(95, int32_t(impl->gridLineweightOverrideFlags));
  filer.writeInt32(96, int32_t(impl->gridVisibilityOverrideFlags));
  const KvTableOverrideList& list = impl->tableOverrides;
  auto has = [&](int32_t bit) { return (flags & (1u << bit)) != 0; };
  if (flags != 0) {
    if (has(0)) filer.writeInt8(280, asBool(lookup(list, 1)) ? 1 : 0);
    if (has(1)) filer.writeInt8(281, 1);
    if (has(2)) filer.writeInt16(70, asInt16(lookup(list, 3)));
    if (has(3)) filer.writeDouble(40, asDouble(lookup(list, 4)));
    if (has(4)) filer.writeDouble(41, asDouble(lookup(list, 5)));
    // Row properties in the order data, title, header (bits base + 2, base, base + 1).
    auto rowOrder = [&](int32_t base, auto&& write) {
      for (int32_t k : {2, 0, 1})
        if (has(base + k)) write(base + k + 1);
    };
    rowOrder(5, [&](int32_t id) { asColor(lookup(list, id)).writeDxfGroups(filer, 2); });
    rowOrder(8, [&](int32_t id) { filer.writeInt8(283, asBool(lookup(list, id)) ? 1 : 0); });
    rowOrder(11, [&](int32_t id) { asColor(lookup(list, id)).writeDxfGroups(filer, 1); });
    rowOrder(14, [&](int32_t id) { filer.writeInt16(170, asInt16(lookup(list, id))); });
    rowOrder(17, [&](int32_t id) { filer.writeString(7, textStyleName(asId(lookup(list, id)))); });
    rowOrder(20, [&](int32_t id) { filer.writeDouble(140, asDouble(lookup(list, id))); });
    if (version > kLastOlderText)
      for (int32_t bit : {23, 24, 25})
        if (has(bit)) {
          const KvTableFormatData format = asFormat(lookup(list, bit + 1));
          filer.writeInt32(97, format.dataType);
          filer.writeInt32(98, format.unitType);
          filer.writeString(4, format.formatString);
        }
  }
  // Grid colours: per edge kind in the order left, top, inside horizontal, bottom, inside
  // vertical, right, the title, header and data rows; each at its edge kind's offset.
  if (impl->gridColorOverrideFlags != 0) {
    constexpr int32_t kKinds[6] = {3, 0, 1, 2, 4, 5};
    constexpr int32_t kOffsetOfKind[6] = {2, 3, 4, 1, 6, 7};
    for (int32_t kind : kKinds)
      for (int32_t group = 0; group < 3; ++group) {
        const int32_t bit = 6 * group + kind;
        if (impl->gridColorOverrideFlags & (1u << bit))
          asColor(lookup(list, kGridColor + bit)).writeDxfGroups(filer, kOffsetOfKind[kind]);
      }
  }
  if (impl->gridLineweightOverrideFlags != 0)
    for (int32_t bit = 0; bit < 18; ++bit)
      if (impl->gridLineweightOverrideFlags & (1u << bit))
        filer.writeInt16(274 + bit % 6, asInt16(lookup(list, kGridLineweight + bit)));
  if (impl->gridVisibilityOverrideFlags != 0)
    for (int32_t bit = 0; bit < 18; ++bit)
      if (impl->gridVisibilityOverrideFlags & (1u << bit))
        filer.writeInt8(284 + bit % 6, asBool(lookup(list, kGridVisibility + bit)) ? 0 : 1);
  for (int32_t r = 0; r < int32_t(impl->numRows); ++r)
    filer.writeDouble(141, impl->rowHeights[r]);
  for (int32_t c = 0; c < int32_t(impl->numColumns); ++c)
    filer.writeDouble(142, impl->columnWidths[c]);
  KvDbDatabase* database = filer.database() ? filer.database() : owningDatabase();
  const bool legacy =
      filer.dwgVersion() <= kLastOlderText && filer.filerKind() == KvDb::kFileFiler && database;
  for (int32_t r = 0; r < int32_t(impl->numRows); ++r)
    for (int32_t c = 0; c < int32_t(impl->numColumns); ++c) {
      const KvTableEntityCell& cell = impl->cells[r][c];
      if (!legacy || cell.cellType != 1 || !cell.contentId.isNull()) {
        cell.writeDxf(filer, database);
        continue;
      }
      // As in DWG: each piece of the text in the code page of its font, here in the characters
      // the filer turns back into those bytes. Where none do, the text goes as it is and the
      // filer escapes what the drawing's code page cannot hold.
      KvString text;
      bool converted = false;
      try {
        KvAnsiString narrow;
        kvMTextContentsToCodePage(narrow, cell.valueText(), database,
                                  impl->effectiveCellTextStyle(r, c));
        converted = kvMTextNarrowContentsForDxf(text, KvString(narrow),
                                                KvCodePage(database->fetchDWGCODEPAGE()));
      } catch (const KvError&) {
        converted = false;
      }
      cell.writeDxf(filer, database, converted ? &text : nullptr);
    }
}

KvResult KvDbTable::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbBlockReference::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  using namespace KvTableProperty;
  KvDbTableImpl* impl = tableImpl();
  KvDbDatabase* database = filer.database() ? filer.database() : owningDatabase();
  impl->stateFlags &= uint8_t(~0x02);
  impl->rowHeights.clear();
  impl->columnWidths.clear();
  // The record replaces the table-level overrides: an entry its flag words do not announce
  // would otherwise outlive the read with no bit of its own.
  impl->tableOverrides.clear();
  uint32_t pendingTable = 0, pendingColor = 0, pendingLineweight = 0, pendingVisibility = 0;
  int32_t dataType = 0, unitType = 0;
  KvArray<KvTableEntityCell> flat;
  KvCmColor color;
  auto readColor = [&](int32_t offset, int32_t id) {
    filer.pushBackItem();
    color.readDxfGroups(filer, offset);
    if (id > 0) impl->putTableOverride(id, vColor(color));
  };
  // The next row group whose pending grid bits are not used up takes the edge.
  auto gridBit = [](uint32_t& pending, int32_t kind) {
    for (int32_t group = 0; group < 3; ++group) {
      const uint32_t groupBits = 0x3Fu << (6 * group);
      if (pending & groupBits) {
        const int32_t bit = 6 * group + kind;
        pending &= ~(1u << bit);
        return bit;
      }
    }
    return -1;
  };
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 342:
        filer.readObjectId(impl->tableStyleId);
        break;
      case 343: {
        KvDbObjectId block;
        filer.readObjectId(block);
        if (!block.isNull()) impl->putBlockRecordId(block);
        break;
      }
      case 11:
        filer.readVector3d(impl->horizontalDirection);
        break;
      case 90:
        impl->tableValueFlags = filer.readInt32();
        break;
      case 91:
        impl->numRows = uint32_t(std::max(0, filer.readInt32()));
        break;
      case 92:
        impl->numColumns = uint32_t(std::max(0, filer.readInt32()));
        break;
      case 93:
        pendingTable = impl->tableOverrideFlags = uint32_t(filer.readInt32());
        break;
      case 94:
        pendingColor = impl->gridColorOverrideFlags = uint32_t(filer.readInt32());
        break;
      case 95:
        pendingLineweight = impl->gridLineweightOverrideFlags = uint32_t(filer.readInt32());
        break;
      case 96:
        pendingVisibility = impl->gridVisibilityOverrideFlags = uint32_t(filer.readInt32());
        break;
      case 280:
        impl->putTableOverride(kTitleSuppressed, vBool(filer.readInt8() != 0));
        break;
      case 281:
        filer.readInt8();
        impl->putTableOverride(kHeaderSuppressed, vBool(true));
        break;
      case 70:
        impl->putTableOverride(kFlowDirection, vInt16(filer.readInt16()));
        break;
      case 40:
        impl->putTableOverride(kHorizontalMargin, vDouble(filer.readDouble()));
        break;
      case 41:
        impl->putTableOverride(kVerticalMargin, vDouble(filer.readDouble()));
        break;
      case 64: {
        const int32_t bit = takePending(pendingTable, {7, 5, 6});
        if (bit >= 0) {
          readColor(2, bit + 1);
        } else {
          const int32_t grid = takePending(pendingColor, {0, 6, 12});
          readColor(2, grid >= 0 ? kGridColor + grid : 0);
        }
        break;
      }
      case 63: {
        const int32_t bit = takePending(pendingTable, {13, 11, 12});
        if (bit >= 0) {
          readColor(1, bit + 1);
        } else {
          const int32_t grid = takePending(pendingColor, {3, 9, 15});
          readColor(1, grid >= 0 ? kGridColor + grid : 0);
        }
        break;
      }
      case 65:
      case 66:
      case 68:
      case 69: {
        const int32_t kind = code == 65 ? 1 : code == 66 ? 2 : code == 68 ? 4 : 5;
        const int32_t grid = takePending(pendingColor, {kind, kind + 6, kind + 12});
        readColor(code - 62, grid >= 0 ? kGridColor + grid : 0);
        break;
      }
      case 283: {
        const bool none = filer.readInt8() != 0;
        const int32_t bit = takePending(pendingTable, {10, 8, 9});
        if (bit >= 0) impl->putTableOverride(bit + 1, vBool(none));
        break;
      }
      case 170: {
        const int16_t alignment = filer.readInt16();
        const int32_t bit = takePending(pendingTable, {16, 14, 15});
        if (bit >= 0) impl->putTableOverride(bit + 1, vInt16(alignment));
        break;
      }
      case 7: {
        KvString name;
        filer.readString(name);
        const int32_t bit = takePending(pendingTable, {19, 17, 18});
        if (bit >= 0) impl->putTableOverride(bit + 1, vId(textStyleNamedOrFirst(database, name)));
        break;
      }
      case 140: {
        const double height = filer.readDouble();
        const int32_t bit = takePending(pendingTable, {22, 20, 21});
        if (bit >= 0) impl->putTableOverride(bit + 1, vDouble(height));
        break;
      }
      case 97:
        dataType = filer.readInt32();
        break;
      case 98:
        unitType = filer.readInt32();
        break;
      case 4: {
        KvTableFormatData format;
        format.dataType = dataType;
        format.unitType = unitType;
        filer.readString(format.formatString);
        const int32_t bit = takePending(pendingTable, {23, 24, 25});
        if (bit >= 0) {
          KvTableVariant v;
          v.putFormatData(format);
          impl->putTableOverride(bit + 1, v);
        }
        break;
      }
      case 274:
      case 275:
      case 276:
      case 277:
      case 278:
      case 279: {
        const int16_t lineweight = filer.readInt16();
        const int32_t bit = gridBit(pendingLineweight, code - 274);
        if (bit >= 0) impl->putTableOverride(kGridLineweight + bit, vInt16(lineweight));
        break;
      }
      case 284:
      case 285:
      case 286:
      case 287:
      case 288:
      case 289: {
        const bool visible = filer.readInt8() == 0;
        const int32_t bit = gridBit(pendingVisibility, code - 284);
        if (bit >= 0) impl->putTableOverride(kGridVisibility + bit, vBool(visible));
        break;
      }
      case 141:
        impl->rowHeights.pushBack(filer.readDouble());
        break;
      case 142:
        impl->columnWidths.pushBack(filer.readDouble());
        break;
      case 171: {
        // Cells grow as their records arrive; the counts only arrange them.
        bool more = true;
        while (more) {
          KvTableEntityCell cell;
          cell.cellType = filer.readInt16();
          more = cell.readDxf(filer, database);
          flat.pushBack(cell);
          if (more) filer.nextGroupCode();
        }
        break;
      }
      default:
        break;
    }
  }
  // The grid arranged by the counts, padded with default cells where the file holds fewer; a
  // count beyond what the file holds is cut to it.
  const int32_t read = flat.length();
  int32_t columns = int32_t(std::min<int64_t>(impl->numColumns, read));
  int32_t rows =
      columns > 0
          ? int32_t(std::min<int64_t>(impl->numRows, (int64_t(read) + columns - 1) / columns))
          : 0;
  if (rows == 0) columns = 0;
  impl->numColumns = uint32_t(columns);
  impl->numRows = uint32_t(rows);
  impl->cells.clear();
  impl->cells.resize(rows);
  for (int32_t r = 0; r < rows; ++r) {
    KvArray<KvTableEntityCell>& row = impl->cells.writableAt(r);
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t k = r * columns + c;
      row.pushBack(k < read ? flat[k] : KvTableEntityCell());
    }
  }
  impl->rowHeights.resize(rows);
  impl->columnWidths.resize(columns);
  // Group 177 of older files holds only the low 16 bits: each value read sets its bit again.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      impl->cells.writableAt(r).writableAt(c).collectOverrideFlags();
  if (filer.filerKind() == KvDb::kBagFiler) impl->buildContentFromOwnGrid(this);
  return eOk;
}
