/* ORBEL.map drawing: the background and the map in two cached layers, then
 * the mouse node and the overlays of the mode straight into the box.
 *
 * Positions: map units -1000..1000 (y upward) become box pixels (y
 * downward). Trisets, nodes, links, node texts and the hover triset are
 * held inside the box; the trajectory and the selection are not. */
#include <cmath>
#include <cstdio>

#include "zmap_gui.h"

namespace {

// Box size in pixels, as read once per paint from the view's rectangle and passed to every drawing
// helper.
struct Frame {
    double W, H;
};

/* 0 for 0 or less and for what is not a number, 1 for 1 or more. */
double zmap_gui_unit(double v)
{
    // Writing the test as !(v > 0) makes NaN fail it as well, so NaN maps to 0 rather than passing
    // through both comparisons.
    return !(v > 0) ? 0 : v >= 1 ? 1 : v;
}

void zmap_gui_position(const Frame &f, const double *p, bool clamped, double out[2])
{
    // Maps -1000..1000 to 0..1 and flips y. For example, with W = 200, the map point (500, -500)
    // gives u = 0.75, so 150 px, and v = 1 - 0.25 = 0.75, so 0.75·H. The map centre (0,0) lands in
    // the middle of the box.
    double u = p[0] / 2000 + 0.5, v = 1 - (p[1] / 2000 + 0.5);
    out[0] = (clamped ? zmap_gui_unit(u) : u) * f.W;
    out[1] = (clamped ? zmap_gui_unit(v) : v) * f.H;
}

/* The three members of a triset drawn from the map, or false when it has
 * not exactly three or one is gone. */
bool zmap_gui_triangle(const Frame &f, const ZoneMap *map, const std::vector<int32_t> &members, double pts[3][2])
{
    // Members are looked up in order, and their pixel positions are clamped into the box, so a
    // triangle is never drawn partly outside.
    if (members.size() != 3)
        return false;
    for (int i = 0; i < 3; i++) {
        const ZoneNode *n = zmap_gui_node(map, members[i]);
        if (!n)
            return false;
        zmap_gui_position(f, n->position, true, pts[i]);
    }
    return true;
}

void zmap_gui_font(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    jgraphics_select_font_face(g, "Sans Serif", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL);
    // Text size follows the box height, so labels scale when the box is resized.
    jgraphics_set_font_size(g, f.H * x->textscale);
}

void zmap_gui_text(t_jgraphics *g, double px, double py, const char *text)
{
    jgraphics_move_to(g, px, py);
    jgraphics_show_text(g, text);
}

/* The middle of the segment from a to b. */
void zmap_gui_middle(const double a[2], const double b[2], double out[2])
{
    // The lower coordinate plus half the distance equals (a + b) / 2. For a = 10 and b = 30 this
    // gives 10 + 10 = 20.
    out[0] = std::fmin(a[0], b[0]) + std::fabs(a[0] - b[0]) / 2;
    out[1] = std::fmin(a[1], b[1]) + std::fabs(a[1] - b[1]) / 2;
}

void zmap_gui_path(t_jgraphics *g, double pts[3][2])
{
    jgraphics_move_to(g, pts[0][0], pts[0][1]);
    jgraphics_line_to(g, pts[1][0], pts[1][1]);
    jgraphics_line_to(g, pts[2][0], pts[2][1]);
    jgraphics_close_path(g);
}

void zmap_gui_edges(t_jgraphics *g, double pts[3][2], double width)
{
    // (i + 1) % 3 wraps the last edge back to the first point, drawing 0–1, 1–2 and 2–0 as
    // separate lines with the given width.
    for (int i = 0; i < 3; i++)
        jgraphics_line_draw_fast(g, pts[i][0], pts[i][1], pts[(i + 1) % 3][0], pts[(i + 1) % 3][1], width);
}

double zmap_gui_decibels(double v, double top)
{
    // A zero, negative or NaN gain gives the -90 floor. Otherwise 20·log10 is clamped to -90..top:
    // 0.5 gives about -6.02, and 10 gives 20, or 10 when top is 10. Passing HUGE_VAL as top leaves
    // the upper end open.
    if (!(v > 0))
        return -90;
    double db = 20 * std::log10(v);
    return db < -90 ? -90 : db > top ? top : db;
}

} // namespace

