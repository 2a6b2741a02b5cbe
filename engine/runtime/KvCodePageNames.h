// The names under which drawings store their code page: the DWGCODEPAGE header value of DWG and
// DXF files. Ids are those of KvCodePage; these are the file names, not the conversion table's.
#ifndef KV_CODE_PAGE_NAMES_H
#define KV_CODE_PAGE_NAMES_H

#include "KvRuntimeTypes.h"

class KvString;

inline constexpr int32_t kvCodePageNameCount = 46;

// The stored name of a code page id ("ansi_1252" for 30); raises eInvalidInput for an id outside
// 0 to 45.
KvString kvCodePageName(KvCodePage codePage);

// The id whose stored name equals the name after lower-casing ("ANSI_1252" gives 30); 0, the
// undefined code page, for a name that is not in the table.
KvCodePage kvCodePageFromName(const KvString& name);

#endif  // KV_CODE_PAGE_NAMES_H
