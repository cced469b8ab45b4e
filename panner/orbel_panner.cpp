/* ORBEL, the control-rate panner: what only it does. Everything it shares
 * with the signal panner lives in the core. */
#include <cstdio>

#include "orbel_panner.h"
#include "zmap.h"

// Set once by orbel_panner_setup; zmap_new allocates every instance from it, so setup must run
// before any ORBEL is made.
static t_class *zmap_class;

/* ---------------- creation ---------------- */

static void *zmap_new(t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    t_symbol *name = zmap_takename(ac, av);
    if (!name)
        return NULL;
    t_zmap *x = static_cast<t_zmap *>(object_alloc(zmap_class));
    if (!x)
        return NULL;
    // Each new outlet stands left of the ones before, so the info outlet made first ends up as
    // outlet 1 and the gains outlet as outlet 0, as zmap_assist labels them.
    x->infoOutlet = outlet_new(x, NULL);
    x->gainsOutlet = outlet_new(x, NULL);
    zmap_begin(x, name);
    // When the engine cannot start, the half-built object is freed and creation fails.
    if (!orbel_init(&x->engine)) {
        object_free(x);
        return NULL;
    }
    zmap_trajectory_transform(x);
    // Attribute arguments come last so they override what setup chose; the count is capped at
    // 32767 because attr_args_process takes a short.
    attr_args_process(x, (short)(ac < 32767 ? ac : 32767), av);
    return x;
}

static void zmap_free(t_zmap *x)
{
    zmap_release(x);
}

/* ---------------- reports ---------------- */

void zmap_gains_report(t_zmap *x)
{
    long n = zmap_gain_atoms(x);
    outlet_list(x->gainsOutlet, NULL, (short)n, x->engine.gainAtoms);
}

void zmap_assist(t_zmap *x, void *box, long kind, long index, char *text)
{
    (void)x;
    (void)box;
    if (kind == ASSIST_INLET && index == 0)
        snprintf(text, 256, "(message) ORBEL messages");
    else if (kind != ASSIST_INLET && index == 0)
        snprintf(text, 256, "(list) map gains");
    else if (kind != ASSIST_INLET && index == 1)
        snprintf(text, 256, "(message) info outlet");
}

/* ---------------- class ---------------- */

void orbel_panner_setup(void)
{
    orbel_symbols();
    t_class *c = class_new("ORBEL", (method)zmap_new, (method)zmap_free, sizeof(t_zmap), 0, A_GIMME, 0);
    zmap_add_messages(c);
    zmap_add_accessors(c);
    zmap_add_engine_attributes(c);
    zmap_add_trajectory(c);
    class_register(CLASS_BOX, c);
    zmap_class = c;
}