/* An arrow head with its tip at tip, opening toward from (pixels). */
static void zmap_gui_paintarrow(t_zmap_gui *x, t_jgraphics *g, const double tip[2], const double from[2])
{
    // These are cos and sin of 22.5°. The two wings are the unit direction rotated by +22.5° and
    // -22.5°, giving a 45° head.
    const double c = 0.9238795325112867, s = 0.3826834323650898;
    double dx = from[0] - tip[0], dy = from[1] - tip[1];
    // The tiny added term keeps length above zero when tip equals from. The direction then becomes
    // (0, 0) and the head collapses onto the tip instead of dividing by zero.
    double length = std::sqrt(dx * dx + dy * dy + 2.220446049250313e-16);
    double ux = dx / length, uy = dy / length, size = x->linkarrowsize;
    jgraphics_move_to(g, tip[0], tip[1]);
    // This is the rotation (ux·c − uy·s, ux·s + uy·c), scaled by linkarrowsize pixels. The next
    // line uses the mirrored rotation.
    jgraphics_line_to(g, tip[0] + size * (ux * c - uy * s), tip[1] + size * (ux * s + uy * c));
    jgraphics_line_to(g, tip[0] + size * (ux * c + uy * s), tip[1] + size * (-ux * s + uy * c));
    jgraphics_close_path(g);
    jgraphics_fill(g);
}

/* ---------------- background layer ---------------- */

static void zmap_gui_paintgrids(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    const double W = f.W, H = f.H;
    jgraphics_set_source_jrgba(g, &x->gridcolor);
    // The border is always drawn in the grid colour, even with both grids off.
    jgraphics_rectangle_draw_fast(g, 0, 0, W, H, 1);
    if (x->cartesiangrid) {
        double ydiv = (double)x->cartesianydiv, xdiv = (double)x->cartesianxdiv;
        // Division counts below 2 draw no inner lines. With ydiv = 4, horizontal lines fall at
        // H/4, H/2 and 3H/4.
        for (t_atom_long i = 1; x->cartesianydiv >= 2 && i < x->cartesianydiv; i++)
            jgraphics_line_draw_fast(g, 0, i * H / ydiv, W, i * H / ydiv, 1);
        for (t_atom_long i = 1; x->cartesianxdiv >= 2 && i < x->cartesianxdiv; i++)
            jgraphics_line_draw_fast(g, i * W / xdiv, 0, i * W / xdiv, H, 1);
    }
    if (x->polargrid) {
        /* Ring i has radius i·1000/n map units; they go on to the corners. */
        double n = (double)x->polarcondiv;
        jgraphics_set_line_width(g, 1);
        // The radius in pixels is i·W/(2n) by i·H/(2n), so ring n touches the box edges. Rings
        // continue while i ≤ n·√2 so they cover the corners; with n = 4, rings 0..5 are drawn, and
        // ring 0 has zero size.
        for (t_atom_long i = 0; n >= 1 && i <= n * 1.414214; i++) {
            jgraphics_ellipse(g, W / 2 - i * W / (2 * n), H / 2 - i * H / (2 * n), i * W / n, i * H / n);
            jgraphics_stroke(g);
        }
        // L is half the width times √2, the length from the centre to a corner of a square box.
        double m = (double)x->polarraddiv, L = 0.5 * W * 1.414214;
        for (t_atom_long k = 0; x->polarraddiv >= 2 && k <= x->polarraddiv; k++) {
            // Angles grow clockwise on screen because pixel y points down. With m = 4, spokes go
            // right, down, left and up.
            double a = 6.283185307179586 * k / m;
            jgraphics_line_draw_fast(g, W / 2, H / 2, W / 2 + L * std::cos(a), H / 2 + L * std::sin(a), 1);
        }
    }
}

static void zmap_gui_paint_background_layer(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    jgraphics_rectangle_fill_fast(g, 0, 0, f.W, f.H);
    zmap_gui_paintgrids(x, g, f);
}

/* ---------------- map layer ---------------- */

