// The primitive solids of the modeller: five of them are complete SAT documents of version 700
// whose dimension-dependent numbers are filled in and read as any SAT data; the pyramid, whose
// number of sides varies, is built record by record from planar faces.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AcisBuildRecords.h"
#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisStreams.h"
#include "AcisTopologyBuilder.h"
#include "KvError.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace ACIS {

namespace {

// The documents as the modeller of the drawings' origin wrote them; {name} stands for a number.
const char* const kSphere = R"sat(700 5 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #
sphere-surface $-1 -1 $-1 0 0 0 {r} 1 0 0 0 0 1 forward_v I I I I #
)sat";

const char* const kBox = R"sat(700 85 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $4 $5 $2 $-1 $6 forward single #
face $-1 -1 $-1 $7 $8 $2 $-1 $9 reversed single #
loop $-1 -1 $-1 $-1 $10 $3 #
plane-surface $-1 -1 $-1 0 0 {Z} 0 0 1 1 0 0 forward_v I I I I #
face $-1 -1 $-1 $11 $12 $2 $-1 $13 reversed single #
loop $-1 -1 $-1 $-1 $14 $4 #
plane-surface $-1 -1 $-1 0 0 -{Z} 0 0 1 1 0 0 forward_v I I I I #
coedge $-1 -1 $-1 $15 $16 $17 $18 forward $5 $-1 #
face $-1 -1 $-1 $19 $20 $2 $-1 $21 reversed single #
loop $-1 -1 $-1 $-1 $22 $7 #
plane-surface $-1 -1 $-1 0 -{Y} 0 0 1 0 0 0 1 forward_v I I I I #
coedge $-1 -1 $-1 $23 $24 $25 $26 forward $8 $-1 #
coedge $-1 -1 $-1 $27 $10 $28 $29 forward $5 $-1 #
coedge $-1 -1 $-1 $10 $27 $30 $31 forward $5 $-1 #
coedge $-1 -1 $-1 $32 $33 $10 $18 reversed $34 $-1 #
edge $-1 -1 $-1 $35 {-Y} $36 {Y} $17 $37 forward @7 unknown #
face $-1 -1 $-1 $38 $39 $2 $-1 $40 reversed single #
loop $-1 -1 $-1 $-1 $41 $11 #
plane-surface $-1 -1 $-1 -{X} 0 0 1 0 0 0 0 -1 forward_v I I I I #
coedge $-1 -1 $-1 $42 $30 $43 $44 forward $12 $-1 #
coedge $-1 -1 $-1 $45 $14 $42 $46 forward $8 $-1 #
coedge $-1 -1 $-1 $14 $45 $47 $48 forward $8 $-1 #
coedge $-1 -1 $-1 $33 $32 $14 $26 reversed $34 $-1 #
edge $-1 -1 $-1 $49 {-Y} $50 {Y} $25 $51 forward @7 unknown #
coedge $-1 -1 $-1 $16 $15 $52 $53 forward $5 $-1 #
coedge $-1 -1 $-1 $54 $55 $15 $29 reversed $39 $-1 #
edge $-1 -1 $-1 $36 {-X} $56 {X} $28 $57 forward @7 unknown #
coedge $-1 -1 $-1 $22 $58 $16 $31 reversed $12 $-1 #
edge $-1 -1 $-1 $59 {-X} $35 {X} $30 $60 forward @7 unknown #
coedge $-1 -1 $-1 $25 $17 $58 $61 forward $34 $-1 #
coedge $-1 -1 $-1 $17 $25 $54 $62 reversed $34 $-1 #
loop $-1 -1 $-1 $-1 $32 $38 #
vertex $-1 -1 $-1 $18 $63 #
vertex $-1 -1 $-1 $18 $64 #
straight-curve $-1 -1 $-1 {X} 0 {Z} 0 1 0 I I #
face $-1 -1 $-1 $-1 $34 $2 $-1 $65 reversed single #
loop $-1 -1 $-1 $-1 $54 $19 #
plane-surface $-1 -1 $-1 0 {Y} 0 0 -1 0 0 0 -1 forward_v I I I I #
coedge $-1 -1 $-1 $66 $52 $55 $67 forward $20 $-1 #
coedge $-1 -1 $-1 $58 $22 $23 $46 reversed $12 $-1 #
coedge $-1 -1 $-1 $52 $66 $22 $44 reversed $20 $-1 #
edge $-1 -1 $-1 $59 {-Z} $68 {Z} $43 $69 forward @7 unknown #
coedge $-1 -1 $-1 $24 $23 $66 $70 forward $8 $-1 #
edge $-1 -1 $-1 $50 {-X} $68 {X} $42 $71 forward @7 unknown #
coedge $-1 -1 $-1 $55 $54 $24 $48 reversed $39 $-1 #
edge $-1 -1 $-1 $72 {-X} $49 {X} $47 $73 forward @7 unknown #
vertex $-1 -1 $-1 $26 $74 #
vertex $-1 -1 $-1 $61 $75 #
straight-curve $-1 -1 $-1 {X} 0 {-Z} 0 -1 0 I I #
coedge $-1 -1 $-1 $41 $43 $27 $53 reversed $20 $-1 #
edge $-1 -1 $-1 $56 {-Y} $59 {Y} $52 $76 forward @7 unknown #
coedge $-1 -1 $-1 $47 $28 $33 $62 forward $39 $-1 #
coedge $-1 -1 $-1 $28 $47 $41 $67 reversed $39 $-1 #
vertex $-1 -1 $-1 $29 $77 #
straight-curve $-1 -1 $-1 0 {Y} {Z} -1 0 0 I I #
coedge $-1 -1 $-1 $30 $42 $32 $61 reversed $12 $-1 #
vertex $-1 -1 $-1 $53 $78 #
straight-curve $-1 -1 $-1 0 {-Y} {Z} 1 0 0 I I #
edge $-1 -1 $-1 $35 {-Z} $50 {Z} $32 $79 forward @7 unknown #
edge $-1 -1 $-1 $36 {-Z} $49 {Z} $33 $80 forward @7 unknown #
point $-1 -1 $-1 {X} {-Y} {Z} #
point $-1 -1 $-1 {X} {Y} {Z} #
plane-surface $-1 -1 $-1 {X} 0 0 -1 0 0 0 0 1 forward_v I I I I #
coedge $-1 -1 $-1 $43 $41 $45 $70 reversed $20 $-1 #
edge $-1 -1 $-1 $56 {-Z} $72 {Z} $55 $81 forward @7 unknown #
vertex $-1 -1 $-1 $70 $82 #
straight-curve $-1 -1 $-1 {-X} {-Y} 0 0 0 -1 I I #
edge $-1 -1 $-1 $68 {-Y} $72 {Y} $66 $83 forward @7 unknown #
straight-curve $-1 -1 $-1 0 {-Y} {-Z} -1 0 0 I I #
vertex $-1 -1 $-1 $48 $84 #
straight-curve $-1 -1 $-1 0 {Y} {-Z} 1 0 0 I I #
point $-1 -1 $-1 {X} {Y} {-Z} #
point $-1 -1 $-1 {X} {-Y} {-Z} #
straight-curve $-1 -1 $-1 {-X} 0 {Z} 0 -1 0 I I #
point $-1 -1 $-1 {-X} {Y} {Z} #
point $-1 -1 $-1 {-X} {-Y} {Z} #
straight-curve $-1 -1 $-1 {X} {-Y} 0 0 0 -1 I I #
straight-curve $-1 -1 $-1 {X} {Y} 0 0 0 -1 I I #
straight-curve $-1 -1 $-1 {-X} {Y} 0 0 0 -1 I I #
point $-1 -1 $-1 {-X} {-Y} {-Z} #
straight-curve $-1 -1 $-1 {-X} 0 {-Z} 0 1 0 I I #
point $-1 -1 $-1 {-X} {Y} {-Z} #
)sat";

