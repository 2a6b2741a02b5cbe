// The reading operations of Release 12 entity records, one per kind, paired with the writing
// operations of KvDwgR12EntityWriters.cpp: each turns the fields of one record into the DXF
// groups of its entity, the common part first.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "KvDwgR12FileLoader.h"
#include "KvError.h"
#include "KvXDataIteratorImpl.h"

namespace fmt = KvDwgR12Format;

using L = KvDwgR12FileLoader;

const L::R12EntityReaderEntry L::entityReaderRows[24] = {
    {"AcDbLine", &L::readLineEntity},
    {"AcDbPoint", &L::readPointEntity},
    {"AcDbCircle", &L::readCircleEntity},
    {"AcDbShape", &L::readShapeEntity},
    {"AcDbEllipse", nullptr},
    {"AcDbSpline", nullptr},
    {"AcDbText", &L::readTextEntity},
    {"AcDbArc", &L::readArcEntity},
    {"AcDbTrace", &L::readSolidOrTraceEntity},
    {"AcDbRegion", nullptr},
    {"AcDbSolid", &L::readSolidOrTraceEntity},
    {"AcDbBlockBegin", &L::readBlockBeginEntity},
    {"AcDbBlockEnd", &L::readBlockEndEntity},
    {"AcDbMInsertBlock", &L::readInsertEntity},
    {"AcDbAttributeDefinition", &L::readAttributeDefinitionEntity},
    {"AcDbAttribute", &L::readAttributeEntity},
    {"AcDbSequenceEnd", &L::readSequenceEndEntity},
    {"", nullptr},
    {"AcDbPolyline", &L::readPolylineEntity},
    {"AcDbVertex", &L::readVertexEntity},
    {"AcDbLine", &L::read3dLineEntity},
    {"AcDbFace", &L::readFaceEntity},
    {"AcDbDimension", &L::readDimensionEntity},
    {"AcDbViewport", &L::readViewportEntity},
};

const L::R12EntityReaderEntry* L::entityReaders(size_t* count) {
  if (count) *count = std::size(entityReaderRows);
  return entityReaderRows;
}

// --- dispatch -----------------------------------------------------------------------------------

bool L::readRecordGroups(const R12EntityState& e, bool inBlock, R12GroupList& out) {
  if (e.kind < 1 || e.kind > std::size(entityReaderRows)) return false;
  const EntityReader read = entityReaderRows[e.kind - 1].read;
  if (!read) return false;
  inBlock_ = inBlock;
  recordStart_ = e.start;
  xdataGroups_.clear();
  R12GroupList record;
  KvR12DwgFiler f(e.body, e.bodySize);
  try {
    if (!(this->*read)(f, e, record)) return false;
  } catch (const KvError_FileException&) {
    throw;
  } catch (const KvError& error) {
    if (error.resultCode() == eEndOfFile)
      raiseForRecord(eDwgObjectImproperlyRead, e.start, "ends before its fields.");
    char text[80];
    std::snprintf(text, sizeof text, "Entity record at address %08zX cannot be read: ", e.start);
    throw KvError_FileException(error.resultCode(), stream_ ? stream_->sourceName() : KvString(),
                                KvString(text, kvCodePageUtf8) + error.description());
  }
  // The record joins the list only whole: a failure leaves the list as it was.
  record.append(std::move(xdataGroups_));
  out.append(std::move(record));
  return true;
}

// --- the common part ----------------------------------------------------------------------------

void L::readEntityCommon(KvR12DwgFiler& f, const R12EntityState& e, const char* type,
                         R12GroupList& out) {
  readXData(e);
  readCommonFields(f, e);
  const R12Common& c = common_;
  out.beginRecord(e.start);
  out.addText(0, type);
  if (c.handle) {
    const uint64_t handle = entityHandle(c.handle);
    out.addHandle(5, handle);
    maxHandle_ = std::max(maxHandle_, handle);
  }
  out.addText(8, e.layerIndex < 0 ? std::string("0") : tableRecordId(fmt::kLayerTable, e.layerIndex));
  if (!c.linetype.empty()) out.addText(6, c.linetype);
  if (c.color >= 0) out.addInteger(62, c.color);
  if (c.thickness != 0.0) out.addReal(39, c.thickness);
  if (c.paperSpace && !inBlock_) out.addInteger(67, 1);
}

