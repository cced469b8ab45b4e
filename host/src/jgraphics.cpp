// The drawing calls: each is recorded in its context's display list, then
// drawn with cairo.
#include <cairo.h>
#include <cmath>
#include <initializer_list>

#include "internal.h"

namespace {

// A full turn in radians, the end angle of a complete circle for cairo_arc.
constexpr double kTwoPi = 6.283185307179586;

cairo_t *cairoOf(t_jgraphics *g)
{
    // The context's cr field holds the cairo context behind an opaque struct pointer.
    return reinterpret_cast<cairo_t *>(g->cr);
}

// Records the call; whether its numbers are all finite, so that it may be
// drawn (cairo cannot take a NaN or an infinite coordinate).
bool record(t_jgraphics *g, const char *op, std::initializer_list<double> args, const char *text = "")
{
    // The call is recorded before the finiteness check, so the display list holds every call,
    // including those never drawn.
    g->calls->push_back({g->layer, op, std::vector<double>(args), text ? text : ""});
    for (double v : args)
        if (!std::isfinite(v))
            return false;
    return true;
}

// cairo refuses text that is not UTF-8 by stopping every later call of the
// context, so such a text is not drawn.
bool isUtf8(const char *s)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        // Reads the lead byte: below 0x80 stands alone, 110xxxxx needs one continuation byte,
        // 1110xxxx two, 11110xxx three; a stray continuation byte or 0xF8 and above fails.
        int more = *p < 0x80 ? 0 : (*p >> 5) == 0x6 ? 1 : (*p >> 4) == 0xe ? 2 : (*p >> 3) == 0x1e ? 3 : -1;
        if (more < 0)
            return false;
        ++p;
        for (int i = 0; i < more; ++i, ++p)
            if ((*p >> 6) != 0x2)
                return false;
    }
    return true;
}

} // namespace

extern "C" {

void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *c)
{
    if (g && c && record(g, "set_source_jrgba", {c->red, c->green, c->blue, c->alpha}))
        cairo_set_source_rgba(cairoOf(g), c->red, c->green, c->blue, c->alpha);
}

void jgraphics_set_line_width(t_jgraphics *g, double width)
{
    if (g && record(g, "set_line_width", {width}))
        cairo_set_line_width(cairoOf(g), width);
}

void jgraphics_move_to(t_jgraphics *g, double x, double y)
{
    if (g && record(g, "move_to", {x, y}))
        cairo_move_to(cairoOf(g), x, y);
}

void jgraphics_line_to(t_jgraphics *g, double x, double y)
{
    if (g && record(g, "line_to", {x, y}))
        cairo_line_to(cairoOf(g), x, y);
}

void jgraphics_close_path(t_jgraphics *g)
{
    if (g && record(g, "close_path", {}))
        cairo_close_path(cairoOf(g));
}

void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height)
{
    if (g && record(g, "rectangle", {x, y, width, height}))
        cairo_rectangle(cairoOf(g), x, y, width, height);
}

void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height)
{
    // The call is recorded first; a zero, negative or NaN size then draws nothing, since a zero
    // scale puts the cairo context into an error state.
    if (!g || !record(g, "ellipse", {x, y, width, height}) || !(width > 0) || !(height > 0))
        return;
    cairo_t *cr = cairoOf(g);
    // Save and restore undo only the translate and scale; the circle added under them stays in the
    // path and later line widths are not stretched.
    cairo_save(cr);
    // The unit circle is moved to the box's centre and scaled to half its sides: x 10, y 20, width
    // 40, height 20 give centre (30, 30) with radii 20 and 10.
    cairo_translate(cr, x + width / 2, y + height / 2);
    cairo_scale(cr, width / 2, height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, kTwoPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void jgraphics_fill(t_jgraphics *g)
{
    if (g && record(g, "fill", {}))
        cairo_fill(cairoOf(g));
}

void jgraphics_stroke(t_jgraphics *g)
{
    if (g && record(g, "stroke", {}))
        cairo_stroke(cairoOf(g));
}

void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height)
{
    if (!g || !record(g, "rectangle_fill_fast", {x, y, width, height}))
        return;
    cairo_t *cr = cairoOf(g);
    // Any path already begun is discarded, so the fill covers only this rectangle.
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height,
                                   double linewidth)
{
    if (!g || !record(g, "rectangle_draw_fast", {x, y, width, height, linewidth}))
        return;
    cairo_t *cr = cairoOf(g);
    // Save and restore keep the context's own line width. The rectangle is inset by half the line
    // width so the stroke stays inside the box: x 0, width 10, line width 2 give a path from 1 to
    // 9 and a stroke over 0 to 10.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x + linewidth / 2, y + linewidth / 2, width - linewidth, height - linewidth);
    cairo_set_line_width(cr, linewidth);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double linewidth)
{
    if (!g || !record(g, "line_draw_fast", {x1, y1, x2, y2, linewidth}))
        return;
    cairo_t *cr = cairoOf(g);
    // Save and restore keep the context's line width; the new path drops any path already begun.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_set_line_width(cr, linewidth);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void jgraphics_select_font_face(t_jgraphics *g, const char *family, t_jgraphics_font_slant slant,
                                t_jgraphics_font_weight weight)
{
    // Slant and weight are recorded as numbers and the family as the call's text; a null family is
    // neither recorded nor drawn.
    if (!g || !family || !record(g, "select_font_face", {(double)slant, (double)weight}, family))
        return;
    // Any slant other than italic and any weight other than bold map to cairo's normal.
    cairo_select_font_face(cairoOf(g), family,
                           slant == JGRAPHICS_FONT_SLANT_ITALIC ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           weight == JGRAPHICS_FONT_WEIGHT_BOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

void jgraphics_set_font_size(t_jgraphics *g, double size)
{
    // A size that is not positive is still recorded but never reaches cairo.
    if (g && record(g, "set_font_size", {size}) && size > 0)
        cairo_set_font_size(cairoOf(g), size);
}

void jgraphics_show_text(t_jgraphics *g, const char *utf8)
{
    // Text that is not UTF-8 is still recorded, so the display list shows it, but it is never
    // drawn.
    if (g && utf8 && record(g, "show_text", {}, utf8) && isUtf8(utf8))
        cairo_show_text(cairoOf(g), utf8);
}

}
