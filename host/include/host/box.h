/* Boxes: user-interface objects that draw themselves in the patcher and
 * take mouse and key events.
 *
 * A box record begins with a t_jbox. Its class calls jbox_initclass once,
 * which gives it the box attribute "patching_rect" (x, y, width, height);
 * an object calls jbox_new in its constructor, jbox_ready when it is set up
 * and jbox_free in its destructor. A box is between 1 and 4096 pixels wide
 * and high; a larger or smaller "patching_rect" size is held to that range.
 *
 * Painting. jbox_redraw asks for a paint; the host later calls the class's
 * "paint" method as paint(object, view) once, however often a redraw was
 * asked for since the last paint (a redraw asked for during a paint asks for
 * the next one). Inside a paint, patcherview_get_jgraphics(view) is the
 * box's drawing context, and a layer is drawn with
 *     g = jbox_start_layer(box, view, name, width, height);
 *     if (g) { ...draw into g... }
 *     jbox_paint_layer(box, view, name, 0, 0);
 *     jbox_end_layer(box, view, name);
 * jbox_start_layer hands out a context only when the layer must be drawn
 * again: the first time, after jbox_invalidate_layer, or at another size;
 * otherwise the layer keeps what it was last drawn with.
 *
 * Events. The host calls the class's methods (all A_CANT) as
 *     mousedown, mousedrag, mouseup, mousemove, mouseenter, mouseleave:
 *         void (object, view, t_pt point, long modifiers), the point in box
 *         pixels from the top left, passed by value;
 *     key: long (object, view, long keycode, long modifiers, long character);
 *     notify: t_err (object, name, message, sender, data).
 * After any attribute of a box is set through the attribute system (a
 * message, a creation argument, a default, object_attr_setlong and the like)
 * the host calls the box's notify with the message "attr_modified", the box
 * itself as sender and the attribute as data (its name from the attribute's
 * "getname" method). jbox_notify is the box's own handling of a
 * notification: an attribute with the property "paint" set to 1, and
 * "patching_rect", ask for a redraw. */
#ifndef HOST_BOX_H
#define HOST_BOX_H

#include "host/objects.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _pt {
    double x;
    double y;
} t_pt;

typedef struct _rect {
    double x;
    double y;
    double width;
    double height;
} t_rect;

typedef struct _jbox {
    t_object b_ob;
    void *b_firstin;        /* the object messages to the first inlet reach */
    t_rect b_patching_rect; /* the "patching_rect" attribute */
} t_jbox;

typedef struct _jgraphics t_jgraphics;
typedef struct _dictionary t_dictionary;

/* Modifier flags of the mouse and key events. */
#define HOST_MOD_COMMAND 1
#define HOST_MOD_SHIFT 2
#define HOST_MOD_CONTROL 4
#define HOST_MOD_OPTION 8
#define HOST_MOD_LEFT_BUTTON 16
#define HOST_MOD_RIGHT_BUTTON 32

/* Key codes of keys that type no character are negative. */
#define HOST_KEY_DELETE (-7)

/* The constructor of a class with this flag receives its creation
 * arguments followed by one A_OBJ atom, the box's dictionary: an entry for
 * each "@name values..." group of the arguments. */
#define HOST_CLASS_DICTIONARY 4
void class_setflags(t_class *c, long flags);

/* Makes c a box class and gives it the "patching_rect" attribute. */
t_err jbox_initclass(t_class *c, long flags);
/* Sets the box up, its rectangle from the dictionary in the arguments or
 * else the class's "patching_rect" default. */
t_err jbox_new(t_jbox *b, long flags, long ac, t_atom *av);
/* The box may now be painted; asks for its first paint. */
void jbox_ready(t_jbox *b);
void jbox_free(t_jbox *b);
void jbox_redraw(t_jbox *b);
t_err jbox_notify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data);
/* The box's rectangle in the view: "patching_rect". */
t_err jbox_get_rect_for_view(t_object *box, t_object *view, t_rect *rect);

/* Layers: see above. A NULL view in jbox_invalidate_layer means every view. */
t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height);
t_err jbox_end_layer(t_object *box, t_object *view, t_symbol *name);
t_err jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x, double y);
t_err jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name);

/* The drawing context of the paint in progress; NULL outside a paint. */
t_jgraphics *patcherview_get_jgraphics(t_object *view);

/* The dictionary among the creation arguments, or NULL. It lives until the
 * constructor returns. */
t_dictionary *object_dictionaryarg(long ac, t_atom *av);
/* Sets every attribute of the object's class, in the order they were
 * added, from its dictionary entry or else from its "default" property;
 * attributes with neither are left alone. */
t_err attr_dictionary_process(void *x, t_dictionary *d);

#ifdef __cplusplus
}
#endif

#endif
