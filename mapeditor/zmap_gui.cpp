/* ORBEL.map: the class, creation and release, the binding to a panner, its
 * notifications, the attribute setters that edit the selection, and the
 * messages. Drawing is in zmap_gui_paint.cpp, the mouse and keys in
 * zmap_gui_edit.cpp. */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "zmap_gui.h"

// The registered class, stored at the end of zmap_gui_setup; zmap_gui_new allocates every instance
// from it, so setup must run before any object is made.
static t_class *zmap_gui_class;

/* ---------------- the shown map and sending ---------------- */

ZoneMap *zmap_gui_shown_map(t_zmap_gui *x)
{
    // The `map` attribute picks the map: "b" gives mapB, "a" gives mapA, and any other symbol (the
    // empty one set at creation, before the saved attributes are read) gives NULL. Either map is
    // also NULL while no panner is bound.
    return x->map == _s_b ? x->mapB : x->map == _s_a ? x->mapA : NULL;
}

// 1 for "b" and 0 for every other symbol, including the empty one; this is the map number put
// first in every edit message.
t_atom_long zmap_gui_map_index(t_zmap_gui *x)
{
    return x->map == _s_b ? 1 : 0;
}

const ZoneNode *zmap_gui_node(const ZoneMap *map, int32_t id)
{
    // A null map and an id absent from it both give NULL, so callers test the map and the node
    // with one check.
    if (!map)
        return NULL;
    auto found = map->nodes.find(id);
    return found == map->nodes.end() ? NULL : &found->second;
}

// The bound panner gets the message before it is echoed on the outlet, and the echo happens only
// with reportmessages on. Sending can make the panner notify back into this object before the call
// returns, which is why the setters loop over copies of the selection.
void zmap_gui_send(t_zmap_gui *x, t_symbol *selector, long ac, t_atom *av)
{
    if (x->panner)
        object_method_typed(x->panner, selector, ac, av);
    if (x->reportmessages)
        outlet_anything(x->outlet, selector, (short)ac, av);
}

void zmap_gui_print(char *text, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The result is cut to ZMAP_GUI_TEXT_BYTES, so `text` must hold at least that many bytes.
    vsnprintf(text, ZMAP_GUI_TEXT_BYTES, fmt, args);
    va_end(args);
}

void zmap_gui_hint(t_zmap_gui *x, t_symbol *hint)
{
    // Hints go only to the outlet, never to the panner, and only with reporthints on.
    if (!x->reporthints)
        return;
    t_atom a;
    atom_setsym(&a, hint);
    outlet_anything(x->outlet, _s_hint, 1, &a);
}

void zmap_gui_set_text(t_zmap_gui *x, t_symbol *attr, t_symbol **field, t_symbol *value)
{
    *field = value;
    object_attr_touch(x, attr);
}

void zmap_gui_update_node_attrs(t_zmap_gui *x, int flag)
{
    // On, both node fields show the `_s_one_int` and `_s_one_float` symbols; off, both are
    // blanked.
    zmap_gui_set_text(x, _s_nodechannel, &x->nodechannel, flag ? _s_one_int : _s_empty_sym);
    zmap_gui_set_text(x, _s_nodetrim, &x->nodetrim, flag ? _s_one_float : _s_empty_sym);
}

void zmap_gui_forget_selection(t_zmap_gui *x)
{
    // Only the first hover entry is reset; the other two of the three made at creation keep their
    // values.
    x->hoverSet[0] = -1;
    x->selection.clear();
    zmap_gui_update_node_attrs(x, 0);
    zmap_gui_set_text(x, _s_linkweight, &x->linkweight, _s_empty_sym);
}

/* ---------------- messages ---------------- */

static void zmap_gui_set_mouse(t_zmap_gui *x, const double *xy)
{
    // Maps panner coordinates (-1000..1000 on each axis, y up) to the unit square with y down. For
    // example (0, 0) gives (0.5, 0.5), and (1000, 1000) gives (1.0, 0.0), the top right corner.
    x->mousePt[0] = xy[0] / 2000 + 0.5;
    x->mousePt[1] = 1 - (xy[1] / 2000 + 0.5);
}

static void zmap_gui_coords(t_zmap_gui *x, double px, double py)
{
    const double xy[2] = {px, py};
    zmap_gui_set_mouse(x, xy);
    t_atom out[2];
    // The inverse of zmap_gui_set_mouse, so the pair sent back equals the pair received; (0.5,
    // 0.5) gives (0, 0).
    atom_setfloat(out, 2000 * x->mousePt[0] - 1000);
    atom_setfloat(out + 1, 1000 - 2000 * x->mousePt[1]);
    zmap_gui_send(x, _s_coords, 2, out);
    jbox_redraw(&x->box);
}

