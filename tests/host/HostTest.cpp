// The host layer as a plug-in and a runner see it, through the probe plug-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "EventRecorder.h"
#include "host/runtime.h"
#include "hostprobe.h"

namespace {

using hosttest::atoms;
using hosttest::Recorder;

// Every test starts from host::reset() with this fixture's recorder as the host's listener, so
// rec.take() returns only what the current test made objects print. Each recorded line starts with
// the object's label, or the class name before a label is set, then the outlet index.
class HostTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test's SetUp, so both probe classes can be found
    // by name in every test.
    static void SetUpTestSuite()
    {
        hostprobe_setup();
        hostprobe_tilde_setup();
    }
    // The reset comes before the listener is set, so nothing left over from an earlier test
    // reaches this recorder.
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
    }
    // The host is reset while the recorder still listens. The listener is cleared last because rec
    // is destroyed with the fixture, and the host must not keep a pointer to it.
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
    }
    // Returns nullptr when the class refuses creation, and labels only a created object. Anything
    // printed inside the constructor therefore appears under the class name: "hostprobe: created",
    // not "p: created".
    t_object *make(const char *label, const char *cls, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        t_object *x = host::newObject(host::findClass(cls), (long)av.size(), av.data());
        if (x)
            host::setObjectLabel(x, label);
        return x;
    }
    // Sends a typed message exactly as a patch would, so dispatch goes through the host's lookup
    // of methods, attributes and the catch-all.
    void send(t_object *x, const char *selector, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
    }
    Recorder rec;
};

TEST_F(HostTest, TypedArgumentsAreCoerced)
{
    t_object *p = make("p", "hostprobe");
    rec.take();
    struct Case {
        const char *name;
        std::initializer_list<const char *> args;
        const char *printed;
    };
    // Each row gives the atoms sent and the line the probe prints, which shows six values: int,
    // float, symbol, int, float, symbol. For example, "-3.9" in the int slot prints -3, and "2" in
    // the float slot prints 2.0.
    const Case cases[] = {
        {"exact types", {"1", "2.5", "foo", "4", "5.5", "bar"}, "p 0: typed 1 2.5 foo 4 5.5 bar"},
        {"float to int truncates toward zero", {"-3.9", "2", "x"}, "p 0: typed -3 2.0 x 0 0.0 \"\""},
        {"symbol for a number gives 0", {"foo", "bar", "x"}, "p 0: typed 0 0.0 x 0 0.0 \"\""},
        {"number for a symbol gives the empty symbol", {"1", "1", "7"}, "p 0: typed 1 1.0 \"\" 0 0.0 \"\""},
        {"missing arguments are 0", {}, "p 0: typed 0 0.0 \"\" 0 0.0 \"\""},
        {"extra atoms are ignored", {"1", "2", "a", "3", "4", "b", "extra", "9"}, "p 0: typed 1 2.0 a 3 4.0 b"},
    };
    // Taking the recorder after each send keeps every case's expectation to its own single line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send(p, "typed", c.args);
        EXPECT_EQ(std::vector<std::string>{c.printed}, rec.take());
    }
}

TEST_F(HostTest, SelectorGoesToMethodThenAttributeThenAnythingThenError)
{
    t_object *p = make("p", "hostprobe");
    t_object *s = make("s", "hostprobe~", {"1"});
    rec.take();
    // Four kinds of dispatch in turn. "int" has its own method. "level" is an attribute and
    // reaches its setter. "frob" falls to the anything method. The last goes to the signal probe.
    send(p, "int", {"4"});
    send(p, "level", {"0.25"});
    send(p, "frob", {"1"});
    send(p, "peek", {"1"}); // a direct-call method is no message
    // The signal probe has no catch-all, so an unknown selector is reported as an error under its
    // label.
    send(s, "frob");
    EXPECT_EQ((std::vector<std::string>{"p 0: int 4", "p 0: level_set 1 0.25", "p 0: anything frob 1",
                                        "p 0: anything peek 1", "s: error: doesn't understand \"frob\""}),
              rec.take());
}

