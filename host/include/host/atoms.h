/* Atoms and symbols: the values that travel in messages.
 *
 * A symbol is interned: gensym returns one pointer per text for the life of
 * the process, so symbols compare by pointer. An atom holds one integer, one
 * double or one symbol; the getters coerce (a float read as an integer
 * truncates toward zero, a symbol reads as 0, a number read as a symbol is
 * the empty symbol). */
#ifndef HOST_ATOMS_H
#define HOST_ATOMS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef long t_atom_long; /* a pointer-sized integer */
typedef double t_atom_float;
typedef long t_err; /* 0 for success */

#define ERR_NONE 0
#define ERR_GENERIC (-1)

typedef struct _symbol {
    const char *s_name;
    void *s_thing;
} t_symbol;

/* Atom types, and the argument kinds of a method's type list. */
typedef enum {
    A_NOTHING = 0, /* ends a type list */
    A_LONG,
    A_FLOAT,
    A_SYM,
    A_OBJ,
    A_DEFLONG,  /* optional integer, 0 when absent */
    A_DEFFLOAT, /* optional float, 0 when absent */
    A_DEFSYM,   /* optional symbol, the empty symbol when absent */
    A_GIMME,    /* (object, selector, count, atoms) */
    A_CANT      /* a direct call through object_method_imp, never a message */
} e_atomtype;

struct _object;

typedef struct _atom {
    short a_type;
    union {
        t_atom_long w_long;
        t_atom_float w_float;
        t_symbol *w_sym;
        struct _object *w_obj;
    } a_w;
} t_atom;

t_symbol *gensym(const char *text);

t_err atom_setlong(t_atom *a, t_atom_long value);
t_err atom_setfloat(t_atom *a, double value);
t_err atom_setsym(t_atom *a, t_symbol *value);
t_atom_long atom_getlong(const t_atom *a);
t_atom_float atom_getfloat(const t_atom *a);
t_symbol *atom_getsym(const t_atom *a);
/* The integer held to 0..255. */
t_atom_long atom_getcharfix(const t_atom *a);
long atom_gettype(const t_atom *a);

#ifdef __cplusplus
}
#endif

#endif
