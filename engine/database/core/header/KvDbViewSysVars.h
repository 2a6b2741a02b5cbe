// The system variables that belong to the current view, layout or environment rather than to the
// header: what they share (the current viewport object, the setter shape, the apply step) and
// their callbacks. KvDbViewSysVarList.inc registers them; each family declares its callbacks
// here.
#ifndef KV_DB_VIEW_SYS_VARS_H
#define KV_DB_VIEW_SYS_VARS_H

#include <cstdint>
#include <span>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvSysVarInfo.h"

class KvDbAbstractViewportData;

// ---- the current viewport object -------------------------------------------------------------

// The viewport whose settings the view variables report, open for read: with TILEMODE on the
// viewport table's first "*Active" record, else the active viewport of the paper-space layout.
// Never null: an object that cannot be opened raises KvError_WithId (eNullObjectId for a table
// without "*Active", a layout without viewports ...), one of another class
// KvError_NotThatKindOfClass. Nothing is cached: every call resolves it anew.
KvDbObjectPtr kvdbCurrentViewportObject(KvDbDatabase* database);
KvDbObjectPtr kvdbActiveModelViewport(KvDbDatabase* database);
KvDbObjectPtr kvdbActivePaperViewport(KvDbDatabase* database);
// The object whose view the view variables read: a graphics-system view attached to the
// viewport would answer for it; while the graphics system attaches none, the viewport itself.
KvRxObject* kvdbViewObjectOf(KvDbObject* viewport);
// The viewport protocol of the object; KvError_NotThatKindOfClass when it has none.
KvSmartPtr<KvDbAbstractViewportData> kvdbViewportDataOf(const KvRxObject* object);

// ---- the view setter shape ---------------------------------------------------------------------

// The apply step of a view setter: writes the new value into its owner.
using KvSysVarApplyFn = void (*)(KvDbDatabase* database, KvResBuf* value);

// Everything after a setter has found the value changed and has tested it (a refused value must
// raise before this is called, so that it leaves no trace): the undo begin mark 430 with the name
// (which asks for write access first), the will-change notifications (database reactors, then the
// application event), the apply step, the changed notifications and the undo end mark 429. When
// a notification or the apply step raises, the changed half still runs before the error passes
// on, so a 430 mark is always closed by its 429 and every reactor told of the coming change
// hears the end of it.
void kvdbRunViewSetter(KvDbDatabase* database, const KvChar* name, KvResBuf* value,
                       KvSysVarApplyFn apply);

// The write of one apply step: the value into the viewport object through its protocol.
using KvDbViewportWriteFn = void (*)(const KvDbAbstractViewportData& data, KvRxObject* viewport,
                                     const KvResBuf* value);
// The apply step form: resolves the current viewport object again, upgrades it to write for the
// call when it is open for read only, and runs the write through its viewport protocol.
void kvdbApplyToCurrentViewport(KvDbDatabase* database, const KvResBuf* value,
                                KvDbViewportWriteFn write);

// The read of one getter: the value out of the viewport object through its protocol.
using KvDbViewportReadFn = KvResBufPtr (*)(const KvDbAbstractViewportData& data,
                                           KvRxObject* viewport);
// The getter form: null for a null database, else the read of the current viewport object.
KvResBufPtr kvdbReadCurrentViewport(KvDbDatabase* database, KvDbViewportReadFn read);

// ---- what the view, grid, snap and layout setters share ----------------------------------------

// A 16-bit value: 1 for on, 0 for off.
KvResBufPtr kvdbSysVarFlagValue(bool on);
// The x and y of the buffer's point.
KvGePoint2d kvdbSysVarPoint2d(const KvResBuf* value);
// Raises the integer range error of the variable when the value lies outside lower to upper.
void kvdbRequireSysVarRange(const KvChar* name, int32_t value, int32_t lower, int32_t upper);
// The on/off setters: the values are read and compared as bool bytes; an unchanged value does
// nothing, a bool byte other than 0 and 1 (a buffer retyped from an integer) is refused with the
// range 0 to 1 before anything is told, and a changed one runs the view setter with the apply
// step.
void kvdbSetViewFlag(KvDbDatabase* database, KvResBuf* value, const KvChar* name,
                     KvSysVarGetterFn get, KvSysVarApplyFn apply);
