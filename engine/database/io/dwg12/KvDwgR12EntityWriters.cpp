// The entity records of a Release 12 DWG file from the entity records of the Release 12 DXF
// walk: the dispatch by the class an entity saves as, the common fields every record carries,
// the extended data block and the body of each kind.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KvDbDatabase.h"
#include "KvDbDxfFormat.h"
#include "KvDbHostAppServices.h"
#include "KvDbShapeFileFonts.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDwgCrc.h"
#include "KvDwgR12FileWriter.h"
#include "KvDwgR12WriterGroups.h"
#include "KvError.h"
#include "KvNarrowText.h"
#include "KvNarrowTextCut.h"
#include "KvR12RecordWriter.h"
#include "KvRaise.h"
#include "KvXDataIteratorImpl.h"

namespace fmt = KvDwgR12Format;
using namespace kvr12write;

namespace {

using W = KvDwgR12FileWriter;

// The longest record a reader takes: its length is read as a signed 16-bit count.
constexpr size_t kLargestRecord = 0x7FFF;
constexpr size_t kLargestExtendedText = 255;
constexpr uint16_t kFaceRecordOption = 0x4000;
constexpr uint8_t kFaceRecordFlag = 0x80;

}  // namespace

// Ordered as compareKindNames orders the names; a test checks the order.
const W::R12EntityWriterEntry KvDwgR12FileWriter::entityWriterRows[36] = {
    {"AcDb2LineAngularDimension", 23, &W::writeAngularDimensionEntity},
    {"AcDb2dPolyline", 19, &W::write2dPolylineEntity},
    {"AcDb2dVertex", 20, &W::write2dVertexEntity},
    {"AcDb3PointAngularDimension", 23, &W::writeAngularDimensionEntity},
    {"AcDb3dPolyline", 19, &W::write3dPolylineEntity},
    {"AcDb3dPolylineVertex", 20, &W::writeMeshVertexEntity},
    {"AcDbAlignedDimension", 23, &W::writeLinearDimensionEntity},
    {"AcDbArc", 8, &W::writeArcEntity},
    {"AcDbAttribute", 16, &W::writeAttributeEntity},
    {"AcDbAttributeDefinition", 15, &W::writeAttributeDefinitionEntity},
    {"AcDbBlockBegin", 12, &W::writeBlockBeginEntity},
    {"AcDbBlockEnd", 13, &W::writeBlockEndEntity},
    {"AcDbBlockReference", 14, &W::writeBlockReferenceEntity},
    {"AcDbCircle", 3, &W::writeCircleEntity},
    {"AcDbDiametricDimension", 23, &W::writeRadialDimensionEntity},
    {"AcDbEllipse", 5, nullptr},
    {"AcDbFace", 22, &W::writeFaceEntity},
    {"AcDbFaceRecord", 20, &W::writeFaceRecordEntity},
    {"AcDbLine", 1, &W::writeLineEntity},
    {"AcDbMInsertBlock", 14, &W::writeMInsertEntity},
    {"AcDbOrdinateDimension", 23, &W::writeOrdinateDimensionEntity},
    {"AcDbPoint", 2, &W::writePointEntity},
    {"AcDbPolyFaceMesh", 19, &W::writePolyFaceMeshEntity},
    {"AcDbPolyFaceMeshVertex", 20, &W::writeMeshVertexEntity},
    {"AcDbPolygonMesh", 19, &W::writePolygonMeshEntity},
    {"AcDbPolygonMeshVertex", 20, &W::writeMeshVertexEntity},
    {"AcDbRadialDimension", 23, &W::writeRadialDimensionEntity},
    {"AcDbRegion", 10, nullptr},
    {"AcDbRotatedDimension", 23, &W::writeLinearDimensionEntity},
    {"AcDbSequenceEnd", 17, &W::writeSequenceEndEntity},
    {"AcDbShape", 4, &W::writeShapeEntity},
    {"AcDbSolid", 11, &W::writeSolidOrTraceEntity},
    {"AcDbSpline", 6, nullptr},
    {"AcDbText", 7, &W::writeTextEntity},
    {"AcDbTrace", 9, &W::writeSolidOrTraceEntity},
    {"AcDbViewport", 24, &W::writeViewportEntity},
};

namespace {

bool isFlatZero(double z) { return z == 0.0 && !std::signbit(z); }

bool isDefaultNormal(const KvR12Point& n) {
  return std::fabs(n.x) <= 1e-10 && std::fabs(n.y) <= 1e-10 && std::fabs(n.z - 1.0) <= 1e-10;
}

bool isOrigin(const KvR12Point& p) { return p.x == 0.0 && p.y == 0.0 && p.z == 0.0; }

uint64_t handleOf(const std::vector<R12Group>& record) {
  const R12Group* g = kvR12FindGroup(record, 5);
  if (!g) return 0;
  if (g->integer) return uint64_t(g->integer);
  return std::strtoull(g->text.c_str(), nullptr, 16);
}

}  // namespace

// --- dispatch -----------------------------------------------------------------------------------

const W::R12EntityWriterEntry* KvDwgR12FileWriter::entityWriters(size_t* count) {
  if (count) *count = std::size(entityWriterRows);
  return entityWriterRows;
}

