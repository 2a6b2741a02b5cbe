// The B-rep access views of the topology records: one view object per record, made by the
// record's document when first asked and living as long as the record.
#ifndef ACIS_BREP_VIEWS_H
#define ACIS_BREP_VIEWS_H

#include <memory>

#include "AcisEntity.h"
#include "KvGeMatrix3d.h"
#include "KvIBrEntity.h"

namespace ACIS {

// A new view of the record's kind (body, lump, shell, face, loop, coedge, edge, vertex and the
// tolerant forms); null for a record of no topological kind.
std::unique_ptr<KvIBrEntity> makeRecordView(ENTITY* record);
class File;
struct TransformData;
// The placement a transform record stands for: its matrix times a uniform scale of its scale
// factor about the origin.
KvGeMatrix3d scaledMatrix(const TransformData& data);
// The document's own view as the access layer's body file, and the document behind one (null
// for a file view of another model).
std::unique_ptr<KvIBrFile> makeFileView(File& document);
File* documentOfView(const KvIBrFile* view);
// The record a view stands for; null for null and for the document's own view.
ENTITY* recordOfView(const KvIBrEntity* view);

// Where walking a loop starts: its first-coedge link may lead through a tail into the cycle, and
// the coedge where the chain first comes back is where the cycle is entered. A chain that ends
// without coming back starts at the first coedge, so that its coedges stay reachable. Code 13
// when a link holds a record that is no coedge.
ENTITY* loopRingStart(ENTITY* loop);
// Whether an edge of the loop's coedges starts or ends at the vertex.
bool loopContainsVertex(ENTITY* loop, ENTITY* vertex);

}  // namespace ACIS

#endif  // ACIS_BREP_VIEWS_H
