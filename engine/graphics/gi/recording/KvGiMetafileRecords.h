// The primitive records of a geometry metafile: each keeps copies of the arguments of one
// primitive call and makes the same call again on replay.
#ifndef KV_GI_METAFILE_RECORDS_H
#define KV_GI_METAFILE_RECORDS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeVector3d.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometryMetafile.h"
#include "KvGiMapper.h"
#include "KvGiRPlPlineProc.h"
#include "KvGiShellDataHolders.h"
#include "KvGiTextStyle.h"
#include "KvString.h"

class KvGeCurve2d;

using CBaseRecord = KvGiGeometryMetafile::Record;

// A record whose primitive takes an optional extrusion.
class RecExtruded : public CBaseRecord {
 protected:
  explicit RecExtruded(const KvGeVector3d* extrusion)
      : extrusion_(extrusion ? *extrusion : KvGeVector3d()), hasExtrusion_(extrusion != nullptr) {}
  const KvGeVector3d* extrusion() const { return hasExtrusion_ ? &extrusion_ : nullptr; }

 private:
  KvGeVector3d extrusion_;
  bool hasExtrusion_;
};

class RecPolyline : public RecExtruded {
 public:
  RecPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
              const KvGeVector3d* extrusion, intptr_t marker);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 68 + 24 * uint64_t(points_.size()); }

 private:
  std::vector<KvGePoint3d> points_;
  KvGeVector3d normal_;
  bool hasNormal_;
  intptr_t marker_;
};

// Polylines of one normal, extrusion and marker, in one block of points.
class RecPolylineArray : public RecExtruded {
 public:
  // counts may be empty: then the points are one polyline.
  RecPolylineArray(std::vector<KvGePoint3d> points, std::vector<int32_t> counts,
                   const KvGeVector3d* normal, const KvGeVector3d* extrusion, intptr_t marker);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override;
  const std::vector<int32_t>& counts() const { return counts_; }

 private:
  std::vector<KvGePoint3d> points_;
  std::vector<int32_t> counts_;
  KvGeVector3d normal_;
  bool hasNormal_;
  intptr_t marker_;
};

class RecPolygon : public RecExtruded {
 public:
  RecPolygon(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
             const KvGeVector3d* extrusion);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 64 + 24 * uint64_t(points_.size()); }

 private:
  std::vector<KvGePoint3d> points_;
  KvGeVector3d normal_;
  bool hasNormal_;
};

class RecCircle : public RecExtruded {
 public:
  RecCircle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
            const KvGeVector3d* extrusion)
      : RecExtruded(extrusion), center_(center), radius_(radius), normal_(normal) {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override {
    g.circleProc(center_, radius_, normal_, extrusion());
  }
  uint64_t memoryUsage() const override { return 96; }

 protected:
  KvGePoint3d center_;
  double radius_;
  KvGeVector3d normal_;
};

class RecCircle2 : public RecCircle {
 public:
  RecCircle2(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
             const KvGeVector3d& start, const KvGeVector3d* extrusion)
      : RecCircle(center, radius, normal, extrusion), start_(start) {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override {
    g.circleProc2(center_, radius_, normal_, start_, extrusion());
  }
  uint64_t memoryUsage() const override { return 120; }

 private:
  KvGeVector3d start_;
};

class RecCircle3pt : public RecExtruded {
 public:
  RecCircle3pt(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
               const KvGeVector3d* extrusion)
      : RecExtruded(extrusion), p_{p1, p2, p3} {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override {
    g.circle3ptProc(p_[0], p_[1], p_[2], extrusion());
  }
  uint64_t memoryUsage() const override { return 112; }

 private:
  KvGePoint3d p_[3];
};

class RecCircularArc : public RecExtruded {
 public:
  RecCircularArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                 const KvGeVector3d& start, double sweep, int32_t arcType,
                 const KvGeVector3d* extrusion)
      : RecExtruded(extrusion), center_(center), radius_(radius), normal_(normal), start_(start),
        sweep_(sweep), arcType_(arcType) {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override {
    g.circArcProc(center_, radius_, normal_, start_, sweep_, arcType_, extrusion());
  }
  uint64_t memoryUsage() const override { return 136; }

 private:
  KvGePoint3d center_;
  double radius_;
  KvGeVector3d normal_, start_;
  double sweep_;
  int32_t arcType_;
};

class RecCircularArc3pt : public RecExtruded {
 public:
  RecCircularArc3pt(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                    int32_t arcType, const KvGeVector3d* extrusion)
      : RecExtruded(extrusion), p_{p1, p2, p3}, arcType_(arcType) {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override {
    g.circArc3ptProc(p_[0], p_[1], p_[2], arcType_, extrusion());
  }
  uint64_t memoryUsage() const override { return 120; }

 private:
  KvGePoint3d p_[3];
  int32_t arcType_;
};

class RecEllipArc : public RecExtruded {
 public:
  RecEllipArc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
              const KvGeVector3d* extrusion);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override {
    g.ellipArcProc(arc_, hasEnds_ ? ends_ : nullptr, arcType_, extrusion());
  }
  uint64_t memoryUsage() const override { return 104; }

