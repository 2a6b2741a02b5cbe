// The subtype classes that live in files of their own register here by family: each family lists
// its classes with every name the class is read under, and the subtype factory searches the
// families after the table's own rows.
#ifndef ACIS_SUBTYPE_FAMILIES_H
#define ACIS_SUBTYPE_FAMILIES_H

#include <memory>
#include <span>

#include "AcisSubtype.h"

namespace ACIS {

struct SubtypeClassEntry {
  // The names the class is read under (compared without regard to case); null after the last.
  const char* names[3];
  std::unique_ptr<SUBTYPE_OBJECT> (*make)(File* document);
};

using SubtypeFamily = std::span<const SubtypeClassEntry> (*)();

// The families, one function each (listed in the factory's subtypeFamilies).
// clang-format off
std::span<const SubtypeClassEntry> helixSubtypes();
std::span<const SubtypeClassEntry> tubeLoftSubtypes();
std::span<const SubtypeClassEntry> sweepSubtypes();
std::span<const SubtypeClassEntry> cylLawSubtypes();
std::span<const SubtypeClassEntry> blendSubtypes();
std::span<const SubtypeClassEntry> offsetTaperSubtypes();
std::span<const SubtypeClassEntry> skinSubtypes();
// clang-format on

}  // namespace ACIS

#endif  // ACIS_SUBTYPE_FAMILIES_H
