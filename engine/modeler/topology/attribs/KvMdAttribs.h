#ifndef KV_MD_ATTRIBS_H
#define KV_MD_ATTRIBS_H

// The attribute classes of modeller bodies: colour and material from the solid-model document,
// the mark of an added seam edge, the bookkeeping of a sibling modelling component that only
// replay files bring in, and the holder of an attribute object whose class is not registered.
// Each is registered with the runtime under its own name by the modeller module; creating one
// while its class is not registered raises eNotInitializedYet.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvMdAttrib.h"

namespace KvJsonData {
class JFile;
class JNode;
}  // namespace KvJsonData

// The attribute object of a replay file whose "name" names no registered class, kept whole so
// that it is written back as it was read.
class KvMdUnknownAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(KvMdUnknownAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvMdUnknownAttrib> createInstance();
  ~KvMdUnknownAttrib() override;

  void writeJson(KvMdJsonStream& stream) const override;
  void readJson(KvMdJsonStream& stream) override;
  void assignFrom(const KvRxObject* other) override;
  // The copy of the attribute object, null when nothing was read.
  const KvJsonData::JNode* storedObject() const { return root_; }

 protected:
  KvMdUnknownAttrib();

 private:
  std::unique_ptr<KvJsonData::JFile> document_;
  KvJsonData::JNode* root_ = nullptr;
};

// A new unknown attribute made through its registered class: eNotInitializedYet while the class
// is not registered, NotThatKindOfClass when the class makes something else.
KvSmartPtr<KvMdUnknownAttrib> kvmdCreateUnknownAttrib();

class KvMdBxAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(KvMdBxAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvMdBxAttrib> createInstance();

  void writeJson(KvMdJsonStream& stream) const override;
  void readJson(KvMdJsonStream& stream) override;
  // Only from an object of exactly this class.
  void assignFrom(const KvRxObject* other) override;

  int32_t tag = -1;
  bool swapFaces = false;

 protected:
  KvMdBxAttrib() = default;
};

// No operation here fills the transient entries; copies share them.
struct KvMdBxTransientEntry {
  int32_t key = 0;
  KvArray<KvArray<double>> values;
};

class KvMdBxAttribBodyBoolean : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(KvMdBxAttribBodyBoolean)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvMdBxAttribBodyBoolean> createInstance();

  void writeJson(KvMdJsonStream& stream) const override;
  // A negative "edgeTagsOrderSize", or one the array does not hold, raises eInvalidInput.
  void readJson(KvMdJsonStream& stream) override;
  void assignFrom(const KvRxObject* other) override;

  KvArray<int32_t> edgeTagsOrder;
  KvArray<KvMdBxTransientEntry> transientEntries;
  bool shouldNormalizeInitialEdgeDirections = true;

 protected:
  KvMdBxAttribBodyBoolean() = default;
};

class KvMdAcisColorAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(KvMdAcisColorAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvMdAcisColorAttrib> createInstance();

  void writeJson(KvMdJsonStream& stream) const override;
  // A colour the colour's own assignment refuses raises eInvalidInput and keeps the old one.
  void readJson(KvMdJsonStream& stream) override;
  void assignFrom(const KvRxObject* other) override;
  bool mergeInto(const KvMdAttrib* existing) const override;
  int32_t splitPolicy() const override { return 2; }
  int32_t coincidentFacePolicy(const KvMdCoincidentFaceContext& context) const override;

  bool getColor(KvCmEntityColor& out) const;
  bool acisColor(KvCmEntityColor& out) const override { return getColor(out); }
  void setColor(const KvCmEntityColor& value) { color = value; }

  KvCmEntityColor color;

 protected:
  KvMdAcisColorAttrib() = default;
};

class KvMdAcisMaterialAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(KvMdAcisMaterialAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvMdAcisMaterialAttrib> createInstance();

  void writeJson(KvMdJsonStream& stream) const override;
  void readJson(KvMdJsonStream& stream) override;
  // Fields behind a clear flag keep their values.
  void assignFrom(const KvRxObject* other) override;
  bool mergeInto(const KvMdAttrib* existing) const override;
  int32_t splitPolicy() const override { return 2; }

  // Each answers its has-flag and writes the value only when it is set.
  bool getMaterialId(uint64_t& out) const;
  void setMaterialId(uint64_t id);
  bool getMaterialMapping(KvMdMaterialMapping& out) const;
  void setMaterialMapping(const KvMdMaterialMapping& value);
  bool acisMaterialId(uint64_t& out) const override { return getMaterialId(out); }
  bool acisMaterialMapping(KvMdMaterialMapping& out) const override {
    return getMaterialMapping(out);
  }

  bool hasMaterialId = false;
  bool hasMaterialMapping = false;
  uint64_t materialId = 0;
  KvMdMaterialMapping mapping;

 protected:
  KvMdAcisMaterialAttrib() = default;
};

// Marks a seam edge that the body processor added, so that it can remove it again.
class KvMdAuxillarySeamEdgeAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(KvMdAuxillarySeamEdgeAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvMdAuxillarySeamEdgeAttrib> createInstance();

  void writeJson(KvMdJsonStream& stream) const override;
  void readJson(KvMdJsonStream& stream) override;
  void assignFrom(const KvRxObject* other) override;
  bool mergeInto(const KvMdAttrib* existing) const override;
  int32_t splitPolicy() const override { return 2; }
  int32_t coincidentFacePolicy(const KvMdCoincidentFaceContext& context) const override;

 protected:
  KvMdAuxillarySeamEdgeAttrib() = default;
};

#endif  // KV_MD_ATTRIBS_H