static void zmap_gui_report_coords(t_zmap_gui *x)
{
    t_atom out[2];
    atom_setfloat(out, 2000 * x->mousePt[0] - 1000);
    atom_setfloat(out + 1, 1000 - 2000 * x->mousePt[1]);
    // Unlike zmap_gui_coords, this goes to the outlet whatever reportmessages says, and never to
    // the panner.
    outlet_anything(x->outlet, _s_coords, 2, out);
}

// Registered for "anything": every message without a method of its own lands here and is ignored.
static void zmap_gui_anything(t_zmap_gui *x, t_symbol *s, long ac, t_atom *av)
{
    (void)x;
    (void)s;
    (void)ac;
    (void)av;
}

static void zmap_gui_assist(t_zmap_gui *x, void *box, long kind, long index, char *text)
{
    (void)x;
    (void)box;
    // Only the first inlet and the first outlet have assist text; the host's buffer is taken to
    // hold 256 bytes.
    if (index != 0)
        return;
    snprintf(text, 256, "%s", kind == ASSIST_INLET ? "(message) ORBEL.map messages" : "(message) info outlet");
}

/* ---------------- binding to a panner ---------------- */

/* Every pointer into the panner goes at once, so nothing is sent to or read
 * from a panner the editor no longer follows. */
static void zmap_gui_unbind(t_zmap_gui *x)
{
    // This neither unsubscribes nor clears the selection; callers do that where they need it.
    x->panner = NULL;
    x->mapA = x->mapB = NULL;
    x->traj = NULL;
    x->trajSize = 0;
}

static void zmap_gui_bind(t_zmap_gui *x, t_object *panner)
{
    // Order matters here. The maps and trajectory are taken first, then the selection is dropped
    // because its ids named nodes of the previous maps, then the map layer is invalidated.
    object_post(&x->box.b_ob, "ORBEL.map registered to [ORBEL/ORBEL~] %s", x->name->s_name);
    x->panner = panner;
    x->mapA = static_cast<ZoneMap *>(object_method_imp(panner, _s_get_map, (void *)0));
    x->mapB = static_cast<ZoneMap *>(object_method_imp(panner, _s_get_map, (void *)1));
    x->traj = static_cast<TrajectoryPoint *>(object_method_imp(panner, _s_get_traj));
    // The count comes back as the method's pointer-sized result and is cast to an integer.
    x->trajSize = (int64_t)(intptr_t)object_method_imp(panner, _s_get_traj_size);
    zmap_gui_forget_selection(x);
    const double *xy = static_cast<const double *>(object_method_imp(panner, _s_get_xy));
    jbox_invalidate_layer(&x->box.b_ob, NULL, _s_map_layer);
    // During a drag the mouse point stays where the drag put it, and the redraw is skipped as
    // well; the invalidated layer is drawn on the next redraw.
    if (x->mouseDown)
        return;
    if (xy)
        zmap_gui_set_mouse(x, xy);
    jbox_redraw(&x->box);
}

/* After `name` changed: follow the new name. */
static void zmap_gui_follow_name(t_zmap_gui *x)
{
    // trajSize is left as it was; the map layer is not invalidated here, since
    // zmap_gui_attr_modified does that and redraws after this returns.
    x->mapA = x->mapB = NULL;
    x->traj = NULL;
    zmap_gui_forget_selection(x);
    if (x->name == _s_empty_sym)
        return;
    // Unsubscribing first keeps a repeated name from subscribing twice. The attach notification
    // later reaches zmap_gui_bind through zmap_gui_panner_notify.
    object_unsubscribe(x->name, x->name, NULL, x);
    x->panner = NULL;
    if (!object_subscribe(x->name, x->name, NULL, x))
        object_post(&x->box.b_ob, "ORBEL.map waiting for [ORBEL/ORBEL~] %s", x->name->s_name);
}

static t_err zmap_gui_zonemapname_set(t_zmap_gui *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    // An empty argument list changes nothing. Otherwise the old name is unbound and unsubscribed
    // here, while it is still known. A non-symbol argument keeps the name but still unbinds, so
    // following it again subscribes to the same name.
    if (ac < 1 || !av)
        return 0;
    zmap_gui_unbind(x);
    if (x->name != _s_empty_sym)
        object_unsubscribe(x->name, x->name, NULL, x);
    if (atom_gettype(av) == A_SYM)
        x->name = atom_getsym(av);
    return 0;
}

