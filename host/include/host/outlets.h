/* Outlets. Each new outlet stands left of those created before it, so the
 * outlet created last is outlet 0. Lists carry a 16-bit count. */
#ifndef HOST_OUTLETS_H
#define HOST_OUTLETS_H

#include "host/atoms.h"

#ifdef __cplusplus
extern "C" {
#endif

/* type: NULL for a generic outlet, "signal" or "multichannelsignal". */
void *outlet_new(void *x, const char *type);
/* A generic outlet, as outlet_new(x, NULL). */
void *intout(void *x);
void *outlet_list(void *o, t_symbol *s, short ac, t_atom *av);
void *outlet_anything(void *o, t_symbol *s, short ac, t_atom *av);
void *outlet_bang(void *o);
/* outlet_anything with a selector given as text and interned nowhere: a
 * stream of messages that each have a selector of their own (a dump's
 * paths) leaves nothing behind in the symbol table. The receivers see the
 * selector only while the call lasts. */
void *outlet_anything_transient(void *o, const char *selector, short ac, t_atom *av);

#ifdef __cplusplus
}
#endif

#endif
