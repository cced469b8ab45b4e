// Boxes: their rectangle, redraws, paints, layers and events, drawn with
// cairo on image surfaces.
#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>

#include "internal.h"

namespace {

// Largest side allowed for a box rectangle and for every surface.
constexpr double kMaxSide = 4096; // pixels

// A named layer cached between paints: its surface and recorded calls are reused while it stays
// valid and keeps the same pixel size.
struct Layer {
    cairo_surface_t *surface = nullptr;
    // Cleared by jbox_invalidate_layer and set again when jbox_start_layer redraws the layer.
    bool valid = false;
    _jgraphics *open = nullptr; // handed out by jbox_start_layer until jbox_end_layer
    // Calls recorded during the layer's last redraw; jbox_paint_layer replays them into the box's
    // list on every paint.
    std::vector<host::DrawCall> calls;
    // Counts redraws of the layer; layerDraws reports it.
    long draws = 0;
};

// The view object passed to paint, mouse and key handlers; it leads back to its box.
struct View {
    t_object ob;
    t_object *box;
};

} // namespace

// Hangs off o_state->box; jbox_new creates it and boxForget deletes it.
struct BoxState {
    t_object *view = nullptr;
    // Set by jbox_ready; until then paintPendingBoxes skips the box.
    bool ready = false;
    bool redrawAsked = false;
    cairo_surface_t *surface = nullptr;
    // Non-null only while paintBox runs, and it then points to that call's stack context.
    // jbox_start_layer, jbox_paint_layer and patcherview_get_jgraphics depend on it.
    _jgraphics *painting = nullptr;
    std::map<std::string, Layer> layers;
    std::vector<host::DrawCall> calls; // the last paint
};

