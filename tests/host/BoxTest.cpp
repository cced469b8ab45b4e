// The host's boxes: creation dictionary and defaults, redraws and paints,
// cached layers, the display list and its picture, and event delivery.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "EventRecorder.h"
#include "host/runtime.h"

namespace {

using hosttest::atoms;
using hosttest::Recorder;

// A box that paints a layer and a dot, and says what it is told.
struct TestBox {
    // The box comes first, so the object pointer that the host returns can be cast to TestBox, as
    // make does.
    t_jbox box;
    // The outlet that report sends through, created in testbox_new.
    void *outlet;
    double level;  // painted: set through the attribute system, repaints
    char quiet;    // not painted
    t_jrgba color; // "rgba"
    t_symbol *word;
    // Counts paint calls, so the redraw tests can see how many paints ran.
    long paints;
    // When set, the first ellipse gets a NaN x, so the dot is recorded but not drawn.
    bool drawNaN;
};

// Set once by testbox_setup, which the fixture runs once per suite.
t_class *testbox_class;

void report(TestBox *x, const char *what, std::vector<t_atom> av)
{
    // The recorder turns each message into text with the object's label, such as "b 0: key -7 0
    // 0".
    outlet_anything(x->outlet, gensym(what), (short)av.size(), av.data());
}

void *testbox_new(t_symbol *, long ac, t_atom *av)
{
    // Without a dictionary in the arguments, no object is made.
    t_dictionary *d = object_dictionaryarg(ac, av);
    if (!d)
        return nullptr;
    TestBox *x = static_cast<TestBox *>(object_alloc(testbox_class));
    jbox_new(&x->box, 0, ac, av);
    x->box.b_firstin = x;
    // The outlet must exist before the attributes are processed, because each attribute set there
    // sends a notification that testbox_notify reports through it.
    x->outlet = intout(x);
    // Applies the creation dictionary and the defaults, which produces the five "modified"
    // messages checked at creation.
    attr_dictionary_process(x, d);
    // Called last; it asks for the first paint, which paintPendingBoxes then runs.
    jbox_ready(&x->box);
    return x;
}

void testbox_free(TestBox *x)
{
    jbox_free(&x->box);
}

void testbox_paint(TestBox *x, t_object *view)
{
    ++x->paints;
    t_rect r;
    jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    // Graphics come back only when the layer must be drawn again, that is, when it was invalidated
    // or the box changed size. Otherwise the cached layer is painted as it is.
    if (t_jgraphics *g = jbox_start_layer(&x->box.b_ob, view, gensym("back"), r.width, r.height)) {
        jgraphics_set_source_jrgba(g, &x->color);
        jgraphics_rectangle_fill_fast(g, 0, 0, r.width, r.height);
    }
    jbox_paint_layer(&x->box.b_ob, view, gensym("back"), 0, 0);
    jbox_end_layer(&x->box.b_ob, view, gensym("back"));
    // Everything after this point draws straight onto the view, so the display list shows it with
    // an empty layer name.
    t_jgraphics *g = patcherview_get_jgraphics(view);
    const t_jrgba black = {0, 0, 0, 1};
    jgraphics_set_source_jrgba(g, &black);
    jgraphics_ellipse(g, x->drawNaN ? NAN : 1, 1, 2, 2);
    jgraphics_ellipse(g, 5, 5, 0, 2);
    jgraphics_fill(g);
    // The text is not UTF-8; it is recorded as a call but not drawn.
    jgraphics_show_text(g, "\xff\xfe");
}

t_err testbox_notify(TestBox *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("attr_modified")) {
        // The attribute object arrives as data, and its name comes from its "getname" method; in
        // the recorded messages it equals s.
        t_symbol *name = static_cast<t_symbol *>(object_method_imp(data, gensym("getname")));
        t_atom a[2];
        atom_setsym(a, s);
        atom_setsym(a + 1, name);
        report(x, "modified", {a[0], a[1]});
    }
    // Every notification is also passed on to jbox_notify, so the box's own handling still runs.
    return jbox_notify(&x->box, s, msg, sender, data);
}

