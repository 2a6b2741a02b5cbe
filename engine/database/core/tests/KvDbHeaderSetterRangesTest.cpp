#include <cmath>
#include <functional>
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

// The range checks of the setters, one test per group of variables.
class SetterRanges : public HeaderSetters {};

}  // namespace

TEST_F(SetterRanges, DrawingUnitsAndEntityDefaults) {
  runCases({
      SETTER_ACCEPTS(LUNITS, 1),
      SETTER_ACCEPTS(LUNITS, 5),
      SETTER_REFUSES(LUNITS, 0, between(1, 5)),
      SETTER_REFUSES(LUNITS, 6, between(1, 5)),
      SETTER_ACCEPTS(LUPREC, 8),
      SETTER_REFUSES(LUPREC, 9, between(0, 8)),
      SETTER_REFUSES(LUPREC, -1, between(0, 8)),
      SETTER_ACCEPTS(AUPREC, 8),
      SETTER_REFUSES(AUPREC, 9, between(0, 8)),
      SETTER_REFUSES(AUPREC, -1, between(0, 8)),
      SETTER_ACCEPTS(AUNITS, 4),
      SETTER_REFUSES(AUNITS, 5, between(0, 4)),
      SETTER_ACCEPTS(ATTMODE, 2),
      SETTER_REFUSES(ATTMODE, 3, between(0, 2)),
      SETTER_ACCEPTS(SURFU, 200),
      SETTER_REFUSES(SURFU, 201, between(0, 200)),
      SETTER_REFUSES(SURFU, -1, between(0, 200)),
      SETTER_ACCEPTS(SURFV, 0),
      SETTER_REFUSES(SURFV, 201, between(0, 200)),
      SETTER_ACCEPTS(SURFTYPE, 8),
      SETTER_REFUSES(SURFTYPE, 4, between(5, 8)),
      SETTER_REFUSES(SURFTYPE, 9, between(5, 8)),
      SETTER_ACCEPTS(SPLINETYPE, 5),
      SETTER_ACCEPTS(SPLINETYPE, 6),
      SETTER_REFUSES(SPLINETYPE, 4, either(5, 6)),
      SETTER_REFUSES(SPLINETYPE, 7, either(5, 6)),
      SETTER_ACCEPTS(PDMODE, 0),
      SETTER_ACCEPTS(PDMODE, 4),
      SETTER_ACCEPTS(PDMODE, 35),
      SETTER_ACCEPTS(PDMODE, 66),
      SETTER_ACCEPTS(PDMODE, 100),
      SETTER_REFUSES(PDMODE, 5, cannot("PDMODE")),
      SETTER_REFUSES(PDMODE, 31, cannot("PDMODE")),
      SETTER_REFUSES(PDMODE, 37, cannot("PDMODE")),
      SETTER_REFUSES(PDMODE, 101, cannot("PDMODE")),
      SETTER_REFUSES(PDMODE, 128, cannot("PDMODE")),
      SETTER_REFUSES(PDMODE, -1, cannot("PDMODE")),
      SETTER_ACCEPTS(SPLINESEGS, -8),
      SETTER_ACCEPTS(SPLINESEGS, 8),
      SETTER_REFUSES(SPLINESEGS, 0, cannot("SPLINESEGS")),
      SETTER_ACCEPTS(SURFTAB1, 0),
      SETTER_ACCEPTS(SURFTAB2, -3),
      SETTER_REFUSES(LTSCALE, 0.0, cannot("LTSCALE")),
      SETTER_REFUSES(LTSCALE, -1.0, cannot("LTSCALE")),
      SETTER_REFUSES(CELTSCALE, 0.0, cannot("CELTSCALE")),
      SETTER_ACCEPTS(CELTSCALE, 1e-300),
      SETTER_ACCEPTS(TRACEWID, 0.0),
      SETTER_REFUSES(TRACEWID, -0.001, cannot("TRACEWID")),
      SETTER_ACCEPTS(CHAMFERA, 0.0),
      SETTER_REFUSES(CHAMFERA, -0.001, cannot("CHAMFERA")),
      SETTER_REFUSES(CHAMFERB, -0.001, cannot("CHAMFERB")),
      SETTER_REFUSES(CHAMFERC, -0.001, cannot("CHAMFERC")),
      SETTER_REFUSES(FILLETRAD, -0.001, cannot("FILLETRAD")),
      SETTER_ACCEPTS(CHAMFERD, -1.0),
      SETTER_ACCEPTS(ANGBASE, -7.5),
      SETTER_ACCEPTS(ANGDIR, 1),
      SETTER_REFUSES(ANGDIR, 2, either(0, 1)),
      SETTER_REFUSES(ORTHOMODE, 2, either(0, 1)),
      SETTER_REFUSES(REGENMODE, 2, either(0, 1)),
      SETTER_REFUSES(FILLMODE, 255, either(0, 1)),
      SETTER_REFUSES(QTEXTMODE, 2, either(0, 1)),
      SETTER_REFUSES(MIRRTEXT, 2, either(0, 1)),
      SETTER_REFUSES(DISPSILH, 2, either(0, 1)),
      SETTER_REFUSES(DIMASO, 2, either(0, 1)),
      SETTER_REFUSES(LIMCHECK, 2, either(0, 1)),
      SETTER_REFUSES(SKPOLY, 2, either(0, 1)),
      SETTER_REFUSES(USRTIMER, 2, either(0, 1)),
      SETTER_REFUSES(SPLFRAME, 2, either(0, 1)),
      // DIMSHO is a flag like the others, so that its undo record, a flag, holds every value.
      SETTER_ACCEPTS(DIMSHO, 0),
      SETTER_REFUSES(DIMSHO, 2, either(0, 1)),
      SETTER_ACCEPTS(EXTMIN, KvGePoint3d(1e6, 1e6, 1e6)),
      SETTER_ACCEPTS(LIMMAX, KvGePoint2d(-5, -5)),
      SETTER_REFUSES(CECOLOR, KvCmColor(KvCmEntityColor::kNone), cannot("CECOLOR")),
      SETTER_ACCEPTS(CECOLOR, KvCmColor(KvCmEntityColor::kByBlock)),
      SETTER_ACCEPTS(CECOLOR, KvCmColor(KvCmEntityColor::kByLayer)),
      SETTER_ACCEPTS(MENUNAME, KvString(u"ACAD")),
      // Not a number and the infinities mean nothing to any of these variables; a range check
      // refuses them with its own text.
      SETTER_REFUSES(ANGBASE, kNaN, cannot("ANGBASE")),
      SETTER_REFUSES(LTSCALE, kNaN, cannot("LTSCALE")),
      SETTER_REFUSES(CHAMFERA, kNaN, cannot("CHAMFERA")),
      SETTER_REFUSES(ELEVATION, kNaN, cannot("ELEVATION")),
      SETTER_REFUSES(PDSIZE, kNaN, cannot("PDSIZE")),
      SETTER_REFUSES(THICKNESS, kInf, cannot("THICKNESS")),
      SETTER_REFUSES(FILLETRAD, -kInf, cannot("FILLETRAD")),
  });
}

