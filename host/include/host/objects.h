/* Classes and objects.
 *
 * A plug-in describes its class once at load (class_new, class_addmethod,
 * the attributes, class_register) and the host then creates, messages and
 * frees its objects. Every object record begins with a t_object header
 * (or a header that begins with one). */
#ifndef HOST_OBJECTS_H
#define HOST_OBJECTS_H

#include <stddef.h>
#include "host/atoms.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _class;
struct _objectstate;

typedef struct _class t_class;

typedef struct _object {
    t_class *o_class;
    struct _objectstate *o_state; /* the host's own bookkeeping */
} t_object;

/* The generic method pointer; every handler is cast to it when registered
 * and called through its own type. */
typedef void (*method)(void);

/* class_new(name, constructor, destructor, record size, 0, A_GIMME, 0).
 * The constructor is called as new(class name symbol, count, atoms) and
 * returns the object or NULL; the destructor as free(object). */
t_class *class_new(const char *name, method mnew, method mfree, long size, method mmenu, short type, ...);

/* class_addmethod(class, handler, selector, argument types..., 0).
 * Up to 6 typed arguments (A_LONG, A_FLOAT, A_SYM and their optional forms),
 * or A_GIMME alone, or A_CANT alone. */
t_err class_addmethod(t_class *c, method m, const char *name, ...);

#define CLASS_BOX gensym("box")
t_err class_register(t_symbol *name_space, t_class *c);

/* A zeroed record of the class's size, its header filled in. */
void *object_alloc(t_class *c);
t_err object_free(void *x);
t_symbol *object_classname(void *x);

/* Direct call of an A_CANT method: up to eight pointer-sized arguments,
 * the method's pointer result back (NULL when there is no such method). */
void *object_method_imp8(void *x, void *selector, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6,
                         void *p7, void *p8);
#define object_method_imp(...) HOST_METHOD_PAD_(__VA_ARGS__, 0, 0, 0, 0, 0, 0, 0, 0, 0)
#define HOST_METHOD_PAD_(x, s, a, b, c, d, e, f, g, h, ...) object_method_imp8(x, s, a, b, c, d, e, f, g, h)

/* Deliver a typed message as a patch cord would: the method for the
 * selector, else the attribute of that name, else "anything", else a console
 * error. */
t_err object_method_typed(void *x, t_symbol *selector, long ac, t_atom *av);

/* Inlet and outlet descriptions asked by an editor ("assist"). */
#define ASSIST_INLET 1
#define ASSIST_OUTLET 2

/* The standard "inletinfo" handler: every inlet is hot. */
void stdinletinfo(t_object *x, void *box, long index, char *t);

#ifdef __cplusplus
}
#endif

#endif
