/* The signal panner ORBEL~: one audio input panned to one output signal per
 * output channel, gliding to new gains over `ramp` samples. */
#ifndef ORBEL_PANNER_TILDE_H
#define ORBEL_PANNER_TILDE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the class; the plug-in's main calls it once at load. */
void orbel_panner_tilde_setup(void);

#ifdef __cplusplus
}
#endif

#endif