int KvDwgR12FileWriter::compareKindNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

const W::R12EntityWriterEntry* KvDwgR12FileWriter::findEntityKind(std::string_view className) {
  size_t low = 0, high = std::size(entityWriterRows);
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int c = compareKindNames(entityWriterRows[middle].className, className);
    if (c == 0) return &entityWriterRows[middle];
    if (c < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return nullptr;
}

std::string KvDwgR12FileWriter::saveAsClassName(const Record& r) {
  if (r.empty()) return std::string();
  const std::string& type = r.front().text;
  static const struct {
    const char* record;
    const char* className;
  } kByRecord[] = {
      {"LINE", "AcDbLine"},         {"POINT", "AcDbPoint"},
      {"CIRCLE", "AcDbCircle"},     {"ARC", "AcDbArc"},
      {"SOLID", "AcDbSolid"},       {"TRACE", "AcDbTrace"},
      {"3DFACE", "AcDbFace"},       {"SHAPE", "AcDbShape"},
      {"TEXT", "AcDbText"},         {"ATTDEF", "AcDbAttributeDefinition"},
      {"ATTRIB", "AcDbAttribute"},  {"BLOCK", "AcDbBlockBegin"},
      {"ENDBLK", "AcDbBlockEnd"},   {"SEQEND", "AcDbSequenceEnd"},
      {"VIEWPORT", "AcDbViewport"}, {"ELLIPSE", "AcDbEllipse"},
      {"SPLINE", "AcDbSpline"},     {"REGION", "AcDbRegion"},
  };
  for (const auto& k : kByRecord)
    if (type == k.record) return k.className;
  const int64_t flags = integer(r, 70);
  if (type == "INSERT")
    // A multiple insert always files its column and row counts.
    return has(r, 70) || has(r, 71) ? "AcDbMInsertBlock" : "AcDbBlockReference";
  if (type == "POLYLINE") {
    if (flags & 0x40) return "AcDbPolyFaceMesh";
    if (flags & 0x10) return "AcDbPolygonMesh";
    if (flags & 0x08) return "AcDb3dPolyline";
    return "AcDb2dPolyline";
  }
  if (type == "VERTEX") {
    if ((flags & 0xC0) == 0x80) return "AcDbFaceRecord";
    if ((flags & 0xC0) == 0xC0) return "AcDbPolyFaceMeshVertex";
    if (flags & 0x40) return "AcDbPolygonMeshVertex";
    if (flags & 0x20) return "AcDb3dPolylineVertex";
    return "AcDb2dVertex";
  }
  if (type == "DIMENSION") {
    static const char* const kByType[] = {"AcDbRotatedDimension",      "AcDbAlignedDimension",
                                          "AcDb2LineAngularDimension", "AcDbDiametricDimension",
                                          "AcDbRadialDimension",       "AcDb3PointAngularDimension",
                                          "AcDbOrdinateDimension"};
    const int64_t kind = flags & 0x1F;
    return kind < 7 ? kByType[kind] : std::string();
  }
  return type;
}

// --- the record ---------------------------------------------------------------------------------

void KvDwgR12FileWriter::checkSequence(const Record& record, const std::string& type) {
  if (openSequence_.empty()) return;
  const bool member = type == "SEQEND" || (openSequence_ == "POLYLINE" && type == "VERTEX") ||
                      (openSequence_ == "INSERT" && type == "ATTRIB");
  if (member) return;
  const std::string owner = openSequence_;
  openSequence_.clear();
  entitySequenceOpen_ = false;
  // The error names the last member written or, without one, the owner.
  Record last;
  R12Group handle;
  handle.code = 5;
  handle.integer = int64_t(lastSequenceHandle_);
  last.push_back(R12Group{0, 0.0, 0, owner});
  last.push_back(handle);
  (void)record;
  KvString message;
  message.setFormatted(u"The %ls has no sequence end.",
                       KvString(owner.c_str(), kvCodePageUtf8).c_str());
  raiseForRecord(eIncompleteComplexObject, last, message);
}

void KvDwgR12FileWriter::writeEntityOrLeaveOut(const Record& r, bool inBlock) {
  try {
    writeEntity(r, inBlock);
  } catch (const KvError& error) {
    // A block's own records frame its entities: without them the file has no block.
    const std::string& type = r.front().text;
    if (kvdbFailsTheWholeFile(error.resultCode()) || type == "BLOCK" || type == "ENDBLK") throw;
    // An owner whose sequence end never came is found at the next record, which is sound. It is
    // left out with a word, like any entity that cannot be written, rather than failing the save.
    const bool ownerIncomplete = error.resultCode() == eIncompleteComplexObject;
    const bool member = !openSequence_.empty();
    leaveOutRecordInHand(error);
    if (ownerIncomplete) {
      writeEntityOrLeaveOut(r, inBlock);
      return;
    }
    // The members still to come go with their owner.
    skippingSequence_ = member || integer(r, 66) != 0;
  }
}

void KvDwgR12FileWriter::closeSequenceOrLeaveOut() {
  try {
    checkSequence(Record(), "");
  } catch (const KvError& error) {
    leaveOutRecordInHand(error);
  }
  skippingSequence_ = false;
}

void KvDwgR12FileWriter::leaveOutRecordInHand(const KvError& error) {
  // The top-level entity goes whole: its record and the members written so far.
  file_.resize(entityRecordStart_);
  openSequence_.clear();
  entitySequenceOpen_ = false;
  while (!viewports_.empty() && viewports_.back().position >= entityRecordStart_)
    viewports_.pop_back();
  const KvString reason = KvString(u"it could not be written: ") + error.description();
  KvDbObjectPtr object;
  const KvDbObjectId id =
      database_ ? database_->getObjectIdByHandle(KvDbHandle(entityRecordHandle_)) : KvDbObjectId();
  if (!id.isNull() && id.openCore(object, KvDb::openForReading, true) == eOk && object) {
    leaveOutObject(*object, reason);
    return;
  }
  warn(KvString(u"left out: the entity with the handle ") +
       KvDbHandle(entityRecordHandle_).toHexText() + KvString(u": ") + reason);
}

void KvDwgR12FileWriter::writeEntity(const Record& r, bool inBlock) {
  const std::string& type = r.front().text;
  if (skippingSequence_) {
    // The members of an owner that was left out go with it.
    if (type == "VERTEX" || type == "ATTRIB") return;
    skippingSequence_ = false;
    if (type == "SEQEND") return;
  }
  checkSequence(r, type);
  const std::string className = saveAsClassName(r);
  const R12EntityWriterEntry* row = findEntityKind(className);
  if (!row || !row->write) {
    // Said to the host, not dropped in silence: the user is told what the file does not hold.
    const std::string kind = className.empty() ? type : className;
    countWarning("Release 12 DWG has no " + kind, kind);
    skippingSequence_ = integer(r, 66) != 0;
    return;
  }
  const bool member = !openSequence_.empty();
  entity_ = EntityState();
  entity_.entityKind = row->r12Kind;
  entity_.entityThickness = real(r, 39);
  // Entities of a block definition are never marked as paper space: a reader adds them to the
  // block being defined, whatever the mark says.
  entity_.entityInPaperSpace = !inBlock && integer(r, 67) == 1;
  inBlock_ = inBlock;
  if (!member) {
    entityRecordStart_ = uint32_t(file_.size());
    entityRecordHandle_ = handleOf(r);
  }

  std::vector<uint8_t> body;
  KvR12RecordWriter data(body);
  (this->*row->write)(data, r);
  // The bits the body sets; the common ones are computed on top of them.
  const uint8_t bodyFlags = entity_.entityFlags;
  buildXData(r);
  computeEntityFlags(r);
  std::vector<uint8_t> common;
  KvR12RecordWriter c(common);
  writeEntityCommon(c, r);
  if (4 + common.size() + body.size() + 2 > kLargestRecord && !entity_.entityXData.empty()) {
    // The extended data goes rather than the entity.
    entity_.entityXData.clear();
    warn(KvString(u"The extended data of the ") + KvString(className.c_str(), kvCodePageUtf8) +
         KvString(u" with the handle ") + KvDbHandle(handleOf(r)).toHexText() +
         KvString(u" is too long for a Release 12 record: left out"));
    entity_.entityFlags = bodyFlags;
    computeEntityFlags(r);
    common.clear();
    writeEntityCommon(c, r);
  }
  const size_t length = 4 + common.size() + body.size() + 2;
  if (length > kLargestRecord) {
    KvString message;
    message.setFormatted(
        u"The %ls with the handle %ls needs %d bytes; a Release 12 record holds "
        u"%d.",
        KvString(className.c_str(), kvCodePageUtf8).c_str(),
        KvDbHandle(handleOf(r)).toHexText().c_str(), int(length), int(kLargestRecord));
    raiseForRecord(eInvalidInput, r, message);
  }
  if (!openSequence_.empty()) lastSequenceHandle_ = handleOf(r);

  const size_t start = file_.size();
  KvR12RecordWriter o(file_);
  o.writeUInt8(entity_.entityKind);
  o.writeUInt8(entity_.entityFlags);
  o.writeInt16(int64_t(length));
  o.writeBytes(common.data(), common.size());
  o.writeBytes(body.data(), body.size());
  o.writeInt16(kvdbCrc16(fmt::kEntityCrcSeed, file_.data() + start, length - 2));
}

void KvDwgR12FileWriter::computeEntityFlags(const Record& r) {
  uint8_t& flags = entity_.entityFlags;
  if (has(r, 62)) {
    const int64_t color = integer(r, 62);
    if (color >= 0 && color < 256) flags |= fmt::kHasColor;
  }
  if (has(r, 6) && linetypeIndex(text(r, 6)) != fmt::kLinetypeByLayer) flags |= fmt::kHasLinetype;
  const uint8_t kind = entity_.entityKind;
  const bool pointsCarryZ =
      kind == fmt::kLine || kind == fmt::kPoint || kind == fmt::kLine3d || kind == fmt::kFace3d;
  if (entity_.entityElevation != 0.0 && !pointsCarryZ) flags |= fmt::kHasElevation;
  if (entity_.entityThickness != 0.0) flags |= fmt::kHasThickness;
  // Every record carries its handle.
  entity_.entityHandle = handleOf(r);
  flags |= fmt::kHasHandle;
  entity_.entityExtraFlags = 0;
  if (!entity_.entityXData.empty()) entity_.entityExtraFlags |= fmt::kHasXData;
  if (entity_.entityInPaperSpace) entity_.entityExtraFlags |= fmt::kHasPaperSpaceWord;
  if (entity_.entityExtraFlags) flags |= fmt::kHasExtraFlags;
}

void KvDwgR12FileWriter::writeEntityCommon(KvR12RecordWriter& out, const Record& r) {
  out.writeInt16(has(r, 8) ? recordIndex(fmt::kLayerTable, text(r, 8)) : 0);
  out.writeInt16(entity_.entityOpts);
  const uint8_t flags = entity_.entityFlags;
  if (flags & fmt::kHasExtraFlags) out.writeUInt8(entity_.entityExtraFlags);
  if (entity_.entityExtraFlags & fmt::kHasXData) {
    out.writeInt16(int64_t(entity_.entityXData.size()));
    out.writeBytes(entity_.entityXData.data(), entity_.entityXData.size());
  }
  if (flags & fmt::kHasColor) out.writeUInt8(integer(r, 62));
  if (flags & fmt::kHasLinetype) out.writeInt16(linetypeIndex(text(r, 6)));
  const uint8_t kind = entity_.entityKind;
  if ((flags & fmt::kHasElevation) && kind != fmt::kLine && kind != fmt::kPoint &&
      kind != fmt::kLine3d && kind != fmt::kFace3d)
    out.writeDouble(entity_.entityElevation);
  if (flags & fmt::kHasThickness) out.writeDouble(entity_.entityThickness);
  if (flags & fmt::kHasHandle) {
    // Most significant byte first, without leading zero bytes; handle 0 is one zero byte.
    uint8_t bytes[8];
    int n = 0;
    for (uint64_t h = entity_.entityHandle; h; h >>= 8)
      bytes[n++] = uint8_t(h);
    if (n == 0) bytes[n++] = 0;
    out.writeUInt8(n);
    for (int i = n - 1; i >= 0; --i)
      out.writeUInt8(bytes[i]);
  }
  if (entity_.entityExtraFlags & fmt::kHasPaperSpaceWord) out.writeInt16(1);
}

void KvDwgR12FileWriter::buildXData(const Record& r) {
  // Items go through the extended data's own item layout (code byte, value sizes); the values
  // are encoded here, where the tables give positions and the header its code page.
  KvArray<uint8_t> items;
  KvDwgR12XDataIteratorImpl items12(items, nullptr, KvCodePage(codePage_));
  std::vector<uint8_t> value;
  KvR12RecordWriter x(value);
  auto put = [&](int code) {
    items12.seek(items.length());
    items12.putItem(code, value.data(), int32_t(value.size()));
    value.clear();
  };
  bool skipping = false;
  for (size_t i = 0; i < r.size(); ++i) {
    const R12Group& g = r[i];
    if (g.code < 1000) continue;
    if (g.code == 1001) {
      const int32_t index = applicationIndex(g.text);
      skipping = index < 0;
      if (skipping) {
        countWarning(
            "extended data of an application the table of applications cannot take, "
            "left out");
        continue;
      }
      x.writeInt16(index);
      put(1001);
      continue;
    }
    if (skipping) continue;
    switch (g.code) {
      case 1000:
      case 1004: {
        // A byte counts the value: a longer one is cut, and said so; a text keeps whole
        // characters of the drawing's code page, a binary chunk is cut at any byte.
        const int32_t whole = int32_t(std::min<size_t>(g.text.size(), 0x7FFFFFFF));
        const size_t n =
            g.code == 1000
                ? size_t(kvrxNarrowTextCut(g.text.data(), whole, int32_t(kLargestExtendedText),
                                           KvCodePage(codePage_)))
                : std::min(g.text.size(), kLargestExtendedText);
        if (n < g.text.size()) {
          if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
            host->reportWarningCode(eStringTooLong);
          countWarning("extended data texts cut to 255 bytes");
        }
        x.writeUInt8(int64_t(n));
        x.writeBytes(g.text.data(), n);
        put(g.code);
        break;
      }
      case 1002:
        x.writeUInt8(g.text == "}" ? 1 : 0);
        put(1002);
        break;
      case 1003: {
        int32_t layer = g.text.empty() ? 0 : findRecordIndex(fmt::kLayerTable, g.text);
        if (layer < 0) {
          countWarning("extended data layer names without a layer record, written as layer 0");
          layer = 0;
        }
        x.writeInt16(layer);
        put(1003);
        break;
      }
      case 1005: {
        uint64_t h = uint64_t(g.integer);
        if (!h && !g.text.empty()) h = std::strtoull(g.text.c_str(), nullptr, 16);
        for (int k = 7; k >= 0; --k)
          x.writeUInt8(int64_t(h >> (8 * k)));
        put(1005);
        break;
      }
      case 1010:
      case 1011:
      case 1012:
      case 1013:
        // The point's y and z follow as their own groups.
        x.writeDouble(g.real);
        for (int k = 1; k <= 2; ++k) {
          const bool follows = i + 1 < r.size() && r[i + 1].code == g.code + 10 * k;
          x.writeDouble(follows ? r[i + 1].real : 0.0);
          if (follows) ++i;
        }
        put(g.code);
        break;
      case 1040:
      case 1041:
      case 1042:
        x.writeDouble(g.real);
        put(g.code);
        break;
      case 1070:
        x.writeInt16(g.integer);
        put(1070);
        break;
      case 1071:
        x.writeInt32(g.integer);
        put(1071);
        break;
      default:
        break;
    }
  }
  entity_.entityXData.assign(items.begin(), items.end());
}

// --- shared fields ------------------------------------------------------------------------------

void KvDwgR12FileWriter::writeOptionalReal(KvR12RecordWriter& out, const Record& r, int code,
                                           uint16_t bit, double defaultValue) {
  const double value = real(r, code, defaultValue);
  if (value == defaultValue && !std::signbit(value) == !std::signbit(defaultValue)) return;
  entity_.entityOpts |= bit;
  out.writeDouble(value);
}

void KvDwgR12FileWriter::writeOptionalNormal(KvR12RecordWriter& out, const Record& r,
                                             uint16_t bit) {
  const KvR12Point n = point(r, 210, KvR12Point{0.0, 0.0, 1.0});
  if (isDefaultNormal(n)) return;
  entity_.entityOpts |= bit;
  out.writePoint3d(n);
}

uint8_t KvDwgR12FileWriter::styleByte(const Record& r) {
  // A text without a style group has the table's first style.
  const int32_t index = has(r, 7) ? recordIndex(fmt::kStyleTable, text(r, 7)) : 0;
  if (index > 255) {
    countWarning("text styles beyond the 256 a Release 12 record can name, written as the first");
    return 0;
  }
  return uint8_t(index);
}

// --- lines, points, circles, arcs, solids, traces, 3D faces, shapes -----------------------------

void KvDwgR12FileWriter::writeLineEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point start = point(r, 10), end = point(r, 11);
  if (isFlatZero(start.z) && isFlatZero(end.z)) {
    entity_.entityFlags |= fmt::kHasElevation;
    out.writePoint2d(start);
    out.writePoint2d(end);
  } else {
    out.writePoint3d(start);
    out.writePoint3d(end);
  }
  writeOptionalNormal(out, r, 0x01);
}

