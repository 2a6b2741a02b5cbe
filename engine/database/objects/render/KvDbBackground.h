// Backgrounds: what a view shows behind the drawing. KvDbBackground is the abstract base
// ("AcDbBackground", no DXF record); the concrete kinds are a solid colour ("SOLID_BACKGROUND"),
// a gradient ("GRADIENT_BACKGROUND"), an image ("IMAGE_BACKGROUND"), a ground plane
// ("GROUNDPLANE_BACKGROUND"), a sky lit by a sun ("SKYLIGHT_BACKGROUND") and an image-based
// lighting environment ("RAPIDRTRENDERENVIRONMENT").
//
// Each files a class version first (1; 2 for image-based lighting) and refuses a newer one with
// eMakeMeProxy before any field changes. Colours are packed entity colours; one whose method
// byte a colour cannot hold is reported to the reading's audit information and the field keeps
// its value. DXF groups must come in order (eBadDxfSequence at the first that does not); without
// the class's subclass marker nothing is read.
#ifndef KV_DB_BACKGROUND_H
#define KV_DB_BACKGROUND_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvDbObject.h"
#include "KvRxClass.h"
#include "KvString.h"

inline constexpr uint32_t kvdbBackgroundDefaultColor = 0xC2000000u;

struct KvDbSolidBackgroundValues {
  KvCmEntityColor color{kvdbBackgroundDefaultColor};
  bool operator==(const KvDbSolidBackgroundValues&) const = default;
};

struct KvDbGradientBackgroundValues {
  KvCmEntityColor topColor{kvdbBackgroundDefaultColor};
  KvCmEntityColor middleColor{kvdbBackgroundDefaultColor};
  KvCmEntityColor bottomColor{kvdbBackgroundDefaultColor};
  double horizon = 0.0;
  double height = 0.0;
  double rotation = 0.0;
  bool operator==(const KvDbGradientBackgroundValues&) const = default;
};

struct KvDbImageBackgroundValues {
  KvString imageFileName;
  bool fitToScreen = false;
  bool maintainAspectRatio = false;
  bool useTiling = false;
  double xOffset = 0.0;
  double yOffset = 0.0;
  double xScale = 1.0;
  double yScale = 1.0;
  bool operator==(const KvDbImageBackgroundValues&) const = default;
};

struct KvDbGroundPlaneBackgroundValues {
  KvCmEntityColor skyZenithColor{kvdbBackgroundDefaultColor};
  KvCmEntityColor skyHorizonColor{kvdbBackgroundDefaultColor};
  KvCmEntityColor undergroundHorizonColor{kvdbBackgroundDefaultColor};
  KvCmEntityColor undergroundAzimuthColor{kvdbBackgroundDefaultColor};
  KvCmEntityColor nearGroundColor{kvdbBackgroundDefaultColor};
  KvCmEntityColor farGroundColor{kvdbBackgroundDefaultColor};
  bool operator==(const KvDbGroundPlaneBackgroundValues&) const = default;
};

struct KvDbSkyBackgroundValues {
  KvDbObjectId sunId;
  bool operator==(const KvDbSkyBackgroundValues&) const = default;
};

struct KvDbIBLBackgroundValues {
  bool enabled = false;
  KvString imageFileName;
  // Degrees; the setter and the audit keep it within -180 to 180, filing does not.
  double rotation = 0.0;
  bool displayImage = true;
  KvDbObjectId secondaryBackground;
  bool operator==(const KvDbIBLBackgroundValues&) const = default;
};

class KvDbBackground : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbBackground)
 public:
  ~KvDbBackground() override;

  // The kind the graphics system draws: solid 5, gradient 6, image 7, ground plane 8, sky 11,
  // image-based lighting 12.
  DrawableType drawableKind() const override;
  // No attribute flags: a background draws nothing itself.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  explicit KvDbBackground(KvDbObjectImpl* impl);
};

// One concrete background class over its values record.
#define KV_DB_BACKGROUND_CLASS(ClassName, Values)               \
  class ClassName : public KvDbBackground {                     \
    KV_RX_DECLARE_MEMBERS(ClassName)                            \
   public:                                                      \
    static KvRxObjectPtr pseudoConstructor();                   \
    static KvSmartPtr<ClassName> createInstance();              \
    ClassName();                                                \
    ~ClassName() override;                                      \
    Values values() const;                                      \
    void setValues(const Values& values);                       \
  };

KV_DB_BACKGROUND_CLASS(KvDbSolidBackground, KvDbSolidBackgroundValues)
KV_DB_BACKGROUND_CLASS(KvDbGradientBackground, KvDbGradientBackgroundValues)
KV_DB_BACKGROUND_CLASS(KvDbImageBackground, KvDbImageBackgroundValues)
KV_DB_BACKGROUND_CLASS(KvDbGroundPlaneBackground, KvDbGroundPlaneBackgroundValues)
// The sky takes its settings from its sun; the audit erases a sky without one.
KV_DB_BACKGROUND_CLASS(KvDbSkyBackground, KvDbSkyBackgroundValues)

#undef KV_DB_BACKGROUND_CLASS

// Image-based lighting. Release 12 files leave it out; DWG files of later versions hold it; DXF
// files of every version hold a proxy in its place, or leave it out when the host keeps no
// round-trip data. The audit nulls a secondary background that is no background and brings the
// rotation within -180 to 180.
class KvDbIBLBackground : public KvDbBackground {
  KV_RX_DECLARE_MEMBERS(KvDbIBLBackground)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbIBLBackground> createInstance();
  KvDbIBLBackground();
  ~KvDbIBLBackground() override;

  KvDbIBLBackgroundValues values() const;
  // Takes the values as they are (the rotation unchecked), as reading does.
  void setValues(const KvDbIBLBackgroundValues& values);

  // Setters need the object open for write, getters open for read.
  virtual void setEnabled(bool enabled);
  virtual bool isEnabled() const;
  virtual void setImageFileName(const KvString& name);
  virtual KvString imageFileName() const;
  // Brings the angle (degrees) within -180 to 180: 190 becomes -170, 540 becomes -180.
  virtual void setRotation(double degrees);
  virtual double rotation() const;
  virtual void setDisplayImage(bool display);
  virtual bool displaysImage() const;
  virtual void setSecondaryBackground(KvDbObjectId id);
  virtual KvDbObjectId secondaryBackground() const;
  // Copies the five settings; eNullPtr for a null argument.
  virtual void copyFrom(const KvDbIBLBackground* other);

  // The rotation range of setRotation.
  static double inRange(double degrees);
};

#endif  // KV_DB_BACKGROUND_H
