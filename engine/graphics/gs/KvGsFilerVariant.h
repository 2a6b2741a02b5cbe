// Graphics variants in cache files: a present flag, the variant's type and its value; a table
// holds a count and, per entry, its name and a nested variant.
#ifndef KV_GS_FILER_VARIANT_H
#define KV_GS_FILER_VARIANT_H

#include <cstdint>

#include "KvGiVariant.h"
#include "KvRxObject.h"

class KvGsFiler;

// Tables nest at most this deep in a file; a deeper one is refused.
constexpr int32_t kKvGsVariantNestingLimit = 32;

// Null writes the present flag false; a type this format does not know writes the flag and the
// type only.
void kvgsSaveVariant(KvGsFiler& filer, const KvGiVariant* variant);
// Null for an absent variant and for an unknown type. eInvalidInput for a table nested past the
// limit or an entry count the bytes left cannot hold.
KvSmartPtr<KvGiVariant> kvgsLoadVariant(KvGsFiler& filer);

#endif  // KV_GS_FILER_VARIANT_H