static void zmap_gui_painttrisets(t_zmap_gui *x, t_jgraphics *g, const Frame &f, const ZoneMap *map)
{
    if (map->sets.empty())
        return;
    double pts[3][2];
    // All fills are drawn before any border, so a later triset's fill cannot cover an earlier
    // one's edges.
    jgraphics_set_source_jrgba(g, &x->trisetfill);
    for (const auto &set : map->sets)
        if (zmap_gui_triangle(f, map, set.second, pts)) {
            zmap_gui_path(g, pts);
            jgraphics_fill(g);
        }
    jgraphics_set_source_jrgba(g, &x->trisetborder);
    for (const auto &set : map->sets)
        if (zmap_gui_triangle(f, map, set.second, pts))
            zmap_gui_edges(g, pts, x->trisetlinewidth);
    if (!x->trisetids)
        return;
    jgraphics_set_source_jrgba(g, &x->trisettextcolor);
    zmap_gui_font(x, g, f);
    for (const auto &set : map->sets) {
        if (!zmap_gui_triangle(f, map, set.second, pts))
            continue;
        double centroid[2] = {0, 0}, at[2];
        // zmap_gui_triangle has just confirmed that all three members exist, so n is set here. The
        // centroid is averaged in map units, then converted and clamped.
        for (int32_t id : set.second) {
            const ZoneNode *n = zmap_gui_node(map, id);
            centroid[0] += n->position[0] / 3;
            centroid[1] += n->position[1] / 3;
        }
        zmap_gui_position(f, centroid, true, at);
        char text[ZMAP_GUI_TEXT_BYTES];
        zmap_gui_print(text, "%d", (int)set.first);
        zmap_gui_text(g, at[0], at[1], text);
    }
}

static const t_jrgba *zmap_gui_node_color(t_zmap_gui *x, int32_t type)
{
    switch (type) {
    case ZONE_SPEAKER: return &x->nodefill;
    case ZONE_VIRTUAL: return &x->vnodefill;
    case ZONE_DERIVED: return &x->dnodefill;
    case ZONE_SILENT: return &x->snodefill;
    // A node of any other type gets no colour and is skipped by paintnodes, though paintnodestext
    // may still label it.
    default: return NULL;
    }
}

/* A node-sized filled ellipse centred on p (pixels). */
static void zmap_gui_node_shape(t_zmap_gui *x, t_jgraphics *g, const Frame &f, const double p[2])
{
    // The node size is a fraction of the box in each axis, so nodes stretch with a non-square box.
    double w = f.W * x->nodescale, h = f.H * x->nodescale;
    jgraphics_ellipse(g, p[0] - w / 2, p[1] - h / 2, w, h);
    jgraphics_fill(g);
}

static void zmap_gui_paintnodes(t_zmap_gui *x, t_jgraphics *g, const Frame &f, const ZoneMap *map)
{
    for (const auto &node : map->nodes) {
        const t_jrgba *color = zmap_gui_node_color(x, node.second.type);
        if (!color)
            continue;
        double p[2];
        zmap_gui_position(f, node.second.position, true, p);
        jgraphics_set_source_jrgba(g, color);
        zmap_gui_node_shape(x, g, f, p);
    }
}

static void zmap_gui_paintlinks(t_zmap_gui *x, t_jgraphics *g, const Frame &f, const ZoneMap *map)
{
    if (map->nodes.empty())
        return;
    // The font is set once, before the loop, and only when weights will be printed.
    if (x->linkweights)
        zmap_gui_font(x, g, f);
    for (const auto &node : map->nodes) {
        const ZoneNode &S = node.second;
        bool virtualSource = S.type == ZONE_VIRTUAL;
        // Only virtual and derived nodes act as link sources. A speaker or silent node's own links
        // are never drawn.
        if (!virtualSource && S.type != ZONE_DERIVED)
            continue;
        double sp[2];
        zmap_gui_position(f, S.position, true, sp);
        // The total covers only links whose target exists and is not derived, the same links drawn
        // below, so their percentages add to 100.
        double sum = 0;
        for (const auto &link : S.links) {
            const ZoneNode *T = zmap_gui_node(map, link.second.targetnode);
            if (T && T->type != ZONE_DERIVED)
                sum += link.second.weight;
        }
        for (const auto &link : S.links) {
            const ZoneNode *T = zmap_gui_node(map, link.second.targetnode);
            if (!T || T->type == ZONE_DERIVED)
                continue;
            double tp[2];
            zmap_gui_position(f, T->position, true, tp);
            jgraphics_set_source_jrgba(g, virtualSource ? &x->vlinkcolor : &x->dlinkcolor);
            jgraphics_line_draw_fast(g, sp[0], sp[1], tp[0], tp[1], x->linklinewidth);
            if (x->linkarrows)
                zmap_gui_paintarrow(x, g, virtualSource ? tp : sp, virtualSource ? sp : tp);
            if (!x->linkweights)
                continue;
            double w = link.second.weight, at[2];
            char text[ZMAP_GUI_TEXT_BYTES];
            if (virtualSource)
                zmap_gui_print(text, "%.2lf (%.1lf%%)", w, sum > 0 ? 100 * w / sum : 0.0);
            else
                zmap_gui_print(text, "%.2lf", x->gainsmode == 1 ? zmap_gui_decibels(w, HUGE_VAL) : w);
            zmap_gui_middle(sp, tp, at);
            jgraphics_set_source_jrgba(g, virtualSource ? &x->vlinktextcolor : &x->dlinktextcolor);
            zmap_gui_text(g, at[0], at[1], text);
        }
    }
}