void KvDwgR12FileWriter::writePointEntity(KvR12RecordWriter& out, const Record& r) {
  out.writePoint3d(point(r, 10));
  writeOptionalNormal(out, r, 0x01);
  writeOptionalReal(out, r, 50, 0x02);
}

void KvDwgR12FileWriter::writeCircleEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point center = point(r, 10);
  entity_.entityElevation = center.z;
  out.writePoint2d(center);
  out.writeDouble(real(r, 40));
  writeOptionalNormal(out, r, 0x01);
}

void KvDwgR12FileWriter::writeArcEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point center = point(r, 10);
  entity_.entityElevation = center.z;
  out.writePoint2d(center);
  out.writeDouble(real(r, 40));
  out.writeDouble(real(r, 50));
  out.writeDouble(real(r, 51));
  writeOptionalNormal(out, r, 0x01);
}

void KvDwgR12FileWriter::writeSolidOrTraceEntity(KvR12RecordWriter& out, const Record& r) {
  for (const int code : {10, 11, 12, 13})
    out.writePoint2d(point(r, code));
  entity_.entityElevation = point(r, 13).z;
  writeOptionalNormal(out, r, 0x01);
}

void KvDwgR12FileWriter::writeFaceEntity(KvR12RecordWriter& out, const Record& r) {
  bool flat = true;
  for (const int code : {10, 11, 12, 13})
    flat = flat && isFlatZero(point(r, code).z);
  if (flat) entity_.entityFlags |= fmt::kHasElevation;
  for (const int code : {10, 11, 12, 13}) {
    if (flat)
      out.writePoint2d(point(r, code));
    else
      out.writePoint3d(point(r, code));
  }
  if (const int64_t invisible = integer(r, 70)) {
    entity_.entityOpts |= 0x01;
    out.writeInt16(invisible);
  }
}

