/* ORBEL.map editing: the mouse and the delete key in the six modes. The
 * editor changes nothing itself; every edit is a message to the panner,
 * which then notifies "redraw", and the next paint reads the changed map.
 *
 * The selection holds, in edit_nodes, the selected nodes; in create_links,
 * the primary node alone; in edit_links, the primary node and then the
 * targets of its selected links. An id the panner has deleted meanwhile is
 * passed over, and a primary node that is gone counts as none. */
#include <algorithm>
#include <cmath>

#include "orbel_trisets.h"
#include "zmap_gui.h"

/* Shift and the left button, and nothing else. */
#define ZMAP_GUI_SHIFT_CLICK (HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON)

namespace {

/* ---------------- points, hits and snapping ---------------- */

/* The mouse point as box fractions (u, v). */
void zmap_gui_fractions(t_zmap_gui *x, t_object *view, t_pt pt, double uv[2])
{
    // The point is divided by the box's size in this view, so the box's left or top edge gives 0
    // and its right or bottom edge gives 1; for example, x 100 in a box 200 pixels wide gives u
    // 0.5.
    t_rect r;
    jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    uv[0] = pt.x / r.width;
    uv[1] = pt.y / r.height;
}

// Box fractions become map units running from -1000 to 1000. The v axis is flipped because pixel
// rows grow downward, so v 0 is y +1000; for example, u 0.25 and v 0.75 give (-500, -500).
void zmap_gui_map_point(const double uv[2], double p[2])
{
    p[0] = 2000 * uv[0] - 1000;
    p[1] = 1000 - 2000 * uv[1];
}

/* The first node, in ascending id, whose square of half side
 * nodescale·1000 map units holds p. */
bool zmap_gui_hit(t_zmap_gui *x, const ZoneMap *map, const double p[2], int32_t *id)
{
    // The first node the map's container yields whose hit square holds p wins, so a node lying
    // under an earlier one cannot be hit there. With nodescale 0.02, the square's half side is 20
    // map units.
    for (const auto &node : map->nodes)
        if (orbel_isPointOverNode(map, p[0], p[1], node.first, x->nodescale * 1000)) {
            *id = node.first;
            return true;
        }
    return false;
}

/* Onto the cartesian grid's lines, else onto the polar grid's rings and
 * radial lines, as the snapping switches say. */
void zmap_gui_snap(t_zmap_gui *x, double p[2])
{
    // The cartesian switch is tested first, so it wins when both snapping switches are on. For
    // example, with cartesianxdiv 4 and x 300: (0.15 + 0.5) · 4 = 2.6, which rounds to 3, giving u
    // 0.75 and x 500.
    if (x->cartesiangridsnap) {
        double X = (double)x->cartesianxdiv, Y = (double)x->cartesianydiv;
        double u = std::round((p[0] / 2000 + 0.5) * X) * (1 / X);
        // Rounding is done on the downward fraction, the same axis the box uses, and the result is
        // turned back into map y.
        double v = std::round((1 - (p[1] / 2000 + 0.5)) * Y) * (1 / Y);
        p[0] = 2000 * u - 1000;
        p[1] = 1000 - 2000 * v;
    } else if (x->polargridsnap) {
        const double twoPi = 6.283185307179586;
        double R = (double)x->polarraddiv, C = (double)x->polarcondiv;
        double qx = p[0] / 1000, qy = p[1] / 1000;
        // The radius is measured in half widths of the map and rounded to a multiple of
        // 1/polarcondiv. For example, with polarcondiv 4, a radius of 0.6 gives 2.4, which rounds
        // to 2, so the point lands on radius 0.5, or 500 units.
        double r = std::round(std::sqrt(qx * qx + qy * qy) * C) * (1 / C);
        // The angle is rounded to a multiple of 2π/polarraddiv. For example, with polarraddiv 8,
        // 0.5 rad gives 0.64, which rounds to 1, so the angle becomes π/4.
        double a = std::round(std::atan2(qy, qx) / twoPi * R) * twoPi * (1 / R);
        p[0] = 1000 * (std::cos(a) * r);
        p[1] = 1000 * (std::sin(a) * r);
    }
}

bool zmap_gui_selected(t_zmap_gui *x, int32_t id)
{
    return std::find(x->selection.begin(), x->selection.end(), id) != x->selection.end();
}

// An id is added only when absent, so each id appears at most once in the selection.
void zmap_gui_select(t_zmap_gui *x, int32_t id)
{
    if (!zmap_gui_selected(x, id))
        x->selection.push_back(id);
}

// Every copy of id is removed; nothing changes when it is absent.
void zmap_gui_unselect(t_zmap_gui *x, int32_t id)
{
    x->selection.erase(std::remove(x->selection.begin(), x->selection.end(), id), x->selection.end());
}

/* A link may run from primary p to node n: derived to speaker, or virtual
 * to speaker or silent. */
bool zmap_gui_linkable(const ZoneNode *p, const ZoneNode *n)
{
    // No other pair is linkable, so a speaker or silent node never acts as a primary here.
    return (p->type == ZONE_DERIVED && n->type == ZONE_SPEAKER) ||
           (p->type == ZONE_VIRTUAL && (n->type == ZONE_SPEAKER || n->type == ZONE_SILENT));
}

// The pointer points into the panner's map; it is NULL when p has no link to target.
const ZoneLink *zmap_gui_link(const ZoneNode *p, int32_t target)
{
    for (const auto &link : p->links)
        if (link.second.targetnode == target)
            return &link.second;
    return NULL;
}

/* The primary node of the link modes, or NULL when there is none or it is
 * gone (the selection is then dropped). */
const ZoneNode *zmap_gui_primary(t_zmap_gui *x, const ZoneMap *map)
{
    // When the primary is gone, clearing drops the edit_links targets as well, so the next hit can
    // take a new primary.
    const ZoneNode *p = x->selection.empty() ? NULL : zmap_gui_node(map, x->selection[0]);
    if (!p)
        x->selection.clear();
    return p;
}

/* ---------------- messages ---------------- */

void zmap_gui_send_ids(t_zmap_gui *x, t_symbol *selector, std::initializer_list<t_atom_long> ids)
{
    // The array is sized for the largest call, triset_create's map index plus four ids.
    t_atom out[5];
    long n = 0;
    atom_setlong(out + n++, zmap_gui_map_index(x));
    for (t_atom_long id : ids)
        atom_setlong(out + n++, id);
    zmap_gui_send(x, selector, n, out);
}

void zmap_gui_send_position(t_zmap_gui *x, int32_t id, double px, double py)
{
    t_atom out[4];
    atom_setlong(out, zmap_gui_map_index(x));
    atom_setlong(out + 1, id);
    atom_setfloat(out + 2, px);
    atom_setfloat(out + 3, py);
    zmap_gui_send(x, _s_node_position, 4, out);
}

/* `nodetype`, `nodechannel` and `nodetrim` show the one selected node;
 * with none or several, the two texts are empty. */
void zmap_gui_show_node(t_zmap_gui *x, const ZoneMap *map, const char *trimFormat)
{
    // Only a selection of exactly one node that still exists is shown.
    const ZoneNode *n = x->selection.size() == 1 ? zmap_gui_node(map, x->selection[0]) : NULL;
    t_symbol *channel = _s_empty_sym, *trim = _s_empty_sym;
    if (n) {
        x->nodetype = (int8_t)n->type;
        object_attr_touch(x, _s_nodetype);
        // Virtual and silent nodes leave both texts empty. The channel is shown counting from one:
        // stored 0 prints "1".
        if (n->type == ZONE_SPEAKER || n->type == ZONE_DERIVED) {
            char text[ZMAP_GUI_TEXT_BYTES];
            zmap_gui_print(text, "%lld", (long long)n->channel + 1);
            channel = gensym(text);
            // The format comes from the caller: a click passes "%.2lf" and the rubber band passes
            // "%.3lf".
            zmap_gui_print(text, trimFormat, n->trim);
            trim = gensym(text);
        }
    }
    zmap_gui_set_text(x, _s_nodechannel, &x->nodechannel, channel);
    zmap_gui_set_text(x, _s_nodetrim, &x->nodetrim, trim);
}

/* ---------------- mouse-down in each mode ---------------- */

void zmap_gui_create_node(t_zmap_gui *x, const ZoneMap *map, const double p[2], bool shift)
{
    int32_t id;
    // A shift-click on a node deletes it. A plain click, or a shift-click on empty space, creates
    // a node at the snapped point instead.
    if (shift && zmap_gui_hit(x, map, p, &id) && id != -1) {
        zmap_gui_send_ids(x, _s_node_delete, {id});
        return;
    }
    // The snap works on a copy, so the caller's point stays unsnapped.
    double at[2] = {p[0], p[1]};
    zmap_gui_snap(x, at);
    t_atom out[7];
    atom_setlong(out, zmap_gui_map_index(x));
    // The atoms go in this order: map index, id -1, the snapped position, 1, the `nodetype`
    // attribute and 1.0.
    atom_setlong(out + 1, -1);
    atom_setfloat(out + 2, at[0]);
    atom_setfloat(out + 3, at[1]);
    atom_setlong(out + 4, 1);
    atom_setlong(out + 5, x->nodetype);
    atom_setfloat(out + 6, 1.0);
    zmap_gui_send(x, _s_node_create, 7, out);
}

void zmap_gui_toggle_triset(t_zmap_gui *x, const ZoneMap *map)
{
    // Only the first three entries of hoverSet are read, so it must hold at least three. Entry 0
    // at -1 means no triangle lay under the mouse.
    std::vector<int32_t> members(x->hoverSet.begin(), x->hoverSet.begin() + 3);
    if (members[0] == -1)
        return;
    // If any member has been deleted since the last mouse move, the click does nothing.
    for (int32_t id : members)
        if (!zmap_gui_node(map, id))
            return;
    int32_t set;
    // A triset already made of these three nodes is deleted; otherwise one is created with id -1,
    // so the click toggles it.
    if (orbel_getSetFromNodes(map, members, &set))
        zmap_gui_send_ids(x, _s_triset_delete, {set});
    else
        zmap_gui_send_ids(x, _s_triset_create, {-1, members[0], members[1], members[2]});
}

/* A virtual or derived node hit with no primary becomes the primary. */
void zmap_gui_take_primary(t_zmap_gui *x, int32_t id, const ZoneNode *n, t_symbol *virtualHint, t_symbol *derivedHint)
{
    // A hit on a speaker or silent node with no primary is ignored.
    if (n->type != ZONE_VIRTUAL && n->type != ZONE_DERIVED)
        return;
    // The whole selection is replaced by the one new primary.
    x->selection.assign(1, id);
    zmap_gui_hint(x, n->type == ZONE_VIRTUAL ? virtualHint : derivedHint);
}

void zmap_gui_create_link(t_zmap_gui *x, const ZoneMap *map, int32_t id, bool shift)
{
    const ZoneNode *n = zmap_gui_node(map, id);
    const ZoneNode *p = zmap_gui_primary(x, map);
    if (!p) {
        zmap_gui_take_primary(x, id, n, _s_hint_create_links_vnode_selected, _s_hint_create_links_dnode_selected);
        return;
    }
    // Clicking a node that is already selected (in this mode, the primary itself) or a node it may
    // not link to does nothing.
    if (zmap_gui_selected(x, id) || !zmap_gui_linkable(p, n))
        return;
    int32_t primary = x->selection[0];
    // A new link gets weight 1.0. A plain click then drops the primary so the next click picks a
    // fresh one, while shift keeps it for chaining more links. A shift-click on an existing link
    // deletes it; a plain click on one does nothing.
    if (!zmap_gui_link(p, id)) {
        t_atom out[4];
        atom_setlong(out, zmap_gui_map_index(x));
        atom_setlong(out + 1, primary);
        atom_setlong(out + 2, id);
        atom_setfloat(out + 3, 1.0);
        zmap_gui_send(x, _s_link_create, 4, out);
        if (!shift)
            x->selection.clear();
    } else if (shift) {
        zmap_gui_send_ids(x, _s_link_delete, {primary, id});
    }
}

void zmap_gui_edit_node(t_zmap_gui *x, const ZoneMap *map, int32_t id, bool shift)
{
    // A plain click on an unselected node replaces the selection and shift adds to it. A
    // shift-click on a selected node removes it, while a plain click on one keeps the whole group,
    // so a drag moves them all.
    if (!zmap_gui_selected(x, id)) {
        if (!shift)
            x->selection.clear();
        zmap_gui_select(x, id);
    } else if (shift) {
        zmap_gui_unselect(x, id);
    }
    zmap_gui_show_node(x, map, "%.2lf");
}

void zmap_gui_edit_link(t_zmap_gui *x, const ZoneMap *map, int32_t id, bool shift)
{
    const ZoneNode *n = zmap_gui_node(map, id);
    const ZoneNode *p = zmap_gui_primary(x, map);
    if (!p) {
        zmap_gui_take_primary(x, id, n, _s_hint_edit_links_vnode_selected, _s_hint_edit_links_dnode_selected);
    } else if (zmap_gui_linkable(p, n) && zmap_gui_link(p, id)) {
        int32_t primary = x->selection[0];
        // For a target already selected, shift unselects it, while a plain click narrows the
        // selection to the primary and this one link.
        if (zmap_gui_selected(x, id)) {
            if (shift)
                zmap_gui_unselect(x, id);
            else
                x->selection = {primary, id};
        } else if (x->selection.size() == 1) {
            zmap_gui_select(x, id);
            zmap_gui_hint(x, _s_hint_edit_links_link_selected);
        } else {
            if (!shift)
                x->selection.assign(1, primary);
            zmap_gui_select(x, id);
        }
    }
    // The weight is shown only when exactly one link is selected, that is, when the selection is
    // {primary, target} and that link still exists.
    t_symbol *weight = _s_empty_sym;
    const ZoneNode *primary = x->selection.size() == 2 ? zmap_gui_node(map, x->selection[0]) : NULL;
    if (const ZoneLink *link = primary ? zmap_gui_link(primary, x->selection[1]) : NULL) {
        char text[ZMAP_GUI_TEXT_BYTES];
        zmap_gui_print(text, "%.3lf", link->weight);
        weight = gensym(text);
    }
    zmap_gui_set_text(x, _s_linkweight, &x->linkweight, weight);
}

/* A press in create_links, edit_nodes or edit_links. */
void zmap_gui_press_node(t_zmap_gui *x, const ZoneMap *map, const double p[2], bool shift)
{
    int32_t id;
    // nodeHit decides whether the following drag moves nodes and whether the mouse-up snaps them.
    if (zmap_gui_hit(x, map, p, &id)) {
        x->nodeHit = 1;
        if (x->mode == ZMAP_GUI_CREATE_LINKS)
            zmap_gui_create_link(x, map, id, shift);
        else if (x->mode == ZMAP_GUI_EDIT_NODES)
            zmap_gui_edit_node(x, map, id, shift);
        else
            zmap_gui_edit_link(x, map, id, shift);
    } else if (x->mode == ZMAP_GUI_EDIT_NODES) {
        // The selection is kept here; the rubber band drawn at paint time rebuilds it.
        zmap_gui_update_node_attrs(x, 0); /* the rubber band selects */
    } else {
        // Empty space in the link modes drops the primary and any targets.
        x->selection.clear();
        if (x->mode == ZMAP_GUI_EDIT_LINKS)
            zmap_gui_set_text(x, _s_linkweight, &x->linkweight, _s_empty_sym);
    }
}

} // namespace

