// ORBEL.map drawing, read from the display list of its paints.
#include <cmath>
#include <cstring>

#include "EditorHelpers.h"

namespace {

using edtest::EditorFixture;
using edtest::inOrder;

class DrawingTest : public EditorFixture {
protected:
    // Panner p named hall and an editor bound to it in a 400 x 400 box.
    // Map A, positions in pixels: speakers 0 (100, 300), 1 (300, 300) and
    // 2 (200, 100) on channels 1..3 in triset 0; virtual 3 (200, 200)
    // linked to 0 and 1 with weights 1 and 3; derived 4 (300, 100) on
    // channel 4 linked to 2 with weight 0.5; silent 5 (100, 100).
    t_zmap_gui *hall(std::initializer_list<const char *> editorArgs = {})
    {
        p = make("p", "ORBEL", {"hall"});
        send(p, "node_create", {"0", "-1", "-500", "-500", "1", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "500", "-500", "2", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "0", "500", "3", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "0", "0", "1", "2", "1.0"});
        send(p, "node_create", {"0", "-1", "500", "500", "4", "3", "1.0"});
        send(p, "node_create", {"0", "-1", "-500", "500", "1", "4", "1.0"});
        send(p, "link_create", {"0", "3", "0", "1.0"});
        send(p, "link_create", {"0", "3", "1", "3.0"});
        send(p, "link_create", {"0", "4", "2", "0.5"});
        send(p, "triset_create", {"0", "-1", "0", "1", "2"});
        t_zmap_gui *e = editor({"@name", "hall", "@patching_rect", "0", "0", "400", "400"});
        std::vector<t_atom> av = edtest::atoms(editorArgs);
        for (size_t i = 0; i < av.size();) {
            size_t end = i + 1;
            while (end < av.size() && av[end].a_type != A_SYM)
                ++end;
            object_method_typed(e, gensym(av[i].a_w.w_sym->s_name), (long)(end - i - 1), av.data() + i + 1);
            i = end;
        }
        rec.take();
        paint(e);
        return e;
    }
    t_object *p = nullptr;
};

TEST_F(DrawingTest, TheMapLayerHoldsTrisetsNodesLinksAndTexts)
{
    t_zmap_gui *e = hall();
    std::vector<std::string> map = drawn(e, "map_layer");
    EXPECT_TRUE(inOrder(map, {
        // the triset, filled, then its edges
        "set_source_jrgba 0.8627 0.8627 1 0.85", "move_to 100 300", "line_to 300 300", "line_to 200 100",
        "close_path", "fill", "set_source_jrgba 0.1961 0.1961 1 1", "line_draw_fast 100 300 300 300 1",
        "line_draw_fast 300 300 200 100 1", "line_draw_fast 200 100 100 300 1",
        // the nodes, coloured by type
        "set_source_jrgba 0 0 0 1", "ellipse 96 296 8 8", "fill", "set_source_jrgba 0 0 0 1", "ellipse 296 296 8 8",
        "fill", "set_source_jrgba 0 0 0 1", "ellipse 196 96 8 8", "fill", "set_source_jrgba 0.7 0 0 1",
        "ellipse 196 196 8 8", "fill", "set_source_jrgba 0 0.7 0 1", "ellipse 296 96 8 8", "fill",
        "set_source_jrgba 0.7 0.7 0.7 1", "ellipse 96 96 8 8", "fill",
        // the links with their weights: the virtual node's share, the derived node's weight
        "set_source_jrgba 1 0 0 0.5", "line_draw_fast 200 200 100 300 2", "set_source_jrgba 1 0 0 1",
        "move_to 150 250", "show_text \"1.00 (25.0%)\"", "line_draw_fast 200 200 300 300 2", "move_to 250 250",
        "show_text \"3.00 (75.0%)\"", "set_source_jrgba 0 0.7 0 0.5", "line_draw_fast 300 100 200 100 2",
        "set_source_jrgba 0 0.7 0 1", "move_to 250 100", "show_text \"0.50\"",
        // the texts of the nodes with an output, one node width to the right
        "set_source_jrgba 0 0 0 1", "select_font_face 0 0 \"Sans Serif\"", "set_font_size 8", "move_to 108 300",
        "show_text \"1 (1.00)\"", "move_to 308 300", "show_text \"2 (1.00)\"", "move_to 208 100",
        "show_text \"3 (1.00)\"", "move_to 308 100", "show_text \"4 (1.00)\""}))
        << ::testing::PrintToString(map);
}

// A virtual node's head points at its target, a derived node's at itself;
// both sides are linkarrowsize long and 22.5 degrees off the link.
TEST_F(DrawingTest, ArrowHeadsPointAlongTheirLinks)
{
    t_zmap_gui *e = hall();
    struct Case {
        double tip[2], from[2];
    };
    const Case cases[] = {{{100, 300}, {200, 200}}, {{300, 300}, {200, 200}}, {{300, 100}, {200, 100}}};
    const std::vector<host::DrawCall> &calls = host::displayList(&e->box.b_ob);
    for (const Case &c : cases) {
        auto head = std::find_if(calls.begin(), calls.end(), [&](const host::DrawCall &d) {
            const host::DrawCall &next = *(&d + 1); // a head, not the triset's edge from the same corner
            return d.layer == "map_layer" && d.op == "move_to" && d.args[0] == c.tip[0] && d.args[1] == c.tip[1] &&
                   next.op == "line_to" && std::hypot(next.args[0] - c.tip[0], next.args[1] - c.tip[1]) < 20;
        });
        ASSERT_NE(calls.end(), head) << c.tip[0] << " " << c.tip[1];
        double along = std::atan2(c.from[1] - c.tip[1], c.from[0] - c.tip[0]);
        for (int side = 1; side <= 2; side++) {
            const std::vector<double> &p = (head + side)->args;
            double dx = p[0] - c.tip[0], dy = p[1] - c.tip[1];
            EXPECT_NEAR(15, std::hypot(dx, dy), 1e-9);
            double off = std::remainder(std::atan2(dy, dx) - along, 2 * M_PI);
            EXPECT_NEAR(22.5, std::fabs(off) * 180 / M_PI, 1e-9);
        }
        EXPECT_EQ("close_path", (head + 3)->op);
        EXPECT_EQ("fill", (head + 4)->op);
    }
    send(e, "linkarrows", {"0"});
    paint(e);
    EXPECT_TRUE(drawn(e, "map_layer", "close_path").size() == 1); // the triset's alone
}

// Each case changes the map or an attribute, then looks for one text.
TEST_F(DrawingTest, TextsFollowTheSwitchesAndTheGainsMode)
{
    struct Case {
        const char *name;
        std::vector<std::vector<const char *>> messages; // to the panner, or to "e"
        const char *text;
    };
    const Case cases[] = {
        {"derived weight in deciBels", {{"e", "gainsmode", "1"}}, "-6.02"},
        {"derived weight 0 in deciBels", {{"e", "gainsmode", "1"}, {"link_weight", "0", "4", "2", "0"}}, "-90.00"},
        {"trim limited to 10 dB",
         {{"e", "gainsmode", "1"}, {"e", "nodeids", "1"}, {"node_create", "0", "7", "0", "-100", "3", "1", "5"}},
         "3 (7) (10.00)"},
        {"id and trim without channel", {{"e", "nodechannels", "0"}, {"e", "nodeids", "1"}}, "(0) (1.00)"},
        {"trim alone", {{"e", "nodechannels", "0"}}, "(1.00)"},
        {"virtual node id", {{"e", "nodeids", "1"}}, "(3)"},
        {"shares of no weight",
         {{"link_weight", "0", "3", "0", "0"}, {"link_weight", "0", "3", "1", "0"}},
         "0.00 (0.0%)"},
        {"cut after 14 characters",
         {{"e", "nodeids", "1"}, {"node_create", "0", "123456", "0", "-100", "1000", "1", "1"}},
         "1000 (123456) "},
        {"triset id", {{"e", "trisetids", "1"}}, "0"},
        {"trajectory segment in seconds", {{"set_trajectory", "-800", "-800", "1500", "800", "-800"}}, "1.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host::reset();
        t_zmap_gui *e = hall();
        for (const auto &m : c.messages) {
            bool toEditor = !strcmp(m[0], "e");
            std::vector<t_atom> av;
            for (size_t i = toEditor ? 2 : 1; i < m.size(); i++)
                av.push_back(edtest::atoms({m[i]})[0]);
            object_method_typed(toEditor ? (void *)e : (void *)p, gensym(m[toEditor ? 1 : 0]), (long)av.size(),
                                av.data());
        }
        paint(e);
        std::vector<std::string> texts = drawn(e, "map_layer", "show_text");
        EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string("show_text \"") + c.text + "\""))
            << ::testing::PrintToString(texts);
    }
}

