// What an application may put in place of a paper layout's own drawing of its sheet: the filled
// paper, its border and the outline of the printable area. Instances are attached to the layout
// class by an application; the program attaches none.
#ifndef KV_DB_LAYOUT_PAPER_PE_H
#define KV_DB_LAYOUT_PAPER_PE_H

#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbLayout;
class KvGiWorldDraw;

class KvDbLayoutPaperPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLayoutPaperPE)
 public:
  // Each receives the four corners (left, bottom), (left, top), (right, top), (right, bottom)
  // and answers true when it drew that part, so that the layout's own drawing of it is skipped.
  virtual bool drawPaper(const KvDbLayout* layout, KvGiWorldDraw* worldDraw,
                         const KvGePoint3d* paperCorners) = 0;
  virtual bool drawBorder(const KvDbLayout* layout, KvGiWorldDraw* worldDraw,
                          const KvGePoint3d* paperCorners) = 0;
  virtual bool drawMargins(const KvDbLayout* layout, KvGiWorldDraw* worldDraw,
                           const KvGePoint3d* printableCorners) = 0;

  // The extension registered on the layout's class, or null.
  static KvSmartPtr<KvDbLayoutPaperPE> forLayout(const KvDbLayout* layout);
};

#endif  // KV_DB_LAYOUT_PAPER_PE_H