void testbox_mouse(TestBox *x, t_object *, t_pt pt, long modifiers)
{
    t_atom a[3];
    atom_setfloat(a, pt.x);
    atom_setfloat(a + 1, pt.y);
    atom_setlong(a + 2, modifiers);
    report(x, "mouse", {a[0], a[1], a[2]});
}

long testbox_key(TestBox *x, t_object *, long keycode, long modifiers, long character)
{
    t_atom a[3];
    atom_setlong(a, keycode);
    atom_setlong(a + 1, modifiers);
    atom_setlong(a + 2, character);
    report(x, "key", {a[0], a[1], a[2]});
    // host::key returns this value to its caller, and the test expects 1.
    return 1;
}

void testbox_setup()
{
    // The order of attributes added here, after jbox_initclass's patching_rect, is the order of
    // the "modified" messages at creation.
    t_class *c = class_new("testbox", (method)testbox_new, (method)testbox_free, sizeof(TestBox), 0, A_GIMME, 0);
    class_setflags(c, HOST_CLASS_DICTIONARY);
    jbox_initclass(c, 0);
    class_addmethod(c, (method)testbox_paint, "paint", A_CANT, 0);
    class_addmethod(c, (method)testbox_notify, "notify", A_CANT, 0);
    class_addmethod(c, (method)testbox_mouse, "mousedown", A_CANT, 0);
    class_addmethod(c, (method)testbox_key, "key", A_CANT, 0);
    // The default size becomes 40 by 20, which the PNG's dimensions then show.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("symbol"), 0, "0. 0. 40. 20.");
    // Attributes added until the clear below, level and color, get the category "Looks"; quiet and
    // word get none.
    class_sticky(c, "category", "Looks");
    class_addattr(c, attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, calcoffset(TestBox, level)));
    class_attr_addattr_parse(c, "level", "default", gensym("symbol"), 0, "0.25");
    // The "paint" flag makes a change to level ask for a redraw; quiet has no such flag.
    class_attr_addattr_parse(c, "level", "paint", gensym("long"), 0, "1");
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           calcoffset(TestBox, color)));
    // Setting color goes through jgraphics_attr_setrgba, which holds each component to 0..1.
    object_method_imp(class_attr_get(c, gensym("color")), gensym("setmethod"), gensym("set"),
                      (void *)jgraphics_attr_setrgba);
    class_attr_addattr_parse(c, "color", "default", gensym("symbol"), 0, "0. 0. 1. 1.");
    class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
    class_sticky_clear(c, "category");
    class_addattr(c, attr_offset_new("quiet", gensym("char"), 0, nullptr, nullptr, calcoffset(TestBox, quiet)));
    class_addattr(c, attr_offset_new("word", gensym("symbol"), 0, nullptr, nullptr, calcoffset(TestBox, word)));
    class_attr_addattr_parse(c, "word", "default", gensym("symbol"), 0, "hello");
    class_register(CLASS_BOX, c);
    testbox_class = c;
}

class BoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testbox_setup(); }
    void SetUp() override
    {
        // Resetting the host before and after each test keeps objects and pending paints from
        // carrying over between tests.
        host::reset();
        host::setListener(&rec);
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
    }
    TestBox *make(std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        t_object *x = host::newObject(testbox_class, (long)av.size(), av.data());
        // The label "b" is given only after creation, so messages sent during creation carry the
        // class name, "testbox".
        if (x)
            host::setObjectLabel(x, "b");
        return reinterpret_cast<TestBox *>(x);
    }
    void send(TestBox *x, const char *selector, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
    }
    Recorder rec;
};