void L::readCommonFields(KvR12DwgFiler& f, const R12EntityState& e) {
  const int32_t v = fileVersion_;
  R12Common c;
  if (e.flags & fmt::kHasColor) c.color = f.readUInt8();
  if (e.flags & fmt::kHasLinetype) {
    if (v > 13) {
      const int16_t index = f.readInt16();
      if (index == fmt::kLinetypeByBlock)
        c.linetype = "BYBLOCK";
      else if (index != fmt::kLinetypeByLayer)
        c.linetype = tableRecordId(fmt::kLinetypeTable, index);
    } else {
      const uint8_t index = f.readUInt8();
      c.linetype = index == 255 ? std::string("BYBLOCK") : tableRecordId(fmt::kLinetypeTable, index);
    }
  }
  if (e.flags & fmt::kHasElevation) {
    const bool pointsWithoutZ = v >= 12 && (e.kind == fmt::kLine || e.kind == fmt::kPoint ||
                                            e.kind == fmt::kLine3d || e.kind == fmt::kFace3d);
    if (pointsWithoutZ)
      c.pointsWithoutZ = true;
    else
      c.elevation = f.readDouble();
  }
  if (e.flags & fmt::kHasThickness) c.thickness = f.readDouble();
  if ((e.flags & fmt::kHasHandle) && v >= 12) {
    const uint8_t n = f.readUInt8();
    if (n > 8) raiseForRecord(eDwgObjectImproperlyRead, e.start, "has a handle of more than 8 bytes.");
    const uint8_t* bytes = f.readBytes(n);
    for (uint8_t i = 0; i < n; ++i) c.handle = (c.handle << 8) | bytes[i];
  }
  if (v > 13 && (e.extraFlags & fmt::kHasPaperSpaceWord)) c.paperSpace = (f.readInt16() & 1) != 0;
  common_ = c;
}

void L::readXData(const R12EntityState& e) {
  xdataGroups_.clear();
  if (!e.xdata || !e.xdataSize) return;
  KvArray<uint8_t> items = KvArray<uint8_t>::constructWithCapacity(int32_t(e.xdataSize));
  items.insertRange(0, e.xdata, e.xdata + e.xdataSize);
  // The item layout (code byte, value sizes) is the extended data's own; positions of
  // applications and layers are resolved here, where the tables are.
  KvDwgR12XDataIteratorImpl it(items, nullptr, KvCodePage(held_.codePage));
  std::string application;
  R12GroupList group;
  auto flush = [&] {
    if (!application.empty() && !group.empty()) {
      xdataGroups_.addText(1001, application);
      xdataGroups_.append(std::move(group));
    }
    group.clear();
  };
  auto position = [&](int kind, const uint8_t* value) {
    const int32_t index = int32_t(uint16_t(value[0] | (value[1] << 8)));
    // An index past the table is damage in the record, not a name to make up: the table's
    // index error, naming the record, whether or not the read recovers.
    const size_t count = table(kind).indexedCount();
    if (count ? size_t(index) >= count : index != 0) {
      char text[96];
      std::snprintf(text, sizeof text, "has extended data naming %s %d of %zu.",
                    kind == fmt::kAppIdTable ? "application" : "layer", int(index), count);
      raiseForRecord(eInvalidIndex, e.start, text);
    }
    return tableRecordId(kind, index);
  };
  try {
    for (it.start(); !it.done(); it.next()) {
      const int code = it.groupCode();
      const int32_t size = it.itemSize();
      const uint8_t* value = it.value();
      KvR12DwgFiler x(value, size_t(size));
      switch (code) {
        case 1000:
        case 1004:
          group.addText(code, std::string(reinterpret_cast<const char*>(value + 1), value[0]));
          break;
        case 1001:
          flush();
          application = position(fmt::kAppIdTable, value);
          break;
        case 1002:
          group.addText(1002, value[0] ? "}" : "{");
          break;
        case 1003:
          group.addText(1003, position(fmt::kLayerTable, value));
          break;
        case 1005: {
          uint64_t handle = 0;
          for (int i = 0; i < 8; ++i) handle = (handle << 8) | value[i];
          group.addHandle(1005, handle);
          break;
        }
        case 1010:
        case 1011:
        case 1012:
        case 1013:
          group.addPoint(code, x.readPoint3d());
          break;
        case 1040:
        case 1041:
        case 1042:
          group.addReal(code, x.readDouble());
          break;
        case 1070:
          group.addInteger(1070, x.readInt16());
          break;
        case 1071:
          group.addInteger(1071, x.readInt32());
          break;
        default: {
          char text[64];
          std::snprintf(text, sizeof text, "has extended data of group code %d.", code);
          raiseForRecord(eDwgObjectImproperlyRead, e.start, text);
        }
      }
    }
  } catch (const KvError_FileException&) {
    throw;
  } catch (const KvError&) {
    raiseForRecord(eDwgObjectImproperlyRead, e.start, "has extended data past its block.");
  }
  flush();
}

