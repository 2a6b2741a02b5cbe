// The sun of a viewport or view (DXF "SUN"): sunlight for rendering, whether it is on, its colour,
// intensity and shadows, and the local date and time from which, with the drawing's LATITUDE,
// LONGITUDE, TIMEZONE and NORTHDIRECTION, its position follows. The position is computed when
// asked and kept until one of those inputs changes. A sky background takes its settings from
// the sun's extension dictionary ("ADSK_XREC_SKYINFO").
#ifndef KV_DB_SUN_H
#define KV_DB_SUN_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbDate.h"
#include "KvDbObject.h"
#include "KvGeVector3d.h"
#include "KvGiShadowParameters.h"
#include "KvGiSkyParameters.h"
#include "KvResult.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbSun : public KvDbObject {
 public:
  // Registered as "AcDbSun" (DXF "SUN", application "SCENEOE", version 27/1, proxy flags 0x481,
  // class flags 0x180); registering twice raises eExtendedError, removing an absent class
  // eNotInitializedYet.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSun> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSun>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // A new sun through the registered class; eNotInitializedYet without one.
  static KvSmartPtr<KvDbSun> createInstance();

  // Off, intensity 1, white, 21 September 2011 15:00 local time without daylight saving.
  KvDbSun();
  ~KvDbSun() override;

  // Getters need the sun open for read, setters open for write.
  bool isOn() const;
  void setOn(bool on);
  double intensity() const;
  void setIntensity(double intensity);
  KvCmColor sunColor() const;
  // Takes the colour with its colour and book names.
  void setSunColor(const KvCmColor& color);
  KvGiShadowParameters shadowParameters() const;
  void setShadowParameters(const KvGiShadowParameters& parameters);
  void setDateTime(const KvDbDate& local);
  KvDbDate dateTime() const;
  void setDaylightSaving(bool on);
  bool isDaylightSaving() const;

  // The position (degrees; the direction is a unit vector towards the sun), computed again when
  // the date-time, the daylight saving flag or the drawing's geographic variables changed since
  // the last computation. A sun outside a database raises eNoDatabase.
  double azimuth() const;
  double altitude() const;
  KvGeVector3d sunDirection() const;
  // Override the computed position until its inputs change. The range is checked in radians
  // (-pi..pi, -pi/2..pi/2; eInvalidInput and nothing changes outside), while the value is kept
  // as degrees, as the computed ones are; the direction follows from the stored angles.
  KvResult setAzimuth(double azimuth);
  KvResult setAltitude(double altitude);
  // Keeps the vector as the direction and derives the angles from it.
  void setSunDirection(const KvGeVector3d& direction);

  // The sky settings in the "ADSK_XREC_SKYINFO" xrecord of the extension dictionary, with the
  // record's sun direction made the sun's. The red-blue shift and the saturation are not kept.
  void storeSkyParameters(const KvGiSkyParameters& sky);
  // A default record with the sun's direction when no settings are stored; the stored settings
  // when they are complete; the caller's record untouched when they are cut short or disordered.
  // An extension dictionary of another class raises eNotThatKindOfClass.
  void fillSkyParameters(KvGiSkyParameters& sky) const;

  // A traits object that takes light values gets the sun as a distant light marked as sunlight:
  // on, colour, intensity and shadows, then the sunlight flag and the direction; one that takes
  // light values but is no distant light's raises eNotThatKindOfClass. Gives no attribute flags.
  // The graphics system takes the sun for a distant light.
  DrawableType drawableKind() const override;
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;

  // DWG: the common fields, then class version 1, on, colour, intensity, shadows on, date-time,
  // daylight saving, shadow type, shadow map size, softness. A stored class version of 0 or less
  // ends the record there; a map size that is no power of two from 64 to 4096 is not taken.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: 100 "AcDbSun", 90 1, 290, 63/421/431, 40, 291, 91, 92, 292, 70, 71, 280. Read in any
  // order; without the marker nothing is read.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_SUN_H