TEST_F(SetterRanges, UserPaperSpaceMultilineLineweightAndDisplay) {
  runCases({
      SETTER_ACCEPTS(USERI1, -32768),
      SETTER_ACCEPTS(USERI5, 32767),
      SETTER_ACCEPTS(USERR3, -1e300),
      SETTER_ACCEPTS(MAXACTVP, 2),
      SETTER_ACCEPTS(MAXACTVP, 64),
      SETTER_REFUSES(MAXACTVP, 1, between(2, 64)),
      SETTER_REFUSES(MAXACTVP, 65, between(2, 64)),
      SETTER_ACCEPTS(SHADEDGE, 3),
      SETTER_REFUSES(SHADEDGE, 4, between(0, 3)),
      SETTER_ACCEPTS(SHADEDIF, 100),
      SETTER_REFUSES(SHADEDIF, 101, between(0, 100)),
      SETTER_REFUSES(SHADEDIF, -1, between(0, 100)),
      SETTER_REFUSES(UNITMODE, 2, either(0, 1)),
      SETTER_ACCEPTS(CMLJUST, 2),
      SETTER_REFUSES(CMLJUST, 3, between(0, 2)),
      SETTER_REFUSES(PROXYGRAPHICS, 2, either(0, 1)),
      SETTER_ACCEPTS(TSTACKSIZE, 25),
      SETTER_ACCEPTS(TSTACKSIZE, 125),
      SETTER_REFUSES(TSTACKSIZE, 24, between(25, 125)),
      SETTER_REFUSES(TSTACKSIZE, 126, between(25, 125)),
      // A caller's -1 arrives as 65535.
      SETTER_REFUSES(TSTACKSIZE, uint16_t(-1), between(25, 125)),
      SETTER_ACCEPTS(TSTACKALIGN, 2),
      SETTER_REFUSES(TSTACKALIGN, 3, between(0, 2)),
      SETTER_ACCEPTS(ISOLINES, 2047),
      SETTER_REFUSES(ISOLINES, 2048, between(0, 2047)),
      SETTER_ACCEPTS(TEXTQLTY, 100),
      SETTER_REFUSES(TEXTQLTY, 101, between(0, 100)),
      SETTER_REFUSES(PDFUNDERLAYSHADEDMODE, 2, either(0, 1)),
      SETTER_REFUSES(WORLDVIEW, 2, either(0, 1)),
      SETTER_REFUSES(PLIMCHECK, 2, either(0, 1)),
      SETTER_REFUSES(VISRETAIN, 2, either(0, 1)),
      SETTER_REFUSES(PLINEGEN, 2, either(0, 1)),
      SETTER_REFUSES(PSLTSCALE, 2, either(0, 1)),
      SETTER_REFUSES(LWDISPLAY, 2, either(0, 1)),
      SETTER_REFUSES(XEDIT, 2, either(0, 1)),
      SETTER_REFUSES(EXTNAMES, 2, either(0, 1)),
      SETTER_REFUSES(OLESTARTUP, 2, either(0, 1)),
      SETTER_REFUSES(PELLIPSE, 2, either(0, 1)),
      SETTER_ACCEPTS(INSUNITS, 24),
      SETTER_REFUSES(INSUNITS, 25, between(0, 24)),
      SETTER_REFUSES(INSUNITS, -1, between(0, 24)),
      SETTER_ACCEPTS(MEASUREMENT, 1),
      SETTER_REFUSES(MEASUREMENT, 2, either(0, 1)),
      SETTER_ACCEPTS(ENDCAPS, 3),
      SETTER_REFUSES(ENDCAPS, 4, between(0, 3)),
      SETTER_REFUSES(JOINSTYLE, -1, between(0, 3)),
      // The plot style types: by layer, by block, by dictionary default, by id.
      SETTER_ACCEPTS(CEPSNTYPE, 3),
      SETTER_REFUSES(CEPSNTYPE, 4, between(0, 3)),
      SETTER_REFUSES(CEPSNTYPE, -1, between(0, 3)),
      SETTER_REFUSES(CEPSNTYPE, 100000, between(0, 3)),
      SETTER_ACCEPTS(CELWEIGHT, -3),
      SETTER_ACCEPTS(CELWEIGHT, 211),
      SETTER_ACCEPTS(CELWEIGHT, 53),
      SETTER_REFUSES(CELWEIGHT, -4, cannot("CELWEIGHT")),
      SETTER_REFUSES(CELWEIGHT, 1, cannot("CELWEIGHT")),
      SETTER_REFUSES(CELWEIGHT, 212, cannot("CELWEIGHT")),
      SETTER_ACCEPTS(PSVPSCALE, 0.0),
      SETTER_REFUSES(PSVPSCALE, -0.001, cannot("PSVPSCALE")),
      SETTER_ACCEPTS(FACETRES, 0.01),
      SETTER_ACCEPTS(FACETRES, 10.0),
      SETTER_REFUSES(FACETRES, 0.0099, "Requires a real between 0.01 and 10."),
      SETTER_REFUSES(FACETRES, 10.0001, "Requires a real between 0.01 and 10."),
      SETTER_ACCEPTS(PEXTMIN, KvGePoint3d(9, 9, 9)),
      SETTER_ACCEPTS(HYPERLINKBASE, KvString(u"http://a/B")),
      SETTER_ACCEPTS(FINGERPRINTGUID, KvString(u"not a guid")),
      SETTER_REFUSES(USERR1, kNaN, cannot("USERR1")),
      SETTER_REFUSES(CMLSCALE, kNaN, cannot("CMLSCALE")),
      SETTER_REFUSES(PSVPSCALE, kNaN, cannot("PSVPSCALE")),
      SETTER_REFUSES(FACETRES, kNaN, "Requires a real between 0.01 and 10."),
      SETTER_REFUSES(USERR5, kInf, cannot("USERR5")),
  });
}

