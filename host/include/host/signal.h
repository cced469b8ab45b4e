/* Signal objects: a record that begins with t_pxobject, signal inlets made
 * by z_dsp_setup and signal outlets made with outlet_new(x, "signal") or
 * outlet_new(x, "multichannelsignal").
 *
 * When the host builds its signal chain it asks each multichannel outlet's
 * channel count with the object's "multichanneloutputs" method
 * (count = mc(object, outlet index)), then calls the object's "dsp64" method
 * as dsp64(object, chain, counts, sample rate, vector size, flags); the
 * object adds its perform routine with
 * object_method_imp(chain, gensym("dsp_add64"), object, perform, flags, user data).
 * An object without "dsp64" is asked "dsp" (single precision) instead and adds
 * its routine with dsp_addv. */
#ifndef HOST_SIGNAL_H
#define HOST_SIGNAL_H

#include <stdint.h>
#include "host/objects.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t t_int;
typedef float t_sample;

typedef struct _pxobject {
    t_object z_ob;
    long z_in;        /* signal inlets */
    void *z_proxy;
    long z_disabled;  /* set by the host: the perform routine leaves its outputs alone */
    short z_count;
    short z_misc;     /* Z_NO_INPLACE and friends */
} t_pxobject;

#define Z_NO_INPLACE 1

typedef struct _signal {
    long s_n;          /* samples per vector */
    t_sample *s_vec;
    double s_sr;
} t_signal;

/* Single precision: the routine gets w with w[0] its own entry and w[1..n]
 * its arguments, and returns w + n + 1. */
typedef t_int *(*t_perfroutine)(t_int *w);

typedef void (*t_perfroutine64)(t_object *x, t_object *chain, double **ins, long numins, double **outs,
                                long numouts, long frames, long flags, void *userparam);

void class_dspinit(t_class *c);
void z_dsp_setup(t_pxobject *x, long nsignals);
void z_dsp_free(t_pxobject *x);
/* Adds a single-precision routine with n arguments to the chain being built. */
void dsp_addv(t_perfroutine f, long n, void **args);

#ifdef __cplusplus
}
#endif

#endif
