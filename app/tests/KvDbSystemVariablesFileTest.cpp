// Every system variable a drawing holds, set by name to a value other than its own, survives a
// save in each format and version and a read into a new drawing: read back by name, it is what
// was set. The DXF files also pass the independent reader's audit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvDbEngineTest.h"
#include "KvDbIOModule.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"

namespace kvdbsystemvariablesfiletest {

namespace {

struct Target {
  const char* label;
  int32_t fileType;
  KvDb::DwgVersion version;
};
constexpr Target kTargets[] = {
    {"DWG R14", kFileTypeDwg, KvDb::kDwgAC1014},
    {"DWG 2000", kFileTypeDwg, KvDb::kDwgAC1015},
    {"DWG 2004", kFileTypeDwg, KvDb::kDwgAC1018},
    {"DWG 2010", kFileTypeDwg, KvDb::kDwgAC1024},
    {"DWG 2013", kFileTypeDwg, KvDb::kDwgAC1027},
    {"DWG 2018", kFileTypeDwg, KvDb::kDwgAC1032},
    {"DXF R12", kFileTypeAsciiDxf, KvDb::kDwgAC1009},
    {"DXF R13", kFileTypeAsciiDxf, KvDb::kDwgAC1012},
    {"DXF R14", kFileTypeAsciiDxf, KvDb::kDwgAC1014},
    {"DXF 2000", kFileTypeAsciiDxf, KvDb::kDwgAC1015},
    {"DXF 2004", kFileTypeAsciiDxf, KvDb::kDwgAC1018},
    {"DXF 2007", kFileTypeAsciiDxf, KvDb::kDwgAC1021},
    {"DXF 2010", kFileTypeAsciiDxf, KvDb::kDwgAC1024},
    {"DXF 2013", kFileTypeAsciiDxf, KvDb::kDwgAC1027},
    {"DXF 2018", kFileTypeAsciiDxf, KvDb::kDwgAC1032},
    {"binary DXF 2018", kFileTypeBinaryDxf, KvDb::kDwgAC1032},
};

// An angle measured from the drawing's own zero direction (ANGBASE, DIMJOGANG ...).
constexpr int32_t kOrientation = 5008;

// A value as text: its code and what it holds, reals to the last digit.
std::string describe(const KvResBuf* value) {
  if (value == nullptr) return "null";
  char text[160];
  const int32_t code = value->groupCode();
  switch (code) {
    case KvResBufCode::kReal:
    case KvResBufCode::kAngle:
    case kOrientation:
      std::snprintf(text, sizeof text, "%d %.17g", code, value->doubleValue());
      return text;
    case KvResBufCode::kPoint: {
      const KvGePoint3d p = value->point3dValue();
      std::snprintf(text, sizeof text, "%d (%.17g %.17g %.17g)", code, p.x, p.y, p.z);
      return text;
    }
    case KvResBufCode::kInt16:
    case 290:
    case 280:
      return std::to_string(code) + " " + std::to_string(value->int16Value());
    case KvResBufCode::kInt32:
      return std::to_string(code) + " " + std::to_string(value->intValue());
    case KvResBufCode::kString:
      return std::to_string(code) + " \"" + std::string(value->stringValue().toAnsi()) + "\"";
    case KvResBufCode::kColor:
      return std::to_string(code) + " colour " + std::to_string(value->colorValue().packedColor());
    default:
      return std::to_string(code) + " (not compared)";
  }
}

// Reals pass through DXF as 16 significant digits.
bool sameReal(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-14 * std::max(std::fabs(a), std::fabs(b));
}

bool sameValue(const KvResBuf* a, const KvResBuf* b) {
  if (a == nullptr || b == nullptr || a->groupCode() != b->groupCode()) return a == b;
  switch (a->groupCode()) {
    case KvResBufCode::kReal:
    case KvResBufCode::kAngle:
    case kOrientation:
      return sameReal(a->doubleValue(), b->doubleValue());
    case KvResBufCode::kPoint: {
      const KvGePoint3d p = a->point3dValue(), q = b->point3dValue();
      return sameReal(p.x, q.x) && sameReal(p.y, q.y) && sameReal(p.z, q.z);
    }
    default:
      return describe(a) == describe(b);
  }
}

// The kinds this test changes: numbers, points and colours. Names and ids need records made for
// them, which the files carry through their own tables.
bool isChangeable(const KvResBuf& value) {
  switch (value.groupCode()) {
    case KvResBufCode::kReal:
    case KvResBufCode::kAngle:
    case kOrientation:
    case KvResBufCode::kPoint:
    case KvResBufCode::kInt16:
    case KvResBufCode::kInt32:
    case KvResBufCode::kColor:
    case 290:  // a flag
    case 280:  // an 8-bit integer
      return true;
    default:
      return false;
  }
}

// Values to try instead of the current one, the nearest first: ranges differ from variable to
// variable, and the first the setter takes is kept.
std::vector<KvResBufPtr> candidatesFor(const KvResBuf& current) {
  std::vector<KvResBufPtr> out;
  const int32_t code = current.groupCode();
  switch (code) {
    case KvResBufCode::kReal:
    case KvResBufCode::kAngle:
    case kOrientation: {
      const double v = current.doubleValue();
      for (double c : {v + 0.5, v * 0.5, v + 0.125, 0.75, 0.25, 1.5, 2.0, 1.0, 0.0, v - 0.5})
        if (c != v) out.push_back(KvResBuf::createWithReal(code, c));
      break;
    }
    case KvResBufCode::kPoint: {
      const KvGePoint3d p = current.point3dValue();
      out.push_back(KvResBuf::createWithPoint3d(code, KvGePoint3d(p.x + 1.5, p.y - 2.25, p.z)));
      out.push_back(
          KvResBuf::createWithPoint3d(code, KvGePoint3d(p.x + 1.5, p.y + 2.25, p.z + 0.5)));
      break;
    }
    case KvResBufCode::kInt16:
    case KvResBufCode::kInt32: {
      const int32_t v = code == KvResBufCode::kInt16 ? current.int16Value() : current.intValue();
      for (int32_t c : {v + 1, v - 1, 1, 0, 2, v + 2, v * 2, 3, 4})
        if (c != v)
          out.push_back(code == KvResBufCode::kInt16 ? KvResBuf::createWithInt16(code, int16_t(c))
                                                     : KvResBuf::newWithInt32(code, c));
      break;
    }
    case 290:
      out.push_back(KvResBuf::createWithBool(code, !current.boolValue()));
      break;
    case 280:
      for (int c : {current.int8Value() + 1, current.int8Value() - 1, 1, 0, 2, 3})
        if (c != current.int8Value()) out.push_back(KvResBuf::createWithInt8(code, int8_t(c)));
      break;
    case KvResBufCode::kColor:
      for (int16_t index : {5, 6}) {
        KvCmColor c;
        c.setIndexColor(index);
        const KvResBufPtr value = KvResBuf::create(code);
        value->storeColor(c);
        out.push_back(value);
      }
      break;
    default:
      break;
  }
  return out;
}

// Held by the program or its host rather than by the drawing, or following the clock or the
// save itself: a new drawing shows the same, or the save sets it.
const std::set<std::string> kNotTheDrawings = {
    "TDUPDATE",
    "TDUUPDATE",
    "TDINDWG",
    "TDUSRTIMER",
    "DATE",
    "CDATE",
    "MILLISECS",
    "HANDSEED",
    "DWGTITLED",
    "DBMOD",
    "SAVETIME",
    // The space switches, and the switch between the viewport's own UCS and the drawing's: the
    // view variables would then be read from elsewhere than they were set.
    "TILEMODE",
    "CTAB",
    "CVPORT",
    "UCSVP",
};

bool isDxf(const Target& target) { return target.fileType != kFileTypeDwg; }

// What a file of the version cannot hold, by the formats' own rules; everything else must come
// back. A Release 12 file is judged by its header section alone (see the test).
bool heldBy(const Target& target, const std::string& name) {
  const KvDb::DwgVersion v = target.version;
  // Kept by the running drawing only: no file version has a place for them.
  static const std::set<std::string> inMemory = {"BINDTYPE", "DYNCONSTRAINTDISPLAY",
                                                 "PDFUNDERLAYSHADEDMODE"};
  // Header variables of the 2007 format on, which the variable dictionary of older saves leaves
  // out.
  static const std::set<std::string> from2007 = {"3DDWFPREC",
                                                 "CAMERADISPLAY",
                                                 "CAMERAHEIGHT",
                                                 "CSHADOW",
                                                 "INTERFERECOLOR",
                                                 "LATITUDE",
                                                 "LENSLENGTH",
                                                 "LOFTMAG1",
                                                 "LOFTMAG2",
                                                 "LOFTNORMALS",
                                                 "LOFTPARAM",
                                                 "LONGITUDE",
                                                 "SHADOWPLANELOCATION",
                                                 "STEPSIZE",
                                                 "STEPSPERSEC",
                                                 "TIMEZONE",
                                                 "LIGHTGLYPHDISPLAY",
                                                 "SHOWHIST",
                                                 "SOLIDHIST",
                                                 "TILEMODELIGHTSYNCH",
                                                 "LOFTANG1",
                                                 "LOFTANG2",
                                                 "NORTHDIRECTION"};
  // In the DXF header of the 2007 format on alone: the DWG header record has no place for it.
  static const std::set<std::string> dxfFrom2007 = {"REALWORLDSCALE"};
  // Dimension variables of the 2007 format on, which the round-trip record of Release 14 keeps
  // and the variable dictionary of the 2000 and 2004 formats does not.
  static const std::set<std::string> dimFrom2007 = {
      "DIMARCSYM", "DIMFXL",   "DIMFXLON", "DIMJOGANG",       "DIMTFILL", "DIMTFILLCLR",
      "DIMLTYPE",  "DIMLTEX1", "DIMLTEX2", "DIMTXTDIRECTION", "DIMMZF",   "DIMALTMZF"};
  // Dimension variables of the 2018 format kept by its DWG header alone: a DXF header has no
  // group for them.
  static const std::set<std::string> dimDwgOnly = {"DIMMZF", "DIMALTMZF", "DIMMZS", "DIMALTMZS",
                                                   "DIMTXTDIRECTION"};
  // Dimension variables of the 2000 format on, which a Release 13 DXF file has no place for.
  static const std::set<std::string> dimFrom2000 = {"DIMADEC", "DIMALTRND", "DIMATFIT", "DIMAZIN",
                                                    "DIMDSEP", "DIMLWD",    "DIMLWE",   "DIMTMOVE",
                                                    "DIMFRAC", "DIMLUNIT",  "DIMLDRBLK"};
  // In the DWG header only: no DXF group, no round-trip record, no variable dictionary entry.
  static const std::set<std::string> dwgOnly = {"FACETRES", "ISOLINES", "PELLIPSE", "TEXTQLTY"};
  // In the DWG header and, for Release 14 DXF, the round-trip record.
  static const std::set<std::string> dwgAndR14Dxf = {"TSTACKALIGN", "TSTACKSIZE"};
  // Header variables of the 2000 format on (and the viewport's own values, such as its
  // elevation, grid and visual style), which a Release 13 DXF file carries in no round-trip
  // record.
  static const std::set<std::string> from2000 = {
      "CELWEIGHT",     "DEFAULTLIGHTING", "DEFAULTLIGHTINGTYPE",
      "EXTNAMES",      "GRIDDISPLAY",     "GRIDMAJOR",
      "INSUNITS",      "MEASUREMENT",     "OLESTARTUP",
      "PROXYGRAPHICS", "PSVPSCALE",       "XEDIT",
      "LWDISPLAY"};
  if (inMemory.count(name)) return false;
  if ((v == KvDb::kDwgAC1015 || v == KvDb::kDwgAC1018) && dimFrom2007.count(name)) return false;
  if (isDxf(target) && dimDwgOnly.count(name)) return false;
  if (isDxf(target) && v == KvDb::kDwgAC1012 &&
      (dimFrom2000.count(name) || dimFrom2007.count(name)))
    return false;
  if (v < KvDb::kDwgAC1021 && from2007.count(name)) return false;
  if ((!isDxf(target) || v < KvDb::kDwgAC1021) && dxfFrom2007.count(name)) return false;
  if (isDxf(target) && dwgOnly.count(name)) return false;
  if (isDxf(target) && v != KvDb::kDwgAC1014 && dwgAndR14Dxf.count(name)) return false;
  // The variable dictionary keeps DBCSTATE for saves before 2004 only, and PSOLWIDTH and
  // PSOLHEIGHT until the 2007 header holds them.
  if (v >= KvDb::kDwgAC1018 && name == "DBCSTATE") return false;
  if (v == KvDb::kDwgAC1018 && (name == "PSOLWIDTH" || name == "PSOLHEIGHT")) return false;
  // The viewport's own elevation: DXF viewport records hold it from the 2000 format on.
  if (isDxf(target) && v < KvDb::kDwgAC1015 && name == "ELEVATION") return false;
  if (isDxf(target) && v == KvDb::kDwgAC1012 && (from2000.count(name) || name.starts_with("VS")))
    return false;
  return true;
}

using SystemVariablesFile = KvDbDrawingEngineTest<>;

// Sets every variable it can to another value; returns the names changed, each with the value
// it reads back.
std::map<std::string, KvResBufPtr> changeEveryVariable(KvDbDatabase* drawing, KvDbDatabase* fresh) {
  std::vector<std::pair<std::string, KvSysVarInfoPtr>> entries;
  const KvRxDictionaryIteratorPtr it = kvdbSysVarDict()->createIterator();
  for (; !it->finished(); it->advance()) {
    const KvSysVarInfoPtr entry = KvSysVarInfo::cast(it->currentObject().get());
    if (entry && entry->setter && entry->getter)
      entries.emplace_back(std::string(it->currentKey().toAnsi()), entry);
  }
  std::set<std::string> changed;
  for (const auto& [name, entry] : entries) {
    if (kNotTheDrawings.count(name) != 0) continue;
    KvResBufPtr current;
    try {
      current = entry->getter(drawing);
    } catch (const KvError&) {
      continue;
    }
    if (!current || !isChangeable(*current)) continue;
    for (const KvResBufPtr& candidate : candidatesFor(*current)) {
      try {
        entry->setter(drawing, candidate.get());
      } catch (const KvError&) {
        continue;
      }
      try {
        const KvResBufPtr now = entry->getter(drawing);
        if (sameValue(now.get(), current.get())) continue;
        // A value a new drawing shows too is the host's; put it back so that saving is as usual.
        const KvResBufPtr other = entry->getter(fresh);
        if (sameValue(other.get(), now.get())) {
          entry->setter(drawing, current.get());
          break;
        }
      } catch (const KvError& e) {
        ADD_FAILURE() << name << " took " << describe(candidate.get())
                      << " but cannot be read back or put back: " << e.fullText().toAnsi();
        break;
      }
      changed.insert(name);
      break;
    }
  }
  // Read after all are set: a variable may move another (FRAME, DIMUNIT ...).
  std::map<std::string, KvResBufPtr> expected;
  for (const std::string& name : changed)
    expected[name] = kvdbLookupSysVar(KvString(name.c_str()))->getter(drawing);
  return expected;
}

TEST_F(SystemVariablesFile, EveryVariableSetByNameComesBackFromEveryFormat) {
  const KvSmartPtr<KvDbDatabase> fresh = newDatabase();
  fresh->createDefaultObjects(0);
  const std::map<std::string, KvResBufPtr> expected =
      changeEveryVariable(database.get(), fresh.get());
  // Enough to know the walk reached every family: header, dimension and view variables.
  ASSERT_GT(expected.size(), 150u);
  for (const char* name :
       {"ANGBASE", "DIMSCALE", "DIMJOGANG", "LOFTMAG2", "GRIDUNIT", "VSSILHEDGES", "FRAME"})
    EXPECT_EQ(expected.count(name), 1u) << name;

  KvDxfAuditBatch folder("sysvars");
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.label);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), target.fileType, target.version);
    ASSERT_NE(stream.get(), nullptr);
    const std::string bytes = contentsOf(stream.get());
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_NE(loaded.get(), nullptr);
    const bool r12 = target.version == KvDb::kDwgAC1009;
    std::vector<std::string> lost;
    for (const auto& [name, value] : expected) {
      if (!heldBy(target, name)) continue;
      // A Release 12 file holds only the variables of its header section.
      if (r12 && bytes.find("$" + name + "\n") == std::string::npos &&
          bytes.find("$" + name + "\r\n") == std::string::npos)
        continue;
      const KvResBufPtr back = kvdbLookupSysVar(KvString(name.c_str()))->getter(loaded.get());
      if (!sameValue(back.get(), value.get()))
        lost.push_back(name + ": set " + describe(value.get()) + ", read " + describe(back.get()));
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " variables changed:\n"
                              << [&] {
                                   std::string all;
                                   for (const std::string& line : lost)
                                     all += "  " + line + "\n";
                                   return all;
                                 }();
    if (target.fileType != kFileTypeDwg)
      folder.add(std::string("sysvars-") + std::to_string(target.fileType) + "-" +
                     std::to_string(target.version) + ".dxf",
                 bytes);
  }
  folder.check();
}

}  // namespace

}  // namespace kvdbsystemvariablesfiletest