const char* const kFrustum = R"sat(700 25 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $4 $5 $2 $-1 $6 forward single #
face $-1 -1 $-1 $7 $8 $2 $-1 $9 forward single #
loop $-1 -1 $-1 $10 $11 $3 #
cone-surface $-1 -1 $-1 0 0 0 0 0 1 {m} 0 0 {k} I I {sin} {cos} {m} forward I I I I #
face $-1 -1 $-1 $-1 $12 $2 $-1 $13 forward single #
loop $-1 -1 $-1 $-1 $14 $4 #
plane-surface $-1 -1 $-1 0 0 {-H} 0 0 -1 -1 0 0 forward_v I I I I #
loop $-1 -1 $-1 $-1 $15 $3 #
coedge $-1 -1 $-1 $11 $11 $14 $16 reversed $5 $-1 #
loop $-1 -1 $-1 $-1 $17 $7 #
plane-surface $-1 -1 $-1 0 0 {H} 0 0 1 1 0 0 forward_v I I I I #
coedge $-1 -1 $-1 $14 $14 $11 $16 forward $8 $-1 #
coedge $-1 -1 $-1 $15 $15 $17 $18 reversed $10 $-1 #
edge $-1 -1 $-1 $19 0 $19 6.2831853071795862 $14 $20 forward @7 unknown #
coedge $-1 -1 $-1 $17 $17 $15 $18 forward $12 $-1 #
edge $-1 -1 $-1 $21 0 $21 6.2831853071795862 $17 $22 forward @7 unknown #
vertex $-1 -1 $-1 $16 $23 #
ellipse-curve $-1 -1 $-1 0 0 {-H} 0 0 -1 {rb} 0 0 {k} I I #
vertex $-1 -1 $-1 $18 $24 #
ellipse-curve $-1 -1 $-1 0 0 {H} 0 0 1 {rt} 0 0 {k} I I #
point $-1 -1 $-1 {rb} 0 {-H} #
point $-1 -1 $-1 {rt} 0 {H} #
)sat";

