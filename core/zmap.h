/* The panner object layer (`zmap_*`): the record of a panner and every
 * handler the two panners share.
 *
 * The record is the control panner's unless ORBEL_SIGNAL is defined, which
 * gives it the signal object header, drops the gains outlet and adds
 * `report`; every handler here is written once for both. A few functions
 * are each plug-in's own and declared at the end. */
#ifndef ORBEL_CORE_ZMAP_H
#define ORBEL_CORE_ZMAP_H

#include "orbel.h"
#include "orbel_jsonlimits.h"
#include "orbel_symbols.h"

struct cJSON;

/* The values of a recording: x0, y0, then dt, x, y for every later point;
 * always a whole number of points. */
typedef struct _zmap_record {
    double *values; /* host memory */
    long count;
    long capacity;
} t_zmap_record;

typedef struct _zmap {
#ifdef ORBEL_SIGNAL
    t_pxobject ob;
#else
    t_object ob;
#endif
    void *infoOutlet; /* reports, coordinates, trajectory position */
#ifndef ORBEL_SIGNAL
    void *gainsOutlet;
#endif
    t_symbol *name;
    void *registered;
    _orbel engine;
    t_filehandle fh; /* while a file is read */
    cJSON *mapJson[2]; /* the last map A and map B read or written */
    int32_t gainsmode; /* 0 linear, 1 deciBel */
#ifdef ORBEL_SIGNAL
    int32_t report; /* the gains also leave the info outlet */
#endif
    cJSON *trajJson;
    t_clock *clock; /* runs the trajectory player */
    int32_t recording;
    int32_t recordFirst; /* 1 until the first point of a recording is stored */
    double recordTime;   /* host ms of the last stored point */
    t_zmap_record record;
    int64_t record_grain; /* ms */
} t_zmap;

/* ---------------- creation and release ---------------- */

/* The panner's name from the creation arguments, or NULL after telling the
 * console why there is none or why it is taken (by either panner class). */
t_symbol *zmap_takename(long ac, t_atom *av);
/* Registers the new object under its name and sets the record's own fields. */
void zmap_begin(t_zmap *x, t_symbol *name);
/* Everything release does after the plug-in's own part. */
void zmap_release(t_zmap *x);

/* Class set-up shared by both panners, each group in table order. */
void zmap_add_messages(t_class *c);
/* One attribute at a byte offset of the record, of `size` values, with its
 * setter (or none). */
void zmap_add_attribute(t_class *c, const char *name, const char *type, long offset,
                        t_err (*setter)(t_zmap *, void *, long, t_atom *), long size = 1);
void zmap_add_accessors(t_class *c);
void zmap_add_engine_attributes(t_class *c);
/* The trajectory messages, then the trajectory attributes. */
void zmap_add_trajectory(t_class *c);

/* ---------------- coords and reports ---------------- */

void zmap_coords(t_zmap *x, double px, double py);
void zmap_report_coords(t_zmap *x);
void zmap_anything(t_zmap *x, t_symbol *s, long ac, t_atom *av);
/* Fills the engine's gain atoms, one per channel up to the highest output
 * channel, linear or in deciBels by `gainsmode`; their count. */
long zmap_gain_atoms(t_zmap *x);
/* Both maps' gains at the current point, the crossfade, then
 * zmap_gains_changed. */
void zmap_recompute(t_zmap *x);
/* After the gains changed: the report, and in the signal panner the glide
 * to the new gains. */
void zmap_gains_changed(t_zmap *x);

/* The map editor's direct calls; each changes nothing. */
void *zmap_get_map(t_zmap *x, t_atom_long which);
void *zmap_get_traj(t_zmap *x);
void *zmap_get_traj_size(t_zmap *x);
void *zmap_get_xy(t_zmap *x);

/* ---------------- editing ---------------- */
/* Each message names its map by an integer (0 map A, any other map B),
 * refuses with one console error and no change, or changes the map, reports
 * the gains and notifies "redraw". */

