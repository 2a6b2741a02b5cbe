#include "KvDbVariableDictionaryRows.h"

#include <array>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbObjectContext.h"
#include "KvDbRoundTripValues.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

using DictionaryRef = KvSmartPtr<KvDbDictionary>;
using DictionaryOf = KvDbObjectId (KvDbDatabase::*)(bool create);

// --- names of the styles that header variables refer to -------------------------------------

// The key under which the style dictionary holds the id; empty for the null id, for an id the
// dictionary does not hold and when the dictionary does not exist. Nothing is created.
KvString styleName(KvDbDatabase* database, DictionaryOf dictionaryOf, KvDbObjectId id) {
  if (id.isNull()) return KvString();
  const KvDbObjectId dictionaryId = (database->*dictionaryOf)(false);
  if (dictionaryId.isNull()) return KvString();
  const KvSmartPtr<KvDbDictionary> styles =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForReading, true).get());
  return styles->keyOfId(id);
}

// --- rows -----------------------------------------------------------------------------------

template <class T>
T narrowed(int32_t value) {
  // The setters take their own width: the low bits as a two's-complement value.
  return static_cast<T>(value);
}

#define KV_VD_INT(NAME, DEFAULT, LISTS)                                               \
  KvDbVariableRow {                                                                   \
    u"" #NAME, LISTS,                                                                 \
        [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {                    \
          kvdbPutDictionaryVarInt(d, r, k, int32_t(d->fetch##NAME()), DEFAULT);       \
        },                                                                            \
        [](KvDbDatabase* d, const KvDbDictionaryVar& v) {                             \
          int32_t x = 0;                                                              \
          if (v.readInt(x)) d->assign##NAME(narrowed<decltype(d->fetch##NAME())>(x)); \
        }                                                                             \
  }
#define KV_VD_BOOL(NAME, DEFAULT, LISTS)                                      \
  KvDbVariableRow {                                                           \
    u"" #NAME, LISTS,                                                         \
        [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {            \
          kvdbPutDictionaryVarBool(d, r, k, bool(d->fetch##NAME()), DEFAULT); \
        },                                                                    \
        [](KvDbDatabase* d, const KvDbDictionaryVar& v) {                     \
          bool x = false;                                                     \
          if (v.readBool(x)) d->assign##NAME(uint8_t(x));                     \
        }                                                                     \
  }
#define KV_VD_REAL(NAME, DEFAULT, LISTS)                                  \
  KvDbVariableRow {                                                       \
    u"" #NAME, LISTS,                                                     \
        [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {        \
          kvdbPutDictionaryVarDouble(d, r, k, d->fetch##NAME(), DEFAULT); \
        },                                                                \
        [](KvDbDatabase* d, const KvDbDictionaryVar& v) {                 \
          double x = 0.0;                                                 \
          if (v.readDouble(x)) d->assign##NAME(x);                        \
        }                                                                 \
  }
#define KV_VD_TEXT(NAME, DEFAULT, LISTS)                                                    \
  KvDbVariableRow {                                                                         \
    u"" #NAME, LISTS,                                                                       \
        [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {                          \
          kvdbPutDictionaryVarText(d, r, k, d->fetch##NAME(), KvString(DEFAULT));           \
        },                                                                                  \
        [](KvDbDatabase* d, const KvDbDictionaryVar& v) { d->assign##NAME(v.valueText()); } \
  }
// A style's name in its dictionary; an empty name reads as the default style.
#define KV_VD_STYLE(NAME, DICTIONARY, BY_NAME, LISTS)                                   \
  KvDbVariableRow {                                                                     \
    u"" #NAME, LISTS,                                                                   \
        [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {                      \
          kvdbPutDictionaryVarText(d, r, k, styleName(d, DICTIONARY, d->fetch##NAME()), \
                                   KvString());                                         \
        },                                                                              \
        [](KvDbDatabase* d, const KvDbDictionaryVar& v) {                               \
          d->assign##NAME(BY_NAME(v.valueText(), d));                                   \
        }                                                                               \
  }
#define KV_VD_COLOR(NAME, LISTS)                                                                   \
  KvDbVariableRow {                                                                                \
    u"" #NAME, LISTS,                                                                              \
        [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {                                 \
          kvdbPutDictionaryVarText(d, r, k, kvdbColorToText(d->fetch##NAME()), KvString(u"NONE")); \
        },                                                                                         \
        [](KvDbDatabase* d, const KvDbDictionaryVar& v) {                                          \
          d->assign##NAME(kvdbColorFromText(v.valueText()));                                       \
        }                                                                                          \
  }

constexpr uint8_t kBoth = KvDbVariableRow::kBoth;
constexpr uint8_t kFull = KvDbVariableRow::kFull;

constexpr std::array kRows = {
    KV_VD_STYLE(CTABLESTYLE, &KvDbDatabase::tableStyleDictionaryId, kvdbTableStyleIdByName, kBoth),
    KvDbVariableRow{u"CMLEADERSTYLE", kBoth | KvDbVariableRow::kNeedsMLeaderStyles,
                    [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {
                      kvdbPutDictionaryVarText(d, r, k,
                                               styleName(d, &KvDbDatabase::mleaderStyleDictionaryId,
                                                         d->fetchCMLEADERSTYLE()),
                                               KvString());
                    },
                    [](KvDbDatabase* d, const KvDbDictionaryVar& v) {
                      // MLEADERSCALE follows the style; a refused scale is reported under
                      // this row while the style stays set.
                      d->assignCurrentMLeaderStyle(kvdbMLeaderStyleIdByName(v.valueText(), d));
                    }},
    // A name that no scale has leaves the drawing without a current annotation scale.
    KvDbVariableRow{u"CANNOSCALE", kBoth | KvDbVariableRow::kNotWritten, nullptr,
                    [](KvDbDatabase* d, const KvDbDictionaryVar& v) {
                      d->assignCANNOSCALE(kvdbAnnotationScaleByName(v.valueText(), d).get());
                    }},
    KV_VD_BOOL(ANNOALLVISIBLE, true, kBoth),
    KV_VD_INT(ANNOTATIVEDWG, 0, kBoth),
    KV_VD_BOOL(MSLTSCALE, true, kBoth),
    KV_VD_INT(LAYEREVAL, 1, kBoth),
    KV_VD_INT(LAYERNOTIFY, 15, kBoth),
    KV_VD_INT(LIGHTINGUNITS, 2, kBoth),
    KV_VD_INT(LIGHTSINBLOCKS, 1, kBoth),
    KV_VD_INT(DBCSTATE, 0, kFull),
    KV_VD_INT(INTERSECTIONCOLOR, 257, kFull),
    KV_VD_BOOL(INTERSECTIONDISPLAY, false, kFull),
    KV_VD_INT(HALOGAP, 0, kFull),
    KV_VD_INT(OBSCUREDCOLOR, 257, kFull),
    KV_VD_INT(OBSCUREDLTYPE, 0, kFull),
    KV_VD_INT(INDEXCTL, 0, kFull),
    KV_VD_TEXT(PROJECTNAME, u"", kFull),
    KV_VD_INT(SORTENTS, 127, kFull),
    KV_VD_INT(DIMASSOC, 2, kFull),
    KV_VD_BOOL(HIDETEXT, true, kFull),
    KV_VD_INT(DRAWORDERCTL, 3, kBoth),
    KV_VD_BOOL(HPINHERIT, false, kBoth),
    KvDbVariableRow{u"HPORIGIN", kBoth,
                    [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {
                      kvdbPutDictionaryVarPoint2d(d, r, k, d->fetchHPORIGIN(),
                                                  KvGePoint2d(0.0, 0.0));
                    },
                    [](KvDbDatabase* d, const KvDbDictionaryVar& v) {
                      KvGePoint2d x(0.0, 0.0);
                      if (v.readPoint2d(x)) d->assignHPORIGIN(x);
                    }},
    KV_VD_INT(FIELDEVAL, 31, kBoth),
    KV_VD_REAL(MSOLESCALE, 1.0, kBoth),
    KV_VD_INT(UPDATETHUMBNAIL, 15, kBoth),
    KV_VD_REAL(PSOLWIDTH, 0.25, kFull),
    KV_VD_REAL(PSOLHEIGHT, 4.0, kFull),
    KV_VD_INT(DWFFRAME, 2, kBoth),
    KV_VD_INT(DXEVAL, 12, kBoth),
    KV_VD_INT(GEOLATLONGFORMAT, 1, kBoth),
    KV_VD_INT(GEOMARKERVISIBILITY, 1, kBoth),
    KV_VD_INT(PREVIEWTYPE, 0, kBoth),
    KV_VD_INT(EXPORTMODELSPACE, 0, kBoth),
    KV_VD_INT(EXPORTPAPERSPACE, 0, kBoth),
    KV_VD_INT(EXPORTPAGESETUP, 0, kBoth),
    KV_VD_INT(FRAME, 3, kBoth),
    KV_VD_INT(PDFFRAME, 1, kBoth),
    KV_VD_INT(XCLIPFRAME, 2, kBoth),
    KV_VD_INT(MESHTYPE, 1, kBoth),
    KV_VD_INT(SKYSTATUS, 0, kBoth),
    KV_VD_TEXT(HPLAYER, u".", kBoth),
    // An integer, not a flag: 2 is refused by the setter instead of read as true.
    KV_VD_INT(MIRRHATCH, 0, kBoth),
    KvDbVariableRow{u"HPTRANSPARENCY", kBoth,
                    [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {
                      kvdbPutDictionaryVarText(d, r, k,
                                               kvdbFormatTransparency(d->fetchHPTRANSPARENCY()),
                                               KvString(u"."));
                    },
                    [](KvDbDatabase* d, const KvDbDictionaryVar& v) {
                      d->assignHPTRANSPARENCY(kvdbTransparencyFromText(v.valueText(), d));
                    }},
    KV_VD_COLOR(HPCOLOR, kBoth),
    KV_VD_COLOR(HPBACKGROUNDCOLOR, kBoth),
    // The packed transparency word as a signed decimal; an empty or non-numeric text reads as 0
    // (by layer).
    KvDbVariableRow{u"CETRANSPARENCY", kBoth,
                    [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {
                      kvdbPutDictionaryVarText(
                          d, r, k, kvdbIntToText(int32_t(d->fetchCETRANSPARENCY().serializeOut())),
                          KvString(u"0"));
                    },
                    [](KvDbDatabase* d, const KvDbDictionaryVar& v) {
                      int32_t x = 0;
                      v.readInt(x);
                      d->assignCETRANSPARENCY(KvCmTransparency(uint32_t(x)));
                    }},
    KvDbVariableRow{u"CVIEWDETAILSTYLE", kBoth,
                    [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {
                      kvdbPutDictionaryVarText(
                          d, r, k,
                          styleName(d, &KvDbDatabase::detailViewStyleDictionaryId,
                                    d->fetchCVIEWDETAILSTYLE()),
                          KvString());
                    },
                    [](KvDbDatabase* d, const KvDbDictionaryVar& v) {
                      d->assignCVIEWDETAILSTYLE(kvdbDetailViewStyleIdByName(v.valueText(), d));
                    }},
    KvDbVariableRow{u"CVIEWSECTIONSTYLE", kBoth,
                    [](KvDbDatabase* d, DictionaryRef& r, const KvString& k) {
                      kvdbPutDictionaryVarText(
                          d, r, k,
                          styleName(d, &KvDbDatabase::sectionViewStyleDictionaryId,
                                    d->fetchCVIEWSECTIONSTYLE()),
                          KvString());
                    },
                    [](KvDbDatabase* d, const KvDbDictionaryVar& v) {
                      d->assignCVIEWSECTIONSTYLE(kvdbSectionViewStyleIdByName(v.valueText(), d));
                    }},
    KV_VD_INT(WIPEOUTFRAME, 1, kBoth),
    KV_VD_INT(POINTCLOUDCLIPFRAME, 2, kBoth),
    KV_VD_REAL(MLEADERSCALE, 1.0, kBoth),
    KV_VD_INT(VIEWUPDATEAUTO, 1, kBoth),
    KV_VD_REAL(VSACURVATUREHIGH, 1.0, kBoth),
    KV_VD_REAL(VSACURVATURELOW, -1.0, kBoth),
    KV_VD_INT(VSACURVATURETYPE, 0, kBoth),
    KV_VD_REAL(VSADRAFTANGLEHIGH, 3.0, kBoth),
    KV_VD_REAL(VSADRAFTANGLELOW, -3.0, kBoth),
    KV_VD_TEXT(VSAZEBRACOLOR1, u"RGB:255,255,255", kBoth),
    KV_VD_TEXT(VSAZEBRACOLOR2, u"RGB:0,0,0", kBoth),
    KV_VD_INT(VSAZEBRADIRECTION, 90, kBoth),
    KV_VD_INT(VSAZEBRASIZE, 45, kBoth),
    KV_VD_INT(VSAZEBRATYPE, 1, kBoth),
    KV_VD_REAL(GEOMARKPOSITIONSIZE, 1.0, kBoth),
    KV_VD_INT(POINTCLOUDPOINTSIZE, 2, kBoth),
    KV_VD_TEXT(DIMLAYER, u".", kBoth),
    KV_VD_REAL(SECTIONOFFSETINC, 6.0, kBoth),
    KV_VD_REAL(SECTIONTHICKNESSINC, 1.0, kBoth),
    KV_VD_INT(XREFOVERRIDE, 0, kBoth),
    KV_VD_TEXT(CENTERCROSSGAP, u"0.05x", kBoth),
    KV_VD_TEXT(CENTERCROSSSIZE, u"0.1x", kBoth),
    KV_VD_REAL(CENTEREXE, 0.12, kBoth),
    KV_VD_TEXT(CENTERLAYER, u".", kBoth),
    KV_VD_REAL(CENTERLTSCALE, 1.0, kBoth),
    KV_VD_TEXT(CENTERLTYPE, u"CENTER2", kBoth),
    KV_VD_TEXT(CENTERLTYPEFILE, u"acad.lin", kBoth),
    KV_VD_BOOL(CENTERMARKEXE, true, kBoth),
};

#undef KV_VD_INT
#undef KV_VD_BOOL
#undef KV_VD_REAL
#undef KV_VD_TEXT
#undef KV_VD_STYLE
#undef KV_VD_COLOR

constexpr int countRows(uint8_t mask, uint8_t without) {
  int n = 0;
  for (const KvDbVariableRow& row : kRows)
    if ((row.lists & mask) && !(row.lists & without)) ++n;
  return n;
}
static_assert(kRows.size() == 78);
static_assert(countRows(KvDbVariableRow::kFull, KvDbVariableRow::kNotWritten) == 77);
static_assert(countRows(KvDbVariableRow::kLater, KvDbVariableRow::kNotWritten) == 64);
static_assert(countRows(KvDbVariableRow::kLater, 0) == 65);

}  // namespace

std::span<const KvDbVariableRow> kvdbVariableRows() { return kRows; }

bool kvdbMLeaderStyleClassRegistered() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  return classes && classes->lookup(KvString(u"AcDbMLeaderStyle"));
}
