// What the steps of one shaded render that sample by the chord deviation ask of the render: the
// deviation, in model units, at which the body is drawn into a draw (null for none). The render
// works it out on first use.
#ifndef WR_DEVIATION_SOURCE_H
#define WR_DEVIATION_SOURCE_H

class KvGiCommonDraw;

class wrDeviationSource {
 public:
  virtual double currentDeviation(const KvGiCommonDraw* draw) = 0;

 protected:
  ~wrDeviationSource() = default;
};

#endif  // WR_DEVIATION_SOURCE_H
