// Every header variable the audit checks, damaged one at a time in a drawing that is saved as it
// stands: the conversion's audit repairs it, and what the conversion writes, DWG or DXF, reads
// back with nothing for the next read to warn of or the next audit to find.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbHeaderVariables.h"
#include "KvDbObject.h"
#include "KvDbRawHeader.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvIndependentReader.h"
#include "KvqCommandLine.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqheadervaluereadbackfiletest {

namespace {

using Vars = KvDbHeader::Variables;

struct Damage {
  std::string what;
  std::function<void(KvDbDatabase*, KvDbHeaderVariables&)> apply;
};

ProgramRun convert(const KvTempFolder& temp, const std::string& from, const std::string& to) {
  return runConverterHere(
      {"/InFile", temp.path(from), "/OutFile", temp.path(to), "/OutVer", "acad2018"});
}

template <class T>
Damage valueOf(const char* name, T Vars::*member, T value) {
  return {name, [member, value](KvDbDatabase*, KvDbHeaderVariables& h) { h.vars.*member = value; }};
}

// A positive real too small for the DXF form, which writes it as 0.0: a damaged 2000 drawing
// held this in CELTSCALE.
constexpr double kTiny = 3.0776666185229994e-154;

Damage real(const char* name, double Vars::*member, double value, const char* label) {
  Damage damage = valueOf(name, member, value);
  damage.what = std::string(name) + " " + label;
  return damage;
}

// An object id naming the layer "0" (the text style "Standard" for the current layer): an
// object of the wrong class.
Damage wrongKind(const char* name, KvDbObjectId Vars::*member) {
  return {std::string(name) + " of another class",
          [member](KvDbDatabase* db, KvDbHeaderVariables& h) {
            h.vars.*member =
                &(h.vars.*member) == &h.vars.CLAYER ? db->firstTextStyleId() : db->zeroLayerId();
          }};
}

Damage null(const char* name, KvDbObjectId Vars::*member) {
  return {std::string(name) + " null",
          [member](KvDbDatabase*, KvDbHeaderVariables& h) { h.vars.*member = KvDbObjectId(); }};
}

// A value out of range or of the wrong kind for each variable the header audit checks, and for
// the reals a magnitude too small for a DXF file. Not among them are the variables that no file
// brings to the conversion's audit with a value out of range: the DXF reader refuses such a
// value, and a DWG file keeps the flags as one bit each, CELWEIGHT, ENDCAPS and JOINSTYLE in one
// word of fields that hold valid values only, MEASUREMENT as 0 or 1, and DBCSTATE and the current
// table, multileader, detail and section view styles in its variable dictionary, which names the
// styles and is read through the setters.
std::vector<Damage> damages() {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<Damage> all = {
      real("LTSCALE", &Vars::LTSCALE, 0, "0"),
      real("LTSCALE", &Vars::LTSCALE, kTiny, "tiny"),
      valueOf<int16_t>("ATTMODE", &Vars::ATTMODE, 3),
      {"TEXTSIZE tiny",
       [](KvDbDatabase* db, KvDbHeaderVariables&) {
         // A file's TEXTSIZE is the current text style's last height.
         const KvDbObjectPtr style = db->firstTextStyleId().openOrThrow(KvDb::openForWriting);
         KvDbTextStyleTableRecord::cast(style.get())->putPriorSize(kTiny);
       }},
      real("TRACEWID", &Vars::TRACEWID, -0.001, "-0.001"),
      real("TRACEWID", &Vars::TRACEWID, -kTiny, "-tiny"),
      wrongKind("TEXTSTYLE", &Vars::TEXTSTYLE),
      null("TEXTSTYLE", &Vars::TEXTSTYLE),
      wrongKind("CLAYER", &Vars::CLAYER),
      null("CLAYER", &Vars::CLAYER),
      wrongKind("CELTYPE", &Vars::CELTYPE),
      null("CELTYPE", &Vars::CELTYPE),
      {"CECOLOR none",
       [](KvDbDatabase*, KvDbHeaderVariables& h) {
         h.vars.CECOLOR = KvCmColor(KvCmEntityColor::kNone);
       }},
      real("CELTSCALE", &Vars::CELTSCALE, -1, "-1"),
      real("CELTSCALE", &Vars::CELTSCALE, kTiny, "tiny"),
      real("CELTSCALE", &Vars::CELTSCALE, kNaN, "NaN"),
      real("CHAMFERA", &Vars::CHAMFERA, -1, "-1"),
      real("CHAMFERB", &Vars::CHAMFERB, -1, "-1"),
      real("CHAMFERC", &Vars::CHAMFERC, -kTiny, "-tiny"),
      wrongKind("DIMSTYLE", &Vars::DIMSTYLE),
      valueOf<int16_t>("LUNITS", &Vars::LUNITS, 6),
      valueOf<int16_t>("LUPREC", &Vars::LUPREC, 9),
      real("FILLETRAD", &Vars::FILLETRAD, -1, "-1"),
      valueOf<int16_t>("AUNITS", &Vars::AUNITS, 5),
      valueOf<int16_t>("AUPREC", &Vars::AUPREC, -1),
      valueOf<int16_t>("PDMODE", &Vars::PDMODE, 5),
      valueOf<int16_t>("SPLINETYPE", &Vars::SPLINETYPE, 7),
      valueOf<int16_t>("SPLINESEGS", &Vars::SPLINESEGS, 0),
      valueOf<int16_t>("SURFTYPE", &Vars::SURFTYPE, 4),
      valueOf<int16_t>("SURFU", &Vars::SURFU, 201),
      valueOf<int16_t>("SURFV", &Vars::SURFV, -1),
      valueOf<int16_t>("SHADEDGE", &Vars::SHADEDGE, 4),
      valueOf<int16_t>("SHADEDIF", &Vars::SHADEDIF, 101),
      valueOf<int16_t>("MAXACTVP", &Vars::MAXACTVP, 1),
      wrongKind("UCSNAME", &Vars::UCSNAME),
      wrongKind("PUCSNAME", &Vars::PUCSNAME),
      valueOf<int16_t>("UNITMODE", &Vars::UNITMODE, 2),
      wrongKind("CMLSTYLE", &Vars::CMLSTYLE),
      null("CMLSTYLE", &Vars::CMLSTYLE),
      valueOf<int16_t>("CMLJUST", &Vars::CMLJUST, 3),
      valueOf<int16_t>("PROXYGRAPHICS", &Vars::PROXYGRAPHICS, 2),
      valueOf<int32_t>("INSUNITS", &Vars::INSUNITS, 25),
      valueOf<uint16_t>("TSTACKALIGN", &Vars::TSTACKALIGN, 3),
      valueOf<uint16_t>("TSTACKSIZE", &Vars::TSTACKSIZE, 126),
      real("PSVPSCALE", &Vars::PSVPSCALE, -1, "-1"),
      valueOf<uint16_t>("ISOLINES", &Vars::ISOLINES, 2048),
      valueOf<uint16_t>("TEXTQLTY", &Vars::TEXTQLTY, 101),
      real("FACETRES", &Vars::FACETRES, 0.001, "0.001"),
      real("FACETRES", &Vars::FACETRES, 11, "11"),
      wrongKind("PUCSBASE", &Vars::PUCSBASE),
      valueOf<int16_t>("PUCSORTHOVIEW", &Vars::PUCSORTHOVIEW, 7),
      wrongKind("UCSBASE", &Vars::UCSBASE),
      valueOf<int16_t>("UCSORTHOVIEW", &Vars::UCSORTHOVIEW, -1),
      valueOf<int8_t>("ANNOTATIVEDWG", &Vars::ANNOTATIVEDWG, 2),
      valueOf<int16_t>("LAYEREVAL", &Vars::LAYEREVAL, 3),
      valueOf<int16_t>("LAYERNOTIFY", &Vars::LAYERNOTIFY, 64),
      valueOf<int16_t>("LIGHTINGUNITS", &Vars::LIGHTINGUNITS, 3),
      valueOf<int16_t>("LIGHTSINBLOCKS", &Vars::LIGHTSINBLOCKS, 2),
      valueOf<int16_t>("INTERSECTIONCOLOR", &Vars::INTERSECTIONCOLOR, 258),
      valueOf<int16_t>("OBSCUREDCOLOR", &Vars::OBSCUREDCOLOR, -1),
      valueOf<int16_t>("OBSCUREDLTYPE", &Vars::OBSCUREDLTYPE, 12),
      valueOf<int16_t>("INDEXCTL", &Vars::INDEXCTL, 4),
      valueOf<int16_t>("SORTENTS", &Vars::SORTENTS, 128),
      valueOf<int16_t>("DIMASSOC", &Vars::DIMASSOC, 3),
      valueOf<int8_t>("DRAWORDERCTL", &Vars::DRAWORDERCTL, 4),
      valueOf<int16_t>("FIELDEVAL", &Vars::FIELDEVAL, 32),
      real("MSOLESCALE", &Vars::MSOLESCALE, -1, "-1"),
      valueOf<int16_t>("UPDATETHUMBNAIL", &Vars::UPDATETHUMBNAIL, 32),
      valueOf<int8_t>("SOLIDHIST", &Vars::SOLIDHIST, 2),
      valueOf<int8_t>("SHOWHIST", &Vars::SHOWHIST, 3),
      real("PSOLWIDTH", &Vars::PSOLWIDTH, 0, "0"),
      real("PSOLWIDTH", &Vars::PSOLWIDTH, kTiny, "tiny"),
      valueOf<int32_t>("LOFTPARAM", &Vars::LOFTPARAM, 16),
      valueOf<int32_t>("LOFTNORMALS", &Vars::LOFTNORMALS, 7),
      real("LOFTANG1", &Vars::LOFTANG1, 7, "7"),
      real("LOFTANG2", &Vars::LOFTANG2, -1, "-1"),
      real("LOFTMAG1", &Vars::LOFTMAG1, 1e101, "1e101"),
      real("LOFTMAG2", &Vars::LOFTMAG2, -1, "-1"),
      real("LATITUDE", &Vars::LATITUDE, 90.0000000002, "90.0000000002"),
      real("LONGITUDE", &Vars::LONGITUDE, -181, "-181"),
      valueOf<int32_t>("TIMEZONE", &Vars::TIMEZONE, -12001),
      valueOf<int8_t>("LIGHTGLYPHDISPLAY", &Vars::LIGHTGLYPHDISPLAY, 2),
      valueOf<int8_t>("TILEMODELIGHTSYNCH", &Vars::TILEMODELIGHTSYNCH, -1),
      wrongKind("INTERFEREOBJVS", &Vars::INTERFEREOBJVS),
      wrongKind("INTERFEREVPVS", &Vars::INTERFEREVPVS),
      wrongKind("DRAGVS", &Vars::DRAGVS),
      valueOf<int32_t>("CSHADOW", &Vars::CSHADOW, 4),
      real("LENSLENGTH", &Vars::LENSLENGTH, 0, "0"),
      real("LENSLENGTH", &Vars::LENSLENGTH, kTiny, "tiny"),
      real("STEPSPERSEC", &Vars::STEPSPERSEC, 31, "31"),
      real("STEPSIZE", &Vars::STEPSIZE, 1e-7, "1e-7"),
      real("3DDWFPREC", &Vars::DWFPREC3D, 0.5, "0.5"),
      wrongKind("CMATERIAL", &Vars::CMATERIAL),
      valueOf<int8_t>("DWFFRAME", &Vars::DWFFRAME, 3),
      valueOf<int8_t>("DGNFRAME", &Vars::DGNFRAME, -1),
      valueOf<int16_t>("DXEVAL", &Vars::DXEVAL, 512),
      valueOf<int16_t>("GEOLATLONGFORMAT", &Vars::GEOLATLONGFORMAT, 2),
      valueOf<int16_t>("GEOMARKERVISIBILITY", &Vars::GEOMARKERVISIBILITY, 2),
      valueOf<int16_t>("PREVIEWTYPE", &Vars::PREVIEWTYPE, 2),
      valueOf<int16_t>("EXPORTMODELSPACE", &Vars::EXPORTMODELSPACE, 3),
      valueOf<int16_t>("EXPORTPAPERSPACE", &Vars::EXPORTPAPERSPACE, 2),
      valueOf<int16_t>("EXPORTPAGESETUP", &Vars::EXPORTPAGESETUP, 2),
      valueOf<int16_t>("FRAME", &Vars::FRAME, 4),
      valueOf<int16_t>("PDFFRAME", &Vars::PDFFRAME, 3),
      valueOf<int16_t>("XCLIPFRAME", &Vars::XCLIPFRAME, 3),
      valueOf<int16_t>("MESHTYPE", &Vars::MESHTYPE, 2),
      valueOf<int16_t>("SKYSTATUS", &Vars::SKYSTATUS, 3),
      valueOf<int16_t>("MIRRHATCH", &Vars::MIRRHATCH, 2),
      {"CETRANSPARENCY method 3",
       [](KvDbDatabase*, KvDbHeaderVariables& h) {
         h.vars.CETRANSPARENCY = KvCmTransparency(0x03000000);
       }},
      valueOf<int16_t>("WIPEOUTFRAME", &Vars::WIPEOUTFRAME, 3),
      valueOf<int16_t>("POINTCLOUDCLIPFRAME", &Vars::POINTCLOUDCLIPFRAME, 3),
      real("MLEADERSCALE", &Vars::MLEADERSCALE, -1, "-1"),
      valueOf<int16_t>("VIEWUPDATEAUTO", &Vars::VIEWUPDATEAUTO, 2),
      valueOf<int16_t>("VSACURVATURETYPE", &Vars::VSACURVATURETYPE, 4),
      real("VSADRAFTANGLEHIGH", &Vars::VSADRAFTANGLEHIGH, 91, "91"),
      real("VSADRAFTANGLELOW", &Vars::VSADRAFTANGLELOW, -91, "-91"),
      valueOf<int16_t>("VSAZEBRADIRECTION", &Vars::VSAZEBRADIRECTION, 91),
      valueOf<int16_t>("VSAZEBRATYPE", &Vars::VSAZEBRATYPE, 2),
      real("GEOMARKPOSITIONSIZE", &Vars::GEOMARKPOSITIONSIZE, -1, "-1"),
      valueOf<int16_t>("POINTCLOUDPOINTSIZE", &Vars::POINTCLOUDPOINTSIZE, 0),
      valueOf<int16_t>("XREFOVERRIDE", &Vars::XREFOVERRIDE, 2),
      real("CENTERLTSCALE", &Vars::CENTERLTSCALE, 0, "0"),
      real("CENTERLTSCALE", &Vars::CENTERLTSCALE, kTiny, "tiny"),
      // The references the audit checks after the table.
      wrongKind("CurUcsOrthoRefId", &Vars::UCSORTHOREF),
      wrongKind("CurPUcsOrthoRefId", &Vars::PUCSORTHOREF),
      {"PlotStyleNameId null while named",
       [](KvDbDatabase*, KvDbHeaderVariables& h) {
         h.vars.CEPSNTYPE = 3;
         h.vars.CEPSNID = KvDbObjectId();
       }},
      // The dimension variables of the header, through the same checks.
      {"DIMLFAC 0", [](KvDbDatabase*, KvDbHeaderVariables& h) { h.dim.dimlfac = 0; }},
      {"DIMLFAC tiny", [](KvDbDatabase*, KvDbHeaderVariables& h) { h.dim.dimlfac = kTiny; }},
      {"DIMTXT tiny", [](KvDbDatabase*, KvDbHeaderVariables& h) { h.dim.dimtxt = kTiny; }},
      {"DIMTFAC tiny", [](KvDbDatabase*, KvDbHeaderVariables& h) { h.dim.dimtfac = kTiny; }},
      {"DIMALTF tiny", [](KvDbDatabase*, KvDbHeaderVariables& h) { h.dim.dimaltf = kTiny; }},
      {"DIMASZ -1", [](KvDbDatabase*, KvDbHeaderVariables& h) { h.dim.dimasz = -1; }},
  };
  for (Damage& damage : all)
    if (damage.what.find(' ') == std::string::npos) damage.what += " out of range";
  return all;
}

}  // namespace

