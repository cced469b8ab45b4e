/* ORBEL~, the signal-rate panner: what only it does. Everything it shares
 * with the control panner lives in the core, and the gain ramps with the
 * engine (orbel_ramps.cpp). */
#include <algorithm>
#include <cstdio>

#include "orbel_panner_tilde.h"
#include "zmap.h"

static t_class *zmap_tilde_class;

/* ---------------- creation and release ---------------- */

/* The second plain argument: that many separate signal outlets (at most one
 * per channel a map can use). Without one, 0: a single multichannel outlet. */
static uint32_t zmap_outlet_count(long ac, t_atom *av)
{
    if (attr_args_offset((short)std::min(ac, 32767L), av) < 2)
        return 0;
    long type = atom_gettype(av + 1);
    double n = type == A_LONG || type == A_FLOAT ? atom_getfloat(av + 1) : 0;
    if (!(n >= 1)) {
        object_post(NULL, "2nd argument must be number >= 1. Defaulting to 1 outlet.");
        return 1;
    }
    return (uint32_t)std::min(n, (double)ORBEL_MAX_CHANNELS);
}

/* The signal outlets: the separate ones, or the one multichannel outlet. */
static long zmap_signal_outlets(t_zmap *x)
{
    return x->engine.multichannel ? 1 : x->engine.numRamps;
}

static void *zmap_new(t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    t_symbol *name = zmap_takename(ac, av);
    if (!name)
        return NULL;
    t_zmap *x = static_cast<t_zmap *>(object_alloc(zmap_tilde_class));
    if (!x)
        return NULL;
    uint32_t outlets = zmap_outlet_count(ac, av);
    z_dsp_setup(&x->ob, 1);
    x->ob.z_misc |= Z_NO_INPLACE;
    x->infoOutlet = outlet_new(x, NULL);
    zmap_begin(x, name);
    x->report = 0;
    if (!orbel_init(&x->engine, outlets)) {
        object_free(x);
        return NULL;
    }
    zmap_trajectory_transform(x);
    /* Each new outlet stands left of the ones before, so all the signal
     * outlets stand left of the info outlet. */
    if (x->engine.multichannel)
        outlet_new(x, "multichannelsignal");
    else
        for (int32_t i = 0; i < x->engine.numRamps; i++)
            outlet_new(x, "signal");
    attr_args_process(x, (short)std::min(ac, 32767L), av);
    return x;
}

/* The host stops the audio routine first; only then do the ramps go. */
static void zmap_free(t_zmap *x)
{
    z_dsp_free(&x->ob);
    zmap_release(x);
}

void zmap_assist(t_zmap *x, void *box, long kind, long index, char *text)
{
    (void)box;
    if (kind == ASSIST_INLET && index == 0)
        snprintf(text, 500, "(signal) input, (message) ORBEL~ messages");
    else if (kind == ASSIST_INLET)
        snprintf(text, 500, "(signal) input %ld", index + 1);
    else if (index < zmap_signal_outlets(x))
        snprintf(text, 500, "(signal) outlet %ld", index + 1);
    else
        snprintf(text, 500, "(message) info outlet");
}

/* ---------------- reports ---------------- */

void zmap_gains_report(t_zmap *x)
{
    if (!x->report)
        return;
    long n = zmap_gain_atoms(x);
    outlet_anything(x->infoOutlet, _s_gains, (short)n, x->engine.gainAtoms);
}

/* ---------------- signal ---------------- */

/* The multichannel outlet carries every channel up to the highest the maps
 * use, asked when the host builds its signal chain. */
static long zmap_multichanneloutputs(t_zmap *x, long index)
{
    (void)index;
    return x->engine.multichannel ? std::max(x->engine.numListOutputs, 1) : 1;
}

/* Output j carries channel j: the ramp of the union position that feeds
 * it, or silence when no map uses the channel. out(j) is output j's vector. */
template <class T, class Output> static void zmap_play(t_zmap *x, const T *in, long numouts, long frames, Output out)
{
    OrbelRamps *r = orbel_rampsForVector(&x->engine);
    const int32_t n = r ? r->numRamps : 0;
    int32_t i = 0;
    for (long j = 0; j < numouts; j++) {
        if (i < n && r->ramps[i].channel == j)
            orbel_playRamp(r->ramps[i++], in, out(j), frames);
        else
            std::fill(out(j), out(j) + frames, T(0));
    }
}

