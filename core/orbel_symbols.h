/* The host symbols of the panning plug-ins and the map editor, among them
 * the editor's hint texts: each made once, at load, by orbel_symbols(), and
 * named _s_ and its id (_s_mapA, _s_hint_edit_nodes). */
#ifndef ORBEL_CORE_ORBEL_SYMBOLS_H
#define ORBEL_CORE_ORBEL_SYMBOLS_H

#include "host/host.h"

/* Each entry pairs an id with its text, and the list is expanded with a different X each time:
   here into extern declarations, in orbel_symbols.cpp once into the pointer definitions and once
   into the gensym calls that fill them. Adding a symbol therefore takes one entry here and nothing
   anywhere else. An id becomes part of the name _s_ plus id, so each id must be unique, or the
   definitions collide at build time, and must be valid within an identifier. A text may hold any
   characters: the hint texts break their lines with \n, and their adjacent string literals join
   into one text, so a long hint may be split across lines freely. */
#define ORBEL_SYMBOLS(X) \
    X(a, "a") X(attr_modified, "attr_modified") X(b, "b") X(background_layer, "background_layer") \
    X(bgcolor, "bgcolor") X(cartesiangrid, "cartesiangrid") X(cartesianxdiv, "cartesianxdiv") \
    X(cartesianydiv, "cartesianydiv") X(coords, "coords") X(done, "done") X(dump_mapA, "dump_mapA") \
    X(dump_mapB, "dump_mapB") X(dump_trajectory, "dump_trajectory") X(gains, "gains") X(getname, "getname") \
    X(get_map, "get_map") X(get_traj, "get_traj") X(get_traj_size, "get_traj_size") X(get_xy, "get_xy") \
    X(gridcolor, "gridcolor") X(hint, "hint") X(linkweight, "linkweight") X(link_create, "link_create") \
    X(link_delete, "link_delete") X(link_weight, "link_weight") X(map, "map") X(mapA, "mapA") X(mapB, "mapB") \
    X(map_layer, "map_layer") X(mode, "mode") X(name, "name") X(nodechannel, "nodechannel") \
    X(nodetrim, "nodetrim") X(nodetype, "nodetype") X(node_channel, "node_channel") \
    X(node_create, "node_create") X(node_delete, "node_delete") X(node_position, "node_position") \
    X(node_trim, "node_trim") X(node_type, "node_type") X(polargrid, "polargrid") X(polarcondiv, "polarcondiv") \
    X(polarraddiv, "polarraddiv") X(position, "position") X(read, "read") X(redraw, "redraw") \
    X(subscribe_attach, "subscribe_attach") X(traj, "traj") X(trajectory, "trajectory") X(trajSize, "trajSize") \
    X(triset_create, "triset_create") X(triset_delete, "triset_delete") X(willfree, "willfree") \
    X(write, "write") X(xy, "xy") X(empty_sym, "") X(one_float, "1.0") X(one_int, "1") X(ORBEL, "ORBEL") \
    X(ORBEL_map, "ORBEL.map") X(ORBEL_tilde, "ORBEL~") \
    X(hint_audition, "Click/drag to move the mouse node.") \
    X(hint_create_nodes, "Click to create a node.\nShift-click on an existing node to delete it.") \
    X(hint_create_trisets, \
      "Mouse-over to view potential trisets to create/delete.\nClick on a potential triset to create it.\n" \
      "Click on an existing triset to delete it.") \
    X(hint_create_links, \
      "Create a virtual node link by clicking on a virtual node followed by a speaker or silent node.\n" \
      "Create a derived node link by clicking on a derived node followed by a speaker node.\n" \
      "To link multiple nodes to one virtual or derived node, hold shift while clicking on an unlinked " \
      "speaker/silent node.\nTo delete an existing link, click on a primary node (virtual or derived node) and " \
      "then hold shift while clicking on a linked speaker/silent node.") \
    X(hint_create_links_vnode_selected, \
      "Click on a speaker or silent node to create a link.\nShift-click on an unlinked speaker/silent node to " \
      "link multiple nodes.\nShift-click on a linked speaker/silent node to delete the link.") \
    X(hint_create_links_dnode_selected, \
      "Click on an unlinked speaker node to create a link.\nShift-click on an unlinked speaker node to link " \
      "multiple nodes.\nShift-click on a linked speaker node to delete the link.") \
    X(hint_edit_links, \
      "Select a link by clicking on a primary node (virtual or derived node) followed by one of its linked nodes " \
      "(speaker or silent node).\nTo select multiple links for a single primary node, hold shift while clicking " \
      "on a linked node.\nTo un-select a selected link, hold shift while clicking on the linked node.\nSet the " \
      "linkweight attribute to update selected links.\nPress the delete key to delete selected links.") \
    X(hint_edit_links_vnode_selected, \
      "Click on a linked speaker or silent node to select the link.\nShift-click on a linked speaker/silent node " \
      "to select multiple links.") \
    X(hint_edit_links_dnode_selected, \
      "Click on a linked speaker node to select the link.\nShift-click on a linked speaker node to select " \
      "multiple links.") \
    X(hint_edit_links_link_selected, \
      "Set the linkweight attribute to update selected links.\nTo un-select a selected link, hold shift while " \
      "clicking on the linked node.\nPress the delete key to delete selected links.") \
    X(hint_edit_nodes, \
      "Click on a node to select it.\nTo select multiple nodes:\n-- Hold shift while clicking on an unselected " \
      "node.\n-- Click and drag starting on a point without a node to create a rectangular selection window.\nTo " \
      "un-select a selected node, hold shift while clicking on the selected node.\nClick and drag starting on a " \
      "selected node to move selected nodes around.\nSet the nodetype, nodechannel, and/or nodetrim attributes " \
      "to update selected nodes.\nPress the delete key to delete selected nodes.")

/* Every file that includes this header sees every _s_ name. The pointers are globals defined
   without an initializer, so each reads as null until orbel_symbols() has run; any code that
   compares or sends one must run after it. */
#define ORBEL_DECLARE_SYMBOL(id, text) extern t_symbol *_s_##id;
/* The list is expanded once here, at header scope, so the declarations match the definitions one
   for one. The #undef that follows frees the helper name, so the .cpp can define its own expanders
   under other names without a clash. */
ORBEL_SYMBOLS(ORBEL_DECLARE_SYMBOL)
#undef ORBEL_DECLARE_SYMBOL

/* Creates the symbols; calling it again changes nothing. */
void orbel_symbols(void);

#endif
