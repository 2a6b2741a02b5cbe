// The rows of the block reference's clip filter, the OLE frame, the LISP application data and the
// VBA project in the class x format x version round trip (KvDbRoundTripTable.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbLine.h"
#include "KvDbOleFrame.h"
#include "KvDbRoundTripTable.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSymbolTable.h"
#include "KvDbVbaProject.h"
#include "KvVLObject.h"

namespace kvdbclipandoleroundtriptabletest {

namespace {

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

std::string pointText(const KvGePoint3d& p) {
  return "(" + number(p.x) + "," + number(p.y) + "," + number(p.z) + ")";
}

std::string matrixText(const KvGeMatrix3d& m) {
  std::string out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out += number(m.entry[r][c]) + " ";
  return out;
}

std::string bytesText(const KvBinaryData& data) {
  std::string out;
  char hex[4];
  for (uint8_t b : data) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

KvBinaryData pattern(int32_t n, int32_t seed) {
  KvBinaryData data;
  for (int32_t i = 0; i < n; ++i)
    data.pushBack(uint8_t(i * seed + 3));
  return data;
}

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return {};
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

template <class T>
KvDbObjectId firstOf(KvDbDatabase* drawing) {
  KvDbObjectId first;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (first.isNull() && !id.objectErased() && KvSmartPtr<T>::queryFrom(id.openOrThrow().get()))
      first = id;
  });
  return first;
}

// The entry under the key of the named objects dictionary; null when there is none.
KvDbObjectId namedEntry(KvDbDatabase* drawing, const KvChar* key) {
  const auto named = openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId());
  return named && named->hasKey(KvString(key)) ? named->idFor(KvString(key)) : KvDbObjectId();
}

KvDbObjectId storeNamed(KvDbDatabase* drawing, const KvChar* key, KvDbObject* object) {
  return openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId(), KvDb::openForWriting)
      ->store(KvString(key), object);
}

KvSmartPtr<KvDbBlockTableRecord> modelSpace(KvDbDatabase* drawing) {
  return openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId(), KvDb::openForWriting);
}

// An insert of a block of two lines, clipped to a rectangle with a front plane.
KvDbRoundTripRow spatialFilterRow() {
  KvDbRoundTripRow row;
  row.record = "SPATIAL_FILTER";
  row.make = [](KvDbDatabase* drawing) {
    const KvSmartPtr<KvDbBlockTableRecord> cell = KvDbBlockTableRecord::createInstance();
    cell->putName(KvString(u"CELL"));
    const KvDbObjectId block =
        openAs<KvDbSymbolTable>(drawing->blockTableId(), KvDb::openForWriting)
            ->addRecord(cell.get());
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(10, 10, 0));
    openAs<KvDbBlockTableRecord>(block, KvDb::openForWriting)->addEntity(line.get());
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    modelSpace(drawing)->addEntity(insert.get());
    insert->putBlockRecordId(block);
    insert->putPosition(KvGePoint3d(100, 0, 0));
    insert->ensureExtensionDictionary();
    const auto extensions =
        openAs<KvDbDictionary>(insert->extensionDictionaryId(), KvDb::openForWriting);
    const KvSmartPtr<KvDbDictionary> filters =
        KvDbDictionary::cast(KvDbDictionary::staticClass()->newInstance().get());
    extensions->store(KvString(u"ACAD_FILTER"), filters.get());
    const KvSmartPtr<KvDbSpatialFilter> filter = KvDbSpatialFilter::createInstance();
    filters->store(KvString(u"SPATIAL"), filter.get());
    KvArray<KvGePoint2d> points;
    points.pushBack(KvGePoint2d(2, 3));
    points.pushBack(KvGePoint2d(6, 7));
    const double front = 4.0;
    filter->putDefinition(points, KvGeVector3d(0, 0, 1), KvGePoint3d(0, 0, 0), &front, nullptr,
                          true);
    filter->putTransforms(KvGeMatrix3d::translationMatrix({-100, 0, 0}),
                          KvGeMatrix3d::translationMatrix({0, 0, -1.5}));
  };
  row.find = [](KvDbDatabase* drawing) {
    const KvDbObjectId insertId = firstOf<KvDbBlockReference>(drawing);
    const auto insert = openAs<KvDbBlockReference>(insertId);
    if (!insert) return KvDbObjectId();
    const auto extensions = openAs<KvDbDictionary>(insert->extensionDictionaryId());
    if (!extensions || !extensions->hasKey(KvString(u"ACAD_FILTER"))) return KvDbObjectId();
    const auto filters = openAs<KvDbDictionary>(extensions->idFor(KvString(u"ACAD_FILTER")));
    return filters && filters->hasKey(KvString(u"SPATIAL")) ? filters->idFor(KvString(u"SPATIAL"))
                                                           : KvDbObjectId();
  };
  row.fields = [](KvDbObjectId id) {
    const auto f = openAs<KvDbSpatialFilter>(id);
    KvArray<KvGePoint2d> points;
    KvGeVector3d normal;
    double elevation = 0, front = 0, back = 0;
    bool enabled = false;
    f->definition(points, normal, elevation, front, back, enabled);
    std::string out;
    for (const KvGePoint2d& p : points)
      out += "(" + number(p.x) + "," + number(p.y) + ")";
    return out + "|" + number(normal.x) + "," + number(normal.y) + "," + number(normal.z) + "|" +
           number(elevation) + "|" + number(front) + "|" + number(back) + "|" +
           std::to_string(enabled) + "|" + std::to_string(f->isInverted()) + "|" +
           matrixText(f->clipSpaceTransform()) + "|" + matrixText(f->inverseBlockTransform());
  };
  return row;
}

