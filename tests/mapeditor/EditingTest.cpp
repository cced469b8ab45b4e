// ORBEL.map editing: what the mouse and keys leave in the editor (the
// selection, the hover triset, the attribute texts). What they send is shown
// by the runner scripts tests/e2e/mapeditor-*.orbel.
#include "EditorHelpers.h"

namespace {

using edtest::EditorFixture;
using host::MouseEvent;

// Each test builds its own panner through hall, so p holds only the current test's panner. The
// helpers below drive the editor as the host would: one event at a time, each followed by a paint.
class EditingTest : public EditorFixture {
protected:
    // Panner p named hall and an editor bound to it in a 400 x 400 box, in
    // pixels: speakers 0 (100, 300) on channel 1 with trim 0.5 and 1
    // (300, 300) on channel 2, speaker 2 (200, 100), virtual 3 (200, 200)
    // linked to 0 (weight 0.5) and 1, silent 4 (100, 100).
    t_zmap_gui *hall(const char *mode)
    {
        // The map spans -1000 to 1000 on both axes and the box is 400 pixels, so one pixel is 5
        // units and y is flipped: px = (x + 1000) / 5 and py = (1000 - y) / 5, which puts (-500,
        // -500) at (100, 300).
        p = make("p", "ORBEL", {"hall"});
        // After map 0 and -1 the arguments read as x, y, channel, type and trim. The texts later
        // show type 1 as a speaker, 2 as virtual and 4 as silent.
        send(p, "node_create", {"0", "-1", "-500", "-500", "1", "1", "0.5"});
        send(p, "node_create", {"0", "-1", "500", "-500", "2", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "0", "500", "3", "1", "1.0"});
        send(p, "node_create", {"0", "-1", "0", "0", "1", "2", "1.0"});
        send(p, "node_create", {"0", "-1", "-500", "500", "1", "4", "1.0"});
        // Weights 0.5 and 1.0 are the values TheSelectedLinkShowsItsWeight reads back as 0.500 and
        // 1.000.
        send(p, "link_create", {"0", "3", "0", "0.5"});
        send(p, "link_create", {"0", "3", "1", "1.0"});
        t_zmap_gui *e = editor({"@name", "hall", "@patching_rect", "0", "0", "400", "400", "@mode", mode});
        // The first paint happens here, so its effects come before any gesture. take then drops
        // the binding lines, so linesOf sees only what the gestures send.
        host::paintPendingBoxes();
        rec.take();
        return e;
    }
    // As the runner does: the event, then the paint it asked for.
    void mouse(t_zmap_gui *e, MouseEvent event, double px, double py, long modifiers = HOST_MOD_LEFT_BUTTON)
    {
        host::mouse(&e->box.b_ob, event, px, py, modifiers);
        // Painting after every event means state that a paint can change, such as the band's
        // selection, is current when a test reads it.
        host::paintPendingBoxes();
    }
    void click(t_zmap_gui *e, double px, double py, long modifiers = HOST_MOD_LEFT_BUTTON)
    {
        mouse(e, MouseEvent::Down, px, py, modifiers);
        // The release carries no modifiers because the button is already up.
        mouse(e, MouseEvent::Up, px, py, 0);
    }
    static std::string texts(t_zmap_gui *e)
    {
        // Type comes first, then channel and trim in brackets, so an empty symbol shows as []. A
        // speaker on channel 1 with trim 0.5 reads "1 [1] [0.50]".
        return std::to_string(e->nodetype) + " [" + e->nodechannel->s_name + "] [" + e->nodetrim->s_name + "]";
    }
    t_object *p = nullptr;
};

TEST_F(EditingTest, TheSelectedNodeShowsInTheAttributes)
{
    // Mode 4 is the mode whose hint EditorTest checks as _s_hint_edit_nodes.
    t_zmap_gui *e = hall("4");
    struct Step {
        const char *name;
        double x, y;
        long modifiers;
        std::vector<int32_t> selection;
        const char *texts;
    };
    // Each click starts from the selection the step before left, so the order counts. In every
    // step the texts match the first id of the selection, and shift appends, as {3, 1} shows. An
    // empty selection blanks channel and trim but leaves the type at 1.
    const Step steps[] = {
        {"a speaker", 100, 300, HOST_MOD_LEFT_BUTTON, {0}, "1 [1] [0.50]"},
        {"a virtual node", 200, 200, HOST_MOD_LEFT_BUTTON, {3}, "2 [] []"},
        {"shift adds", 300, 300, HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON, {3, 1}, "2 [] []"},
        {"shift removes, the other shows", 200, 200, HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON, {1}, "1 [2] [1.00]"},
        {"a plain click on a selected node keeps the selection", 300, 300, HOST_MOD_LEFT_BUTTON, {1}, "1 [2] [1.00]"},
        {"shift with another flag is a plain click", 100, 300,
         HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON | HOST_MOD_CONTROL, {0}, "1 [1] [0.50]"},
        {"empty space", 30, 200, HOST_MOD_LEFT_BUTTON, {}, "1 [] []"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        click(e, s.x, s.y, s.modifiers);
        EXPECT_EQ(s.selection, e->selection);
        EXPECT_EQ(s.texts, texts(e));
        // After each release both press flags are back at 0, so no step inherits a press from the
        // one before.
        EXPECT_EQ(0, e->mouseDown);
        EXPECT_EQ(0, e->nodeHit);
    }
    EXPECT_TRUE(linesOf("e").empty()); // selecting sends nothing
}

TEST_F(EditingTest, TheRubberBandSelectsWhatItHoldsWhileTheButtonIsDown)
{
    t_zmap_gui *e = hall("4");
    // (50, 350) is map point (-750, -750), away from every node, so the press starts a band
    // instead of picking a node.
    mouse(e, MouseEvent::Down, 50, 350);
    mouse(e, MouseEvent::Drag, 150, 250);
    EXPECT_EQ((std::vector<int32_t>{0}), e->selection);
    EXPECT_EQ("1 [1] [0.500]", texts(e)); // three decimals from the band
    // These are the band's edges in map units: left x -750, upper y -250, right x -250, lower y
    // -750. They come from the press at pixel (50, 350) and the drag to (150, 250).
    EXPECT_EQ(-750, e->selectRect[0]);
    EXPECT_EQ(-250, e->selectRect[1]);
    EXPECT_EQ(-250, e->selectRect[2]);
    EXPECT_EQ(-750, e->selectRect[3]);
    // Red and width 3 are the defaults of selectioncolor and selectionlinewidth. The rectangle
    // starts at the upper-left pixel (50, 250) and is 100 by 100.
    EXPECT_TRUE(edtest::inOrder(drawn(e, ""), {"set_source_jrgba 1 0 0 1", "rectangle_draw_fast 50 250 100 100 3"}));
    // (350, 190) is map (750, 50), so the band now holds speakers 0 and 1 and node 3, but not node
    // 2 at (0, 500) or node 4 at (-500, 500). The selection is listed in id order.
    mouse(e, MouseEvent::Drag, 350, 190, HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON); // shift does not extend it
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), e->selection);
    // With several nodes selected, channel and trim are blank.
    EXPECT_EQ("1 [] []", texts(e));
    mouse(e, MouseEvent::Up, 350, 190, 0);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), e->selection);
    // A later paint without a press leaves the selection alone.
    jbox_redraw(&e->box);
    host::paintPendingBoxes();
    EXPECT_EQ(3u, e->selection.size());
    EXPECT_TRUE(linesOf("e").empty());
}