/* The text beside a node: for a speaker or derived node its channel (from
 * 1), id and trim as the switches choose; for other nodes only the id. */
static void zmap_gui_node_label(t_zmap_gui *x, int32_t id, const ZoneNode &n, char *text)
{
    text[0] = 0;
    if (n.type != ZONE_SPEAKER && n.type != ZONE_DERIVED) {
        if (x->nodeids)
            zmap_gui_print(text, "(%d)", (int)id);
        return;
    }
    // Channels are stored from 0 and shown from 1, so channel 0 prints as "1".
    long long channel = (long long)n.channel + 1;
    double trim = x->gainsmode == 1 ? zmap_gui_decibels(n.trim, 10) : n.trim;
    // This packs the three switches into a 3-bit number. Channels with trims but no ids gives 5,
    // for example "1 (0.00)". All off gives 0 and leaves the text empty.
    int which = (x->nodechannels ? 4 : 0) | (x->nodeids ? 2 : 0) | (x->nodetrims ? 1 : 0);
    switch (which) {
    case 7: zmap_gui_print(text, "%lld (%d) (%.2lf)", channel, (int)id, trim); break;
    case 6: zmap_gui_print(text, "%lld (%d)", channel, (int)id); break;
    case 5: zmap_gui_print(text, "%lld (%.2lf)", channel, trim); break;
    case 4: zmap_gui_print(text, "%lld", channel); break;
    case 3: zmap_gui_print(text, "(%d) (%.2lf)", (int)id, trim); break;
    case 2: zmap_gui_print(text, "(%d)", (int)id); break;
    case 1: zmap_gui_print(text, "(%.2lf)", trim); break;
    default: break;
    }
}

static void zmap_gui_paintnodestext(t_zmap_gui *x, t_jgraphics *g, const Frame &f, const ZoneMap *map)
{
    if (map->nodes.empty())
        return;
    jgraphics_set_source_jrgba(g, &x->nodetextcolor);
    zmap_gui_font(x, g, f);
    for (const auto &node : map->nodes) {
        char text[ZMAP_GUI_TEXT_BYTES];
        zmap_gui_node_label(x, node.first, node.second, text);
        // An empty label means nothing is drawn for this node.
        if (!text[0])
            continue;
        double p[2];
        zmap_gui_position(f, node.second.position, true, p);
        // The text starts one node width to the right of the node centre, so it clears the node
        // shape.
        zmap_gui_text(g, p[0] + f.W * x->nodescale, p[1], text);
    }
}

