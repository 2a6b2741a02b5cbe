// libFuzzer target for section outlines and cut output: arbitrary faces (any vertex count, NaN
// and huge coordinates, arbitrary section-edge marks, vertices without marks) clipped by planes
// of which some cut and some collect sections, then the sections gathered. Every run must end
// with the lists released; nothing may be read outside the records.
#include <cstdint>
#include <vector>

#include "ExClipSpace.h"
#include "KvClipFuzzReader.h"

namespace exclipsectioncutfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvClipFuzzReader in(data, size, {1e300, -1e17, 1e-9});
  ExClip::ClipSpace space;
  const int planes = 1 + in.byte() % 3;
  for (int i = 0; i < planes; ++i) {
    ExClip::ClipPlane* plane = space.createPlane();
    ExClip::ShapePlane record;
    const double x = in.coordinate(), y = in.coordinate(), z = in.coordinate();
    record.normal = KvGeVector3d(x, y, z);
    record.offset = in.coordinate();
    space.setPlane(plane, record);
    space.attachShape(plane);
    const uint8_t how = in.byte();
    if (how & 1) space.setShapeCutting(plane, true);
    if (how & 2) {
      ExClip::ToleranceSetting setting{1e-6, int32_t(how >> 2) % 4};
      space.setShapeSectioning(plane, true, &setting);
    }
  }
  space.setSectioning(true);
  space.setCutting(true);
  ExClip::ClipChainList list, cut;
  const int faces = in.byte() % 24;
  for (int f = 0; f < faces && in.more(); ++f) {
    ExClip::ClipChain* chain = space.newChain();
    const uint8_t shape = in.byte();
    if (f > 0 && (shape & 0x80)) chain->flags |= ExClip::ChainBody::kContinuation;
    const int n = 1 + (shape & 7);
    for (int k = 0; k < n; ++k) {
      const double x = in.coordinate(), y = in.coordinate(), z = in.coordinate();
      ExClip::ClipVertex* v = space.newVertex(x, y, z);
      const uint8_t mark = in.byte();
      if (mark & 1) {
        ExClip::ClipVertexData* d = space.vertexDataPool().acquire();
        d->index[1] = int8_t(in.byte()) % 4;
        d->index[2] = int8_t(in.byte()) % 4;
        ExClip::assignRef(v->data, d);
      }
      chain->appendVertex(v);
    }
    list.append(chain);
  }
  space.clipPolygons(list, (in.byte() & 1) ? &cut : nullptr);
  ExClip::ClipChainList polygons;
  ExClip::ClipSectionChainList chains;
  space.collectSections(true, polygons, chains, true, true, in.byte() & 1);
  polygons.clear();
  chains.clear();
  list.clear();
  cut.clear();
  space.reset(true);
  return 0;
}

}  // namespace exclipsectioncutfuzz