void zmap_create_node(t_zmap *x, t_symbol *s, long ac, t_atom *av);
void zmap_delete_node(t_zmap *x, t_atom_long map, t_atom_long id);
void zmap_type_node(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long type);
void zmap_channel_node(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long channel);
void zmap_position_node(t_zmap *x, t_atom_long map, t_atom_long id, double px, double py);
void zmap_trim_node(t_zmap *x, t_atom_long map, t_atom_long id, double trim);
void zmap_create_triset(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long first, t_atom_long second,
                        t_atom_long third);
void zmap_delete_triset(t_zmap *x, t_atom_long map, t_atom_long id);
void zmap_create_link(t_zmap *x, t_symbol *s, long ac, t_atom *av);
void zmap_delete_link(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long target);
void zmap_weight_link(t_zmap *x, t_atom_long map, t_atom_long id, t_atom_long target, double weight);
/* Replaces the map with an empty one and notifies "mapA" or "mapB" with it. */
void zmap_clear_map(t_zmap *x, t_atom_long map);

/* ---------------- JSON map file ---------------- */

/* Adds "nodes" and "sets" to an empty object; the caller owns the tree.
 * Numbers are written so that they read back as the same doubles. False
 * when memory ran out: the tree is then incomplete and must not be printed. */
bool zmap_zmap_to_json(cJSON *root, const ZoneMap *map);
/* Fills an empty map from a parsed tree, skipping whatever it cannot use;
 * a root without both "nodes" and "sets" objects leaves the map empty.
 * False when memory ran out: the map is then incomplete. */
bool zmap_json_to_zmap(ZoneMap *map, const cJSON *root);

/* True when the tree is an object holding a "nodes" object and a "sets"
 * object: only such a tree is a map. */
bool zmap_json_is_map(const cJSON *root);

/* Building trees that are whole or reported incomplete: each adds the item
 * (under a name that outlives the tree, such as a literal) or frees it, and
 * is false when the item is missing or could not be added. */
bool zmap_json_add(cJSON *object, const char *name, cJSON *item);
bool zmap_json_append(cJSON *array, cJSON *item);

/* ---------------- files and dumps ---------------- */
/* Reads and writes run later, on the main thread; a write takes the data as
 * it stands when the message arrives. Each ends in one report on the info
 * outlet ("mapA" "read" 1, "trajectory" "write" name 0 and so on), except
 * after a cancelled dialog, which reports nothing. A failed read changes
 * nothing; a failed write leaves an existing file as it was. A dump spells
 * the map or trajectory out as path-named messages closed by "done". */

void zmap_read_mapA(t_zmap *x, t_symbol *name);
void zmap_read_mapB(t_zmap *x, t_symbol *name);
void zmap_trajectory_read_traj(t_zmap *x, t_symbol *name);
void zmap_write_mapA(t_zmap *x, t_symbol *name);
void zmap_write_mapB(t_zmap *x, t_symbol *name);
void zmap_trajectory_write_traj(t_zmap *x, t_symbol *name);
void zmap_dump_mapA(t_zmap *x);
void zmap_dump_mapB(t_zmap *x);
void zmap_trajectory_dump(t_zmap *x);

/* The deferred halves; name is the message's file name, empty for a dialog. */
void zmap_do_read_mapA(t_zmap *x, t_symbol *name, short ac, t_atom *av);
void zmap_do_read_mapB(t_zmap *x, t_symbol *name, short ac, t_atom *av);
void zmap_trajectory_do_read_traj(t_zmap *x, t_symbol *name, short ac, t_atom *av);
void zmap_do_write_mapA(t_zmap *x, t_symbol *name, short ac, t_atom *av);
void zmap_do_write_mapB(t_zmap *x, t_symbol *name, short ac, t_atom *av);
void zmap_trajectory_do_write_traj(t_zmap *x, t_symbol *name, short ac, t_atom *av);

/* which: 0 map A, 1 map B, 2 the trajectory. With notify the subscribers
 * first hear of what now stands ("mapA", "mapB", or "traj" and "trajSize"). */
void zmap_read_report(t_zmap *x, long success, bool notify, int which);

