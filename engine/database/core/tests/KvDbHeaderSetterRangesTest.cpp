#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"

namespace kvdbheadersetterrangestest {

namespace {

// One value given to one setter: accepted when error is empty (and the getter must then give the
// value back), else refused with exactly that description.
struct Case {
  std::string what;
  std::function<void(KvDbDatabase&)> set;
  std::function<bool(const KvDbDatabase&)> stored;
  std::string error;
};

// clang-format off
#define RANGE_ACCEPTS(NAME, VALUE)                                                 \
  Case{#NAME " " #VALUE, [](KvDbDatabase& d) { d.assign##NAME(VALUE); },     \
       [](const KvDbDatabase& d) { return d.fetch##NAME() == (VALUE); }, ""}
#define RANGE_REFUSES(NAME, VALUE, TEXT)                                           \
  Case{#NAME " " #VALUE, [](KvDbDatabase& d) { d.assign##NAME(VALUE); },     \
       nullptr, TEXT}
// clang-format on

std::string between(int lower, int upper) {
  return "Requires an integer between " + std::to_string(lower) + " and " + std::to_string(upper) +
         ".";
}
std::string either(int lower, int upper) {
  return "Requires " + std::to_string(lower) + " or " + std::to_string(upper) + " only.";
}
std::string cannot(const std::string& name) { return "Cannot set " + name + " to that value."; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class SetterRanges : public HeaderSetters {
 protected:
  // Every case in an undo step: a refused value raises before anything else, notifies nobody and
  // records nothing; an accepted one is stored.
  void run(const std::vector<Case>& cases) {
    database->startUndoStep();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      notes.clear();
      const size_t records = databaseRecords().size();
      std::string error;
      try {
        c.set(*database);
      } catch (const KvError& e) {
        error = e.description().toAnsi();
        EXPECT_EQ(e.resultCode(), eInvalidInput);
      }
      EXPECT_EQ(error, c.error);
      if (c.stored) {
        EXPECT_TRUE(c.stored(*database));
      } else {
        EXPECT_TRUE(notes.empty());
        EXPECT_EQ(databaseRecords().size(), records);
      }
    }
  }
};

}  // namespace

TEST_F(SetterRanges, DrawingUnitsAndEntityDefaults) {
  run({
      RANGE_ACCEPTS(LUNITS, 1),
      RANGE_ACCEPTS(LUNITS, 5),
      RANGE_REFUSES(LUNITS, 0, between(1, 5)),
      RANGE_REFUSES(LUNITS, 6, between(1, 5)),
      RANGE_ACCEPTS(LUPREC, 8),
      RANGE_REFUSES(LUPREC, 9, between(0, 8)),
      RANGE_REFUSES(LUPREC, -1, between(0, 8)),
      RANGE_ACCEPTS(AUPREC, 8),
      RANGE_REFUSES(AUPREC, 9, between(0, 8)),
      RANGE_REFUSES(AUPREC, -1, between(0, 8)),
      RANGE_ACCEPTS(AUNITS, 4),
      RANGE_REFUSES(AUNITS, 5, between(0, 4)),
      RANGE_ACCEPTS(ATTMODE, 2),
      RANGE_REFUSES(ATTMODE, 3, between(0, 2)),
      RANGE_ACCEPTS(SURFU, 200),
      RANGE_REFUSES(SURFU, 201, between(0, 200)),
      RANGE_REFUSES(SURFU, -1, between(0, 200)),
      RANGE_ACCEPTS(SURFV, 0),
      RANGE_REFUSES(SURFV, 201, between(0, 200)),
      RANGE_ACCEPTS(SURFTYPE, 8),
      RANGE_REFUSES(SURFTYPE, 4, between(5, 8)),
      RANGE_REFUSES(SURFTYPE, 9, between(5, 8)),
      RANGE_ACCEPTS(SPLINETYPE, 5),
      RANGE_ACCEPTS(SPLINETYPE, 6),
      RANGE_REFUSES(SPLINETYPE, 4, either(5, 6)),
      RANGE_REFUSES(SPLINETYPE, 7, either(5, 6)),
      RANGE_ACCEPTS(PDMODE, 0),
      RANGE_ACCEPTS(PDMODE, 4),
      RANGE_ACCEPTS(PDMODE, 35),
      RANGE_ACCEPTS(PDMODE, 66),
      RANGE_ACCEPTS(PDMODE, 100),
      RANGE_REFUSES(PDMODE, 5, cannot("PDMODE")),
      RANGE_REFUSES(PDMODE, 31, cannot("PDMODE")),
      RANGE_REFUSES(PDMODE, 37, cannot("PDMODE")),
      RANGE_REFUSES(PDMODE, 101, cannot("PDMODE")),
      RANGE_REFUSES(PDMODE, 128, cannot("PDMODE")),
      RANGE_REFUSES(PDMODE, -1, cannot("PDMODE")),
      RANGE_ACCEPTS(SPLINESEGS, -8),
      RANGE_ACCEPTS(SPLINESEGS, 8),
      RANGE_REFUSES(SPLINESEGS, 0, cannot("SPLINESEGS")),
      RANGE_ACCEPTS(SURFTAB1, 0),
      RANGE_ACCEPTS(SURFTAB2, -3),
      RANGE_REFUSES(LTSCALE, 0.0, cannot("LTSCALE")),
      RANGE_REFUSES(LTSCALE, -1.0, cannot("LTSCALE")),
      RANGE_REFUSES(CELTSCALE, 0.0, cannot("CELTSCALE")),
      RANGE_ACCEPTS(CELTSCALE, 1e-300),
      RANGE_ACCEPTS(TRACEWID, 0.0),
      RANGE_REFUSES(TRACEWID, -0.001, cannot("TRACEWID")),
      RANGE_ACCEPTS(CHAMFERA, 0.0),
      RANGE_REFUSES(CHAMFERA, -0.001, cannot("CHAMFERA")),
      RANGE_REFUSES(CHAMFERB, -0.001, cannot("CHAMFERB")),
      RANGE_REFUSES(CHAMFERC, -0.001, cannot("CHAMFERC")),
      RANGE_REFUSES(FILLETRAD, -0.001, cannot("FILLETRAD")),
      RANGE_ACCEPTS(CHAMFERD, -1.0),
      RANGE_ACCEPTS(ANGBASE, -7.5),
      RANGE_ACCEPTS(ANGDIR, 1),
      RANGE_REFUSES(ANGDIR, 2, either(0, 1)),
      RANGE_REFUSES(ORTHOMODE, 2, either(0, 1)),
      RANGE_REFUSES(REGENMODE, 2, either(0, 1)),
      RANGE_REFUSES(FILLMODE, 255, either(0, 1)),
      RANGE_REFUSES(QTEXTMODE, 2, either(0, 1)),
      RANGE_REFUSES(MIRRTEXT, 2, either(0, 1)),
      RANGE_REFUSES(DISPSILH, 2, either(0, 1)),
      RANGE_REFUSES(DIMASO, 2, either(0, 1)),
      RANGE_REFUSES(LIMCHECK, 2, either(0, 1)),
      RANGE_REFUSES(SKPOLY, 2, either(0, 1)),
      RANGE_REFUSES(USRTIMER, 2, either(0, 1)),
      RANGE_REFUSES(SPLFRAME, 2, either(0, 1)),
      // DIMSHO is a flag like the others, so that its undo record, a flag, holds every value.
      RANGE_ACCEPTS(DIMSHO, 0),
      RANGE_REFUSES(DIMSHO, 2, either(0, 1)),
      RANGE_ACCEPTS(EXTMIN, KvGePoint3d(1e6, 1e6, 1e6)),
      RANGE_ACCEPTS(LIMMAX, KvGePoint2d(-5, -5)),
      RANGE_REFUSES(CECOLOR, KvCmColor(KvCmEntityColor::kNone), cannot("CECOLOR")),
      RANGE_ACCEPTS(CECOLOR, KvCmColor(KvCmEntityColor::kByBlock)),
      RANGE_ACCEPTS(CECOLOR, KvCmColor(KvCmEntityColor::kByLayer)),
      RANGE_ACCEPTS(MENUNAME, KvString(u"ACAD")),
      // Not a number and the infinities mean nothing to any of these variables; a range check
      // refuses them with its own text.
      RANGE_REFUSES(ANGBASE, kNaN, cannot("ANGBASE")),
      RANGE_REFUSES(LTSCALE, kNaN, cannot("LTSCALE")),
      RANGE_REFUSES(CHAMFERA, kNaN, cannot("CHAMFERA")),
      RANGE_REFUSES(ELEVATION, kNaN, cannot("ELEVATION")),
      RANGE_REFUSES(PDSIZE, kNaN, cannot("PDSIZE")),
      RANGE_REFUSES(THICKNESS, kInf, cannot("THICKNESS")),
      RANGE_REFUSES(FILLETRAD, -kInf, cannot("FILLETRAD")),
  });
}

TEST_F(SetterRanges, UserPaperSpaceMultilineLineweightAndDisplay) {
  run({
      RANGE_ACCEPTS(USERI1, -32768),
      RANGE_ACCEPTS(USERI5, 32767),
      RANGE_ACCEPTS(USERR3, -1e300),
      RANGE_ACCEPTS(MAXACTVP, 2),
      RANGE_ACCEPTS(MAXACTVP, 64),
      RANGE_REFUSES(MAXACTVP, 1, between(2, 64)),
      RANGE_REFUSES(MAXACTVP, 65, between(2, 64)),
      RANGE_ACCEPTS(SHADEDGE, 3),
      RANGE_REFUSES(SHADEDGE, 4, between(0, 3)),
      RANGE_ACCEPTS(SHADEDIF, 100),
      RANGE_REFUSES(SHADEDIF, 101, between(0, 100)),
      RANGE_REFUSES(SHADEDIF, -1, between(0, 100)),
      RANGE_REFUSES(UNITMODE, 2, either(0, 1)),
      RANGE_ACCEPTS(CMLJUST, 2),
      RANGE_REFUSES(CMLJUST, 3, between(0, 2)),
      RANGE_REFUSES(PROXYGRAPHICS, 2, either(0, 1)),
      RANGE_ACCEPTS(TSTACKSIZE, 25),
      RANGE_ACCEPTS(TSTACKSIZE, 125),
      RANGE_REFUSES(TSTACKSIZE, 24, between(25, 125)),
      RANGE_REFUSES(TSTACKSIZE, 126, between(25, 125)),
      // A caller's -1 arrives as 65535.
      RANGE_REFUSES(TSTACKSIZE, uint16_t(-1), between(25, 125)),
      RANGE_ACCEPTS(TSTACKALIGN, 2),
      RANGE_REFUSES(TSTACKALIGN, 3, between(0, 2)),
      RANGE_ACCEPTS(ISOLINES, 2047),
      RANGE_REFUSES(ISOLINES, 2048, between(0, 2047)),
      RANGE_ACCEPTS(TEXTQLTY, 100),
      RANGE_REFUSES(TEXTQLTY, 101, between(0, 100)),
      RANGE_REFUSES(PDFUNDERLAYSHADEDMODE, 2, either(0, 1)),
      RANGE_REFUSES(WORLDVIEW, 2, either(0, 1)),
      RANGE_REFUSES(PLIMCHECK, 2, either(0, 1)),
      RANGE_REFUSES(VISRETAIN, 2, either(0, 1)),
      RANGE_REFUSES(PLINEGEN, 2, either(0, 1)),
      RANGE_REFUSES(PSLTSCALE, 2, either(0, 1)),
      RANGE_REFUSES(LWDISPLAY, 2, either(0, 1)),
      RANGE_REFUSES(XEDIT, 2, either(0, 1)),
      RANGE_REFUSES(EXTNAMES, 2, either(0, 1)),
      RANGE_REFUSES(OLESTARTUP, 2, either(0, 1)),
      RANGE_REFUSES(PELLIPSE, 2, either(0, 1)),
      RANGE_ACCEPTS(INSUNITS, 24),
      RANGE_REFUSES(INSUNITS, 25, between(0, 24)),
      RANGE_REFUSES(INSUNITS, -1, between(0, 24)),
      RANGE_ACCEPTS(MEASUREMENT, 1),
      RANGE_REFUSES(MEASUREMENT, 2, either(0, 1)),
      RANGE_ACCEPTS(ENDCAPS, 3),
      RANGE_REFUSES(ENDCAPS, 4, between(0, 3)),
      RANGE_REFUSES(JOINSTYLE, -1, between(0, 3)),
      // The plot style types: by layer, by block, by dictionary default, by id.
      RANGE_ACCEPTS(CEPSNTYPE, 3),
      RANGE_REFUSES(CEPSNTYPE, 4, between(0, 3)),
      RANGE_REFUSES(CEPSNTYPE, -1, between(0, 3)),
      RANGE_REFUSES(CEPSNTYPE, 100000, between(0, 3)),
      RANGE_ACCEPTS(CELWEIGHT, -3),
      RANGE_ACCEPTS(CELWEIGHT, 211),
      RANGE_ACCEPTS(CELWEIGHT, 53),
      RANGE_REFUSES(CELWEIGHT, -4, cannot("CELWEIGHT")),
      RANGE_REFUSES(CELWEIGHT, 1, cannot("CELWEIGHT")),
      RANGE_REFUSES(CELWEIGHT, 212, cannot("CELWEIGHT")),
      RANGE_ACCEPTS(PSVPSCALE, 0.0),
      RANGE_REFUSES(PSVPSCALE, -0.001, cannot("PSVPSCALE")),
      RANGE_ACCEPTS(FACETRES, 0.01),
      RANGE_ACCEPTS(FACETRES, 10.0),
      RANGE_REFUSES(FACETRES, 0.0099, "Requires a real between 0.01 and 10."),
      RANGE_REFUSES(FACETRES, 10.0001, "Requires a real between 0.01 and 10."),
      RANGE_ACCEPTS(PEXTMIN, KvGePoint3d(9, 9, 9)),
      RANGE_ACCEPTS(HYPERLINKBASE, KvString(u"http://a/B")),
      RANGE_ACCEPTS(FINGERPRINTGUID, KvString(u"not a guid")),
      RANGE_REFUSES(USERR1, kNaN, cannot("USERR1")),
      RANGE_REFUSES(CMLSCALE, kNaN, cannot("CMLSCALE")),
      RANGE_REFUSES(PSVPSCALE, kNaN, cannot("PSVPSCALE")),
      RANGE_REFUSES(FACETRES, kNaN, "Requires a real between 0.01 and 10."),
      RANGE_REFUSES(USERR5, kInf, cannot("USERR5")),
  });
}

TEST_F(SetterRanges, UcsAnnotationDisplayAndSolidModelling) {
  run({
      RANGE_ACCEPTS(PUCSORTHOVIEW, 0),
      RANGE_ACCEPTS(PUCSORTHOVIEW, 6),
      RANGE_REFUSES(PUCSORTHOVIEW, -1, between(0, 6)),
      RANGE_REFUSES(PUCSORTHOVIEW, 7, between(0, 6)),
      RANGE_REFUSES(UCSORTHOVIEW, 7, between(0, 6)),
      RANGE_ACCEPTS(LAYERNOTIFY, -63),
      RANGE_ACCEPTS(LAYERNOTIFY, 63),
      RANGE_REFUSES(LAYERNOTIFY, -64, between(-63, 63)),
      RANGE_REFUSES(LAYERNOTIFY, 64, between(-63, 63)),
      RANGE_REFUSES(LAYEREVAL, 3, between(0, 2)),
      RANGE_REFUSES(LIGHTINGUNITS, 3, between(0, 2)),
      RANGE_REFUSES(LIGHTSINBLOCKS, 2, either(0, 1)),
      RANGE_REFUSES(DBCSTATE, 2, either(0, 1)),
      RANGE_ACCEPTS(INTERSECTIONCOLOR, 257),
      RANGE_REFUSES(INTERSECTIONCOLOR, 258, between(0, 257)),
      RANGE_ACCEPTS(OBSCUREDCOLOR, 257),
      RANGE_REFUSES(OBSCUREDCOLOR, 258, between(0, 257)),
      RANGE_ACCEPTS(OBSCUREDLTYPE, 11),
      RANGE_REFUSES(OBSCUREDLTYPE, 12, between(0, 11)),
      RANGE_REFUSES(INDEXCTL, 4, between(0, 3)),
      RANGE_ACCEPTS(SORTENTS, 127),
      RANGE_REFUSES(SORTENTS, 128, between(0, 127)),
      RANGE_REFUSES(DIMASSOC, 3, between(0, 2)),
      RANGE_ACCEPTS(FIELDEVAL, 31),
      RANGE_REFUSES(FIELDEVAL, 32, between(0, 31)),
      RANGE_ACCEPTS(UPDATETHUMBNAIL, 31),
      RANGE_REFUSES(UPDATETHUMBNAIL, 32, between(0, 31)),
      RANGE_REFUSES(ANNOALLVISIBLE, 2, either(0, 1)),
      RANGE_REFUSES(MSLTSCALE, 2, either(0, 1)),
      RANGE_REFUSES(INTERSECTIONDISPLAY, 2, either(0, 1)),
      RANGE_REFUSES(HIDETEXT, 2, either(0, 1)),
      RANGE_REFUSES(HPINHERIT, 2, either(0, 1)),
      RANGE_ACCEPTS(ANNOTATIVEDWG, 1),
      RANGE_REFUSES(ANNOTATIVEDWG, 2, either(0, 1)),
      RANGE_ACCEPTS(DRAWORDERCTL, 3),
      RANGE_REFUSES(DRAWORDERCTL, 4, between(0, 3)),
      RANGE_ACCEPTS(SHOWHIST, 2),
      RANGE_REFUSES(SHOWHIST, 3, between(0, 2)),
      RANGE_ACCEPTS(SOLIDHIST, 1),
      RANGE_REFUSES(SOLIDHIST, 2, either(0, 1)),
      RANGE_ACCEPTS(LOFTPARAM, 15),
      RANGE_REFUSES(LOFTPARAM, 16, between(0, 15)),
      RANGE_ACCEPTS(LOFTNORMALS, 6),
      RANGE_REFUSES(LOFTNORMALS, 7, between(0, 6)),
      RANGE_ACCEPTS(HALOGAP, -5),
      RANGE_ACCEPTS(MSOLESCALE, 0.0),
      RANGE_REFUSES(MSOLESCALE, -0.5, cannot("MSOLESCALE")),
      RANGE_ACCEPTS(PSOLWIDTH, 2.2250738585072014e-308),
      RANGE_REFUSES(PSOLWIDTH, 0.0, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      RANGE_REFUSES(PSOLWIDTH, -1.0, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      RANGE_ACCEPTS(LOFTANG1, 6.283185307179586),
      RANGE_REFUSES(LOFTANG1, 6.3, "Requires a real between 0 and 6.28319."),
      RANGE_REFUSES(LOFTANG2, -0.1, "Requires a real between 0 and 6.28319."),
      RANGE_ACCEPTS(LOFTMAG1, 0.0),
      RANGE_ACCEPTS(LOFTMAG2, 1e100),
      RANGE_REFUSES(LOFTMAG2, -1e-3, "Requires a real between 0 and 1e+100."),
      RANGE_REFUSES(LOFTMAG1, 1.1e100, "Requires a real between 0 and 1e+100."),
      RANGE_ACCEPTS(HPORIGIN, KvGePoint2d(3, -4)),
      RANGE_ACCEPTS(UCSORGBACK, KvGePoint3d(0, 0, -9)),
      RANGE_ACCEPTS(PROJECTNAME, KvString(u"Bridge")),
      RANGE_REFUSES(MSOLESCALE, kNaN, cannot("MSOLESCALE")),
      RANGE_REFUSES(PSOLWIDTH, kNaN, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      RANGE_REFUSES(LOFTANG1, kNaN, "Requires a real between 0 and 6.28319."),
      RANGE_REFUSES(PSOLWIDTH, kInf, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      RANGE_REFUSES(LOFTMAG2, kNaN, "Requires a real between 0 and 1e+100."),
      RANGE_REFUSES(LOFTMAG1, kInf, "Requires a real between 0 and 1e+100."),
  });
}

TEST_F(SetterRanges, RangeErrorsCarryTheirBoundsAndTheVariablesName) {
  const struct {
    std::function<void(KvDbDatabase&)> set;
    const char* name;
    double lower, upper;
  } cases[] = {
      {[](KvDbDatabase& d) { d.assignPSOLWIDTH(0.0); }, "PSOLWIDTH", 2.2250738585072014e-308,
       1.7976931348623157e+308},
      {[](KvDbDatabase& d) { d.assignFACETRES(11.0); }, "FACETRES", 0.01, 10.0},
      {[](KvDbDatabase& d) { d.assignLAYERNOTIFY(64); }, "LAYERNOTIFY", -63, 63},
      {[](KvDbDatabase& d) { d.assignCEPSNTYPE(4); }, "CEPSNTYPE", 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.set(*database);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      const auto* context = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get());
      ASSERT_NE(context, nullptr);
      EXPECT_EQ(std::string(context->name().toAnsi()), c.name);
      ASSERT_TRUE(context->lowerLimit() && context->upperLimit());
      const bool real = context->lowerLimit()->groupCode() == 5001;
      EXPECT_EQ(context->upperLimit()->groupCode(), real ? 5001 : 5010);
      if (real) {
        EXPECT_EQ(context->lowerLimit()->doubleValue(), c.lower);
        EXPECT_EQ(context->upperLimit()->doubleValue(), c.upper);
      } else {
        EXPECT_EQ(context->lowerLimit()->groupCode(), 5010);
        EXPECT_EQ(context->lowerLimit()->intValue(), int32_t(c.lower));
        EXPECT_EQ(context->upperLimit()->intValue(), int32_t(c.upper));
      }
    }
  }
}

#undef RANGE_ACCEPTS
#undef RANGE_REFUSES

}  // namespace kvdbheadersetterrangestest
