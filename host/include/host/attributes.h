/* Attributes: named values stored in an object's record.
 *
 * An attribute is set by a message of its name or by "@name value..."
 * creation arguments. Clip filters are applied to each numeric value first;
 * then a bound setter receives every atom (also none), or, without a setter,
 * the values are stored at the attribute's byte offset in the record.
 * Properties such as "style", "label", "category" and "default" describe an
 * attribute; a class's "default" values are applied at creation by
 * attr_dictionary_process (host/box.h). An attribute object answers the
 * direct call "getname" with its name. */
#ifndef HOST_ATTRIBUTES_H
#define HOST_ATTRIBUTES_H

#include "host/objects.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Byte offset of a field of a record, for the attribute calls. */
#define calcoffset(type, field) ((long)offsetof(type, field))

/* Setters are called as setter(object, attribute, count, atoms) and return
 * 0. Types: "char" (8-bit), "long" (t_atom_long), "int32", "float32",
 * "float64", "sym", "atom". Without a setter the value is stored as the
 * type holds it: an integer beyond a "char" (0 .. 255) or an "int32" is held
 * to its range, never wrapped. */
t_object *attr_offset_new(const char *name, t_symbol *type, long flags, method mget, method mset, long offset);
/* An attribute of up to `size` values; offsetcount, when not 0, is the byte
 * offset of a t_atom_long that receives the number of values stored. */
t_object *attr_offset_array_new(const char *name, t_symbol *type, long size, long flags, method mget, method mset,
                                long offsetcount, long offset);
t_err class_addattr(t_class *c, t_object *attr);
t_object *class_attr_get(t_class *c, t_symbol *attrname);
t_err attr_addfilter_clip(void *attr, double min, double max, long usemin, long usemax);
/* Descriptive properties of an attribute, such as "style" and "enumvals". */
t_err class_attr_addattr_parse(t_class *c, const char *attrname, const char *property, t_symbol *type, long flags,
                               const char *value);

/* Properties every attribute added to the class from now on receives (a
 * "category" for a group of attributes), until cleared. */
t_err class_sticky(t_class *c, const char *property, const char *value);
t_err class_sticky_clear(t_class *c, const char *property);

/* Set an attribute as a message of its name would. */
t_err object_attr_setlong(void *x, t_symbol *name, t_atom_long value);
t_err object_attr_setfloat(void *x, t_symbol *name, double value);
/* Tells whoever shows the object's attributes that this one changed
 * (without an inspector, this host only checks that it exists). */
t_err object_attr_touch(void *x, t_symbol *name);

/* Count of leading atoms before the first "@name". */
long attr_args_offset(short ac, t_atom *av);
/* Applies every "@name value..." group of the arguments, in order. */
void attr_args_process(void *x, short ac, t_atom *av);

#ifdef __cplusplus
}
#endif

#endif