/* ---------------- mouse ---------------- */

void zmap_gui_mousedown(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers)
{
    double uv[2], p[2];
    zmap_gui_fractions(x, view, pt, uv);
    zmap_gui_map_point(uv, p);
    // The modifiers must match exactly, so shift held with any other modifier counts as a plain
    // click.
    bool shift = modifiers == ZMAP_GUI_SHIFT_CLICK;
    const ZoneMap *map = zmap_gui_shown_map(x);
    x->mouseDown = 1;
    if (x->mode == ZMAP_GUI_AUDITION) {
        // Audition only stores the point here; zmap_gui_audition sends it at paint time.
        x->mousePt[0] = uv[0];
        x->mousePt[1] = uv[1];
    } else if (x->mode == ZMAP_GUI_CREATE_NODES) {
        x->downPt[0] = uv[0];
        x->downPt[1] = uv[1];
        if (map)
            zmap_gui_create_node(x, map, p, shift);
    } else if (x->mode == ZMAP_GUI_CREATE_TRISETS) {
        if (map)
            zmap_gui_toggle_triset(x, map);
    } else {
        // Both points start equal, so the rubber band begins with no area.
        x->downPt[0] = x->dragPt[0] = uv[0];
        x->downPt[1] = x->dragPt[1] = uv[1];
        x->nodeHit = 0;
        if (map)
            zmap_gui_press_node(x, map, p, shift);
    }
    jbox_redraw(&x->box);
}