TEST(KvqHeaderValueReadBack, EachDamagedVariableIsRepairedAndItsOutputsReadBackClean) {
  KvqServices host;
  host.initializeKit();
  ASSERT_TRUE(host.isKitInitialized());
  KvTempFolder temp;
  std::vector<std::string> dxfFiles;
  int index = 0;
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.what);
    const std::string stem = "v" + std::to_string(index++);
    KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
    damage.apply(database.get(), kvdbRawHeader(database.get()));
    const std::string damaged = stem + ".dwg";
    saveDrawingFile(database.get(), temp.path(damaged), kFileTypeDwg, KvDb::kDwgAC1032);
    database = nullptr;

    for (const char* kind : {"dwg", "dxf"}) {
      SCOPED_TRACE(kind);
      const std::string output = stem + "-out." + kind;
      const ProgramRun first = convert(temp, damaged, output);
      ASSERT_EQ(first.status, kExitConverted) << first.out << first.err;
      const std::vector<std::string> firstLines = linesAboutFile(first.err, temp.path(damaged));
      for (const std::string& line : firstLines)
        EXPECT_EQ(line.find("left unfixed"), std::string::npos) << first.err;
      // The damage reached the audit, which repaired it.
      EXPECT_FALSE(firstLines.empty()) << "the damage did not reach the conversion";
      const std::string again = stem + "-again-" + kind + ".dxf";
      const ProgramRun second = convert(temp, output, again);
      ASSERT_EQ(second.status, kExitConverted) << second.out << second.err;
      EXPECT_EQ(linesAboutFile(second.err, temp.path(output)), std::vector<std::string>())
          << second.err;
      if (std::string(kind) == "dxf") dxfFiles.push_back(temp.path(output));
    }
  }
  if (!kvHaveIndependentReader()) return;
  const ProgramRun checked = checkWithIndependentReader(dxfFiles);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

}  // namespace kvqheadervaluereadbackfiletest
