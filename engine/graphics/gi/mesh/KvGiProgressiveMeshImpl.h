#ifndef KV_GI_PROGRESSIVE_MESH_IMPL_H
#define KV_GI_PROGRESSIVE_MESH_IMPL_H

#include <memory>

#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMesh.h"
#include "KvGiProgressiveMeshCore.h"

// Owns one core and answers the level-of-detail queries; instances come only from the
// generator.
class KvGiProgressiveMeshImpl : public KvGiProgressiveMesh {
 public:
  bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const override;
  uint32_t levelCount() const override { return core_ ? core_->splitCount() : 0; }
  uint32_t currentLevel() const override { return core_ ? core_->currentLevel() : 0; }
  bool setLevel(uint32_t level) override { return core_ && core_->setLevel(level); }
  std::pair<uint32_t, uint32_t> lodRange() const override { return lodRange_; }
  void setLodRange(uint32_t minimum, uint32_t maximum) override { lodRange_ = {minimum, maximum}; }
  uint32_t levelForSize(bool useSquareRoot, double size) const override;
  uint32_t faceCount() const override { return core_ ? core_->faceCount() : 0; }
  uint32_t vertexCount() const override { return core_ ? core_->vertexCount() : 0; }
  const KvGeExtents3d& extents() const override;
  uint64_t memoryUsage() const override { return core_ ? core_->memoryUsage() : 0; }
  bool write(KvStreamBuf* stream, int32_t version) const override {
    return core_ && core_->write(stream, version);
  }

  void setCore(std::unique_ptr<KvGiProgressiveMeshCore> core) { core_ = std::move(core); }
  const KvGiProgressiveMeshCore* core() const { return core_.get(); }
  // A new counted mesh owning the core.
  static KvGiProgressiveMeshPtr createFor(std::unique_ptr<KvGiProgressiveMeshCore> core);

 private:
  std::unique_ptr<KvGiProgressiveMeshCore> core_;
  // 519 is 300 sqrt(3) truncated.
  std::pair<uint32_t, uint32_t> lodRange_{10, 519};
};

// Turns one shell into a progressive mesh: loads its triangles into a full mesh (quadrilaterals
// split in two), reports the faces it could not take, and simplifies.
class KvGiProgressiveMeshGenerator {
 public:
  uint8_t setShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
                   const int32_t* faceList);
  // Null when no shell was set or the shell is not a manifold.
  KvGiProgressiveMeshPtr generate();
  void setOptions(const KvGiProgressiveMeshOptions& options) { options_ = options; }
  const KvGiProgressiveMeshOptions& options() const { return options_; }
  const KvGiFullMesh* fullMesh() const { return mesh_.get(); }

 private:
  void addTriangle(int32_t faceId, int32_t i0, int32_t i1, int32_t i2);

  std::unique_ptr<KvGiFullMesh> mesh_;
  uint8_t report_ = 0;
  KvGiProgressiveMeshOptions options_;
};

// A plain shell that becomes a progressive mesh through the generator; every query goes to the
// mesh once there is one.
class KvGiProgressiveMeshExImpl : public KvGiProgressiveMeshEx {
 public:
  // The plain shell with the attributes it came with: per vertex, per face and per edge (the
  // edges of the faces in face-list order), each array empty or of its full count.
  struct ShellData {
    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faceList;
    std::vector<KvGeVector3d> vertexNormals;
    std::vector<KvCmEntityColor> vertexColors;
    std::vector<KvGePoint3d> vertexMappings;
    std::vector<uint32_t> faceMaterials;
    std::vector<KvCmEntityColor> faceColors;
    std::vector<KvGeVector3d> faceNormals;
    std::vector<uint8_t> edgeValues;
    int32_t faceCount = 0;
    int32_t edgeCount = 0;
    KvGeExtents3d extents;

    void clear() { *this = ShellData(); }
    // Takes the geometry and counts the faces and edges; hole loops (negative counts) are
    // stepped over, never walked backwards.
    void set(int32_t vertexCount, const KvGePoint3d* points, int32_t faceListLength,
             const int32_t* list);
    // The plain shell record. Without a handle source no material is written.
    void write(KvStreamBuf* stream, KvGiMeshHandleSource* handles) const;
    // Reads a plain shell record into this, which changes only when the whole record was read:
    // a count beyond the bytes left raises eEndOfFile, an attribute array that is neither empty
    // nor of its vertex, face or edge count eInvalidInput. Without a resolver every material
    // reads as 0.
    void read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver);
    uint64_t memoryUsage() const;
  };
  // The attributes a generation is given; they stay with the shell when no mesh comes of it.
  struct ShellAttributes {
    const std::vector<KvGeVector3d>* vertexNormals = nullptr;
    const std::vector<KvCmEntityColor>* vertexColors = nullptr;
    const std::vector<KvGePoint3d>* vertexMappings = nullptr;
    const std::vector<uint32_t>* faceMaterials = nullptr;
    const std::vector<KvCmEntityColor>* faceColors = nullptr;
    const std::vector<KvGeVector3d>* faceNormals = nullptr;
    const std::vector<uint8_t>* edgeValues = nullptr;
  };

  bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const override;
  uint32_t levelCount() const override { return mesh_ ? mesh_->levelCount() : 1; }
  uint32_t currentLevel() const override { return mesh_ ? mesh_->currentLevel() : 0; }
  bool setLevel(uint32_t level) override { return mesh_ && mesh_->setLevel(level); }
  uint32_t faceCount() const override;
  uint32_t vertexCount() const override;
  const KvGeExtents3d& extents() const override;
  bool hasProgressiveMesh() const override { return !mesh_.isNull(); }
  uint8_t setShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
                   const int32_t* faceList) override;
  bool generate() override;
  void setRejectMask(uint8_t mask) override { rejectMask_ = mask; }
  uint8_t rejectMask() const override { return rejectMask_; }
  void setProgressiveMesh(const KvGiProgressiveMeshPtr& mesh) override;
  KvGiProgressiveMeshPtr progressiveMesh() const override { return mesh_; }
  bool isValid() const override;
  uint64_t memoryUsage() const override;
  bool write(KvStreamBuf* stream, int32_t version) const override {
    return write(stream, nullptr, version);
  }
  bool read(KvStreamBuf* stream, int32_t version) override {
    return read(stream, nullptr, version);
  }
  bool write(KvStreamBuf* stream, KvGiMeshHandleSource* handles, int32_t version) const;
  bool read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver, int32_t version);
  // As read, a core's splits left in the stream for the reader (which must outlive the mesh).
  bool readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* reader,
                    KvGiMeshHandleResolver* resolver, int32_t version);
  // Keeps the attribute arrays (each sized to its count, absent ones empty), then generates.
  bool generate(const ShellAttributes& attributes);

  void setOptions(const KvGiProgressiveMeshOptions& options) { options_ = options; }
  const KvGiProgressiveMeshOptions& options() const { return options_; }
  const ShellData& shellData() const { return shell_; }

 private:
  bool readRecord(KvStreamBuf* stream, KvGiVertexSplitReader* reader,
                  KvGiMeshHandleResolver* resolver, int32_t version);

  KvGiProgressiveMeshPtr mesh_;
  uint8_t rejectMask_ = 0;
  KvGiProgressiveMeshOptions options_;
  ShellData shell_;
};

// Gives KvGiProgressiveMeshEx its pseudo-constructor on the class object the graphics module
// registered; nothing happens while the class is not registered.
void kvgiInstallMeshClasses();

#endif  // KV_GI_PROGRESSIVE_MESH_IMPL_H
