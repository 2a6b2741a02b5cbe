// The rows of the data link and the geographic position marker in the class x format x version
// round trip (KvDbRoundTripTable.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDataLink.h"
#include "KvDbDictionary.h"
#include "KvDbGeoPositionMarker.h"
#include "KvDbMText.h"
#include "KvDbRoundTripTable.h"
#include "KvDbSymbolTable.h"
#include "KvValue.h"

namespace kvdbdatalinkmarkerroundtriptabletest {

namespace {

std::string number(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

std::string point(const KvGePoint3d& p) {
  return "(" + number(p.x) + "," + number(p.y) + "," + number(p.z) + ")";
}

std::string text(const KvString& s) { return s.toAnsi(); }

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return {};
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

// --- DATALINK ---------------------------------------------------------------------------------

const KvChar kLinkName[] = u"Prices";

std::string valueText(const KvValue& v) {
  std::string out = std::to_string(v.dataType()) + ":";
  KvString s;
  int32_t n = 0;
  if (v.fetchString(s)) return out + text(s);
  if (v.fetchLong(n)) return out + std::to_string(n);
  if (v.dataType() == KvValue::dtDouble) return out + number(v.doubleValue());
  if (v.dataType() == KvValue::dtObjectId) return out + text(v.objectIdValue().handleText());
  return out;
}

KvDbRoundTripRow dataLinkRow() {
  KvDbRoundTripRow row;
  row.record = "DATALINK";
  row.make = [](KvDbDatabase* drawing) {
    const auto link = KvDbDataLink::createInstance();
    link->setDataAdapterId(KvString(u"AcExcel"));
    link->setDescription(KvString(u"unit prices"));
    link->setToolTip(KvString(u"from the price sheet"));
    link->setConnectionString(KvString(u"prices.xlsx!Sheet1!A1:C9"));
    link->setOption(0x11);
    link->setUpdateOption(0x100001);
    link->setPathOption(2);
    link->setLastUpdateTime({2024, 11, 30, 23, 59, 58, 999});
    KvValue label;
    label.assignString(KvString(u"Sheet1"));
    link->setCustomData(KvString(u"sheet"), label);
    KvValue rows;
    rows.assignLong(9);
    link->setCustomData(KvString(u"rows"), rows);
    link->setCustomData(KvString(u"scale"), KvValue(0.25));
    const KvDbObjectId id =
        drawing->dataLinkDictionary(KvDb::openForWriting)->store(KvString(kLinkName), link.get());
    openAs<KvDbDataLink>(id, KvDb::openForWriting)->addDependent(drawing->modelSpaceBlockId());
  };
  row.find = [](KvDbDatabase* drawing) {
    const auto links = drawing->dataLinkDictionary(KvDb::openForReading);
    if (!links) return KvDbObjectId();
    const KvDbObjectId id = links->idFor(KvString(kLinkName));
    return openAs<KvDbDataLink>(id) ? id : KvDbObjectId();
  };
  row.fields = [](KvDbObjectId id) {
    const auto link = openAs<KvDbDataLink>(id);
    std::string out = text(link->name()) + "|" + text(link->dataAdapterId()) + "|" +
                      text(link->description()) + "|" + text(link->toolTip()) + "|" +
                      text(link->connectionString()) + "|" + std::to_string(link->option()) +
                      "|" + std::to_string(link->updateOption()) + "|" +
                      std::to_string(link->updateDirection()) + "|" +
                      std::to_string(link->lastUpdateStatus()) + "|" +
                      text(link->updateStatusText()) + "|" + std::to_string(link->pathOption()) +
                      "|";
    for (int16_t t : link->lastUpdateTime()) out += std::to_string(t) + ",";
    out += "|deps:";
    for (const KvDbObjectId& d : link->dependentIds()) out += text(d.handleText()) + ",";
    out += "|data:";
    for (int32_t i = 0; i < link->customDataCount(); ++i)
      out += text(link->customDataAt(i).key) + "=" + valueText(link->customDataAt(i).value) + ";";
    return out;
  };
  // Release 13 and 14 keep links in DWG only (with round-trip data, on by default).
  row.oldestDwg = KvDb::kDwgAC1014;
  row.oldestDxf = KvDb::kDwgAC1015;
  return row;
}

// --- POSITIONMARKER ---------------------------------------------------------------------------

KvDbObjectId firstMarker(KvDbDatabase* drawing) {
  const auto block = openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId());
  for (auto it = block->newEntityIterator(); !it->done(); it->step())
    if (KvDbGeoPositionMarker::query(it->objectId().openOrThrow().get())) return it->objectId();
  return KvDbObjectId();
}

KvDbRoundTripRow markerRow() {
  KvDbRoundTripRow row;
  row.record = "POSITIONMARKER";
  row.make = [](KvDbDatabase* drawing) {
    const auto marker = KvDbGeoPositionMarker::createInstance();
    marker->setPosition(KvGePoint3d(100, 200, 0));
    marker->setRadius(3.0);
    marker->setLandingGap(0.75);
    marker->setNotes(KvString(u"Bench mark 7"));
    marker->setEnableFrameText(true);
    marker->setTextAlignmentType(KvDbGeoPositionMarker::kCenterAlignment);
    const auto note = KvDbMText::createInstance();
    note->putContents(KvString(u"Bench mark 7"));
    note->putLocation(KvGePoint3d(110, 210, 0));
    note->putTextHeight(2.5);
    note->putWidth(20.0);
    // The note's attachment is filed as the marker's alignment plus one.
    note->putAttachment(KvDbGeoPositionMarker::kCenterAlignment + 1);
    marker->setMText(note.get());
    openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId(), KvDb::openForWriting)
        ->addEntity(marker.get());
  };
  row.find = firstMarker;
  row.fields = [](KvDbObjectId id) {
    const auto marker = openAs<KvDbGeoPositionMarker>(id);
    std::string out = point(marker->position()) + "|" + number(marker->radius()) + "|" +
                      number(marker->landingGap()) + "|" + text(marker->notes()) + "|" +
                      std::to_string(marker->enableFrameText()) + "|" +
                      std::to_string(marker->textAlignmentType()) + "|";
    const auto note = marker->mtext();
    if (!note) return out + "no note";
    return out + text(note->fetchContents()) + "|" + point(note->fetchLocation()) + "|" +
           number(note->fetchTextHeight()) + "|" + number(note->fetchWidth()) + "|" +
           std::to_string(note->fetchAttachment());
  };
  // Release 12 has no marker: its pieces are written in its place.
  row.oldestDwg = KvDb::kDwgAC1014;
  row.oldestDxf = KvDb::kDwgAC1012;
  return row;
}

}  // namespace

TEST_F(KvDbRoundTripTableTest, DataLinkAndPositionMarkerRoundTrip) {
  runRoundTripTable({dataLinkRow(), markerRow()});
}

}  // namespace kvdbdatalinkmarkerroundtriptabletest
