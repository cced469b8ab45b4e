// What tests of plug-ins share: a listener that writes every event in the
// runner's words, and atoms from words.
#ifndef ORBEL_TESTS_EVENTRECORDER_H
#define ORBEL_TESTS_EVENTRECORDER_H

#include <cstdlib>
#include <string>
#include <vector>

#include "host/runtime.h"

namespace hosttest {

// Collects every outlet message, console text and notification as one line of text each, in the
// order the host delivers them, so tests can compare what an object did.
class Recorder : public host::Listener {
public:
    std::vector<std::string> lines;

    void outlet(t_object *x, long index, t_symbol *selector, long ac, const t_atom *av) override
    {
        // The line reads as the object's label, outlet index and selector, then each atom, e.g. "p
        // 0: list 1 0.5".
        std::string line = host::objectLabel(x) + " " + std::to_string(index) + ": " + selector->s_name;
        for (long i = 0; i < ac; ++i)
            line += " " + host::formatAtom(av[i]);
        lines.push_back(line);
    }
    void console(host::ConsoleKind kind, t_object *x, const std::string &text) override
    {
        const char *tag = kind == host::ConsoleKind::Error ? "error: " : kind == host::ConsoleKind::Warning ? "warning: " : "";
        // Console text from no object is labelled "console".
        lines.push_back((x ? host::objectLabel(x) : std::string("console")) + ": " + tag + text);
    }
    void notified(t_object *sender, t_symbol *message) override
    {
        lines.push_back("notify " + host::objectLabel(sender) + " " + message->s_name);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping leaves lines empty, so each call returns only what arrived since the last take.
        out.swap(lines);
        return out;
    }
};

inline std::vector<t_atom> atoms(std::initializer_list<const char *> words)
{
    std::vector<t_atom> out;
    for (const char *w : words) {
        t_atom a;
        char *end = nullptr;
        long l = std::strtol(w, &end, 10);
        // A word counts as an integer only if strtol consumes all of it; "1e3" stops at "e", so it
        // falls through to strtod and becomes the float 1000, while "hall" becomes a symbol.
        if (*w && !*end) {
            atom_setlong(&a, l);
        } else {
            double d = std::strtod(w, &end);
            if (*w && !*end)
                atom_setfloat(&a, d);
            else
                atom_setsym(&a, gensym(w));
        }
        out.push_back(a);
    }
    return out;
}

} // namespace hosttest

#endif
