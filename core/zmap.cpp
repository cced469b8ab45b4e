/* The object layer both panners share: creation and release, the panning
 * point and its reports, the map editor's direct calls and the engine
 * attributes. */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cJSON.h"
#include "zmap.h"

/* ---------------- creation and release ---------------- */

t_symbol *zmap_takename(long ac, t_atom *av)
{
    // attr_args_offset takes a short, so the count is clamped to 32767. It returns how many atoms
    // come before the first attribute argument, so fewer than one means no plain name precedes the
    // attributes.
    short count = (short)std::min(ac, 32767L);
    if (attr_args_offset(count, av) < 1 || atom_gettype(av) != A_SYM) {
        object_error(NULL, "Requires name as 1st argument.");
        return NULL;
    }
    t_symbol *name = atom_getsym(av);
    long taken = 0;
    t_symbol **names = NULL;
    // zmap_begin registers each panner in a namespace named after itself. Any object already
    // registered in that namespace marks the name as taken; only the count matters, so the name
    // array is freed at once.
    object_register_getnames(name, &taken, &names);
    sysmem_freeptr(names);
    if (taken > 0) {
        object_error(NULL, "Instance of [ORBEL/ORBEL~] with the arg name: %s already exists.", name->s_name);
        return NULL;
    }
    return name;
}

// Every pointer starts as NULL and the record starts empty, so zmap_release can free each one
// unconditionally: cJSON_Delete ignores NULL.
void zmap_begin(t_zmap *x, t_symbol *name)
{
    x->name = name;
    x->registered = object_register(name, name, x);
    x->fh = NULL;
    x->mapJson[0] = x->mapJson[1] = NULL;
    x->gainsmode = 0;
    x->trajJson = NULL;
    // When the clock fires, it runs one playback step through zmap_trajectory_task.
    x->clock = clock_new(x, (method)zmap_trajectory_task);
    x->recording = 0;
    x->recordFirst = 0;
    x->record.values = NULL;
    x->record.count = x->record.capacity = 0;
    // The default of 100 ms is the time a point must wait before a move of 10 is recorded; see
    // zmap_record_point.
    x->record_grain = 100;
}

void zmap_release(t_zmap *x)
{
    // The clock is freed first, so its task cannot fire against the trees and engine freed below.
    if (x->clock)
        object_free(x->clock);
    if (x->registered)
        object_unregister(x->registered);
    cJSON_Delete(x->mapJson[0]);
    cJSON_Delete(x->mapJson[1]);
    cJSON_Delete(x->trajJson);
    x->mapJson[0] = x->mapJson[1] = x->trajJson = NULL;
    sysmem_freeptr(x->record.values);
    x->record.values = NULL;
    orbel_cleanup(&x->engine);
}

void zmap_add_messages(t_class *c)
{
    // Each map has its own selector, and the handler fixes which map it acts on. The editing
    // selectors below instead take the map as their first argument.
    class_addmethod(c, (method)zmap_read_mapA, "read_mapA", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_read_mapB, "read_mapB", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_write_mapA, "write_mapA", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_write_mapB, "write_mapB", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_dump_mapA, "dump_mapA", 0);
    class_addmethod(c, (method)zmap_dump_mapB, "dump_mapB", 0);
    class_addmethod(c, (method)zmap_coords, "coords", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, (method)zmap_report_coords, "get_coords", 0);
    class_addmethod(c, (method)zmap_anything, "anything", A_GIMME, 0);
    class_addmethod(c, (method)zmap_create_node, "node_create", A_GIMME, 0);
    class_addmethod(c, (method)zmap_delete_node, "node_delete", A_LONG, A_LONG, 0);
    class_addmethod(c, (method)zmap_type_node, "node_type", A_LONG, A_LONG, A_LONG, 0);
    class_addmethod(c, (method)zmap_channel_node, "node_channel", A_LONG, A_LONG, A_LONG, 0);
    class_addmethod(c, (method)zmap_position_node, "node_position", A_LONG, A_LONG, A_FLOAT, A_FLOAT, 0);
    // node_attenuation and node_trim both reach zmap_trim_node, so both names set the same field.
    class_addmethod(c, (method)zmap_trim_node, "node_attenuation", A_LONG, A_LONG, A_FLOAT, 0);
    class_addmethod(c, (method)zmap_trim_node, "node_trim", A_LONG, A_LONG, A_FLOAT, 0);
    class_addmethod(c, (method)zmap_create_triset, "triset_create", A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, 0);
    class_addmethod(c, (method)zmap_delete_triset, "triset_delete", A_LONG, A_LONG, 0);
    class_addmethod(c, (method)zmap_create_link, "link_create", A_GIMME, 0);
    class_addmethod(c, (method)zmap_delete_link, "link_delete", A_LONG, A_LONG, A_LONG, 0);
    class_addmethod(c, (method)zmap_weight_link, "link_weight", A_LONG, A_LONG, A_LONG, A_FLOAT, 0);
    class_addmethod(c, (method)zmap_clear_map, "clear_map", A_LONG, 0);
}