const char* const kCone = R"sat(700 20 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $4 $5 $2 $-1 $6 forward single #
face $-1 -1 $-1 $-1 $7 $2 $-1 $8 forward single #
loop $-1 -1 $-1 $9 $10 $3 #
cone-surface $-1 -1 $-1 0 0 0 0 0 1 {m} 0 0 {k} I I {sin} {cos} {m} forward I I I I #
loop $-1 -1 $-1 $-1 $11 $4 #
plane-surface $-1 -1 $-1 0 0 {-H} 0 0 -1 -1 0 0 forward_v I I I I #
loop $-1 -1 $-1 $-1 $12 $3 #
coedge $-1 -1 $-1 $10 $10 $11 $13 reversed $5 $-1 #
coedge $-1 -1 $-1 $11 $11 $10 $13 forward $7 $-1 #
coedge $-1 -1 $-1 $12 $12 $-1 $14 reversed $9 $-1 #
edge $-1 -1 $-1 $15 0 $15 6.2831853071795862 $11 $16 forward @7 unknown #
edge $-1 -1 $-1 $17 1 $17 0 $12 $-1 forward @7 unknown #
vertex $-1 -1 $-1 $13 $18 #
ellipse-curve $-1 -1 $-1 0 0 {-H} 0 0 -1 {rb} 0 0 {k} I I #
vertex $-1 -1 $-1 $14 $19 #
point $-1 -1 $-1 {rb} 0 {-H} #
point $-1 -1 $-1 0 0 {H} #
)sat";

const char* const kTorus = R"sat(700 5 1 0
@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT @24 Wed Aug 24 08:53:14 2005
1 9.9999999999999995e-007 1e-010
-0 body $-1 -1 $-1 $1 $-1 $-1 #
-1 lump $-1 -1 $-1 $-1 $2 $0 #
-2 shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
-3 face $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #
-4 torus-surface $-1 -1 $-1 0 0 0 0 0 1 {R} {s} 1 0 0 forward_v I I I I #
)sat";

