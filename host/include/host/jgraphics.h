/* Drawing into a box or one of its layers (see host/box.h).
 *
 * Coordinates are pixels from the box's top left, y downward. A path is
 * built with move_to, line_to, close_path, rectangle and ellipse and then
 * filled or stroked with the current colour and line width (fill and stroke
 * clear the path). The "fast" calls draw one shape at once and leave the
 * path alone. Text is drawn from the current point, the left end of its base
 * line. A call with a coordinate or size that is not a finite number draws
 * nothing.
 *
 * Every call is also recorded in the box's display list (host/runtime.h),
 * which tests read; the pixels are for people. */
#ifndef HOST_JGRAPHICS_H
#define HOST_JGRAPHICS_H

#include "host/box.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jrgba {
    double red;
    double green;
    double blue;
    double alpha;
} t_jrgba;

typedef enum { JGRAPHICS_FONT_SLANT_NORMAL = 0, JGRAPHICS_FONT_SLANT_ITALIC } t_jgraphics_font_slant;
typedef enum { JGRAPHICS_FONT_WEIGHT_NORMAL = 0, JGRAPHICS_FONT_WEIGHT_BOLD } t_jgraphics_font_weight;

void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *color);
void jgraphics_set_line_width(t_jgraphics *g, double width);

void jgraphics_move_to(t_jgraphics *g, double x, double y);
void jgraphics_line_to(t_jgraphics *g, double x, double y);
void jgraphics_close_path(t_jgraphics *g);
void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height);
/* The ellipse inside the rectangle; nothing when a size is 0 or less. */
void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height);
void jgraphics_fill(t_jgraphics *g);
void jgraphics_stroke(t_jgraphics *g);

void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height);
/* The outline lies inside the rectangle. */
void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height,
                                   double linewidth);
void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double linewidth);

void jgraphics_select_font_face(t_jgraphics *g, const char *family, t_jgraphics_font_slant slant,
                                t_jgraphics_font_weight weight);
void jgraphics_set_font_size(t_jgraphics *g, double size);
void jgraphics_show_text(t_jgraphics *g, const char *utf8);

/* The setter of a colour attribute (four float64: red, green, blue, alpha):
 * stores up to four values, each held to 0..1. */
t_err jgraphics_attr_setrgba(void *x, void *attr, long ac, t_atom *av);

#ifdef __cplusplus
}
#endif

#endif