// --- lines, points, circles, arcs, solids, traces, faces, shapes ------------------------------

bool L::readLineEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "LINE", g);
  KvR12Point s, t;
  if (fileVersion_ < 12) {
    s = f.readPoint2d(common_.elevation);
    t = f.readPoint2d(common_.elevation);
  } else {
    s = f.readPoint2d();
    if (!common_.pointsWithoutZ) s.z = f.readDouble();
    t = f.readPoint2d();
    if (!common_.pointsWithoutZ) t.z = f.readDouble();
  }
  g.addPoint(10, s);
  g.addPoint(11, t);
  if (fileVersion_ >= 12 && (e.opts & 0x01)) kvR12PutNormal(g, f.readPoint3d());
  return true;
}

bool L::read3dLineEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  if (fileVersion_ >= 12) return readLineEntity(f, e, g);
  readEntityCommon(f, e, "LINE", g);
  // The oldest 3D lines carry no points; later ones their z values by option. Missing z values
  // are 0, not the elevation.
  KvR12Point s, t;
  if (fileVersion_ >= 10) {
    s = f.readPoint2d();
    if (e.opts & 0x01) s.z = f.readDouble();
    t = f.readPoint2d();
    if (e.opts & 0x02) t.z = f.readDouble();
  }
  g.addPoint(10, s);
  g.addPoint(11, t);
  return true;
}

bool L::readPointEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "POINT", g);
  const int32_t v = fileVersion_;
  KvR12Point p = f.readPoint2d(v < 12 ? common_.elevation : 0.0);
  if (v >= 12 && !common_.pointsWithoutZ) p.z = f.readDouble();
  g.addPoint(10, p);
  if (v >= 12 && (e.opts & 0x01)) kvR12PutNormal(g, f.readPoint3d());
  if (v >= 12 && (e.opts & 0x02)) g.addAngle(50, f.readDouble());
  return true;
}

bool L::readCircleEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "CIRCLE", g);
  g.addPoint(10, f.readPoint2d(common_.elevation));
  g.addReal(40, std::max(0.0, f.readDouble()));
  if (fileVersion_ >= 12 && (e.opts & 0x01)) kvR12PutNormal(g, f.readPoint3d());
  return true;
}

bool L::readArcEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "ARC", g);
  g.addPoint(10, f.readPoint2d(common_.elevation));
  g.addReal(40, std::max(0.0, f.readDouble()));
  g.addAngle(50, f.readDouble());
  g.addAngle(51, f.readDouble());
  if (fileVersion_ >= 12 && (e.opts & 0x01)) kvR12PutNormal(g, f.readPoint3d());
  return true;
}