void zmap_gui_mousedrag(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers)
{
    (void)modifiers;
    double uv[2];
    zmap_gui_fractions(x, view, pt, uv);
    x->mouseDown = 1;
    if (x->mode == ZMAP_GUI_AUDITION) {
        x->mousePt[0] = uv[0];
        x->mousePt[1] = uv[1];
    } else if (x->mode == ZMAP_GUI_EDIT_NODES) {
        // The step is measured from the previous drag event, not from the press, and is added to
        // each node's current position. For example, du 0.01 moves a node +20 units in x, while a
        // positive dv lowers y by 2000·dv.
        double du = uv[0] - x->dragPt[0], dv = uv[1] - x->dragPt[1];
        x->dragPt[0] = uv[0];
        x->dragPt[1] = uv[1];
        const ZoneMap *map = zmap_gui_shown_map(x);
        /* No snapping while dragging; the mouse-up snaps. */
        std::vector<int32_t> moved = x->selection;
        // Without a node hit the drag is a rubber band, and no positions are sent.
        for (size_t i = 0; map && x->nodeHit && i < moved.size(); i++)
            if (const ZoneNode *n = zmap_gui_node(map, moved[i]))
                zmap_gui_send_position(x, moved[i], n->position[0] + 2000 * du, n->position[1] - 2000 * dv);
    }
    jbox_redraw(&x->box);
}