void zmap_add_accessors(t_class *c)
{
    class_addmethod(c, (method)stdinletinfo, "inletinfo", A_CANT, 0);
    class_addmethod(c, (method)zmap_assist, "assist", A_CANT, 0);
    class_addmethod(c, (method)zmap_get_map, "get_map", A_CANT, 0);
    class_addmethod(c, (method)zmap_get_traj, "get_traj", A_CANT, 0);
    class_addmethod(c, (method)zmap_get_traj_size, "get_traj_size", A_CANT, 0);
    class_addmethod(c, (method)zmap_get_xy, "get_xy", A_CANT, 0);
}

// With a setter, the attribute's "set" method is replaced, so the setter itself must store the
// value. Every setter here does so through zmap_store. Without a setter, the value lands directly
// at the offset.
void zmap_add_attribute(t_class *c, const char *name, const char *type, long offset,
                        t_err (*setter)(t_zmap *, void *, long, t_atom *), long size)
{
    // A size above 1 makes a fixed array attribute: offset and scale use 2 values of float64.
    class_addattr(c, size > 1 ? attr_offset_array_new(name, gensym(type), size, 0, NULL, NULL, 0, offset)
                              : attr_offset_new(name, gensym(type), 0, NULL, NULL, offset));
    if (setter)
        object_method_imp(class_attr_get(c, gensym(name)), gensym("setmethod"), gensym("set"), (void *)setter);
}

namespace {

void zmap_add_enum(t_class *c, const char *name, const char *values)
{
    // In enumindex style, the attribute stores the index of one space-separated name. For example,
    // "linear deciBel" gives 0 for linear and 1 for deciBel.
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "enumindex");
    class_attr_addattr_parse(c, name, "enumvals", gensym("symbol"), 0, values);
}

} // namespace

