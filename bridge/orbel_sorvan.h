/* ORBEL.sorvan, the project import bridge: lists the panning maps and
 * trajectories of a platform project file, loads one, and writes it as the
 * JSON map or trajectory file that ORBEL and ORBEL~ read. */
#ifndef ORBEL_BRIDGE_ORBEL_SORVAN_H
#define ORBEL_BRIDGE_ORBEL_SORVAN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the class; the plug-in's main calls it once at load. */
void orbel_sorvan_setup(void);

#ifdef __cplusplus
}
#endif

#endif