TEST_F(BoxTest, CreationAppliesTheDictionaryThenTheDefaultsInOrder)
{
    // "ignored" is a plain argument, not an attribute, and has no effect. The notifications follow
    // class attribute order, not argument order, and each attribute is notified once, whether it
    // was given or defaulted.
    TestBox *x = make({"ignored", "@color", "2", "-1", "0.5", "@quiet", "3"});
    ASSERT_NE(nullptr, x);
    EXPECT_EQ((std::vector<std::string>{"testbox 0: modified patching_rect patching_rect",
                                        "testbox 0: modified level level", "testbox 0: modified color color",
                                        "testbox 0: modified quiet quiet", "testbox 0: modified word word"}),
              rec.take());
    EXPECT_EQ(40, x->box.b_patching_rect.width);
    EXPECT_EQ(20, x->box.b_patching_rect.height);
    EXPECT_EQ(0.25, x->level);
    // A colour is held to 0..1; the value not given keeps its place.
    EXPECT_EQ(1.0, x->color.red);
    EXPECT_EQ(0.0, x->color.green);
    EXPECT_EQ(0.5, x->color.blue);
    EXPECT_EQ(0.0, x->color.alpha);
    EXPECT_EQ(3, x->quiet);
    EXPECT_STREQ("hello", x->word->s_name);
    EXPECT_EQ("Looks", host::attributeProperty(testbox_class, "level", "category"));
    EXPECT_EQ("Looks", host::attributeProperty(testbox_class, "color", "category"));
    EXPECT_EQ("", host::attributeProperty(testbox_class, "quiet", "category"));
}

TEST_F(BoxTest, ABoxIsHeldToItsSizeRange)
{
    struct Case {
        const char *name;
        std::initializer_list<const char *> rect;
        double width, height;
    };
    // Width and height are held to 1..4096. A zero, a negative or a NaN becomes 1, and 1e9 becomes
    // 4096.
    const Case cases[] = {
        {"as given", {"5", "6", "300", "200"}, 300, 200},
        {"none wide", {"0", "0", "0", "-4"}, 1, 1},
        {"enormous", {"0", "0", "1e9", "nan"}, 4096, 1},
    };
    TestBox *x = make({"@patching_rect", "1", "2", "30", "30"});
    EXPECT_EQ(1, x->box.b_patching_rect.x);
    EXPECT_EQ(30, x->box.b_patching_rect.height);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send(x, "patching_rect", c.rect);
        EXPECT_EQ(c.width, x->box.b_patching_rect.width);
        EXPECT_EQ(c.height, x->box.b_patching_rect.height);
        // A paint at each held size must go through.
        host::paintBox(&x->box.b_ob);
    }
}

TEST_F(BoxTest, RedrawsComeTogetherIntoOnePaint)
{
    TestBox *x = make();
    t_object *b = &x->box.b_ob;
    host::paintPendingBoxes(); // the first paint, asked for by jbox_ready
    EXPECT_EQ(1, x->paints);
    host::paintPendingBoxes();
    EXPECT_EQ(1, x->paints);
    // Two redraws before the next pass give a single paint, so the count goes from 1 to 2.
    jbox_redraw(&x->box);
    jbox_redraw(&x->box);
    host::paintPendingBoxes();
    EXPECT_EQ(2, x->paints);
    // An attribute marked "paint" asks for a redraw; another does not.
    send(x, "quiet", {"1"});
    host::paintPendingBoxes();
    EXPECT_EQ(2, x->paints);
    send(x, "level", {"0.5"});
    host::paintPendingBoxes();
    EXPECT_EQ(3, x->paints);
    // Frees the box and then runs a pending-paint pass with it gone.
    object_free(b);
    host::paintPendingBoxes();
}