// The 2d point setters: an unchanged point does nothing; a coordinate that is not a finite number
// is refused before anything is announced, since the point goes on into files.
void kvdbSetViewPoint2d(KvDbDatabase* database, KvResBuf* value, const KvChar* name,
                        KvSysVarGetterFn get, KvSysVarApplyFn apply);

// The space rule of the variables that have a model-space and a paper-space form: the model-space
// one while TILEMODE is on or a model-space viewport of the layout is current (CVPORT above 1).
bool kvdbUsesModelSpaceForm(KvDbDatabase* database);

// The rows of kvdbRegisterViewSysVars, in registration order.
std::span<const KvSysVarRow> kvdbViewSysVarRows();

// Every getter below gives null and every setter does nothing for a null database.

// ---- the current view --------------------------------------------------------------------------

// BACKZ, FRONTZ, ELEVATION (5001), TARGET, VIEWCTR, VIEWDIR (5009, the last two in UCS
// coordinates), VIEWMODE (5010), VIEWSIZE (5001), VIEWTWIST (5008), PERSPECTIVE, NAVVCUBEDISPLAY,
// DEFAULTLIGHTING, DEFAULTLIGHTINGTYPE (5003).
KvResBufPtr kvdbSysVarGetBACKZ(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetFRONTZ(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetELEVATION(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetTARGET(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetVIEWCTR(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetVIEWDIR(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetVIEWMODE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetVIEWSIZE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetVIEWTWIST(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetPERSPECTIVE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetNAVVCUBEDISPLAY(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDEFAULTLIGHTING(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetDEFAULTLIGHTINGTYPE(KvDbDatabase* database);
void kvdbSysVarSetELEVATION(KvDbDatabase* database, KvResBuf* value);
// The layout's overall paper-space viewport never takes a perspective view: set while it is
// current, the notifications run and nothing is written.
void kvdbSysVarSetPERSPECTIVE(KvDbDatabase* database, KvResBuf* value);
// 0 to 3; DEFAULTLIGHTING and DEFAULTLIGHTINGTYPE 0 to 1.
void kvdbSysVarSetNAVVCUBEDISPLAY(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetDEFAULTLIGHTING(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetDEFAULTLIGHTINGTYPE(KvDbDatabase* database, KvResBuf* value);

// ---- grid, snap and UCS ------------------------------------------------------------------------

// GRIDMODE, SNAPMODE, SNAPSTYL, UCSFOLLOW, UCSVP (5003, 0 or 1; set from a bool byte 0 or 1),
// GRIDUNIT, SNAPBASE, SNAPUNIT (5002), GRIDDISPLAY (5003, 0 to 15), GRIDMAJOR (5003, 1 to 100),
// UCSICON (5003, 0 to 3), SNAPISOPAIR (5003, any), SNAPANG (5004). Every value is tested before
// anything is recorded or notified.
KvResBufPtr kvdbSysVarGetGRIDMODE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetGRIDUNIT(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetGRIDDISPLAY(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetGRIDMAJOR(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSNAPMODE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSNAPSTYL(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSNAPANG(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSNAPBASE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSNAPUNIT(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetSNAPISOPAIR(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetUCSICON(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetUCSFOLLOW(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetUCSVP(KvDbDatabase* database);
void kvdbSysVarSetGRIDMODE(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetGRIDUNIT(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetGRIDDISPLAY(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetGRIDMAJOR(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetSNAPMODE(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetSNAPSTYL(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetSNAPANG(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetSNAPBASE(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetSNAPUNIT(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetSNAPISOPAIR(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetUCSICON(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetUCSFOLLOW(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetUCSVP(KvDbDatabase* database, KvResBuf* value);

// The UCS in force, by the space rule; read-only. UCSNAME: 5003 with an orthographic type 1 to 6,
// else 330 with the UCS record id (null for none).
KvResBufPtr kvdbSysVarGetUCSNAME(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetUCSORG(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetUCSXDIR(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetUCSYDIR(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetWORLDUCS(KvDbDatabase* database);
KvResBufPtr kvdbMakeUcsNameValue(int16_t orthoType, KvDbObjectId ucsId);
// 1 when the origin is (0,0,0) and the axes are the world's, each within 1e-10; else 0.
KvResBufPtr kvdbMakeWorldUcsValue(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                                  const KvGeVector3d& yAxis);
// Shown form: the record's name for 330 (empty for the null id), "*TOP*" ... "*RIGHT*" for the
// orthographic types 1 to 6. Towards the stored form the buffer stays as it is.
void kvdbSysVarUcsNameTranslator(KvDbDatabase* database, KvResBuf* value, int direction);

// ---- layout and space --------------------------------------------------------------------------

// CTAB: 330, the layout of the current space. Set by id (an entry of the layout dictionary, else
// KvError_InvalidSysvarValue before anything happens) or by name (eSetFailed for a name no layout
// has).
KvResBufPtr kvdbSysVarGetCTAB(KvDbDatabase* database);
void kvdbSysVarSetCTAB(KvDbDatabase* database, KvResBuf* value);
// The layout dictionary's key of the id and back; a key that is not there raises eInvalidInput.
void kvdbSysVarLayoutNameTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// CVPORT: 5003, the number of the current viewport. In model space the "*Active" records are
// numbered from 2 by ascending handle; in paper space the number is the viewport's (1 for the
// overall viewport, -1 for one switched off). A number that names no viewport (below 2, or past
// the last, in model space) is refused before anything is recorded.
KvResBufPtr kvdbSysVarGetCVPORT(KvDbDatabase* database);
void kvdbSysVarSetCVPORT(KvDbDatabase* database, KvResBuf* value);
// The handles of the "*Active" records, ascending as unsigned numbers; current, when given,
// receives the id of the first such record in table order (the current one).
KvArray<uint64_t> kvdbCollectActiveViewportHandles(KvDbDatabase* database,
                                                   KvDbObjectId* current = nullptr);
// CPLOTSTYLE: 5005 "ByColor" (followed by an empty code 5000 buffer) in colour-dependent mode,
// else "ByLayer", "ByBlock" or the plot style name. eNotApplicable for a name the mode refuses.
KvResBufPtr kvdbSysVarGetCPLOTSTYLE(KvDbDatabase* database);
void kvdbSysVarSetCPLOTSTYLE(KvDbDatabase* database, KvResBuf* value);
// ANNOALLVISIBLE: the header variable in model space, the current layout's flag in paper space.
KvResBufPtr kvdbViewSysVarGetANNOALLVISIBLE(KvDbDatabase* database);
void kvdbViewSysVarSetANNOALLVISIBLE(KvDbDatabase* database, KvResBuf* value);
// INSBASE, EXTMIN, EXTMAX (5009), LIMMIN, LIMMAX (5002), LIMCHECK (5003): the model-space or the
// paper-space header variable by the space rule. EXTMIN and EXTMAX are read-only.
KvResBufPtr kvdbSysVarGetINSBASE(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetEXTMIN(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetEXTMAX(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetLIMMIN(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetLIMMAX(KvDbDatabase* database);
KvResBufPtr kvdbSysVarGetLIMCHECK(KvDbDatabase* database);
void kvdbSysVarSetINSBASE(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetLIMMIN(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetLIMMAX(KvDbDatabase* database, KvResBuf* value);
void kvdbSysVarSetLIMCHECK(KvDbDatabase* database, KvResBuf* value);

// ---- drawing environment and derived values ---------------------------------------------------

#include "KvDbEnvironmentSysVars.h"

// ---- frame display ------------------------------------------------------------------------------

#include "KvDbFrameSysVars.h"

#endif  // KV_DB_VIEW_SYS_VARS_H