const char* const kTorusTouching = R"sat(700 15 1 0
@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT @24 Wed Aug 24 08:53:00 2005
1 9.9999999999999995e-007 1e-010
-0 body $-1 -1 $-1 $1 $-1 $-1 #
-1 lump $-1 -1 $-1 $-1 $2 $0 #
-2 shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
-3 face $-1 -1 $-1 $-1 $4 $2 $-1 $5 forward single #
-4 loop $-1 -1 $-1 $6 $7 $3 #
-5 torus-surface $-1 -1 $-1 0 0 0 0 0 1 {R} {R} 1 0 0 forward_v I I I I #
-6 loop $-1 -1 $-1 $-1 $8 $3 #
-7 coedge $-1 -1 $-1 $7 $7 $-1 $9 reversed $4 $-1 #
-8 coedge $-1 -1 $-1 $8 $8 $-1 $10 reversed $6 $-1 #
-9 edge $-1 -1 $-1 $11 1 $11 0 $7 $-1 forward @7 unknown #
-10 edge $-1 -1 $-1 $12 1 $12 0 $8 $-1 forward @7 unknown #
-11 vertex $-1 -1 $-1 $9 $13 #
-12 vertex $-1 -1 $-1 $10 $14 #
-13 point $-1 -1 $-1 0 0 0.000001 #
-14 point $-1 -1 $-1 0 0 -0.000001 #
End-of-ACIS-data
)sat";

const char* const kTorusNotPositive = R"sat(700 15 1 0
@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT @24 Wed Aug 24 08:53:14 2005
1 9.9999999999999995e-007 1e-010
-0 body $-1 -1 $-1 $1 $-1 $-1 #
-1 lump $-1 -1 $-1 $-1 $2 $0 #
-2 shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
-3 face $-1 -1 $-1 $-1 $4 $2 $-1 $5 forward single #
-4 loop $-1 -1 $-1 $6 $7 $3 #
-5 torus-surface $-1 -1 $-1 0 0 0 0 0 1 {R} {s} 1 0 0 forward_v I I I I #
-6 loop $-1 -1 $-1 $-1 $8 $3 #
-7 coedge $-1 -1 $-1 $7 $7 $-1 $9 reversed $4 $-1 #
-8 coedge $-1 -1 $-1 $8 $8 $-1 $10 reversed $6 $-1 #
-9 edge $-1 -1 $-1 $11 1 $11 0 $7 $-1 forward @7 unknown #
-10 edge $-1 -1 $-1 $12 1 $12 0 $8 $-1 forward @7 unknown #
-11 vertex $-1 -1 $-1 $9 $13 #
-12 vertex $-1 -1 $-1 $10 $14 #
-13 point $-1 -1 $-1 0 0 {h} #
-14 point $-1 -1 $-1 0 0 {-h} #
End-of-ACIS-data
)sat";

const char* const kTorusInner = R"sat(700 15 1 0
@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT @24 Wed Aug 24 08:54:05 2005
1 9.9999999999999995e-007 1e-010
-0 body $-1 -1 $-1 $1 $-1 $-1 #
-1 lump $-1 -1 $-1 $-1 $2 $0 #
-2 shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
-3 face $-1 -1 $-1 $-1 $4 $2 $-1 $5 forward single #
-4 loop $-1 -1 $-1 $6 $7 $3 #
-5 torus-surface $-1 -1 $-1 0 0 0 0 0 1 {R} {s} 1 0 0 forward_v I I I I #
-6 loop $-1 -1 $-1 $-1 $8 $3 #
-7 coedge $-1 -1 $-1 $7 $7 $-1 $9 reversed $4 $-1 #
-8 coedge $-1 -1 $-1 $8 $8 $-1 $10 reversed $6 $-1 #
-9 edge $-1 -1 $-1 $11 1 $11 0 $7 $-1 forward @7 unknown #
-10 edge $-1 -1 $-1 $12 1 $12 0 $8 $-1 forward @7 unknown #
-11 vertex $-1 -1 $-1 $9 $13 #
-12 vertex $-1 -1 $-1 $10 $14 #
-13 point $-1 -1 $-1 0 0 {h} #
-14 point $-1 -1 $-1 0 0 {-h} #
End-of-ACIS-data
)sat";