TEST_F(BoxTest, LayersAreDrawnAgainOnlyWhenInvalidOrResized)
{
    TestBox *x = make();
    t_object *b = &x->box.b_ob;
    host::paintBox(b);
    // The second paint reuses the cached layer, so the layer is still drawn only once.
    host::paintBox(b);
    EXPECT_EQ(1, host::layerDraws(b, "back"));
    jbox_invalidate_layer(b, nullptr, gensym("back"));
    host::paintBox(b);
    EXPECT_EQ(2, host::layerDraws(b, "back"));
    // A new width of 50 changes the layer size, so the layer is drawn again.
    send(x, "patching_rect", {"0", "0", "50", "20"});
    host::paintBox(b);
    EXPECT_EQ(3, host::layerDraws(b, "back"));
    // A cached layer still shows in the display list, after its paint_layer.
    const std::vector<host::DrawCall> &calls = host::displayList(b);
    // The eight calls are paint_layer, the layer's two calls tagged "back", and the five direct
    // calls from set_source_jrgba to show_text.
    ASSERT_EQ(8u, calls.size());
    EXPECT_EQ("paint_layer", calls[0].op);
    EXPECT_EQ("back", calls[0].text);
    EXPECT_EQ("back", calls[1].layer);
    EXPECT_EQ("set_source_jrgba", calls[1].op);
    EXPECT_EQ((std::vector<double>{0, 0, 1, 1}), calls[1].args);
    EXPECT_EQ("rectangle_fill_fast", calls[2].op);
    EXPECT_EQ((std::vector<double>{0, 0, 50, 20}), calls[2].args);
    EXPECT_EQ("", calls[3].layer);
    EXPECT_EQ("set_source_jrgba", calls[3].op);
}

TEST_F(BoxTest, ThePictureShowsWhatWasDrawnAndBadCallsDrawNothing)
{
    TestBox *x = make();
    x->drawNaN = true; // a NaN, an empty ellipse and text that is not UTF-8 are recorded, not drawn
    t_object *b = &x->box.b_ob;
    host::paintBox(b);
    const std::vector<host::DrawCall> &calls = host::displayList(b);
    EXPECT_EQ("show_text", calls.back().op);
    std::string path = testing::TempDir() + "box.png";
    std::string error;
    // Renders the box's display list into a PNG at the box's 40 by 20 size.
    ASSERT_TRUE(host::writePNG(b, path, &error)) << error;
    cairo_surface_t *png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png));
    EXPECT_EQ(40, cairo_image_surface_get_width(png));
    EXPECT_EQ(20, cairo_image_surface_get_height(png));
    // Pixels are 32-bit words with alpha in the top byte, so 0xff0000ff is opaque blue. Row 2,
    // column 2 sits at index 2 * 40 + 2.
    const uint32_t *pixel = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(png));
    EXPECT_EQ(0xff0000ffu, pixel[2 * 40 + 2]); // blue from the layer, no black dot
    cairo_surface_destroy(png);
    unlink(path.c_str());
    // The write fails when the directory does not exist.
    EXPECT_FALSE(host::writePNG(b, "/nonexistent/dir/box.png", &error));
}

TEST_F(BoxTest, EventsReachTheirHandlersWithThePointByValue)
{
    TestBox *x = make();
    rec.take();
    // The recorder shows the combined modifiers as 18.
    host::mouse(&x->box.b_ob, host::MouseEvent::Down, 12.5, 7, HOST_MOD_SHIFT | HOST_MOD_LEFT_BUTTON);
    host::mouse(&x->box.b_ob, host::MouseEvent::Drag, 1, 1, 0); // no handler: nothing
    // The key handler's return of 1 comes back through host::key, and the delete key reaches the
    // handler as -7.
    EXPECT_EQ(1, host::key(&x->box.b_ob, HOST_KEY_DELETE, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"b 0: mouse 12.5 7.0 18", "b 0: key -7 0 0"}), rec.take());
}

TEST_F(BoxTest, DrawingOutsideAPaintIsRefused)
{
    TestBox *x = make();
    t_object *b = &x->box.b_ob;
    // Outside a paint there is no layer to start, and painting one returns an error.
    EXPECT_EQ(nullptr, jbox_start_layer(b, nullptr, gensym("back"), 10, 10));
    EXPECT_NE(ERR_NONE, jbox_paint_layer(b, nullptr, gensym("back"), 0, 0));
    std::string error;
    // A box that was never painted has no picture to write.
    EXPECT_FALSE(host::writePNG(b, testing::TempDir() + "never.png", &error));
    // Null is not a box, and its display list is empty.
    EXPECT_FALSE(host::isBox(nullptr));
    EXPECT_TRUE(host::displayList(nullptr).empty());
}

} // namespace
