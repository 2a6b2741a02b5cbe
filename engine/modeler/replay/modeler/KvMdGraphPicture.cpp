#include "KvMdGraphPicture.h"

#include <memory>

#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvMdIntersectionGraph.h"

namespace {

KvReplayDisplayProps pictureProps(double width, double r, double g, double b) {
  KvReplayDisplayProps props;
  props.visible = true;
  props.width = width;
  props.color[0] = r;
  props.color[1] = g;
  props.color[2] = b;
  return props;
}

bool drawnDarker(const KvMdIntersectionElement* element) { return (element->flags & 1u) != 0; }

}  // namespace

void kvmdWriteGraphPicture(KvJsonData::NodeCursor& cursor, const KvMdIntersectionGraph* graph,
                           const char* key) {
  if (!graph) return;
  KvGeJsonSerializer out(cursor);
  if (key) cursor.addObject(key);

  cursor.addArray("points");
  for (int32_t i = 0; i < graph->pointElementCount(); ++i) {
    const KvMdIntersectionPoint* point = graph->pointElement(i);
    out.writePoints3d(nullptr, KvArray<KvGePoint3d>{point->position});
    out.writeDisplayProps(
        nullptr,
        drawnDarker(point) ? pictureProps(10.0, 0.8, 0.1, 0.1) : pictureProps(10.0, 1.0, 0.1, 0.1),
        true);
  }
  cursor.exitNode();

  cursor.addArray("curves");
  for (int32_t i = 0; i < graph->curveElementCount(); ++i) {
    const KvMdIntersectionCurve* curve = graph->curveElement(i);
    // A curve element without geometry has nothing to draw; its group is left out whole.
    if (!curve->curve3d) continue;
    const std::unique_ptr<KvGeCurve3d> copy = curve->curve3d->copyCurve();
    if (!copy) continue;
    out.writeCurve3d(nullptr, *copy);
    out.writeInterval(nullptr, kvgeIntervalFromBounds(curve->range));
    out.writeDisplayProps(
        nullptr,
        drawnDarker(curve) ? pictureProps(4.0, 0.1, 0.1, 0.8) : pictureProps(4.0, 0.1, 0.1, 1.0),
        true);
  }
  cursor.exitNode();

  cursor.addArray("surfaces");
  for (int32_t i = 0; i < graph->surfaceElementCount(); ++i) {
    const KvMdIntersectionSurface* surface = graph->surfaceElement(i);
    double sum[3] = {0.0, 0.0, 0.0};
    int32_t curves = 0;
    for (const KvMdIntersectionElement* element : surface->boundary) {
      if (!element || element->kind() != 'c') continue;
      const auto* curve = static_cast<const KvMdIntersectionCurve*>(element);
      // A curve without geometry has no middle: counting it would pull the mark to the origin.
      if (!curve->curve3d) continue;
      ++curves;
      const KvGePoint3d middle =
          curve->curve3d->evalPoint(0.5 * (curve->range[0] + curve->range[1]));
      sum[0] += middle.x;
      sum[1] += middle.y;
      sum[2] += middle.z;
    }
    const double count = curves < 1 ? 1.0 : double(curves);
    const KvGePoint3d mean(sum[0] / count, sum[1] / count, sum[2] / count);
    out.writePoints3d(nullptr, KvArray<KvGePoint3d>{mean});
    out.writeDisplayProps(nullptr, pictureProps(20.0, 0.1, 1.0, 1.0), true);
  }
  cursor.exitNode();

  if (key) cursor.exitNode();
}