void KvDwgR12FileWriter::writeShapeEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point at = point(r, 10);
  entity_.entityElevation = at.z;
  out.writePoint2d(at);
  out.writeDouble(real(r, 40));
  // The DXF form names the shape; the record takes its number and the style whose shape file
  // knows the name, the first such style of the table as the shape's reading takes it.
  const KvString name(text(r, 2).c_str(), KvCodePage(codePage_));
  uint16_t number = 0;
  int32_t styleIndex = 0;
  if (database_ && !database_->textStyleTableId().isNull()) {
    if (const KvSmartPtr<KvDbSymbolTable> styles =
            KvDbSymbolTable::query(database_->textStyleTableId().open().get())) {
      // The file's style list holds the table's live records in table order; shape-file
      // records are nameless there, so the position names them.
      int32_t position = 0;
      KvDbObjectId found;
      for (const auto it = styles->newIterator(); !it->done(); it->step(), ++position) {
        number = kvdbShapeIndexByName(it->recordId(), name);
        if (number != 0) {
          found = it->recordId();
          break;
        }
      }
      const std::vector<R12TableRecord>& listed = table(fmt::kStyleTable).records;
      if (number != 0 && size_t(position) < listed.size() && (listed[position].flags & 0x01)) {
        styleIndex = position;
      } else if (number != 0) {
        const KvDbSymbolTableRecordPtr record =
            KvDbSymbolTableRecord::cast(found.openOrThrow().get());
        std::string narrow;
        const std::u16string_view units = record->fetchName().view();
        kvAppendTextAsNarrow(units.data(), int32_t(units.size()), KvCodePage(codePage_),
                             KvCodePage(codePage_), narrow);
        styleIndex = std::max(0, findRecordIndex(fmt::kStyleTable, narrow));
      }
    }
  }
  if (number == 0) countWarning("shapes whose name no shape file of the drawing knows, written as number 0");
  if (number > 255) countWarning("shape numbers beyond 255, written as their low 8 bits");
  out.writeUInt8(uint8_t(number));
  writeOptionalReal(out, r, 50, 0x01);
  if (styleIndex > 255) {
    countWarning("shape styles beyond the 256 a Release 12 record can name, written as the first");
    styleIndex = 0;
  }
  out.writeUInt8(uint8_t(styleIndex));
  writeOptionalReal(out, r, 41, 0x04, 1.0);
  writeOptionalReal(out, r, 51, 0x08);
  writeOptionalNormal(out, r, 0x10);
}

