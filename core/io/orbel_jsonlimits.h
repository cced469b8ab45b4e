/* The size of the JSON map and trajectory files: the panners read none
 * larger, so the bridge, which writes such files for them, keeps its
 * exports within it too.
 *
 * Needs nothing of the panners or the host: the bridge includes it as it
 * is. */
#ifndef ORBEL_IO_JSONLIMITS_H
#define ORBEL_IO_JSONLIMITS_H

/* The largest file a panner's read takes whole; a larger one is refused.
 * Within it the parsed tree of a file of the worst shape (a long run of
 * numbers or empty objects) stays well below 1 GiB. */
#define ZMAP_MAX_FILE_BYTES (16L * 1024 * 1024)

#endif