const char* const kWedge = R"sat(700 66 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Mon May 17 12:27:31 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $4 $5 $2 $-1 $6 forward single #
face $-1 -1 $-1 $7 $8 $2 $-1 $9 forward single #
loop $-1 -1 $-1 $-1 $10 $3 #
plane-surface $-1 -1 $-1 {X} {-Y} {-Z} {nx} 0 {nz} {nz} 0 {-nx} forward_v I I I I #
face $-1 -1 $-1 $11 $12 $2 $-1 $13 forward single #
loop $-1 -1 $-1 $-1 $14 $4 #
plane-surface $-1 -1 $-1 {-X} {-Y} {Z} -1 0 0 0 0 1 forward_v I I I I #
coedge $-1 -1 $-1 $15 $16 $17 $18 forward $5 $-1 #
face $-1 -1 $-1 $19 $20 $2 $-1 $21 reversed single #
loop $-1 -1 $-1 $-1 $22 $7 #
plane-surface $-1 -1 $-1 {-X} {-Y} {-Z} 0 0 -1 -1 0 0 forward_v I I I I #
coedge $-1 -1 $-1 $23 $24 $25 $26 forward $8 $-1 #
coedge $-1 -1 $-1 $27 $10 $24 $28 reversed $5 $-1 #
coedge $-1 -1 $-1 $10 $27 $29 $30 forward $5 $-1 #
coedge $-1 -1 $-1 $31 $25 $10 $18 reversed $20 $-1 #
edge $-1 -1 $-1 $32 0 $33 {S} $10 $34 forward @7 unknown #
face $-1 -1 $-1 $-1 $35 $2 $-1 $36 forward single #
loop $-1 -1 $-1 $-1 $17 $11 #
plane-surface $-1 -1 $-1 0 {Y} 0 0 -1 0 0 0 -1 forward_v I I I I #
coedge $-1 -1 $-1 $29 $37 $31 $38 forward $12 $-1 #
coedge $-1 -1 $-1 $39 $14 $37 $40 reversed $8 $-1 #
coedge $-1 -1 $-1 $14 $39 $15 $28 forward $8 $-1 #
coedge $-1 -1 $-1 $17 $31 $14 $26 reversed $20 $-1 #
edge $-1 -1 $-1 $33 0 $41 {c} $14 $42 forward @7 unknown #
coedge $-1 -1 $-1 $16 $15 $43 $44 reversed $5 $-1 #
edge $-1 -1 $-1 $45 0 $33 {b} $24 $46 forward @7 unknown #
coedge $-1 -1 $-1 $47 $22 $16 $30 reversed $12 $-1 #
edge $-1 -1 $-1 $48 0 $32 {b} $16 $49 forward @7 unknown #
coedge $-1 -1 $-1 $25 $17 $22 $38 reversed $20 $-1 #
vertex $-1 -1 $-1 $30 $50 #
vertex $-1 -1 $-1 $28 $51 #
straight-curve $-1 -1 $-1 {X} {Y} {-Z} {-nz} 0 {nx} I I #
loop $-1 -1 $-1 $-1 $52 $19 #
plane-surface $-1 -1 $-1 0 {-Y} 0 0 -1 0 0 0 -1 forward_v I I I I #
coedge $-1 -1 $-1 $22 $47 $23 $40 forward $12 $-1 #
edge $-1 -1 $-1 $41 0 $32 {a} $22 $53 forward @7 unknown #
coedge $-1 -1 $-1 $24 $23 $54 $55 reversed $8 $-1 #
edge $-1 -1 $-1 $56 0 $41 {b} $37 $57 forward @7 unknown #
vertex $-1 -1 $-1 $40 $58 #
straight-curve $-1 -1 $-1 {-X} {Y} {Z} 0 0 -1 I I #
coedge $-1 -1 $-1 $54 $52 $27 $44 forward $35 $-1 #
edge $-1 -1 $-1 $48 0 $45 {S} $43 $59 forward @7 unknown #
vertex $-1 -1 $-1 $44 $60 #
straight-curve $-1 -1 $-1 {-X} {-Y} {Z} 0 1 0 I I #
coedge $-1 -1 $-1 $37 $29 $52 $61 reversed $12 $-1 #
vertex $-1 -1 $-1 $61 $62 #
straight-curve $-1 -1 $-1 {X} {-Y} {-Z} 0 1 0 I I #
point $-1 -1 $-1 {X} {Y} {-Z} #
point $-1 -1 $-1 {-X} {Y} {Z} #
coedge $-1 -1 $-1 $43 $54 $47 $61 forward $35 $-1 #
straight-curve $-1 -1 $-1 {-X} {Y} {-Z} 1 0 0 I I #
coedge $-1 -1 $-1 $52 $43 $39 $55 forward $35 $-1 #
edge $-1 -1 $-1 $45 0 $56 {c} $54 $63 forward @7 unknown #
vertex $-1 -1 $-1 $61 $64 #
straight-curve $-1 -1 $-1 {-X} {-Y} {-Z} 0 1 0 I I #
point $-1 -1 $-1 {-X} {Y} {-Z} #
straight-curve $-1 -1 $-1 {X} {-Y} {-Z}  {-nz} 0 {nx} I I #
point $-1 -1 $-1 {-X} {-Y} {Z} #
edge $-1 -1 $-1 $56 0 $48 {a} $52 $65 forward @7 unknown #
point $-1 -1 $-1 {X} {-Y} {-Z} #
straight-curve $-1 -1 $-1 {-X} {-Y} {Z} 0 0 -1 I I #
point $-1 -1 $-1 {-X} {-Y} {-Z} #
straight-curve $-1 -1 $-1 {-X} {-Y} {-Z} 1 0 0 I I #
)sat";