bool L::readSolidOrTraceEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, e.kind == fmt::kTrace ? "TRACE" : "SOLID", g);
  for (const int code : {10, 11, 12, 13}) g.addPoint(code, f.readPoint2d(common_.elevation));
  if (fileVersion_ >= 12 && (e.opts & 0x01)) kvR12PutNormal(g, f.readPoint3d());
  return true;
}

bool L::readFaceEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "3DFACE", g);
  const int32_t v = fileVersion_;
  KvR12Point corners[4];
  if (v >= 10 && v <= 12) {
    // Each corner's z by its own option bit.
    for (int i = 0; i < 4; ++i) {
      corners[i] = f.readPoint2d();
      if (e.opts & (1u << i)) corners[i].z = f.readDouble();
    }
  } else if (v > 12) {
    for (KvR12Point& corner : corners) {
      corner = f.readPoint2d();
      if (!common_.pointsWithoutZ) corner.z = f.readDouble();
    }
  }
  for (int i = 0; i < 4; ++i) g.addPoint(10 + i, corners[i]);
  if (v > 12 && (e.opts & 0x01)) g.addInteger(70, f.readInt16());
  return true;
}

bool L::readShapeEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "SHAPE", g);
  g.addPoint(10, f.readPoint2d(common_.elevation));
  g.addReal(40, f.readDouble());
  // The record names its shape by number and style; the shape's reading derives the name from
  // them, so a shape whose file is missing here keeps both.
  g.addInteger(70, f.readUInt8());
  if (e.opts & 0x01) g.addAngle(50, f.readDouble());
  const int32_t style = f.readUInt8();
  const std::string styleName = tableRecordId(fmt::kStyleTable, style);
  g.addText(7, styleName);
  // Shape-file styles have no names of their own: their file tells them apart.
  if (size_t(style) < table(fmt::kStyleTable).indexedCount() &&
      !recordAt(fmt::kStyleTable, style).shapeFile.empty())
    g.addText(3, recordAt(fmt::kStyleTable, style).shapeFile);
  if (e.opts & 0x04) g.addReal(41, f.readDouble());
  if (e.opts & 0x08) g.addAngle(51, f.readDouble());
  if (fileVersion_ >= 12 && (e.opts & 0x10)) kvR12PutNormal(g, f.readPoint3d());
  return true;
}

// --- texts and attributes -----------------------------------------------------------------------

bool L::readTextEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "TEXT", g);
  g.addPoint(10, f.readPoint2d(common_.elevation));
  g.addReal(40, f.readDouble());
  g.addText(1, f.readString());
  readTextOptions(f, e.opts, 0x01, 73, g);
  return true;
}

bool L::readAttributeDefinitionEntity(KvR12DwgFiler& f, const R12EntityState& e,
                                      R12GroupList& g) {
  readEntityCommon(f, e, "ATTDEF", g);
  g.addPoint(10, f.readPoint2d(common_.elevation));
  g.addReal(40, f.readDouble());
  g.addText(1, f.readString());
  g.addText(3, f.readString());
  g.addText(2, f.readString());
  g.addInteger(70, f.readUInt8());
  if (e.opts & 0x01) g.addInteger(73, f.readUInt8());
  readTextOptions(f, e.opts, 0x02, 74, g);
  return true;
}

bool L::readAttributeEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "ATTRIB", g);
  g.addPoint(10, f.readPoint2d(common_.elevation));
  g.addReal(40, f.readDouble());
  g.addText(1, f.readString());
  g.addText(2, f.readString());
  g.addInteger(70, f.readUInt8());
  if (e.opts & 0x01) g.addInteger(73, f.readUInt8());
  readTextOptions(f, e.opts, 0x02, 74, g);
  return true;
}

