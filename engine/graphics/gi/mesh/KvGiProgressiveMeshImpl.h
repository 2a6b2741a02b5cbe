#ifndef KV_GI_PROGRESSIVE_MESH_IMPL_H
#define KV_GI_PROGRESSIVE_MESH_IMPL_H

#include <memory>
#include <vector>

#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMesh.h"
#include "KvGiProgressiveMeshCore.h"

// Owns one core and answers the level-of-detail queries; instances come only from the
// generator and from stream reads.
class KvGiProgressiveMeshImpl : public KvGiProgressiveMesh {
 public:
  bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const override;
  uint8_t vertexData(KvGiMeshVertexAttributes& out, uint8_t requested) const override;
  uint8_t faceData(KvGiMeshFaceAttributes& out, uint8_t requested) const override;
  uint8_t edgeData(std::vector<uint8_t>& out, uint8_t requested) const override;
  uint32_t levelCount() const override { return core_ ? core_->splitCount() : 0; }
  uint32_t currentLevel() const override { return core_ ? core_->currentLevel() : 0; }
  bool setLevel(uint32_t level) override { return core_ && core_->setLevel(level); }
  int32_t selectLevel(int32_t mode, const KvGiViewport* view, void* argument) override;
  std::pair<uint32_t, uint32_t> lodRange() const override { return lodRange_; }
  void setLodRange(uint32_t minimum, uint32_t maximum) override { lodRange_ = {minimum, maximum}; }
  uint32_t levelForSize(bool useSquareRoot, double size) const override;
  void setLevelSelector(KvGiProgressiveMeshLevelSelector* selector) override {
    selector_ = selector;
  }
  KvGiProgressiveMeshLevelSelector* levelSelector() const override { return selector_; }
  uint32_t faceCount() const override { return core_ ? core_->faceCount() : 0; }
  uint32_t vertexCount() const override { return core_ ? core_->vertexCount() : 0; }
  const KvGeExtents3d& extents() const override;
  bool write(KvStreamBuf* stream, KvGiMeshHandleSource* handles,
             int32_t version) const override;
  bool isStreamed() const override;
  void loadAllSplits() override;
  uint64_t memoryUsage() const override { return core_ ? core_->memoryUsage() : 0; }
  uint8_t vertexDataFlags() const override { return core_ ? core_->vertexDataFlags() : 0; }
  uint8_t faceDataFlags() const override { return core_ ? core_->faceDataFlags() : 0; }
  uint8_t edgeDataFlags() const override { return core_ ? core_->edgeDataFlags() : 0; }

  void setCore(std::unique_ptr<KvGiProgressiveMeshCore> core) { core_ = std::move(core); }
  const KvGiProgressiveMeshCore* core() const { return core_.get(); }
  // A new counted mesh owning the core (null allowed: a mesh without levels).
  static KvGiProgressiveMeshPtr createFor(std::unique_ptr<KvGiProgressiveMeshCore> core);

 private:
  std::unique_ptr<KvGiProgressiveMeshCore> core_;
  // 519 is 300 sqrt(3) truncated.
  std::pair<uint32_t, uint32_t> lodRange_{10, 519};
  KvGiProgressiveMeshLevelSelector* selector_ = nullptr;
};

// A plain shell that becomes a progressive mesh through the generator; every query goes to the
// mesh once there is one.
class KvGiProgressiveMeshExImpl : public KvGiProgressiveMeshEx {
 public:
  // The held shell with its attributes; an attribute array is empty or holds one entry per
  // vertex, face or edge of the shell.
  struct ShellData {
    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faceList;
    int32_t vertexAttributeCount = 0;
    std::vector<KvGeVector3d> vertexNormals;
    std::vector<KvCmEntityColor> vertexColors;
    std::vector<KvGePoint3d> vertexMappings;
    int32_t faceAttributeCount = 0;
    std::vector<uint64_t> faceMaterials;
    std::vector<KvCmEntityColor> faceColors;
    std::vector<KvGeVector3d> faceNormals;
    int32_t edgeValueCount = 0;
    std::vector<uint8_t> edgeValues;
    // Faces of the face list and the sum of their vertex counts.
    int32_t faceCount = 0;
    int32_t edgeCount = 0;
    KvGeExtents3d extents;

    void clear();
    // Copies the shell; the walk counts the faces with positive counts, steps over hole loops by
    // their size and stops at a face that runs past the end of the list.
    void set(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
             const int32_t* faceList);
    uint64_t memoryUsage() const;
    // The plain shell record; materials go out only through a handle source.
    void write(KvStreamBuf* stream, KvGiMeshHandleSource* handles) const;
    // Replaces this shell with the record; on a raise this shell is left empty.
    void read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver);
  };

  bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const override;
  uint8_t vertexData(KvGiMeshVertexAttributes& out, uint8_t requested) const override;
  uint8_t faceData(KvGiMeshFaceAttributes& out, uint8_t requested) const override;
  uint8_t edgeData(std::vector<uint8_t>& out, uint8_t requested) const override;
  uint32_t levelCount() const override { return mesh_ ? mesh_->levelCount() : 1; }
  uint32_t currentLevel() const override { return mesh_ ? mesh_->currentLevel() : 0; }
  bool setLevel(uint32_t level) override { return mesh_ && mesh_->setLevel(level); }
  uint32_t faceCount() const override;
  uint32_t vertexCount() const override;
  const KvGeExtents3d& extents() const override;
  bool write(KvStreamBuf* stream, KvGiMeshHandleSource* handles,
             int32_t version) const override;
  bool hasProgressiveMesh() const override { return !mesh_.isNull(); }
  uint8_t setShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
                   const int32_t* faceList) override;
  bool generate(const KvGiVertexData* vertexData, const KvGiFaceData* faceData,
                const KvGiEdgeData* edgeData) override;
  bool read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver, int32_t version) override;
  bool readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* splits,
                    KvGiMeshHandleResolver* resolver, int32_t version) override;
  void setRejectMask(uint8_t mask) override { rejectMask_ = mask; }
  uint8_t rejectMask() const override { return rejectMask_; }
  void setProgressiveMesh(const KvGiProgressiveMeshPtr& mesh) override;
  KvGiProgressiveMeshPtr progressiveMesh() const override { return mesh_; }
  bool isValid() const override;
  uint64_t memoryUsage() const override;

  // The simplifier's options belong to the mesh library, so they live on the implementation.
  void setOptions(const KvGiProgressiveMeshOptions& options) { options_ = options; }
  const KvGiProgressiveMeshOptions& options() const { return options_; }
  KvGiProgressiveMeshOptions& options() { return options_; }
  const ShellData& shellData() const { return shell_; }

 private:
  bool readWith(KvStreamBuf* stream, KvGiVertexSplitReader* splits,
                KvGiMeshHandleResolver* resolver, int32_t version, bool streamed);

  KvGiProgressiveMeshPtr mesh_;
  uint8_t rejectMask_ = 0;
  KvGiProgressiveMeshOptions options_;
  ShellData shell_;
};

// Gives KvGiProgressiveMeshEx its pseudo-constructor on the class object the graphics module
// registered; nothing happens while the class is not registered.
void kvgiInstallMeshClasses();

#endif  // KV_GI_PROGRESSIVE_MESH_IMPL_H
