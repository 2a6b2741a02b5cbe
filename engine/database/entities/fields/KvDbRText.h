// Reactive text ("RText", DXF "RTEXT"): an entity that shows a text it does not store, the
// result of a DIESEL expression or the contents of a text file, laid out like one MText
// paragraph without a reference width, top left at its insertion point. Its class comes with a
// static module of its own ("RText"), which the drawing kit loads as "RText.vx".
#ifndef KV_DB_RTEXT_H
#define KV_DB_RTEXT_H

#include <cstdint>

#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

class RTextImpl;

// Bits of RText::fetchFlags.
struct RTextFlags {
  enum : uint16_t {
    expression = 0x01,  // the contents are a DIESEL expression; else a file name
    formatCodes = 0x02,  // MText format codes in the shown text are read; else shown as they are
  };
};

class RText : public KvDbEntity {
  KV_RX_DECLARE_MEMBERS(RText)

 public:
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<RText> createInstance();

  RText();
  ~RText() override;

  KvGePoint3d fetchPosition() const;
  void putPosition(const KvGePoint3d& position);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput for a vector not longer than 1e-10; the unit vector is kept.
  void putNormal(const KvGeVector3d& normal);
  double fetchRotation() const;
  void putRotation(double rotation);
  // About 0 means the text style's own size.
  double fetchHeight() const;
  void putHeight(double height);
  uint16_t fetchFlags() const;
  void putFlags(uint16_t flags);
  KvString fetchContents() const;
  void putContents(const KvString& contents);
  // The null id means the drawing's first text style.
  KvDbObjectId fetchTextStyle() const;
  void putTextStyle(KvDbObjectId style);

  // The text shown: the expression's result, or the file's contents when the host lets
  // drawings read files; "RTEXT: file open error" for a file that is not found, not allowed,
  // too large or does not open.
  KvString displayText() const;
  // Width and height of the last layout (made by a drawing, or by the extents).
  double fetchActualWidth() const;
  double fetchActualHeight() const;

  // An expression is evaluated again at every drawing; a file is read once until the entity
  // changes. An extents pass declares the box of the last layout.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // The text as TEXT entities (through the MText explode engine).
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The normal and position follow the matrix, the height its largest axis scale; the rotation
  // angle stays.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  void beforeClose() override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using RTextPtr = KvSmartPtr<RText>;

inline constexpr const KvChar* kvdbRTextModuleName = u"RText";
// The shown text of a file that cannot be read.
inline constexpr const KvChar* kvdbRTextFileOpenError = u"RTEXT: file open error";

// The RText module: loading it registers the class (the entities module is loaded first);
// unloading a module not loaded raises eNotInitializedYet.
class RTextModule : public KvRxModule {
 public:
  RTextModule();
  ~RTextModule() override;
  void onLoad() override;
  void onUnload() override;

 private:
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

KvRxModule* kvdbRTextModuleEntry(const KvString& name);

// Whether drawings may show the contents of files, and up to which size. A drawing is outside
// input: by default no file is read, and only files the host's search finds ever are. The
// setting lives with the process, as the host's other policies do.
struct RTextFileAccess {
  bool allowed = false;
  int64_t maximumBytes = 1 << 20;
};
RTextFileAccess kvdbRTextFileAccess();
void kvdbSetRTextFileAccess(const RTextFileAccess& access);
// Times a file was asked for and refused by the setting since the count was last taken; the
// count starts again at 0.
int32_t kvdbTakeRTextRefusedFiles();

#endif  // KV_DB_RTEXT_H
