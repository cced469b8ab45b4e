/* hostprobe~: output j carries the input times j + 1. Created with a count
 * of separate signal outlets, or with 0 for one multichannel outlet whose
 * channel count is the attribute "channels". */
#include <stdio.h>

#include "host/host.h"
#include "hostprobe.h"

/* Gives the tests a signal object whose output j is its input scaled by j + 1, in both 64-bit and
   single precision, so the host's signal chain can be checked sample by sample. probe_tilde_new
   reads the outlet count and builds the outlets, the dsp64 and dsp handlers give the host a
   perform routine with its arguments, and the perform routines do the scaling. The info outlet
   reports each dsp64 call and, on count, how many 64-bit vectors were processed. */
typedef struct _probe_tilde {
    t_pxobject ob;
    void *info;
    long outlets;       /* separate signal outlets; 0: one multichannel outlet */
    t_atom_long channels; /* channels of the multichannel outlet */
    long vectors;       /* perform calls so far */
} t_probe_tilde;

static t_class *probe_tilde_class;

static void *probe_tilde_new(t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    t_probe_tilde *x = (t_probe_tilde *)object_alloc(probe_tilde_class);
    if (!x)
        return NULL;
    long plain = attr_args_offset((short)ac, av);
    /* A missing first argument gives one outlet, and so does a negative one; 0 selects the single
       multichannel outlet. */
    x->outlets = plain > 0 ? (long)atom_getlong(av) : 1;
    if (x->outlets < 0)
        x->outlets = 1;
    /* channels starts at 2, before the attribute arguments that may change it. */
    x->channels = 2;
    z_dsp_setup(&x->ob, 1);
    /* Z_NO_INPLACE keeps input and output vectors apart, since perform reads ins[0] while writing
       every output. */
    x->ob.z_misc |= Z_NO_INPLACE;
    x->info = outlet_new(x, NULL);
    if (x->outlets == 0)
        outlet_new(x, "multichannelsignal");
    for (long i = 0; i < x->outlets; ++i)
        outlet_new(x, "signal");
    attr_args_process(x, (short)ac, av);
    return x;
}

static void probe_tilde_free(t_probe_tilde *x)
{
    z_dsp_free(&x->ob);
}

static long probe_tilde_multichanneloutputs(t_probe_tilde *x, long index)
{
    (void)index;
    /* index is ignored, so the answer is channels for any outlet the host asks about. */
    return (long)x->channels;
}

static void probe_tilde_perform64(t_probe_tilde *x, t_object *chain, double **ins, long numins, double **outs,
                                  long numouts, long frames, long flags, void *user)
{
    (void)chain;
    (void)flags;
    (void)user;
    /* A disabled object, or one with no input, writes nothing and does not count the vector. */
    if (x->ob.z_disabled || numins < 1)
        return;
    for (long j = 0; j < numouts; ++j)
        for (long i = 0; i < frames; ++i)
            outs[j][i] = ins[0][i] * (double)(j + 1);
    /* Only 64-bit perform calls are counted; the single-precision routine leaves vectors alone. */
    x->vectors++;
}

static void probe_tilde_dsp64(t_probe_tilde *x, t_object *chain, short *count, double sr, long vs, long flags)
{
    (void)count;
    (void)vs;
    (void)flags;
    t_atom a[2];
    atom_setfloat(a, sr);
    atom_setlong(a + 1, vs);
    /* The info report, with sample rate and vector size, goes out before perform64 is added with
       no flags and no user data. */
    outlet_anything(x->info, gensym("dsp64"), 2, a);
    object_method_imp(chain, gensym("dsp_add64"), x, (void *)probe_tilde_perform64, 0, NULL);
}

static t_int *probe_tilde_perform(t_int *w)
{
    /* Reads the layout probe_tilde_dsp builds, one slot after args: size, input, output count,
       then the outputs; two outputs return w + 6. */
    long n = (long)w[1];
    t_sample *in = (t_sample *)w[2];
    long outs = (long)w[3];
    for (long j = 0; j < outs; ++j) {
        t_sample *out = (t_sample *)w[4 + j];
        for (long i = 0; i < n; ++i)
            out[i] = in[i] * (t_sample)(j + 1);
    }
    return w + outs + 4;
}

/* Single precision: one vector per separate outlet. */
static void probe_tilde_dsp(t_probe_tilde *x, t_signal **sp, short *count)
{
    (void)count;
    /* Outlets 0 (the multichannel case) gets one vector here, and no more than 64 outputs fit
       args; sp[0] is the input, sp[1] on the outputs. */
    long outs = x->outlets > 0 ? x->outlets : 1;
    void *args[3 + 64];
    if (outs > 64)
        outs = 64;
    args[0] = (void *)(t_int)sp[0]->s_n;
    args[1] = sp[0]->s_vec;
    args[2] = (void *)(t_int)outs;
    for (long j = 0; j < outs; ++j)
        args[3 + j] = sp[1 + j]->s_vec;
    dsp_addv(probe_tilde_perform, 3 + outs, args);
}

static void probe_tilde_count(t_probe_tilde *x)
{
    t_atom a;
    atom_setlong(&a, x->vectors);
    outlet_anything(x->info, gensym("vectors"), 1, &a);
}

void hostprobe_tilde_setup(void)
{
    t_class *c = class_new("hostprobe~", (method)probe_tilde_new, (method)probe_tilde_free, sizeof(t_probe_tilde),
                           0, A_GIMME, 0);
    class_addmethod(c, (method)probe_tilde_dsp64, "dsp64", A_CANT, 0);
    class_addmethod(c, (method)probe_tilde_dsp, "dsp", A_CANT, 0);
    class_addmethod(c, (method)probe_tilde_multichanneloutputs, "multichanneloutputs", A_CANT, 0);
    class_addmethod(c, (method)probe_tilde_count, "count", 0);
    class_addattr(c, attr_offset_new("channels", gensym("long"), 0, NULL, NULL, calcoffset(t_probe_tilde, channels)));
    class_dspinit(c);
    class_register(CLASS_BOX, c);
    probe_tilde_class = c;
}