void zmap_gui_mouseup(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers)
{
    (void)view;
    (void)pt;
    (void)modifiers;
    // A mouse-up with no matching press in this box is ignored.
    if (!x->mouseDown)
        return;
    const ZoneMap *map = zmap_gui_shown_map(x);
    // Snapping happens only after a node drag with a snap switch on. Each selected node snaps on
    // its own, so a group's shape can change.
    if (x->mode == ZMAP_GUI_EDIT_NODES && x->nodeHit && map && (x->cartesiangridsnap || x->polargridsnap)) {
        std::vector<int32_t> moved = x->selection;
        for (int32_t id : moved)
            if (const ZoneNode *n = zmap_gui_node(map, id)) {
                double at[2] = {n->position[0], n->position[1]};
                zmap_gui_snap(x, at);
                zmap_gui_send_position(x, id, at[0], at[1]);
            }
    }
    x->mouseDown = 0;
    x->nodeHit = 0;
    jbox_redraw(&x->box);
}

void zmap_gui_mouseenter(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers)
{
    (void)view;
    (void)pt;
    (void)modifiers;
    x->mouseInside = 1;
}

void zmap_gui_mouseleave(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers)
{
    (void)view;
    (void)pt;
    (void)modifiers;
    x->mouseInside = 0;
    if (x->mode == ZMAP_GUI_CREATE_TRISETS) {
        // Leaving the box clears the hovered triangle, so a click cannot toggle a triset that is
        // no longer shown.
        x->hoverSet[0] = -1;
        jbox_redraw(&x->box);
    }
}