static void zmap_gui_panner_notify(t_zmap_gui *x, t_symbol *msg, t_object *sender, void *data)
{
    // Notifications come from the subscribed panner: attaching binds it, and the others replace
    // one pointer or ask for a redraw.
    if (msg == _s_subscribe_attach) {
        zmap_gui_bind(x, sender);
    } else if (msg == _s_mapA || msg == _s_mapB) {
        t_symbol *which = msg == _s_mapA ? _s_a : _s_b;
        (msg == _s_mapA ? x->mapA : x->mapB) = static_cast<ZoneMap *>(data);
        if (x->map != which)
            return;
        zmap_gui_forget_selection(x);
        jbox_invalidate_layer(&x->box.b_ob, NULL, _s_map_layer);
        jbox_redraw(&x->box);
    } else if (msg == _s_traj) {
        x->traj = static_cast<TrajectoryPoint *>(data);
    } else if (msg == _s_trajSize) {
        // `data` points to an int64 count, and null gives 0. Only this message redraws; the
        // trajectory pointer message only stores the pointer.
        x->trajSize = data ? *static_cast<const int64_t *>(data) : 0;
        jbox_invalidate_layer(&x->box.b_ob, NULL, _s_map_layer);
        jbox_redraw(&x->box);
    } else if (msg == _s_xy) {
        // Position updates are dropped during a drag, so the panner does not pull the point from
        // under the mouse.
        if (x->mouseDown || !data)
            return;
        zmap_gui_set_mouse(x, static_cast<const double *>(data));
        jbox_redraw(&x->box);
    } else if (msg == _s_redraw) {
        jbox_invalidate_layer(&x->box.b_ob, NULL, _s_map_layer);
        jbox_redraw(&x->box);
    } else if (msg == _s_willfree) {
        // The panner is going away, so every pointer into it is dropped before anything could read
        // it.
        zmap_gui_unbind(x);
        zmap_gui_forget_selection(x);
        jbox_invalidate_layer(&x->box.b_ob, NULL, _s_map_layer);
        jbox_redraw(&x->box);
    }
}

/* The attributes drawn into the background layer; every other one is
 * drawn into the map layer. */
static bool zmap_gui_is_background(t_symbol *name)
{
    // Grid geometry and the two grid colours are the only attributes that redraw the background
    // layer.
    return name == _s_cartesiangrid || name == _s_polargrid || name == _s_cartesianxdiv ||
           name == _s_cartesianydiv || name == _s_polarraddiv || name == _s_polarcondiv || name == _s_bgcolor ||
           name == _s_gridcolor;
}

static void zmap_gui_attr_modified(t_zmap_gui *x, void *attr)
{
    // The name comes from the attribute object itself; a nameless attribute is ignored and causes
    // no redraw.
    t_symbol *name = static_cast<t_symbol *>(object_method_imp(attr, _s_getname));
    if (!name)
        return;
    jbox_invalidate_layer(&x->box.b_ob, NULL, zmap_gui_is_background(name) ? _s_background_layer : _s_map_layer);
    // A new name is followed at once. A switch between maps drops the selection, because its ids
    // belong to the map shown before.
    if (name == _s_name)
        zmap_gui_follow_name(x);
    else if (name == _s_map)
        zmap_gui_forget_selection(x);
    jbox_redraw(&x->box);
}

static t_err zmap_gui_notify(t_zmap_gui *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // A null sender has no class name and matches neither branch. Every notification still reaches
    // jbox_notify afterwards.
    t_symbol *cls = sender ? object_classname(sender) : NULL;
    if (cls == _s_ORBEL || cls == _s_ORBEL_tilde)
        zmap_gui_panner_notify(x, msg, static_cast<t_object *>(sender), data);
    else if (sender == x && msg == _s_attr_modified)
        zmap_gui_attr_modified(x, data);
    return jbox_notify(&x->box, s, msg, sender, data);
}

/* ---------------- attribute setters ---------------- */

static t_err zmap_gui_mapname_set(t_zmap_gui *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    t_symbol *s = atom_getsym(av);
    // Only the symbols "a" and "b" are taken; anything else leaves `map` as it was.
    if (atom_gettype(av) == A_SYM && (s == _s_a || s == _s_b))
        x->map = s;
    return 0;
}

static t_err zmap_gui_mode_set(t_zmap_gui *x, void *attr, long ac, t_atom *av)
{
    // One hint per mode, in the order of the mode attribute's enum values.
    static t_symbol **const hints[] = {&_s_hint_audition,       &_s_hint_create_nodes, &_s_hint_create_trisets,
                                       &_s_hint_create_links,   &_s_hint_edit_nodes,   &_s_hint_edit_links};
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    // The selection is dropped on every mode change, since each mode reads it differently. Modes
    // above 4 take the last hint.
    x->mode = (int8_t)atom_getcharfix(av);
    zmap_gui_forget_selection(x);
    zmap_gui_hint(x, *hints[x->mode < 5 ? x->mode : 5]);
    return 0;
}

