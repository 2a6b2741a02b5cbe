// The drawing's header variables: every variable in its storage type with its default, grouped as
// the DWG header record carries them. The fields are named after the variables so that the block
// reads as one table; member initialisers give the imperial defaults.
#ifndef KV_DB_HEADER_VARIABLES_H
#define KV_DB_HEADER_VARIABLES_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbDimVarSet.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"
#include "KvTimeStamp.h"

namespace KvDbHeader {

inline KvCmColor colorOfMethod(KvCmEntityColor::ColorMethod method) { return KvCmColor(method); }

// The database's own dimension variables are one set of the 78, with the set's defaults.
using DimensionVariables = KvDbDimVarSet;

// The ids of the database's standard objects; null until the core creates or finds them.
struct DatabaseIds {
  KvDbObjectId namedObjectsDictionary;
  KvDbObjectId groupDictionary;
  KvDbObjectId mlineStyleDictionary;
  KvDbObjectId layoutDictionary;
  KvDbObjectId plotSettingsDictionary;
  KvDbObjectId colorDictionary;
  KvDbObjectId materialDictionary;
  KvDbObjectId visualStyleDictionary;
  KvDbObjectId tableStyleDictionary;
  KvDbObjectId mleaderStyleDictionary;
  KvDbObjectId plotStyleNameDictionary;
  KvDbObjectId scaleListDictionary;
  // Carried by 2013-format and later files; nothing interprets it.
  KvDbObjectId reservedDictionary;
  KvDbObjectId detailViewStyleDictionary;
  KvDbObjectId sectionViewStyleDictionary;
  // Carried only by undo records.
  KvDbObjectId furtherDictionary;
  KvDbObjectId blockTable;
  KvDbObjectId dimStyleTable;
  KvDbObjectId layerTable;
  KvDbObjectId linetypeTable;
  KvDbObjectId textStyleTable;
  KvDbObjectId ucsTable;
  KvDbObjectId viewTable;
  KvDbObjectId viewportTable;
  KvDbObjectId regAppTable;
  // The table of viewport entity headers of Release 13 to 2000 files.
  KvDbObjectId vxTable;
  KvDbObjectId modelSpaceBlock;
  KvDbObjectId paperSpaceBlock;
  KvDbObjectId byLayerLinetype;
  KvDbObjectId byBlockLinetype;
  KvDbObjectId continuousLinetype;
  // The viewport entity header that files before the 2004 format name as current.
  KvDbObjectId currentViewportEntity;
};

// Flags and colours of the variables below use these storage types: bool for 8-bit flags,
// KvTimeStamp (day number and milliseconds) for dates and durations, int32_t for lineweights.
struct Variables {
  KvDbObjectId UCSORTHOREF;
  KvDbObjectId PUCSORTHOREF;
  double ANGBASE = 0;
  bool ANGDIR = false;
  KvGePoint3d INSBASE{0, 0, 0};
  KvGePoint3d EXTMIN{1e20, 1e20, 1e20};
  KvGePoint3d EXTMAX{-1e20, -1e20, -1e20};
  KvGePoint2d LIMMIN{0, 0};
  KvGePoint2d LIMMAX{12, 9};
  bool ORTHOMODE = false;
  bool REGENMODE = true;
  bool FILLMODE = true;
  bool QTEXTMODE = false;
  bool MIRRTEXT = true;
  double LTSCALE = 1;
  int16_t ATTMODE = 1;
  double TEXTSIZE = 0.2;
  double TRACEWID = 0.05;
  KvDbObjectId TEXTSTYLE;
  KvDbObjectId CLAYER;
  KvDbObjectId CELTYPE;
  KvCmColor CECOLOR = colorOfMethod(KvCmEntityColor::kByLayer);
  double CELTSCALE = 1;
  double CHAMFERA = 0;
  double CHAMFERB = 0;
  double CHAMFERC = 0;
  double CHAMFERD = 0;
  bool DISPSILH = false;
  KvDbObjectId DIMSTYLE;
  bool DIMASO = true;
  // A byte, though its setter takes 0 or 1 only, like the other flags.
  uint8_t DIMSHO = 1;
  int16_t LUNITS = 2;
  int16_t LUPREC = 4;
  double SKETCHINC = 0.1;
  double FILLETRAD = 0;
  int16_t AUNITS = 0;
  int16_t AUPREC = 0;
  KvString MENUNAME{u"."};
  double ELEVATION = 0;
  double PELEVATION = 0;
  double THICKNESS = 0;
  bool LIMCHECK = false;
  bool SKPOLY = false;
  // Creation and update times are held in universal time; local views are derived from them.
  KvTimeStamp TDUCREATE;
  KvTimeStamp TDUUPDATE;
  KvTimeStamp TDINDWG;
  KvTimeStamp TDUSRTIMER;
  bool USRTIMER = true;
  int16_t PDMODE = 0;
  double PDSIZE = 0;
  double PLINEWID = 0;
  bool SPLFRAME = false;
  int16_t SPLINETYPE = 6;
  int16_t SPLINESEGS = 8;
  int16_t SURFTAB1 = 6;
  int16_t SURFTAB2 = 6;
  int16_t SURFTYPE = 6;
  int16_t SURFU = 6;
  int16_t SURFV = 6;
  int16_t USERI1 = 0;
  int16_t USERI2 = 0;
  int16_t USERI3 = 0;
  int16_t USERI4 = 0;
  int16_t USERI5 = 0;
  double USERR1 = 0;
  double USERR2 = 0;
  double USERR3 = 0;
  double USERR4 = 0;
  bool PDFUNDERLAYSHADEDMODE = false;
  double USERR5 = 0;
  bool WORLDVIEW = true;
  int16_t SHADEDGE = 3;
  int16_t SHADEDIF = 70;
  bool TILEMODE = true;
  int16_t MAXACTVP = 64;
  KvGePoint3d PINSBASE{0, 0, 0};
  bool PLIMCHECK = false;
  KvGePoint3d PEXTMIN{1e20, 1e20, 1e20};
  KvGePoint3d PEXTMAX{-1e20, -1e20, -1e20};
  KvGePoint2d PLIMMIN{0, 0};
  KvGePoint2d PLIMMAX{12, 9};
  KvDbObjectId UCSNAME;
  KvDbObjectId PUCSNAME;
  int16_t UNITMODE = 0;
  bool VISRETAIN = true;
  bool PLINEGEN = false;
  bool PSLTSCALE = true;
  int16_t TREEDEPTH = 3020;
  KvDbObjectId CMLSTYLE;
  int16_t CMLJUST = 0;
  double CMLSCALE = 1;
  int16_t PROXYGRAPHICS = 1;
  int32_t MEASUREMENT = 0;
  int32_t CELWEIGHT = -1;
  int32_t ENDCAPS = 0;
  int32_t JOINSTYLE = 0;
  bool LWDISPLAY = false;
  int32_t INSUNITS = 1;
  uint16_t TSTACKALIGN = 1;
  uint16_t TSTACKSIZE = 70;
  KvString HYPERLINKBASE;
  KvString STYLESHEET;
  bool XEDIT = true;
  int32_t CEPSNTYPE = 0;
  KvDbObjectId CEPSNID;
  bool PSTYLEMODE = true;
  KvString FINGERPRINTGUID;
  KvString VERSIONGUID{u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}"};
  bool EXTNAMES = true;
  double PSVPSCALE = 0;
  bool OLESTARTUP = false;
  bool PELLIPSE = false;
  uint16_t ISOLINES = 4;
  uint16_t TEXTQLTY = 50;
  double FACETRES = 0.5;
  KvGePoint3d UCSORG{0, 0, 0};
  KvGeVector3d UCSXDIR{1, 0, 0};
  KvGeVector3d UCSYDIR{0, 1, 0};
  KvDbObjectId PUCSBASE;
  KvGePoint3d PUCSORG{0, 0, 0};
  KvGeVector3d PUCSXDIR{1, 0, 0};
  KvGeVector3d PUCSYDIR{0, 1, 0};
  int16_t PUCSORTHOVIEW = 0;
  KvGePoint3d PUCSORGTOP{0, 0, 0};
  KvGePoint3d PUCSORGBOTTOM{0, 0, 0};
  KvGePoint3d PUCSORGLEFT{0, 0, 0};
  KvGePoint3d PUCSORGRIGHT{0, 0, 0};
  KvGePoint3d PUCSORGFRONT{0, 0, 0};
  KvGePoint3d PUCSORGBACK{0, 0, 0};
  KvDbObjectId UCSBASE;
  int16_t UCSORTHOVIEW = 0;
  KvGePoint3d UCSORGTOP{0, 0, 0};
  KvGePoint3d UCSORGBOTTOM{0, 0, 0};
  KvGePoint3d UCSORGLEFT{0, 0, 0};
  KvGePoint3d UCSORGRIGHT{0, 0, 0};
  KvGePoint3d UCSORGFRONT{0, 0, 0};
  KvGePoint3d UCSORGBACK{0, 0, 0};
  // A code page id; 30 is "ansi_1252".
  int32_t DWGCODEPAGE = 30;
  KvDbObjectId CTABLESTYLE;
  KvDbObjectId CMLEADERSTYLE;
  bool ANNOALLVISIBLE = true;
  int8_t ANNOTATIVEDWG = 0;
  bool MSLTSCALE = true;
  int16_t LAYEREVAL = 1;
  int16_t LAYERNOTIFY = 15;
  int16_t LIGHTINGUNITS = 2;
  int16_t LIGHTSINBLOCKS = 1;
  int16_t DBCSTATE = 0;
  int16_t INTERSECTIONCOLOR = 257;
  bool INTERSECTIONDISPLAY = false;
  int16_t HALOGAP = 0;
  int16_t OBSCUREDCOLOR = 257;
  int16_t OBSCUREDLTYPE = 0;
  int16_t INDEXCTL = 0;
  KvString PROJECTNAME;
  int16_t SORTENTS = 127;
  int16_t DIMASSOC = 2;
  bool HIDETEXT = true;
  int8_t DRAWORDERCTL = 3;
  bool HPINHERIT = false;
  KvGePoint2d HPORIGIN{0, 0};
  int16_t FIELDEVAL = 31;
  double MSOLESCALE = 1;
  int16_t UPDATETHUMBNAIL = 15;
  int8_t SOLIDHIST = 0;
  int8_t SHOWHIST = 1;
  double PSOLWIDTH = 0.25;
  int32_t LOFTPARAM = 7;
  int32_t LOFTNORMALS = 1;
  double LOFTANG1 = 1.5707963267948966;
  double LOFTANG2 = 1.5707963267948966;
  double LOFTMAG1 = 0;
  double LOFTMAG2 = 0;
  double LATITUDE = 37.795;
  double LONGITUDE = -122.394;
  double NORTHDIRECTION = 0;
  int32_t TIMEZONE = -8000;
  int8_t LIGHTGLYPHDISPLAY = 1;
  int8_t TILEMODELIGHTSYNCH = 1;
  KvCmColor INTERFERECOLOR = colorOfMethod(KvCmEntityColor::kByLayer);
  KvDbObjectId INTERFEREOBJVS;
  KvDbObjectId INTERFEREVPVS;
  KvDbObjectId DRAGVS;
  int32_t CSHADOW = 0;
  double SHADOWPLANELOCATION = 0;
  bool CAMERADISPLAY = false;
  double LENSLENGTH = 50;
  double CAMERAHEIGHT = 0;
  double STEPSPERSEC = 2;
  double STEPSIZE = 6;
  double DWFPREC3D = 2;  // 3DDWFPREC
  double PSOLHEIGHT = 4;
  KvDbObjectId CMATERIAL;
  int8_t DWFFRAME = 2;
  int8_t DGNFRAME = 2;
  bool REALWORLDSCALE = true;
  int16_t DXEVAL = 12;
  int16_t GEOLATLONGFORMAT = 1;
  int16_t GEOMARKERVISIBILITY = 1;
  int16_t PREVIEWTYPE = 0;
  int16_t EXPORTMODELSPACE = 0;
  int16_t EXPORTPAPERSPACE = 0;
  int16_t EXPORTPAGESETUP = 0;
  int16_t FRAME = 3;
  int16_t PDFFRAME = 1;
  int16_t XCLIPFRAME = 2;
  int16_t MESHTYPE = 1;
  int16_t SKYSTATUS = 0;
  KvString HPLAYER{u"."};
  int16_t MIRRHATCH = 0;
  // Method 3 is the value that the text "." stands for.
  KvCmTransparency HPTRANSPARENCY{0x03000000};
  KvCmColor HPCOLOR = colorOfMethod(KvCmEntityColor::kNone);
  KvCmColor HPBACKGROUNDCOLOR = colorOfMethod(KvCmEntityColor::kNone);
  uint64_t REQUIREDVERSIONS = 0;
  KvCmTransparency CETRANSPARENCY{0};
  KvDbObjectId CVIEWDETAILSTYLE;
  KvDbObjectId CVIEWSECTIONSTYLE;
  int16_t WIPEOUTFRAME = 1;
  int16_t POINTCLOUDCLIPFRAME = 2;
  double MLEADERSCALE = 1;
  bool DYNCONSTRAINTDISPLAY = false;
  int16_t VIEWUPDATEAUTO = 1;
  double VSACURVATUREHIGH = 1;
  double VSACURVATURELOW = -1;
  int16_t VSACURVATURETYPE = 0;
  double VSADRAFTANGLEHIGH = 3;
  double VSADRAFTANGLELOW = -3;
  KvString VSAZEBRACOLOR1{u"RGB:255,255,255"};
  KvString VSAZEBRACOLOR2{u"RGB:0,0,0"};
  int16_t VSAZEBRADIRECTION = 90;
  int16_t VSAZEBRASIZE = 45;
  int16_t VSAZEBRATYPE = 1;
  double GEOMARKPOSITIONSIZE = 1;
  int16_t POINTCLOUDPOINTSIZE = 2;
  KvString DIMLAYER{u"."};
  double SECTIONOFFSETINC = 6;
  double SECTIONTHICKNESSINC = 1;
  int16_t XREFOVERRIDE = 0;
  KvString CENTERCROSSGAP{u"0.05x"};
  KvString CENTERCROSSSIZE{u"0.1x"};
  double CENTEREXE = 0.12;
  KvString CENTERLAYER{u"."};
  double CENTERLTSCALE = 1;
  KvString CENTERLTYPE{u"CENTER2"};
  KvString CENTERLTYPEFILE{u"acad.lin"};
  bool CENTERMARKEXE = true;
};

// Fields that only the DWG header record uses; carried unchanged.
struct DwgOnlyFields {
  double reservedReal1 = 412148564080.0;
  double reservedReal2 = 1;
  double reservedReal3 = 1;
  double reservedReal4 = 1;
  KvString reservedText1{u"m"};
  KvString reservedText2;
  KvString reservedText3;
  KvString reservedText4;
  int32_t reservedInt1 = 0;
  int32_t reservedInt2 = 0;
  // Release 13 and 14 files only.
  int16_t reservedShort = 0;
  // The "*Paper_Space" block id that the last DWG read or write by a file filer recorded.
  KvDbObjectId paperSpaceBlockAsFiled;
};

}  // namespace KvDbHeader

// The header block of one database.
struct KvDbHeaderVariables {
  KvDbHeader::DimensionVariables dim;
  KvDbHeader::DatabaseIds ids;
  KvDbHeader::Variables vars;
  KvDbHeader::DwgOnlyFields dwg;
  // HANDSEED as the last file read gave it.
  KvDbHandle handseed;
  // Set while an incremental save of the 2004 format is prepared: the record then writes the
  // paper-space block as filed rather than the current one.
  bool incrementalSave = false;

  // Every variable and the dimension variables to their defaults (imperial for measurement 0,
  // metric for any other), with newGuidText as FINGERPRINTGUID. UCSORTHOREF, PUCSORTHOREF, the
  // ids, the DWG-only fields and the handle seed keep their values.
  void setDefaults(int32_t measurement, const KvString& newGuidText);
};

#endif  // KV_DB_HEADER_VARIABLES_H
