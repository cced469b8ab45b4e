/* Two small plug-ins that exercise the host layer: hostprobe (messages,
 * attributes, outlets, registry, clocks, deferred calls, files) and
 * hostprobe~ (signal). */
#ifndef HOSTPROBE_H
#define HOSTPROBE_H

#ifdef __cplusplus
extern "C" {
#endif

void hostprobe_setup(void);
void hostprobe_tilde_setup(void);

#ifdef __cplusplus
}
#endif

#endif
