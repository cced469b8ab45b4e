/* Clocks, time and deferred calls.
 *
 * A clock runs its task once when it falls due; setting it again replaces
 * the pending run. While a task runs, the time reads the task's due time.
 * A deferred call runs later on the main thread, in the order queued; the
 * calls of an object that is freed first are dropped. */
#ifndef HOST_CLOCKS_H
#define HOST_CLOCKS_H

#include "host/atoms.h"
#include "host/objects.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _clock t_clock;

/* task(owner) runs when the clock falls due. Free the clock with object_free. */
t_clock *clock_new(void *owner, method task);
void clock_fdelay(t_clock *c, double ms);
void clock_unset(t_clock *c);
/* Milliseconds since the host started. */
double systimer_gettime(void);

/* fn(owner, s, argc, argv) later, with copies of the atoms. */
void *defer(void *owner, method fn, t_symbol *s, short argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
