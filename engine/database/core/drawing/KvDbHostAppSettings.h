#ifndef KV_DB_HOST_APP_SETTINGS_H
#define KV_DB_HOST_APP_SETTINGS_H

// The system variables that the application rather than the drawing holds, with their types and
// defaults, in the order of the host services interface. Each setting Name has a getter
// fetchName and a setter assignName; the setter stores what it is given, because the
// system-variable layer validates values before it calls a setter.
//
// X (type, name, default) is a setting with virtual accessors; SETTER_ONLY is MtMode, whose
// virtual getter stands earlier in the interface, among the format-neutral operations.
#define KV_DB_HOST_APP_VIRTUAL_SETTINGS(X, SETTER_ONLY) \
  X(int16_t, PLOTTRANSPARENCYOVERRIDE, 1)               \
  X(bool, ATTREQ, true)                                 \
  X(bool, ATTDIA, false)                                \
  X(bool, BLIPMODE, false)                              \
  X(bool, DELOBJ, true)                                 \
  X(bool, FILEDIA, true)                                \
  X(int16_t, COORDS, 1)                                 \
  X(int16_t, DRAGMODE, 2)                               \
  X(int16_t, OSMODE, 37)                                \
  X(bool, PICKFIRST, true)                              \
  X(int16_t, PICKBOX, 3)                                \
  X(int16_t, APERTURE, 10)                              \
  X(int16_t, PICKADD, 2)                                \
  X(int16_t, PICKSTYLE, 1)                              \
  X(double, LWDISPSCALE, 0.55)                          \
  X(int32_t, LWDEFAULT, 25)                             \
  X(KvString, FONTALT, u"simplex.shx")                  \
  X(int16_t, PLINETYPE, 2)                              \
  X(int32_t, PROXYSHOW, 1)                              \
  X(bool, TEXTFILL, true)                               \
  X(int16_t, GRIPHOVER, 3)                              \
  X(int16_t, GRIPOBJLIMIT, 100)                         \
  X(int16_t, GRIPTIPS, 1)                               \
  X(int16_t, HPASSOC, 1)                                \
  X(KvString, LOCALROOTPREFIX, u"")                     \
  X(int16_t, LOGFILEMODE, 0)                            \
  X(int32_t, MAXHATCHDENSITY, 100000)                   \
  X(int32_t, HPMAXCONTOURPOINTS, 100000)                \
  X(int32_t, HPCUTPOINTSLIMIT, 7500)                    \
  X(bool, HPSMOOTHEVALUATE, false)                      \
  X(int16_t, SILHGENMODE, 0)                            \
  X(int16_t, SILHWIDTH, -4)                             \
  X(int16_t, FIELDDISPLAY, 1)                           \
  X(int16_t, UCSVIEW, 1)                                \
  X(int16_t, GRIPBLOCK, 0)                              \
  X(int16_t, GRIPCOLOR, 160)                            \
  X(int16_t, GRIPCONTOUR, 251)                          \
  X(int16_t, GRIPDYNCOLOR, 140)                         \
  X(int16_t, GRIPHOT, 1)                                \
  X(int16_t, GRIPS, 1)                                  \
  X(int16_t, GRIPSIZE, 5)                               \
  X(int16_t, SAVEFIDELITY, 1)                           \
  X(bool, DWFOSNAP, true)                               \
  X(bool, DGNOSNAP, true)                               \
  X(int8_t, OLEQUALITY, 3)                              \
  X(int8_t, OLEHIDE, 0)                                 \
  X(int16_t, ISAVEPERCENT, 50)                          \
  X(int16_t, DEMANDLOAD, 3)                             \
  X(int16_t, LAYLOCKFADECTL, 50)                        \
  X(int16_t, THUMBSIZE, 3)                              \
  X(int16_t, PUBLISHHATCH, 1)                           \
  X(int16_t, OPENPARTIAL, 1)                            \
  X(double, DGNIMPORTMAX, 0.0)                          \
  X(int16_t, PLINECONVERTMODE, 0)                       \
  X(bool, PDFOSNAP, true)                               \
  X(int16_t, XFADECTL, 50)                              \
  X(int16_t, XDWGFADECTL, 50)                           \
  X(int16_t, PARAMETERCOPYMODE, 1)                      \
  X(int16_t, OBJECTISOLATIONMODE, 0)                    \
  X(int16_t, ARRAYTYPE, 0)                              \
  X(int16_t, POINTCLOUDAUTOUPDATE, 1)                   \
  X(int16_t, POINTCLOUDDENSITY, 15)                     \
  X(int16_t, POINTCLOUDLOCK, 0)                         \
  X(int16_t, POINTCLOUDRTDENSITY, 5)                    \
  X(int16_t, ARRAYASSOCIATIVITY, 1)                     \
  X(int16_t, POINTCLOUDBOUNDARY, 1)                     \
  X(int32_t, POINTCLOUDPOINTMAX, 1500000)               \
  X(int16_t, TEXTALIGNMODE, 9)                          \
  X(int16_t, LINESMOOTHING, 0)                          \
  X(int16_t, HPLINETYPE, 0)                             \
  X(int32_t, POINTCLOUDPOINTMAXLEGACY, 1500000)         \
  X(int16_t, POINTCLOUDLOD, 10)                         \
  X(int16_t, REVCLOUDCREATEMODE, 1)                     \
  X(int16_t, REVCLOUDGRIPS, 1)                          \
  X(bool, LTGAPSELECTION, false)                        \
  X(int16_t, SELECTIONEFFECTCOLOR, 0)                   \
  X(int16_t, SELECTIONEFFECT, 1)                        \
  X(int16_t, IMAGEHLT, 0)                               \
  X(bool, SAVEROUNDTRIP, true)                          \
  X(double, R12SaveDeviation, 0.0)                      \
  X(int16_t, R12SaveAccuracy, 8)                        \
  X(int16_t, AcisSaveAsMode, 0)                         \
  X(int8_t, AcisProxyMode, 1)                           \
  X(bool, PLINECACHE, false)                            \
  X(bool, DxfTextAdjustAlignment, false)                \
  X(bool, RecomputeDimBlocksRequired, true)             \
  X(bool, AllowSavingEmptyAcisObjects, false)           \
  X(bool, RestoreHatchFromBlkRef, true)                 \
  SETTER_ONLY(int16_t, MtMode, 1)                       \
  X(bool, NegativeHandlesReserved, false)

// The last ten settings, whose accessors are plain (not virtual). TableIndicatorColor is a
// packed colour: 0xC2ADADAD is the true colour red 173, green 173, blue 173.
#define KV_DB_HOST_APP_PLAIN_SETTINGS(X)                             \
  X(int32_t, VerticalApplicationsMode, -5)                           \
  X(bool, EnableAcisAudit, false)                                    \
  X(bool, HonourLockedLayer, false)                                  \
  X(bool, TableIndicator, true)                                      \
  X(bool, TableLinkIndicator, true)                                  \
  X(bool, TableSelectIndicator, true)                                \
  X(int32_t, TableIndicatorColor, static_cast<int32_t>(0xC2ADADADu)) \
  X(KvString, PDFIMPORTIMAGEPATH, u"")                               \
  X(bool, PartialViewingMode, false)                                 \
  X(int16_t, XREFREGAPPCTL, 0)

#endif  // KV_DB_HOST_APP_SETTINGS_H