namespace {

// Every box alive, oldest first.
std::vector<t_object *> &boxes()
{
    // Allocated once and never freed.
    static std::vector<t_object *> *all = new std::vector<t_object *>;
    return *all;
}

t_class *viewClass()
{
    static t_class *c = host::detail::internalClass("patcherview", sizeof(View), nullptr);
    return c;
}

BoxState *stateOf(const void *x)
{
    // Non-live objects give null; live objects that are not boxes give a null o_state->box.
    if (!host::isLive(x))
        return nullptr;
    return static_cast<const t_object *>(x)->o_state->box;
}

BoxState *stateOfView(t_object *view)
{
    // The class check rejects any object that is not a view.
    if (!host::isLive(view) || view->o_class != viewClass())
        return nullptr;
    return stateOf(reinterpret_cast<View *>(view)->box);
}

double side(double v)
{
    // The negated test also catches NaN. Example: NaN or 0.3 gives 1, and 5000 gives 4096.
    return !(v >= 1) ? 1 : v > kMaxSide ? kMaxSide : v;
}

int pixels(double v)
{
    // Rounds up. Example: 10.2 gives 11 pixels.
    return (int)std::ceil(side(v));
}

// A fresh transparent surface of the size, or the old one when it fits.
cairo_surface_t *surfaceOfSize(cairo_surface_t *old, double width, double height)
{
    int w = pixels(width), h = pixels(height);
    // When the pixel size matches, the old surface is cleared with the CLEAR operator and reused;
    // otherwise it is destroyed and a new one is made.
    if (old && cairo_image_surface_get_width(old) == w && cairo_image_surface_get_height(old) == h) {
        cairo_t *cr = cairo_create(old);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
        return old;
    }
    if (old)
        cairo_surface_destroy(old);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

void closeLayer(Layer &layer)
{
    // Frees only the open drawing context; the layer's surface stays.
    if (!layer.open)
        return;
    cairo_destroy(layer.open->cr);
    delete layer.open;
    layer.open = nullptr;
}

t_rect rectOf(t_object *x)
{
    // Requires the box object to begin with a t_jbox.
    return reinterpret_cast<t_jbox *>(x)->b_patching_rect;
}

// The "patching_rect" setter: the position as given, the size held to
// 1 .. kMaxSide.
t_err setPatchingRect(t_jbox *b, void *, long ac, t_atom *av)
{
    double *fields[4] = {&b->b_patching_rect.x, &b->b_patching_rect.y, &b->b_patching_rect.width,
                         &b->b_patching_rect.height};
    // Atoms fill x, y, width and height in that order, and fields with no atom keep their value.
    // Example: "10 20 0 5000" gives width 1 and height 4096; a non-finite x or y becomes 0.
    for (long i = 0; i < ac && i < 4; ++i) {
        double v = atom_getfloat(av + i);
        *fields[i] = i < 2 ? (std::isfinite(v) ? v : 0) : side(v);
    }
    return ERR_NONE;
}

t_symbol *sym(const char *text)
{
    return gensym(text);
}

template <class F> F methodOf(t_object *x, const char *selector)
{
    const Method *m = host::detail::findMethod(x->o_class, gensym(selector));
    // Only a method registered with the single type A_CANT is returned, so a typed message method
    // of the same name is never called with raw arguments.
    if (!m || m->types.size() != 1 || m->types[0] != A_CANT)
        return nullptr;
    return reinterpret_cast<F>(m->fn);
}

} // namespace

// ---- classes and boxes

extern "C" void class_setflags(t_class *c, long flags)
{
    // Flags are OR'd in and never cleared.
    if (c)
        c->flags |= flags;
}

extern "C" t_err jbox_initclass(t_class *c, long)
{
    if (!c)
        return ERR_GENERIC;
    // jbox_new refuses any class without this mark.
    c->isBox = true;
    // Four float64 values at b_patching_rect, no count field, stored through setPatchingRect.
    t_object *rect = attr_offset_array_new("patching_rect", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           calcoffset(t_jbox, b_patching_rect));
    object_method_imp(rect, sym("setmethod"), sym("set"), (void *)setPatchingRect);
    return class_addattr(c, rect);
}

extern "C" t_err jbox_new(t_jbox *b, long, long ac, t_atom *av)
{
    t_object *x = &b->b_ob;
    // Refuses a second jbox_new on the same box.
    if (!host::isLive(x) || !x->o_class->isBox || x->o_state->box)
        return ERR_GENERIC;
    BoxState *state = new BoxState;
    View *view = static_cast<View *>(object_alloc(viewClass()));
    view->box = x;
    state->view = &view->ob;
    x->o_state->box = state;
    boxes().push_back(x);
    // Starting rectangle. The attribute's "default" property, and then a "patching_rect"
    // dictionary entry, replace it; missing trailing values keep the starting ones. Example: a
    // default of "5 5 50" gives 5 5 50 100.
    b->b_patching_rect = {0, 0, 100, 100};
    AttrObject *attr = host::detail::findAttr(x->o_class, sym("patching_rect"));
    std::vector<t_atom> values = host::detail::attrDefault(attr);
    if (t_dictionary *d = object_dictionaryarg(ac, av))
        if (const std::vector<t_atom> *given = host::detail::dictionaryEntry(d, sym("patching_rect")))
            values = *given;
    // Calls the setter directly rather than setAttr, so no attribute_modified notification is sent
    // while the box is built.
    setPatchingRect(b, attr, (long)values.size(), values.data());
    return ERR_NONE;
}

extern "C" void jbox_ready(t_jbox *b)
{
    if (BoxState *state = stateOf(b)) {
        // Asking for a redraw here makes the next paintPendingBoxes paint the box for the first
        // time.
        state->ready = true;
        state->redrawAsked = true;
    }
}

void host::detail::boxForget(t_object *x)
{
    BoxState *state = x->o_state->box;
    if (!state)
        return;
    // Open layer contexts are closed before their surfaces are destroyed.
    for (auto &entry : state->layers) {
        closeLayer(entry.second);
        if (entry.second.surface)
            cairo_surface_destroy(entry.second.surface);
    }
    if (state->surface)
        cairo_surface_destroy(state->surface);
    object_free(state->view);
    delete state;
    x->o_state->box = nullptr;
    auto &all = boxes();
    all.erase(std::remove(all.begin(), all.end(), x), all.end());
}

extern "C" void jbox_free(t_jbox *b)
{
    if (host::isLive(b))
        host::detail::boxForget(&b->b_ob);
}

extern "C" void jbox_redraw(t_jbox *b)
{
    if (BoxState *state = stateOf(b))
        state->redrawAsked = true;
}

extern "C" t_err jbox_notify(t_jbox *b, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    static t_symbol *attrModified = gensym("attr_modified");
    // Reacts only to an attribute change that the box reports about itself; everything else is
    // accepted and ignored.
    if (msg != attrModified || sender != b || !stateOf(b))
        return ERR_NONE;
    // The name comes from the attribute class's "getname" method.
    t_symbol *name = static_cast<t_symbol *>(object_method_imp(data, sym("getname")));
    if (!name)
        return ERR_NONE;
    // Redraws for patching_rect, or for an attribute whose "paint" property is exactly "1".
    if (name == sym("patching_rect") || host::attributeProperty(b->b_ob.o_class, name->s_name, "paint") == "1")
        jbox_redraw(b);
    return ERR_NONE;
}

void host::detail::boxAttributeSet(t_object *x, AttrObject *attr)
{
    // Does nothing for objects that are not boxes, or for boxes before jbox_new.
    if (!x->o_class->isBox || !x->o_state->box)
        return;
    static t_symbol *attrModified = gensym("attr_modified");
    using Notify = t_err (*)(void *, t_symbol *, t_symbol *, void *, void *);
    // A class's own A_CANT notify takes the place of jbox_notify, and it gets the attribute's name
    // as its second argument.
    if (Notify notify = methodOf<Notify>(x, "notify"))
        notify(x, attrName(attr), attrModified, x, attr);
    else
        jbox_notify(reinterpret_cast<t_jbox *>(x), attrName(attr), attrModified, x, attr);
}

extern "C" t_err jbox_get_rect_for_view(t_object *box, t_object *, t_rect *rect)
{
    if (!stateOf(box) || !rect)
        return ERR_GENERIC;
    *rect = rectOf(box);
    return ERR_NONE;
}

// ---- layers

extern "C" t_jgraphics *jbox_start_layer(t_object *box, t_object *, t_symbol *name, double width, double height)
{
    BoxState *state = stateOf(box);
    // Layers can be started only during a paint.
    if (!state || !state->painting || !name)
        return nullptr;
    // operator[] creates the layer entry on first use.
    Layer &layer = state->layers[name->s_name];
    if (layer.open)
        return nullptr;
    int w = pixels(width), h = pixels(height);
    // A valid layer of the same pixel size gives null, telling the caller to reuse the cached
    // image; its draws count stays the same.
    if (layer.valid && cairo_image_surface_get_width(layer.surface) == w &&
        cairo_image_surface_get_height(layer.surface) == h)
        return nullptr;
    // Otherwise the surface is cleared or replaced, the old records are dropped, and draws goes up
    // by one.
    layer.surface = surfaceOfSize(layer.surface, width, height);
    layer.valid = true;
    layer.calls.clear();
    ++layer.draws;
    // The context records drawing calls into the layer's own list.
    layer.open = new _jgraphics{reinterpret_cast<_cairo *>(cairo_create(layer.surface)), &layer.calls, name->s_name};
    return layer.open;
}

extern "C" t_err jbox_end_layer(t_object *box, t_object *, t_symbol *name)
{
    BoxState *state = stateOf(box);
    if (!state || !name)
        return ERR_GENERIC;
    // An unknown name is ignored and still gives ERR_NONE.
    auto found = state->layers.find(name->s_name);
    if (found != state->layers.end())
        closeLayer(found->second);
    return ERR_NONE;
}

extern "C" t_err jbox_paint_layer(t_object *box, t_object *, t_symbol *name, double x, double y)
{
    BoxState *state = stateOf(box);
    if (!state || !state->painting || !name)
        return ERR_GENERIC;
    auto found = state->layers.find(name->s_name);
    // Fails for a layer that was never drawn or has been invalidated.
    if (found == state->layers.end() || !found->second.valid)
        return ERR_GENERIC;
    Layer &layer = found->second;
    // A paint_layer marker and then the layer's recorded calls, so the display list shows the
    // layer's content even when the cached image was reused.
    state->calls.push_back({"", "paint_layer", {x, y}, name->s_name});
    state->calls.insert(state->calls.end(), layer.calls.begin(), layer.calls.end());
    // A non-finite position is still recorded, but nothing is composited.
    if (std::isfinite(x) && std::isfinite(y)) {
        cairo_surface_flush(layer.surface);
        cairo_t *cr = reinterpret_cast<cairo_t *>(state->painting->cr);
        cairo_set_source_surface(cr, layer.surface, x, y);
        cairo_paint(cr);
    }
    return ERR_NONE;
}

extern "C" t_err jbox_invalidate_layer(t_object *box, t_object *, t_symbol *name)
{
    BoxState *state = stateOf(box);
    if (!state || !name)
        return ERR_GENERIC;
    auto found = state->layers.find(name->s_name);
    // The next jbox_start_layer on this layer will redraw it.
    if (found != state->layers.end())
        found->second.valid = false;
    return ERR_NONE;
}

extern "C" t_jgraphics *patcherview_get_jgraphics(t_object *view)
{
    BoxState *state = stateOfView(view);
    // Null outside a paint.
    return state ? state->painting : nullptr;
}

// ---- the embedding side

bool host::isBox(t_object *x)
{
    return stateOf(x) != nullptr;
}

void host::paintBox(t_object *x)
{
    BoxState *state = stateOf(x);
    // A paint already running for this box is not started again.
    if (!state || state->painting)
        return;
    // Cleared before the paint, so a jbox_redraw made during the paint leaves the box asking for
    // another.
    state->redrawAsked = false;
    t_rect r = rectOf(x);
    // Each paint begins on a cleared surface sized from the rectangle.
    state->surface = surfaceOfSize(state->surface, r.width, r.height);
    state->calls.clear();
    cairo_t *cr = cairo_create(state->surface);
    // The context lives on the stack, so painting points to it only until this call returns.
    _jgraphics g{reinterpret_cast<_cairo *>(cr), &state->calls, ""};
    state->painting = &g;
    using Paint = void (*)(void *, t_object *);
    // A class with no paint method leaves a blank surface and an empty display list.
    if (Paint paint = methodOf<Paint>(x, "paint"))
        paint(x, state->view);
    // The paint may have freed the box.
    if ((state = stateOf(x)) != nullptr) {
        // Closes any layer the paint left open.
        state->painting = nullptr;
        for (auto &entry : state->layers)
            closeLayer(entry.second);
    }
    cairo_destroy(cr);
}

void host::paintPendingBoxes()
{
    // Copied because a paint may create or free boxes, and that changes the list.
    std::vector<t_object *> now = boxes();
    for (t_object *x : now) {
        BoxState *state = stateOf(x);
        // stateOf skips boxes that an earlier paint in this loop freed.
        if (state && state->ready && state->redrawAsked)
            paintBox(x);
    }
}

const std::vector<host::DrawCall> &host::displayList(t_object *x)
{
    static const std::vector<DrawCall> none;
    BoxState *state = stateOf(x);
    return state ? state->calls : none;
}

long host::layerDraws(t_object *x, const std::string &layer)
{
    BoxState *state = stateOf(x);
    if (!state)
        return 0;
    auto found = state->layers.find(layer);
    return found == state->layers.end() ? 0 : found->second.draws;
}

bool host::writePNG(t_object *x, const std::string &path, std::string *error)
{
    BoxState *state = stateOf(x);
    // Fails before the first paint.
    if (!state || !state->surface) {
        *error = "nothing painted";
        return false;
    }
    cairo_status_t status = cairo_surface_write_to_png(state->surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

void host::mouse(t_object *x, MouseEvent event, double px, double py, long modifiers)
{
    static const char *const selectors[] = {"mousedown", "mousedrag", "mouseup",
                                            "mousemove", "mouseenter", "mouseleave"};
    BoxState *state = stateOf(x);
    if (!state)
        return;
    using Mouse = void (*)(void *, t_object *, t_pt, long);
    // The event is used as an index into selectors, in the order listed; with no handler the event
    // is dropped.
    if (Mouse handler = methodOf<Mouse>(x, selectors[(int)event]))
        handler(x, state->view, t_pt{px, py}, modifiers);
}

long host::key(t_object *x, long keycode, long modifiers, long character)
{
    BoxState *state = stateOf(x);
    if (!state)
        return 0;
    using Key = long (*)(void *, t_object *, long, long, long);
    Key handler = methodOf<Key>(x, "key");
    // Returns 0 when the class has no key handler.
    return handler ? handler(x, state->view, keycode, modifiers, character) : 0;
}