void zmap_add_engine_attributes(t_class *c)
{
    zmap_add_attribute(c, "pan", "float64", calcoffset(t_zmap, engine.pan), zmap_pan_set);
    // The filter clamps pan to -1..1 before zmap_pan_set runs. The setter clips again, which also
    // turns NaN into -1.
    attr_addfilter_clip(class_attr_get(c, gensym("pan")), -1, 1, 1, 1);
    zmap_add_attribute(c, "divergence", "float64", calcoffset(t_zmap, engine.divergence), zmap_divergence_set);
    attr_addfilter_clip(class_attr_get(c, gensym("divergence")), 0, 1, 1, 1);
    zmap_add_attribute(c, "gainsmode", "char", calcoffset(t_zmap, gainsmode), zmap_gainsmode_set);
    zmap_add_enum(c, "gainsmode", "linear deciBel");
    /* The control panner's panmode waits for the next crossfade; the signal
     * panner's crossfades at once. */
#ifdef ORBEL_SIGNAL
    zmap_add_attribute(c, "panmode", "char", calcoffset(t_zmap, engine.panmode), zmap_panmode_set);
#else
    // With no setter, the control panner stores panmode directly, with no recompute.
    zmap_add_attribute(c, "panmode", "char", calcoffset(t_zmap, engine.panmode), NULL);
#endif
    // The clip range 0..2 matches the three panmode names.
    attr_addfilter_clip(class_attr_get(c, gensym("panmode")), 0, 2, 1, 1);
    zmap_add_enum(c, "panmode", "linear cosine squareroot");
    zmap_add_attribute(c, "virtualnodetype", "char", calcoffset(t_zmap, engine.virtualnodetype),
                       zmap_virtualnodetype_set);
    zmap_add_enum(c, "virtualnodetype", "power-preserving linear");
    zmap_add_attribute(c, "derivednodetype", "char", calcoffset(t_zmap, engine.derivednodetype),
                       zmap_derivednodetype_set);
    zmap_add_enum(c, "derivednodetype", "power-preserving linear");
    zmap_add_attribute(c, "barycentricpower", "float64", calcoffset(t_zmap, engine.barycentricpower),
                       zmap_barycentricpower_set);
    zmap_add_attribute(c, "silentnodeweight", "float64", calcoffset(t_zmap, engine.silentnodeweight),
                       zmap_silentnodeweight_set);
}

void zmap_add_trajectory(t_class *c)
{
    class_addmethod(c, (method)zmap_trajectory_read_traj, "read_trajectory", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_trajectory_set, "set_trajectory", A_GIMME, 0);
    class_addmethod(c, (method)zmap_trajectory_record, "record_trajectory", A_LONG, 0);
    class_addmethod(c, (method)zmap_trajectory_clear, "clear_trajectory", 0);
    class_addmethod(c, (method)zmap_trajectory_write_traj, "write_trajectory", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_trajectory_dump, "dump_trajectory", 0);
    class_addmethod(c, (method)zmap_trajectory_position, "position", A_FLOAT, 0);
    class_addmethod(c, (method)zmap_trajectory_bang, "bang", 0);
    class_addmethod(c, (method)zmap_trajectory_start, "start", 0);
    class_addmethod(c, (method)zmap_trajectory_stop, "stop", 0);
    zmap_add_attribute(c, "repetitions", "float64", calcoffset(t_zmap, engine.repetitions), zmap_repetitions_set);
    zmap_add_attribute(c, "rate", "float64", calcoffset(t_zmap, engine.rate), zmap_rate_set);
    zmap_add_attribute(c, "grain", "long", calcoffset(t_zmap, engine.grain), zmap_grain_set);
    zmap_add_attribute(c, "offset", "float64", calcoffset(t_zmap, engine.offset), zmap_offset_set, 2);
    zmap_add_attribute(c, "scale", "float64", calcoffset(t_zmap, engine.scale), zmap_scale_set, 2);
    zmap_add_attribute(c, "rotate", "float64", calcoffset(t_zmap, engine.rotate), zmap_rotate_set);
    zmap_add_attribute(c, "record_grain", "long", calcoffset(t_zmap, record_grain), zmap_record_grain_set);
}

/* ---------------- coords and reports ---------------- */

