// ORBEL.map as an object: its binding to a panner, the notifications it
// follows, the attribute setters that edit the selection, and its messages.
#include <cstdlib>
#include <cstring>

#include "EditorHelpers.h"

namespace {

using edtest::EditorFixture;

// Unlike EditingTest, hall here builds only the panner, and each test makes its own editor.
class EditorTest : public EditorFixture {
protected:
    // Panner p named hall with map A: speakers 0, 1, 2 on channels 1..3, a
    // virtual node 3 linked to 0 and 1, and a silent node 4.
    t_object *hall()
    {
        // The layout matches EditingTest's hall, except that speaker 0 has trim 1.0, node 4 sits
        // at (0, -900) and both links weigh 1.0.
        t_object *p = make("p", "ORBEL", {"hall"});
        send(p, "node_create", {"0", "-1", "-500", "-500", "1", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "500", "-500", "2", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "0", "500", "3", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "0", "0", "1", "2", "1.0"});
        send(p, "node_create", {"0", "-1", "0", "-900", "1", "4", "1.0"});
        send(p, "link_create", {"0", "3", "0", "1.0"});
        send(p, "link_create", {"0", "3", "1", "1.0"});
        // This drops the panner's lines, so a test's first take starts with the editor's.
        rec.take();
        return p;
    }
    static ZoneMap *mapOf(t_object *p, long which)
    {
        // The map index travels as get_map's pointer argument: 0 gives map A and 1 gives map B, as
        // the checks on mapA and mapB confirm.
        return static_cast<ZoneMap *>(object_method_imp(p, gensym("get_map"), (void *)which));
    }
};

TEST_F(EditorTest, BindsToAPannerCreatedBeforeIt)
{
    t_object *p = hall();
    // The point is set before the editor exists, so the editor must read it when it binds.
    send(p, "coords", {"500", "500"});
    rec.take();
    t_zmap_gui *e = editor({"@name", "hall"});
    ASSERT_NE(nullptr, e);
    // The line carries the class name, not e, because make sets the label only after the object is
    // built, and binding already happened while it was being built.
    EXPECT_EQ((std::vector<std::string>{"ORBEL.map: ORBEL.map registered to [ORBEL/ORBEL~] hall"}), rec.take());
    EXPECT_EQ(p, e->panner);
    EXPECT_EQ(mapOf(p, 0), e->mapA);
    EXPECT_EQ(mapOf(p, 1), e->mapB);
    EXPECT_EQ(object_method_imp(p, gensym("get_traj")), (void *)e->traj);
    // A fresh panner's trajectory has size 1, and set_trajectory in the next test makes it 2.
    EXPECT_EQ(1, e->trajSize);
    EXPECT_EQ(gensym("a"), e->map);
    // mousePt scales -1000..1000 to 0..1 with y flipped: x = (500 + 1000) / 2000 = 0.75 and y =
    // (1000 - 500) / 2000 = 0.25.
    EXPECT_EQ(0.75, e->mousePt[0]);
    EXPECT_EQ(0.25, e->mousePt[1]);
    // The first paint centres the mouse node whatever the panner said.
    paint(e);
    EXPECT_EQ(0.5, e->mousePt[0]);
    EXPECT_EQ(0.5, e->mousePt[1]);
    send(p, "coords", {"-1000", "0"});
    // (-1000 + 1000) / 2000 = 0, so after the first paint the panner's coords reach the mouse node
    // again.
    EXPECT_EQ(0.0, e->mousePt[0]);
}

TEST_F(EditorTest, WaitsForAPannerCreatedLaterAndBindsAgainAfterItIsFreed)
{
    t_zmap_gui *e = editor({"@name", "hall"});
    EXPECT_EQ((std::vector<std::string>{"ORBEL.map: ORBEL.map waiting for [ORBEL/ORBEL~] hall"}), rec.take());
    EXPECT_EQ(nullptr, e->panner);
    t_object *p = make("p", "ORBEL", {"hall"});
    // The label is set by now, so the line carries e, and the binding happens as soon as the
    // panner is created.
    EXPECT_EQ((std::vector<std::string>{"e: ORBEL.map registered to [ORBEL/ORBEL~] hall"}), linesOf("e"));
    EXPECT_EQ(mapOf(p, 0), e->mapA);
    send(p, "set_trajectory", {"0", "0", "100", "10", "10"});
    EXPECT_EQ(2, e->trajSize);
    // The selection and mouse point are set by hand to see which of them freeing the panner
    // clears: the selection is emptied and the point is kept.
    e->selection = {0};
    e->mousePt[0] = 0.1;
    object_free(p);
    EXPECT_EQ(nullptr, e->panner);
    EXPECT_EQ(nullptr, e->mapA);
    EXPECT_EQ(nullptr, e->mapB);
    EXPECT_EQ(nullptr, e->traj);
    EXPECT_EQ(0, e->trajSize);
    EXPECT_TRUE(e->selection.empty());
    EXPECT_EQ(0.1, e->mousePt[0]);
    rec.take();
    // A second panner under the same name binds, so the editor went back to waiting after the
    // first one was freed.
    t_object *q = make("q", "ORBEL", {"hall"});
    EXPECT_EQ((std::vector<std::string>{"e: ORBEL.map registered to [ORBEL/ORBEL~] hall"}), linesOf("e"));
    EXPECT_EQ(q, e->panner);
}

TEST_F(EditorTest, ANewNameDropsTheOldPannerAtOnce)
{
    t_object *p = hall();
    send(p, "set_trajectory", {"0", "0", "100", "10", "10"});
    t_zmap_gui *e = editor({"@name", "hall"});
    rec.take();
    // Renaming drops the old panner, its maps and its trajectory before any panner of the new name
    // exists.
    send(e, "name", {"room"});
    EXPECT_EQ((std::vector<std::string>{"e: ORBEL.map waiting for [ORBEL/ORBEL~] room"}), rec.take());
    EXPECT_EQ(nullptr, e->panner);
    EXPECT_EQ(nullptr, e->mapA);
    EXPECT_EQ(nullptr, e->traj);
    EXPECT_EQ(0, e->trajSize);
    // The old panner's notifications no longer reach the editor.
    send(p, "clear_map", {"0"});
    // Had the notification reached the editor, mapA would have taken the new map A, as in
    // NotificationsOfTheShownMapResetTheSelection.
    EXPECT_EQ(nullptr, e->mapA);
    // The empty name follows nothing and waits for nothing.
    send(e, "name", {""});
    EXPECT_TRUE(linesOf("e").empty());
    // The empty name is still stored.
    EXPECT_EQ(gensym(""), e->name);
    send(e, "name", {"hall"});
    // p still exists, so returning to hall binds to it at once.
    EXPECT_EQ(p, e->panner);
    // A number keeps the name: the subscription is renewed under it.
    rec.take();
    send(e, "name", {"7"});
    EXPECT_EQ(gensym("hall"), e->name);
    EXPECT_EQ((std::vector<std::string>{"e: ORBEL.map registered to [ORBEL/ORBEL~] hall"}), linesOf("e"));
    EXPECT_EQ(p, e->panner);
}

TEST_F(EditorTest, OnlyPannersBind)
{
    // A hostprobe object under the same name does not bind, and the editor posts neither a
    // registered nor a waiting line under its class name.
    make("q", "hostprobe", {"hall"});
    t_zmap_gui *e = editor({"@name", "hall"});
    EXPECT_EQ(nullptr, e->panner);
    EXPECT_EQ(nullptr, e->mapA);
    EXPECT_TRUE(linesOf("ORBEL.map").empty());
}

TEST_F(EditorTest, NotificationsOfTheShownMapResetTheSelection)
{
    t_object *p = hall();
    t_zmap_gui *e = editor({"@name", "hall"});
    paint(e);
    // The map layer's draws are counted so far, and the later check expects exactly one more.
    long drawn = host::layerDraws(&e->box.b_ob, "map_layer");
    e->selection = {0, 1};
    // A new map B while map a is shown changes nothing on screen.
    send(p, "clear_map", {"1"});
    // The editor takes the new map B pointer even while map a is shown.
    EXPECT_EQ(mapOf(p, 1), e->mapB);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), e->selection);
    paint(e);
    // "clear_map" also notifies "redraw", which draws the map layer again.
    EXPECT_EQ(drawn + 1, host::layerDraws(&e->box.b_ob, "map_layer"));
    send(p, "clear_map", {"0"});
    EXPECT_EQ(mapOf(p, 0), e->mapA);
    // A new map A clears the selection, and the channel text with it.
    EXPECT_TRUE(e->selection.empty());
    EXPECT_EQ(gensym(""), e->nodechannel);
    // The mouse node follows the panner's point, but not during a press.
    e->mouseDown = 1;
    send(p, "coords", {"1000", "1000"});
    EXPECT_EQ(0.5, e->mousePt[0]);
    e->mouseDown = 0;
    send(p, "coords", {"1000", "1000"});
    // (1000 + 1000) / 2000 = 1.0 and (1000 - 1000) / 2000 = 0.0.
    EXPECT_EQ(1.0, e->mousePt[0]);
    EXPECT_EQ(0.0, e->mousePt[1]);
}

