// The drawing-wide raster image settings (DXF "RASTERVARIABLES", kept under "ACAD_IMAGE_VARS"):
// how image frames are drawn, the image quality and the drawing's unit for images, with the
// raster unit codes and their lengths in millimetres.
#ifndef KV_DB_RASTER_VARIABLES_H
#define KV_DB_RASTER_VARIABLES_H

#include <cstdint>

#include "KvDbFrameVariableObjects.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

// The length of one raster unit in millimetres: 1 mm, 2 cm, 3 m, 4 km, 5 in, 6 ft, 7 yd, 8 mi,
// 9 microinch, 10 mil, 11 angstrom, 12 nm, 13 um, 14 dm, 15 dam, 16 hm, 17 Gm, 18 AU, 19 light
// year, 20 parsec; the values are those the image files were made with (a foot is
// 304.79999999999995). Code 0 (no unit) raises eInvalidInput; any other code gives 1.
double kvdbRasterUnitMillimetres(int32_t code);

// The raster unit code that a drawing's INSUNITS stands for: inches 1 -> 5, feet 2 -> 6, miles
// 3 -> 8, millimetres 4 -> 1, 5 -> 2, 6 -> 3, 7 -> 4, 8 -> 9, 9 -> 10, yards 10 -> 7, 11 to 20
// keep their number, anything else 0.
int16_t kvdbRasterUnitOfInsUnits(int32_t insUnits);

// The object behind the core's KvDbRasterVariables interface, registered by the raster image
// module as "AcDbRasterVariables" (DXF "RASTERVARIABLES", application "ISM", version 21).
class KvDbRasterVariablesObject : public KvDbRasterVariables {
 public:
  static KvRxClass* staticClass();
  // Registering twice raises eExtendedError, removing an absent class eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbRasterVariablesObject> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbRasterVariablesObject>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbRasterVariablesObject> createInstance();

  // Frame 1, quality 1, units 0, class version 0.
  KvDbRasterVariablesObject();
  ~KvDbRasterVariablesObject() override;

  // Getters need the object open for read, setters open for write. The frame is 0 hidden, 1
  // shown, 2 shown below the image, 3 shown except in plots; -1 raises eInvalidInput and every
  // other value is kept as it is.
  int32_t fetchImageFrame() const;
  void putImageFrame(int32_t frame);
  int32_t fetchImageQuality() const;
  void putImageQuality(int32_t quality);
  // A raster unit code (see kvdbRasterUnitMillimetres).
  int32_t fetchUnits() const;
  void putUnits(int32_t units);

  // The core's interface: the frame, and the units from the drawing's INSUNITS.
  int16_t imageFrame() const override;
  void setImageFrame(int16_t setting) override;
  void setUnits(int16_t insUnits) override;
  int16_t imageQuality() const override;

  // DWG: class version (32 bits), frame, quality, units (16 bits each). DXF: 100
  // "AcDbRasterVariables", 90, 70, 71, 72, read in any order; without the marker nothing more
  // is read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_RASTER_VARIABLES_H