using Values = std::vector<std::pair<const char*, double>>;

// Each {name} of the template becomes its value in the 17-digit general form (exponent of three
// digits); values that are not finite become 0, so that no "inf" or "nan" reaches the reader. A
// minus written before a name negates the value, so a negative length gives a number, not "--".
std::string filled(const char* text, const Values& values) {
  std::string out;
  for (const char* at = text; *at;) {
    if (*at != '{') {
      out += *at++;
      continue;
    }
    const char* end = at + 1;
    while (*end && *end != '}')
      ++end;
    const std::string name(at + 1, end);
    const bool negated = !out.empty() && out.back() == '-';
    if (negated) out.pop_back();
    for (const auto& v : values)
      if (name == v.first) out += ACIS::formatDouble17(negated ? -v.second : v.second);
    at = *end ? end + 1 : end;
  }
  return out;
}

}  // namespace

TableRecord* makePlaneRecord(File& document, const KvGePlane& plane) {
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getUnitAxes(origin, u, v);
  KvGeVector3d normal = u.cross(v);
  normal.makeUnit();
  TableRecord* record = makeRecord(document, "plane-surface");
  const double values[3][3] = {
      {origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, {u.x, u.y, u.z}};
  for (size_t f = 0; f < 3; ++f)
    std::copy(values[f], values[f] + 3, record->field(f + 1).numbers);
  return record;
}

void PlanarEdgeMap::add(int32_t first, int32_t second, TableRecord* edge) {
  entries_.insert({first, second, edge});
}

TableRecord* PlanarEdgeMap::find(int32_t a, int32_t b) const {
  for (const Entry& e : entries_)
    if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) return e.edge;
  return nullptr;
}

void File::readFromText(const std::string& text) {
  try {
    readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, 1,
                  nullptr, false);
  } catch (const ABException&) {
    // Whatever the reader made of the text stays, as with any data that do not read whole.
  }
}

void File::buildSphere(double r) { readFromText(filled(kSphere, {{"r", r}})); }

