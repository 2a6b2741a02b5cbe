#include "KvModelerGeometryColors.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "AcisColors.h"
#include "AcisFile.h"
#include "AcisTopologyBuilder.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectId.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvModelerGeometryNRImpl.h"

namespace {

constexpr uint32_t kTrueColorMethod = uint32_t(KvCmEntityColor::kByColor) << 24;
constexpr int32_t kFaceType = 1, kEdgeType = 2;

// A face or edge read into a true colour of value 0: only a read that succeeds and leaves the
// true-colour method counts.
template <class Handle>
bool isTrueColor(const Handle& handle) {
  KvCmEntityColor color(kTrueColorMethod);
  return handle.readColor(color) && color.colorMethod() == KvCmEntityColor::kByColor;
}

void rowsOf(const KvGeMatrix3d& matrix, double rows[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      rows[r * 4 + c] = matrix.entry[r][c];
}

void matrixOf(const double rows[16], KvGeMatrix3d& matrix) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      matrix.entry[r][c] = rows[r * 4 + c];
}

// A channel read from a file as a real from 0 to 1; anything outside, NaN included, is held to
// the range so that it cannot spill into the neighbouring channel's bits.
uint32_t channelOf(double real) {
  const double scaled = real * 255.0;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return uint32_t(scaled);
}

KvResult recordColor(ACIS::ENTITY& record, KvCmColor& color) {
  uint32_t packed = 0;
  if (ACIS::trueColorOf(record, packed)) {
    color.setPackedColor(packed);
    return eOk;
  }
  uint16_t index = 0;
  if (ACIS::colorIndexOf(record, index) && index <= KvCmEntityColor::kIndexByLayer) {
    color.setIndexColor(int16_t(index));
    return eOk;
  }
  return eNotApplicable;
}

// Every edge around every loop of the face, each once. Walks end where a link comes round
// again, so a damaged cycle cannot hold them.
std::vector<ACIS::ENTITY*> edgesOfFace(ACIS::ENTITY& face, bool& hasLoop) {
  using namespace ACIS::field;
  std::vector<ACIS::ENTITY*> edges;
  std::unordered_set<ACIS::ENTITY*> loops, coedges, seenEdges;
  hasLoop = false;
  for (ACIS::ENTITY* loop = ACIS::linkOf(&face, kFaceLoop); loop && loops.insert(loop).second;
       loop = ACIS::linkOf(loop, kLoopNext)) {
    if (!loop->isA(ACIS::RecordClass::Loop)) break;
    hasLoop = true;
    ACIS::ENTITY* first = ACIS::linkOf(loop, kLoopCoedge);
    for (ACIS::ENTITY* c = first; c && coedges.insert(c).second; c = ACIS::linkOf(c, kCoedgeNext)) {
      ACIS::ENTITY* edge = ACIS::linkOf(c, kCoedgeEdge);
      if (edge && edge->isA(ACIS::RecordClass::Edge) && seenEdges.insert(edge).second)
        edges.push_back(edge);
    }
  }
  return edges;
}

}  // namespace

void kvmdApplyColor(ACIS::File* document, const KvCmColor& color, bool keepExisting) {
  if (!document) return;
  try {
    uint32_t packed = 0;
    uint16_t index = 0;
    int kinds = ACIS::kColorIndex;
    switch (color.methodCode()) {
      case KvCmEntityColor::kByColor:
        index = uint16_t(color.indexValue());
        packed = color.packedColor();
        kinds = ACIS::kColorIndex | ACIS::kColorTrue;
        break;
      case KvCmEntityColor::kByLayer:
        index = KvCmEntityColor::kIndexByLayer;
        break;
      case KvCmEntityColor::kByBlock:
        index = KvCmEntityColor::kIndexByBlock;
        break;
      case KvCmEntityColor::kByACI:
        index = uint16_t(color.indexValue());
        break;
      default:
        return;
    }
    document->applyColour(packed, index, kinds, keepExisting);
  } catch (...) {
    // What was coloured before the failure stays coloured.
  }
}

void kvmdApplyMaterial(ACIS::File* document, const KvDbObjectId& material, bool keepExisting) {
  if (!document || material.isNull()) return;
  try {
    document->applyMaterial(material.handleValue().value(), keepExisting);
  } catch (...) {
  }
}

void kvmdApplyMaterialMapper(ACIS::File* document, const KvGeMatrix3d& transform,
                             uint8_t projection, uint8_t tiling, uint8_t autoTransform,
                             bool keepExisting) {
  if (!document) return;
  try {
    double rows[16];
    rowsOf(transform, rows);
    document->applyMaterialMapping(rows, projection, tiling, autoTransform, keepExisting);
  } catch (...) {
  }
}

KvResult kvmdFaceColor(ACIS::ENTITY& face, KvCmColor& color) { return recordColor(face, color); }

KvResult kvmdEdgeColor(ACIS::ENTITY& edge, KvCmColor& color) { return recordColor(edge, color); }

