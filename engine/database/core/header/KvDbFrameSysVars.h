// The frame-display variables: whether frames are drawn around images (IMAGEFRAME), underlays
// (PDFFRAME, DWFFRAME, DGNFRAME), clipped references (XCLIPFRAME), OLE objects (OLEFRAME),
// wipeouts (WIPEOUTFRAME) and point-cloud clips (POINTCLOUDCLIPFRAME), and FRAME over them all.
// Each takes 0, 1 or 2. FRAME sets every one but OLEFRAME; any single one but OLEFRAME turns FRAME
// to 3 ("set on their own").
#ifndef KV_DB_FRAME_SYS_VARS_H
#define KV_DB_FRAME_SYS_VARS_H

#include "KvResBuf.h"

class KvDbDatabase;

// Getters: 5003, except DWFFRAME, DGNFRAME and OLEFRAME (280). A null database gives null.
// IMAGEFRAME maps the raster variables' frame setting (-1 and 0 give 0, 1 and 2 give 1, 3 gives
// 2, others 1), making that object when the drawing has none; 1 when no object can be had.
// OLEFRAME is the "OLEFRAME" dictionary variable, 2 when absent.
KvResBufPtr kvdbSysVarGetIMAGEFRAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetFRAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetPDFFRAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetXCLIPFRAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDWFFRAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDGNFRAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetOLEFRAME(KvDbDatabase* database);
KvResBufPtr kvdbViewSysVarGetWIPEOUTFRAME(KvDbDatabase* database);
KvResBufPtr kvdbViewSysVarGetPOINTCLOUDCLIPFRAME(KvDbDatabase* database);

// Setters: an unchanged value (16-bit, the low byte for DWFFRAME, DGNFRAME and OLEFRAME) does
// nothing; a value outside 0 to 2 raises KvError_InvalidSysvarValue naming the variable before
// any undo mark or notification; otherwise the apply step runs in the view setter shape. A null
// database does nothing.
void kvdbSysVarSetIMAGEFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetPDFFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetXCLIPFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetDWFFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetDGNFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetOLEFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbViewSysVarSetWIPEOUTFRAME(KvDbDatabase* database, KvResBuf* value);
void kvdbViewSysVarSetPOINTCLOUDCLIPFRAME(KvDbDatabase* database, KvResBuf* value);

// The apply steps, for a value already tested.
// IMAGEFRAME: 0 gives the setting 0, 1 gives 1 (a setting of 2 stays 2), 2 gives 3; FRAME 3.
void kvdbSysVarApplyIMAGEFRAME(KvDbDatabase* database, KvResBuf* value);
// Every variable but OLEFRAME, then FRAME itself. The raster and wipeout objects are left out
// while no module supports their classes: there are no images or wipeouts to frame then.
void kvdbSysVarApplyFRAME(KvDbDatabase* database, KvResBuf* value);
// 2 removes the dictionary variable; 0 and 1 write it, making it when missing. FRAME untouched.
void kvdbSysVarApplyOLEFRAME(KvDbDatabase* database, KvResBuf* value);
// The header value, FRAME 3, then the wipeout variables' display-frame flag (value >= 1).
void kvdbSysVarApplyWIPEOUTFRAME(KvDbDatabase* database, KvResBuf* value);

#endif  // KV_DB_FRAME_SYS_VARS_H
