/* The control panner ORBEL: a point in, one gain per output channel out. */
#ifndef ORBEL_PANNER_H
#define ORBEL_PANNER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the class; the plug-in's main calls it once at load. */
void orbel_panner_setup(void);

#ifdef __cplusplus
}
#endif

#endif
