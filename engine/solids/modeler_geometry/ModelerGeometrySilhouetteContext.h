// The working record of one exact silhouette pass: the body converted into a modeller body and
// repaired, the view direction in the body's model space, and the curves the silhouette builder
// traced on its faces, drawn by their kind on the viewport draw that asked for them.
#ifndef MODELER_GEOMETRY_SILHOUETTE_CONTEXT_H
#define MODELER_GEOMETRY_SILHOUETTE_CONTEXT_H

#include <memory>

#include "KvArray.h"
#include "KvBrEntity.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvDbHostAppServices;
class KvGeCurve3d;
class KvGeSilhouetteBuilder;
class KvGiViewportDraw;
class KvMdBody;
class KvModelerGeometry;

namespace ModelerGeometryUtilsVZ {

class SilhouetteContext {
 public:
  // Neither is owned; host may be null (then the lineweight is left as it is).
  SilhouetteContext(const KvModelerGeometry& geometry, const KvDbHostAppServices* host);
  ~SilhouetteContext();
  SilhouetteContext(const SilhouetteContext&) = delete;
  SilhouetteContext& operator=(const SilhouetteContext&) = delete;

  // Converts the geometry's body into a modeller body in model space and repairs it for
  // tracing. 0 on success; the conversion's or the repair's code otherwise, eInvalidInput for a
  // view direction that is zero or not finite. Errors the repair raises pass through.
  KvResult prepare(KvGiViewportDraw& draw);
  // Traces every face and draws what was traced; 0. Needs a successful prepare.
  KvResult traceAndDraw();

  // The two halves of traceAndDraw. traceFaces appends the pieces of every face whose run
  // succeeds; a face whose run fails or raises contributes none.
  void traceFaces();
  // Takes the pieces of a builder that ran: each curve becomes the context's, bounded to its
  // piece's range; a curve that served an earlier piece is copied so that each keeps its range.
  void takePieces(KvGeSilhouetteBuilder& builder);
  // Draws the pieces under the body's transform with the host's silhouette lineweight, then
  // empties them. The NURBS pieces are also kept, as copies, in nurbs. The lineweight and the
  // transform are restored also when drawing raises.
  void drawPieces();

  std::unique_ptr<KvMdBody> body;
  KvGeVector3d viewDirection{0.0, 0.0, 0.0};
  KvGeMatrix3d transform;
  KvArray<std::shared_ptr<KvGeCurve3d>> pieces;
  KvArray<KvGeNurbCurve3d> nurbs;
  KvGiViewportDraw* draw = nullptr;
  KvBrBrep brep;

 private:
  const KvModelerGeometry& geometry_;
  const KvDbHostAppServices* host_;
};

}  // namespace ModelerGeometryUtilsVZ

#endif  // MODELER_GEOMETRY_SILHOUETTE_CONTEXT_H