namespace {

/* Appends n values, all of them or none, so the record stays a whole
 * number of points. */
bool zmap_record_append(t_zmap *x, const double *values, long n)
{
    // The buffer grows to the larger of double the capacity and the size needed. For example, from
    // empty: 2 values give capacity 2; adding 3 gives max(4, 5) = 5; another 3 gives max(10, 8) =
    // 10. When memory runs out, false is returned before count changes.
    t_zmap_record *r = &x->record;
    if (r->count + n > r->capacity) {
        long capacity = std::max(2 * r->capacity, r->count + n);
        void *grown = r->values ? sysmem_resizeptr(r->values, (t_ptr_size)capacity * sizeof(double))
                                : sysmem_newptr((t_ptr_size)capacity * sizeof(double));
        if (!grown)
            return false;
        r->values = static_cast<double *>(grown);
        r->capacity = capacity;
    }
    std::copy(values, values + n, r->values + r->count);
    r->count += n;
    return true;
}

/* Stores a point of a recording: the first at once, later ones only when
 * they moved far enough, or far enough after long enough. */
void zmap_record_point(t_zmap *x, double px, double py)
{
    // systimer_gettime gives milliseconds, the unit of record_grain and recordTime.
    double t = systimer_gettime();
    if (x->recordFirst || x->record.count < 2) {
        const double point[2] = {px, py};
        // recordTime and recordFirst change only once the point is stored. A failed first point is
        // therefore tried again with the next coordinates.
        if (zmap_record_append(x, point, 2)) {
            x->recordTime = t;
            x->recordFirst = 0;
        }
        return;
    }
    double dt = t - x->recordTime;
    // The last two values are always the last stored x and y, both after x0 y0 and after dt x y.
    const double *last = x->record.values + x->record.count - 2;
    double d = std::sqrt((px - last[0]) * (px - last[0]) + (py - last[1]) * (py - last[1]));
    // With record_grain 100: a move of 10 after 100 ms is stored, a jump of 100 is stored at once,
    // and a move of 50 after 40 ms is dropped. The dt stored is the time since the last stored
    // point, not the last point received.
    if ((dt >= (double)x->record_grain && d >= 10) || d >= 100) {
        const double step[3] = {dt, px, py};
        if (zmap_record_append(x, step, 3))
            x->recordTime = t;
    }
}

} // namespace

void zmap_coords(t_zmap *x, double px, double py)
{
    // The point goes into the engine first, because orbel_getGains takes no coordinates and works
    // from the engine's state.
    x->engine.xy[0] = px;
    x->engine.xy[1] = py;
    zmap_recompute(x);
    if (x->recording)
        zmap_record_point(x, px, py);
    // Subscribers receive the engine's own two-double array.
    object_notify(x, _s_xy, x->engine.xy);
}

void zmap_recompute(t_zmap *x)
{
    // Map A is computed and then map B; panMaps needs both before it crossfades them by pan.
    orbel_getGains(&x->engine, 0);
    orbel_getGains(&x->engine, 1);
    orbel_panMaps(&x->engine);
    zmap_gains_changed(x);
}

void zmap_gains_changed(t_zmap *x)
{
    zmap_gains_report(x);
#ifdef ORBEL_SIGNAL
    orbel_interpolateGains(&x->engine);
#endif
}

void zmap_report_coords(t_zmap *x)
{
    t_atom out[3];
    atom_setsym(out, _s_coords);
    atom_setfloat(out + 1, x->engine.xy[0]);
    atom_setfloat(out + 2, x->engine.xy[1]);
    outlet_list(x->infoOutlet, NULL, 3, out);
}

void zmap_anything(t_zmap *x, t_symbol *s, long ac, t_atom *av)
{
    (void)x;
    (void)s;
    (void)ac;
    (void)av;
}

long zmap_gain_atoms(t_zmap *x)
{
    const _orbel *e = &x->engine;
    t_atom *atoms = e->gainAtoms;
    const long n = e->numListOutputs;
    const int32_t count = e->numOutputs;
    const int32_t *outputs = e->outputs;
    const double *gains = e->gains;
    const bool deciBels = x->gainsmode != 0;
    // With no channels, nothing is written and 0 or less is returned.
    if (n < 1)
        return n;

    /* Every atom starts as a copy of one silent float atom; then each
     * output gets its value (in decibels only where it has a gain: 0 and
     * below report as silence). */
    atom_setfloat(atoms, deciBels ? -90 : 0);
    // The first atom is set as a float, so every copy is a float atom. This lets the loop write
    // w_float without setting the type again.
    const t_atom silence = atoms[0];
    std::fill(atoms + 1, atoms + n, silence);
    for (int32_t j = 0; j < count; j++) {
        const long k = outputs[j];
        // Outputs whose channel lies outside the atoms are skipped. If two outputs share a
        // channel, the later one's value wins.
        if (k < 0 || k >= n)
            continue;
        double value = gains[j];
        if (deciBels) {
            // Gains of 0 or below, and NaN (because !(NaN > 0) is true), keep the -90 silence.
            if (!(value > 0))
                continue;
            // For example, gain 0.5 gives 20·log10(0.5) ≈ -6.02 dB, and gain 10 gives 20 dB.
            // Anything above 10, including infinity, is capped at 20.
            value = 20 * std::log10(value);
            if (std::isnan(value) || value < -90)
                value = -90;
            else if (value > 20)
                value = 20;
        }
        atoms[k].a_w.w_float = value;
    }
    return n;
}

