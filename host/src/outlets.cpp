// Outlets: what an object sends is handed to the listener with the outlet's
// place counted from the left.
#include <algorithm>

#include "internal.h"

namespace {

// Position from the left: outlet_new puts each new outlet first, so making A then B gives [B, A]
// and B has index 0.
long indexOf(const Outlet *o)
{
    const auto &outlets = o->owner->o_state->outlets;
    return (long)(std::find(outlets.begin(), outlets.end(), o) - outlets.begin());
}

void *send(void *p, t_symbol *selector, short ac, t_atom *av)
{
    Outlet *o = static_cast<Outlet *>(p);
    if (!o || !selector)
        return nullptr;
    if (ac < 0 || !av)
        ac = 0;
    // While the listener runs, allocationFails answers false, so an injected failure never lands
    // in the listener's own allocations.
    host::detail::Hearing hearing;
    host::detail::listener().outlet(o->owner, indexOf(o), selector, ac, av);
    return nullptr;
}

} // namespace

extern "C" {

void *outlet_new(void *x, const char *type)
{
    if (!x || !host::isLive(x))
        return nullptr;
    t_object *owner = static_cast<t_object *>(x);
    Outlet *o = new Outlet{owner, type ? gensym(type) : nullptr};
    auto &outlets = owner->o_state->outlets;
    outlets.insert(outlets.begin(), o); // a new outlet stands left of the others
    return o;
}

void *intout(void *x)
{
    return outlet_new(x, nullptr);
}

void *outlet_list(void *o, t_symbol *, short ac, t_atom *av)
{
    static t_symbol *list = gensym("list");
    return send(o, list, ac, av);
}

void *outlet_anything(void *o, t_symbol *s, short ac, t_atom *av)
{
    return send(o, s, ac, av);
}

void *outlet_anything_transient(void *o, const char *selector, short ac, t_atom *av)
{
    if (!selector)
        return nullptr;
    // The symbol lives on the stack and is not interned by gensym, so it holds only for the length
    // of this call.
    t_symbol transient = {selector, nullptr};
    return send(o, &transient, ac, av);
}

void *outlet_bang(void *o)
{
    static t_symbol *bang = gensym("bang");
    return send(o, bang, 0, nullptr);
}

}
