// libFuzzer target for the B-rep renderer: a small body made from the input (a primitive of the
// document with dimensions taken from the input's bytes, NaN, infinities and 1e300 included; an
// edited box document; or arbitrary SAT text) is drawn as edges, loop edges, isolines with the
// drawing's and with given counts, shaded on both tessellation paths and drawn again from the
// cache, reduced to one face's mesh, transformed and measured, and its topology is read for the
// shaded render.
// Never a crash or a hang; a drawing that stops on an error is an answer, not a fault.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvBrException.h"
#include "KvBrepRendererImpl.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"
#include "wrBrepTopology.h"
#include "wrDrawContext.h"

namespace kvbreprendererfuzz {

namespace {

// A double from eight input bytes, or one of the hostile values the byte at hand names.
double valueAt(const uint8_t* data, size_t size, size_t& at) {
  if (at >= size) return 1.0;
  const uint8_t pick = data[at++];
  switch (pick % 8) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return std::numeric_limits<double>::infinity();
    case 2:
      return 1e300;
    case 3:
      return -double(pick);
    case 4:
      return 0.0;
    default:
      break;
  }
  double value = 0.0;
  if (at + sizeof(double) <= size) {
    std::memcpy(&value, data + at, sizeof(double));
    at += sizeof(double);
  } else {
    value = 0.5 + pick / 16.0;
  }
  return value;
}

void drawEveryMode(const KvBrBrep& brep, const uint8_t* data, size_t size) {
  static kvgi_pipeline_test::Runtime runtime;
  if (!runtime.started()) return;
  KvBrepRendererImpl renderer;
  renderer.setBrep(&brep);
  const uint32_t counts[2] = {size > 0 ? data[0] % 40u : 3u, size > 1 ? data[1] % 40u : 3u};
  for (const uint32_t mode : {KvBrepRenderer::kEdges, KvBrepRenderer::kFaceEdges,
                              KvBrepRenderer::kIsolines, KvBrepRenderer::kIsolinesGiven}) {
    KvGiBaseVectorizer vectorizer;
    vectorizer.beginDrawing();
    try {
      renderer.draw(vectorizer.worldDraw(), mode, counts);
    } catch (const KvError&) {
    } catch (const ACIS::ABException&) {
    }
    vectorizer.endDrawing();
  }
  // The shaded modes on both tessellation paths, then the cached faces again: drawn, reduced to
  // one face's mesh and transformed.
  for (const uint8_t viewDependent : {uint8_t(0), uint8_t(1)}) {
    wrDrawContext context;
    context.viewDependent = viewDependent;
    context.deviation = size > 2 ? (data[2] % 8) * 0.05 : 0.0;
    context.maxAngle = size > 3 ? double(data[3] % 90) : 15.0;
    renderer.setDrawContext(context);
    renderer.enableCache();
    for (const uint32_t mode : {KvBrepRenderer::kShadedWithWires,
                                KvBrepRenderer::kShaded | KvBrepRenderer::kShadedEdgeColors}) {
      KvGiBaseVectorizer vectorizer;
      vectorizer.beginDrawing();
      try {
        renderer.draw(vectorizer.worldDraw(), mode, counts);
        renderer.drawShaded(vectorizer.worldDraw(), 5, context);
      } catch (const KvError&) {
      } catch (const ACIS::ABException&) {
      }
      vectorizer.endDrawing();
    }
    try {
      KvBrepMeshOutput mesh;
      renderer.extractFaceMesh(mesh, 5, context);
      renderer.transformCache(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)));
    } catch (const KvError&) {
    } catch (const ACIS::ABException&) {
    }
  }
  try {
    KvGeExtents3d box;
    renderer.extents(box, counts[0]);
  } catch (const KvError&) {
  } catch (const ACIS::ABException&) {
  }
}

// The topology reading of the shaded render in both sampling modes, with a longest edge and a
// segment count from the input; a reading that refuses an edge is an answer.
void readTopology(const KvBrBrep& brep, const uint8_t* data, size_t size) {
  size_t at = size > 4 ? size - 4 : 0;
  for (const uint8_t viewDependent : {uint8_t(0), uint8_t(1)}) {
    wrDrawContext context;
    context.viewDependent = viewDependent;
    context.maxEdgeLength = valueAt(data, size, at);
    context.edgeSegmentCount = at < size ? int32_t(data[at++]) * 7 : 0;
    try {
      KvArray<KvGePoint3d> vertices;
      wrFaceTable faces;
      faces.collectFaces(brep, &context);
      wrBrepTopology topology(&vertices);
      topology.readLoops(brep, faces, context, nullptr, nullptr, nullptr, nullptr);
    } catch (const KvError&) {
    } catch (const KvBrException&) {
    } catch (const ACIS::ABException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ACIS::File document;
  const uint8_t choice = data[0] % 8;
  try {
    if (choice < 5) {
      size_t at = 2;
      const double a = valueAt(data, size, at), b = valueAt(data, size, at);
      const double c = valueAt(data, size, at), d = valueAt(data, size, at);
      switch (choice) {
        case 0:
          document.buildBox(a, b, c);
          break;
        case 1:
          document.buildFrustum(a, b, c, d);
          break;
        case 2:
          document.buildSphere(a);
          break;
        case 3:
          document.buildTorus(a, b);
          break;
        default:
          document.buildWedge(a, b, c);
          break;
      }
    } else {
      std::string text;
      if (choice < 7) {
        text = kvacisfixtures::boxesSat(1 + data[1] % 2, true);
        // Triples of (position high, position low, byte) edit the document.
        for (size_t i = 2; i + 2 < size; i += 3)
          text[(size_t(data[i]) << 8 | data[i + 1]) % text.size()] = char(data[i + 2]);
      } else {
        text.assign(reinterpret_cast<const char*>(data + 2), size - 2);
      }
      if (!document.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                  nullptr, 1, nullptr, false))
        return 0;
    }
  } catch (const ACIS::ABException&) {
    return 0;
  } catch (const KvError&) {
    return 0;
  }
  KvBrBrep brep;
  brep.setImplementation(document.brepFile());
  drawEveryMode(brep, data, size);
  readTopology(brep, data, size);
  return 0;
}

extern "C" const char* kvFuzzAlphabet() { return "0123456789 .-$@#{}\r\nIFTbodyfacecoedgeref"; }

}  // namespace kvbreprendererfuzz
