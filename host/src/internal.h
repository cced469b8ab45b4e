// What the parts of the host layer share among themselves.
#ifndef HOST_INTERNAL_H
#define HOST_INTERNAL_H

#include <cstdarg>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/runtime.h"

struct Method {
    method fn = nullptr;
    std::vector<short> types; // as given, A_NOTHING excluded
};

struct AttrObject;
struct BoxState;
struct _cairo;

struct _class {
    std::string name;
    t_symbol *sym = nullptr;
    method mnew = nullptr;
    method mfree = nullptr;
    long size = 0;
    bool isSignal = false;
    bool isBox = false;
    long flags = 0;
    std::unordered_map<t_symbol *, Method> methods;
    std::vector<AttrObject *> attrs;
    std::vector<std::string> members; // methods and '@'attributes, in the order added
    std::map<std::string, std::string> sticky; // properties every attribute added now receives
};

struct Outlet {
    t_object *owner;
    t_symbol *type; // NULL, "signal" or "multichannelsignal"
};

struct _objectstate {
    std::string label;
    std::vector<Outlet *> outlets; // left to right
    std::vector<std::pair<t_symbol *, t_symbol *>> registrations; // (name space, name)
    BoxState *box = nullptr;
};

// A drawing context: a box's paint or one of its layers.
struct _jgraphics {
    _cairo *cr;
    std::vector<host::DrawCall> *calls; // where each call is recorded
    std::string layer;                  // "" for the box itself
};

namespace host {
namespace detail {

Listener &listener();
// While it lives, the listener is hearing an event: what this thread
// allocates is the listener's own, never counted by failAllocation.
class Hearing {
public:
    Hearing();
    ~Hearing();
    Hearing(const Hearing &) = delete;
    Hearing &operator=(const Hearing &) = delete;
};
void emitConsole(ConsoleKind kind, t_object *x, const char *fmt, va_list args);

const Method *findMethod(t_class *c, t_symbol *selector);
AttrObject *findAttr(t_class *c, t_symbol *name);
// Through the clip filter, then the setter or the store.
void setAttr(void *x, AttrObject *attr, long ac, const t_atom *av);
// The class every attribute object belongs to.
t_class *attrClass();

// Tells the subscribers of an object about to be freed ("willfree").
void registryAnnounceFree(t_object *x);
// Each concern forgets a freed object.
void registryForget(t_object *x);
void clocksForget(t_object *x);
void signalForget(t_object *x);
void signalAdopt(t_object *x);
void boxForget(t_object *x);
// Tells a box that one of its attributes was set ("attr_modified").
void boxAttributeSet(t_object *x, AttrObject *attr);

// The creation dictionary of a class with HOST_CLASS_DICTIONARY: one entry
// per "@name values..." group of the arguments. Freed with object_free.
t_dictionary *dictionaryFromArguments(long ac, const t_atom *av);
const std::vector<t_atom> *dictionaryEntry(t_dictionary *d, t_symbol *key);
// The values of an attribute's "default" property, or none.
std::vector<t_atom> attrDefault(AttrObject *attr);
t_symbol *attrName(AttrObject *attr);

// Creation nesting: registrations made inside a constructor attach their
// subscribers when the outermost constructor has returned.
void beginCreation();
void endCreation();
void resetRegistry();
void resetClocks();
void resetFiles();
void resetSignal();

// A class of the host's own, not registered in "box".
t_class *internalClass(const char *name, long size, method mfree);

t_symbol *sym_empty();

} // namespace detail
} // namespace host

#endif
