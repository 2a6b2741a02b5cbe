#ifndef KV_GI_DG_PIECE_SPLITTER_H
#define KV_GI_DG_PIECE_SPLITTER_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCompositeCurve3d;
class KvGiConveyorGeometry;
class KvGiEdgeData;

// What the splitter needs of the applier that walks the composite curve: the band the wide
// strokes take on either side, its sampling tolerance, and the marking of a piece (selection
// marker base + index on the node's traits).
class KvGiDgPieceMarker {
 public:
  virtual ~KvGiDgPieceMarker() = default;
  virtual double leftExtent() const = 0;
  virtual double rightExtent() const = 0;
  virtual double lengthTolerance() const = 0;
  virtual void markPiece(int32_t piece) = 0;
};

// Splits the output of one dash on a composite curve so that each piece's part carries that
// piece's selection marker. Disabled, everything goes straight to the destination.
struct KvGiDgPieceSplitter {
  bool enabled = false;
  int32_t firstPiece = 0;
  int32_t lastPiece = 0;
  double startParam = 0.0;
  double endParam = 0.0;
  const KvGeCompositeCurve3d* curve = nullptr;
  KvGiDgPieceMarker* applier = nullptr;
  KvGiConveyorGeometry* destination = nullptr;

  void polylineOut(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion);
  // An outline of fewer than three points goes out through polylineOut.
  void polygonOut(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                  const KvGeVector3d* extrusion);
  // Faces follow the strip layout of wide dashes: two vertices per dash point.
  void shellOut(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                const int32_t* faceList, const KvGiEdgeData* edgeData);
  // Whether x lies in the mitre zone beyond the start (atStart) or the end of the piece, in the
  // band of half width e about the joint's bisector g.
  bool inCornerZone(int32_t piece, bool atStart, const KvGeVector3d& g, const KvGePoint3d& x,
                    double e, double tol = 1e-8) const;

 private:
  // For each piece in turn, calls keep(point index) -> kept by that piece.
  template <class Visit>
  void classify(int32_t count, const KvGePoint3d* points, Visit visit);
};

#endif  // KV_GI_DG_PIECE_SPLITTER_H