/* Whether the node setters act: edit_nodes with a selection. */
static bool zmap_gui_editing_nodes(t_zmap_gui *x)
{
    // Outside edit_nodes, or with nothing selected, the node setters only store or blank their
    // field.
    return x->mode == ZMAP_GUI_EDIT_NODES && !x->selection.empty();
}

static bool zmap_gui_has_output(const ZoneNode *n)
{
    // Only speaker and derived nodes carry a channel and a trim; the other types are skipped by
    // the output setters.
    return n && (n->type == ZONE_SPEAKER || n->type == ZONE_DERIVED);
}

static t_err zmap_gui_nodetype_set(t_zmap_gui *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    // Without a selection being edited, the value is only stored.
    if (!zmap_gui_editing_nodes(x)) {
        x->nodetype = (int8_t)atom_getcharfix(av);
        return 0;
    }
    ZoneMap *map = zmap_gui_shown_map(x);
    if (!map)
        return 0;
    /* A copy: every message makes the panner notify, and the loop must see
     * the selection as it was. */
    std::vector<int32_t> selected = x->selection;
    for (int32_t id : selected) {
        if (!zmap_gui_node(map, id))
            continue;
        // The type is stored only once some selected node exists in the shown map; otherwise it
        // stays as it was.
        x->nodetype = (int8_t)atom_getcharfix(av);
        t_atom out[3];
        atom_setlong(out, zmap_gui_map_index(x));
        atom_setlong(out + 1, id);
        atom_setlong(out + 2, x->nodetype);
        zmap_gui_send(x, _s_node_type, 3, out);
    }
    // These go through the attribute setters, so every selected speaker or derived node gets
    // channel 1 and trim 1 sent, and the inspector shows them. This happens even when no node
    // above took the type.
    object_attr_setlong(x, _s_nodechannel, 1);
    object_attr_setfloat(x, _s_nodetrim, 1.0);
    return 0;
}

/* A trim or weight as the inspector shows it: refused below 0 and when not
 * a number, held to 10, printed with three decimals. False when refused. */
static bool zmap_gui_factor_text(t_atom *av, char *text)
{
    // `!(v >= 0)` refuses NaN as well as negatives. For example 12.5 is shown as "10.000" and
    // 0.12345 as "0.123".
    double v = atom_getfloat(av);
    if (!(v >= 0))
        return false;
    zmap_gui_print(text, "%.3lf", v < 10 ? v : 10.0);
    return true;
}

/* A channel from 1, false below; a channel above the highest a map may use
 * is shown and sent as that highest, which the panner would store. */
static bool zmap_gui_channel_text(t_atom *av, char *text)
{
    // Zero and negatives are refused; anything above ORBEL_MAX_CHANNELS is printed as
    // ORBEL_MAX_CHANNELS.
    t_atom_long n = atom_getlong(av);
    if (n < 1)
        return false;
    zmap_gui_print(text, "%d", n < ORBEL_MAX_CHANNELS ? (int)n : ORBEL_MAX_CHANNELS);
    return true;
}

/* `nodechannel` and `nodetrim` in edit_nodes: for each selected speaker or
 * derived node, the value printed into the attribute's text and sent as
 * read back from that text. A refused value stops at the first such node and
 * leaves the text as it was. */
static void zmap_gui_set_outputs(t_zmap_gui *x, t_symbol *selector, t_symbol **field, long ac, t_atom *av, bool trim)
{
    // Without a value, or outside edit_nodes with a selection, the field is blanked. A missing
    // map, further down, leaves it as it was.
    if (ac < 1 || !av || !zmap_gui_editing_nodes(x)) {
        *field = _s_empty_sym;
        return;
    }
    ZoneMap *map = zmap_gui_shown_map(x);
    if (!map)
        return;
    std::vector<int32_t> selected = x->selection;
    for (int32_t id : selected) {
        if (!zmap_gui_has_output(zmap_gui_node(map, id)))
            continue;
        char text[ZMAP_GUI_TEXT_BYTES];
        // The value is the same for every node, so a refusal happens at the first output node and
        // nothing is sent at all.
        if (!(trim ? zmap_gui_factor_text(av, text) : zmap_gui_channel_text(av, text)))
            return;
        *field = gensym(text);
        t_atom out[3];
        atom_setlong(out, zmap_gui_map_index(x));
        atom_setlong(out + 1, id);
        if (trim)
            atom_setfloat(out + 2, atof(text));
        else
            atom_setlong(out + 2, atol(text));
        zmap_gui_send(x, selector, 3, out);
    }
}

static t_err zmap_gui_nodechannel_set(t_zmap_gui *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    zmap_gui_set_outputs(x, _s_node_channel, &x->nodechannel, ac, av, false);
    return 0;
}

static t_err zmap_gui_nodetrim_set(t_zmap_gui *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    zmap_gui_set_outputs(x, _s_node_trim, &x->nodetrim, ac, av, true);
    return 0;
}