// --- text, attribute definitions, attributes ----------------------------------------------------

void KvDwgR12FileWriter::writeTextTail(KvR12RecordWriter& out, const Record& r, uint16_t bit,
                                       int verticalCode) {
  writeOptionalReal(out, r, 50, bit);
  writeOptionalReal(out, r, 41, uint16_t(bit << 1), 1.0);
  writeOptionalReal(out, r, 51, uint16_t(bit << 2));
  entity_.entityOpts |= uint16_t(bit << 3);
  out.writeUInt8(styleByte(r));
  if (const int64_t generation = integer(r, 71) & 0x06) {
    entity_.entityOpts |= uint16_t(bit << 4);
    out.writeUInt8(generation);
  }
  if (const int64_t horizontal = integer(r, 72)) {
    entity_.entityOpts |= uint16_t(bit << 5);
    out.writeUInt8(horizontal);
  }
  const KvR12Point alignment = point(r, 11);
  if (alignment.x != 0.0 || alignment.y != 0.0) {
    entity_.entityOpts |= uint16_t(bit << 6);
    out.writePoint2d(alignment);
  }
  writeOptionalNormal(out, r, uint16_t(bit << 7));
  if (const int64_t vertical = integer(r, verticalCode)) {
    entity_.entityOpts |= uint16_t(bit << 8);
    out.writeUInt8(vertical);
  }
}

