// libFuzzer target for the scanline clipper: arbitrary chains (NaN, infinite, huge and coincident
// coordinates included) as subjects and clips under every operation and fill rule, then merged
// as a planar polygon set in any plane. The clipper must refuse what it cannot sweep and finish
// every run, never crash or hang.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ExClipPolyClip.h"
#include "ExClipSpace.h"
#include "KvClipFuzzReader.h"
#include "KvGeTolerance.h"

namespace exclippolyclipfuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n) : KvClipFuzzReader(d, n, {1e300, -1e17, 1e-11}) {}
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  ExClip::ClipContext ctx;
  const uint8_t options = in.byte();
  ExClip::PolyClip clip(options & 0x80 ? nullptr : &ctx, options & 0xF);
  ExClip::ClipChainList subjects, clips, out;
  for (int chains = 0; chains < 8 && in.more(); ++chains) {
    const uint8_t header = in.byte();
    const int count = header & 0x1F;
    std::vector<double> c;
    for (int i = 0; i < count; ++i) {
      c.push_back(in.coordinate());
      c.push_back(in.coordinate());
    }
    ctx.appendChain((header & 0x20) ? clips : subjects, c.data(), count, 2);
    ExClip::ClipChain* chain = (header & 0x20) ? clips.last : subjects.last;
    const bool closed = (header & 0x40) == 0 || (header & 0x20);
    try {
      clip.loadChain(*chain, (header & 0x20) ? ExClip::kRoleClip : ExClip::kRoleSubject, closed);
    } catch (const KvError&) {
    }
  }
  const auto op = static_cast<ExClip::PolyClipOp>(in.byte() & 3);
  const auto rule = static_cast<ExClip::PolyFillRule>(in.byte() & 3);
  {
    ExClip::PolyTree tree;
    if (clip.clipToTree(op, tree, rule, static_cast<ExClip::PolyFillRule>((rule + 1) & 3))) {
      std::vector<ExClip::PolyNode*> flat;
      ExClip::PolyClipBase::flattenTree(&tree, flat);
    }
  }
  try {
    clip.clipToChains(op, out, rule, rule);
  } catch (const KvError&) {
  }
  out.clear();
  clip.simplifyChains(subjects, rule);
  subjects.clear();
  clips.clear();

  // Contours in 3D, holes flagged, merged by either mode with or without a normal and tolerance.
  ExClip::ClipSpace space;
  ExClip::ClipChainList set;
  for (int chains = 0; chains < 6 && in.more(); ++chains) {
    const uint8_t header = in.byte();
    const int count = header & 0x0F;
    std::vector<double> c;
    for (int i = 0; i < 3 * count; ++i) c.push_back(in.coordinate());
    ExClip::ClipChain* chain = space.appendChain(set, c.data(), count, 3);
    if (header & 0x10) chain->flags |= ExClip::ChainBody::kContinuation;
    chain->tag = header;
  }
  const uint8_t how = in.byte();
  const KvGeVector3d normal(in.coordinate(), in.coordinate(), in.coordinate());
  const KvGeTolerance tolerance{std::fabs(in.coordinate()) * 1e-6, std::fabs(in.coordinate()) * 1e-6};
  try {
    space.normalizePolygons(set, how & 1, (how & 2) != 0, (how & 4) ? &normal : nullptr,
                            (how & 8) ? &tolerance : nullptr);
  } catch (const KvError&) {
  }
  for (ExClip::ClipChain* c = set.first; c; c = c->next)
    if (c->first) {
      const double x = c->first->x, y = c->first->y;
      ExClip::containsPoint(*c, x, y, 1e-9);
      ExClip::isInsidePolygon(set.first, nullptr, x, y, 1e-9);
      ExClip::isContourInsidePolygon(set.first, nullptr, *c, 1e-9, true);
    }
  set.clear();
  return 0;
}

}  // namespace exclippolyclipfuzz