void kvmdApplyLayerColors(ACIS::File* document, KvSmartPtr<KvDbEntity> entity) {
  if (!document || !entity) return;
  try {
    KvCmColor layerColor;
    bool layerRead = false;
    for (ACIS::ENTITY* record : document->coloredRecords()) {
      KvCmColor color;
      recordColor(*record, color);
      if (color.followsLayer()) {
        if (!layerRead) {
          const KvDbObjectPtr object = entity->layerObjectId().openOrThrow();
          const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::query(object.get());
          if (!layer)
            throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                             KvDbLayerTableRecord::staticClass());
          layerColor = layer->fetchColor();
          layerRead = true;
        }
        color = layerColor;
      }
      uint32_t rgb = 0;
      if (color.isIndexed())
        rgb = uint32_t(color.redValue()) << 16 | uint32_t(color.greenValue()) << 8 |
              color.blueValue();
      else if (color.isRgb())
        rgb = color.packedColor() & 0xFFFFFF;
      ACIS::setColor(*record, rgb, 0, false, true, ACIS::kColorRgb, ACIS::kColorRgb);
    }
  } catch (...) {
    // The records written so far keep their colour.
  }
  try {
    document->rebuildSubentityLists();
  } catch (...) {
  }
}

void kvmdUpgradeColorAttributes(ACIS::File* document, bool overwrite) {
  if (!document) return;
  bool removed = false;
  try {
    document->renumber();
    for (ACIS::ENTITY* record : document->coloredRecords()) {
      uint16_t bits = 0;
      if (ACIS::tslColourOf(*record, bits)) {
        const uint32_t packed = kTrueColorMethod | ((bits & 4) ? 0xFF0000u : 0u) |
                                ((bits & 2) ? 0x00FF00u : 0u) | ((bits & 1) ? 0x0000FFu : 0u);
        ACIS::setColor(*record, packed, 0, false, overwrite, ACIS::kColorRgb, ACIS::kColorRgb);
        removed = ACIS::removeColors(*record, ACIS::kColorTsl) || removed;
      }
      double rgb[3] = {0, 0, 0};
      if (ACIS::rgbColorOf(*record, rgb)) {
        const uint32_t packed =
            kTrueColorMethod | channelOf(rgb[0]) << 16 | channelOf(rgb[1]) << 8 | channelOf(rgb[2]);
        ACIS::setColor(*record, packed, 0, false, overwrite, ACIS::kColorTrue,
                       ACIS::kColorIndex | ACIS::kColorTrue);
        removed = ACIS::removeColors(*record, ACIS::kColorRgb) || removed;
      }
    }
  } catch (...) {
    // The conversion ends; the records converted so far stay converted.
  }
  // Deleted records leave no gaps in the list; the places and the id lists follow them.
  if (removed) {
    try {
      document->renumber();
      document->rebuildSubentityLists();
    } catch (...) {
    }
  }
}

// ---- the modeller's operations ----------------------------------------------------------------

void KvModelerGeometryNRImpl::attributesChanged() {
  readBytes_.clear();
  if (document_) document_->rebuildSubentityLists();
}

void KvModelerGeometryNRImpl::removeColors() {
  if (!document_) return;
  try {
    invalidateDrawCache();
    document_->removeColours(ACIS::kColorIndex | ACIS::kColorTrue | ACIS::kColorRgb);
  } catch (...) {
  }
  readBytes_.clear();
}

void KvModelerGeometryNRImpl::removeMaterials(const std::vector<KvDbSubentId>* ids) {
  if (!document_) return;
  try {
    invalidateDrawCache();
    if (!ids) {
      document_->removeMaterials();
    } else {
      std::vector<int32_t> pairs;
      for (const KvDbSubentId& id : *ids) {
        if (id.type != kFaceType || id.index < 1 || id.index > INT32_MAX) continue;
        pairs.push_back(kFaceType);
        pairs.push_back(int32_t(id.index));
      }
      document_->removeMaterials(pairs);
    }
  } catch (...) {
  }
  readBytes_.clear();
}

void KvModelerGeometryNRImpl::removeMaterialMappers() {
  if (!document_) return;
  try {
    invalidateDrawCache();
    document_->removeMaterialMappers();
  } catch (...) {
  }
  readBytes_.clear();
}

bool KvModelerGeometryNRImpl::hasTrueColors() const {
  try {
    KvBrBrep brep;
    if (!attachBrep(brep)) return false;
    // Faces first: a solid coloured face by face answers without walking its edges.
    KvBrBrepFaceTraverser faces;
    if (faces.startOnBrep(brep) == kBrOk)
      for (; !faces.isDone(); faces.advance())
        if (isTrueColor(faces.currentFace())) return true;
    KvBrBrepEdgeTraverser edges;
    if (edges.startOnBrep(brep) == kBrOk)
      for (; !edges.isDone(); edges.advance())
        if (isTrueColor(edges.currentEdge())) return true;
  } catch (...) {
  }
  return false;
}

