// Cursors over the vertices of one primitive for texture mapping: a run of points, an index list,
// index triples and a shell face list all look alike to the projections. They borrow the
// caller's arrays for one mapping call and own nothing; texture coordinates of the indexed forms
// are addressed by vertex index, so a shared vertex keeps the coordinate its last face wrote.
#ifndef KV_GI_MAPPING_ITERATORS_H
#define KV_GI_MAPPING_ITERATORS_H

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGiMappingIterator {
 public:
  virtual ~KvGiMappingIterator() = default;
  // True while the new position is still before the end.
  virtual bool next() = 0;
  virtual void previous() = 0;
  virtual bool isDone() const = 0;
  virtual void restart() = 0;
  virtual const KvGePoint3d* position() const = 0;
  // Null when no normal source applies.
  virtual const KvGeVector3d* normal() const = 0;
  virtual KvGePoint2d* texCoord() const = 0;
  virtual bool hasFaces() const = 0;
  // Per-face normals are ignored by the forms without faces.
  virtual void setNormals(const KvGeVector3d* single, const KvGeVector3d* perFace,
                          const KvGeVector3d* perVertex) = 0;
  virtual int32_t vertexCount() const = 0;
  virtual int32_t vertexIndex() const = 0;
  // New arrays, walked from the start: the simple form takes the count, the others the list.
  virtual void rebind(int32_t simpleCount, const KvGePoint3d* points, KvGePoint2d* texCoords,
                      int32_t listCount, const int32_t* indices) = 0;
};

class KvGiMappingIteratorSimple : public KvGiMappingIterator {
 public:
  KvGiMappingIteratorSimple(int32_t count, const KvGePoint3d* points, KvGePoint2d* texCoords)
      : count_(count), points_(points), texCoords_(texCoords) {}
  bool next() override { return ++position_ < count_; }
  void previous() override { --position_; }
  bool isDone() const override { return position_ >= count_; }
  void restart() override { position_ = 0; }
  const KvGePoint3d* position() const override { return points_ + position_; }
  const KvGeVector3d* normal() const override {
    return perVertex_ ? perVertex_ + position_ : single_;
  }
  KvGePoint2d* texCoord() const override { return texCoords_ + position_; }
  bool hasFaces() const override { return false; }
  void setNormals(const KvGeVector3d* single, const KvGeVector3d*,
                  const KvGeVector3d* perVertex) override {
    single_ = single;
    perVertex_ = perVertex;
  }
  int32_t vertexCount() const override { return count_; }
  int32_t vertexIndex() const override { return position_; }
  void rebind(int32_t simpleCount, const KvGePoint3d* points, KvGePoint2d* texCoords, int32_t,
              const int32_t*) override {
    count_ = simpleCount;
    points_ = points;
    texCoords_ = texCoords;
    restart();
  }

 private:
  int32_t count_;
  int32_t position_ = 0;
  const KvGePoint3d* points_;
  KvGePoint2d* texCoords_;
  const KvGeVector3d* single_ = nullptr;
  const KvGeVector3d* perVertex_ = nullptr;
};

class KvGiMappingIteratorPoly : public KvGiMappingIterator {
 public:
  KvGiMappingIteratorPoly(const KvGePoint3d* points, KvGePoint2d* texCoords, int32_t indexCount,
                          const int32_t* indices)
      : points_(points), texCoords_(texCoords), count_(indexCount), indices_(indices) {}
  bool next() override { return ++position_ < count_; }
  void previous() override { --position_; }
  bool isDone() const override { return position_ >= count_; }
  void restart() override { position_ = 0; }
  const KvGePoint3d* position() const override { return points_ + indices_[position_]; }
  const KvGeVector3d* normal() const override {
    return perVertex_ ? perVertex_ + indices_[position_] : single_;
  }
  KvGePoint2d* texCoord() const override { return texCoords_ + indices_[position_]; }
  bool hasFaces() const override { return false; }
  void setNormals(const KvGeVector3d* single, const KvGeVector3d*,
                  const KvGeVector3d* perVertex) override {
    single_ = single;
    perVertex_ = perVertex;
  }
  int32_t vertexCount() const override { return count_; }
  int32_t vertexIndex() const override { return indices_[position_]; }
  void rebind(int32_t, const KvGePoint3d* points, KvGePoint2d* texCoords, int32_t listCount,
              const int32_t* indices) override {
    points_ = points;
    texCoords_ = texCoords;
    count_ = listCount;
    indices_ = indices;
    restart();
  }