// object_method_imp returns whatever the direct-call method returns. A message method such as
// "typed", or an unknown name, yields nullptr rather than being called.
TEST_F(HostTest, DirectCallsReturnThePointerResult)
{
    t_object *p = make("p", "hostprobe");
    EXPECT_EQ((void *)5, object_method_imp(p, gensym("peek"), (void *)5));
    EXPECT_EQ((void *)7, object_method_imp(p, gensym("peek"), (void *)2, (void *)99));
    EXPECT_EQ(nullptr, object_method_imp(p, gensym("typed"))); // not a direct call
    EXPECT_EQ(nullptr, object_method_imp(p, gensym("nothing")));
}

TEST_F(HostTest, AttributesClipThenSetOrStore)
{
    // "@level 3 1" reaches the level setter as two atoms clipped to 1 1, printed as a count then
    // the values. "@mode 7" is clipped to 2, the top of its range. "@pair" is stored without a
    // setter.
    t_object *p = make("p", "hostprobe", {"@level", "3", "1", "@mode", "7", "@pair", "1.5", "2.5"});
    EXPECT_EQ((std::vector<std::string>{"hostprobe 0: level_set 2 1 1", "hostprobe: created"}), rec.take());
    send(p, "show");
    // An attribute message with no atoms still calls the setter, with a count of 0. The show line
    // afterwards reports the level clipped up to 0.0.
    send(p, "level");
    send(p, "level", {"-2"});
    send(p, "mode", {"-1.5"});
    // A single atom for the two-valued pair replaces only the first value, so show prints 9.0 2.5.
    send(p, "pair", {"9"});
    send(p, "show");
    EXPECT_EQ((std::vector<std::string>{"p 0: show 1.0 2 1.5 2.5", "p 0: level_set 0", "p 0: level_set 1 0",
                                        "p 0: show 0.0 0 9.0 2.5"}),
              rec.take());
    // Attribute properties are read back as text, so the enum labels come back as one
    // space-separated string.
    EXPECT_EQ("enumindex", host::attributeProperty(host::findClass("hostprobe"), "mode", "style"));
    EXPECT_EQ("low middle high", host::attributeProperty(host::findClass("hostprobe"), "mode", "enumvals"));
}

