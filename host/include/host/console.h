/* The host console. object_post, object_error and object_warn name the
 * object the line is about; with a NULL object the line stands alone. */
#ifndef HOST_CONSOLE_H
#define HOST_CONSOLE_H

#include "host/objects.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define HOST_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define HOST_PRINTF(f, a)
#endif

void post(const char *fmt, ...) HOST_PRINTF(1, 2);
void object_post(t_object *x, const char *fmt, ...) HOST_PRINTF(2, 3);
void object_error(t_object *x, const char *fmt, ...) HOST_PRINTF(2, 3);
void object_warn(t_object *x, const char *fmt, ...) HOST_PRINTF(2, 3);

#ifdef __cplusplus
}
#endif

#endif
