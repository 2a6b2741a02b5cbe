// The image definition (DXF "IMAGEDEF"): one raster file that IMAGE entities show, with the
// name the user gave it, the path it was last found at, its size in pixels and the size of one
// pixel, and the image once loaded. Each image that shows the definition owns one definition
// reactor (DXF "IMAGEDEF_REACTOR") attached to it, through which a changed definition tells the
// image to be drawn again.
#ifndef KV_DB_RASTER_IMAGE_DEF_H
#define KV_DB_RASTER_IMAGE_DEF_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvGeVector2d.h"
#include "KvResult.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvGiRasterImage;

// The module that reads image files, asked for by name only when a definition loads its file
// (the conversion never does).
inline constexpr const KvChar* kvdbRasterServicesModuleName = u"RxRasterServices";

// Registered by the raster image module as "AcDbRasterImageDef" (application "ISM", version 21).
// Getters need the definition open for read, setters open for write.
class KvDbRasterImageDef : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  // Registering twice raises eExtendedError, removing an absent class eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbRasterImageDef> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbRasterImageDef>::fromObject(object);
  }
  static KvSmartPtr<KvDbRasterImageDef> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbRasterImageDef>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbRasterImageDef> createInstance();

  // Size and pixel size (1, 1), units 0, to be loaded, class version 0.
  KvDbRasterImageDef();
  ~KvDbRasterImageDef() override;

  // The file name as given. In a database the host's file search (image hint) must find it: the
  // path found becomes the active file name, else the active name is emptied and the result is
  // eFileAccessErr; without a database the name itself must be accessible. A name that differs
  // from the stored one is taken (and listed with the drawing's file dependencies) whatever the
  // result, and clears a failed load.
  KvResult putSourceFileName(const KvString& fileName);
  KvString fetchSourceFileName() const;
  // The path the file is loaded from; eInvalidInput, changing nothing, unless the system finds
  // it readable.
  KvResult putActiveFileName(const KvString& path);
  KvString fetchActiveFileName() const;

  // Loads the file through the raster services: eOk when an image is held (at once when one
  // already is), eFileNotFound when the host finds no file, eInvalidInput when the services are
  // missing or read no image, the error's code when reading fails. A failure is reported on the
  // host's warning channel with the file's name and stops further automatic loads; the stored
  // size and pixel size stay as they were. With recordModification the definition must be open
  // for write, else for read.
  KvResult loadImage(bool recordModification = true);
  // Drops the image and the loaded and failed marks.
  void unloadImage(bool recordModification = true);
  bool isImageLoaded() const;
  // The held image; with load, a definition marked loaded whose last load did not fail loads
  // its file first, unless the host opens no referenced files on its own
  // (KvDbHostAppServices::opensReferencedFiles). Null when none is held.
  KvSmartPtr<KvGiRasterImage> fetchImage(bool load = true);
  // Holds the image and takes its size, resolution unit and pixel size from it (pixel size in
  // millimetres when the image states a resolution, else 1 / width). A null image only drops the
  // held one.
  void putImage(KvGiRasterImage* image, bool recordModification = true);

  KvGeVector2d fetchSize() const;
  KvGeVector2d fetchPixelSize() const;
  KvResult putPixelSize(const KvGeVector2d& size);
  // A raster unit code.
  uint8_t fetchResolutionUnits() const;
  void putResolutionUnits(uint8_t units);
  int32_t fetchClassVersion() const;

  // Lists the file with the drawing's dependencies ("Acad:Image") once it has a name.
  void beforeClose() override;
  // Erasing gives the listing back, un-erasing takes it again.
  KvResult eraseHook(bool erasing) override;
  // An object taking this one's place leaves the listing to the new one.
  void beforeIdentityPassed(KvDbObject* newObject) override;

  // DWG: class version, size, file name, the active file name for undo filers only, loaded,
  // resolution units (byte), pixel size. DXF: 100 "AcDbRasterImageDef", 90, 1, 10, 11, 280,
  // 281, read in any order; without the marker nothing more is read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbRasterImageDefPtr = KvSmartPtr<KvDbRasterImageDef>;

// The reactor an image owns on its definition (registered as "AcDbRasterImageDefReactor").
// When the definition changes it marks its owner's graphics as changed.
class KvDbRasterImageDefReactor : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbRasterImageDefReactor> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbRasterImageDefReactor>::fromObject(object);
  }
  static KvSmartPtr<KvDbRasterImageDefReactor> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbRasterImageDefReactor>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRasterImageDefReactor> createInstance();

  // Class version 2.
  KvDbRasterImageDefReactor();
  ~KvDbRasterImageDefReactor() override;

  int32_t fetchClassVersion() const;

  void reactToChanged(const KvDbObject* object) override;

  // DWG: the class version. DXF: 100 "AcDbRasterImageDefReactor", 90 and 330 the owner; a 330
  // read gives only an object without owner its owner.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

// The transient reactor class, registered by name only ("KvDbRasterImageDefTransReactor").
void kvdbRegisterRasterImageDefTransReactor();
void kvdbUnregisterRasterImageDefTransReactor();

#endif  // KV_DB_RASTER_IMAGE_DEF_H
