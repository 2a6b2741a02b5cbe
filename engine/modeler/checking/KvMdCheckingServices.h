#ifndef KV_MD_CHECKING_SERVICES_H
#define KV_MD_CHECKING_SERVICES_H

// Installs what the topology reaches of this library through its hooks: the assembly of a
// face's coedge period shifts, the classification of points against bodies and complexes, the
// bodies' validation and the factory's repair pass (the body processor restoring the coedges'
// missing parameter curves). Idempotent and safe from any thread; whoever makes bodies
// above this library calls it first (the "ModelerGeometry" module at its load, the B-rep builder).
void kvmdInstallCheckingServices();

#endif  // KV_MD_CHECKING_SERVICES_H
