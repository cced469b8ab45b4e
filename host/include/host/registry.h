/* The object registry: objects register under a name in a name space, and
 * other objects subscribe to that name to be told what happens to it.
 *
 * A subscriber's "notify" method (A_CANT) is called as
 * notify(subscriber, name, message, sender, data). The host sends
 * "subscribe_attach" when a subscribed name is registered (after the
 * registering object's constructor has returned, or at once when the name is
 * already registered) and "willfree" before the registered object is freed. */
#ifndef HOST_REGISTRY_H
#define HOST_REGISTRY_H

#include "host/atoms.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Returns x, or NULL when another object holds the name. */
void *object_register(t_symbol *name_space, t_symbol *name, void *x);
/* names: an array from sysmem_newptr, which the caller frees. */
t_err object_register_getnames(t_symbol *name_space, long *count, t_symbol ***names);
t_err object_unregister(void *x);
/* classname NULL or empty: any class. Returns the registered object, or NULL
 * while the name waits. */
void *object_subscribe(t_symbol *name_space, t_symbol *name, t_symbol *classname, void *x);
t_err object_unsubscribe(t_symbol *name_space, t_symbol *name, t_symbol *classname, void *x);
/* Calls every subscriber's notify at once. */
t_err object_notify(void *x, t_symbol *message, void *data);

#ifdef __cplusplus
}
#endif

#endif