 private:
  const KvGePoint3d* points_;
  KvGePoint2d* texCoords_;
  int32_t count_;
  const int32_t* indices_;
  int32_t position_ = 0;
  const KvGeVector3d* single_ = nullptr;
  const KvGeVector3d* perVertex_ = nullptr;
};

class KvGiMappingIteratorTri : public KvGiMappingIterator {
 public:
  KvGiMappingIteratorTri(const KvGePoint3d* points, KvGePoint2d* texCoords, int32_t indexCount,
                         const int32_t* indices)
      : points_(points), texCoords_(texCoords), count_(indexCount), indices_(indices) {}
  bool next() override {
    ++position_;
    if (++corner_ > 2) {
      corner_ = 0;
      ++triangle_;
    }
    return position_ < count_;
  }
  void previous() override {
    --position_;
    if (--corner_ < 0) {
      corner_ = 2;
      --triangle_;
    }
  }
  bool isDone() const override { return position_ >= count_; }
  void restart() override { position_ = corner_ = triangle_ = 0; }
  const KvGePoint3d* position() const override { return points_ + indices_[position_]; }
  const KvGeVector3d* normal() const override {
    if (perVertex_) return perVertex_ + indices_[position_];
    if (perTriangle_) return perTriangle_ + triangle_;
    return single_;
  }
  KvGePoint2d* texCoord() const override { return texCoords_ + indices_[position_]; }
  bool hasFaces() const override { return true; }
  void setNormals(const KvGeVector3d* single, const KvGeVector3d* perFace,
                  const KvGeVector3d* perVertex) override {
    single_ = single;
    perTriangle_ = perFace;
    perVertex_ = perVertex;
  }
  int32_t vertexCount() const override { return count_; }
  int32_t vertexIndex() const override { return indices_[position_]; }
  void rebind(int32_t, const KvGePoint3d* points, KvGePoint2d* texCoords, int32_t listCount,
              const int32_t* indices) override {
    points_ = points;
    texCoords_ = texCoords;
    count_ = listCount;
    indices_ = indices;
    restart();
  }
  int32_t triangleNumber() const { return triangle_; }

 private:
  const KvGePoint3d* points_;
  KvGePoint2d* texCoords_;
  int32_t count_;
  const int32_t* indices_;
  int32_t position_ = 0;
  int32_t corner_ = 0;
  int32_t triangle_ = 0;
  const KvGeVector3d* single_ = nullptr;
  const KvGeVector3d* perTriangle_ = nullptr;
  const KvGeVector3d* perVertex_ = nullptr;
};

// Loops of the face list: a count n and n vertex indices; a positive count starts a face, a
// negative one is a hole of the face before it.
class KvGiMappingIteratorShell : public KvGiMappingIterator {
 public:
  KvGiMappingIteratorShell(const KvGePoint3d* points, KvGePoint2d* texCoords, int32_t faceListSize,
                           const int32_t* faceList)
      : points_(points), texCoords_(texCoords), size_(faceListSize), list_(faceList) {
    restart();
  }
  bool next() override;
  void previous() override;
  bool isDone() const override { return position_ >= size_; }
  void restart() override;
  const KvGePoint3d* position() const override { return points_ + list_[position_]; }
  const KvGeVector3d* normal() const override {
    if (perVertex_) return perVertex_ + list_[position_];
    if (perFace_) return perFace_ + face_;
    return single_;
  }
  KvGePoint2d* texCoord() const override { return texCoords_ + list_[position_]; }
  bool hasFaces() const override { return true; }
  void setNormals(const KvGeVector3d* single, const KvGeVector3d* perFace,
                  const KvGeVector3d* perVertex) override {
    single_ = single;
    perFace_ = perFace;
    perVertex_ = perVertex;
  }
  int32_t vertexCount() const override;
  int32_t vertexIndex() const override { return list_[position_]; }
  void rebind(int32_t, const KvGePoint3d* points, KvGePoint2d* texCoords, int32_t listCount,
              const int32_t* indices) override {
    points_ = points;
    texCoords_ = texCoords;
    size_ = listCount;
    list_ = indices;
    restart();
  }
  int32_t faceNumber() const { return face_; }

 private:
  void skipEmptyLoops();

  const KvGePoint3d* points_;
  KvGePoint2d* texCoords_;
  int32_t size_;
  const int32_t* list_;
  int32_t position_ = 0;
  int32_t loopCount_ = 0;
  int32_t inLoop_ = 0;
  int32_t face_ = 0;
  const KvGeVector3d* single_ = nullptr;
  const KvGeVector3d* perFace_ = nullptr;
  const KvGeVector3d* perVertex_ = nullptr;
};

#endif  // KV_GI_MAPPING_ITERATORS_H