TEST_F(DrawingTest, GridsAndSizesFollowTheBox)
{
    t_zmap_gui *e = hall();
    send(p, "node_create", {"0", "-1", "1000", "0", "1", "1", "1.0"});
    send(e, "patching_rect", {"0", "0", "400", "200"});
    send(e, "polargrid", {"1"});
    send(e, "cartesiangrid", {"1"});
    send(e, "cartesianxdiv", {"1"});
    send(e, "cartesianydiv", {"4"});
    paint(e);
    // Nodes are nodescale of each side; one at x = 1000 sits on the right edge.
    std::vector<std::string> nodes = drawn(e, "map_layer", "ellipse");
    EXPECT_EQ("ellipse 96 148 8 4", nodes[0]);
    EXPECT_EQ("ellipse 396 98 8 4", nodes.back());
    std::vector<std::string> back = drawn(e, "background_layer");
    EXPECT_TRUE(inOrder(back, {"set_source_jrgba 1 1 1 1", "rectangle_fill_fast 0 0 400 200",
                               "set_source_jrgba 0.5 0.5 0.5 1", "rectangle_draw_fast 0 0 400 200 1",
                               "line_draw_fast 0 50 400 50 1", "line_draw_fast 0 100 400 100 1",
                               "line_draw_fast 0 150 400 150 1", "set_line_width 1", "ellipse 200 100 0 0",
                               "ellipse 173.333 86.6667 53.3333 26.6667"}));
    // 15 rings reach to 21 (15 * 1.414214), past the sides to the corners.
    std::vector<std::string> rings = drawn(e, "background_layer", "ellipse");
    EXPECT_EQ(22u, rings.size());
    EXPECT_EQ("ellipse -80 -40 560 280", rings.back());
    // 72 radial lines and the last again on the first, all 0.5 * W * 1.414214 long.
    const std::vector<host::DrawCall> &calls = host::displayList(&e->box.b_ob);
    int radial = 0;
    for (const host::DrawCall &c : calls)
        if (c.layer == "background_layer" && c.op == "line_draw_fast" && c.args[0] == 200 && c.args[1] == 100) {
            ++radial;
            EXPECT_NEAR(0.5 * 400 * 1.414214, std::hypot(c.args[2] - 200, c.args[3] - 100), 1e-9);
        }
    EXPECT_EQ(73, radial);
    send(e, "polarraddiv", {"1"});
    paint(e);
    EXPECT_EQ(3u, drawn(e, "background_layer", "line_draw_fast").size()); // the horizontal lines alone
}