void *zmap_get_map(t_zmap *x, t_atom_long which)
{
    // Any nonzero value selects map B.
    return orbel_map(&x->engine, which != 0);
}

void *zmap_get_traj(t_zmap *x)
{
    return x->engine.traj;
}

void *zmap_get_traj_size(t_zmap *x)
{
    // The direct call can only return a pointer, so the size travels as a pointer-sized integer.
    return (void *)(intptr_t)x->engine.trajSize;
}

void *zmap_get_xy(t_zmap *x)
{
    return x->engine.xy;
}

/* ---------------- engine attributes ---------------- */

namespace {

double zmap_clip_unit(double v, double low)
{
    // Values at or below low, and NaN, give low; values of 1 and above give 1. For example, -3
    // gives -1 with low -1, 0.4 stays 0.4, and 1.5 gives 1.
    return v <= low || std::isnan(v) ? low : v >= 1 ? 1 : v;
}

/* A two-valued attribute: 1 for any integer but 0, compared as received. */
bool zmap_store_switch(int8_t *field, long ac, t_atom *av)
{
    if (ac < 1 || !av)
        return false;
    t_atom_long v = atom_getlong(av);
    // For example, with the field at 1 and 5 received: 5 differs from 1, so 1 is stored again and
    // true is returned.
    return zmap_store(field, v, (int8_t)(v != 0));
}

} // namespace

t_err zmap_pan_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    // A set with no value changes nothing, and 0 tells the host that all is well.
    if (ac < 1 || !av)
        return 0;
    double v = zmap_clip_unit(atom_getfloat(av), -1);
    // Only the crossfade is redone; each map's own gains are kept as they were computed.
    if (zmap_store(&x->engine.pan, v, v)) {
        orbel_panMaps(&x->engine);
        zmap_gains_changed(x);
    }
    return 0;
}

t_err zmap_divergence_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    // Divergence is clipped to 0..1, and a change recomputes both maps.
    double v = zmap_clip_unit(atom_getfloat(av), 0);
    if (zmap_store(&x->engine.divergence, v, v))
        zmap_recompute(x);
    return 0;
}

t_err zmap_gainsmode_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    t_atom_long v = atom_getlong(av);
    // Only the report is sent again, because gainsmode affects only how zmap_gain_atoms converts
    // the gains, not the gains themselves.
    if (zmap_store(&x->gainsmode, v, (int32_t)(v != 0)))
        zmap_gains_report(x);
    return 0;
}

t_err zmap_virtualnodetype_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (zmap_store_switch(&x->engine.virtualnodetype, ac, av))
        zmap_recompute(x);
    return 0;
}

t_err zmap_derivednodetype_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (zmap_store_switch(&x->engine.derivednodetype, ac, av))
        zmap_recompute(x);
    return 0;
}

t_err zmap_barycentricpower_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    // Unlike the other engine settings, barycentricpower is stored unclipped.
    double v = atom_getfloat(av);
    if (zmap_store(&x->engine.barycentricpower, v, v))
        zmap_recompute(x);
    return 0;
}

t_err zmap_silentnodeweight_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    double v = atom_getfloat(av);
    // Negative weights are stored as 0. Because the value received is what gets compared, -2
    // against a stored 0 still counts as a change and triggers a recompute.
    if (zmap_store(&x->engine.silentnodeweight, v, v >= 0 ? v : 0.0))
        zmap_recompute(x);
    return 0;
}
