// What the map editor tests share: the plug-ins loaded as the host loads
// them, a recorder of every event, and the display list in a short form.
#ifndef ORBEL_TESTS_EDITORHELPERS_H
#define ORBEL_TESTS_EDITORHELPERS_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventRecorder.h"
#include "zmap_gui.h"

namespace edtest {

using hosttest::atoms;
using hosttest::Recorder;

// "op a b c" with each number in %g, then the text in quotes when there is one.
inline std::string describe(const host::DrawCall &c)
{
    std::string s = c.op;
    for (double v : c.args) {
        char number[32];
        std::snprintf(number, sizeof number, " %g", v);
        s += number;
    }
    if (!c.text.empty())
        s += " \"" + c.text + "\"";
    return s;
}

// Whether every expected line appears in lines, in this order.
inline bool inOrder(const std::vector<std::string> &lines, const std::vector<std::string> &expected)
{
    auto at = lines.begin();
    for (const std::string &e : expected) {
        at = std::find(at, lines.end(), e);
        if (at == lines.end())
            return false;
        ++at;
    }
    return true;
}

class EditorFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        orbel_symbols();
        host::setPluginFolder(ORBEL_PLUGIN_DIR);
        std::string error;
        for (const char *cls : {"ORBEL", "ORBEL.map", "hostprobe"})
            ASSERT_TRUE(host::loadClass(cls, &error)) << error;
    }
    void SetUp() override
    {
        host::reset();
        host::setListener(&rec);
    }
    void TearDown() override
    {
        host::reset();
        host::setListener(nullptr);
    }
    t_object *make(const char *label, const char *cls, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        t_object *x = host::newObject(host::findClass(cls), (long)av.size(), av.data());
        if (x)
            host::setObjectLabel(x, label);
        return x;
    }
    t_zmap_gui *editor(std::initializer_list<const char *> args = {})
    {
        return reinterpret_cast<t_zmap_gui *>(make("e", "ORBEL.map", args));
    }
    // Delivers the message as a patch cord would, then runs the deferred calls.
    void send(void *x, const char *selector, std::initializer_list<const char *> args = {})
    {
        std::vector<t_atom> av = atoms(args);
        object_method_typed(x, gensym(selector), (long)av.size(), av.data());
        host::runDeferred();
    }
    // The events of one object, by its label.
    std::vector<std::string> linesOf(const std::string &label)
    {
        std::vector<std::string> out;
        for (const std::string &line : rec.take())
            if (line.compare(0, label.size() + 1, label + " ") == 0 ||
                line.compare(0, label.size() + 1, label + ":") == 0)
                out.push_back(line);
        return out;
    }
    // The calls of the box's last paint drawn into layer ("" for the box
    // itself), optionally only those of one operation.
    static std::vector<std::string> drawn(t_zmap_gui *x, const std::string &layer, const char *op = nullptr)
    {
        std::vector<std::string> out;
        for (const host::DrawCall &c : host::displayList(&x->box.b_ob))
            if (c.layer == layer && c.op != "paint_layer" && (!op || c.op == op))
                out.push_back(describe(c));
        return out;
    }
    static void paint(t_zmap_gui *x) { host::paintBox(&x->box.b_ob); }

    Recorder rec;
};

} // namespace edtest

#endif