void L::readTextOptions(KvR12DwgFiler& f, uint16_t opts, uint32_t bit, int verticalCode,
                        R12GroupList& g) {
  const double elevation = common_.elevation;
  bool aligned = false;
  if (opts & bit) g.addAngle(50, f.readDouble());
  bit <<= 1;
  if (opts & bit) g.addReal(41, f.readDouble());
  bit <<= 1;
  if (opts & bit) g.addAngle(51, f.readDouble());
  bit <<= 1;
  if (opts & bit) g.addText(7, tableRecordId(fmt::kStyleTable, f.readUInt8()));
  bit <<= 1;
  // Only the two mirror bits are the record's to give.
  if (opts & bit) g.addInteger(71, f.readUInt8() & 0x06);
  bit <<= 1;
  if (opts & bit) {
    const uint8_t h = f.readUInt8();
    g.addInteger(72, h);
    aligned = aligned || h != 0;
  }
  bit <<= 1;
  // Without an alignment point the text keeps the record's elevation, rather than dropping to
  // 0.0: the record's position holds that elevation, which would otherwise be lost.
  KvR12Point alignment{0.0, 0.0, elevation};
  bool hasAlignment = false;
  if (opts & bit) {
    alignment = f.readPoint2d(elevation);
    hasAlignment = true;
  }
  bit <<= 1;
  R12GroupList tail;
  if (fileVersion_ >= 12) {
    if (opts & bit) kvR12PutNormal(tail, f.readPoint3d());
    bit <<= 1;
  }
  if (fileVersion_ > 13 && (opts & bit)) {
    const uint8_t valign = f.readUInt8();
    tail.addInteger(verticalCode, valign);
    aligned = aligned || valign != 0;
  }
  if (hasAlignment || aligned) g.addPoint(11, alignment);
  g.append(std::move(tail));
}

// --- blocks, inserts, sequence ends -------------------------------------------------------------

bool L::readBlockBeginEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList&) {
  // The definition's frame belongs to its block record, which the drawing's blocks open with.
  readCommonFields(f, e);
  if (!currentBlock_) return false;
  R12TableRecord& block = *currentBlock_;
  block.basePoint = f.readPoint2d(common_.elevation);
  if (fileVersion_ >= 12 && (e.opts & 0x01)) f.readDouble();
  if (fileVersion_ > 13 && (e.opts & 0x02)) block.xrefPath = f.readString();
  block.beginHandle = common_.handle ? entityHandle(common_.handle) : 0;
  maxHandle_ = std::max(maxHandle_, block.beginHandle);
  return false;
}

bool L::readBlockEndEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList&) {
  readCommonFields(f, e);
  if (!currentBlock_) return false;
  currentBlock_->endHandle = common_.handle ? entityHandle(common_.handle) : 0;
  maxHandle_ = std::max(maxHandle_, currentBlock_->endHandle);
  return false;
}

bool L::readInsertEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "INSERT", g);
  readBlockReferenceFields(f, e, g);
  // Counts and spacings of a multiple insert; an option word below 0x10 is a plain reference.
  // Deliberately, so is one whose only higher bit is the normal's (0x100): taken as a multiple
  // insert of one row and column, every plain reference with a normal would change its class.
  if (e.opts & 0x10) g.addInteger(70, std::max<int16_t>(1, f.readInt16()));
  if (e.opts & 0x20) g.addInteger(71, std::max<int16_t>(1, f.readInt16()));
  if (e.opts & 0x40) g.addReal(44, f.readDouble());
  if (e.opts & 0x80) g.addReal(45, f.readDouble());
  readBlockReferenceExtrusion(f, e, g);
  return true;
}

void L::readBlockReferenceFields(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  if (e.flags & fmt::kAttributesFollow) {
    g.addInteger(66, 1);
    sequenceOpen_ = true;
  }
  g.addText(2, tableRecordId(fmt::kBlockTable, f.readInt16()));
  g.addPoint(10, f.readPoint2d(common_.elevation));
  if (e.opts & 0x01) g.addReal(41, f.readDouble());
  if (e.opts & 0x02) g.addReal(42, f.readDouble());
  if (e.opts & 0x04) g.addAngle(50, f.readDouble());
  if (e.opts & 0x08) g.addReal(43, f.readDouble());
}