void KvDwgR12FileWriter::writeTextEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point at = point(r, 10);
  entity_.entityElevation = at.z;
  out.writePoint2d(at);
  out.writeDouble(real(r, 40));
  out.writeString(text(r, 1));
  writeTextTail(out, r, 0x01, 73);
}

void KvDwgR12FileWriter::writeAttributeDefinitionEntity(KvR12RecordWriter& out, const Record& r) {
  writeAttributeBody(out, r, true);
}

void KvDwgR12FileWriter::writeAttributeEntity(KvR12RecordWriter& out, const Record& r) {
  writeAttributeBody(out, r, false);
}

// A definition differs from an attribute only by its prompt, between the value and the tag.
void KvDwgR12FileWriter::writeAttributeBody(KvR12RecordWriter& out, const Record& r,
                                            bool withPrompt) {
  const KvR12Point at = point(r, 10);
  entity_.entityElevation = at.z;
  out.writePoint2d(at);
  out.writeDouble(real(r, 40));
  out.writeString(text(r, 1));
  if (withPrompt) out.writeString(text(r, 3));
  out.writeString(text(r, 2));
  out.writeUInt8(integer(r, 70));
  if (const int64_t length = integer(r, 73)) {
    entity_.entityOpts |= 0x01;
    out.writeUInt8(length);
  }
  writeTextTail(out, r, 0x02, 74);
}

// --- blocks, inserts, sequence ends -------------------------------------------------------------

void KvDwgR12FileWriter::writeBlockBeginEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point base = point(r, 10);
  entity_.entityElevation = base.z;
  out.writePoint2d(base);
  const std::string path = text(r, 1);
  if (!path.empty()) {
    entity_.entityOpts |= 0x02;
    out.writeString(path);
  }
  const std::string secondary = text(r, 3);
  if (!secondary.empty() && secondary != text(r, 2)) {
    entity_.entityOpts |= 0x04;
    out.writeString(secondary);
  }
}

void KvDwgR12FileWriter::writeBlockEndEntity(KvR12RecordWriter&, const Record&) {}

void KvDwgR12FileWriter::writeSequenceEndEntity(KvR12RecordWriter& out, const Record&) {
  openSequence_.clear();
  if (!entitySequenceOpen_) return;
  // Where the record that opened the sequence starts.
  out.writeInt32(sequenceStart_);
  entitySequenceOpen_ = false;
}

