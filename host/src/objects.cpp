// Classes, objects and message dispatch.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "internal.h"

namespace {

// Upper bound on typed arguments: readTypes rejects a longer list, and callTyped stops
// instantiating deeper calls at this depth, so the two limits stay in step.
constexpr int kMaxTypedArgs = 6;

// Two views of the classes: box maps a class's symbol to the class for findClass and holds only
// classes passed to class_register, while all holds every class made by internalClass, registered
// or not.
struct ClassRegistry {
    std::unordered_map<t_symbol *, t_class *> box; // classes registered in "box"
    std::vector<t_class *> all;
};

ClassRegistry &classes()
{
    // Allocated once and never deleted, so the registry stays usable for the whole life of the
    // process.
    static ClassRegistry *registry = new ClassRegistry; // classes outlive every object
    return *registry;
}

// Addresses of every object made by object_alloc and not yet freed; isLive looks here, and the
// entry points turn away any pointer not in this set.
std::unordered_set<const void *> &liveObjects()
{
    static std::unordered_set<const void *> *live = new std::unordered_set<const void *>;
    return *live;
}

// Objects made by host::newObject, oldest first.
std::vector<t_object *> &createdObjects()
{
    // object_free removes each entry; an object made by object_alloc alone, such as one the host
    // makes for itself, is never listed here.
    static std::vector<t_object *> *created = new std::vector<t_object *>;
    return *created;
}

// ---- typed calls
//
// A typed method is a C function of the object and up to kMaxTypedArgs
// integers, doubles and symbols. The call is made through a pointer of the
// method's own parameter types, chosen one argument at a time.

enum class Kind : unsigned char { Long, Float, Sym };

// Every Arg carries all three fields; kind picks the one callTyped passes, and the others stay
// zero.
struct Arg {
    Kind kind;
    t_atom_long l;
    double d;
    t_symbol *s;
};

// Each level appends one argument of the C type named by args[i].kind and recurses, so the pack
// spells the method's signature: types {A_LONG, A_SYM} go from callTyped<> to
// callTyped<t_atom_long> to callTyped<t_atom_long, t_symbol *>, where i equals n and fn is called
// as void (*)(void *, t_atom_long, t_symbol *).
template <typename... A>
void callTyped(method fn, void *x, const Arg *args, int n, A... acc)
{
    constexpr int i = (int)sizeof...(A);
    if (i == n) {
        reinterpret_cast<void (*)(void *, A...)>(fn)(x, acc...);
        return;
    }
    // Without this bound the recursion would be instantiated without end; n never exceeds it,
    // since readTypes rejects longer lists.
    if constexpr (i < kMaxTypedArgs) {
        switch (args[i].kind) {
        case Kind::Long: callTyped(fn, x, args, n, acc..., args[i].l); return;
        case Kind::Float: callTyped(fn, x, args, n, acc..., args[i].d); return;
        case Kind::Sym: callTyped(fn, x, args, n, acc..., args[i].s); return;
        }
    }
}

bool isTypedArgument(short type)
{
    switch (type) {
    case A_LONG: case A_FLOAT: case A_SYM: case A_DEFLONG: case A_DEFFLOAT: case A_DEFSYM: return true;
    default: return false;
    }
}

// An A_GIMME method receives the selector and atoms unchanged; any other method gets one value per
// declared type, converted from the atom in that place.
void invoke(const Method &m, void *x, t_symbol *selector, long ac, const t_atom *av)
{
    if (!m.types.empty() && m.types[0] == A_GIMME) {
        reinterpret_cast<void (*)(void *, t_symbol *, long, const t_atom *)>(m.fn)(x, selector, ac, av);
        return;
    }
    Arg args[kMaxTypedArgs] = {};
    int n = (int)m.types.size();
    for (int i = 0; i < n; ++i) {
        // An argument the sender left out reaches the atom_get call as a null atom, so every
        // declared parameter still receives a value.
        const t_atom *a = i < ac ? &av[i] : nullptr;
        switch (m.types[i]) {
        case A_LONG: case A_DEFLONG: args[i] = {Kind::Long, atom_getlong(a), 0, nullptr}; break;
        case A_FLOAT: case A_DEFFLOAT: args[i] = {Kind::Float, 0, atom_getfloat(a), nullptr}; break;
        // Only A_SYM and A_DEFSYM reach here, as readTypes refuses every other type in a typed
        // list.
        default: args[i] = {Kind::Sym, 0, 0, atom_getsym(a)}; break;
        }
    }
    callTyped(m.fn, x, args, n);
}

// Reads types up to A_NOTHING; a seventh type fails at once, and A_GIMME or A_CANT are accepted
// only as the sole entry.
bool readTypes(va_list args, std::vector<short> *types)
{
    for (;;) {
        int type = va_arg(args, int);
        if (type == A_NOTHING)
            break;
        types->push_back((short)type);
        if (types->size() > kMaxTypedArgs)
            return false;
    }
    if (types->size() == 1 && (types->front() == A_GIMME || types->front() == A_CANT))
        return true;
    for (short t : *types)
        if (!isTypedArgument(t))
            return false;
    return true;
}

} // namespace

