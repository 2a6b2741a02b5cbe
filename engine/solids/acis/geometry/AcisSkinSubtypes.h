// The skin surface and what its section curves hold beyond the net and loft sections: a law and
// a parameter-curve definition standing inline after its word.
#ifndef ACIS_SKIN_SUBTYPES_H
#define ACIS_SKIN_SUBTYPES_H

#include <memory>

#include "AcisNamedDefinition.h"
#include "AcisStreams.h"

namespace ACIS {

class File;

// Reads a parameter-curve definition word ("pcurve" or "null_pcurve", any case) and its fields.
// An unknown word is reported to a strict sink as "Unknown entity" and throws code 6. The
// definition writes its word and fields back through NamedDefinition::write.
std::unique_ptr<NamedDefinition> readPCurveDefByName(File* document, AUXStreamIn& in);

// A "null_pcurve" definition: its word and no fields.
std::unique_ptr<NamedDefinition> nullPCurveDef(File* document);

}  // namespace ACIS

#endif  // ACIS_SKIN_SUBTYPES_H