void KvDwgR12FileWriter::writeInsertFields(KvR12RecordWriter& out, const Record& r) {
  const std::string block = text(r, 2);
  out.writeInt16(block.empty() ? 0 : recordIndex(fmt::kBlockTable, block));
  const KvR12Point at = point(r, 10);
  entity_.entityElevation = at.z;
  out.writePoint2d(at);
  if (integer(r, 66)) {
    entity_.entityFlags |= fmt::kAttributesFollow;
    openSequence_ = "INSERT";
    entitySequenceOpen_ = true;
    sequenceStart_ = entityRecordStart_;
  }
  writeOptionalReal(out, r, 41, 0x01, 1.0);
  writeOptionalReal(out, r, 42, 0x02, 1.0);
  writeOptionalReal(out, r, 50, 0x04);
  writeOptionalReal(out, r, 43, 0x08, 1.0);
}

void KvDwgR12FileWriter::writeBlockReferenceEntity(KvR12RecordWriter& out, const Record& r) {
  writeInsertFields(out, r);
  writeOptionalNormal(out, r, 0x100);
}

void KvDwgR12FileWriter::writeMInsertEntity(KvR12RecordWriter& out, const Record& r) {
  writeInsertFields(out, r);
  // Both counts always: they tell a multiple insert from a plain reference.
  entity_.entityOpts |= 0x10 | 0x20;
  out.writeInt16(integer(r, 70, 1));
  out.writeInt16(integer(r, 71, 1));
  writeOptionalReal(out, r, 44, 0x40);
  writeOptionalReal(out, r, 45, 0x80);
  writeOptionalNormal(out, r, 0x100);
}

// --- polylines and vertices ---------------------------------------------------------------------

namespace {

void openPolyline(std::string& openSequence, bool& sequenceOpen, uint32_t& start,
                  uint32_t recordStart) {
  openSequence = "POLYLINE";
  sequenceOpen = true;
  start = recordStart;
}

}  // namespace

void KvDwgR12FileWriter::write2dPolylineEntity(KvR12RecordWriter& out, const Record& r) {
  openPolyline(openSequence_, entitySequenceOpen_, sequenceStart_, entityRecordStart_);
  entity_.entityElevation = point(r, 10).z;
  const int64_t flags = integer(r, 70);
  // The kind bits of the other classes would make a reader take it for one of them.
  if (flags != 0 && (flags & 0x58) == 0) {
    entity_.entityOpts |= 0x01;
    out.writeUInt8(flags);
  }
  writeOptionalReal(out, r, 40, 0x02);
  writeOptionalReal(out, r, 41, 0x04);
  writeOptionalNormal(out, r, 0x08);
  if (const int64_t fit = integer(r, 75)) {
    entity_.entityOpts |= 0x100;
    out.writeInt16(fit);
  }
}

void KvDwgR12FileWriter::write3dPolylineEntity(KvR12RecordWriter& out, const Record& r) {
  openPolyline(openSequence_, entitySequenceOpen_, sequenceStart_, entityRecordStart_);
  entity_.entityOpts |= 0x01;
  out.writeUInt8(integer(r, 70) | 0x08);
  if (const int64_t fit = integer(r, 75)) {
    entity_.entityOpts |= 0x100;
    out.writeInt16(fit);
  }
}

void KvDwgR12FileWriter::writePolyFaceMeshEntity(KvR12RecordWriter& out, const Record& r) {
  openPolyline(openSequence_, entitySequenceOpen_, sequenceStart_, entityRecordStart_);
  entity_.entityOpts |= 0x01;
  out.writeUInt8(integer(r, 70) | 0x40);
  for (const int code : {71, 72, 75}) {
    const int64_t value = integer(r, code);
    if (!value) continue;
    entity_.entityOpts |= uint16_t(code == 75 ? 0x100 : 0x10 << (code - 71));
    out.writeInt16(value);
  }
}

void KvDwgR12FileWriter::writePolygonMeshEntity(KvR12RecordWriter& out, const Record& r) {
  openPolyline(openSequence_, entitySequenceOpen_, sequenceStart_, entityRecordStart_);
  entity_.entityOpts |= 0x01;
  out.writeUInt8(integer(r, 70) | 0x10);
  for (const int code : {71, 72, 73, 74, 75}) {
    const int64_t value = integer(r, code);
    if (!value) continue;
    entity_.entityOpts |= uint16_t(0x10 << (code - 71));
    out.writeInt16(value);
  }
}

void KvDwgR12FileWriter::write2dVertexEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point at = point(r, 10);
  entity_.entityElevation = at.z;
  out.writePoint2d(at);
  // Widths are filed where they differ from the polyline's defaults, which a reader gives a
  // vertex without them: a width of 0 is kept when the group says so.
  for (const auto& [code, bit] : {std::pair{40, 0x01}, std::pair{41, 0x02}}) {
    if (!has(r, code)) continue;
    entity_.entityOpts |= uint16_t(bit);
    out.writeDouble(real(r, code));
  }
  writeOptionalReal(out, r, 42, 0x04);
  if (const int64_t flags = integer(r, 70) & 0xFF) {
    entity_.entityOpts |= 0x08;
    out.writeUInt8(flags);
  }
  writeOptionalReal(out, r, 50, 0x10);
}

void KvDwgR12FileWriter::writeMeshVertexEntity(KvR12RecordWriter& out, const Record& r) {
  const KvR12Point at = point(r, 10);
  entity_.entityElevation = at.z;
  out.writePoint2d(at);
  entity_.entityOpts |= 0x08;
  out.writeUInt8(integer(r, 70));
}

