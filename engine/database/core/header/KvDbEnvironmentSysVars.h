// The system variables that describe the drawing file and the machine, or that are derived from
// other settings: DWGNAME, DWGPREFIX, DWGTITLED, LOGINNAME, SYSCODEPAGE, DATE, CDATE,
// STUDENTDRAWING, CGEOCS, CANNOSCALEVALUE, DIMANNO, DIMUNIT, and the view-registered TEXTSTYLE
// and TEXTSIZE, whose setters wrap the header setters in the view change notifications.
#ifndef KV_DB_ENVIRONMENT_SYS_VARS_H
#define KV_DB_ENVIRONMENT_SYS_VARS_H

#include "KvResBuf.h"
#include "KvString.h"

class KvDbDatabase;
class KvTimeStamp;

// A drawing's file name split at its last "/", or at its last "\" when it holds no "/" at all:
// the folder keeps the separator. Without a separator both parts are the whole name.
KvString kvdbDrawingFileNamePart(const KvString& fileName);
KvString kvdbDrawingFolderPart(const KvString& fileName);

// DATE: the Julian day number plus the fraction of the day.
double kvdbJulianDateValue(const KvTimeStamp& time);
// CDATE: year * 10000 + month * 100 + day, then hour * 0.01, minute * 1e-4, second * 1e-6 and
// millisecond * 1e-8 added in this order (so 250 milliseconds add 0.0000025).
double kvdbCalendarDateValue(const KvTimeStamp& time);

// Getters: LOGINNAME, SYSCODEPAGE, DATE and CDATE answer without a database; the others give a
// null buffer for a null database.
KvResBufPtr kvdbSysVarGetDWGNAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDWGPREFIX(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDWGTITLED(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetLOGINNAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSYSCODEPAGE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDATE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetCDATE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSTUDENTDRAWING(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetCGEOCS(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetCANNOSCALEVALUE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDIMANNO(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDIMUNIT(KvDbDatabase* database);
KvResBufPtr kvdbViewSysVarGetTEXTSTYLE(KvDbDatabase* database);
KvResBufPtr kvdbViewSysVarGetTEXTSIZE(KvDbDatabase* database);

// Setters: an unchanged value returns at once; a refused one raises KvError_InvalidSysvarValue
// naming the variable before any notification or undo mark (DIMUNIT 0 to 8, TEXTSTYLE a text
// style record, TEXTSIZE a finite value above 0). Otherwise the change runs in the view setter
// shape (kvdbRunViewSetter). DIMUNIT records DIMLUNIT and DIMFRAC for undo before it splits the
// value into them.
void kvdbSysVarSetDIMUNIT(KvDbDatabase* database, KvResBuf* value);
void kvdbViewSysVarSetTEXTSTYLE(KvDbDatabase* database, KvResBuf* value);
void kvdbViewSysVarSetTEXTSIZE(KvDbDatabase* database, KvResBuf* value);

#endif  // KV_DB_ENVIRONMENT_SYS_VARS_H