void File::buildBox(double a, double b, double c) {
  const double X = a * 0.5, Y = b * 0.5, Z = c * 0.5;
  readFromText(filled(kBox, {{"X", X}, {"Y", Y}, {"Z", Z}, {"-X", -X}, {"-Y", -Y}, {"-Z", -Z}}));
}

void File::buildFrustum(double h, double rb, double ry, double rt) {
  if (std::fabs(rb - ry) < 1e-6) rb = ry = (rb + ry) / 2;
  if (std::fabs(rb - rt) < 1e-6) rt = rb;
  const double theta = std::atan2(rt - rb, h);
  const Values values = {{"sin", std::sin(theta)},
                         {"cos", std::cos(theta)},
                         {"m", (rb + rt) * 0.5},
                         {"k", ry / rb},
                         {"H", h * 0.5},
                         {"-H", h * -0.5},
                         {"rb", rb},
                         {"rt", rt}};
  readFromText(filled(std::fabs(rt) > 1e-6 ? kFrustum : kCone, values));
}

void File::buildTorus(double R, double s) {
  // Refused, leaving no body where the templates would take any radii: a negative major radius
  // not below the minor one has no height where the tube meets the axis (the root of a negative
  // number), and a negative minor radius is no tube.
  if ((R < 0 && std::fabs(R) >= s) || s < 0) return;
  constexpr double kTolerance = 1e-10;
  const double a = std::fabs(s);
  // Where the tube meets the axis, when it does.
  const double h = std::sqrt(std::max(0.0, s * s - R * R));
  if (R > 0 && R <= a - kTolerance)
    readFromText(filled(kTorusInner, {{"R", R}, {"s", s}, {"h", h}, {"-h", -h}}));
  else if (R <= 0)
    readFromText(filled(kTorusNotPositive, {{"R", R}, {"s", s}, {"h", h}, {"-h", -h}}));
  else if (std::fabs(R - a) < kTolerance)
    readFromText(filled(kTorusTouching, {{"R", R}}));
  else
    readFromText(filled(kTorus, {{"R", R}, {"s", s}}));
}

void File::buildWedge(double a, double b, double c) {
  const double X = a * 0.5, Y = b * 0.5, Z = c * 0.5;
  const double length = std::sqrt(Z * Z + X * X);
  // A slope of no length keeps the zero normal, as a unit vector of a zero vector stays zero.
  const double nx = length > 1e-10 ? Z / length : 0.0, nz = length > 1e-10 ? X / length : 0.0;
  readFromText(filled(kWedge, {{"X", X},
                               {"Y", Y},
                               {"Z", Z},
                               {"-X", -X},
                               {"-Y", -Y},
                               {"-Z", -Z},
                               {"nx", nx},
                               {"nz", nz},
                               {"-nx", -nx},
                               {"-nz", -nz},
                               {"S", 2 * length},
                               {"a", a},
                               {"b", b},
                               {"c", c}}));
}

