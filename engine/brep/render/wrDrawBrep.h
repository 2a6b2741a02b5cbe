// The isolines of a B-rep's faces: for every face the lines of constant u and of constant v of
// its surface, clipped to the face's trimmed region. The driver works in each face's parameter
// space: it samples the loops through the face's surface adapter, cleans them up with the face
// tessellation's steps, cuts the region with lines at the isoline positions and lets the adapter
// draw every piece as a curve on the surface.
#ifndef WR_DRAW_BREP_H
#define WR_DRAW_BREP_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "wrSurface.h"

class KvBrBrep;
class KvBrFace;
class KvGiWorldDraw;
class wrFaceTessellator;

// The base of the renderer's drivers.
class wrBaseRender {
 public:
  virtual ~wrBaseRender() = default;
};

class wrDrawBrep : public wrBaseRender {
 public:
  wrDrawBrep(int32_t countU, int32_t countV, bool explicitCounts, bool exactParams);

  // The isolines of every face of the B-rep; nothing without a draw. An error while drawing ends
  // the drawing of the body; what was drawn stays.
  void drawIsolines(const KvBrBrep& brep, KvGiWorldDraw* draw);

  // Samples every loop of the face into the tessellator (with skipLoops only into the edge
  // cache); true when the face has loops without edges only and the tessellator holds a loop,
  // and for a face without loops, which bounds the whole surface.
  bool collectFaceLoops(wrFaceTessellator& tessellator, wrSurface& surface, const KvBrFace& face,
                        KvGiWorldDraw& draw, bool skipLoops);
  // Cuts the cleaned region into isolines and draws them.
  void drawFaceIsolines(wrFaceTessellator& tessellator, wrSurface& surface, bool noIsolinesU,
                        bool noIsolinesV, KvGiWorldDraw& draw);
  // The region's boundary as segments, collinear runs along a parameter line merged; each
  // segment with its loop's ordinal.
  static void buildBoundarySegments(KvArray<KvGeLineSeg2d>& segments, KvArray<int32_t>& loopIds,
                                    wrFaceTessellator& tessellator);
  // Removes the strokes lying more than 0.01 outside the surface's parameter range.
  static void dropStrokesOutsideRange(KvArray<KvGeLineSeg2d>& strokes, wrSurface& surface);

  // 1 shrinks each face's parameter box by 1e-10 before the isoline grid is taken.
  uint32_t driverOption = 0;
  const wrIsolineSettings& settings() const { return settings_; }

 private:
  wrIsolineSettings settings_;
  KvGeNurbCurve2d scratchCurve_;
};

#endif  // WR_DRAW_BREP_H