// The plot quality stays 1, what files before 2000 read, so that every version agrees. The
// user type name and the object type are the OLE item's own, which DWG files do not carry
// outside the item: they stay empty here (the DXF tests of the frame keep them).
KvDbRoundTripRow oleFrameRow() {
  KvDbRoundTripRow row;
  row.record = "OLE2FRAME";
  row.make = [](KvDbDatabase* drawing) {
    const KvSmartPtr<KvDbOle2Frame> frame = KvDbOle2Frame::createInstance();
    modelSpace(drawing)->addEntity(frame.get());
    frame->setPosition({KvGePoint3d(1, 12, 0), KvGePoint3d(21, 12, 0), KvGePoint3d(1, 2, 0),
                        KvGePoint3d(21, 2, 0)});
    frame->setOleVersion(2);
    frame->setPlotQuality(1);
    frame->setItemData(pattern(150, 7));
    frame->setItemId(3);
  };
  row.find = [](KvDbDatabase* drawing) { return firstOf<KvDbOle2Frame>(drawing); };
  row.fields = [](KvDbObjectId id) {
    const auto f = openAs<KvDbOle2Frame>(id);
    const KvDbOle2Frame::Position p = f->position();
    return pointText(p.upperLeft) + pointText(p.upperRight) + pointText(p.lowerLeft) +
           pointText(p.lowerRight) + "|" + std::to_string(f->oleVersion()) + "|" +
           f->userTypeName().toAnsi() + "|" + std::to_string(f->objectType()) + "|" +
           std::to_string(f->plotQuality()) + "|" + std::to_string(f->itemId()) + "|" +
           bytesText(f->itemData());
  };
  row.oldestDxf = KvDb::kDwgAC1012;
  return row;
}

KvDbRoundTripRow vlObjectRow() {
  KvDbRoundTripRow row;
  row.record = "VLO-VL";
  row.make = [](KvDbDatabase* drawing) {
    const KvSmartPtr<KvVLObject> vl = KvVLObject::createInstance();
    storeNamed(drawing, u"VL-DATA", vl.get());
    vl->setText(KvAnsiString("(defun c:hello () (princ))"));
    KvArray<KvVLObject::Value> values;
    values.pushBack(KvVLObject::Value::ofReal(2.5));
    values.pushBack(KvVLObject::Value::ofId(drawing->modelSpaceBlockId()));
    vl->setValues(values);
  };
  row.find = [](KvDbDatabase* drawing) { return namedEntry(drawing, u"VL-DATA"); };
  row.fields = [](KvDbObjectId id) {
    const auto vl = openAs<KvVLObject>(id);
    std::string out = std::string(vl->text().c_str()) + "|";
    for (const KvVLObject::Value& v : vl->values())
      out += std::to_string(int(v.kind)) + ":" + number(v.real) + ":" +
             v.id.handleText().toAnsi() + " ";
    return out;
  };
  return row;
}

// The drawing's project, under "VBAProject" in "ACAD_VBA": DXF holds it from 2000 on, DWG in
// every version (from 2004 in a section of its own).
KvDbRoundTripRow vbaProjectRow() {
  KvDbRoundTripRow row;
  row.record = "VBA_PROJECT";
  row.make = [](KvDbDatabase* drawing) {
    const KvSmartPtr<KvDbDictionary> vba = KvDbDictionary::createInstance();
    storeNamed(drawing, u"ACAD_VBA", vba.get());
    const KvSmartPtr<KvDbVbaProject> project = KvDbVbaProject::createInstance();
    vba->store(KvString(u"VBAProject"), project.get());
    project->setProjectData(pattern(1000, 11));
  };
  row.find = [](KvDbDatabase* drawing) {
    const auto vba = openAs<KvDbDictionary>(namedEntry(drawing, u"ACAD_VBA"));
    return vba && vba->hasKey(KvString(u"VBAProject")) ? vba->idFor(KvString(u"VBAProject"))
                                                       : KvDbObjectId();
  };
  row.fields = [](KvDbObjectId id) {
    KvBinaryData data;
    openAs<KvDbVbaProject>(id)->projectData(data);
    return bytesText(data);
  };
  row.oldestDxf = KvDb::kDwgAC1015;
  return row;
}

}  // namespace

TEST_F(KvDbRoundTripTableTest, ClipFiltersOleFramesAndApplicationDataRoundTrip) {
  runRoundTripTable({spatialFilterRow(), oleFrameRow(), vlObjectRow(), vbaProjectRow()});
}

}  // namespace kvdbclipandoleroundtriptabletest