void KvDwgR12FileWriter::writeFaceRecordEntity(KvR12RecordWriter& out, const Record& r) {
  entity_.entityOpts |= kFaceRecordOption | 0x08;
  out.writeUInt8(kFaceRecordFlag);
  for (int i = 0; i < 4; ++i) {
    const int64_t index = integer(r, 71 + i);
    if (!index) continue;
    entity_.entityOpts |= uint16_t(0x20 << i);
    out.writeInt16(index);
  }
}

// --- dimensions ---------------------------------------------------------------------------------

namespace {

void writeOptionalPoint(KvR12RecordWriter& out, uint16_t& opts, const std::vector<R12Group>& r,
                        int code, uint16_t bit, bool withZ) {
  const KvR12Point p = point(r, code);
  if (withZ ? isOrigin(p) : (p.x == 0.0 && p.y == 0.0)) return;
  opts |= bit;
  if (withZ)
    out.writePoint3d(p);
  else
    out.writePoint2d(p);
}

}  // namespace

void KvDwgR12FileWriter::writeDimensionCommon(KvR12RecordWriter& out, const Record& r) {
  const std::string block = text(r, 2);
  out.writeInt16(block.empty() ? -1 : recordIndex(fmt::kBlockTable, block));
  out.writePoint3d(point(r, 10));
  const KvR12Point middle = point(r, 11);
  entity_.entityElevation = middle.z;
  out.writePoint2d(middle);
  writeOptionalPoint(out, entity_.entityOpts, r, 12, 0x0001, false);
  entity_.entityOpts |= 0x0002;
  out.writeUInt8(integer(r, 70));
  const std::string userText = text(r, 1);
  if (!userText.empty()) {
    entity_.entityOpts |= 0x0004;
    out.writeString(userText);
  }
}

void KvDwgR12FileWriter::writeDimensionTail(KvR12RecordWriter& out, const Record& r) {
  writeOptionalReal(out, r, 53, 0x0400);
  writeOptionalReal(out, r, 54, 0x1000);
  writeOptionalReal(out, r, 51, 0x2000);
  writeOptionalNormal(out, r, 0x4000);
  const std::string style = text(r, 3);
  if (!style.empty()) {
    entity_.entityOpts |= 0x8000;
    out.writeInt16(recordIndex(fmt::kDimStyleTable, style));
  }
}

void KvDwgR12FileWriter::writeAngularDimensionEntity(KvR12RecordWriter& out, const Record& r) {
  writeDimensionCommon(out, r);
  uint16_t& opts = entity_.entityOpts;
  writeOptionalPoint(out, opts, r, 13, 0x0008, true);
  writeOptionalPoint(out, opts, r, 14, 0x0010, true);
  writeOptionalPoint(out, opts, r, 15, 0x0020, true);
  if ((integer(r, 70) & 0x1F) == 2) writeOptionalPoint(out, opts, r, 16, 0x0040, false);
  writeDimensionTail(out, r);
}

void KvDwgR12FileWriter::writeLinearDimensionEntity(KvR12RecordWriter& out, const Record& r) {
  writeDimensionCommon(out, r);
  uint16_t& opts = entity_.entityOpts;
  writeOptionalPoint(out, opts, r, 13, 0x0008, true);
  writeOptionalPoint(out, opts, r, 14, 0x0010, true);
  if ((integer(r, 70) & 0x1F) == 0) writeOptionalReal(out, r, 50, 0x0100);
  writeOptionalReal(out, r, 52, 0x0200);
  writeDimensionTail(out, r);
}

void KvDwgR12FileWriter::writeOrdinateDimensionEntity(KvR12RecordWriter& out, const Record& r) {
  writeDimensionCommon(out, r);
  uint16_t& opts = entity_.entityOpts;
  writeOptionalPoint(out, opts, r, 13, 0x0008, true);
  writeOptionalPoint(out, opts, r, 14, 0x0010, true);
  writeDimensionTail(out, r);
}

void KvDwgR12FileWriter::writeRadialDimensionEntity(KvR12RecordWriter& out, const Record& r) {
  writeDimensionCommon(out, r);
  writeOptionalPoint(out, entity_.entityOpts, r, 15, 0x0020, true);
  writeOptionalReal(out, r, 40, 0x0080);
  writeDimensionTail(out, r);
}

// --- viewports ----------------------------------------------------------------------------------

void KvDwgR12FileWriter::writeViewportEntity(KvR12RecordWriter& out, const Record& r) {
  out.writePoint3d(point(r, 10));
  out.writeDouble(real(r, 40));
  out.writeDouble(real(r, 41));
  // The viewport's own number, as its Release 12 DXF form gives it, not a count of the records
  // written: the numbers stay those of the drawing, and the header names its current one alike.
  const int16_t number = int16_t(integer(r, 69));
  out.writeInt16(number);
  if (inBlock_) return;
  // Its VX record holds where this record starts.
  viewports_.push_back({number, integer(r, 68) != 0, entityRecordStart_});
  if (!currentViewportNumber_ && (!activeViewportHandle_ || handleOf(r) == activeViewportHandle_))
    currentViewportNumber_ = number;
}