void L::readBlockReferenceExtrusion(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  // The insertion point is already in the normal's plane: the drawing places it in the world.
  if (fileVersion_ >= 12 && (e.opts & 0x100)) kvR12PutNormal(g, f.readPoint3d());
}

bool L::readSequenceEndEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "SEQEND", g);
  // The address of the record that opened the sequence tells the drawing nothing.
  sequenceOpen_ = false;
  return true;
}

// --- polylines and vertices ---------------------------------------------------------------------

bool L::readPolylineEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "POLYLINE", g);
  g.addInteger(66, 1);
  g.addPoint(10, KvR12Point{0.0, 0.0, common_.elevation});
  uint8_t flags = 0;
  if (e.opts & 0x01) flags = f.readUInt8();
  g.addInteger(70, flags);
  polylineStartWidth_ = (e.opts & 0x02) ? f.readDouble() : 0.0;
  polylineEndWidth_ = (e.opts & 0x04) ? f.readDouble() : 0.0;
  if (e.opts & 0x02) g.addReal(40, polylineStartWidth_);
  if (e.opts & 0x04) g.addReal(41, polylineEndWidth_);
  if (fileVersion_ >= 12) {
    if (e.opts & 0x08) kvR12PutNormal(g, f.readPoint3d());
    static const int counts[5] = {71, 72, 73, 74, 75};
    for (int i = 0; i < 5; ++i)
      if (e.opts & (0x10u << i)) g.addInteger(counts[i], f.readInt16());
  }
  currentPolylineFlags_ = flags;
  sequenceOpen_ = true;
  return true;
}

bool L::readVertexEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  // A vertex outside a polyline has no owner to join.
  if (currentPolylineFlags_ < 0) return false;
  readEntityCommon(f, e, "VERTEX", g);
  const int32_t v = fileVersion_;
  const bool faceRecord = v > 13 && (e.opts & 0x4000);
  KvR12Point p;
  if (v < 16 || !(e.opts & 0x4000)) p = f.readPoint2d(common_.elevation);
  const bool twoD = !(currentPolylineFlags_ & (0x08 | 0x10 | 0x40));
  double startWidth = twoD ? polylineStartWidth_ : 0.0;
  double endWidth = twoD ? polylineEndWidth_ : 0.0;
  if (e.opts & 0x01) startWidth = f.readDouble();
  if (e.opts & 0x02) endWidth = f.readDouble();
  double bulge = 0.0;
  if (e.opts & 0x04) bulge = f.readDouble();
  uint8_t flags = 0;
  if (e.opts & 0x08) flags = f.readUInt8() & 0x1F;
  double tangent = 0.0;
  const bool hasTangent = (e.opts & 0x10) != 0;
  if (hasTangent) tangent = f.readDouble();
  if (((v == 12 || v == 13) && (e.opts & 0x20)) || (v > 13 && (e.opts & 0x20) && !faceRecord))
    f.readPoint3d();
  int16_t indices[4] = {};
  if (faceRecord)
    for (int i = 0; i < 4; ++i)
      if (e.opts & (0x20u << i)) indices[i] = f.readInt16();
  if (currentPolylineFlags_ & 0x40)
    flags |= faceRecord ? 0x80 : 0xC0;
  else if (currentPolylineFlags_ & 0x10)
    flags |= 0x40;
  else if (currentPolylineFlags_ & 0x08)
    flags |= 0x20;
  g.addPoint(10, faceRecord ? KvR12Point{} : p);
  if (startWidth != 0.0) g.addReal(40, startWidth);
  if (endWidth != 0.0) g.addReal(41, endWidth);
  if (bulge != 0.0) g.addReal(42, bulge);
  g.addInteger(70, flags);
  if (hasTangent) g.addAngle(50, tangent);
  // Face indices are kept as read; the audit checks them against the mesh's vertices.
  if (faceRecord)
    for (int i = 0; i < 4; ++i)
      if (indices[i]) g.addInteger(71 + i, indices[i]);
  return true;
}