/* ---------------- JSON trajectory file ---------------- */
/* One object with "trajectory": an array of {"x", "y", "duration"}, where
 * an entry's duration is that of the segment starting at it (0 for the last
 * point). Points are written as set, before scale, rotation and offset. */

/* Replaces `trajJson` with a tree of the trajectory as set; no tree when
 * memory runs out. */
void zmap_trajectory_traj_to_json(t_zmap *x);
/* Applies the tree in `trajJson` through set_trajectory, freeing the tree
 * once its points are taken so that it and the new trajectory are never in
 * memory together. False, with the trajectory and playback untouched, when
 * it holds no "trajectory" array with at least one point object, or when
 * memory runs out. */
bool zmap_trajectory_json_to_traj(t_zmap *x);

/* ---------------- trajectory player ---------------- */
/* The clock walks the trajectory in steps of `grain` ms and moves the point
 * through zmap_coords, so every step reports gains like an incoming point. */

/* x0 y0 d1 x1 y1 d2 x2 y2 ...: stops playback and sets the points; three
 * atoms or fewer give the single point (0, 0). Missing atoms read as 0. */
void zmap_trajectory_set(t_zmap *x, t_symbol *s, long ac, t_atom *av);
/* n cleared points in host memory for zmap_trajectory_adopt; NULL, after
 * the console error, when memory runs out. */
TrajectoryPoint *zmap_trajectory_new(t_zmap *x, int64_t n);
/* set_trajectory's work on points already made, each with its x, y and the
 * duration of the segment that ends at it: they become `rawTraj` (a single
 * point becomes (0, 0), a negative duration 0 ms), playback stops and the
 * path is rebuilt and notified. Takes raw over; false, raw freed and the
 * trajectory and playback as they were, when memory runs out. */
bool zmap_trajectory_adopt(t_zmap *x, TrajectoryPoint *raw, int64_t n);
void zmap_trajectory_record(t_zmap *x, t_atom_long on);
void zmap_trajectory_clear(t_zmap *x);
void zmap_trajectory_position(t_zmap *x, double percent);
void zmap_trajectory_bang(t_zmap *x);
void zmap_trajectory_start(t_zmap *x);
void zmap_trajectory_stop(t_zmap *x);
/* One step of playback; re-arms the clock unless playback ends. */
void zmap_trajectory_task(t_zmap *x);
/* Scale, rotation and offset from `rawTraj` into `traj`; `totalSteps`. */
int64_t zmap_trajectory_transform(t_zmap *x);
/* "traj" with the transformed points, then "trajSize" with their count. */
void zmap_trajectory_notify(t_zmap *x);

t_err zmap_repetitions_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_rate_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_grain_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_offset_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_scale_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_rotate_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_record_grain_set(t_zmap *x, void *attr, long ac, t_atom *av);

/* ---------------- engine attributes ---------------- */

/* Stores `stored` when `compared` differs from the field; whether it did. */
template <class T, class C> bool zmap_store(T *field, C compared, T stored)
{
    if (compared == *field)
        return false;
    *field = stored;
    return true;
}

t_err zmap_pan_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_divergence_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_gainsmode_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_virtualnodetype_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_derivednodetype_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_barycentricpower_set(t_zmap *x, void *attr, long ac, t_atom *av);
t_err zmap_silentnodeweight_set(t_zmap *x, void *attr, long ac, t_atom *av);

/* ---------------- each plug-in's own ---------------- */

/* Sends the current gains where this panner sends them. */
void zmap_gains_report(t_zmap *x);
void zmap_assist(t_zmap *x, void *box, long kind, long index, char *text);
#ifdef ORBEL_SIGNAL
/* The signal panner's panmode crossfades at once. */
t_err zmap_panmode_set(t_zmap *x, void *attr, long ac, t_atom *av);
/* The signal panner's audio routine: the input times each output's ramp. */
void zmap_perform64(t_zmap *x, t_object *chain, double **ins, long numins, double **outs, long numouts, long frames,
                    long flags, void *user);
#endif

#endif