TEST_F(EditorTest, MapAndModeChoose)
{
    t_object *p = hall();
    // With reporthints on, every mode change sends one hint line on outlet 0.
    t_zmap_gui *e = editor({"@name", "hall", "@reporthints", "1", "@mode", "4"});
    EXPECT_EQ(4, e->mode);
    rec.take();
    struct Case {
        const char *mode;
        int stored;
        t_symbol *hint;
    };
    // Modes above 5, including values past 32 bits, are held to 5. The last case sets 5 while the
    // mode is already 5 and still expects a cleared selection and a hint.
    const Case cases[] = {
        {"0", 0, _s_hint_audition},
        {"1", 1, _s_hint_create_nodes},
        {"2", 2, _s_hint_create_trisets},
        {"3", 3, _s_hint_create_links},
        {"4", 4, _s_hint_edit_nodes},
        {"9", 5, _s_hint_edit_links},
        {"4294967296", 5, _s_hint_edit_links},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        e->selection = {1};
        send(e, "mode", {c.mode});
        EXPECT_EQ(c.stored, e->mode);
        EXPECT_TRUE(e->selection.empty());
        std::vector<std::string> lines = linesOf("e");
        ASSERT_EQ(1u, lines.size());
        t_atom hint;
        atom_setsym(&hint, c.hint);
        EXPECT_EQ("e 0: hint " + host::formatAtom(hint), lines[0]);
    }
    e->selection = {1};
    // Changing the map clears the selection too. "c" is no map and leaves b in place.
    send(e, "map", {"b"});
    EXPECT_EQ(gensym("b"), e->map);
    EXPECT_TRUE(e->selection.empty());
    send(e, "map", {"c"});
    EXPECT_EQ(gensym("b"), e->map);
    // Type 0 is held up to 1.
    send(e, "nodetype", {"0"});
    EXPECT_EQ(1, e->nodetype);
    (void)p;
}