TEST_F(EditingTest, TheSelectedLinkShowsItsWeight)
{
    // In mode 5 the first selected id is the primary node and the later ids are nodes linked to
    // it.
    t_zmap_gui *e = hall("5");
    struct Step {
        const char *name;
        double x, y;
        long modifiers;
        std::vector<int32_t> selection;
        const char *weight;
    };
    // The steps run in order on one selection. A node not linked to the primary is ignored. The
    // weight text, with three decimals, shows only while exactly one link is selected: {3, 0}
    // gives 0.500, and {3, 0, 1} gives a blank.
    const Step steps[] = {
        {"a speaker is no primary node", 300, 300, HOST_MOD_LEFT_BUTTON, {}, ""},
        {"the virtual node", 200, 200, HOST_MOD_LEFT_BUTTON, {3}, ""},
        {"an unlinked node", 200, 100, HOST_MOD_LEFT_BUTTON, {3}, ""},
        {"a linked node", 100, 300, HOST_MOD_LEFT_BUTTON, {3, 0}, "0.500"},
        {"another with shift", 300, 300, HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON, {3, 0, 1}, ""},
        {"shift unselects", 100, 300, HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON, {3, 1}, "1.000"},
        {"empty space", 30, 200, HOST_MOD_LEFT_BUTTON, {}, ""},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        click(e, s.x, s.y, s.modifiers);
        EXPECT_EQ(s.selection, e->selection);
        EXPECT_STREQ(s.weight, e->linkweight->s_name);
    }
}