void zmap_gui_mousemove(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers)
{
    (void)modifiers;
    // A repeated report at the same pixel is ignored, which saves a triangle search and a redraw.
    if (pt.x == x->movePt[0] && pt.y == x->movePt[1])
        return;
    x->movePt[0] = pt.x;
    x->movePt[1] = pt.y;
    // The redraw lets the paint read the new movePt.
    if (x->mode == ZMAP_GUI_CREATE_LINKS) {
        jbox_redraw(&x->box);
    } else if (x->mode == ZMAP_GUI_CREATE_TRISETS) {
        const ZoneMap *map = zmap_gui_shown_map(x);
        double uv[2], p[2];
        zmap_gui_fractions(x, view, pt, uv);
        zmap_gui_map_point(uv, p);
        // The nearest triangle's ids are written into hoverSet; outside the box, or with no map,
        // it is marked empty.
        if (map && x->mouseInside)
            orbel_findClosestTriangle(map, p[0], p[1], x->hoverSet);
        else
            x->hoverSet[0] = -1;
        jbox_redraw(&x->box);
    }
}

/* ---------------- keys ---------------- */

long zmap_gui_key(t_zmap_gui *x, t_object *view, long keycode, long modifiers, long textcharacter)
{
    (void)view;
    (void)modifiers;
    (void)textcharacter;
    const ZoneMap *map = zmap_gui_shown_map(x);
    // Returning 0 leaves any other key to the host.
    if (keycode != HOST_KEY_DELETE || !map)
        return 0;
    // The selection is copied before being walked; ids deleted meanwhile are skipped.
    std::vector<int32_t> selected = x->selection;
    if (x->mode == ZMAP_GUI_EDIT_NODES && !selected.empty()) {
        for (int32_t id : selected)
            if (zmap_gui_node(map, id))
                zmap_gui_send_ids(x, _s_node_delete, {id});
        x->selection.clear();
        zmap_gui_update_node_attrs(x, 0);
    } else if (x->mode == ZMAP_GUI_EDIT_LINKS && selected.size() >= 2) {
        // If the primary is gone, nothing is deleted. Targets start at index 1.
        for (size_t i = 1; zmap_gui_node(map, selected[0]) && i < selected.size(); i++)
            if (zmap_gui_node(map, selected[i]))
                zmap_gui_send_ids(x, _s_link_delete, {selected[0], selected[i]});
        x->selection.clear();
        zmap_gui_set_text(x, _s_linkweight, &x->linkweight, _s_empty_sym);
    } else {
        return 0;
    }
    jbox_redraw(&x->box);
    return 1;
}