// ---- classes

t_class *host::detail::internalClass(const char *name, long size, method mfree)
{
    // Classes made here are not entered in the box registry, so findClass does not see them unless
    // class_register is called too.
    t_class *c = new _class;
    c->name = name;
    c->sym = gensym(name);
    c->mfree = mfree;
    c->size = size;
    classes().all.push_back(c);
    return c;
}

extern "C" t_class *class_new(const char *name, method mnew, method mfree, long size, method, short, ...)
{
    // object_alloc writes o_class and o_state into the t_object at the start of every instance, so
    // a smaller size is refused; the trailing arguments are not read.
    if (!name || size < (long)sizeof(t_object))
        return nullptr;
    t_class *c = host::detail::internalClass(name, size, mfree);
    c->mnew = mnew;
    return c;
}

extern "C" t_err class_addmethod(t_class *c, method m, const char *name, ...)
{
    if (!c || !m || !name)
        return ERR_GENERIC;
    Method entry;
    entry.fn = m;
    va_list args;
    va_start(args, name);
    bool valid = readTypes(args, &entry.types);
    va_end(args);
    if (!valid) {
        post("%s: method \"%s\" has an argument list this host cannot call", c->name.c_str(), name);
        return ERR_GENERIC;
    }
    t_symbol *selector = gensym(name);
    // members keeps names in first-added order; adding a selector again replaces its method but
    // keeps its place in the list.
    if (!c->methods.count(selector))
        c->members.push_back(name);
    c->methods[selector] = entry;
    return ERR_NONE;
}

extern "C" t_err class_register(t_symbol *name_space, t_class *c)
{
    // Only the "box" name space is kept; a second class with the same symbol replaces the first
    // for findClass.
    if (!c || name_space != CLASS_BOX)
        return ERR_GENERIC;
    classes().box[c->sym] = c;
    return ERR_NONE;
}

const Method *host::detail::findMethod(t_class *c, t_symbol *selector)
{
    auto found = c->methods.find(selector);
    return found == c->methods.end() ? nullptr : &found->second;
}

t_class *host::findClass(const std::string &name)
{
    auto found = classes().box.find(gensym(name.c_str()));
    return found == classes().box.end() ? nullptr : found->second;
}

std::vector<std::string> host::classMembers(t_class *c)
{
    return c ? c->members : std::vector<std::string>();
}

// ---- objects

extern "C" void *object_alloc(t_class *c)
{
    if (!c)
        return nullptr;
    // The block is zeroed, so every field past the t_object starts at zero; this allocation is
    // counted for failAllocation, and a failure returns null.
    t_object *x = static_cast<t_object *>(sysmem_newptrclear((t_ptr_size)c->size));
    if (!x)
        return nullptr;
    x->o_class = c;
    x->o_state = new _objectstate;
    liveObjects().insert(x);
    // A signal class's instance joins the chain at once, which marks the chain for rebuilding.
    if (c->isSignal)
        host::detail::signalAdopt(x);
    return x;
}

extern "C" t_err object_free(void *p)
{
    // The live check makes a second free of the same pointer return ERR_GENERIC.
    if (!p || !host::isLive(p))
        return ERR_GENERIC;
    t_object *x = static_cast<t_object *>(p);
    // Subscribers hear "willfree" while the object is still registered and before its class's free
    // routine runs; registry, clock, signal and box entries go only after that routine.
    host::detail::registryAnnounceFree(x);
    if (x->o_class->mfree)
        reinterpret_cast<void (*)(void *)>(x->o_class->mfree)(x);
    host::detail::registryForget(x);
    host::detail::clocksForget(x);
    host::detail::signalForget(x);
    host::detail::boxForget(x);
    for (Outlet *o : x->o_state->outlets)
        delete o;
    delete x->o_state;
    liveObjects().erase(x);
    auto &created = createdObjects();
    for (auto it = created.begin(); it != created.end(); ++it)
        if (*it == x) {
            created.erase(it);
            break;
        }
    // Last, because the steps above still read o_class and o_state through x.
    sysmem_freeptr(x);
    return ERR_NONE;
}