TEST_F(EditingTest, TheHoverTrisetFollowsTheMouseInsideTheBox)
{
    t_zmap_gui *e = hall("2");
    // Reports are turned on so the final click would show in linesOf if it sent anything.
    send(e, "reportmessages", {"1"});
    mouse(e, MouseEvent::Move, 200, 280, 0); // not inside yet
    EXPECT_EQ(-1, e->hoverSet[0]);
    mouse(e, MouseEvent::Enter, 200, 280, 0);
    // (201, 280) is map (5, -400), inside the triangle of nodes 0 (-500, -500), 1 (500, -500) and
    // 3 (0, 0). movePt keeps pixels.
    mouse(e, MouseEvent::Move, 201, 280, 0);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), e->hoverSet);
    EXPECT_EQ(201, e->movePt[0]);
    mouse(e, MouseEvent::Leave, 201, 280, 0);
    EXPECT_EQ(0, e->mouseInside);
    EXPECT_EQ(-1, e->hoverSet[0]);
    // A hover triset of a node the panner deleted sends nothing.
    mouse(e, MouseEvent::Enter, 200, 280, 0);
    mouse(e, MouseEvent::Move, 200, 281, 0);
    // Deleting node 3 breaks the hovered triset. take drops the panner's own lines, so only the
    // editor's would remain.
    send(p, "node_delete", {"0", "3"});
    rec.take();
    click(e, 200, 281);
    EXPECT_TRUE(linesOf("e").empty());
}

TEST_F(EditingTest, GesturesOnNodesThePannerDeletedSendNothing)
{
    // In mode 3, a click on virtual node 3 makes it the selection that the next click would link
    // from.
    t_zmap_gui *e = hall("3");
    send(e, "reportmessages", {"1"});
    click(e, 200, 200);
    EXPECT_EQ((std::vector<int32_t>{3}), e->selection);
    send(p, "node_delete", {"0", "3"});
    rec.take();
    // With node 3 gone, the click on speaker 0 clears the selection instead of sending a link.
    click(e, 100, 300);
    EXPECT_TRUE(e->selection.empty());
    EXPECT_TRUE(linesOf("e").empty());

    send(e, "mode", {"4"});
    // Nodes 0 and 1 get selected, then 0 is deleted. Dragging node 1 by 10 pixels therefore moves
    // only node 1: 500 + 10 * 5 = 550 map units.
    click(e, 100, 300);
    click(e, 300, 300, HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON);
    send(p, "node_delete", {"0", "0"});
    rec.take();
    mouse(e, MouseEvent::Down, 300, 300);
    mouse(e, MouseEvent::Drag, 310, 300);
    std::vector<std::string> sent = linesOf("e");
    ASSERT_EQ(1u, sent.size());
    // find returning 0 means the line starts with this text. The coordinates after it are not
    // compared.
    EXPECT_EQ(0u, sent[0].find("e 0: node_position 0 1 "));
    const ZoneMap *map = e->mapA;
    EXPECT_NEAR(550, map->nodes.at(1).position[0], 1e-9);
}

TEST_F(EditingTest, WithoutAPannerOnlyAuditionActs)
{
    // Without @name the editor has no panner. Mode 1 creates nodes.
    t_zmap_gui *e = editor({"@patching_rect", "0", "0", "400", "400", "@reportmessages", "1", "@mode", "1"});
    host::paintPendingBoxes();
    rec.take();
    click(e, 100, 100);
    // A return of 0 means the delete key was not handled.
    EXPECT_EQ(0, host::key(&e->box.b_ob, HOST_KEY_DELETE, 0, 0));
    send(e, "mode", {"0"});
    mouse(e, MouseEvent::Down, 100, 300);
    mouse(e, MouseEvent::Up, 100, 300, 0);
    // (100, 300) is map (-500, -500). A press and release at one point report a single coords
    // line.
    EXPECT_EQ((std::vector<std::string>{"e 0: coords -500.0 -500.0"}), linesOf("e"));
}

} // namespace