KvResult KvModelerGeometryNRImpl::setColor(const KvCmColor& color) {
  if (!document_) return eInvalidInput;
  kvmdApplyColor(document_.get(), color, true);
  readBytes_.clear();
  return eOk;
}

KvResult KvModelerGeometryNRImpl::setMaterial(const KvDbObjectId& material) {
  if (!document_) return eInvalidInput;
  kvmdApplyMaterial(document_.get(), material, true);
  readBytes_.clear();
  return eOk;
}

KvResult KvModelerGeometryNRImpl::setMaterialMapper(const KvGeMatrix3d& transform,
                                                    uint8_t projection, uint8_t tiling,
                                                    uint8_t autoTransform) {
  if (!document_) return eInvalidInput;
  kvmdApplyMaterialMapper(document_.get(), transform, projection, tiling, autoTransform, true);
  readBytes_.clear();
  return eOk;
}

ACIS::ENTITY* KvModelerGeometryNRImpl::subentityRecord(const KvDbSubentId& id) const {
  if (!document_ || id.index < 1 || id.index > INT32_MAX) return nullptr;
  return document_->entityOfSubentId(id.type, int32_t(id.index));
}

KvResult KvModelerGeometryNRImpl::setSubentityColor(const KvDbSubentId& id,
                                                    const KvCmColor& color) {
  ACIS::ENTITY* record = subentityRecord(id);
  if (!record || (id.type != kFaceType && id.type != kEdgeType)) return eInvalidInput;
  const uint32_t packed = color.packedColor();
  const uint16_t index = uint16_t(color.indexValue());
  const int kinds = ACIS::kColorIndex | ACIS::kColorTrue;
  if (id.type == kEdgeType) {
    ACIS::setColor(*record, packed, index, false, true, kinds, kinds);
    attributesChanged();
    return eOk;
  }
  invalidateDrawCache();
  ACIS::setColor(*record, packed, index, false, true, kinds, kinds);
  bool hasLoop = false;
  for (ACIS::ENTITY* edge : edgesOfFace(*record, hasLoop))
    ACIS::setColor(*edge, packed, index, false, true, kinds, kinds);
  attributesChanged();
  return hasLoop ? eOk : eInvalidInput;
}

KvResult KvModelerGeometryNRImpl::getSubentityColor(const KvDbSubentId& id,
                                                    KvCmColor& color) const {
  ACIS::ENTITY* record = subentityRecord(id);
  if (!record) return eInvalidInput;
  if (id.type == kFaceType) return kvmdFaceColor(*record, color);
  if (id.type == kEdgeType) return kvmdEdgeColor(*record, color);
  return eInvalidInput;
}

KvResult KvModelerGeometryNRImpl::setSubentityMaterial(const KvDbSubentId& id,
                                                       const KvDbObjectId& material) {
  if (!document_ || id.type != kFaceType || id.index < 1) return eInvalidInput;
  invalidateDrawCache();
  // A face the body lacks is refused as the document refuses a record it does not hold.
  auto* face = dynamic_cast<ACIS::TableRecord*>(subentityRecord(id));
  if (!face) return eDeletedEntry;
  ACIS::setFaceMaterial(*face, material.isNull() ? 0 : material.handleValue().value());
  attributesChanged();
  return eOk;
}

KvResult KvModelerGeometryNRImpl::getSubentityMaterial(const KvDbSubentId& id,
                                                       uint64_t& handle) const {
  if (!document_) return eInvalidInput;
  if (id.type != kFaceType) return eInvalidInput;
  ACIS::ENTITY* face = subentityRecord(id);
  if (!face) return eOutOfRange;
  return ACIS::File::faceMaterial(*face, handle) ? eOk : eKeyNotFound;
}

KvResult KvModelerGeometryNRImpl::setSubentityMaterialMapper(const KvDbSubentId& id,
                                                             const KvGeMatrix3d& transform,
                                                             uint8_t projection, uint8_t tiling,
                                                             uint8_t autoTransform) {
  if (!document_ || id.type != kFaceType || id.index < 1) return eInvalidInput;
  invalidateDrawCache();
  auto* face = dynamic_cast<ACIS::TableRecord*>(subentityRecord(id));
  if (!face) return eDeletedEntry;
  double rows[16];
  rowsOf(transform, rows);
  ACIS::setFaceMaterialMapping(*face, projection, tiling, autoTransform, rows);
  attributesChanged();
  return eOk;
}

KvResult KvModelerGeometryNRImpl::getSubentityMaterialMapper(const KvDbSubentId& id,
                                                             KvGeMatrix3d& transform,
                                                             uint8_t& projection, uint8_t& tiling,
                                                             uint8_t& autoTransform) const {
  if (!document_) return eInvalidInput;
  if (id.type != kFaceType) return eInvalidInput;
  ACIS::ENTITY* face = subentityRecord(id);
  double rows[16];
  if (!face || !ACIS::File::faceMaterialMapper(*face, rows, projection, tiling, autoTransform))
    return eDeletedEntry;
  matrixOf(rows, transform);
  return eOk;
}
