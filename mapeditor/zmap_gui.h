/* ORBEL.map, the map editor: a box that binds by name to one ORBEL or
 * ORBEL~, draws its map A or B, trajectory and panning point, and edits the
 * map with the mouse and keys by sending the panner its editing messages.
 *
 * The editor keeps no copy of a map: it reads the panner's ZoneMap and
 * TrajectoryPoint arrays in place through the pointers the panner hands out
 * and announces, drops them all when the panner goes or the name changes,
 * and never writes into them. */
#ifndef ORBEL_MAPEDITOR_ZMAP_GUI_H
#define ORBEL_MAPEDITOR_ZMAP_GUI_H

#include <vector>

#include "orbel_model.h"
#include "orbel_symbols.h"

enum ZmapGuiMode {
    ZMAP_GUI_AUDITION = 0,
    ZMAP_GUI_CREATE_NODES,
    ZMAP_GUI_CREATE_TRISETS,
    ZMAP_GUI_CREATE_LINKS,
    ZMAP_GUI_EDIT_NODES,
    ZMAP_GUI_EDIT_LINKS
};

typedef struct _zmap_gui {
    t_jbox box;
    void *outlet;
    int8_t mouseInside;
    int8_t mouseDown;
    int8_t nodeHit;    /* the last press in a linking or editing mode fell on a node */
    int8_t firstPaint; /* the first paint centres the mouse node */
    double mousePt[2]; /* the mouse node (the panning point as shown), box fractions u, v */
    double downPt[2];  /* box fractions */
    double dragPt[2];  /* box fractions */
    double movePt[2];  /* box pixels */
    int8_t reportmessages;
    int8_t reporthints;
    int8_t mode; /* a ZmapGuiMode */
    int8_t nodetype;
    std::vector<int32_t> hoverSet;  /* the potential triset under the mouse; entry 0 is -1 for none */
    /* edit_nodes: the selected nodes; create_links: the primary node alone;
     * edit_links: the primary node, then the targets of its selected links */
    std::vector<int32_t> selection;
    double selectRect[4];           /* map units: xmin, ymax, xmax, ymin */
    t_symbol *nodechannel;          /* texts of the selected node or link */
    t_symbol *nodetrim;
    t_symbol *linkweight;
    t_object *panner; /* NULL while unbound */
    t_symbol *name;
    t_symbol *map; /* a or b */
    ZoneMap *mapA;
    ZoneMap *mapB;
    TrajectoryPoint *traj;
    int64_t trajSize;

    t_jrgba gridcolor;
    t_jrgba bgcolor;
    t_jrgba mnodeborder;
    t_jrgba mnodefill;
    t_jrgba nodefill;
    t_jrgba vnodefill;
    t_jrgba dnodefill;
    t_jrgba snodefill;
    t_jrgba trisetborder;
    t_jrgba trisetfill;
    t_jrgba triseteditborder;
    t_jrgba triseteditfill;
    t_jrgba vlinkcolor;
    t_jrgba dlinkcolor;
    t_jrgba nodetextcolor;
    t_jrgba trisettextcolor;
    t_jrgba vlinktextcolor;
    t_jrgba dlinktextcolor;
    t_jrgba tnodefill;
    t_jrgba tlinkcolor;
    t_jrgba tlinktextcolor;
    t_jrgba selectioncolor;

    double mnodescale;
    double nodescale;
    double tnodescale;
    double textscale;
    double trisetlinewidth;
    double linklinewidth;
    double linkarrowsize;
    double tlinklinewidth;
    double selectionlinewidth;

    int8_t cartesiangrid;
    int8_t polargrid;
    int8_t cartesiangridsnap;
    int8_t polargridsnap;
    t_atom_long cartesianxdiv;
    t_atom_long cartesianydiv;
    t_atom_long polarraddiv;
    t_atom_long polarcondiv;

    int8_t gainsmode; /* 0 linear, 1 deciBel */
    int8_t nodeids;
    int8_t nodetrims;
    int8_t nodechannels;
    int8_t trisetids;
    int8_t links;
    int8_t linkarrows;
    int8_t linkweights;
    int8_t trajectory;
} t_zmap_gui;

/* Registers the class; the plug-in's main calls it once at load. */
extern "C" void zmap_gui_setup(void);

/* ---------------- the shown map and sending ---------------- */

/* Map A or B as the `map` attribute says, or NULL when the panner has not
 * handed that map out (or none is bound). */
ZoneMap *zmap_gui_shown_map(t_zmap_gui *x);
/* The map index of every editing message: 0 for a, 1 for b. */
t_atom_long zmap_gui_map_index(t_zmap_gui *x);
/* To the bound panner, then out of the outlet when `reportmessages` is on. */
void zmap_gui_send(t_zmap_gui *x, t_symbol *selector, long ac, t_atom *av);
void zmap_gui_hint(t_zmap_gui *x, t_symbol *hint);
/* A node of the shown map, looked up without adding it; NULL when gone. */
const ZoneNode *zmap_gui_node(const ZoneMap *map, int32_t id);

/* Every text the editor shows (an attribute or a label in the box) is cut
 * after 14 characters. */
#define ZMAP_GUI_TEXT_BYTES 15
/* Prints into a ZMAP_GUI_TEXT_BYTES buffer, cutting what does not fit. */
void zmap_gui_print(char *text, const char *fmt, ...) HOST_PRINTF(2, 3);

/* Attribute texts: set and touched so an inspector shows them. */
void zmap_gui_set_text(t_zmap_gui *x, t_symbol *attr, t_symbol **field, t_symbol *value);
/* 1: `nodechannel` "1" and `nodetrim` "1.0"; 0: both empty. */
void zmap_gui_update_node_attrs(t_zmap_gui *x, int flag);
/* Drops the hover triset and the selection and empties the three texts. */
void zmap_gui_forget_selection(t_zmap_gui *x);

/* ---------------- drawing ---------------- */

void zmap_gui_paint(t_zmap_gui *x, t_object *view);

/* ---------------- mouse and keys ---------------- */

void zmap_gui_mousedown(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers);
void zmap_gui_mousedrag(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers);
void zmap_gui_mouseup(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers);
void zmap_gui_mouseenter(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers);
void zmap_gui_mouseleave(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers);
void zmap_gui_mousemove(t_zmap_gui *x, t_object *view, t_pt pt, long modifiers);
/* The delete key (HOST_KEY_DELETE) in edit_nodes and edit_links; 1 when it
 * deleted something. */
long zmap_gui_key(t_zmap_gui *x, t_object *view, long keycode, long modifiers, long textcharacter);
/* At paint time: audition sends the mouse node to the panner while the
 * button is held; edit_nodes draws the rubber band and selects the nodes it
 * holds (W x H: the box in pixels). */
void zmap_gui_audition(t_zmap_gui *x);
void zmap_gui_rubberband(t_zmap_gui *x, t_jgraphics *g, double W, double H);

#endif
