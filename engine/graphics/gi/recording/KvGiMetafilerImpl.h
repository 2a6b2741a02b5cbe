// The metafiler: records what reaches it into a geometry metafile, merging runs of polylines and
// of plain shells, writing trait changes lazily before the next primitive, and tessellating
// first what its options do not keep (text, NURBS, lightweight polylines). It sends nothing
// downstream.
#ifndef KV_GI_METAFILER_IMPL_H
#define KV_GI_METAFILER_IMPL_H

#include <cstdint>
#include <vector>

#include "KvGiConveyorPrimitives.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiMetafileRecords.h"
#include "KvGiMetafiler.h"
#include "KvGiTraitsRecorder.h"

class KvGiMetafilerImpl : public KvGiConveyorNodeImpl<KvGiMetafiler>,
                          public KvGiGeometrySimplifier {
 public:
  // The merge buffer of polylines: one normal, extrusion and marker for the whole run.
  class CPlineBuf {
   public:
    // False when the polyline cannot join the buffered run.
    bool append(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                const KvGeVector3d* extrusion, intptr_t marker);
    void clear();
    size_t polylineCount() const { return counts.size(); }

    std::vector<KvGePoint3d> points;
    std::vector<int32_t> counts;
    KvGeVector3d normal, extrusion;
    bool hasNormal = false, hasExtrusion = false;
    intptr_t marker = -1;
  };
  // The merge buffer of shells with no attributes but face normals.
  class CShellBuf {
   public:
    bool append(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                const KvGiVertexData* vertexData, const uint8_t* bytes);
    void clear();
    bool empty() const { return entries.empty(); }

    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faceLists;
    std::vector<RecShellArray::Entry> entries;
    std::vector<KvGeVector3d> normals;
    std::vector<uint8_t> bytes;
  };

  KvGiMetafilerImpl();
  ~KvGiMetafilerImpl() override;

  // --- the metafiler interface ---------------------------------------------------------------
  void setMetafile(KvGiGeometryMetafile* metafile) override;
  KvGiGeometryMetafile* metafile() const override { return metafile_.get(); }
  void continueMetafile(KvGiGeometryMetafile* metafile) override;
  void setDeviation(const KvGiDeviation* deviation) override { setDeviationSource(deviation); }
  void setDeviationValues(const KvArray<double>& values) override {
    KvGiGeometrySimplifier::setDeviationValues(values);
  }
  void setDrawContext(KvGiConveyorContext* context) override;
  void setExtentsSpace(int32_t space) override { extentsSpace_ = space; }
  int32_t extentsSpace() const override { return extentsSpace_; }
  void onTraitsChanged() override;
  void onTraitsChangedByBlock(const KvGiSubEntityTraitsData& byBlock) override;
  bool setTraits(const KvGiSubEntityTraitsData& traits,
                 const KvGiSubEntityTraitsData* byBlock) override;
  void flush(bool all) override;
  void addRecord(KvGiGeometryMetafile::Record* record) override;
  void setRecordingOptions(uint32_t options) override { options_ = options; }
  uint32_t recordingOptions() const override { return options_; }
  // The destination is remembered but receives nothing.
  void attachDestination(KvGiConveyorGeometry& destination) override {
    destination_ = &destination;
  }

  KvGiTraitsRecorder& subEntityRecorder() { return *subEntity_; }
  KvGiTraitsRecorder& byBlockRecorder() { return *byBlock_; }

  // --- the conveyor geometry -----------------------------------------------------------------
  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES

 protected:
  KvGiConveyorGeometry& target() override { return *this; }
  // What the simplifier makes of curves and text re-enters the metafiler.
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void facePolygonOut(int32_t count, const KvGePoint3d* points,
                      const KvGeVector3d* normal) override;

 private:
  static constexpr uint32_t kFlushTraits = 0x1;
  static constexpr uint32_t kFlushPolylines = 0x2;
  static constexpr uint32_t kFlushShells = 0x4;
  static constexpr uint32_t kFlushAll = 0x7;

  void flushBuffers(uint32_t bits);
  void recordTraits(const KvGiSubEntityTraitsData& traits,
                    const KvGiSubEntityTraitsData* byBlock);
  void recordDataOverrides(const KvGiEdgeData* edges, const KvGiFaceData* faces,
                           const KvGiVertexData* vertexData);
  uint32_t contextFlags() const;
  void add(KvGiGeometryMetafile::Record* record) { addRecord(record); }

  KvSmartPtr<KvGiGeometryMetafile> metafile_;
  KvSmartPtr<KvGiTraitsRecorder> subEntity_;
  KvSmartPtr<KvGiTraitsRecorder> byBlock_;
  KvGiGeometryMetafile::Record* tail_ = nullptr;
  int32_t extentsSpace_ = 0;
  uint32_t options_ = 0;
  const KvGiSubEntityTraitsData* pendingTraits_ = nullptr;
  const KvGiSubEntityTraitsData* pendingByBlock_ = nullptr;
  CPlineBuf polylines_;
  CShellBuf shells_;
};

// Whether a raster primitive's image is recorded as an adjusted copy: a plain red-green-blue(-alpha)
// layout, or adjustments away from 50, 50, 0 on an image of more than one bit per pixel.
bool kvgiWantsAdjustedImageCopy(const KvGiRasterImage& image, double brightness, double contrast,
                                double fade);
// The copy of the image with brightness, contrast and fade applied by the raster conversion
// module, in blue-green-red order for 24 and 32 bits; null when no copy is wanted or the module
// is not there.
KvSmartPtr<KvGiRasterImage> kvgiAdjustedImageCopy(const KvGiRasterImage& image, double brightness,
                                                  double contrast, double fade,
                                                  uint32_t conversionValue);

#endif  // KV_GI_METAFILER_IMPL_H
