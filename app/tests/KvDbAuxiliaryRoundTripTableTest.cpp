// The rows of the geographic data, the data table and the section and detail view styles in the
// class x format x version round trip (KvDbRoundTripTable.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "KvDbBlockTableRecord.h"
#include "KvDbDataTable.h"
#include "KvDbDictionary.h"
#include "KvDbGeoData.h"
#include "KvDbModelDocViewStyle.h"
#include "KvDbRoundTripTable.h"

namespace kvdbauxiliaryroundtriptabletest {

namespace {

// Nine decimals: angles filed in degrees come back within rounding of the radians.
std::string number(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9f", v);
  std::string s = text;
  return s == "-0.000000000" ? "0.000000000" : s;
}

std::string text(const KvString& s) { return s.toAnsi(); }

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return {};
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

KvDbObjectId entryOf(KvDbObjectId dictionaryId, const KvChar* key, KvRxClass* c) {
  const auto dictionary = openAs<KvDbDictionary>(dictionaryId);
  if (!dictionary) return {};
  const KvDbObjectId id = dictionary->idFor(KvString(key));
  if (id.isNull() || !id.objectClass() || !id.objectClass()->derivesFrom(c)) return {};
  return id;
}

// --- GEODATA --------------------------------------------------------------------------------

KvString definitionOf(int length) {
  KvString s;
  for (int i = 0; i < length; ++i)
    s += KvChar(u'A' + i % 26);
  return s;
}

KvDbRoundTripRow geoDataRow() {
  KvDbRoundTripRow row;
  row.record = "GEODATA";
  row.make = [](KvDbDatabase* drawing) {
    const auto block =
        openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId(), KvDb::openForWriting);
    block->ensureExtensionDictionary();
    const auto extension =
        openAs<KvDbDictionary>(block->extensionDictionaryId(), KvDb::openForWriting);
    const auto geo = KvDbGeoData::createInstance();
    extension->store(KvString(kvdbGeoDataKey), geo.get());
    geo->setBlockTableRecordId(drawing->modelSpaceBlockId());
    geo->putCoordinateType(2);
    geo->setDesignPoint(KvGePoint3d(10, 20, 0));
    geo->putReferencePoint(KvGePoint3d(8.5, 47.25, 400));
    // Version 1 keeps one unit and one scale for both directions.
    geo->setHorizontalUnits(2, 0.3048);
    geo->setVerticalUnits(2, 0.3048);
    // West: version 1 files an angle, which must keep the side.
    EXPECT_EQ(geo->putNorthDirection(KvGeVector2d(-3, 0)), eOk);
    geo->setScaleEstimation(2, 1.5, true, 12.5, 6378000);
    geo->setCoordinateSystem(definitionOf(501));
    geo->setTags(KvString(u"rss"), KvString(u"from"), KvString(u"to"), KvString(u"cover"));
    KvArray<KvGePoint2d> source, destination;
    for (int i = 0; i < 3; ++i) {
      source.pushBack(KvGePoint2d(i, i * i));
      destination.pushBack(KvGePoint2d(100 + i, 200 - i));
    }
    KvDbGeoMeshFace face;
    face.index[0] = 0;
    face.index[1] = 1;
    face.index[2] = 2;
    KvArray<KvDbGeoMeshFace> faces;
    faces.pushBack(face);
    EXPECT_EQ(geo->setMesh(source, destination, faces), eOk);
  };
  row.find = [](KvDbDatabase* drawing) {
    KvDbObjectId id;
    kvdbGetGeoDataId(drawing, id);
    return id;
  };
  row.fields = [](KvDbObjectId id) {
    const auto g = openAs<KvDbGeoData>(id);
    if (!g) return std::string("not GEODATA");
    std::string out = std::to_string(g->coordinateType()) + "|";
    for (const KvGePoint3d& p : {g->designPoint(), g->referencePoint()})
      out += number(p.x) + "," + number(p.y) + "," + number(p.z) + "|";
    out += number(g->horizontalUnitScale()) + " " + std::to_string(g->horizontalUnits()) + " " +
           number(g->verticalUnitScale()) + " " + std::to_string(g->verticalUnits()) + "|";
    out += number(g->upDirection().z) + " north " + number(g->northDirection().x) + "," +
           number(g->northDirection().y) + "|";
    out += std::to_string(g->scaleEstimationMethod()) + " " + number(g->userScaleFactor()) + " " +
           std::to_string(g->seaLevelCorrection()) + " " + number(g->seaLevelElevation()) + " " +
           number(g->coordinateProjectionRadius()) + "|";
    out += text(g->coordinateSystem()) + "|" + text(g->geoRssTag()) + "|" +
           text(g->observationFromTag()) + "|" + text(g->observationToTag()) + "|" +
           text(g->observationCoverageTag()) + "|";
    const auto source = g->sourceMeshPoints();
    const auto destination = g->destinationMeshPoints();
    for (int i = 0; i < source.length(); ++i)
      out += number(source[i].x) + "," + number(source[i].y) + ">" + number(destination[i].x) +
             "," + number(destination[i].y) + " ";
    for (const KvDbGeoMeshFace& f : g->meshFaces())
      out += "[" + std::to_string(f.index[0]) + std::to_string(f.index[1]) +
             std::to_string(f.index[2]) + "]";
    return out + "|" + text(g->blockTableRecordId().handleText());
  };
  // Files up to AC1021 hold object version 1, whose layout the independent reader only warns of.
  row.readerWarnings = {"GEODATA version 1 found, perhaps loaded data is incorrect"};
  return row;
}

// --- view styles ----------------------------------------------------------------------------

std::string idText(KvDbObjectId id) { return text(id.handleText()); }

std::string baseFields(const KvDbModelDocViewStyle& s) {
  return text(s.description()) + "|" + std::to_string(s.isModifiedFlag()) + "|" +
         text(s.displayName()) + "|" + std::to_string(s.flags()) + "|";
}

KvDbRoundTripRow sectionRow() {
  KvDbRoundTripRow row;
  row.record = "ACDBSECTIONVIEWSTYLE";
  row.make = [](KvDbDatabase* drawing) {
    const auto style = KvDbSectionViewStyle::createInstance();
    style->postToDatabase(drawing, KvString(u"Cut A"));
    style->setDescription(KvString(u"cut faces"));
    // Distinct display names and flags travel through older files in a round-trip record,
    // which each save makes anew (ViewStyleDisplayNameTravelsThroughOlderFiles).
    style->setDisplayName(KvString(u"Cut A"));
    KvDbSectionViewStyle::Settings s;
    s.viewStyleFlags = 102;
    s.identifierTextStyleId = drawing->fetchTEXTSTYLE();
    s.planeLinetypeId = drawing->continuousLinetypeId();
    s.identifierHeight = 5.5;
    s.excludedCharacters = u"I, O";
    s.labelText = kvdbMetricSectionLabel;
    s.hatchPattern = u"ANSI37";
    s.hatchValue = 7;
    s.hatchFlag2 = true;
    s.identifierPlacement = 2;
    s.lineOvershoot = 2.5;
    s.hatchAngles = {0.0, 1.570796, -0.261799};
    style->setSettings(s);
  };
  row.find = [](KvDbDatabase* drawing) {
    return entryOf(drawing->sectionViewStyleDictionaryId(false), u"Cut A",
                   KvDbSectionViewStyle::staticClass());
  };
  row.fields = [](KvDbObjectId id) {
    const auto style = openAs<KvDbSectionViewStyle>(id);
    const auto s = style->settings();
    std::string out = baseFields(*style);
    out += std::to_string(s.viewStyleFlags) + " " + idText(s.identifierTextStyleId) + " " +
           number(s.identifierHeight) + " " + idText(s.startSymbolId) + " " + number(s.symbolSize) +
           " " + text(s.excludedCharacters) + " " + number(s.symbolExtension) + " " +
           idText(s.planeLinetypeId) + " " + std::to_string(s.planeLineweight) + " " +
           std::to_string(s.bendLineweight) + " " + number(s.bendLineLength) + " " +
           number(s.endLineLength) + " " + number(s.labelHeight) + " " +
           std::to_string(s.labelPlacement) + " " + number(s.labelOffset) + " " +
           std::to_string(s.labelAlignment) + " " + text(s.labelText) + " " + text(s.hatchPattern) +
           " " + number(s.hatchScale) + " " + std::to_string(s.hatchValue) +
           std::to_string(s.hatchFlag1) + std::to_string(s.hatchFlag2) + " " +
           std::to_string(s.identifierPlacement) + " " + number(s.identifierOffset) + " " +
           std::to_string(s.symbolPlacement) + " " + number(s.lineOvershoot) + " " +
           std::to_string(s.hatchBackgroundColor.packedColor());
    for (double a : s.hatchAngles)
      out += " " + number(a);
    return out;
  };
  // Release 13 and 14 DXF get a proxy in its place.
  row.oldestDxf = KvDb::kDwgAC1015;
  row.proxiedWhenOlder = true;
  return row;
}

KvDbRoundTripRow detailRow() {
  KvDbRoundTripRow row;
  row.record = "ACDBDETAILVIEWSTYLE";
  row.make = [](KvDbDatabase* drawing) {
    const auto style = KvDbDetailViewStyle::createInstance();
    style->postToDatabase(drawing, KvString(u"Detail B"));
    style->setDescription(KvString(u"close up"));
    style->setDisplayName(KvString(u"Detail B"));
    KvDbDetailViewStyle::Settings s;
    s.identifierTextStyleId = drawing->fetchTEXTSTYLE();
    s.symbolText = u"B";
    s.identifierPlacement = 1;
    s.boundaryLinetypeId = drawing->continuousLinetypeId();
    s.boundaryLineweight = 35;
    s.labelText = kvdbImperialDetailLabel;
    s.connectionLineweight = 18;
    s.borderFlag = 1;
    style->setSettings(s);
  };
  row.find = [](KvDbDatabase* drawing) {
    return entryOf(drawing->detailViewStyleDictionaryId(false), u"Detail B",
                   KvDbDetailViewStyle::staticClass());
  };
  row.fields = [](KvDbObjectId id) {
    const auto style = openAs<KvDbDetailViewStyle>(id);
    const auto s = style->settings();
    return baseFields(*style) + std::to_string(s.viewStyleFlags) + " " +
           idText(s.identifierTextStyleId) + " " + number(s.identifierHeight) + " " +
           text(s.symbolText) + " " + number(s.symbolExtension) + " " +
           std::to_string(s.identifierPlacement) + " " + number(s.symbolSize) + " " +
           idText(s.boundaryLinetypeId) + " " + std::to_string(s.boundaryLineweight) + " " +
           number(s.labelHeight) + " " + std::to_string(s.labelPlacement) + " " +
           number(s.labelOffset) + " " + text(s.labelText) + " " +
           std::to_string(s.connectionLineweight) + " " + std::to_string(s.borderLineweight) + " " +
           std::to_string(s.borderFlag);
  };
  row.oldestDxf = KvDb::kDwgAC1015;
  row.proxiedWhenOlder = true;
  return row;
}

// --- DATATABLE ------------------------------------------------------------------------------

KvDbRoundTripRow dataTableRow() {
  KvDbRoundTripRow row;
  row.record = "DATATABLE";
  row.make = [](KvDbDatabase* drawing) {
    const auto table = KvDbDataTable::createInstance();
    openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId(), KvDb::openForWriting)
        ->store(KvString(u"PARTS"), table.get());
    table->setTableName(KvString(u"Parts list"));
    const int types[] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 0};
    for (int type : types)
      table->appendColumn(type,
                          KvString(u"c") + KvString(std::u16string(1, char16_t(u'0' + type))));
    for (int r = 0; r < 2; ++r) {
      KvArray<KvDbDataCellPtr> cells;
      for (int type : types) {
        const auto cell = KvDbDataCell::createObject();
        switch (type) {
          case 1:
            cell->setInteger(7 + r);
            break;
          case 2:
            cell->setReal(0.25 * (r + 1));
            break;
          case 3:
            cell->setText(r ? KvString(u"second") : KvString(u"first"));
            break;
          case 4:
            cell->setPoint(KvGePoint3d(r, 2, 3));
            break;
          case 5:
            cell->setObjectId(drawing->fetchCLAYER());
            break;
          case 8:
            cell->setHardPointerId(drawing->continuousLinetypeId());
            break;
          case 9:
            cell->setSoftPointerId(drawing->fetchTEXTSTYLE());
            break;
          case 10:
            cell->setBool(r == 1);
            break;
          case 11:
            cell->setVector(KvGeVector3d(0, r, 1));
            break;
          default:
            break;
        }
        cells.pushBack(cell);
      }
      table->appendRow(cells);
    }
  };
  row.find = [](KvDbDatabase* drawing) {
    return entryOf(drawing->namedObjectsDictionaryId(), u"PARTS", KvDbDataTable::staticClass());
  };
  row.fields = [](KvDbObjectId id) {
    const auto t = openAs<KvDbDataTable>(id);
    std::string out = text(t->tableName()) + "|" + std::to_string(t->flags()) + "|" +
                      std::to_string(t->numRows()) + "|";
    for (int c = 0; c < t->numColumns(); ++c) {
      const int type = t->columnTypeAt(c);
      out += text(t->columnNameAt(c)) + ":" + std::to_string(type) + "=";
      for (int r = 0; r < t->numRows(); ++r) {
        const auto cell = t->cellAt(r, c);
        switch (type) {
          case 1:
            out += std::to_string(cell->integer());
            break;
          case 2:
            out += number(cell->real());
            break;
          case 3:
            out += text(cell->text());
            break;
          case 4:
            out += number(cell->point().x) + number(cell->point().y);
            break;
          case 5:
          case 8:
          case 9:
            out += idText(cell->objectId());
            break;
          case 10:
            out += std::to_string(cell->boolValue());
            break;
          case 11:
            out += number(cell->vector().y) + number(cell->vector().z);
            break;
          default:
            out += std::to_string(cell->cellType());
            break;
        }
        out += ",";
      }
    }
    return out;
  };
  // ASCII DXF up to Release 14 drops the table; binary DXF and DWG keep it.
  row.oldestDxf = KvDb::kDwgAC1015;
  row.oldestBinaryDxf = KvDb::kDwgAC1012;
  return row;
}

}  // namespace