void zmap_perform64(t_zmap *x, t_object *chain, double **ins, long numins, double **outs, long numouts, long frames,
                    long flags, void *user)
{
    (void)chain;
    (void)flags;
    (void)user;
    if (x->ob.z_disabled || numouts <= 0 || numins < 1 || frames < 1)
        return;
    zmap_play(x, ins[0], numouts, frames, [outs](long j) { return outs[j]; });
}

static void zmap_dsp64(t_zmap *x, t_object *chain, short *count, double sr, long vs, long flags)
{
    (void)count;
    (void)vs;
    (void)flags;
    orbel_setSampleRate(&x->engine, sr);
    object_method_imp(chain, gensym("dsp_add64"), x, (void *)zmap_perform64, 0, NULL);
}

/* The single-precision chain holds one vector per signal outlet: with a
 * multichannel outlet, only its first channel. Its arguments: the object,
 * the vector size, the input, then the outputs. */
static t_int *zmap_perform(t_int *w)
{
    t_zmap *x = reinterpret_cast<t_zmap *>(w[1]);
    long frames = (long)w[2];
    const t_sample *in = reinterpret_cast<const t_sample *>(w[3]);
    long numouts = zmap_signal_outlets(x);
    if (!x->ob.z_disabled && frames > 0)
        zmap_play(x, in, numouts, frames, [w](long j) { return reinterpret_cast<t_sample *>(w[4 + j]); });
    return w + numouts + 4;
}

static void zmap_dsp(t_zmap *x, t_signal **sp, short *count)
{
    (void)count;
    orbel_setSampleRate(&x->engine, sp[0]->s_sr);
    long numouts = zmap_signal_outlets(x);
    void *args[3 + ORBEL_MAX_CHANNELS];
    args[0] = x;
    args[1] = reinterpret_cast<void *>((t_int)sp[0]->s_n);
    args[2] = sp[0]->s_vec;
    for (long j = 0; j < numouts; j++)
        args[3 + j] = sp[1 + j]->s_vec;
    dsp_addv(zmap_perform, 3 + numouts, args);
}

/* ---------------- attributes ---------------- */

t_err zmap_panmode_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    t_atom_long v = atom_getlong(av);
    if (zmap_store(&x->engine.panmode, v, (int8_t)std::clamp<t_atom_long>(v, 0, 2))) {
        orbel_panMaps(&x->engine);
        zmap_gains_changed(x);
    }
    return 0;
}

/* Switching the report on sends the current gains at once. */
static t_err zmap_report_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    t_atom_long v = atom_getlong(av);
    if (zmap_store(&x->report, v, (int32_t)(v != 0)))
        zmap_gains_report(x);
    return 0;
}

/* A new length applies from the gains reached: the outputs glide on to the
 * same gains over the new length. */
static t_err zmap_ramp_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    _orbel *e = &x->engine;
    t_atom_long v = atom_getlong(av);
    if (zmap_store(&e->ramp, v, (int32_t)std::clamp<t_atom_long>(v, 1, orbel_maxRamp(e->sampleRate))))
        orbel_interpolateGains(e);
    return 0;
}

/* ---------------- class ---------------- */

void orbel_panner_tilde_setup(void)
{
    orbel_symbols();
    t_class *c = class_new("ORBEL~", (method)zmap_new, (method)zmap_free, sizeof(t_zmap), 0, A_GIMME, 0);
    zmap_add_messages(c);
    class_addmethod(c, (method)zmap_dsp, "dsp", A_CANT, 0);
    class_addmethod(c, (method)zmap_multichanneloutputs, "multichanneloutputs", A_CANT, 0);
    class_addmethod(c, (method)zmap_dsp64, "dsp64", A_CANT, 0);
    zmap_add_accessors(c);
    zmap_add_engine_attributes(c);
    zmap_add_attribute(c, "report", "long", calcoffset(t_zmap, report), zmap_report_set);
    class_attr_addattr_parse(c, "report", "style", gensym("symbol"), 0, "onoff");
    zmap_add_attribute(c, "ramp", "long", calcoffset(t_zmap, engine.ramp), zmap_ramp_set);
    zmap_add_trajectory(c);
    class_dspinit(c);
    class_register(CLASS_BOX, c);
    zmap_tilde_class = c;
}
