// Shared by the SAT and SAB fuzz targets: the input either stands alone or edits a document the
// program makes itself (a box and a record of every other kind: procedural curves with laws and
// components, blend, sum, offset and taper surfaces, history, refinement, annotation and template records, and the attributes of every
// kind read field by field), so that the fuzzer reaches the
// record readers from its first run. Whatever reads must write, read back and write the same
// bytes again.
#ifndef ACIS_DOCUMENT_FUZZ_SUPPORT_H
#define ACIS_DOCUMENT_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvGePoint3d.h"
#include "KvError.h"

namespace acisfuzz {

inline KvTimeStamp fixedClock() {
  KvTimeStamp t;
  t.setDate(5, 5, 2004);
  return t;
}

inline const std::string& seedText() {
  static const std::string text = [] {
    std::string sat = kvacisfixtures::boxesSat(1, true);
    const std::string extra =
        "mystery $-1 -1 $0 7 2.5 @3 abc forward #\r\n"
        "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 "
        "2 0 0 3 0 0 0 null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I #\r\n"
        "intcurve-curve $-1 -1 $-1 reversed { ref 0 } I I #\r\n"
        "spline-surface $-1 -1 $-1 forward { rotsur straight 0 0 0 1 0 0 I I 0 0 0 0 0 1 none "
        "F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #\r\n"
        "intcurve-curve $-1 -1 $-1 forward { future_cur } I I #\r\n"
        "cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #\r\n"
        "tvertex-vertex $-1 -1 $-1 $-1 $-1 0.001 #\r\n"
        "name_attrib-gen-attrib $-1 -1 $-1 $-1 $0 keep lose apply copy @2 nm #\r\n"
        "intcurve-curve $-1 -1 $-1 forward { lawintcur full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 "
        "null_surface null_surface nullbs nullbs I I 0 0 0 @1 X 2 @5 TRANS 1 0 0 0 1 0 0 0 1 0 "
        "0 0 1 no_rotate no_reflect no_shear @4 EDGE straight 0 0 0 1 0 0 F 0 F 1 0 1 0 } I I #\r\n"
        "intcurve-curve $-1 -1 $-1 forward { comp_int_cur none F 0 F 2 OPEN null_surface "
        "null_surface nullbs nullbs F 0 F 2 0 0 0 2 0 1 False straight 0 0 0 1 0 0 F 0 F 1 "
        "straight 1 0 0 0 1 0 F 0 F 1 } F 0 F 2 #\r\n"
        "persubent-acadSolidHistory-attrib $-1 -1 $-1 $-1 $0 3 1 5 20 #\r\n"
        "eye_refinement $-1 -1 @3 tri 4 @4 ntol 2 @10 end_fields #\r\n"
        "split_annotation-annotation $-1 -1 unhooked $-1 $-1 $-1 output_ee not_output_ee "
        "output_ee #\r\n"
        "vertex_template $-1 -1 2 4 5 #\r\n"
        "intcurve-curve $-1 -1 $-1 forward { Helix_int_cur F 0 F 12.5 0 0 0 1 0 0 0 1 0 0 0 2 0 "
        "} I I #\r\n"
        "spline-surface $-1 -1 $-1 forward { helix_spl_line F 0 F 1 F 0 F 6.5 F 0 F 6.5 0 0 0 1 0 "
        "0 0 1 0 0 0 2 0 0 0 1 null_surface null_surface nullbs nullbs 0 0 1 } I I I I #\r\n"
        "spline-surface $-1 -1 $-1 forward { helix_spl_circ F -3 F 3 F 0 F 6 0 F 0 F 6 0 0 0 3 0 "
        "0 0 3 0 0 0 2 0 0 0 1 null_surface null_surface nullbs nullbs 0.5 } I I I I #\r\n"
        "pcurve $-1 -1 $-1 0 forward { lawpc nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 0 0 1 1 0 "
        "0 forward_v I I I I @3 X*2 0 0 2 } 0 0 #\r\n"
        "rh_light-rh_entity $-1 -1 2 @5 plain @5 color -4 0.5 0.25 1 #\r\n"
        "render-rbase-attrib $-1 -1 $-1 $-1 $0 $-1 $-1 3 1 1 0 0 0 1 0 0 0 1 5 6 7 2 rotate "
        "no_reflect no_shear #\r\n"
        "pid_name-sg-attrib $-1 -1 $-1 $-1 $0 @2 ab 7 1 2 #\r\n"
        "Spline_Data-adesk-attrib $-1 -1 $-1 $-1 $0 1 1 2 3 0 0 1 0 1 0 4 #\r\n"
        "truecolor-adesk-attrib $-1 -1 $-1 $-1 $0 -1023442944 #\r\n"
        "tag-sys-attrib $-1 -1 $-1 $-1 $0 origin_live $1 #\r\n"
        "vertedge-sys-attrib $-1 -1 $-1 $-1 $0 3 $1 $-1 $2 #\r\n"
        "vblend-blend-sys-attrib $-1 -1 $-1 $-1 $0 0.5 slope_continuous bl_v_auto_linear #\r\n"
        "const_round-ffblend-blend-sys-attrib $-1 -1 $-1 $-1 $0 convex $-1 $-1 1 2 3 4 set free 5 "
        "6 cap plane 0 0 0 0 0 1 1 0 0 forward_v I I I I 7 8 0.5 #\r\n"
        "DXID-attrib $-1 -1 $-1 $-1 $0 @8 STEP Id# @2 12 #\r\n"
        "ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib $-1 -1 $-1 $-1 $0 1 0 0 0 1 0 "
        "0 0 1 0 0 0 1 no_rotate no_reflect no_shear 1 0 0 0 1 0 0 0 1 0 0 0 1 rotate reflect "
        "shear 3 T F T $1 0.5 0.25 1 2 #\r\n"
        // The blend family: a rolling-ball blend, a vertex blend and a sum surface.
        "spline-surface $-1 -1 $-1 forward { rbblnsur @11 blendsupsur plane 0 0 0 0 0 1 1 0 0 "
        "forward_v I I I I null_curve nullbs 0 0 0 @11 blendsupcur null_surface straight 0 0 0 1 "
        "0 0 I I nullbs 0 0 0 straight 0 0 0 0 1 0 I I 1 -1 two_radii two_ends uncalibrated 0 0 1 "
        "1 elliptical calibrated 0 0 1 2 3 4 5 6 left rnd_chamfer radius fixed_width uncalibrated "
        "0 0 0.5 F 0 F 1 F 0 F 2 7 0.5 0.25 8 none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR "
        "NON_SINGULAR 0 0 0 0 0 0 } I I I I #\r\n"
        "spline-surface $-1 -1 $-1 forward { vertexblendsur 2 circle cross 0 0 1 smooth "
        "non_smooth 0.5 straight 0 0 0 1 0 0 I I torus 1 2 3 0.5 0.25 forward deg non_cross 0 0 0 "
        "non_smooth non_smooth 0 0 0 0 1 0 0 0 1 0 5 0.001 } I I I I #\r\n"
        "spline-surface $-1 -1 $-1 forward { sumsur ellipse 0 0 0 0 0 1 1 0 0 1 I I straight 0 0 "
        "0 0 0 1 F 0 F 1 0 0 0 none F 0 F 6 F 0 F 1 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 "
        "0 } I I I I #\r\n"
        // The offset and taper family.
        "spline-surface $-1 -1 $-1 forward { offsur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I 0.5 "
        "reversed forward none F 0 F 1 F 0 F 1 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } "
        "I I I I #\r\n"
        "spline-surface $-1 -1 $-1 forward { ruledtapersur plane 0 0 0 0 0 1 1 0 0 forward_v I I "
        "I I straight 0 0 0 1 0 0 F 0 F 1 nullbs 0.5 none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR "
        "NON_SINGULAR 0 0 0 0 0 0 0 0 1 0.5 2 3 } I I I I #\r\n";
    // The box's header counts its own records, which would end the reading before the records
    // added here: a count of 0 reads up to the end marker.
    sat.replace(0, sat.find("\r\n"), "700 0 1 0 ");
    return sat.insert(sat.find("End-of-ACIS-data"), extra);
  }();
  return text;
}

// A document of one family of procedural surfaces, at a version that names every member, so
// that the fuzzer starts inside each family's readers.
inline std::string familySeed(int32_t version, const std::string& records) {
  return std::to_string(version) + " 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "asmheader $-1 -1 @12 208.0.4.7009 #\r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\n" +
         records + (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

inline std::string familySurface(const std::string& subtype) {
  return "spline-surface $-1 -1 $-1 forward { " + subtype + " } I I I I #\r\n";
}

// The approximation of the unit square, and a base without one.
inline const char* seedSquare() {
  return "full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 "
         "0 0";
}
inline const char* seedNoApprox() {
  return "none F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
}

// Tube, pipe, net, loft and closed loft with the sections they share.
inline std::string tubeLoftSeed() {
  const std::string line = "straight 0 0 0 1 0 0 F 0 F 1";
  const std::string section = "1 7 straight 0 0 0 1 0 0 I I null_surface nullbs F 213 1 0 0.5 "
                              "0.75 0 1 1 0 0 1 null_curve 1 nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 5";
  const std::string square = seedSquare();
  return familySeed(
      21800,
      familySurface("tubesur 20900 " + square + " 2.5 " + line) +
          familySurface("pipe_spl_sur 20900 -2 " + line + " " + line + " F 0 F 3 " + square +
                        " T") +
          familySurface("net_spl_sur 20900 1 0 " + section + " 2 0 " + section + " 1 " + section +
                        " 1 2 3 4 -1 -1 1 0 0 0 0 0 1 @8 null_law @8 null_law @8 null_law @1 X "
                        "1 @4 EDGE " + line + " 0 1 " + square + " F") +
          familySurface("loft_spl_sur 21201 1 0.25 " + section + " 1 0.5 " + section +
                        " I I F 0 F 1 F T F T 3 4 " + square + " F") +
          familySurface("cl_loft_spl_sur 21201 " + square + " T " + section + " 1 " + section +
                        " 0.5 T F 4 T " + section + " 1.5 F 1 nubs 1 open 2 0 1 1 1 0 0 0 1 0 "
                        "0 F 0 F 1 nubs 1 open 2 0 1 1 1 0 0 0 2 0 0"));
}

// The flat sweep and the sweep surface with each profile and path manager.
inline std::string sweepSeed() {
  const std::string line = "straight 0 0 0 1 0 0 F 0 F 1";
  const std::string transform = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";
  const std::string profile = "0 " + line + " F 0 F 1 is_planar 0 0 0 0 0 1 5 6 7 1 0 0 0 1 0 0 "
                                            "0 1 ";
  const std::string draft = "-2 " + line + " F 0 F 1 not_planar 0 0 0 1 0 0 0 1 0 0 0 1 @5 X+0.1 "
                                           "1 @5 TRANS " + transform + " F 0 F 2 0 0 1 ";
  const std::string common = "has_z " + line + " F 0 F 1 0.5 ";
  const std::string square = seedSquare();
  return familySeed(
      21800,
      familySurface("sweep_spl_sur 20900 normal " + line + " " + line +
                    " angled 0 0 1 0 1 0 0 0 0 1 0 0 0 1 0 0 0 1 0 2 0 1 @8 null_law @3 X*2 0 "
                    "@8 null_law " + square) +
          familySurface("sweep_sur 21201 not_on " + profile + "1 " + common + "has_scale @3 X*2 "
                        "1 @5 TRANS " + transform + " @1 X 0 yes_twist_periodic " + square + " T") +
          familySurface("sweep_sur 21201 on_xy " + draft + "2 " + common + "no_scale no_rail " +
                        line + " F 0 F 1 1 3 0.25 0.5 0.75 1.5 2.5 periodic no_x_scaling "
                        "yes_y_scaling " + square + " F") +
          familySurface("sweep_sur 21201 not_on " + profile + "2 " + common + "no_scale has_rail "
                        "1 2 3 yes_x_scaling no_y_scaling " + seedNoApprox() + " F") +
          familySurface("sweep_sur 21201 not_on " + profile + "3 " + common + "no_scale "
                        "null_surface has_pcurve " + line + " no_svec has_correction 1 0 0 0 1 0 " +
                        square + " F"));
}

// Cylinder, law, deformed and T-spline surfaces.
inline std::string cylLawSeed() {
  const std::string square = seedSquare();
  const std::string transform = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";
  return familySeed(
      22300,
      familySurface("cyl_spl_sur 21201 ellipse 0 0 0 0 0 1 1 0 0 1 I I 0 0 1 1 2 3 " + square +
                    " T") +
          familySurface("lawsur 20900 @3 X+Y 0 1 @3 2*X 0 " + square + " F") +
          familySurface("defm_spl_sur 21200 null_surface 7 0 0 0 0 0 1 0.5 0.25 " + transform +
                        " 1 0.5 0.25 0.75 " + square + " T 1.5 2.5") +
          familySurface("t_spl_sur 20900 " + square + " F 0 F 1 I I True 0.5 3 { "
                        "t_spl_subtrans_object @2 ab False @3 cde } 4"));
}

// Skin surfaces whose section curves hold a law and a parameter curve, a null one, or two
// sections and two curve definitions.
inline std::string skinSeed() {
  const std::string line = "straight 0 0 0 1 0 0 F 0 F 1";
  const std::string plane = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";
  const std::string pcurve =
      "pcurve forward { exp_par_cur nubs 1 open 2 0 1 1 1 0 0 1 1 0 " + plane + " } 0 0";
  const std::string section = "1 2 3 4 5 1 1 " + line +
                              " null_surface nullbs F 211 0 0 0 0 0 0 0 null_curve 0 -1 0 0 1 0.5 ";
  return familySeed(
      21800,
      familySurface("skin_spl_sur 20900 TRUE ARC SKIN 1 " + section + "@3 X*2 0 " + pcurve + " 1 " +
                    line + " " + seedSquare() + " T") +
          familySurface("skin_spl_sur 20900 FALSE ISO PERPENDICULAR 1 " + section +
                        "@8 null_law null_pcurve 0 " + seedNoApprox() + " F") +
          familySurface("skin_spl_sur 20900 FALSE ARC SKIN 2 " + section + "@1 X 0 null_pcurve " +
                        section + "@8 null_law " + pcurve + " 2 " + line + " " + line + " " +
                        seedSquare() + " F"));
}

// The documents an edited input starts from: the one of every record kind, then one per family
// of procedural surfaces.
inline const std::vector<std::string>& seedTexts() {
  static const std::vector<std::string> texts = {
      // clang-format off
      seedText(),
      tubeLoftSeed(),
      sweepSeed(),
      cylLawSeed(),
      skinSeed(),
      // clang-format on
  };
  return texts;
}

// Every traversal of the document's B-rep views, each bounded by the record count: a step over
// damaged links may raise KvError (the only exception the views let out), never crash; steps
// that never come back to their start only end the walk here.
template <class View, class Step, class Visit>
void walkViews(const ACIS::File& file, Step step, Visit visit) {
  View* cursor = nullptr;
  View* first = step(nullptr, cursor);
  View* v = first;
  for (int32_t i = 0; v && i <= file.recordCount(); ++i) {
    visit(v);
    v = step(first, cursor);
    if (v == first) break;
  }
}

inline void walkDocument(const ACIS::File& file) {
  try {
    walkViews<KvIBrFace>(
        file, [&](KvIBrFace* s, KvIBrFace*& c) { return file.brepFile()->stepFace(s, c); },
        [](KvIBrFace* face) {
          KvIBrLoop* cursor = nullptr;
          KvIBrLoop* loop = face->stepLoop(nullptr, cursor);
          if (!loop) return;
          KvIBrCoedge* at = nullptr;
          KvIBrCoedge* c = loop->stepCoedge(nullptr, at);
          KvIBrVertex* vertexAt = nullptr;
          KvIBrVertex* v = loop->stepVertex(nullptr, vertexAt);
          if (c) loop->coedgeOfEdge(c->edge());
          if (v) {
            KvIBrEdge* edgeAt = nullptr;
            v->stepEdge(nullptr, edgeAt);
            KvGePoint3d p;
            v->getPoint(p);
          }
        });
    walkViews<KvIBrEdge>(
        file, [&](KvIBrEdge* s, KvIBrEdge*& c) { return file.brepFile()->stepEdge(s, c); },
        [](KvIBrEdge* edge) {
          KvIBrCoedge* cursor = nullptr;
          edge->stepCoedge(nullptr, cursor);
          edge->startVertex();
          edge->endVertex();
        });
    walkViews<KvIBrShell>(
        file, [&](KvIBrShell* s, KvIBrShell*& c) { return file.brepFile()->stepShell(s, c); },
        [](KvIBrShell* shell) {
          KvIBrFace* cursor = nullptr;
          shell->stepFace(nullptr, cursor);
          shell->owningComplex();
        });
  } catch (const KvError&) {
  } catch (const ACIS::ABException&) {
    std::abort();  // the document's own exception must not leave its views
  }
}

inline void roundTrip(const uint8_t* data, size_t size, int32_t form) {
  ACIS::File file;
  file.clock = fixedClock;
  ACIS::ABAuditInfo sink;
  sink.strict = size % 2 == 0;
  try {
    if (!file.readFromBytes(data, size, nullptr, 1, &sink, false)) return;
  } catch (const ACIS::ABException&) {
    return;  // the consistency check refused the data
  }
  walkDocument(file);
  for (const int32_t version : {0, 400, 21800}) {
    std::string first, second;
    try {
      file.writeToBytes(first, form | version, 1, nullptr);
    } catch (const ACIS::ABException&) {
      continue;  // data that this version cannot hold
    }
    // A converting write lays subtypes out on lines of their own, which a write of the same
    // form gives back on one line: from the second write on the bytes must stay the same.
    const auto again = [](const std::string& bytes, int32_t word) {
      ACIS::File back;
      back.clock = fixedClock;
      if (!back.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                              nullptr, 1, nullptr, false))
        std::abort();
      std::string out;
      back.writeToBytes(out, word, 1, nullptr);
      return out;
    };
    second = again(first, form | version);
    if (again(second, form | version) != second) std::abort();
  }
}

// Byte 0 chooses: odd, the input alone; even, the rest of the input overwrites the seed.
inline void run(const uint8_t* data, size_t size, bool binary) {
  const int32_t form = binary ? ACIS::kWordBinary : 0;
  if (size > 0 && data[0] % 2 == 0) {
    std::string seed = seedTexts()[size_t(data[0] / 2) % seedTexts().size()];
    if (binary) {
      ACIS::File file;
      file.clock = fixedClock;
      file.readFromBytes(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(), nullptr, 1,
                         nullptr, false);
      seed.clear();
      file.writeToBytes(seed, ACIS::kWordBinary, 1, nullptr);
    }
    // Pairs of (position, byte) edit the seed.
    for (size_t i = 1; i + 2 < size; i += 3) {
      const size_t at = (size_t(data[i]) << 8 | data[i + 1]) % seed.size();
      seed[at] = char(data[i + 2]);
    }
    roundTrip(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(), form);
    return;
  }
  roundTrip(data + (size ? 1 : 0), size ? size - 1 : 0, form);
}

}  // namespace acisfuzz

#endif  // ACIS_DOCUMENT_FUZZ_SUPPORT_H