TEST_F(KvDbRoundTripTableTest, AuxiliaryObjectsRoundTrip) {
  runRoundTripTable({geoDataRow(), sectionRow(), detailRow(), dataTableRow()});
}

TEST_F(KvDbRoundTripTableTest, ViewStyleDisplayNameTravelsThroughOlderFiles) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  {
    const auto style = KvDbSectionViewStyle::createInstance();
    style->postToDatabase(drawing.get(), KvString(u"Key"));
    style->setDisplayName(KvString(u"Shown"));
    style->setFlags(5);
  }
  for (const auto& [fileType, version] :
       {std::pair{0, KvDb::kDwgAC1027}, std::pair{1, KvDb::kDwgAC1018},
        std::pair{0, KvDb::kDwgAC1014}}) {
    SCOPED_TRACE(std::to_string(fileType) + " " + std::to_string(int(version)));
    const KvSmartPtr<KvDbDatabase> read =
        loadDrawing(saveDrawing(drawing.get(), fileType, version).get());
    ASSERT_TRUE(read);
    const auto style = openAs<KvDbSectionViewStyle>(entryOf(
        read->sectionViewStyleDictionaryId(false), u"Key", KvDbSectionViewStyle::staticClass()));
    ASSERT_TRUE(style);
    EXPECT_EQ(text(style->displayName()), "Shown");
    EXPECT_EQ(style->flags(), 5);
    // The record has done its work and is gone.
    EXPECT_TRUE(style->extensionDictionaryId().isNull() ||
                style->extensionDictionaryId().objectErased());
  }
}