static void zmap_gui_painttrajectory(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    if (!x->trajectory)
        return;
    double sw = f.W * x->tnodescale, sh = f.H * x->tnodescale;
    double prev[2], p[2];
    // Trajectory points are not clamped, so points beyond ±1000 fall outside the box.
    const double first[2] = {x->traj[0].x, x->traj[0].y};
    zmap_gui_position(f, first, false, prev);
    zmap_gui_font(x, g, f);
    jgraphics_set_source_jrgba(g, &x->tnodefill);
    jgraphics_rectangle_fill_fast(g, prev[0] - sw / 2, prev[1] - sh / 2, sw, sh);
    // Each step draws the new point's square, then the segment from the previous point over it,
    // then the segment's duration at its midpoint. For example, 1500 prints "1.50".
    for (int64_t i = 1; i < x->trajSize; i++) {
        const double point[2] = {x->traj[i].x, x->traj[i].y};
        zmap_gui_position(f, point, false, p);
        jgraphics_set_source_jrgba(g, &x->tnodefill);
        jgraphics_rectangle_fill_fast(g, p[0] - sw / 2, p[1] - sh / 2, sw, sh);
        jgraphics_set_source_jrgba(g, &x->tlinkcolor);
        jgraphics_line_draw_fast(g, prev[0], prev[1], p[0], p[1], x->tlinklinewidth);
        /* The segment's length in seconds, in single precision. */
        float seconds = (float)x->traj[i].duration / 1000.0f;
        char text[ZMAP_GUI_TEXT_BYTES];
        zmap_gui_print(text, "%.2f", seconds);
        double at[2];
        zmap_gui_middle(prev, p, at);
        jgraphics_set_source_jrgba(g, &x->tlinktextcolor);
        zmap_gui_text(g, at[0], at[1], text);
        prev[0] = p[0];
        prev[1] = p[1];
    }
}

static void zmap_gui_paint_map_layer(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    // The drawing order sets the stacking: trisets, then nodes, then links over the nodes, then
    // node text on top.
    if (const ZoneMap *map = zmap_gui_shown_map(x)) {
        zmap_gui_painttrisets(x, g, f, map);
        zmap_gui_paintnodes(x, g, f, map);
        if (x->links)
            zmap_gui_paintlinks(x, g, f, map);
        zmap_gui_paintnodestext(x, g, f, map);
    }
    // painttrajectory reads traj[0] and traj[1] onward, so it is only called with a buffer holding
    // at least two points.
    if (x->traj && x->trajSize >= 2)
        zmap_gui_painttrajectory(x, g, f);
}

/* ---------------- mouse node and overlays ---------------- */

static void zmap_gui_paintmnode(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    // On the first paint the mouse node is placed at the centre. mousePt holds fractions of the
    // box, from 0 to 1, not pixels.
    if (x->firstPaint) {
        x->firstPaint = 0;
        x->mousePt[0] = x->mousePt[1] = 0.5;
    }
    double s = x->mnodescale;
    double left = x->mousePt[0] * f.W - f.W * s / 2, top = x->mousePt[1] * f.H - f.H * s / 2;
    jgraphics_set_source_jrgba(g, &x->mnodefill);
    jgraphics_ellipse(g, left, top, f.W * s, f.H * s);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &x->mnodeborder);
    jgraphics_set_line_width(g, 1);
    // The same ellipse path is built again because the fill consumed the first one. This one is
    // stroked as a 1-pixel border.
    jgraphics_ellipse(g, left, top, f.W * s, f.H * s);
    jgraphics_stroke(g);
    zmap_gui_audition(x);
}

static void zmap_gui_painthovertriset(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    const ZoneMap *map = zmap_gui_shown_map(x);
    double pts[3][2];
    // A hoverSet first member of -1 means nothing is hovered. A hovered set that no longer forms a
    // triangle on the shown map is skipped.
    if (!map || x->hoverSet[0] == -1 || !zmap_gui_triangle(f, map, x->hoverSet, pts))
        return;
    jgraphics_set_line_width(g, x->selectionlinewidth);
    jgraphics_set_source_jrgba(g, &x->triseteditfill);
    zmap_gui_path(g, pts);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &x->triseteditborder);
    zmap_gui_edges(g, pts, x->selectionlinewidth);
}

/* The position of a node of the shown map in pixels, not held inside the
 * box; false when the node is gone. */
static bool zmap_gui_node_pixels(t_zmap_gui *x, const Frame &f, int32_t id, double out[2])
{
    const ZoneNode *n = zmap_gui_node(zmap_gui_shown_map(x), id);
    if (n)
        zmap_gui_position(f, n->position, false, out);
    return n != NULL;
}

static void zmap_gui_paintselectednodes(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    const ZoneMap *map = zmap_gui_shown_map(x);
    // With an empty selection there is nothing to highlight. Selected ids missing from the map are
    // skipped one by one below.
    if (!map || map->nodes.empty() || x->selection.empty())
        return;
    jgraphics_set_source_jrgba(g, &x->selectioncolor);
    for (int32_t id : x->selection) {
        double p[2];
        if (zmap_gui_node_pixels(x, f, id, p))
            zmap_gui_node_shape(x, g, f, p);
    }
}

