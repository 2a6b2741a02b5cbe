// The colour, material and mapper passes over a whole solid-model document, shared by the
// modeller's whole-body setters and by the creator when it writes or reads several bodies
// through one stream. Each does nothing without a document.
#ifndef KV_MODELER_GEOMETRY_COLORS_H
#define KV_MODELER_GEOMETRY_COLORS_H

#include <cstdint>

#include "KvDbEntity.h"
#include "KvResult.h"

class KvCmColor;
class KvDbObjectId;
class KvGeMatrix3d;
namespace ACIS {
class ENTITY;
class File;
}  // namespace ACIS

// Every coloured record takes the colour: a true colour as its index and true-colour records,
// by layer as index 256, by block as index 0, an index colour as its index; other methods write
// nothing. With keepExisting, records that hold an index or true colour keep it. Raises
// nothing.
void kvmdApplyColor(ACIS::File* document, const KvCmColor& color, bool keepExisting);
// Every face (with keepExisting, every face without one) takes the material's handle; nothing
// for a null id. Raises nothing.
void kvmdApplyMaterial(ACIS::File* document, const KvDbObjectId& material, bool keepExisting);
void kvmdApplyMaterialMapper(ACIS::File* document, const KvGeMatrix3d& transform,
                             uint8_t projection, uint8_t tiling, uint8_t autoTransform,
                             bool keepExisting);
// The record's true colour, else its colour index when it is at most 256: eOk. eNotApplicable,
// colour untouched, otherwise.
KvResult kvmdFaceColor(ACIS::ENTITY& face, KvCmColor& color);
KvResult kvmdEdgeColor(ACIS::ENTITY& edge, KvCmColor& color);
// Every coloured record gets an RGB record of its own colour, a by-layer one (or none) resolved
// through the entity's layer. A failure ends the walk; what was written stays.
void kvmdApplyLayerColors(ACIS::File* document, KvSmartPtr<KvDbEntity> entity);
// Turns three-bit colours into RGB records and RGB records into true colours (with overwrite
// also where the record has a colour already), dropping the converted records. Channels
// outside 0..1 are clamped. Raises nothing.
void kvmdUpgradeColorAttributes(ACIS::File* document, bool overwrite);

#endif  // KV_MODELER_GEOMETRY_COLORS_H