TableRecord* File::buildPlanarFace(const std::vector<int32_t>& indices,
                                   const std::vector<TableRecord*>& vertices,
                                   PlanarEdgeMap& edgeMap) {
  const size_t count = indices.size();
  auto vertexAt = [&vertices](int32_t i) {
    if (i < 0 || size_t(i) >= vertices.size()) throw KvError(eInvalidIndex);
    return vertices[size_t(i)];
  };
  KvGeVector3d sum(0, 0, 0);
  std::vector<KvGeVector3d> steps;
  std::vector<TableRecord*> coedges;
  for (size_t i = 0; i < count; ++i) {
    const int32_t a = indices[i], b = indices[(i + 1) % count];
    const KvGePoint3d p = vertexPosition(vertexAt(a));
    sum += p.asVector();
    if (i > 0) steps.push_back(p - vertexPosition(vertexAt(indices[i - 1])));
    TableRecord* coedge = nullptr;
    if (TableRecord* edge = edgeMap.find(a, b)) {
      auto* first = dynamic_cast<TableRecord*>(edge->link(field::kEdgeCoedge));
      const bool firstReversed = first && first->field(field::kCoedgeSense).logical;
      coedge = makeCoedge(*this, edge, !firstReversed);
    } else {
      // The direction keeps its length: parameters 0 to 1 run the whole edge.
      const KvGePoint3d q = vertexPosition(vertexAt(b));
      TableRecord* curve = makeRecord(*this, "straight-curve");
      const double root[3] = {p.x, p.y, p.z}, direction[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
      std::copy(root, root + 3, curve->field(1).numbers);
      std::copy(direction, direction + 3, curve->field(2).numbers);
      edge = makeEdge(*this, curve, vertexAt(a), vertexAt(b), false);
      coedge = makeCoedge(*this, edge, false);
      edgeMap.add(a, b, edge);
    }
    coedges.push_back(coedge);
  }
  const KvGePoint3d centroid = KvGePoint3d::kOrigin + sum * (1.0 / double(count));
  size_t j = 1;
  while (j < steps.size() && steps[j].length() <= 1e-6)
    ++j;
  const KvGeVector3d normal = j < steps.size() ? steps[0].cross(steps[j]) : KvGeVector3d(0, 0, 1);
  TableRecord* plane = makePlaneRecord(*this, KvGePlane(centroid, normal));
  TableRecord* face = makeFace(*this, makeLoop(*this, coedges), plane);
  setFaceDoubleSided(*face, false);
  return face;
}

KvResult File::buildPyramid(double h, int32_t n, double r, double rt) {
  if (!(h > 1e-6 && n >= 3 && n <= 32 && r > 1e-6 && rt >= 0)) return eOutOfRange;
  // Of the version the other primitives' templates carry.
  version = 700;
  const bool top = std::fabs(rt) > 1e-10;
  const double step = 2 * M_PI / n;
  double angle = n % 2 ? M_PI : M_PI + step / 2;
  TableRecord* body = makeRecord(*this, "body");
  std::vector<TableRecord*> vertices;
  vertices.reserve(top ? size_t(2 * n) : size_t(n + 1));
  for (int32_t i = 0; i < n; ++i, angle += step) {
    vertices.push_back(
        makeVertexAt(*this, KvGePoint3d(r * std::cos(angle), r * std::sin(angle), -h / 2)));
    if (top)
      vertices.push_back(
          makeVertexAt(*this, KvGePoint3d(rt * std::cos(angle), rt * std::sin(angle), h / 2)));
  }
  if (!top) vertices.push_back(makeVertexAt(*this, KvGePoint3d(0, 0, h / 2)));

  PlanarEdgeMap edgeMap;
  std::vector<TableRecord*> faces;
  std::vector<int32_t> cycle;
  for (int32_t i = n - 1; i >= 0; --i)
    cycle.push_back(top ? 2 * i : i);
  faces.push_back(buildPlanarFace(cycle, vertices, edgeMap));
  for (int32_t j = 0; j < n; ++j) {
    const bool last = j == n - 1;
    if (top)
      cycle = {2 * j + 1, 2 * j, last ? 0 : 2 * j + 2, last ? 1 : 2 * j + 3};
    else
      cycle = {j, last ? 0 : j + 1, n};
    faces.push_back(buildPlanarFace(cycle, vertices, edgeMap));
  }
  if (top) {
    cycle.clear();
    for (int32_t i = 0; i < n; ++i)
      cycle.push_back(2 * i + 1);
    faces.push_back(buildPlanarFace(cycle, vertices, edgeMap));
  }

  TableRecord* shell = makeRecord(*this, "shell");
  shell->field(field::kShellFace).ref.set(faces.front());
  setFaceShell(*faces.front(), shell);
  for (size_t f = 1; f < faces.size(); ++f)
    linkNextFace(*faces[f - 1], *faces[f]);
  TableRecord* lump = makeRecord(*this, "lump");
  lump->field(field::kLumpShell).ref.set(shell);
  lump->field(field::kLumpBody).ref.set(body);
  shell->field(field::kShellLump).ref.set(lump);
  body->field(field::kBodyLump).ref.set(lump);
  renumber();
  rebuildSubentityLists();
  return eOk;
}

}  // namespace ACIS
