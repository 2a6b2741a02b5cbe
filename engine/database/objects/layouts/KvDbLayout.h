// One drawing sheet: the model sheet or one paper sheet. A layout is a page setup that adds the
// sheet's name and tab position, limits, extents, insertion base, UCS, the block record whose
// entities the sheet shows and the sheet's viewport lists. Layouts live in the layout dictionary
// ("ACAD_LAYOUT" of the named objects dictionary); each one's block record points back at it.
#ifndef KV_DB_LAYOUT_H
#define KV_DB_LAYOUT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbLayoutViewports.h"
#include "KvDbObjectIterator.h"
#include "KvDbPlotSettings.h"
#include "KvGePoint3d.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbLayoutImpl;
class KvGeExtents2d;
class KvGeExtents3d;

// What the layout asks of the paper-space viewports in its block; the viewport entity implements
// it. An object is a viewport for the layout exactly when it implements this interface.
class KvDbLayoutViewport {
 public:
  // The viewport's number (DXF 69) and status (DXF 68) as a file gave them: they order the
  // viewport lists when the lists are rebuilt after reading.
  virtual int16_t fileViewportId() const = 0;
  virtual int16_t fileStatus() const = 0;

 protected:
  ~KvDbLayoutViewport() = default;
};

class KvDbLayout : public KvDbPlotSettings, public KvDbLayoutViewports {
 public:
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kLayout;

