// Lights ("AcDbLight", DXF "LIGHT"): a distant, point, spot or photometric web light source for
// rendering, with colour, intensity, attenuation, shadows and optional photometric values; and
// the light list ("AcDbLightList", "LIGHTLIST"), pairs of light handle and name that travel with
// the drawing as stored.
//
// In files the photometric values travel in the "ADSK_XREC_PHOTOMETRICLIGHTINFO" xrecord of the
// light's extension dictionary, made by the save's conversion and taken back into the light (and
// out of the dictionary) after loading. Release 12 files, and Release 13 and 14 DXF files (ASCII
// or binary alike), leave lights out; Release 13 to 2004 files mark them with 1000
// "AcDbSavedByObjectVersion" and 1070 0 in their "ACAD" extended data, which loading removes.
#ifndef KV_DB_LIGHT_H
#define KV_DB_LIGHT_H

#include <array>
#include <cstdint>
#include <numbers>
#include <vector>

#include "KvCmColor.h"
#include "KvDbEntity.h"
#include "KvDbHandle.h"
#include "KvGePoint3d.h"
#include "KvGiShadowParameters.h"
#include "KvRxClass.h"
#include "KvString.h"

struct KvDbLightValues {
  KvDbLightValues();

  enum LightType : int32_t { kDistantLight = 1, kPointLight = 2, kSpotLight = 3, kWebLight = 10 };

  int32_t classVersion = 1;
  KvString name;
  // Other values are kept and filed as they are.
  int32_t lightType = kSpotLight;
  bool on = true;
  bool plotGlyph = false;
  KvCmColor color;
  double intensity = 1.0;
  KvGePoint3d position{0.0, 0.0, 0.0};
  KvGePoint3d target{1.0, 1.0, 1.0};
  int32_t attenuationType = 0;
  bool useAttenuationLimits = false;
  double attenuationStartLimit = 1.0;
  double attenuationEndLimit = 10.0;
  // Radians.
  double hotspotAngle = std::numbers::pi / 4;
  double falloffAngle = 0.8726646259971648;
  KvGiShadowParameters shadow;

  // Set once photometric values were read from any source.
  bool hasPhotometricData = false;
  int32_t intensityMethod = 0;
  double photometricIntensity = 1500.0;
  double illuminanceDistance = 1.0;
  int32_t lampColorType = 1;
  double colorTemperature = 3600.0;
  int32_t lampColorPreset = 0;
  // Red, green and blue in 0-1; kept in memory only.
  std::array<double, 3> customLampColor{1.0, 1.0, 1.0};
  KvString webFileName;
  std::array<double, 3> webRotation{0.0, 0.0, 0.0};
  bool hasTarget = false;
  int32_t glyphDisplay = 0;
  double reservedValue = 0.0;
  double reservedAngle1 = 0.0;
  double reservedAngle2 = 0.0;
  double planDirectionY = 1.0;
  double planDirectionNegatedX = 0.0;
  double reservedAngle3 = 0.0;

  bool operator==(const KvDbLightValues&) const = default;
};

class KvDbLight : public KvDbEntity {
  KV_RX_DECLARE_MEMBERS(KvDbLight)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLight> createInstance();
  KvDbLight();
  ~KvDbLight() override;

  KvDbLightValues values() const;
  void setValues(const KvDbLightValues& values);

  // The light type.
  DrawableType drawableKind() const override;
  // A traits object that takes light values gets on, colour, intensity and shadows, and a
  // distant light's traits its direction (target minus position). The entity's flags with 0x1800.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  // Leaves the standard display to the viewport drawing; an extents pass gets the position.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // The glyph, as LIGHTGLYPHDISPLAY, the light's glyph display and plot glyph settings allow:
  // display 2 only in plots, display 0 only while the drawing's LIGHTGLYPHDISPLAY is on (or
  // without a drawing); in plots only with plot glyph set. Distant lights have none.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
  // Highlighting shows the target line, cones and distance markers with the glyph. A light whose
  // glyph shows nothing more when highlighted (a distant light, a point light without target and
  // without drawn distances) keeps its graphics; the entity's highlighting runs either way.
  void highlight(bool on);
  void highlightDefault(const KvDbFullSubentPath* path, bool highlight) const override;
  // An erased light is no longer highlighted.
  KvResult eraseHook(bool erasing) override;
  // Moves position and target, recomputes the plan direction and, but for a distant light,
  // scales the limits and shape sizes by the matrix's largest axis scale.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  // DWG: class version, name, type, on, colour, plot glyph, intensity, position, target,
  // attenuation, hotspot, falloff, shadows; filers other than a file's add the photometric flag
  // and block. DXF: 100 "AcDbLight", the same in groups, read in any order; a shadow map size
  // that is no power of two from 64 to 4096 is not taken.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  // The intensity in candela: by luminous flux over the light's cone, by illuminance at the
  // distance, or the value itself.
  double effectiveIntensity() const;
};

// The colour of a colour temperature (clamped to 1000-20000 K) and of a lamp preset (0-13; 14
// is the custom colour, any other black), red, green and blue in 0-1.
std::array<double, 3> kvdbKelvinToRgb(double kelvin);
std::array<double, 3> kvdbLampPresetRgb(int32_t preset, const std::array<double, 3>& custom);

class KvDbLightList : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbLightList)
 public:
  struct Entry {
    KvDbHandle handle;
    KvString name;
    bool operator==(const Entry&) const = default;
  };
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLightList> createInstance();
  KvDbLightList();
  ~KvDbLightList() override;

  int32_t classVersion() const;
  std::vector<Entry> entries() const;
  void setEntries(const std::vector<Entry>& entries);

  // DWG: class version, count, then handle and name per entry; a negative count raises
  // eDwgObjectImproperlyRead and a count beyond the data ends at the data's end. DXF: 100
  // "AcDbLightList", 90 version, 90 count, 5 and 1 per entry; without the marker, an entry
  // before the count or beyond it, eBadDxfSequence. The list holds the entries the data holds.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_LIGHT_H