/* ---------------- at paint time ---------------- */

void zmap_gui_audition(t_zmap_gui *x)
{
    // While the button is held, every paint sends coords again, even if the mouse has not moved.
    if (x->mode != ZMAP_GUI_AUDITION || !x->mouseDown)
        return;
    t_atom out[2];
    atom_setfloat(out, 2000 * x->mousePt[0] - 1000);
    atom_setfloat(out + 1, 1000 - 2000 * x->mousePt[1]);
    zmap_gui_send(x, _s_coords, 2, out);
}

void zmap_gui_rubberband(t_zmap_gui *x, t_jgraphics *g, double W, double H)
{
    // The corners are ordered so a drag in any direction gives a positive width and height.
    double u0 = std::fmin(x->downPt[0], x->dragPt[0]), u1 = std::fmax(x->downPt[0], x->dragPt[0]);
    double v0 = std::fmin(x->downPt[1], x->dragPt[1]), v1 = std::fmax(x->downPt[1], x->dragPt[1]);
    jgraphics_set_source_jrgba(g, &x->selectioncolor);
    jgraphics_rectangle_draw_fast(g, u0 * W, v0 * H, (u1 - u0) * W, (v1 - v0) * H, x->selectionlinewidth);
    // The rectangle is stored as xmin, ymax, xmax, ymin because the top edge v0 maps to the
    // largest y.
    x->selectRect[0] = 2000 * u0 - 1000;
    x->selectRect[1] = 1000 - 2000 * v0;
    x->selectRect[2] = 2000 * u1 - 1000;
    x->selectRect[3] = 1000 - 2000 * v1;
    const ZoneMap *map = zmap_gui_shown_map(x);
    if (!map)
        return;
    // The selection is rebuilt from scratch on every paint. Nodes lying exactly on an edge count
    // as inside.
    x->selection.clear();
    for (const auto &node : map->nodes) {
        const double *at = node.second.position;
        if (x->selectRect[0] <= at[0] && at[0] <= x->selectRect[2] && x->selectRect[3] <= at[1] &&
            at[1] <= x->selectRect[1])
            x->selection.push_back(node.first);
    }
    zmap_gui_show_node(x, map, "%.3lf");
}
