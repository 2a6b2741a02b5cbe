#include "KvDbHeaderVariables.h"

#include <utility>

KvDbHeader::DimensionVariables KvDbHeader::DimensionVariables::defaults(bool metric) {
  DimensionVariables d;
  if (!metric) return d;
  d.dimaltd = 3;
  // The metric alternate factor is this rounded figure, not 1/25.4.
  d.dimaltf = 0.03937007874016;
  d.dimalttd = 3;
  d.dimasz = 2.5;
  d.dimcen = 2.5;
  d.dimdec = 2;
  d.dimdli = 3.75;
  d.dimdsep = u',';
  d.dimexe = 1.25;
  d.dimexo = 0.625;
  d.dimgap = 0.625;
  d.dimtad = 1;
  d.dimtdec = 2;
  d.dimtih = false;
  d.dimtofl = true;
  d.dimtoh = false;
  d.dimtolj = 0;
  d.dimtxt = 2.5;
  d.dimtzin = 8;
  d.dimzin = 8;
  return d;
}

void KvDbHeaderVariables::setDefaults(int32_t measurement, const KvString& newGuidText) {
  const bool metric = measurement != 0;
  dim = KvDbHeader::DimensionVariables::defaults(metric);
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