  // The class of the built-in DWG type 82 ("AcDbLayout", DXF "LAYOUT"); null while none is
  // registered.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbLayout> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayout>::fromObject(object);
  }
  static KvSmartPtr<KvDbLayout> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLayout>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // A new layout through the registered class; KvError "KvDbKvDbLayoutis not loaded" without one.
  static KvSmartPtr<KvDbLayout> createInstance();

  KvDbLayout();
  ~KvDbLayout() override;

  KvDbLayoutImpl* layoutImpl() const;

  // Getters need the layout open for read, setters open for write.
  KvString nameText() const;
  int32_t fetchTabOrder() const;
  // The value is sign-extended; other layouts are not renumbered.
  void putTabOrder(int16_t value);
  KvDbObjectId spaceBlockId() const override;
  KvGePoint3d fetchExtMin() const;
  KvGePoint3d fetchExtMax() const;
  bool fetchPsltscale() const;
  // Nothing for the model layout; the header variable PSLTSCALE for the layout of the active
  // paper-space block; the layout's own bit otherwise.
  void putPsltscale(bool on);
  void putRuntimeMark(bool on);
  // Also marks the viewport lists for rebuilding from the new block.
  void putBlockTableRecordId(KvDbObjectId id);
  // eRenameIsModelSpace for the model layout; for a resident layout eRenameInvalidLayoutName for
  // a name with a forbidden character and eRenameLayoutAlreadyExists when the layout dictionary
  // holding the layout has the name already (the dictionary key follows the name).
  void putLayoutName(const KvString& name);
  // Stores the layout in the database's layout dictionary (made when missing) under a free name
  // ("Layout%d" counting up from the entry count while the name is taken), makes its tab order
  // the last and ties it to the block record both ways.
  void addToLayoutDictionary(KvDbDatabase* database, KvDbObjectId blockId);
  // A clone placed in a dictionary enters it as a new layout does (a free name, the last tab);
  // a clone whose block was left out of the copy shows no block. Other owners: the object's
  // own attaching.
  bool addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) override;

  // The sheet's box, in the database of the layout's block (eInvalidExtents and the empty box
  // without one): the model layout its LIMMIN and LIMMAX; a paper layout with at most the overall
  // viewport its own limits, otherwise the union of its other displayed viewports. An empty
  // union gives the default sheet, 297 by 210 in a metric drawing and 11 by 8.5 otherwise.
  KvResult geomExtents(KvGeExtents3d& extents) const;

  // Viewport lists. The first entry of the viewport list is the overall paper viewport; the
  // activation list starts with the viewport last made active. Both are rebuilt from the block
  // when their lengths differ. The queries need the layout open for read.
  KvDbObjectId paperViewportId() const override;
  // The model layout answers the viewport table's "*Active" record.
  KvDbObjectId mainViewportId() const override;
  // Forward walks that pass over erased entries; the layout must stay open while they are used.
  KvDbObjectIteratorPtr newViewportIterator() const;
  KvDbObjectIteratorPtr newActivationIterator() const override;
  KvArray<KvDbObjectId> viewportIdArray() const override;
  // The block's live viewports, ordered by their DXF 69 numbers (1, 2, ... then none); the
  // activation list by their DXF 68 status, led by the last-active id that reading kept.
  void rebuildViewportListsFromBlock();
  // For the paper-space layout of a Release 13 to 2000 file: the viewports the viewport entity
  // header table names, the activation order following the current header's chain. Never
  // raises: on failure the lists are reset for rebuilding on first use.
  void rebuildViewportListsFromVxTable(KvDbDatabase* database);
  // eInvalidInput for a viewport the layout does not list.
  void makeViewportActive(KvDbObjectId viewportId) override;
  // Appends a viewport closed after a change to the lists of the layout that owns it (nothing
  // when it has none); a new viewport inherits UCS follow from the active floating viewport.
  static void registerViewport(KvDbObject* viewport);

  // Without a paper size (both sides within 1e-10 of 0 count as none): the default paper for the
  // database's MEASUREMENT (ISO A4 or Letter, a quarter turn, device "none_device", plot type
  // layout) and the header's PLIMMIN/PLIMMAX for it; true then. A layout with a paper size is
  // left alone (false).
  static bool applyDefaultPaper(KvDbLayout* layout, KvDbDatabase* database);
  // Sizes a new overall viewport (an object that is a sheet viewport) from the header's paper
  // limits, else the layout's paper size: 1.058 times as wide and high, centred on the sheet.
  // eInvalidInput (raised) when both are empty. The viewport ends open for read.
  static void sizeOverallViewport(KvDbLayout* layout, KvDbDatabase* database,
                                  KvDbObject* viewport);
  // Sends the TILEMODE changed notifications a layout switch left owed to this layout.
  void beforeClose() override;

  // Gives the main viewport a sun when it has none (nothing when it cannot be opened), then
  // brings the cameras of the database's named views up to date.
  void ensureSunAndCameras();
  // All annotations of the sheet visible: extended data "AcadAnnoAV" holding 1070 = 1. Another
  // value, or none, reads as false. Showing them needs the layout in a database (outside one
  // nothing changes); hiding removes the application's data.
  bool fetchAnnoAllVisible() const override;
  void putAnnoAllVisible(bool visible) override;

  // Includes the x and y of the four corners of the layout's paper (as the sheet is drawn) in
  // the box.
  static void paperCorners(const KvDbLayout* layout, KvGeExtents2d& box);

  // DWG: the plot-settings part, then the layout's items and references; from the 2004 format
  // the viewport references (a file keeps the live ones, other filers both lists whole).
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: the plot-settings part, then subclass "AcDbLayout".
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  // The sheet under the paper-space entities: the paper filled in the background colour, its
  // border and the printable area's outline, each replaceable through KvDbLayoutPaperPE.
  // Nothing while extents are gathered, while plotting or for a plot type above 5.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // The plot settings' attributes with bit 0x1 set.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
};

using KvDbLayoutPtr = KvSmartPtr<KvDbLayout>;

// The layout's newViewportIterator and newActivationIterator.
KvDbObjectIteratorPtr kvdbNewLayoutViewportIterator(const KvDbLayout* layout);
KvDbObjectIteratorPtr kvdbNewLayoutActivationIterator(const KvDbLayout* layout);

// False for a name holding one of < > / \ " : ; ? * | , = `; an empty name passes. A name of
// more than 65534 characters raises eInvalidInput.
bool kvdbIsValidLayoutName(const KvString& name, KvDbDatabase* database = nullptr);

// The names of the round-trip records of layouts.
inline constexpr const KvChar* kvdbLayoutSelfRefKey = u"ACAD_LAYOUTSELFREF";
inline constexpr const KvChar* kvdbLayoutThumbnailKey = u"ADSK_XREC_LAYOUTTHUMBNAIL";

#endif  // KV_DB_LAYOUT_H
