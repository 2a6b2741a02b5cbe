#include "KvDbVisualStyleSysVars.h"

#include <cmath>
#include <cstdlib>

#include "KvDbAbstractViewportData.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbUnitsFormatter.h"
#include "KvDbViewSysVars.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvSysvarErrors.h"

namespace {

// Property numbers of the style's store.
enum Property : uint32_t {
  kFaceStyle = 0,
  kLighting = 1,
  kFaceColorMode = 2,
  kFaceModifiers = 3,
  kFaceOpacity = 4,
  kFaceHighlight = 5,
  kMonoColor = 6,
  kEdgeModel = 7,
  kEdgeStyles = 8,
  kIntersectionColor = 9,
  kObscuredColor = 10,
  kObscuredLinetype = 11,
  kIntersectionLinetype = 12,
  kSmoothing = 13,
  kEdgeModifiers = 14,
  kEdgeColor = 15,
  kOverhang = 18,
  kJitter = 19,
  kSilhouetteWidth = 21,
  kHaloGap = 22,
  kDisplay = 25,
  kShadows = 27,
};

// Every value these variables write carries operation code 1.
constexpr int32_t kSet = 1;
constexpr uint32_t kTypeOfPrivateCopy = 10;
constexpr int32_t kTwoDWireframe = 4;

using Style = KvDbVisualStyle;

int32_t integer(const Style& s, uint32_t id) { return s.propertyValue(id).intValue(); }
double real(const Style& s, uint32_t id) { return s.propertyValue(id).doubleValue(); }
bool bit(const Style& s, uint32_t id, uint32_t mask) {
  return (uint32_t(integer(s, id)) & mask) != 0;
}
void putInteger(Style& s, uint32_t id, int32_t v) { s.setPropertyValue(id, v, kSet); }
void putReal(Style& s, uint32_t id, double v) { s.setPropertyDouble(id, v, kSet); }
void putBit(Style& s, uint32_t id, uint32_t mask, bool on) { s.setPropertyFlag(id, mask, on); }

KvCmColor colorOf(uint32_t packed) {
  KvCmColor c;
  c.setPackedColor(packed);
  return c;
}
bool isNone(const KvCmColor& c) {
  return c.entityColor().colorMethod() == KvCmEntityColor::kNone ||
         (c.isIndexed() && c.indexValue() == 257);
}
bool isByLayer(const KvCmColor& c) {
  return c.followsLayer() || (c.isIndexed() && c.indexValue() == 256);
}

// Halves round up: 45.5 gives 46, -0.5 gives 0.
int16_t rounded(double x) {
  double r = std::floor(x);
  if (x - r >= 0.5) r += 1;
  return int16_t(r);
}

// The sign form: the amount when the bit is on, negated when it is off.
int16_t signForm(int32_t amount, bool on) { return int16_t(on ? amount : -amount); }

// ---- one entry per integer variable ----------------------------------------------------------

struct IntVar {
  const KvChar* name;
  int16_t lower;
  int16_t upper;
  int16_t (*read)(const Style&);
  void (*write)(Style&, int16_t);
  // The variable whose reading 0 refuses every new value (VSFACESTYLE and VSEDGES lock each
  // other), or null.
  const KvChar* lockedWhileZero = nullptr;
  // The face adjustment after the write: none, or the flag from the new value.
  bool (*adjustFlag)(int16_t) = nullptr;
};

int16_t readBackgrounds(const Style& s) { return bit(s, kDisplay, 0x1) ? 1 : 0; }
void writeBackgrounds(Style& s, int16_t v) { putBit(s, kDisplay, 0x1, v == 1); }
int16_t readJitter(const Style& s) {
  return signForm(integer(s, kJitter), bit(s, kEdgeModifiers, 0x2));
}
void writeJitter(Style& s, int16_t v) {
  putBit(s, kEdgeModifiers, 0x2, v > 0);
  putInteger(s, kJitter, std::abs(v));
}
int16_t readOverhang(const Style& s) {
  return signForm(integer(s, kOverhang), bit(s, kEdgeModifiers, 0x1));
}
void writeOverhang(Style& s, int16_t v) {
  putBit(s, kEdgeModifiers, 0x1, v > 0);
  putInteger(s, kOverhang, std::abs(v));
}
int16_t readEdges(const Style& s) { return int16_t(integer(s, kEdgeModel)); }
void writeEdges(Style& s, int16_t v) { putInteger(s, kEdgeModel, v); }
int16_t readSmoothing(const Style& s) { return rounded(real(s, kSmoothing)); }
void writeSmoothing(Style& s, int16_t v) { putReal(s, kSmoothing, double(v)); }
int16_t readFaceColorMode(const Style& s) {
  switch (integer(s, kFaceColorMode)) {
    case 3:
      return 1;
    case 4:
      return 2;
    case 5:
      return 3;
    default:
      return 0;
  }
}
void writeFaceColorMode(Style& s, int16_t v) {
  static constexpr int32_t kStored[] = {1, 3, 4, 5};
  putInteger(s, kFaceColorMode, kStored[v]);
}
int16_t readHighlight(const Style& s) {
  return signForm(rounded(real(s, kFaceHighlight)), bit(s, kFaceModifiers, 0x2));
}
void writeHighlight(Style& s, int16_t v) {
  putBit(s, kFaceModifiers, 0x2, v > 0);
  putReal(s, kFaceHighlight, double(std::abs(v)));
}
int16_t readOpacity(const Style& s) {
  return signForm(rounded(real(s, kFaceOpacity) * 100), bit(s, kFaceModifiers, 0x1));
}
void writeOpacity(Style& s, int16_t v) {
  putBit(s, kFaceModifiers, 0x1, v > 0);
  putReal(s, kFaceOpacity, std::abs(v) / 100.0);
}
int16_t readFaceStyle(const Style& s) {
  const int32_t stored = integer(s, kFaceStyle);
  return stored == 2 ? 1 : stored == 3 ? 2 : 0;
}
void writeFaceStyle(Style& s, int16_t v) {
  static constexpr int32_t kStored[] = {0, 2, 3};
  putInteger(s, kFaceStyle, kStored[v]);
}
int16_t readHaloGap(const Style& s) {
  return bit(s, kEdgeModifiers, 0x10) ? int16_t(integer(s, kHaloGap)) : 0;
}
void writeHaloGap(Style& s, int16_t v) {
  putBit(s, kEdgeModifiers, 0x10, v > 0);
  putInteger(s, kHaloGap, v);
}
int16_t readIntersectionEdges(const Style& s) { return bit(s, kEdgeStyles, 0x8) ? 1 : 0; }
void writeIntersectionEdges(Style& s, int16_t v) { putBit(s, kEdgeStyles, 0x8, v == 1); }
int16_t readIntersectionLinetype(const Style& s) {
  return int16_t(integer(s, kIntersectionLinetype));
}
void writeIntersectionLinetype(Style& s, int16_t v) { putInteger(s, kIntersectionLinetype, v); }
int16_t readIsolinesOnTop(const Style& s) { return bit(s, kEdgeModifiers, 0x40) ? 1 : 0; }
void writeIsolinesOnTop(Style& s, int16_t v) { putBit(s, kEdgeModifiers, 0x40, v == 1); }
int16_t readLighting(const Style& s) {
  const int32_t stored = integer(s, kLighting);
  return stored == 2 ? 1 : stored == 3 ? 2 : 0;
}
void writeLighting(Style& s, int16_t v) { putInteger(s, kLighting, v + 1); }
int16_t readMaterialMode(const Style& s) {
  const uint32_t mode = uint32_t(integer(s, kDisplay)) & 0xC;
  return mode == 0x4 ? 1 : mode == 0xC ? 2 : 0;
}
void writeMaterialMode(Style& s, int16_t v) {
  putBit(s, kDisplay, 0x4, v > 0);
  putBit(s, kDisplay, 0x8, v == 2);
}
int16_t readObscuredEdges(const Style& s) { return bit(s, kEdgeStyles, 0x4) ? 1 : 0; }
void writeObscuredEdges(Style& s, int16_t v) { putBit(s, kEdgeStyles, 0x4, v == 1); }
int16_t readObscuredLinetype(const Style& s) { return int16_t(integer(s, kObscuredLinetype)); }
void writeObscuredLinetype(Style& s, int16_t v) { putInteger(s, kObscuredLinetype, v); }
int16_t readShadows(const Style& s) {
  const int32_t stored = integer(s, kShadows);
  return int16_t(stored > 2 ? 2 : stored);
}
void writeShadows(Style& s, int16_t v) { putInteger(s, kShadows, v); }
int16_t readSilhouetteEdges(const Style& s) { return bit(s, kEdgeStyles, 0x2) ? 1 : 0; }
void writeSilhouetteEdges(Style& s, int16_t v) { putBit(s, kEdgeStyles, 0x2, v == 1); }
int16_t readSilhouetteWidth(const Style& s) { return int16_t(integer(s, kSilhouetteWidth)); }
void writeSilhouetteWidth(Style& s, int16_t v) { putInteger(s, kSilhouetteWidth, v); }

bool facesWhenEdgesOff(int16_t v) { return v == 0; }
bool facesWhenLinetypeNotSolid(int16_t v) { return v != 1; }

constexpr IntVar kBackgrounds{u"VSBACKGROUNDS", 0, 1, readBackgrounds, writeBackgrounds};
constexpr IntVar kEdgeJitter{u"VSEDGEJITTER", -3, 3, readJitter, writeJitter};
constexpr IntVar kEdgeLex{u"VSEDGELEX", -100, 100, readOverhang, writeOverhang};
constexpr IntVar kEdgeOverhang{u"VSEDGEOVERHANG", -100, 100, readOverhang, writeOverhang};
constexpr IntVar kEdges{u"VSEDGES", 0, 2, readEdges, writeEdges, u"VSFACESTYLE"};
constexpr IntVar kEdgeSmooth{u"VSEDGESMOOTH", 0, 180, readSmoothing, writeSmoothing};
constexpr IntVar kFaceColor{u"VSFACECOLORMODE", 0, 3, readFaceColorMode, writeFaceColorMode};
constexpr IntVar kHighlight{u"VSFACEHIGHLIGHT", -100, 100, readHighlight, writeHighlight};
constexpr IntVar kOpacity{u"VSFACEOPACITY", -100, 100, readOpacity, writeOpacity};
constexpr IntVar kFaces{u"VSFACESTYLE", 0, 2, readFaceStyle, writeFaceStyle, u"VSEDGES"};
constexpr IntVar kHalo{u"VSHALOGAP", 0, 100, readHaloGap, writeHaloGap};
constexpr IntVar kIntersectionEdges{u"VSINTERSECTIONEDGES", 0, 1, readIntersectionEdges,
                                    writeIntersectionEdges};
constexpr IntVar kIntersectionLtype{u"VSINTERSECTIONLTYPE", 1, 11, readIntersectionLinetype,
                                    writeIntersectionLinetype};
constexpr IntVar kIsoOnTop{u"VSISOONTOP", 0, 1, readIsolinesOnTop, writeIsolinesOnTop};
constexpr IntVar kLightingQuality{u"VSLIGHTINGQUALITY", 0, 2, readLighting, writeLighting};
constexpr IntVar kMaterialMode{u"VSMATERIALMODE", 0, 2, readMaterialMode, writeMaterialMode};
constexpr IntVar kObscuredEdges{
    u"VSOBSCUREDEDGES", 0, 1, readObscuredEdges, writeObscuredEdges, nullptr, facesWhenEdgesOff};
constexpr IntVar kObscuredLtype{
    u"VSOBSCUREDLTYPE",       1, 11, readObscuredLinetype, writeObscuredLinetype, nullptr,
    facesWhenLinetypeNotSolid};
constexpr IntVar kOccludedEdges{
    u"VSOCCLUDEDEDGES", 0, 1, readObscuredEdges, writeObscuredEdges, nullptr, facesWhenEdgesOff};
constexpr IntVar kOccludedLtype{
    u"VSOCCLUDEDLTYPE",       1, 11, readObscuredLinetype, writeObscuredLinetype, nullptr,
    facesWhenLinetypeNotSolid};
constexpr IntVar kShadowsVar{u"VSSHADOWS", 0, 2, readShadows, writeShadows};
constexpr IntVar kSilhEdges{u"VSSILHEDGES", 0, 1, readSilhouetteEdges, writeSilhouetteEdges};
constexpr IntVar kSilhWidth{u"VSSILHWIDTH", 1, 25, readSilhouetteWidth, writeSilhouetteWidth};

KvResBufPtr readVariable(KvDbDatabase* database, const KvChar* name);

// Range and interlock, before anything is recorded or notified. A lower bound of 0 takes the
// value unsigned, so a negative value reports the bounds 0 and the upper one.
void checkInt(KvDbDatabase* database, const IntVar& v, int16_t value) {
  const bool outside =
      v.lower == 0 ? uint16_t(value) > uint16_t(v.upper) : value < v.lower || value > v.upper;
  if (outside) throw kvdbInvalidSysvarIntRangeError(KvString(v.name), v.lower, v.upper);
  if (v.lockedWhileZero && readVariable(database, v.lockedWhileZero)->int16Value() == 0)
    throw kvdbInvalidSysvarValueError(KvString(v.name));
}

template <const IntVar& V>
KvResBufPtr getInt(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvSmartPtr<Style> style = kvdbCurrentVisualStyleForRead(database);
  return KvResBuf::createWithInt16(KvResBufCode::kInt16, V.read(*style));
}

void adjustFaces(bool (*adjustFlag)(int16_t), int16_t wanted, Style* style) {
  if (adjustFlag) kvdbAdjustFacesForObscuredEdges(adjustFlag(wanted), style);
}

template <const IntVar& V>
void applyInt(KvDbDatabase* database, KvResBuf* value) {
  const int16_t wanted = value->int16Value();
  const KvSmartPtr<Style> style = kvdbCurrentVisualStyleForWrite(database);
  V.write(*style, wanted);
  adjustFaces(V.adjustFlag, wanted, style.get());
}

template <const IntVar& V>
void setInt(KvDbDatabase* database, KvResBuf* value) {
  if (!database || !value) return;
  const int16_t wanted = value->int16Value();
  if (wanted == getInt<V>(database)->int16Value()) return;
  checkInt(database, V, wanted);
  kvdbRunViewSetter(database, V.name, value, applyInt<V>);
}

// ---- the colour variables ----------------------------------------------------------------------

struct ColorVar {
  const KvChar* name;
  uint32_t property;
  // VSEDGECOLOR: the colour shows only while edge modifier bit 0x8 is on.
  bool edgeColor;
  bool adjustFaces;
};

constexpr ColorVar kEdgeColorVar{u"VSEDGECOLOR", kEdgeColor, true, false};
constexpr ColorVar kIntersectionColorVar{u"VSINTERSECTIONCOLOR", kIntersectionColor, false, false};
constexpr ColorVar kMonoColorVar{u"VSMONOCOLOR", kMonoColor, false, false};
constexpr ColorVar kObscuredColorVar{u"VSOBSCUREDCOLOR", kObscuredColor, false, true};
constexpr ColorVar kOccludedColorVar{u"VSOCCLUDEDCOLOR", kObscuredColor, false, true};

template <const ColorVar& V>
KvResBufPtr getColor(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvSmartPtr<Style> style = kvdbCurrentVisualStyleForRead(database);
  KvString text(u"BYENTITY");
  if (!V.edgeColor || bit(*style, kEdgeModifiers, 0x8))
    text = kvdbVisualStyleColorText(style->propertyValue(V.property).colorValue());
  return KvResBuf::createWithString(KvResBufCode::kString, text);
}

template <const ColorVar& V>
void applyColor(KvDbDatabase* database, KvResBuf* value) {
  const KvCmColor color = kvdbParseVisualStyleColor(value->stringValue(), KvString(V.name));
  const KvSmartPtr<Style> style = kvdbCurrentVisualStyleForWrite(database);
  // The store may switch the edge colour's modifier on with the colour, so the bit comes last.
  style->setPropertyColor(V.property, color, kSet);
  if (V.edgeColor) putBit(*style, kEdgeModifiers, 0x8, !isNone(color));
  if (V.adjustFaces) kvdbAdjustFacesForObscuredEdges(!isNone(color), style.get());
}

template <const ColorVar& V>
void setColor(KvDbDatabase* database, KvResBuf* value) {
  if (!database || !value) return;
  const KvString wanted = value->stringValue();
  if (wanted.compareCodeUnits(getColor<V>(database)->stringValue()) == 0) return;
  kvdbParseVisualStyleColor(wanted, KvString(V.name));
  kvdbRunViewSetter(database, V.name, value, applyColor<V>);
}

// ---- registration ------------------------------------------------------------------------------

const KvSysVarRow kRows[] = {
    {u"VSBACKGROUNDS", getInt<kBackgrounds>, setInt<kBackgrounds>, nullptr},
    {u"VSEDGECOLOR", getColor<kEdgeColorVar>, setColor<kEdgeColorVar>, nullptr},
    {u"VSEDGEJITTER", getInt<kEdgeJitter>, setInt<kEdgeJitter>, nullptr},
    {u"VSEDGELEX", getInt<kEdgeLex>, setInt<kEdgeLex>, nullptr},
    {u"VSEDGEOVERHANG", getInt<kEdgeLex>, setInt<kEdgeOverhang>, nullptr},
    {u"VSEDGES", getInt<kEdges>, setInt<kEdges>, nullptr},
    {u"VSEDGESMOOTH", getInt<kEdgeSmooth>, setInt<kEdgeSmooth>, nullptr},
    {u"VSFACECOLORMODE", getInt<kFaceColor>, setInt<kFaceColor>, nullptr},
    {u"VSFACEHIGHLIGHT", getInt<kHighlight>, setInt<kHighlight>, nullptr},
    {u"VSFACEOPACITY", getInt<kOpacity>, setInt<kOpacity>, nullptr},
    {u"VSFACESTYLE", getInt<kFaces>, setInt<kFaces>, nullptr},
    {u"VSHALOGAP", getInt<kHalo>, setInt<kHalo>, nullptr},
    {u"VSINTERSECTIONCOLOR", getColor<kIntersectionColorVar>, setColor<kIntersectionColorVar>,
     nullptr},
    {u"VSINTERSECTIONEDGES", getInt<kIntersectionEdges>, setInt<kIntersectionEdges>, nullptr},
    {u"VSINTERSECTIONLTYPE", getInt<kIntersectionLtype>, setInt<kIntersectionLtype>, nullptr},
    {u"VSISOONTOP", getInt<kIsoOnTop>, setInt<kIsoOnTop>, nullptr},
    {u"VSLIGHTINGQUALITY", getInt<kLightingQuality>, setInt<kLightingQuality>, nullptr},
    {u"VSMATERIALMODE", getInt<kMaterialMode>, setInt<kMaterialMode>, nullptr},
    {u"VSMONOCOLOR", getColor<kMonoColorVar>, setColor<kMonoColorVar>, nullptr},
    {u"VSOBSCUREDCOLOR", getColor<kObscuredColorVar>, setColor<kObscuredColorVar>, nullptr},
    {u"VSOBSCUREDEDGES", getInt<kObscuredEdges>, setInt<kObscuredEdges>, nullptr},
    {u"VSOBSCUREDLTYPE", getInt<kObscuredLtype>, setInt<kObscuredLtype>, nullptr},
    {u"VSOCCLUDEDCOLOR", getColor<kObscuredColorVar>, setColor<kOccludedColorVar>, nullptr},
    {u"VSOCCLUDEDEDGES", getInt<kObscuredEdges>, setInt<kOccludedEdges>, nullptr},
    {u"VSOCCLUDEDLTYPE", getInt<kObscuredLtype>, setInt<kOccludedLtype>, nullptr},
    {u"VSSHADOWS", getInt<kShadowsVar>, setInt<kShadowsVar>, nullptr},
    {u"VSSILHEDGES", getInt<kSilhEdges>, setInt<kSilhEdges>, nullptr},
    {u"VSSILHWIDTH", getInt<kSilhWidth>, setInt<kSilhWidth>, nullptr},
};

KvResBufPtr readVariable(KvDbDatabase* database, const KvChar* name) {
  for (const KvSysVarRow& row : kRows)
    if (KvString(row.name) == KvString(name)) return row.getter(database);
  throw KvError(eInvalidInput);
}

KvSmartPtr<Style> openStyle(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk || !object) return nullptr;
  KvSmartPtr<Style> style = Style::cast(object.get());
  if (!style) kvrxThrowNotThatKindOfClass(object->dynamicClass(), Style::staticClass());
  return style;
}

}  // namespace