 private:
  KvGeEllipArc3d arc_;
  bool hasEnds_;
  KvGePoint3d ends_[2];
  int32_t arcType_;
};

class RecText : public RecExtruded {
 public:
  // A negative length takes the characters up to their terminator.
  RecText(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
          const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
          const KvGeVector3d* extrusion);
  // An empty string plays nothing.
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 40; }

 private:
  KvGePoint3d position_;
  KvGeVector3d u_, v_;
  KvGiTextStyle style_;
  bool hasStyle_;
  KvString text_;
  bool raw_;
};

class RecNurbs : public CBaseRecord {
 public:
  explicit RecNurbs(const KvGeNurbCurve3d& curve) : curve_(curve) {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override { g.nurbsProc(curve_); }
  uint64_t memoryUsage() const override { return 8; }

 private:
  KvGeNurbCurve3d curve_;
};

// What a mesh or shell record keeps: the primitive's arrays in a shell holder, and the faces'
// hatch placement, which the holder does not keep but a replayed hatch must be laid by as the
// direct draw was.
class KvGiKeptShell {
 public:
  void keep(const KvGiShellDataCounts& counts, const KvGePoint3d* vertices,
            const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
            const KvGiVertexData* vertexData);
  const KvGiShellDataHolder& held() const { return holder_; }

 private:
  KvGiShellDataHolder holder_;
  KvArray<KvGePoint2d> fillOrigins_;
  KvArray<KvGeVector2d> fillDirections_;
};

class RecMesh : public CBaseRecord {
 public:
  RecMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData* edges,
          const KvGiFaceData* faces, const KvGiVertexData* vertexData);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override;

 private:
  int32_t rows_, columns_;
  KvGiKeptShell shell_;
};

class RecShell : public CBaseRecord {
 public:
  RecShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
           const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
           const KvGiVertexData* vertexData);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override;

 private:
  int32_t vertexCount_ = 0, faceListSize_ = 0;
  int64_t edges_ = 0, faces_ = 0;
  KvGiKeptShell shell_;
};

// Plain shells merged by the metafiler: per entry its vertex count, face-list size, face-normal
// count and curve-type byte count, the payload in four blocks.
class RecShellArray : public CBaseRecord {
 public:
  struct Entry {
    int32_t vertexCount, faceListSize, normalCount, byteCount;
  };
  RecShellArray(std::vector<Entry> entries, std::vector<KvGePoint3d> vertices,
                std::vector<KvGeVector3d> normals, std::vector<int32_t> faceLists,
                std::vector<uint8_t> bytes, int32_t extentsSpace, KvGiConveyorContext* context);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext* context) const override;
  uint64_t memoryUsage() const override;
  const std::vector<Entry>& entries() const { return entries_; }
  // The box of every vertex in world space; invalid with extents space 0.
  const KvGeExtents3d& extents() const { return box_; }

 private:
  // Inside a graphics view, a run smaller than 4 device units either way plays as the one
  // quadrilateral of its box; true when it did.
  bool playDegraded(KvGiConveyorGeometry& g, KvGiConveyorContext* context) const;

  std::vector<Entry> entries_;
  std::vector<KvGePoint3d> vertices_;
  std::vector<KvGeVector3d> normals_;
  std::vector<int32_t> faceLists_;
  std::vector<uint8_t> bytes_;
  KvGeExtents3d box_;
  int32_t extentsSpace_;
};

