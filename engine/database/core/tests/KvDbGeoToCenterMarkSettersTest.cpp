// The setters of the later general header variables: geographic, lighting, camera, export, frame
// and hatch variables, then the analysis, section, external-reference and centre-mark ones and the
// current multileader style.
#include <functional>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbHeaderSetterFixture.h"

namespace kvdbgeotocentermarksetterstest {

namespace {

std::vector<SetterCase> rangeCases() {
  return {
      SETTER_ACCEPTS(LATITUDE, 90.00000000005),
      SETTER_ACCEPTS(LATITUDE, -90.00000000005),
      SETTER_REFUSES(LATITUDE, 90.0000000002, "Requires a real between -90 and 90."),
      SETTER_REFUSES(LATITUDE, -90.0000000002, "Requires a real between -90 and 90."),
      SETTER_REFUSES(LATITUDE, kNaN, "Requires a real between -90 and 90."),
      SETTER_ACCEPTS(LONGITUDE, 180.00000000005),
      SETTER_REFUSES(LONGITUDE, 180.0000000002, "Requires a real between -180 and 180."),
      SETTER_REFUSES(LONGITUDE, -180.0000000002, "Requires a real between -180 and 180."),
      SETTER_REFUSES(LONGITUDE, -kInf, "Requires a real between -180 and 180."),
      SETTER_ACCEPTS(NORTHDIRECTION, -1234.5),
      SETTER_REFUSES(NORTHDIRECTION, kNaN, cannot("NORTHDIRECTION")),
      SETTER_REFUSES(NORTHDIRECTION, kInf, cannot("NORTHDIRECTION")),
      SETTER_ACCEPTS(TIMEZONE, -12000),
      SETTER_ACCEPTS(TIMEZONE, 13000),
      SETTER_REFUSES(TIMEZONE, 13001, between(-12000, 13000)),
      SETTER_REFUSES(TIMEZONE, -12001, between(-12000, 13000)),
      SETTER_ACCEPTS(LIGHTGLYPHDISPLAY, 0),
      SETTER_REFUSES(LIGHTGLYPHDISPLAY, 2, either(0, 1)),
      SETTER_REFUSES(TILEMODELIGHTSYNCH, -1, either(0, 1)),
      SETTER_ACCEPTS(INTERFERECOLOR, KvCmColor(KvCmEntityColor::kByBlock)),
      SETTER_ACCEPTS(CSHADOW, 3),
      SETTER_REFUSES(CSHADOW, 4, between(0, 3)),
      SETTER_REFUSES(CSHADOW, -1, between(0, 3)),
      SETTER_ACCEPTS(SHADOWPLANELOCATION, -5.5),
      SETTER_REFUSES(SHADOWPLANELOCATION, kNaN, cannot("SHADOWPLANELOCATION")),
      SETTER_ACCEPTS(CAMERADISPLAY, 1),
      SETTER_REFUSES(CAMERADISPLAY, 2, either(0, 1)),
      SETTER_ACCEPTS(LENSLENGTH, 1e-9),
      SETTER_REFUSES(LENSLENGTH, 0.0, cannot("LENSLENGTH")),
      SETTER_REFUSES(LENSLENGTH, -35.0, cannot("LENSLENGTH")),
      SETTER_REFUSES(LENSLENGTH, kNaN, cannot("LENSLENGTH")),
      SETTER_REFUSES(LENSLENGTH, kInf, cannot("LENSLENGTH")),
      SETTER_ACCEPTS(CAMERAHEIGHT, -3.0),
      SETTER_ACCEPTS(STEPSPERSEC, 1.0),
      SETTER_ACCEPTS(STEPSPERSEC, 30.0),
      SETTER_REFUSES(STEPSPERSEC, 0.9999, "Requires a real between 1 and 30."),
      SETTER_REFUSES(STEPSPERSEC, 30.0001, "Requires a real between 1 and 30."),
      SETTER_REFUSES(STEPSPERSEC, kNaN, "Requires a real between 1 and 30."),
      SETTER_ACCEPTS(STEPSIZE, 1e-06),
      SETTER_ACCEPTS(STEPSIZE, 1000000.0),
      SETTER_REFUSES(STEPSIZE, 0.0, "Requires a real between 1e-06 and 1e+06."),
      SETTER_REFUSES(STEPSIZE, 1000000.5, "Requires a real between 1e-06 and 1e+06."),
      SETTER_ACCEPTS(3DDWFPREC, 6.0),
      SETTER_REFUSES(3DDWFPREC, 0.5, "Requires a real between 1 and 6."),
      SETTER_REFUSES(3DDWFPREC, kNaN, "Requires a real between 1 and 6."),
      SETTER_ACCEPTS(PSOLHEIGHT, 80.0),
      SETTER_REFUSES(PSOLHEIGHT, kNaN, cannot("PSOLHEIGHT")),
      SETTER_ACCEPTS(DWFFRAME, 2),
      SETTER_REFUSES(DWFFRAME, 3, between(0, 2)),
      SETTER_REFUSES(DGNFRAME, -1, between(0, 2)),
      SETTER_REFUSES(REALWORLDSCALE, 2, either(0, 1)),
      SETTER_ACCEPTS(DXEVAL, 511),
      SETTER_REFUSES(DXEVAL, 512, between(0, 511)),
      SETTER_REFUSES(DXEVAL, -1, between(0, 511)),
      SETTER_REFUSES(GEOLATLONGFORMAT, 2, either(0, 1)),
      SETTER_REFUSES(GEOMARKERVISIBILITY, 2, either(0, 1)),
      SETTER_REFUSES(PREVIEWTYPE, -1, either(0, 1)),
      SETTER_ACCEPTS(EXPORTMODELSPACE, 2),
      SETTER_REFUSES(EXPORTMODELSPACE, 3, between(0, 2)),
      SETTER_REFUSES(EXPORTPAPERSPACE, 2, either(0, 1)),
      SETTER_REFUSES(EXPORTPAGESETUP, 2, either(0, 1)),
      SETTER_ACCEPTS(FRAME, 3),
      SETTER_REFUSES(FRAME, 4, between(0, 3)),
      SETTER_REFUSES(PDFFRAME, 3, between(0, 2)),
      SETTER_ACCEPTS(XCLIPFRAME, 2),
      SETTER_REFUSES(XCLIPFRAME, 3, between(0, 2)),
      SETTER_REFUSES(MESHTYPE, 2, either(0, 1)),
      SETTER_REFUSES(SKYSTATUS, 3, between(0, 2)),
      SETTER_ACCEPTS(HPLAYER, KvString(u"Hatches")),
      SETTER_REFUSES(MIRRHATCH, 2, either(0, 1)),
      // Method 3 is what "." stands for: hatches take it, the current entity transparency not.
      SETTER_ACCEPTS(HPTRANSPARENCY, KvCmTransparency(0x03000000)),
      SETTER_ACCEPTS(HPCOLOR, KvCmColor(KvCmEntityColor::kByLayer)),
      SETTER_ACCEPTS(HPBACKGROUNDCOLOR, KvCmColor(KvCmEntityColor::kNone)),
      SETTER_ACCEPTS(CETRANSPARENCY, KvCmTransparency(0x020000FF)),
      SETTER_REFUSES(CETRANSPARENCY, KvCmTransparency(0x03000000), cannot("CETRANSPARENCY")),
      SETTER_REFUSES(WIPEOUTFRAME, 3, between(0, 2)),
      SETTER_ACCEPTS(POINTCLOUDCLIPFRAME, 0),
      SETTER_REFUSES(POINTCLOUDCLIPFRAME, 3, between(0, 2)),
      SETTER_ACCEPTS(MLEADERSCALE, 2.5),
      SETTER_ACCEPTS(MLEADERSCALE, 0.0),
      SETTER_REFUSES(MLEADERSCALE, -1.0, cannot("MLEADERSCALE")),
      SETTER_REFUSES(MLEADERSCALE, kNaN, cannot("MLEADERSCALE")),
      SETTER_REFUSES(DYNCONSTRAINTDISPLAY, 2, either(0, 1)),
      SETTER_REFUSES(VIEWUPDATEAUTO, 2, either(0, 1)),
      SETTER_ACCEPTS(VSACURVATUREHIGH, 1e300),
      SETTER_ACCEPTS(VSACURVATURELOW, -1e300),
      SETTER_ACCEPTS(VSACURVATURETYPE, 3),
      SETTER_REFUSES(VSACURVATURETYPE, 4, between(0, 3)),
      SETTER_ACCEPTS(VSADRAFTANGLEHIGH, 90.00000000005),
      SETTER_REFUSES(VSADRAFTANGLEHIGH, 90.0000000002, "Requires a real between -90 and 90."),
      SETTER_REFUSES(VSADRAFTANGLEHIGH, kNaN, "Requires a real between -90 and 90."),
      SETTER_ACCEPTS(VSADRAFTANGLELOW, -90.00000000005),
      SETTER_REFUSES(VSADRAFTANGLELOW, -90.0000000002, "Requires a real between -90 and 90."),
      SETTER_ACCEPTS(VSAZEBRACOLOR1, KvString(u"RGB:255,0,0")),
      SETTER_ACCEPTS(VSAZEBRACOLOR2, KvString(u"")),
      SETTER_ACCEPTS(VSAZEBRADIRECTION, 90),
      SETTER_REFUSES(VSAZEBRADIRECTION, 91, between(0, 90)),
      SETTER_REFUSES(VSAZEBRADIRECTION, -1, between(0, 90)),
      SETTER_ACCEPTS(VSAZEBRASIZE, -7),
      SETTER_REFUSES(VSAZEBRATYPE, 2, either(0, 1)),
      SETTER_ACCEPTS(GEOMARKPOSITIONSIZE, 0.0),
      SETTER_REFUSES(GEOMARKPOSITIONSIZE, -1.0, cannot("GEOMARKPOSITIONSIZE")),
      SETTER_REFUSES(GEOMARKPOSITIONSIZE, kInf, cannot("GEOMARKPOSITIONSIZE")),
      SETTER_ACCEPTS(POINTCLOUDPOINTSIZE, 10),
      SETTER_REFUSES(POINTCLOUDPOINTSIZE, 0, between(1, 10)),
      SETTER_REFUSES(POINTCLOUDPOINTSIZE, 11, between(1, 10)),
      // No layer, linetype or file of these names needs to exist.
      SETTER_ACCEPTS(DIMLAYER, KvString(u"no such layer")),
      SETTER_ACCEPTS(SECTIONOFFSETINC, -0.25),
      SETTER_REFUSES(SECTIONTHICKNESSINC, kNaN, cannot("SECTIONTHICKNESSINC")),
      SETTER_ACCEPTS(XREFOVERRIDE, 1),
      SETTER_REFUSES(XREFOVERRIDE, 2, either(0, 1)),
      SETTER_ACCEPTS(CENTERCROSSGAP, KvString(u"0.05x")),
      SETTER_ACCEPTS(CENTERCROSSSIZE, KvString(u"0.1x")),
      SETTER_ACCEPTS(CENTEREXE, -0.12),
      SETTER_ACCEPTS(CENTERLAYER, KvString(u".")),
      SETTER_ACCEPTS(CENTERLTSCALE, 0.5),
      SETTER_REFUSES(CENTERLTSCALE, 0.0, cannot("CENTERLTSCALE")),
      SETTER_REFUSES(CENTERLTSCALE, -1.0, cannot("CENTERLTSCALE")),
      SETTER_ACCEPTS(CENTERLTYPE, KvString(u"CENTER2")),
      SETTER_ACCEPTS(CENTERLTYPEFILE, KvString(u"C:/support\\acad.lin")),
      SETTER_ACCEPTS(CENTERMARKEXE, 0),
      SETTER_REFUSES(CENTERMARKEXE, 2, either(0, 1)),
  };
}

// A setter's change with its undo: the setter changes the variable, and the returned test tells
// whether the value from before the change is back.
struct UndoCase {
  std::string name;
  std::function<std::function<bool(const KvDbDatabase&)>(KvDbDatabase&)> change;
};

#define GEO_UNDO(NAME, VALUE)                                                              \
  UndoCase {                                                                               \
#NAME, [](KvDbDatabase& d) -> std::function<bool(const KvDbDatabase&)> {                 \
      const auto before = d.fetch##NAME();                                                   \
      d.assign##NAME(VALUE);                                                                 \
      EXPECT_FALSE(d.fetch##NAME() == before) << #NAME " did not change";                    \
      return [before](const KvDbDatabase& e) { return e.fetch##NAME() == before; };          \
    } \
  }

KvCmColor rgb() {
  KvCmColor c(KvCmEntityColor::kByColor);
  c.assignRgb(10, 20, 30);
  return c;
}

std::vector<UndoCase> undoCases() {
  return {
      GEO_UNDO(LATITUDE, 51.5),
      GEO_UNDO(LONGITUDE, -0.12),
      GEO_UNDO(NORTHDIRECTION, 0.3),
      GEO_UNDO(TIMEZONE, 1000),
      GEO_UNDO(LIGHTGLYPHDISPLAY, int8_t(0)),
      GEO_UNDO(TILEMODELIGHTSYNCH, int8_t(0)),
      GEO_UNDO(INTERFERECOLOR, KvCmColor(KvCmEntityColor::kByBlock)),
      GEO_UNDO(CSHADOW, 2),
      GEO_UNDO(SHADOWPLANELOCATION, 4.5),
      GEO_UNDO(CAMERADISPLAY, 1),
      GEO_UNDO(LENSLENGTH, 35.0),
      GEO_UNDO(CAMERAHEIGHT, 6.5),
      GEO_UNDO(STEPSPERSEC, 12.0),
      GEO_UNDO(STEPSIZE, 0.5),
      GEO_UNDO(3DDWFPREC, 4.0),
      GEO_UNDO(PSOLHEIGHT, 3.0),
      GEO_UNDO(DWFFRAME, int8_t(0)),
      GEO_UNDO(DGNFRAME, int8_t(1)),
      GEO_UNDO(REALWORLDSCALE, 0),
      GEO_UNDO(DXEVAL, 100),
      GEO_UNDO(GEOLATLONGFORMAT, 0),
      GEO_UNDO(GEOMARKERVISIBILITY, 0),
      GEO_UNDO(PREVIEWTYPE, 1),
      GEO_UNDO(EXPORTMODELSPACE, 2),
      GEO_UNDO(EXPORTPAPERSPACE, 1),
      GEO_UNDO(EXPORTPAGESETUP, 1),
      GEO_UNDO(FRAME, 2),
      GEO_UNDO(PDFFRAME, 0),
      GEO_UNDO(XCLIPFRAME, 0),
      GEO_UNDO(MESHTYPE, 0),
      GEO_UNDO(SKYSTATUS, 2),
      GEO_UNDO(HPLAYER, KvString(u"hatch")),
      GEO_UNDO(MIRRHATCH, 1),
      GEO_UNDO(HPTRANSPARENCY, KvCmTransparency(0x020000AA)),
      GEO_UNDO(HPCOLOR, rgb()),
      GEO_UNDO(HPBACKGROUNDCOLOR, rgb()),
      GEO_UNDO(CETRANSPARENCY, KvCmTransparency(0x02000010)),
      GEO_UNDO(WIPEOUTFRAME, 0),
      GEO_UNDO(POINTCLOUDCLIPFRAME, 0),
      GEO_UNDO(MLEADERSCALE, 4.0),
      GEO_UNDO(DYNCONSTRAINTDISPLAY, 1),
      GEO_UNDO(VIEWUPDATEAUTO, 0),
      GEO_UNDO(VSACURVATUREHIGH, 2.0),
      GEO_UNDO(VSACURVATURELOW, -2.0),
      GEO_UNDO(VSACURVATURETYPE, 2),
      GEO_UNDO(VSADRAFTANGLEHIGH, 10.0),
      GEO_UNDO(VSADRAFTANGLELOW, -10.0),
      GEO_UNDO(VSAZEBRACOLOR1, KvString(u"RGB:1,2,3")),
      GEO_UNDO(VSAZEBRACOLOR2, KvString(u"RGB:4,5,6")),
      GEO_UNDO(VSAZEBRADIRECTION, 45),
      GEO_UNDO(VSAZEBRASIZE, 12),
      GEO_UNDO(VSAZEBRATYPE, 0),
      GEO_UNDO(GEOMARKPOSITIONSIZE, 2.0),
      GEO_UNDO(POINTCLOUDPOINTSIZE, 5),
      GEO_UNDO(DIMLAYER, KvString(u"Dims")),
      GEO_UNDO(SECTIONOFFSETINC, 7.0),
      GEO_UNDO(SECTIONTHICKNESSINC, 0.5),
      GEO_UNDO(XREFOVERRIDE, 1),
      GEO_UNDO(CENTERCROSSGAP, KvString(u"1")),
      GEO_UNDO(CENTERCROSSSIZE, KvString(u"2")),
      GEO_UNDO(CENTEREXE, 0.5),
      GEO_UNDO(CENTERLAYER, KvString(u"Marks")),
      GEO_UNDO(CENTERLTSCALE, 2.0),
      GEO_UNDO(CENTERLTYPE, KvString(u"HIDDEN")),
      GEO_UNDO(CENTERLTYPEFILE, KvString(u"a.lin")),
      GEO_UNDO(CENTERMARKEXE, 0),
  };
}

#undef GEO_UNDO

}  // namespace

TEST_F(HeaderSetters, LaterVariablesAcceptAndRefuseWithTheirTexts) { runCases(rangeCases()); }

TEST_F(HeaderSetters, UndoPutsBackEveryLaterVariable) {
  for (const UndoCase& c : undoCases()) {
    SCOPED_TRACE(c.name);
    database->startUndoStep();
    const auto restored = c.change(*database);
    EXPECT_FALSE(restored(*database));
    notes.clear();
    database->undo();
    EXPECT_TRUE(restored(*database));
    // The replay runs the same setter, with every notification.
    EXPECT_EQ(notes, fullChange(c.name));
    EXPECT_FALSE(database->isBeingUndone());
  }
}

// TIMEZONE and CSHADOW are 32-bit values; a drawing may bring values outside their ranges, which
// the undo record must keep whole instead of cutting them to 16 or 8 bits.
TEST_F(HeaderSetters, UndoKeepsWideValuesOutsideTheRangeWhole) {
  const struct {
    const char* name;
    int32_t fromFile;
    std::function<void(KvDbDatabase&)> change;
    std::function<int32_t(const KvDbDatabase&)> fetch;
    int32_t KvDbHeader::Variables::*field;
  } cases[] = {
      {"TIMEZONE", 70000, [](KvDbDatabase& d) { d.assignTIMEZONE(0); },
       [](const KvDbDatabase& d) { return d.fetchTIMEZONE(); }, &KvDbHeader::Variables::TIMEZONE},
      {"TIMEZONE", -12000, [](KvDbDatabase& d) { d.assignTIMEZONE(13000); },
       [](const KvDbDatabase& d) { return d.fetchTIMEZONE(); }, &KvDbHeader::Variables::TIMEZONE},
      {"CSHADOW", 300, [](KvDbDatabase& d) { d.assignCSHADOW(1); },
       [](const KvDbDatabase& d) { return d.fetchCSHADOW(); }, &KvDbHeader::Variables::CSHADOW},
      {"CSHADOW", -129, [](KvDbDatabase& d) { d.assignCSHADOW(0); },
       [](const KvDbDatabase& d) { return d.fetchCSHADOW(); }, &KvDbHeader::Variables::CSHADOW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.fromFile));
    vars().*c.field = c.fromFile;
    database->startUndoStep();
    c.change(*database);
    EXPECT_NE(c.fetch(*database), c.fromFile);
    database->undo();
    EXPECT_EQ(c.fetch(*database), c.fromFile);
  }
}

TEST_F(HeaderSetters, LaterIdVariablesAndTheDictionariesTheirChecksLookUp) {
  db()->header_.ids.namedObjectsDictionary = addDictionary();
  const KvDbObjectId stray = addDictionary();
  database->startUndoStep();

  // Visual styles and the current material take the null id.
  for (auto assign : {&KvDbDatabase::assignINTERFEREOBJVS, &KvDbDatabase::assignINTERFEREVPVS,
                      &KvDbDatabase::assignDRAGVS, &KvDbDatabase::assignCMATERIAL})
    (database.get()->*assign)(KvDbObjectId());
  EXPECT_EQ(refusal([&] { database->assignDRAGVS(stray); }), cannot("DRAGVS"));
  EXPECT_EQ(refusal([&] { database->assignINTERFEREOBJVS(stray); }), cannot("INTERFEREOBJVS"));

  // A refused material leaves the material dictionary its check made (empty without the
  // objects module, which makes the standard materials) and CMATERIAL as it was.
  const KvDbObjectId material = database->fetchCMATERIAL();
  EXPECT_TRUE(database->materialDictionaryId(false).isNull());
  EXPECT_EQ(refusal([&] { database->assignCMATERIAL(stray); }), cannot("CMATERIAL"));
  EXPECT_FALSE(database->materialDictionaryId(false).isNull());
  EXPECT_EQ(database->fetchCMATERIAL(), material);

  // The view styles refuse the null id; the check makes their empty dictionaries, which stay.
  EXPECT_EQ(refusal([&] { database->assignCVIEWDETAILSTYLE(KvDbObjectId()); }),
            cannot("CVIEWDETAILSTYLE"));
  EXPECT_EQ(refusal([&] { database->assignCVIEWSECTIONSTYLE(stray); }),
            cannot("CVIEWSECTIONSTYLE"));
  const KvDbObjectId details = database->detailViewStyleDictionaryId(false);
  const KvDbObjectId sections = database->sectionViewStyleDictionaryId(false);
  ASSERT_FALSE(details.isNull());
  ASSERT_FALSE(sections.isNull());
  const KvDbObjectId detail = storeNew(details, KvString(u"Imperial24"));
  const KvDbObjectId section = storeNew(sections, KvString(u"Imperial24"));
  database->assignCVIEWDETAILSTYLE(detail);
  database->assignCVIEWSECTIONSTYLE(section);
  EXPECT_EQ(database->fetchCVIEWDETAILSTYLE(), detail);
  EXPECT_EQ(database->fetchCVIEWSECTIONSTYLE(), section);

  // An entry of the material dictionary is taken, and undo brings the old id back.
  const KvDbObjectId materials =
      openDictionary(db()->header_.ids.namedObjectsDictionary, KvDb::openForWriting)
          ->store(KvString(u"ACAD_MATERIAL"), KvDbDictionary::createInstance().get());
  const KvDbObjectId global = storeNew(materials, KvString(u"Global"));
  database->startUndoStep();
  database->assignCMATERIAL(global);
  EXPECT_EQ(database->fetchCMATERIAL(), global);
  database->undo();
  EXPECT_EQ(database->fetchCMATERIAL(), material);

  // The view style ids go back the same way.
  database->startUndoStep();
  database->assignCVIEWDETAILSTYLE(storeNew(details, KvString(u"Metric50")));
  database->undo();
  EXPECT_EQ(database->fetchCVIEWDETAILSTYLE(), detail);
}

TEST_F(HeaderSetters, CurrentMLeaderStyleComesBackWithUndo) {
  db()->header_.ids.namedObjectsDictionary = addDictionary();
  const KvDbObjectId styles = database->mleaderStyleDictionaryId(true);
  const KvDbObjectId standard = storeNew(styles, KvString(u"Standard"));
  const KvDbObjectId other = storeNew(styles, KvString(u"Other"));
  database->assignCMLEADERSTYLE(standard);
  database->startUndoStep();
  database->assignCMLEADERSTYLE(other);
  notes.clear();
  database->undo();
  EXPECT_EQ(database->fetchCMLEADERSTYLE(), standard);
  EXPECT_EQ(notes, fullChange("CMLEADERSTYLE"));
  // While undoing no check runs: an id that is no entry goes back too.
  vars().CMLEADERSTYLE = KvDbObjectId();
  database->startUndoStep();
  database->assignCMLEADERSTYLE(standard);
  database->undo();
  EXPECT_TRUE(database->fetchCMLEADERSTYLE().isNull());
}

}  // namespace kvdbgeotocentermarksetterstest