TEST_F(KvDbRoundTripTableTest, ViewStyleDefaultsFollowMeasurement) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const KvDbObjectId id =
      KvDbSectionViewStyle::createInstance()->postToDatabase(drawing.get(), KvString(u"Draft"));
  {
    const auto imperial = openAs<KvDbSectionViewStyle>(id, KvDb::openForWriting);
    imperial->setDatabaseDefaults();
    // Without a "PHANTOM2" linetype the plane line is Continuous.
    EXPECT_EQ(imperial->settings().planeLinetypeId, drawing->continuousLinetypeId());
    EXPECT_FALSE(imperial->settings().planeLinetypeId.isNull());
    EXPECT_EQ(imperial->settings().viewStyleFlags, 76);
    EXPECT_EQ(text(imperial->name()), "Imperial24");
    EXPECT_EQ(imperial->settings().hatchAngles.length(), 6);
    EXPECT_FALSE(imperial->settings().labelTextStyleId.isNull());
  }
  drawing->assignMEASUREMENT(1);
  const auto metric = openAs<KvDbSectionViewStyle>(id, KvDb::openForWriting);
  metric->setDatabaseDefaults();
  EXPECT_EQ(metric->settings().viewStyleFlags, 102);
  EXPECT_EQ(text(metric->settings().labelText), text(KvString(kvdbMetricSectionLabel)));
  EXPECT_EQ(text(metric->name()), "Metric50");
}

}  // namespace kvdbauxiliaryroundtriptabletest
