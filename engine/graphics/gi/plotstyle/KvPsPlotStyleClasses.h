// The pseudo-constructor of the plot generator built in this library.
#ifndef KV_PS_PLOT_STYLE_CLASSES_H
#define KV_PS_PLOT_STYLE_CLASSES_H

// Gives KvGiPlotGenerator's class object, which the graphics interface module registers without
// one, the constructor of the plot generator node; passed over while the class is not registered.
void kvgiInstallPlotStyleClasses();

#endif  // KV_PS_PLOT_STYLE_CLASSES_H