static void zmap_gui_paintpotentiallink(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    const ZoneMap *map = zmap_gui_shown_map(x);
    double p[2];
    // The caller only gets here with a non-empty selection, so selection[0] exists. movePt is used
    // directly as pixels, unlike mousePt.
    if (!map || map->nodes.empty() || !zmap_gui_node_pixels(x, f, x->selection[0], p))
        return;
    jgraphics_set_source_jrgba(g, &x->selectioncolor);
    jgraphics_line_draw_fast(g, p[0], p[1], x->movePt[0], x->movePt[1], x->selectionlinewidth);
}

static void zmap_gui_paintselectedlinks(t_zmap_gui *x, t_jgraphics *g, const Frame &f)
{
    const ZoneMap *map = zmap_gui_shown_map(x);
    double p[2];
    if (!map || map->nodes.empty() || x->selection.size() < 2 || !zmap_gui_node_pixels(x, f, x->selection[0], p))
        return;
    // zmap_gui_node_pixels has just found this node, so the lookup returns it. The first selected
    // node is the source, and the rest are targets.
    int32_t type = zmap_gui_node(map, x->selection[0])->type;
    jgraphics_set_source_jrgba(g, &x->selectioncolor);
    for (size_t i = 1; i < x->selection.size(); i++) {
        double t[2];
        if (!zmap_gui_node_pixels(x, f, x->selection[i], t))
            continue;
        jgraphics_line_draw_fast(g, p[0], p[1], t[0], t[1], x->selectionlinewidth);
        // Arrow direction matches paintlinks: a derived source takes the head itself, and a
        // virtual source puts it on each target.
        if (x->linkarrows && type == ZONE_DERIVED)
            zmap_gui_paintarrow(x, g, p, t);
        else if (x->linkarrows && type == ZONE_VIRTUAL)
            zmap_gui_paintarrow(x, g, t, p);
    }
}

/* ---------------- paint ---------------- */

void zmap_gui_paint(t_zmap_gui *x, t_object *view)
{
    t_object *box = &x->box.b_ob;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect rect;
    jbox_get_rect_for_view(box, view, &rect);
    const Frame f = {rect.width, rect.height};

    // jbox_start_layer returns a context only when the cached layer must be rebuilt. Otherwise the
    // stored image is reused, and either way it is painted at the box origin.
    if (t_jgraphics *layer = jbox_start_layer(box, view, _s_background_layer, f.W, f.H))
        zmap_gui_paint_background_layer(x, layer, f);
    jbox_paint_layer(box, view, _s_background_layer, 0, 0);
    jbox_end_layer(box, view, _s_background_layer);

    if (t_jgraphics *layer = jbox_start_layer(box, view, _s_map_layer, f.W, f.H))
        zmap_gui_paint_map_layer(x, layer, f);
    jbox_paint_layer(box, view, _s_map_layer, 0, 0);
    jbox_end_layer(box, view, _s_map_layer);

    // The mouse node and mode overlays are drawn straight into the view on every paint, over both
    // cached layers.
    zmap_gui_paintmnode(x, g, f);
    switch (x->mode) {
    case ZMAP_GUI_CREATE_TRISETS:
        if (x->hoverSet[0] != -1) {
            zmap_gui_painthovertriset(x, g, f);
            // This asks for another paint, so repainting keeps going for as long as a triset stays
            // hovered.
            jbox_redraw(&x->box);
        }
        break;
    case ZMAP_GUI_CREATE_LINKS:
        if (!x->selection.empty()) {
            zmap_gui_paintselectednodes(x, g, f);
            zmap_gui_paintpotentiallink(x, g, f);
        }
        break;
    case ZMAP_GUI_EDIT_NODES:
        // A press that hit no node draws the rubber band. The selected nodes are drawn after it,
        // so they stay visible on top.
        if (x->mouseDown && !x->nodeHit)
            zmap_gui_rubberband(x, g, f.W, f.H);
        zmap_gui_paintselectednodes(x, g, f);
        break;
    case ZMAP_GUI_EDIT_LINKS:
        if (!x->selection.empty()) {
            zmap_gui_paintselectednodes(x, g, f);
            zmap_gui_paintselectedlinks(x, g, f);
        }
        break;
    default: break;
    }
}
