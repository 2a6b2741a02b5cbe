// The audit of every solid-model entity: the common entity properties, the modeller's check of
// the data, whether there are data at all, and the materials the faces and the material map name.
// The converter audits with fixing on, so this decides which solids survive a conversion.
#include <climits>
#include <cstdint>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbMaterial.h"
#include "KvDbMessageText.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbSubentPath.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvModelerGeometryOnDemand.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgMaterialId = 599;  // "Material Id %ls"
constexpr int32_t kMsgSetToByLayer = 600;
constexpr int32_t kMsgModelingError = 887;  // "Modeling operation error:\n%ls"
constexpr int32_t kFaceType = 1;

// Whether the modeller holds a solid model. The placeholder and on-demand modellers keep the
// data in their own form: written back in that form they are there, whether or not they could
// be written in another encoding (the placeholder never can, and judging it by that would erase
// every solid of a drawing converted without the modeller module).
bool holdsSolidModel(const KvModelerGeometry& modeler) {
  if (dynamic_cast<const KvDummyModelerGeometry*>(&modeler)) {
    std::vector<uint8_t> own;
    return modeler.writeAcis(own, 0, 1) == eOk && !own.empty();
  }
  return modeler.firstBody() != nullptr;
}

// The material the id names, or null when it names none.
KvSmartPtr<KvDbMaterial> materialOf(const KvDbObjectId& id) {
  if (id.isNull()) return nullptr;
  const KvSmartPtr<KvDbObject> object = id.open(KvDb::openForReading);
  // A handle of damaged data may name any object: one of another class is no material, not an
  // error that ends the audit.
  if (!object || !object->isKindOf(KvDbMaterial::staticClass())) return nullptr;
  return KvDbMaterial::cast(object.get());
}

}  // namespace

void KvDbModelerGeometryImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  const bool fixing = info.isFixing();
  KvDbEntityImpl::audit(self, info);

  // Data read from a file that nothing has needed yet stay unparsed, as they were read, unless
  // the host asked for the audit of solid-model data: the check would parse every solid of the
  // drawing, and erase those whose records it does not know although they convert whole. Data
  // still in the file's data storage stay there, judged by their record.
  const bool checksFileData = kvdbAuditsAcisData(database_);
  const bool leftInFile = dataInFile_ && !checksFileData;
  KvModelerGeometryPtr held;
  try {
    if (!leftInFile) held = modeler();
  } catch (const KvError&) {
    // Data that cannot even be taken from the file count as absent below.
    held = nullptr;
  }
  auto checked = [checksFileData](const KvModelerGeometryPtr& modeler) {
    return modeler && (checksFileData || !dynamic_cast<KvModelerGeometryOnDemand*>(modeler.get()));
  };
  if (checked(held)) held->auditAndFix(&info, self);
  if (const KvModelerGeometryPtr wires = wireCurveSource_; checked(wires))
    wires->auditAndFix(&info, self);
  // The modeller's own audit erased what it could not repair; nothing is left to check.
  if (self->isMarkedErased()) return;

  // Judged by the modeller the entity held before its audit: the on-demand one may have handed
  // the slot its real modeller meanwhile, and the data it kept are there all the same.
  if (leftInFile ? !hasModelerData() : (!held || !holdsSolidModel(*held))) {
    info.addErrorsFound(1);
    info.printError(self, kvdbMessageText(self, kMsgModelingError, u"Data stream is empty"),
                    kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgRemoved));
    if (!fixing) return;
    if (self->setErased(true) == eOk) info.addErrorsFixed(1);
    return;
  }
  // None while the data stay in the file: their faces are not asked.
  const KvModelerGeometryPtr data = leftInFile ? nullptr : modeler_;

  KvSmartPtr<KvDbDictionary> dictionary;
  if (database_) {
    // A damaged drawing may lack the named-object dictionary the material one hangs from: then
    // no material counts as listed.
    KvDbObjectId dictionaryId;
    try {
      dictionaryId = database_->materialDictionaryId(false);
    } catch (const KvError&) {
      dictionaryId = KvDbObjectId();
    }
    if (!dictionaryId.isNull())
      if (const KvSmartPtr<KvDbObject> object = dictionaryId.open(KvDb::openForReading))
        dictionary = KvDbDictionary::cast(object.get());
  }
  auto inDictionary = [&dictionary](const KvDbMaterial& material) {
    return dictionary && dictionary->hasId(material.id());
  };

  if (data && data->hasMaterials() != 0) {
    std::vector<KvDbSubentId> removals;
    // The modeller answers something other than eOk or eKeyNotFound past its last face.
    for (int32_t index = 1; index < INT32_MAX; ++index) {
      uint64_t handle = 0;
      // Asked through the slot: an on-demand modeller hands it the real one on the first request
      // and could not answer the later ones itself.
      const KvModelerGeometryPtr faces = modeler_;
      if (!faces) break;
      const KvResult found = faces->getSubentityMaterial(KvDbSubentId{kFaceType, index}, handle);
      if (found == eKeyNotFound) continue;
      if (found != eOk) break;
      const uint32_t low = uint32_t(handle);
      const uint32_t high = uint32_t(handle >> 32);
      size_t mapped = materialMap_.size();
      for (size_t k = 0; k < materialMap_.size(); ++k)
        if (materialMap_[k].handleLow == low && materialMap_[k].handleHigh == high) {
          mapped = k;
          break;
        }
      const KvDbObjectId id =
          mapped < materialMap_.size()
              ? materialMap_[mapped].material
              : (database_ ? database_->getObjectIdByHandle(KvDbHandle(handle)) : KvDbObjectId());
      const KvSmartPtr<KvDbMaterial> material = materialOf(id);
      if (!material) {
        info.addErrorsFound(1);
        const KvString handleText = kvdbHandleInParentheses(KvDbHandle(handle));
        info.printError(self, kvdbMessageText(self, kMsgMaterialId, handleText.c_str()),
                        kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgRemoved));
        if (fixing) {
          removals.push_back(KvDbSubentId{kFaceType, index});
          if (mapped < materialMap_.size())
            materialMap_.erase(materialMap_.begin() + std::ptrdiff_t(mapped));
        }
        continue;
      }
      if (!inDictionary(*material)) {
        info.addErrorsFound(1);
        info.addErrorsNotCounted(1);
      }
    }
    if (fixing && !removals.empty()) {
      if (const KvModelerGeometryPtr faces = modeler_) faces->removeMaterials(&removals);
      info.addErrorsFixed(int32_t(removals.size()));
    }
  }

  std::vector<size_t> unresolved;
  for (size_t k = 0; k < materialMap_.size(); ++k) {
    const KvDbObjectId id = materialMap_[k].material;
    const KvSmartPtr<KvDbMaterial> material = materialOf(id);
    if (!material) {
      info.addErrorsFound(1);
      info.printError(self, kvdbMessageText(self, kMsgMaterialId, id.handleText().c_str()),
                      kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToByLayer));
      unresolved.push_back(k);
    } else if (!inDictionary(*material)) {
      info.addErrorsFound(1);
      info.addErrorsNotCounted(1);
    }
  }
  if (fixing && !unresolved.empty()) {
    for (auto k = unresolved.rbegin(); k != unresolved.rend(); ++k)
      materialMap_.erase(materialMap_.begin() + std::ptrdiff_t(*k));
    info.addErrorsFixed(int32_t(unresolved.size()));
  }
}
