// The drawing's geographic data object as the core sees it. The object's class belongs to a
// library above the core; that library provides the reading of its coordinate-system text under
// kvdbGeoDataAccessService in the runtime's service dictionary when it loads and withdraws it when
// it unloads. CGEOCS reads the drawing's coordinate system through it.
#ifndef KV_DB_GEO_DATA_ACCESS_H
#define KV_DB_GEO_DATA_ACCESS_H

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbObject;

// The key of the object in the model space block record's extension dictionary.
inline constexpr const KvChar* kvdbGeoDataKey = u"ACAD_GEOGRAPHICDATA";

// The drawing's geographic data object: eNoDatabase for a null database; eKeyNotFound when model
// space is missing, cannot be opened or has no extension dictionary, or the key is absent (id
// null); else eOk with the id.
KvResult kvdbGetGeoDataId(KvDbDatabase* database, KvDbObjectId& id);

inline constexpr const KvChar* kvdbGeoDataAccessService = u"kvdbGeoDataCoordinateSystem";

// The coordinate-system text of a geographic data object open for read; an object of another
// class raises KvError_NotThatKindOfClass.
using KvDbGeoDataCoordinateSystemFunction = KvString (*)(const KvDbObject* geoData);

// False, with the text left alone, when no library provides the reading; otherwise the provided
// function's answer, its errors passing out.
bool kvdbGeoDataCoordinateSystem(const KvDbObject* geoData, KvString& text);
// Both need the runtime's service dictionary (eNotInitializedYet).
void kvdbProvideGeoDataAccess(KvDbGeoDataCoordinateSystemFunction function);
void kvdbWithdrawGeoDataAccess();

#endif  // KV_DB_GEO_DATA_ACCESS_H
