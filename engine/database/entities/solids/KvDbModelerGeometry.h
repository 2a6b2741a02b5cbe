// Access to the solid-model data of the entities that keep their shape as such data (3D solid,
// region, body): SAT text or SAB binary bytes, kept as they were read and written back as they
// are when the file asks for their form; the modeller converts them to another form or version.
#ifndef KV_DB_MODELER_GEOMETRY_H
#define KV_DB_MODELER_GEOMETRY_H

#include <cstdint>
#include <vector>

#include "KvModelerGeometry.h"
#include "KvResult.h"
#include "KvString.h"

class KvBrBrep;
class KvDbDxfFiler;
class KvDbEntity;
class KvGuid;
class KvDbObject;
class KvStreamBuf;

// The kept bytes (empty without data) and their format-and-version word (low 24 bits the ACIS
// version, 0x1000000 SAT text, 0x2000000 SAB; -1 without data). An entity of another class
// raises eNotThatKindOfClass.
std::vector<uint8_t> kvdbModelerDataOf(const KvDbEntity& entity);
int32_t kvdbModelerFormatOf(const KvDbEntity& entity);
// Appends the data to the stream as the modeller writes them at the version (0: their own),
// SAT text: eOk, also when the entity has none; the modeller's code when its write fails.
KvResult kvdbWriteAcisData(const KvDbEntity& entity, KvStreamBuf* stream, int32_t version);
// Gives the entity these SAT or SAB bytes (empty: no data). The entity must be open for write.
void kvdbSetModelerData(KvDbEntity& entity, const std::vector<uint8_t>& bytes);

// The modeller of a 3D solid, region, body or surface (null for another object or one without
// data) and its replacement: eNullPtr for a null object or modeller, eInvalidInput for an object
// of another class.
KvModelerGeometryPtr kvdbModelerGeometryOf(const KvDbObject* object);
KvResult kvdbSetModelerGeometryOf(KvDbObject* object, const KvModelerGeometryPtr& modeler);
// Read access; points the handle at the entity's body when it has solid-model data (it stays as
// it was without) and answers whether it did. A modeller that is not ready raises
// eNotInitializedYet through; any other failure answers false and leaves the handle as the
// modeller left it.
bool kvdbAttachBrepOf(const KvDbEntity& entity, KvBrBrep& brep);
// The change GUID as DXF files carry it: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
KvString kvGuidBracedText(const KvGuid& guid);
// Character for character, case counting.
bool kvdbStringEquals(const KvChar* text, const KvString& string);

// For a Release 12 DXF file: reports that the entity is left out, with why its shape could not be
// exploded into older entities (no modeller, the modeller's read error of its data, or a body
// that draws nothing), and answers true.
bool kvdbLeftOutOfRelease12(const KvDbEntity& entity, const KvDbDxfFiler& filer);

#endif  // KV_DB_MODELER_GEOMETRY_H