KvSmartPtr<KvDbVisualStyle> kvdbCurrentVisualStyleForRead(KvDbDatabase* database) {
  KvSmartPtr<Style> style;
  {
    const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
    style = openStyle(kvdbViewportDataOf(viewport.get())->fetchVisualStyle(viewport.get()));
  }
  if (style) return style;
  const KvDbObjectId dictionaryId = database->visualStyleDictionaryId(true);
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForReading).get());
  KvResult status = eOk;
  style = openStyle(dictionary->idFor(KvString(u"2dWireframe"), &status));
  if (!style) throw KvError(eNullObjectPointer);
  return style;
}

bool kvdbIsPrivateVisualStyle(const KvDbVisualStyle* style) {
  const KvString name = style->name();
  return !name.isEmpty() && name.view()[0] == u'*';
}

KvSmartPtr<KvDbVisualStyle> kvdbCurrentVisualStyleForWrite(KvDbDatabase* database) {
  KvSmartPtr<Style> shared = kvdbCurrentVisualStyleForRead(database);
  if (kvdbIsPrivateVisualStyle(shared.get())) {
    shared->upgradeToWrite();
    return shared;
  }
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const KvSmartPtr<KvDbAbstractViewportData> data = kvdbViewportDataOf(viewport.get());
  const KvRxObjectPtr duplicate = shared->duplicate();
  KvSmartPtr<Style> copy = Style::cast(duplicate.get());
  if (!copy)
    kvrxThrowNotThatKindOfClass(duplicate ? duplicate->dynamicClass() : nullptr,
                                Style::staticClass());
  const int32_t copiedType = shared->type();
  shared = nullptr;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(
      database->visualStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
  viewport->upgradeToWrite();
  const KvDbObjectId copyId = dictionary->store(KvString(u"*"), copy.get());
  data->putVisualStyle(viewport.get(), copyId);
  copy->setDescription(KvString(u"*"));
  // Type 10 has no preset, so every copied property stays.
  copy->setType(int32_t(kTypeOfPrivateCopy));
  if (copiedType == kTwoDWireframe) {
    putInteger(*copy, kFaceStyle, 2);
    putBit(*copy, kEdgeModifiers, 0x8, true);
    if (isNone(colorOf(copy->propertyValue(kEdgeColor).colorValue())))
      copy->setPropertyColor(kEdgeColor, KvCmColor(KvCmEntityColor::kForeground), kSet);
    putInteger(*copy, kSilhouetteWidth, 5);
  }
  return copy;
}

KvString kvdbVisualStyleColorText(uint32_t packedColor) {
  const KvCmColor color = colorOf(packedColor);
  if (color.entityColor().colorMethod() == KvCmEntityColor::kNone) return KvString(u"BYENTITY");
  return KvDbUnitsFormatterImpl::formatColor(color);
}

KvCmColor kvdbParseVisualStyleColor(const KvString& text, const KvString& name) {
  std::u16string_view view = text.view();
  if (!view.empty() && view.front() == u'"') view.remove_prefix(1);
  if (!view.empty() && view.back() == u'"') view.remove_suffix(1);
  KvString upper(view);
  upper.toUpper();
  if (upper == KvString(u"BYENTITY") || upper == KvString(u"257"))
    return KvCmColor(KvCmEntityColor::kNone);
  if (upper == KvString(u"BYLAYER") || upper == KvString(u"256")) return KvCmColor();
  KvCmColor parsed;
  try {
    parsed = KvDbUnitsFormatterImpl::parseColor(text);
  } catch (const KvError&) {
    throw kvdbInvalidSysvarValueError(name);
  }
  if (isByLayer(parsed)) throw kvdbInvalidSysvarValueError(name);
  return parsed;
}

void kvdbAdjustFacesForObscuredEdges(bool flag, KvDbVisualStyle* style) {
  if (flag) {
    if (integer(*style, kFaceStyle) == 0) putInteger(*style, kFaceStyle, 1);
    if (integer(*style, kFaceColorMode) == 0) putInteger(*style, kFaceColorMode, 2);
    return;
  }
  if (!bit(*style, kEdgeStyles, 0x4)) return;
  if (integer(*style, kFaceStyle) == 1 && integer(*style, kEdgeModel) != 0)
    putInteger(*style, kFaceStyle, 0);
  if (integer(*style, kFaceColorMode) == 2) putInteger(*style, kFaceColorMode, 1);
}

void kvdbRegisterVisualStyleSysVars() {
  if (const KvRxDictionaryPtr variables = kvdbSysVarDict()) kvdbRegisterSysVars(*variables, kRows);
}

void kvdbRemoveVisualStyleSysVars() {
  if (const KvRxDictionaryPtr variables = kvdbSysVarDict())
    for (const KvSysVarRow& row : kRows)
      variables->removeByKey(KvString(row.name));
}