TEST_F(DrawingTest, OnlyWhatChangedIsDrawnAgain)
{
    t_zmap_gui *e = hall();
    t_object *b = &e->box.b_ob;
    long back = host::layerDraws(b, "background_layer"), map = host::layerDraws(b, "map_layer");
    send(e, "coords", {"500", "-500"});
    host::paintPendingBoxes();
    EXPECT_EQ(back, host::layerDraws(b, "background_layer"));
    EXPECT_EQ(map, host::layerDraws(b, "map_layer"));
    // The mouse node is drawn straight into the box, over the layers.
    EXPECT_TRUE(inOrder(drawn(e, ""), {"set_source_jrgba 1 1 1 1", "ellipse 297 297 6 6", "fill",
                                       "set_source_jrgba 0 0 0 1", "set_line_width 1", "ellipse 297 297 6 6",
                                       "stroke"}));
    send(p, "node_position", {"0", "0", "0", "-900"});
    host::paintPendingBoxes();
    EXPECT_EQ(back, host::layerDraws(b, "background_layer"));
    EXPECT_EQ(map + 1, host::layerDraws(b, "map_layer"));
    send(e, "gridcolor", {"0", "0", "1", "1"});
    host::paintPendingBoxes();
    EXPECT_EQ(back + 1, host::layerDraws(b, "background_layer"));
    EXPECT_EQ(map + 1, host::layerDraws(b, "map_layer"));
    // Unbound: the layers hold the background alone.
    object_free(p);
    host::paintPendingBoxes();
    EXPECT_TRUE(drawn(e, "map_layer").empty());
}

TEST_F(DrawingTest, OverlaysOfTheModes)
{
    t_zmap_gui *e = hall();
    t_object *b = &e->box.b_ob;
    send(e, "mode", {"2"});
    e->hoverSet = {0, 1, 5};
    host::paintBox(b);
    EXPECT_TRUE(inOrder(drawn(e, ""), {"set_line_width 3", "set_source_jrgba 1 0 0 0.1", "move_to 100 300",
                                       "line_to 300 300", "line_to 100 100", "close_path", "fill",
                                       "set_source_jrgba 1 0 0 1", "line_draw_fast 100 300 300 300 3"}));
    // The box keeps repainting while a hover triset shows.
    long before = host::layerDraws(b, "map_layer");
    e->hoverSet = {0, 1, 2};
    host::paintPendingBoxes();
    EXPECT_TRUE(inOrder(drawn(e, ""), {"move_to 100 300", "line_to 300 300", "line_to 200 100"}));
    EXPECT_EQ(before, host::layerDraws(b, "map_layer"));

    send(e, "mode", {"3"});
    e->selection = {3};
    e->movePt[0] = 10;
    e->movePt[1] = 20;
    host::paintBox(b);
    EXPECT_TRUE(inOrder(drawn(e, ""), {"set_source_jrgba 1 0 0 1", "ellipse 196 196 8 8", "fill",
                                       "set_source_jrgba 1 0 0 1", "line_draw_fast 200 200 10 20 3"}));

    send(e, "mode", {"5"});
    e->selection = {4, 2, 99}; // a selected id the map no longer holds is passed over
    host::paintBox(b);
    std::vector<std::string> box = drawn(e, "");
    EXPECT_TRUE(inOrder(box, {"ellipse 296 96 8 8", "ellipse 196 96 8 8", "line_draw_fast 300 100 200 100 3",
                              "move_to 300 100"}))
        << ::testing::PrintToString(box);
}

} // namespace