class RecPline : public CBaseRecord {
 public:
  RecPline(const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t first,
           uint32_t end);
  // Plays with the stored end segment.
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 144 + 64 * uint64_t(pline_.entries.size()); }
  const KvGiRPlPlineProc& polyline() const { return pline_; }

 private:
  KvGiRPlPlineProc pline_;
  bool hasTransform_;
  KvGeMatrix3d transform_;
  uint32_t first_, end_;
};

class RecRasterImage : public CBaseRecord {
 public:
  // Boundary count 0 takes the image's pixel rectangle, 2 two opposite corners, other counts the
  // points in order.
  RecRasterImage(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                 KvSmartPtr<KvGiRasterImage> image, int32_t boundaryCount,
                 const KvGePoint2d* boundary, bool transparency);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 96; }
  const std::vector<KvGePoint2d>& boundary() const { return boundary_; }
  const KvGiRasterImage* image() const { return image_.get(); }

 protected:
  KvGePoint3d origin_;
  KvGeVector3d u_, v_;
  KvSmartPtr<KvGiRasterImage> image_;
  std::vector<KvGePoint2d> boundary_;
  bool transparency_;
};

class RecRasterImageProc : public RecRasterImage {
 public:
  RecRasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                     KvSmartPtr<KvGiRasterImage> image, int32_t boundaryCount,
                     const KvGePoint2d* boundary, bool transparency, double brightness,
                     double contrast, double fade)
      : RecRasterImage(origin, u, v, std::move(image), boundaryCount, boundary, transparency),
        brightness_(brightness), contrast_(contrast), fade_(fade) {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;

 private:
  double brightness_, contrast_, fade_;
};

// Holds a reference to the nested metafile. A metafile is drawn by its class's own code, which
// has no way to copy it here; the reference keeps it alive as long as the record may play.
class RecMetafile : public CBaseRecord {
 public:
  RecMetafile(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
              const KvGiMetafile* metafile, bool first, bool second);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 88; }

 private:
  KvGePoint3d origin_;
  KvGeVector3d u_, v_;
  KvRxObjectPtr metafile_;
  bool first_, second_;
};

class RecPolypoint : public CBaseRecord {
 public:
  RecPolypoint(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
               const KvCmTransparency* transparencies, const KvGeVector3d* normals,
               const KvGeVector3d* extrusions, const intptr_t* markers, int32_t pointSize);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override;

 private:
  std::vector<KvGePoint3d> points_;
  std::vector<KvCmEntityColor> colors_;
  std::vector<KvCmTransparency> transparencies_;
  std::vector<KvGeVector3d> normals_, extrusions_;
  std::vector<intptr_t> markers_;
  int32_t pointSize_;
};

class RecRowOfDots : public CBaseRecord {
 public:
  RecRowOfDots(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step)
      : count_(count), start_(start), step_(step) {}
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override {
    g.rowOfDotsProc(count_, start_, step_);
  }
  uint64_t memoryUsage() const override { return 64; }

 private:
  int32_t count_;
  KvGePoint3d start_;
  KvGeVector3d step_;
};

class RecPointCloud : public CBaseRecord {
 public:
  RecPointCloud(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter);
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 16; }

 private:
  KvRxObjectPtr cloud_;
  KvRxObjectPtr filter_;
};

class RecEdge : public CBaseRecord {
 public:
  RecEdge(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform);
  ~RecEdge() override;
  void play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const override;
  uint64_t memoryUsage() const override { return 140 + 12 * uint64_t(curves_.length()); }

 private:
  std::vector<std::unique_ptr<KvGeCurve2d>> owned_;
  KvArray<KvGeCurve2d*> curves_;
  KvGeMatrix3d transform_;
  bool hasTransform_;
};

#endif  // KV_GI_METAFILE_RECORDS_H