// Each case: the mode, the selection, the attribute and value set, what the
// editor sends (its reports, reportmessages being on) and the text after.
TEST_F(EditorTest, SettersEditTheSelection)
{
    struct Case {
        const char *name;
        const char *mode;
        std::vector<int32_t> selection;
        const char *attr;
        const char *value;
        std::vector<std::string> sent;
        const char *text; // the attribute's text afterwards
    };
    // In the first case the sent channel and trim come from the texts set below, and all type
    // lines go before all channel lines, then all trim lines. Channel 4294967297 and an 18-digit
    // channel both give 1024. A channel below 1, a trim below 0 or nan send nothing and keep the
    // text, and outside the matching mode the text is blanked.
    const Case cases[] = {
        {"type 1 sets channel and trim too", "4", {0, 1, 4}, "nodetype", "1",
         {"e 0: node_type 0 0 1", "e 0: node_type 0 1 1", "e 0: node_type 0 4 1", "e 0: node_channel 0 0 1",
          "e 0: node_channel 0 1 1", "e 0: node_channel 0 4 1", "e 0: node_trim 0 0 1.0", "e 0: node_trim 0 1 1.0",
          "e 0: node_trim 0 4 1.0"},
         "1"},
        {"type 2 leaves virtual nodes without channel", "4", {0, 1, 2}, "nodetype", "2",
         {"e 0: node_type 0 0 2", "e 0: node_type 0 1 2", "e 0: node_type 0 2 2"}, "2"},
        {"channel below 1", "4", {0}, "nodechannel", "0", {}, "1"},
        {"channel passes over the virtual node", "4", {0, 3, 1}, "nodechannel", "3",
         {"e 0: node_channel 0 0 3", "e 0: node_channel 0 1 3"}, "3"},
        {"channel outside edit_nodes", "5", {0}, "nodechannel", "3", {}, ""},
        {"channel beyond 32 bits: the highest a map may use", "4", {0}, "nodechannel", "4294967297",
         {"e 0: node_channel 0 0 1024"}, "1024"},
        {"channel too long for the text", "4", {0}, "nodechannel", "123456789012345678",
         {"e 0: node_channel 0 0 1024"}, "1024"},
        {"trim held to 10", "4", {0}, "nodetrim", "12.5", {"e 0: node_trim 0 0 10.0"}, "10.000"},
        {"trim not a number", "4", {0}, "nodetrim", "nan", {}, "1.0"},
        {"trim below 0", "4", {0}, "nodetrim", "-1.0", {}, "1.0"},
        {"weight of the selected links", "5", {3, 0, 1}, "linkweight", "0.12345",
         {"e 0: link_weight 0 3 0 0.123", "e 0: link_weight 0 3 1 0.123"}, "0.123"},
        {"weight with only a primary node", "5", {3}, "linkweight", "2.0", {}, ""},
        {"weight outside edit_links", "4", {3, 0}, "linkweight", "2.0", {}, ""},
        {"deleted ids are passed over", "4", {9, 0}, "nodetype", "4", {"e 0: node_type 0 0 4"}, "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // reset drops the host's objects, so each case gets a new panner whose maps no earlier
        // case touched.
        host::reset();
        t_object *p = hall();
        t_zmap_gui *e = editor({"@name", "hall", "@reportmessages", "1", "@mode", c.mode});
        e->selection = c.selection;
        // Known texts make it visible when a setter that sends nothing leaves them as they were.
        e->nodechannel = gensym("1");
        e->nodetrim = gensym("1.0");
        rec.take();
        send(e, c.attr, {c.value});
        EXPECT_EQ(c.sent, linesOf("e"));
        // nodetype has no text, so the pointer stays null and the stored number is compared with
        // atoi of the expected text instead.
        t_symbol *text = !strcmp(c.attr, "nodetrim") ? e->nodetrim : !strcmp(c.attr, "linkweight") ? e->linkweight
                       : !strcmp(c.attr, "nodechannel") ? e->nodechannel : nullptr;
        if (text) {
            EXPECT_STREQ(c.text, text->s_name);
        } else {
            EXPECT_EQ(atoi(c.text), e->nodetype);
        }
        // The panner took what was sent.
        if (!strcmp(c.name, "type 1 sets channel and trim too")) {
            // Node 4 was silent, type 4, in hall, and the panner's map now holds it as a speaker.
            EXPECT_EQ(ZONE_SPEAKER, mapOf(p, 0)->nodes.at(4).type);
        }
    }
}

// The settings take an integer whole and hold it to their range: a switch
// set to 256 is on, a count beyond 32 bits is the highest count.
TEST_F(EditorTest, IntegerSettingsAreClippedNotWrapped)
{
    // Without @name there is no panner; the settings are held to range all the same.
    t_zmap_gui *e = editor();
    struct Case {
        const char *attr, *value;
        long long stored;
    };
    // A switch holds to 0..255, so 256 stores 255 and -4294967296 stores 0 rather than wrapping.
    // cartesianxdiv tops out at 100, and polarraddiv, gainsmode and nodetype stop at 1, 1 and 4.
    const Case cases[] = {
        {"nodeids", "256", 255},          {"trajectory", "4294967296", 255}, {"links", "-4294967296", 0},
        {"cartesianxdiv", "4294967297", 100}, {"polarraddiv", "-4294967295", 1}, {"gainsmode", "4294967296", 1},
        {"nodetype", "4294967297", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " " + c.value);
        send(e, c.attr, {c.value});
        std::string a = c.attr;
        // A switch's byte, as the host stores it.
        long long stored = a == "nodeids" ? (uint8_t)e->nodeids
                         : a == "trajectory" ? (uint8_t)e->trajectory
                         : a == "links" ? (uint8_t)e->links
                         : a == "cartesianxdiv" ? e->cartesianxdiv
                         : a == "polarraddiv" ? e->polarraddiv
                         : a == "gainsmode" ? e->gainsmode
                                            : e->nodetype;
        EXPECT_EQ(c.stored, stored);
    }
}

TEST_F(EditorTest, MessagesMoveAndReportTheMouseNode)
{
    t_object *p = hall();
    t_zmap_gui *e = editor({"@name", "hall"});
    rec.take();
    // get_coords reports even while reportmessages is still off, which gives the first expected
    // line.
    send(e, "get_coords");
    // (2000 + 1000) / 2000 = 1.5, and with reports off this move sends nothing.
    send(e, "coords", {"2000", "0"});
    EXPECT_EQ(1.5, e->mousePt[0]); // not held inside the box
    // An unknown message is dropped without a line.
    send(e, "frobnicate", {"1"});
    send(e, "reportmessages", {"1"});
    send(e, "coords", {"-250", "500"});
    EXPECT_EQ((std::vector<std::string>{"e 0: coords 0.0 0.0", "e 0: coords -250.0 500.0"}), linesOf("e"));
    // The panner's own point took the coords the editor sent.
    const double *xy = static_cast<const double *>(object_method_imp(p, gensym("get_xy")));
    EXPECT_EQ(-250, xy[0]);
    EXPECT_EQ(500, xy[1]);
    char text[256] = "";
    // assist fills text with the inlet's description, then the outlet's.
    object_method_imp(e, gensym("assist"), nullptr, (void *)ASSIST_INLET, (void *)0, text);
    EXPECT_STREQ("(message) ORBEL.map messages", text);
    object_method_imp(e, gensym("assist"), nullptr, (void *)ASSIST_OUTLET, (void *)0, text);
    EXPECT_STREQ("(message) info outlet", text);
}

TEST_F(EditorTest, AttributesInTheirCategories)
{
    t_class *c = host::findClass("ORBEL.map");
    std::vector<std::string> attrs;
    // Members starting with @ are the attributes, kept in class order.
    for (const std::string &m : host::classMembers(c))
        if (m[0] == '@')
            attrs.push_back(m.substr(1));
    ASSERT_EQ(58u, attrs.size()); // the box's own "patching_rect" and 57 of the editor
    EXPECT_EQ("patching_rect", attrs[0]);
    EXPECT_EQ("0. 0. 300. 300.", host::attributeProperty(c, "patching_rect", "default"));
    struct Case {
        size_t index;
        const char *name, *category, *style, *label, *deflt, *save, *paint;
    };
    // Indices count from patching_rect at 0. save and paint read "1" when set and "" when not, so
    // nodechannel is neither saved nor painted.
    const Case cases[] = {
        {1, "name", "Behavior", "text", "ORBEL/ORBEL~ Name", "", "1", ""},
        {5, "mode", "Behavior", "enumindex", "Interaction Mode", "0", "1", "1"},
        {7, "nodechannel", "Behavior", "text", "Node Channel", "", "", ""},
        {10, "nodescale", "Display", "text", "Node Scale", "0.02", "1", "1"},
        {28, "mnodescale", "Display", "text", "Mouse Node Scale", "0.015", "1", "1"},
        {35, "selectionlinewidth", "Display", "text", "Selection Line Width", "3.0", "1", "1"},
        {36, "bgcolor", "Color", "rgba", "Background Color", "1. 1. 1. 1.", "1", "1"},
        {57, "selectioncolor", "Color", "rgba", "Node/Link Selection Color", "1. 0. 0. 1.", "1", "1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.name, attrs[k.index]);
        EXPECT_EQ(k.category, host::attributeProperty(c, k.name, "category"));
        EXPECT_EQ(k.style, host::attributeProperty(c, k.name, "style"));
        EXPECT_EQ(k.label, host::attributeProperty(c, k.name, "label"));
        EXPECT_EQ(k.deflt, host::attributeProperty(c, k.name, "default"));
        EXPECT_EQ(k.save, host::attributeProperty(c, k.name, "save"));
        EXPECT_EQ(k.paint, host::attributeProperty(c, k.name, "paint"));
    }
    // polarraddiv 1000 is held to 360, and trisetfill takes four values with alpha last. The other
    // fields show their defaults.
    t_zmap_gui *e = editor({"@polarraddiv", "1000", "@trisetfill", "0.5", "0.5", "0.5", "0.5"});
    EXPECT_EQ(360, e->polarraddiv);
    EXPECT_EQ(0.5, e->trisetfill.alpha);
    EXPECT_EQ(0.02, e->nodescale);
    EXPECT_EQ(1.0, e->bgcolor.red);
    EXPECT_EQ(50, e->cartesianxdiv);
    EXPECT_EQ(1, e->links);
    EXPECT_EQ(0, e->nodeids);
}

} // namespace