static t_err zmap_gui_linkweight_set(t_zmap_gui *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    // Links run from the first selected node to each of the others, so at least two nodes must be
    // selected in edit_links; otherwise the field is blanked.
    if (ac < 1 || !av || x->mode != ZMAP_GUI_EDIT_LINKS || x->selection.size() < 2) {
        x->linkweight = _s_empty_sym;
        return 0;
    }
    ZoneMap *map = zmap_gui_shown_map(x);
    char text[ZMAP_GUI_TEXT_BYTES];
    if (!map || !zmap_gui_factor_text(av, text))
        return 0;
    // The field shows the new weight even when nothing ends up being sent below.
    x->linkweight = gensym(text);
    std::vector<int32_t> selected = x->selection;
    // A first node missing from the map sends nothing. A missing later node is skipped, so
    // selection [4, 7, 9] with node 7 gone sends only the link 4 to 9.
    if (!zmap_gui_node(map, selected[0]))
        return 0;
    for (size_t i = 1; i < selected.size(); i++) {
        if (!zmap_gui_node(map, selected[i]))
            continue;
        t_atom out[4];
        atom_setlong(out, zmap_gui_map_index(x));
        atom_setlong(out + 1, selected[0]);
        atom_setlong(out + 2, selected[i]);
        atom_setfloat(out + 3, atof(text));
        zmap_gui_send(x, _s_link_weight, 4, out);
    }
    return 0;
}

/* ---------------- creation and release ---------------- */

static void *zmap_gui_new(t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    // Without a box dictionary among the arguments no object is made.
    t_dictionary *d = object_dictionaryarg(ac, av);
    if (!d)
        return NULL;
    t_zmap_gui *x = static_cast<t_zmap_gui *>(object_alloc(zmap_gui_class));
    if (!x)
        return NULL;
    // object_alloc hands back memory with no constructors run, so both vectors are built in place;
    // zmap_gui_free destroys them by hand. hoverSet starts as three entries of -1.
    new (&x->hoverSet) std::vector<int32_t>(3, -1);
    new (&x->selection) std::vector<int32_t>();
    jbox_new(&x->box, 0x1012f, ac, av);
    x->box.b_firstin = x;
    x->outlet = intout(x);
    // The defaults are set before attr_dictionary_process, so saved values read from the
    // dictionary override them.
    x->firstPaint = 1;
    x->nodetype = ZONE_SPEAKER;
    x->panner = NULL;
    x->mapA = x->mapB = NULL;
    x->traj = NULL;
    x->trajSize = 0;
    x->name = x->map = _s_empty_sym;
    x->linkweight = _s_empty_sym;
    // The three inspector fields start showing the "one" symbols, not blanks.
    zmap_gui_update_node_attrs(x, 1);
    zmap_gui_set_text(x, _s_linkweight, &x->linkweight, _s_one_float);
    attr_dictionary_process(x, d);
    // The box is made ready only after every attribute holds its value.
    jbox_ready(&x->box);
    return x;
}

static void zmap_gui_free(t_zmap_gui *x)
{
    // An empty name was never subscribed, so only a real name is unsubscribed.
    if (x->name != _s_empty_sym)
        object_unsubscribe(x->name, x->name, NULL, x);
    jbox_free(&x->box);
    // Pairs with the placement construction in zmap_gui_new.
    x->hoverSet.~vector();
    x->selection.~vector();
}

/* ---------------- class ---------------- */