TEST_F(SetterRanges, UcsAnnotationDisplayAndSolidModelling) {
  runCases({
      SETTER_ACCEPTS(PUCSORTHOVIEW, 0),
      SETTER_ACCEPTS(PUCSORTHOVIEW, 6),
      SETTER_REFUSES(PUCSORTHOVIEW, -1, between(0, 6)),
      SETTER_REFUSES(PUCSORTHOVIEW, 7, between(0, 6)),
      SETTER_REFUSES(UCSORTHOVIEW, 7, between(0, 6)),
      SETTER_ACCEPTS(LAYERNOTIFY, -63),
      SETTER_ACCEPTS(LAYERNOTIFY, 63),
      SETTER_REFUSES(LAYERNOTIFY, -64, between(-63, 63)),
      SETTER_REFUSES(LAYERNOTIFY, 64, between(-63, 63)),
      SETTER_REFUSES(LAYEREVAL, 3, between(0, 2)),
      SETTER_REFUSES(LIGHTINGUNITS, 3, between(0, 2)),
      SETTER_REFUSES(LIGHTSINBLOCKS, 2, either(0, 1)),
      SETTER_REFUSES(DBCSTATE, 2, either(0, 1)),
      SETTER_ACCEPTS(INTERSECTIONCOLOR, 257),
      SETTER_REFUSES(INTERSECTIONCOLOR, 258, between(0, 257)),
      SETTER_ACCEPTS(OBSCUREDCOLOR, 257),
      SETTER_REFUSES(OBSCUREDCOLOR, 258, between(0, 257)),
      SETTER_ACCEPTS(OBSCUREDLTYPE, 11),
      SETTER_REFUSES(OBSCUREDLTYPE, 12, between(0, 11)),
      SETTER_REFUSES(INDEXCTL, 4, between(0, 3)),
      SETTER_ACCEPTS(SORTENTS, 127),
      SETTER_REFUSES(SORTENTS, 128, between(0, 127)),
      SETTER_REFUSES(DIMASSOC, 3, between(0, 2)),
      SETTER_ACCEPTS(FIELDEVAL, 31),
      SETTER_REFUSES(FIELDEVAL, 32, between(0, 31)),
      SETTER_ACCEPTS(UPDATETHUMBNAIL, 31),
      SETTER_REFUSES(UPDATETHUMBNAIL, 32, between(0, 31)),
      SETTER_REFUSES(ANNOALLVISIBLE, 2, either(0, 1)),
      SETTER_REFUSES(MSLTSCALE, 2, either(0, 1)),
      SETTER_REFUSES(INTERSECTIONDISPLAY, 2, either(0, 1)),
      SETTER_REFUSES(HIDETEXT, 2, either(0, 1)),
      SETTER_REFUSES(HPINHERIT, 2, either(0, 1)),
      SETTER_ACCEPTS(ANNOTATIVEDWG, 1),
      SETTER_REFUSES(ANNOTATIVEDWG, 2, either(0, 1)),
      SETTER_ACCEPTS(DRAWORDERCTL, 3),
      SETTER_REFUSES(DRAWORDERCTL, 4, between(0, 3)),
      SETTER_ACCEPTS(SHOWHIST, 2),
      SETTER_REFUSES(SHOWHIST, 3, between(0, 2)),
      SETTER_ACCEPTS(SOLIDHIST, 1),
      SETTER_REFUSES(SOLIDHIST, 2, either(0, 1)),
      SETTER_ACCEPTS(LOFTPARAM, 15),
      SETTER_REFUSES(LOFTPARAM, 16, between(0, 15)),
      SETTER_ACCEPTS(LOFTNORMALS, 6),
      SETTER_REFUSES(LOFTNORMALS, 7, between(0, 6)),
      SETTER_ACCEPTS(HALOGAP, -5),
      SETTER_ACCEPTS(MSOLESCALE, 0.0),
      SETTER_REFUSES(MSOLESCALE, -0.5, cannot("MSOLESCALE")),
      SETTER_ACCEPTS(PSOLWIDTH, 2.2250738585072014e-308),
      SETTER_REFUSES(PSOLWIDTH, 0.0, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      SETTER_REFUSES(PSOLWIDTH, -1.0, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      SETTER_ACCEPTS(LOFTANG1, 6.283185307179586),
      SETTER_REFUSES(LOFTANG1, 6.3, "Requires a real between 0 and 6.28319."),
      SETTER_REFUSES(LOFTANG2, -0.1, "Requires a real between 0 and 6.28319."),
      SETTER_ACCEPTS(LOFTMAG1, 0.0),
      SETTER_ACCEPTS(LOFTMAG2, 1e100),
      SETTER_REFUSES(LOFTMAG2, -1e-3, "Requires a real between 0 and 1e+100."),
      SETTER_REFUSES(LOFTMAG1, 1.1e100, "Requires a real between 0 and 1e+100."),
      SETTER_ACCEPTS(HPORIGIN, KvGePoint2d(3, -4)),
      SETTER_ACCEPTS(UCSORGBACK, KvGePoint3d(0, 0, -9)),
      SETTER_ACCEPTS(PROJECTNAME, KvString(u"Bridge")),
      SETTER_REFUSES(MSOLESCALE, kNaN, cannot("MSOLESCALE")),
      SETTER_REFUSES(PSOLWIDTH, kNaN, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      SETTER_REFUSES(LOFTANG1, kNaN, "Requires a real between 0 and 6.28319."),
      SETTER_REFUSES(PSOLWIDTH, kInf, "Requires a real between 2.22507e-308 and 1.79769e+308."),
      SETTER_REFUSES(LOFTMAG2, kNaN, "Requires a real between 0 and 1e+100."),
      SETTER_REFUSES(LOFTMAG1, kInf, "Requires a real between 0 and 1e+100."),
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

}  // namespace kvdbheadersetterrangestest
