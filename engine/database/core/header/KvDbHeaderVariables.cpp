#include "KvDbHeaderVariables.h"

#include <utility>

void KvDbHeaderVariables::setDefaults(int32_t measurement, const KvString& newGuidText) {
  const bool metric = measurement != 0;
  dim.setDefaults(metric ? 1 : 0);
  // The two orthographic UCS references are not defaults but references to records.
  KvDbObjectId ucsOrthoRef = vars.UCSORTHOREF;
  KvDbObjectId pucsOrthoRef = vars.PUCSORTHOREF;
  vars = KvDbHeader::Variables();
  vars.UCSORTHOREF = ucsOrthoRef;
  vars.PUCSORTHOREF = pucsOrthoRef;
  if (metric) {
    vars.LIMMAX = KvGePoint2d(420, 297);
    vars.PLIMMAX = KvGePoint2d(420, 297);
    vars.TEXTSIZE = 2.5;
    vars.TRACEWID = 1;
    vars.SKETCHINC = 1;
    vars.CMLSCALE = 20;
    vars.MEASUREMENT = 1;
    vars.INSUNITS = 4;
    vars.PSOLWIDTH = 5;
    vars.PSOLHEIGHT = 80;
    vars.CENTEREXE = 3.5;
    vars.CENTERLTYPEFILE = KvString(u"acadiso.lin");
  }
  vars.FINGERPRINTGUID = newGuidText;
}