namespace {

// Flags for zmap_gui_attribute: SAVE stores the attribute with the patch, PAINT redraws the box
// when it changes.
enum { SAVE = 1, PAINT = 2 };

void zmap_gui_property(t_class *c, const char *name, const char *property, const char *value)
{
    // A null value adds no property; for example `name` gets no default.
    if (value)
        class_attr_addattr_parse(c, name, property, gensym("symbol"), 0, value);
}

/* One attribute: its field, setter, style, label, default and flags; an
 * "enum" or "enumindex" style takes its values after a colon
 * ("enumindex:linear deciBel"). */
void zmap_gui_attribute(t_class *c, const char *name, const char *type, long offset, method setter,
                        const char *style, const char *label, const char *deflt, int flags, long size = 1)
{
    // A size above 1 makes an array attribute; every colour is four float64 values.
    t_object *attr = size > 1 ? attr_offset_array_new(name, gensym(type), size, 0, NULL, NULL, 0, offset)
                              : attr_offset_new(name, gensym(type), 0, NULL, NULL, offset);
    class_addattr(c, attr);
    // A given setter replaces the attribute's plain store. Attributes given NULL keep the default
    // behaviour.
    if (setter)
        object_method_imp(attr, gensym("setmethod"), gensym("set"), (void *)setter);
    std::string kind = style;
    // Without a colon, substr(0, npos) keeps the whole style and no enum values are added.
    size_t colon = kind.find(':');
    zmap_gui_property(c, name, "style", kind.substr(0, colon).c_str());
    if (colon != std::string::npos)
        zmap_gui_property(c, name, "enumvals", kind.substr(colon + 1).c_str());
    zmap_gui_property(c, name, "label", label);
    zmap_gui_property(c, name, "default", deflt);
    if (flags & SAVE)
        zmap_gui_property(c, name, "save", "1");
    if (flags & PAINT)
        zmap_gui_property(c, name, "paint", "1");
}

void zmap_gui_clip(t_class *c, const char *name, double min, double max)
{
    // Both ends are enforced, so stored values always lie within [min, max].
    attr_addfilter_clip(class_attr_get(c, gensym(name)), min, max, 1, 1);
}

void zmap_gui_category(t_class *c, const char *category)
{
    // The sticky category applies to every attribute added until it is cleared. It is cleared
    // first so that two categories never apply together.
    class_sticky_clear(c, "category");
    class_sticky(c, "category", category);
}

// The byte offset of a t_zmap_gui field, which the attribute reads and writes.
#define ZMAP_GUI_OFFSET(field) calcoffset(t_zmap_gui, field)

void zmap_gui_add_behavior(t_class *c)
{
    zmap_gui_category(c, "Behavior");
    zmap_gui_attribute(c, "name", "symbol", ZMAP_GUI_OFFSET(name), (method)zmap_gui_zonemapname_set, "text",
                       "ORBEL/ORBEL~ Name", NULL, SAVE);
    zmap_gui_attribute(c, "map", "symbol", ZMAP_GUI_OFFSET(map), (method)zmap_gui_mapname_set, "enum:a b",
                       "ORBEL/ORBEL~ Map (a or b)", "a", SAVE | PAINT);
    zmap_gui_attribute(c, "reportmessages", "char", ZMAP_GUI_OFFSET(reportmessages), NULL, "onoff",
                       "Report Messages", "0", SAVE | PAINT);
    zmap_gui_attribute(c, "reporthints", "char", ZMAP_GUI_OFFSET(reporthints), NULL, "onoff", "Report Hints", "0",
                       SAVE | PAINT);
    zmap_gui_attribute(c, "mode", "char", ZMAP_GUI_OFFSET(mode), (method)zmap_gui_mode_set,
                       "enumindex:audition create_nodes create_trisets create_links edit_nodes edit_links",
                       "Interaction Mode", "0", SAVE | PAINT);
    // Six modes, matching the six entries of the hint table in zmap_gui_mode_set.
    zmap_gui_clip(c, "mode", 0, 5);
    zmap_gui_attribute(c, "nodetype", "char", ZMAP_GUI_OFFSET(nodetype), (method)zmap_gui_nodetype_set,
                       "enumindex:none speaker virtual derived silent", "Node Type", "1", SAVE | PAINT);
    // The clip starts at 1, so "none" at index 0 can be listed but never chosen.
    zmap_gui_clip(c, "nodetype", 1, 4);
    // The three inspector fields have neither default nor SAVE: they are rebuilt from the
    // selection and never stored with the patch.
    zmap_gui_attribute(c, "nodechannel", "symbol", ZMAP_GUI_OFFSET(nodechannel), (method)zmap_gui_nodechannel_set,
                       "text", "Node Channel", NULL, 0);
    zmap_gui_attribute(c, "nodetrim", "symbol", ZMAP_GUI_OFFSET(nodetrim), (method)zmap_gui_nodetrim_set, "text",
                       "Node Trim", NULL, 0);
    zmap_gui_attribute(c, "linkweight", "symbol", ZMAP_GUI_OFFSET(linkweight), (method)zmap_gui_linkweight_set,
                       "text", "Link Weight", NULL, 0);
}

void zmap_gui_add_display(t_class *c)
{
    struct Switch {
        const char *name;
        long offset;
        const char *label;
        const char *deflt;
    };
    struct Number {
        const char *name;
        const char *type;
        long offset;
        const char *label;
        const char *deflt;
        double min, max;
    };
    zmap_gui_category(c, "Display");
    zmap_gui_attribute(c, "nodescale", "float64", ZMAP_GUI_OFFSET(nodescale), NULL, "text", "Node Scale", "0.02",
                       SAVE | PAINT);
    zmap_gui_clip(c, "nodescale", 0.01, 1);
    zmap_gui_attribute(c, "gainsmode", "char", ZMAP_GUI_OFFSET(gainsmode), NULL, "enumindex:linear deciBel",
                       "Gains Display Mode", "0", SAVE | PAINT);
    zmap_gui_clip(c, "gainsmode", 0, 1);
    static const Switch switches[] = {
        {"nodeids", ZMAP_GUI_OFFSET(nodeids), "Display Node IDs", "0"},
        {"nodetrims", ZMAP_GUI_OFFSET(nodetrims), "Display Node Trims", "1"},
        {"nodechannels", ZMAP_GUI_OFFSET(nodechannels), "Display Node Channels", "1"},
        {"links", ZMAP_GUI_OFFSET(links), "Display Links", "1"},
        {"linkarrows", ZMAP_GUI_OFFSET(linkarrows), "Display Link Arrows", "1"},
        {"linkweights", ZMAP_GUI_OFFSET(linkweights), "Display Link Weights", "1"},
        {"trisetids", ZMAP_GUI_OFFSET(trisetids), "Display Triset IDs", "0"},
        {"cartesiangrid", ZMAP_GUI_OFFSET(cartesiangrid), "Display Cartesian Grid", "0"},
        {"polargrid", ZMAP_GUI_OFFSET(polargrid), "Display Polar Grid", "0"},
        {"cartesiangridsnap", ZMAP_GUI_OFFSET(cartesiangridsnap), "Snap to Cartesian Grid", "0"},
        {"polargridsnap", ZMAP_GUI_OFFSET(polargridsnap), "Snap to Polar Grid", "0"},
    };
    for (const Switch &s : switches)
        zmap_gui_attribute(c, s.name, "char", s.offset, NULL, "onoff", s.label, s.deflt, SAVE | PAINT);
    static const Number numbers[] = {
        {"cartesianxdiv", "long", ZMAP_GUI_OFFSET(cartesianxdiv), "Cartesian Grid X Divisions", "50", 1, 100},
        {"cartesianydiv", "long", ZMAP_GUI_OFFSET(cartesianydiv), "Cartesian Grid Y Divisions", "50", 1, 100},
        {"polarraddiv", "long", ZMAP_GUI_OFFSET(polarraddiv), "Polar Grid Radial Divisions", "72", 1, 360},
        {"polarcondiv", "long", ZMAP_GUI_OFFSET(polarcondiv), "Polar Grid Concentric Divisions", "15", 1, 100},
    };
    for (const Number &n : numbers) {
        zmap_gui_attribute(c, n.name, n.type, n.offset, NULL, "text", n.label, n.deflt, SAVE | PAINT);
        // Each grid count is clipped to its own range; for example the radial divisions go up to
        // 360.
        zmap_gui_clip(c, n.name, n.min, n.max);
    }
    zmap_gui_attribute(c, "trajectory", "char", ZMAP_GUI_OFFSET(trajectory), NULL, "onoff", "Display Trajectory",
                       "1", SAVE | PAINT);
    static const Number sizes[] = {
        {"mnodescale", "float64", ZMAP_GUI_OFFSET(mnodescale), "Mouse Node Scale", "0.015", 0.01, 1},
        {"tnodescale", "float64", ZMAP_GUI_OFFSET(tnodescale), "Trajectory Node Scale", "0.015", 0.01, 1},
        {"textscale", "float64", ZMAP_GUI_OFFSET(textscale), "Text Scale", "0.02", 0.01, 1},
        {"trisetlinewidth", "float64", ZMAP_GUI_OFFSET(trisetlinewidth), "Triset Line Width", "1.0", 1, 20},
        {"linklinewidth", "float64", ZMAP_GUI_OFFSET(linklinewidth), "Link Line Width", "2.0", 1, 20},
        {"linkarrowsize", "float64", ZMAP_GUI_OFFSET(linkarrowsize), "Link Arrow Size", "15.0", 10, 40},
        {"tlinklinewidth", "float64", ZMAP_GUI_OFFSET(tlinklinewidth), "Trajectory Link Line Width", "2.0", 1, 20},
        {"selectionlinewidth", "float64", ZMAP_GUI_OFFSET(selectionlinewidth), "Selection Line Width", "3.0", 1,
         20},
    };
    for (const Number &n : sizes) {
        zmap_gui_attribute(c, n.name, n.type, n.offset, NULL, "text", n.label, n.deflt, SAVE | PAINT);
        zmap_gui_clip(c, n.name, n.min, n.max);
    }
}

void zmap_gui_add_colors(t_class *c)
{
    struct Color {
        const char *name;
        long offset;
        const char *label;
        const char *deflt;
    };
    static const Color colors[] = {
        {"bgcolor", ZMAP_GUI_OFFSET(bgcolor), "Background Color", "1. 1. 1. 1."},
        {"gridcolor", ZMAP_GUI_OFFSET(gridcolor), "Grid Color", "0.5 0.5 0.5 1."},
        {"mnodeborder", ZMAP_GUI_OFFSET(mnodeborder), "Mouse Node Border Color", "0. 0. 0. 1."},
        {"mnodefill", ZMAP_GUI_OFFSET(mnodefill), "Mouse Node Fill Color", "1. 1. 1. 1."},
        {"nodefill", ZMAP_GUI_OFFSET(nodefill), "Speaker Node Fill Color", "0. 0. 0. 1."},
        {"vnodefill", ZMAP_GUI_OFFSET(vnodefill), "Virtual Node Fill Color", "0.7 0. 0. 1."},
        {"dnodefill", ZMAP_GUI_OFFSET(dnodefill), "Derived Node Fill Color", "0. 0.7 0. 1."},
        {"snodefill", ZMAP_GUI_OFFSET(snodefill), "Silent Node Fill Color", "0.7 0.7 0.7 1."},
        {"trisetborder", ZMAP_GUI_OFFSET(trisetborder), "Triset Border Color", "0.1961 0.1961 1. 1."},
        {"trisetfill", ZMAP_GUI_OFFSET(trisetfill), "Triset Fill Color", "0.8627 0.8627 1. 0.85"},
        {"triseteditborder", ZMAP_GUI_OFFSET(triseteditborder), "Triset Edit Border Color", "1. 0. 0. 1."},
        {"triseteditfill", ZMAP_GUI_OFFSET(triseteditfill), "Triset Edit Fill Color", "1. 0. 0. 0.1"},
        {"vlinkcolor", ZMAP_GUI_OFFSET(vlinkcolor), "Virtual Link Color", "1. 0. 0. 0.5"},
        {"dlinkcolor", ZMAP_GUI_OFFSET(dlinkcolor), "Derived Link Color", "0. 0.7 0. 0.5"},
        {"nodetextcolor", ZMAP_GUI_OFFSET(nodetextcolor), "Node Text Color", "0. 0. 0. 1."},
        {"trisettextcolor", ZMAP_GUI_OFFSET(trisettextcolor), "Triset Text Color", "0.1961 0.1961 1. 1."},
        {"vlinktextcolor", ZMAP_GUI_OFFSET(vlinktextcolor), "Virtual Link Text Color", "1. 0. 0. 1."},
        {"dlinktextcolor", ZMAP_GUI_OFFSET(dlinktextcolor), "Derived Link Text Color", "0. 0.7 0. 1."},
        {"tlinktextcolor", ZMAP_GUI_OFFSET(tlinktextcolor), "Trajectory Text Color", "0. 0. 0. 1."},
        {"tnodefill", ZMAP_GUI_OFFSET(tnodefill), "Trajectory Node Color", "0. 0. 0. 1."},
        {"tlinkcolor", ZMAP_GUI_OFFSET(tlinkcolor), "Trajectory Link Color", "0. 0. 0. 1."},
        {"selectioncolor", ZMAP_GUI_OFFSET(selectioncolor), "Node/Link Selection Color", "1. 0. 0. 1."},
    };
    zmap_gui_category(c, "Color");
    for (const Color &k : colors)
        zmap_gui_attribute(c, k.name, "float64", k.offset, (method)jgraphics_attr_setrgba, "rgba", k.label,
                           k.deflt, SAVE | PAINT, 4);
    // Cleared so that attributes added after this point carry no category.
    class_sticky_clear(c, "category");
}

} // namespace

