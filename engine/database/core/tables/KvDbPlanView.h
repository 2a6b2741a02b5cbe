// The plan view of a UCS, which viewports that follow the UCS are turned to when it changes.
#ifndef KV_DB_PLAN_VIEW_H
#define KV_DB_PLAN_VIEW_H

class KvGeVector3d;

// The view twist that shows the UCS x axis along the screen's x axis when looking down the
// normal: the angle from the x axis to the arbitrary-axis x direction of the normal
// (KvGeVector3d::anyPerpendicular), counter-clockwise about the normal, in [0, 2pi).
double kvdbPlanViewTwist(const KvGeVector3d& xAxis, const KvGeVector3d& normal);

#endif  // KV_DB_PLAN_VIEW_H