// --- dimensions ---------------------------------------------------------------------------------

bool L::readDimensionEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "DIMENSION", g);
  const int32_t v = fileVersion_;
  const double elev = common_.elevation;
  const int16_t block = f.readInt16();
  if (block >= 0) g.addText(2, tableRecordId(fmt::kBlockTable, block));
  KvR12Point p10 = f.readPoint2d();
  if (v >= 12) p10.z = f.readDouble();
  g.addPoint(10, p10);
  g.addPoint(11, f.readPoint2d(elev));
  if (e.opts & 0x0001) g.addPoint(12, f.readPoint2d());
  uint8_t dimType = 0;
  if (e.opts & 0x0002) dimType = f.readUInt8();
  if ((dimType & 0x1F) > 6) throw KvError_InvalidIndex();
  g.addInteger(70, dimType);
  if (e.opts & 0x0004) g.addText(1, f.readString());
  for (const int code : {13, 14, 15}) {
    if (!(e.opts & (0x0008u << (code - 13)))) continue;
    KvR12Point p = f.readPoint2d();
    if (v >= 12) p.z = f.readDouble();
    g.addPoint(code, p);
  }
  if (e.opts & 0x0040) g.addPoint(16, f.readPoint2d(v >= 12 ? elev : 0.0));
  if (e.opts & 0x0080) g.addReal(40, f.readDouble());
  if (e.opts & 0x0100) g.addAngle(50, f.readDouble());
  if (v == 12 || v == 13) {
    if (e.opts & 0x2000) g.addAngle(51, f.readDouble());
    if (e.opts & 0x4000) kvR12PutNormal(g, f.readPoint3d());
  } else if (v > 13) {
    if (e.opts & 0x0200) g.addAngle(52, f.readDouble());
    if (e.opts & 0x0400) g.addAngle(53, f.readDouble());
    if (e.opts & 0x0800) f.readDouble();
    if (e.opts & 0x1000) g.addAngle(54, f.readDouble());
    if (e.opts & 0x2000) g.addAngle(51, f.readDouble());
    if (e.opts & 0x4000) kvR12PutNormal(g, f.readPoint3d());
    if (e.opts & 0x8000) {
      // A position no style has: the recovering read names a style it makes for it, as for any
      // record index, rather than leaving the dimension without one; the plain read fails.
      const int16_t style = f.readInt16();
      if (style >= 0) g.addText(3, tableRecordId(fmt::kDimStyleTable, style));
    }
  }
  return true;
}

// --- viewports ----------------------------------------------------------------------------------

bool L::readViewportEntity(KvR12DwgFiler& f, const R12EntityState& e, R12GroupList& g) {
  readEntityCommon(f, e, "VIEWPORT", g);
  g.addPoint(10, f.readPoint3d());
  g.addReal(40, f.readDouble());
  g.addReal(41, f.readDouble());
  const int16_t number = f.readInt16();
  if (replaying_) ++viewportsBuilt_;
  int status = number;
  // Its header record says whether it is on; a viewport no header names is taken as read.
  if (R12TableRecord* header = findViewportEntry(int64_t(e.start))) {
    header->referenced = true;
    status = (header->flags & 0x01) ? std::max<int>(1, number) : 0;
    header->viewportNumber = number;
    // The handle the build gives the viewport: asked again while the walk reads, the recovery
    // would count the record's handle twice.
    if (replaying_ && common_.handle) header->viewportHandle = entityHandle(common_.handle);
    if (replaying_) header->viewportOrdinal = viewportsBuilt_;
  }
  g.addInteger(68, status);
  g.addInteger(69, number);
  return true;
}