void zmap_gui_setup(void)
{
    // The shared symbols are made first, because every comparison and message in this unit relies
    // on them.
    orbel_symbols();
    t_class *c = class_new("ORBEL.map", (method)zmap_gui_new, (method)zmap_gui_free, sizeof(t_zmap_gui), 0,
                           A_GIMME, 0);
    // This flag is what hands zmap_gui_new the box dictionary it requires.
    class_setflags(c, HOST_CLASS_DICTIONARY);
    jbox_initclass(c, 0x80000);
    class_addmethod(c, (method)zmap_gui_coords, "coords", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, (method)zmap_gui_report_coords, "get_coords", 0);
    class_addmethod(c, (method)zmap_gui_anything, "anything", A_GIMME, 0);
    class_addmethod(c, (method)zmap_gui_paint, "paint", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_mousedown, "mousedown", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_mousedrag, "mousedrag", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_mouseup, "mouseup", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_mouseenter, "mouseenter", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_mouseleave, "mouseleave", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_mousemove, "mousemove", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_key, "key", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_assist, "assist", A_CANT, 0);
    class_addmethod(c, (method)zmap_gui_notify, "notify", A_CANT, 0);
    // New boxes open at 300 by 300.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("symbol"), 0, "0. 0. 300. 300.");
    zmap_gui_add_behavior(c);
    zmap_gui_add_display(c);
    zmap_gui_add_colors(c);
    class_register(CLASS_BOX, c);
    // Stored last, once the class is fully set up and registered.
    zmap_gui_class = c;
}