extern "C" t_symbol *object_classname(void *x)
{
    return x ? static_cast<t_object *>(x)->o_class->sym : host::detail::sym_empty();
}

extern "C" void *object_method_imp8(void *x, void *selector, void *p1, void *p2, void *p3, void *p4, void *p5,
                                    void *p6, void *p7, void *p8)
{
    if (!x || !selector || !host::isLive(x))
        return nullptr;
    const Method *m = host::detail::findMethod(static_cast<t_object *>(x)->o_class, static_cast<t_symbol *>(selector));
    // Only a method declared with the single type A_CANT is reached here; the eight pointers pass
    // through as given.
    if (!m || m->types.size() != 1 || m->types[0] != A_CANT)
        return nullptr;
    using Direct = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *, void *);
    return reinterpret_cast<Direct>(m->fn)(x, p1, p2, p3, p4, p5, p6, p7, p8);
}

extern "C" t_err object_method_typed(void *p, t_symbol *selector, long ac, t_atom *av)
{
    if (!p || !selector || !host::isLive(p))
        return ERR_GENERIC;
    // A null atom array or a negative count is treated as an empty message.
    if (ac < 0 || !av)
        ac = 0;
    t_object *x = static_cast<t_object *>(p);
    const Method *m = host::detail::findMethod(x->o_class, selector);
    // Lookup order: a method of that name that is not A_CANT, then an attribute of that name, then
    // an "anything" method declared A_GIMME, which is handed the original selector; failing all
    // three the object reports an error.
    if (m && !(m->types.size() == 1 && m->types[0] == A_CANT)) {
        invoke(*m, x, selector, ac, av);
        return ERR_NONE;
    }
    if (AttrObject *attr = host::detail::findAttr(x->o_class, selector)) {
        host::detail::setAttr(x, attr, ac, av);
        return ERR_NONE;
    }
    static t_symbol *anything = gensym("anything");
    const Method *fallback = host::detail::findMethod(x->o_class, anything);
    if (fallback && fallback->types.size() == 1 && fallback->types[0] == A_GIMME) {
        invoke(*fallback, x, selector, ac, av);
        return ERR_NONE;
    }
    object_error(x, "doesn't understand \"%s\"", selector->s_name);
    return ERR_GENERIC;
}

extern "C" void stdinletinfo(t_object *, void *, long, char *t)
{
    if (t)
        *t = 0; // every inlet is hot
}

// ---- the embedding side

t_object *host::newObject(t_class *c, long ac, t_atom *av)
{
    if (!c || !c->mnew)
        return nullptr;
    if (ac < 0 || !av)
        ac = 0;
    // Copied, so the dictionary atom can be appended without touching the caller's array; a
    // dictionary class's constructor then sees ac + 1 atoms, the last an A_OBJ.
    std::vector<t_atom> args(av, av + ac);
    t_dictionary *d = nullptr;
    if (c->flags & HOST_CLASS_DICTIONARY) {
        d = detail::dictionaryFromArguments(ac, av);
        t_atom a;
        a.a_type = A_OBJ;
        a.a_w.w_obj = reinterpret_cast<t_object *>(d);
        args.push_back(a);
    }
    // Registrations made while the constructor runs, nested constructors included, send their
    // subscribe_attach notices only at endCreation.
    detail::beginCreation();
    using Constructor = void *(*)(t_symbol *, long, t_atom *);
    void *x = reinterpret_cast<Constructor>(c->mnew)(c->sym, (long)args.size(), args.data());
    // A constructor may return null or a pointer isLive does not know; only a live result is
    // recorded and returned.
    if (x && isLive(x))
        createdObjects().push_back(static_cast<t_object *>(x));
    object_free(d);
    detail::endCreation();
    return x && isLive(x) ? static_cast<t_object *>(x) : nullptr;
}

void host::setObjectLabel(t_object *x, const std::string &label)
{
    if (isLive(x))
        x->o_state->label = label;
}

std::string host::objectLabel(t_object *x)
{
    if (!x || !isLive(x))
        return "";
    // An unset label falls back to the class name.
    return x->o_state->label.empty() ? x->o_class->name : x->o_state->label;
}

bool host::isLive(const void *x)
{
    return x && liveObjects().count(x);
}

void host::freeAllObjects()
{
    auto &created = createdObjects();
    // object_free takes each object off the list, so freeing from the back frees the newest first
    // and the loop ends once the list is empty.
    while (!created.empty())
        object_free(created.back());
}

void host::reset()
{
    // Objects go first, so their free routines still run against the registry, clock, file and
    // signal state before those are cleared.
    freeAllObjects();
    detail::resetRegistry();
    detail::resetClocks();
    detail::resetFiles();
    detail::resetSignal();
}