TEST_F(HostTest, AttributeArguments)
{
    struct Case {
        const char *name;
        std::initializer_list<const char *> args;
        long plain;
    };
    // attr_args_offset counts the atoms before the first "@" name. "a @level 1" gives 1, and a
    // list with no "@" gives its whole length.
    const Case cases[] = {
        {"none", {}, 0},
        {"plain only", {"a", "1"}, 2},
        {"plain then attributes", {"a", "@level", "1"}, 1},
        {"attributes only", {"@level", "1"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<t_atom> av = atoms(c.args);
        EXPECT_EQ(c.plain, attr_args_offset((short)av.size(), av.data()));
    }
    // An unknown attribute is reported, but creation still goes on and the later "@mode" is
    // applied.
    make("p", "hostprobe", {"@nosuch", "1", "@mode", "1"});
    EXPECT_EQ((std::vector<std::string>{"hostprobe: error: has no attribute \"nosuch\"", "hostprobe: created"}),
              rec.take());
}

TEST_F(HostTest, NewOutletsStandLeftOfOlderOnes)
{
    t_object *p = make("p", "hostprobe");
    rec.take();
    // The bang comes out of outlet 1 and the int out of outlet 0. The number after the label is
    // the outlet index.
    send(p, "bang");
    send(p, "int", {"1"});
    EXPECT_EQ((std::vector<std::string>{"p 1: bang", "p 0: int 1"}), rec.take());
    std::vector<std::string> members = host::classMembers(host::findClass("hostprobe"));
    // Only the first five members, in the order the class lists them, are compared.
    members.resize(5);
    EXPECT_EQ((std::vector<std::string>{"typed", "int", "list", "anything", "bang"}), members);
}

TEST_F(HostTest, RegistryNotifiesSubscribersInOrder)
{
    // q subscribes to "alpha" before any object holds that name, so it waits.
    t_object *q = make("q", "hostprobe");
    send(q, "subscribe", {"alpha"});
    rec.take();
    // Attach reaches the waiting subscriber only after the constructor returned.
    t_object *p = make("p", "hostprobe", {"alpha"});
    // The attach notice follows "created", meaning it is sent after the constructor returned.
    EXPECT_EQ((std::vector<std::string>{"hostprobe: created", "q 0: notified alpha subscribe_attach hostprobe 0"}),
              rec.take());
    // A second object cannot take the name; a name is counted once.
    t_object *dup = make("dup", "hostprobe", {"alpha"});
    EXPECT_EQ((std::vector<std::string>{"hostprobe: warning: the name alpha is taken", "hostprobe: created"}),
              rec.take());
    // Subscribing to a registered name attaches at once.
    t_object *r = make("r", "hostprobe");
    rec.take();
    send(q, "names", {"alpha"});
    send(r, "subscribe", {"alpha"});
    send(p, "tell", {"hello"});
    // q asks how many objects hold "alpha" (1). Then r subscribes and is attached at once, before
    // its own "subscribed" reply. "tell" reaches both subscribers in subscription order, q then r.
    EXPECT_EQ((std::vector<std::string>{"q 0: names 1", "r 0: notified alpha subscribe_attach hostprobe 0",
                                        "r 0: subscribed 1", "notify p hello",
                                        "q 0: notified alpha hello hostprobe 1",
                                        "r 0: notified alpha hello hostprobe 1"}),
              rec.take());
    // "willfree" precedes the destructor; an unsubscribed or freed subscriber hears nothing.
    send(r, "unsubscribe", {"alpha"});
    // dup never took the name, and its output is discarded along with r's unsubscribe reply.
    object_free(dup);
    rec.take();
    object_free(p);
    // Freeing the holder sends "willfree" to the one remaining subscriber before the destructor
    // prints "freed". r unsubscribed, so it hears nothing.
    EXPECT_EQ((std::vector<std::string>{"q 0: notified alpha willfree hostprobe 0", "p: freed"}), rec.take());
    object_free(q);
    // With q freed and r unsubscribed, a new holder of "alpha" notifies no one. r's names query
    // still counts one holder.
    p = make("p", "hostprobe", {"alpha"});
    rec.take();
    send(p, "tell", {"again"});
    EXPECT_EQ((std::vector<std::string>{"notify p again"}), rec.take());
    send(r, "names", {"alpha"});
    EXPECT_EQ((std::vector<std::string>{"r 0: names 1"}), rec.take());
}

TEST_F(HostTest, RefusedCreationLeavesNoObject)
{
    // A refused constructor leaves no object to label, so the error appears under "console".
    EXPECT_EQ(nullptr, make("z", "hostprobe", {"refuse"}));
    EXPECT_EQ((std::vector<std::string>{"console: error: refused to start"}), rec.take());
}

TEST_F(HostTest, ClocksRunInDueOrderReadingTheirDueTime)
{
    t_object *a = make("a", "hostprobe");
    t_object *b = make("b", "hostprobe");
    t_object *c = make("c", "hostprobe");
    rec.take();
    send(a, "delay", {"10"});
    // Worked timing: b is due at 5 and repeats every 2.5 ms, so it ticks at 5.0, 7.5 and 10.0
    // within the 10 ms advance.
    send(b, "delay", {"5", "2.5"}); // repeats every 2.5 ms
    send(c, "delay", {"10"});       // same due time as a: runs after it
    send(a, "delay", {"10"});       // replaces a's pending run: now after c
    host::advance(10);
    // b re-arms for 10.0 while it runs at 7.5, after c and a were set for 10.0.
    EXPECT_EQ((std::vector<std::string>{"b 0: tick 5.0", "b 0: tick 7.5", "c 0: tick 10.0", "a 0: tick 10.0",
                                        "b 0: tick 10.0"}),
              rec.take());
    // host::now() is the sum of the advances so far.
    EXPECT_EQ(10.0, host::now());
    send(b, "stop");
    object_free(c);
    rec.take();
    // b was stopped and c freed, so 100 ms pass with no tick. systimer_gettime reads the same
    // clock, at 10 + 100.
    host::advance(100);
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(110.0, systimer_gettime());
}

// The clock counts whole nanoseconds: steps add up exactly, a positive delay
// always moves it, and an advance that cannot move it runs nothing.
TEST_F(HostTest, TimeCountsWholeNanoseconds)
{
    // Ten steps of 0.1 ms land exactly on 1.0 because time is kept in whole nanoseconds, not
    // summed as doubles.
    for (int i = 0; i < 10; i++)
        ASSERT_TRUE(host::advance(0.1));
    EXPECT_EQ(1.0, host::now()) << "ten steps of 0.1 ms make 1 ms";
    t_object *a = make("a", "hostprobe");
    rec.take();
    send(a, "delay", {"0", "1e-9"}); // re-arms far below a nanosecond
    ASSERT_TRUE(host::advance(3e-6));
    // A 3e-6 ms advance is 3 ns. The 1e-9 ms period still moves the clock by at least a nanosecond
    // each time, so a ticks at 0, 1, 2 and 3 ns: four lines.
    EXPECT_EQ(4u, rec.take().size()) << "at 0, 1, 2 and 3 ns";
    send(a, "delay", {"20", "20"});
    // Each refused advance returns false, leaves the time unchanged at 1.000003 and fires nothing.
    // This is why the 20 ms delay never ticks.
    EXPECT_FALSE(host::advance(1e18)) << "past the end of the range";
    EXPECT_FALSE(host::advance(1e-7)) << "below half a nanosecond";
    EXPECT_FALSE(host::advance(-1));
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(1.000003, host::now());
    // An advance of zero is accepted, as it moves nothing.
    EXPECT_TRUE(host::advance(0));
}

// A transient selector reaches the listener as text, like any other.
TEST_F(HostTest, TransientSelectorsTravelAsText)
{
    t_object *a = make("a", "hostprobe");
    // The added outlet takes index 0, in line with newer outlets standing left of older ones.
    void *outlet = outlet_new(a, nullptr);
    rec.take();
    char path[32];
    // The selector is built in a stack buffer, not passed through gensym, yet the listener still
    // receives the text.
    std::snprintf(path, sizeof path, "/map/nodes/%d", 7);
    t_atom one;
    atom_setlong(&one, 1);
    outlet_anything_transient(outlet, path, 1, &one);
    EXPECT_EQ(std::vector<std::string>{"a 0: /map/nodes/7 1"}, rec.take());
}

TEST_F(HostTest, DeferredCallsRunInOrderAndDieWithTheirObject)
{
    t_object *a = make("a", "hostprobe");
    t_object *b = make("b", "hostprobe");
    rec.take();
    send(a, "defer", {"one", "1"});
    send(b, "defer", {"two"});
    send(a, "defer", {"three", "x", "2.5"});
    // Deferred calls run only when host::runDeferred() is called, never during the send.
    EXPECT_TRUE(rec.take().empty());
    // Freeing b drops its pending call, while a's two calls keep the order they were queued in.
    object_free(b);
    rec.take();
    host::runDeferred();
    EXPECT_EQ((std::vector<std::string>{"a 0: deferred one 1", "a 0: deferred three x 2.5"}), rec.take());
}

// A folder under /tmp, made by mkdtemp and removed with everything in it when the object goes out
// of scope.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/hosttestXXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf " + path).c_str()); }
    // Returns the full path of the written file, so tests can pass it on as an absolute path.
    std::string write(const std::string &name, const std::string &text)
    {
        std::string full = path + "/" + name;
        std::ofstream(full) << text;
        return full;
    }
    std::string path;
};

TEST_F(HostTest, FilesAreFoundAlongTheSearchPath)
{
    TempFolder first, second;
    first.write("both.json", "first");
    second.write("both.json", "second");
    second.write("only.txt", "only");
    // first.path is the first folder searched, and the listed folders follow. This is why
    // both.json reads "first" and only.txt is found in the second folder.
    host::setSearchPath(first.path, {second.path});
    t_object *p = make("p", "hostprobe");
    rec.take();
    send(p, "read", {"both.json"});
    send(p, "read", {"only.txt"});
    // A file read by absolute path is reported by its file name alone, exactly like the
    // search-path read.
    send(p, "read", {(second.path + "/only.txt").c_str()});
    // A missing file reports length 0 and nothing else.
    send(p, "read", {"missing.json"});
    EXPECT_EQ((std::vector<std::string>{"p 0: read both.json 5 first 1", "p 0: read only.txt 4 only 0",
                                        "p 0: read only.txt 4 only 0", "p 0: read missing.json 0"}),
              rec.take());
}

TEST_F(HostTest, DialogsTakeTheQueuedAnswers)
{
    TempFolder folder;
    std::string chosen = folder.write("chosen.json", "{}");
    t_object *p = make("p", "hostprobe");
    rec.take();
    send(p, "read");               // no answer queued: cancelled, nothing happens
    host::queueDialog(host::DialogKind::Save, chosen);
    send(p, "read");               // an answer of the other kind cancels
    host::queueDialog(host::DialogKind::Open, chosen);
    send(p, "read");
    host::queueDialog(host::DialogKind::Save, folder.path + "/out.json");
    // An empty file name opens a save dialog, which offers "untitled.json" and writes to the
    // queued answer.
    send(p, "write", {"", "text"});
    EXPECT_EQ("untitled.json", host::lastOfferedName());
    host::queueDialog(host::DialogKind::Cancel, "");
    send(p, "write", {"", "text"});
    // A write into a missing folder reports 0 with the full path it tried.
    send(p, "write", {(folder.path + "/no/such/folder.json").c_str(), "text"});
    EXPECT_EQ((std::vector<std::string>{"p 0: read chosen.json 2 {} 1", "p 0: write out.json 1",
                                        "p 0: write " + folder.path + "/no/such/folder.json 0"}),
              rec.take());
    std::ifstream written(folder.path + "/out.json");
    std::string text;
    written >> text;
    EXPECT_EQ("text", text);
}

TEST_F(HostTest, PathsNeverOverflowTheirBuffers)
{
    char out[HOST_PATH_CHARS];
    std::string longName(HOST_PATH_CHARS, 'n');
    // A name of HOST_PATH_CHARS characters leaves no room for the terminator, so it fails. Path id
    // 999 is also refused. Path 0 with an absolute name is copied unchanged.
    EXPECT_NE(0, path_toabsolutesystempath(0, longName.c_str(), out));
    EXPECT_NE(0, path_toabsolutesystempath(999, "x", out));
    EXPECT_EQ(0, path_toabsolutesystempath(0, "/abs/x.json", out));
    EXPECT_STREQ("/abs/x.json", out);
    char small[4];
    // A buffer of 4 keeps three characters plus the terminator. A null source yields the empty
    // string.
    EXPECT_STREQ("abc", strncpy_zero(small, "abcdef", sizeof small));
    EXPECT_STREQ("", strncpy_zero(small, nullptr, sizeof small));
}

TEST_F(HostTest, MemoryBlocksKnowTheirSize)
{
    // A zero-byte request still returns a block that can be freed.
    void *empty = sysmem_newptr(0);
    ASSERT_NE(nullptr, empty);
    sysmem_freeptr(empty);
    char *p = static_cast<char *>(sysmem_newptr(4));
    std::memset(p, 'x', 4);
    // Growing from 4 to 8 keeps the four 'x' bytes and zero-fills the new four.
    p = static_cast<char *>(sysmem_resizeptrclear(p, 8));
    EXPECT_EQ(8u, sysmem_ptrsize(p));
    EXPECT_EQ(std::string("xxxx\0\0\0\0", 8), std::string(p, 8));
    sysmem_freeptr(p);
    sysmem_freeptr(nullptr);
}

// Which of five allocations fail when the third is made to fail, alone or
// with every one after it; and none once disarmed.
TEST_F(HostTest, AllocationsFailOneOrFromOneOn)
{
    struct Case {
        const char *name;
        bool andAfter;
        std::vector<bool> failing;
    };
    const Case cases[] = {
        {"the third alone", false, {false, false, true, false, false}},
        {"the third and every one after it", true, {false, false, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Index 2 is zero-based, so it is the third allocation. With andAfter, every later
        // allocation fails too.
        host::failAllocation(2, c.andAfter);
        std::vector<bool> failing;
        for (int k = 0; k < 5; k++) {
            void *p = sysmem_newptr(8);
            failing.push_back(p == nullptr);
            sysmem_freeptr(p);
        }
        EXPECT_EQ(c.failing, failing);
        // allocationFailed stays true after the loop, then turns false once -1 disarms the
        // failures and an allocation succeeds.
        EXPECT_TRUE(host::allocationFailed());
        host::failAllocation(-1);
        void *p = sysmem_newptr(8);
        EXPECT_NE(nullptr, p) << "disarmed";
        sysmem_freeptr(p);
        EXPECT_FALSE(host::allocationFailed());
    }
}

TEST_F(HostTest, SignalChainIsBuiltOnDemand)
{
    t_object *s = make("s", "hostprobe~", {"2"});
    t_object *m = make("m", "hostprobe~", {"0", "@channels", "3"});
    rec.take();
    std::vector<std::vector<double>> out;
    std::string error;
    // s has two outputs, the second twice the first. dsp64 is called when the chain is first
    // built, at the default 48000 Hz and 64 samples.
    ASSERT_TRUE(host::perform(s, 3, {1, 0.5}, &out, &error)) << error;
    EXPECT_EQ((std::vector<std::vector<double>>{{1, 0.5, 0.5}, {2, 1, 1}}), out);
    EXPECT_EQ((std::vector<std::string>{"s 2: dsp64 48000.0 64", "m 1: dsp64 48000.0 64"}), rec.take());
    // The channel count is asked when the chain is built, not before.
    send(m, "channels", {"4"});
    // m still gives 3 outputs, because the 4 channels are read only when buildSignalChain runs
    // again.
    ASSERT_TRUE(host::perform(m, 1, {1}, &out, &error));
    EXPECT_EQ(3u, out.size());
    host::buildSignalChain();
    ASSERT_TRUE(host::perform(m, 1, {1}, &out, &error));
    EXPECT_EQ((std::vector<std::vector<double>>{{1}, {2}, {3}, {4}}), out);
    // A disabled object leaves its outputs alone.
    reinterpret_cast<t_pxobject *>(s)->z_disabled = 1;
    // With z_disabled set, perform still succeeds, but both outputs stay at zero.
    ASSERT_TRUE(host::perform(s, 1, {}, &out, &error));
    EXPECT_EQ((std::vector<std::vector<double>>{{0}, {0}}), out);
    t_object *p = make("p", "hostprobe");
    // A non-signal object makes perform return false and fill in the error text.
    EXPECT_FALSE(host::perform(p, 1, {}, &out, &error));
    EXPECT_EQ("not a signal object", error);
}

TEST_F(HostTest, SinglePrecisionChain)
{
    host::setSignalFormat(44100, 4);
    t_object *s = make("s", "hostprobe~", {"2"});
    // Passing true builds the chain in single precision, so outputs equal float arithmetic: 0.1f
    // and 0.1f * 2.0f.
    host::buildSignalChain(true);
    std::vector<std::vector<double>> out;
    std::string error;
    ASSERT_TRUE(host::perform(s, 4, {0.1}, &out, &error)) << error;
    EXPECT_EQ((double)0.1f, out[0][3]);
    EXPECT_EQ((double)(0.1f * 2.0f), out[1][3]);
    EXPECT_FALSE(host::perform(s, 8, {0.1}, &out, &error)); // one vector of the chain's size only
    // Restores the 48000 Hz, 64-sample format that other tests' dsp64 lines expect.
    host::setSignalFormat(48000, 64);
}

TEST(HostText, AtomsPrintInTheRunnersForm)
{
    struct Case {
        double value;
        const char *text;
    };
    // Whole values print with ".0", very small or large ones in exponent form, and 1/3 with as
    // many digits as it takes to read back exactly.
    const Case floats[] = {{0.5, "0.5"}, {1, "1.0"}, {1e-7, "1e-07"}, {-90, "-90.0"}, {48000, "48000.0"},
                           {0.1, "0.1"}, {1e20, "1e+20"}, {-0.0, "-0.0"}, {1.0 / 3, "0.3333333333333333"}};
    for (const Case &c : floats) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, host::formatFloat(c.value));
        // Every printed float must parse back to the same double.
        EXPECT_EQ(c.value, std::strtod(host::formatFloat(c.value).c_str(), nullptr));
    }
    t_atom a;
    atom_setsym(&a, gensym("a b"));
    // A symbol containing a space, or an empty symbol, is printed in quotes.
    EXPECT_EQ("\"a b\"", host::formatAtom(a));
    atom_setsym(&a, gensym(""));
    EXPECT_EQ("\"\"", host::formatAtom(a));
    atom_setlong(&a, -12);
    EXPECT_EQ("-12", host::formatAtom(a));
    // gensym returns one pointer for equal text, even from a temporary string.
    EXPECT_EQ(gensym("same"), gensym(std::string("same").c_str()));
}

} // namespace
