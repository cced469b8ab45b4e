// The creation dictionary of a box, and the attributes it and the class
// defaults set.
#include <cstring>

#include "internal.h"

struct _dictionary {
    t_object ob;
    // Owned by the dictionary: created in dictionaryFromArguments and deleted by dictionaryFree
    // when the dictionary is freed.
    std::map<t_symbol *, std::vector<t_atom>> *entries;
};

namespace {

void dictionaryFree(t_dictionary *d)
{
    delete d->entries;
}

t_class *dictionaryClass()
{
    static t_class *c =
        host::detail::internalClass("dictionary", sizeof(t_dictionary), reinterpret_cast<method>(dictionaryFree));
    return c;
}

bool isAttrName(const t_atom &a)
{
    // Only a non-null symbol whose name starts with '@' opens an attribute group.
    return a.a_type == A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

} // namespace

t_dictionary *host::detail::dictionaryFromArguments(long ac, const t_atom *av)
{
    t_dictionary *d = static_cast<t_dictionary *>(object_alloc(dictionaryClass()));
    if (!d)
        return nullptr;
    d->entries = new std::map<t_symbol *, std::vector<t_atom>>;
    long i = 0;
    // Atoms before the first '@' name are positional arguments and are left out of the dictionary.
    while (i < ac && !isAttrName(av[i]))
        ++i;
    while (i < ac) {
        // The key drops the '@'. For "3 @size 4 5 @color red" the entries are size = [4, 5] and
        // color = [red]; a name given twice keeps only its last group, and "@x" with nothing after
        // it gives an empty entry.
        t_symbol *key = gensym(av[i].a_w.w_sym->s_name + 1);
        long end = i + 1;
        while (end < ac && !isAttrName(av[end]))
            ++end;
        (*d->entries)[key].assign(av + i + 1, av + end);
        i = end;
    }
    return d;
}

const std::vector<t_atom> *host::detail::dictionaryEntry(t_dictionary *d, t_symbol *key)
{
    if (!d)
        return nullptr;
    auto found = d->entries->find(key);
    return found == d->entries->end() ? nullptr : &found->second;
}

extern "C" t_dictionary *object_dictionaryarg(long ac, t_atom *av)
{
    if (ac < 1 || !av)
        return nullptr;
    const t_atom &last = av[ac - 1];
    // Only a live object of the dictionary class as the last argument counts; any other last atom
    // means no creation dictionary.
    if (last.a_type != A_OBJ || !host::isLive(last.a_w.w_obj) || last.a_w.w_obj->o_class != dictionaryClass())
        return nullptr;
    return reinterpret_cast<t_dictionary *>(last.a_w.w_obj);
}

extern "C" t_err attr_dictionary_process(void *p, t_dictionary *d)
{
    if (!host::isLive(p))
        return ERR_GENERIC;
    t_object *x = static_cast<t_object *>(p);
    // The loop runs over a copy, so a setter that changes the class's attribute list cannot
    // disturb the iteration.
    std::vector<AttrObject *> attrs = x->o_class->attrs;
    for (AttrObject *attr : attrs) {
        const std::vector<t_atom> *given = host::detail::dictionaryEntry(d, host::detail::attrName(attr));
        // A given entry replaces the class default even when it is empty; an empty result sets
        // nothing and does not fall back to the default.
        std::vector<t_atom> values = given ? *given : host::detail::attrDefault(attr);
        if (!values.empty())
            host::detail::setAttr(x, attr, (long)values.size(), values.data());
    }
    return ERR_NONE;
}
