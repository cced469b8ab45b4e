// Attributes: objects of the host's own class, one per attribute of a class.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>

#include "internal.h"

// The leading t_object lets object_alloc on attrClass() produce this record and lets it be cast to
// and from t_object. The type name decides, through valueSize and storeValue, how wide each value
// is and how an atom is converted on its way into the owning instance.
struct AttrObject {
    t_object ob;
    t_symbol *name;
    t_symbol *type;
    long size;        // 1, or the most values an array attribute holds
    // Byte offset into the owning instance where the first value is written.
    long offset;
    long offsetcount; // 0, or where an array attribute stores its count
    method getter;
    method setter;
    // Set only by attr_addfilter_clip; when true, clip holds each incoming numeric atom to min or
    // max.
    bool clipMin, clipMax;
    double min, max;
    // Allocated in newAttr and deleted in attrFree. Holds sticky properties copied by
    // class_addattr and properties set by class_attr_addattr_parse, such as "default", which
    // attrDefault reads.
    std::map<std::string, std::string> *properties;
};

namespace {

// The free routine of the attribute class; it releases only the property map.
void attrFree(AttrObject *a)
{
    delete a->properties;
}

// object_method_imp(attr, gensym("setmethod"), gensym("set"), setter) binds
// the setter; "getmethod" likewise the getter.
void *attrSetMethod(AttrObject *a, t_symbol *which, method m)
{
    // Any other selector leaves the setter as it was, and the call still returns null.
    if (which == gensym("set") || which == gensym("setmethod"))
        a->setter = m;
    return nullptr;
}

// The second argument is ignored, so any selector binds the getter.
void *attrGetMethod(AttrObject *a, t_symbol *, method m)
{
    a->getter = m;
    return nullptr;
}

void *attrGetName(AttrObject *a)
{
    return a->name;
}

t_class *makeAttrClass()
{
    // The three methods are registered as A_CANT, so they are reached through object_method_imp
    // with raw arguments rather than through typed messages.
    t_class *c = host::detail::internalClass("attribute", sizeof(AttrObject), (method)attrFree);
    class_addmethod(c, (method)attrSetMethod, "setmethod", A_CANT, 0);
    class_addmethod(c, (method)attrGetMethod, "getmethod", A_CANT, 0);
    class_addmethod(c, (method)attrGetName, "getname", A_CANT, 0);
    return c;
}

AttrObject *newAttr(const char *name, t_symbol *type, long size, method mget, method mset, long offsetcount,
                    long offset)
{
    // A null name or type, a size below 1 or a negative offset gives null, and class_addattr then
    // rejects the null.
    if (!name || !type || size < 1 || offset < 0 || offsetcount < 0)
        return nullptr;
    AttrObject *a = static_cast<AttrObject *>(object_alloc(host::detail::attrClass()));
    if (!a)
        return nullptr;
    a->name = gensym(name);
    a->type = type;
    a->size = size;
    a->offset = offset;
    a->offsetcount = offsetcount;
    a->getter = mget;
    a->setter = mset;
    a->properties = new std::map<std::string, std::string>;
    return a;
}

// Byte width of one value. Example: "int32" gives 4, so an array attribute of size 3 at offset 16
// covers bytes 16 to 27. An unknown type name gives 0, which makes store write nothing.
size_t valueSize(t_symbol *type)
{
    const char *t = type->s_name;
    if (!std::strcmp(t, "char")) return 1;
    if (!std::strcmp(t, "long")) return sizeof(t_atom_long);
    if (!std::strcmp(t, "int32")) return 4;
    if (!std::strcmp(t, "float32")) return 4;
    if (!std::strcmp(t, "float64")) return 8;
    if (!std::strcmp(t, "sym") || !std::strcmp(t, "symbol")) return sizeof(t_symbol *);
    if (!std::strcmp(t, "atom")) return sizeof(t_atom);
    return 0;
}

void storeValue(char *field, t_symbol *type, const t_atom &a)
{
    // Every branch writes through memcpy, so the field needs no particular alignment.
    const char *t = type->s_name;
    // An integer too wide for its field is held to the field's range, never
    // wrapped into a value that means something else.
    if (!std::strcmp(t, "char")) {
        // Example: 300 is stored as 255 and -4 as 0.
        unsigned char v = (unsigned char)atom_getcharfix(&a);
        std::memcpy(field, &v, 1);
    } else if (!std::strcmp(t, "long")) {
        t_atom_long v = atom_getlong(&a);
        std::memcpy(field, &v, sizeof v);
    } else if (!std::strcmp(t, "int32")) {
        t_atom_long wide = atom_getlong(&a);
        // Example: 3e9 is stored as INT32_MAX.
        int32_t v = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : (int32_t)wide;
        std::memcpy(field, &v, sizeof v);
    } else if (!std::strcmp(t, "float32")) {
        float v = (float)atom_getfloat(&a);
        std::memcpy(field, &v, sizeof v);
    } else if (!std::strcmp(t, "float64")) {
        double v = atom_getfloat(&a);
        std::memcpy(field, &v, sizeof v);
    } else if (!std::strcmp(t, "sym") || !std::strcmp(t, "symbol")) {
        t_symbol *v = atom_getsym(&a);
        std::memcpy(field, &v, sizeof v);
    } else if (!std::strcmp(t, "atom")) {
        // The atom is copied whole, with its type tag.
        std::memcpy(field, &a, sizeof a);
    }
}

// Only numeric atoms are touched; symbols pass through unchanged.
void clip(const AttrObject &attr, t_atom *a)
{
    if (a->a_type == A_FLOAT) {
        double v = a->a_w.w_float;
        if (attr.clipMin && v < attr.min) v = attr.min;
        if (attr.clipMax && v > attr.max) v = attr.max;
        a->a_w.w_float = v;
    } else if (a->a_type == A_LONG) {
        t_atom_long v = a->a_w.w_long;
        // Integer bounds round inward so the result stays inside the range. Example: with min 2.5,
        // 1 becomes 3; with max 7.9, 10 becomes 7.
        if (attr.clipMin && (double)v < attr.min) v = (t_atom_long)std::ceil(attr.min);
        if (attr.clipMax && (double)v > attr.max) v = (t_atom_long)std::floor(attr.max);
        a->a_w.w_long = v;
    }
}

// Stores the values at the attribute's offset, as many as it holds.
void store(void *x, const AttrObject *attr, long ac, const t_atom *av)
{
    size_t width = valueSize(attr->type);
    if (ac < 1 || width == 0)
        return;
    // Extra values are dropped. Example: a size-4 attribute given 6 atoms stores 4 and records a
    // count of 4.
    long n = ac < attr->size ? ac : attr->size;
    char *record = static_cast<char *>(x);
    for (long i = 0; i < n; ++i)
        storeValue(record + attr->offset + i * (long)width, attr->type, av[i]);
    // Offset 0 means "no count field", so a count can never be kept at the very start of the
    // record.
    if (attr->offsetcount) {
        t_atom_long count = n;
        std::memcpy(record + attr->offsetcount, &count, sizeof count);
    }
}

AttrObject *attrOf(void *x, t_symbol *name)
{
    if (!host::isLive(x) || !name)
        return nullptr;
    return host::detail::findAttr(static_cast<t_object *>(x)->o_class, name);
}

// Sending through setAttr applies clipping, the setter and the box notification, just as a full
// list would. An unknown name gives ERR_GENERIC.
t_err setOne(void *x, t_symbol *name, const t_atom &value)
{
    AttrObject *attr = attrOf(x, name);
    if (!attr)
        return ERR_GENERIC;
    host::detail::setAttr(x, attr, 1, &value);
    return ERR_NONE;
}

} // namespace

t_class *host::detail::attrClass()
{
    // Created once, on first use.
    static t_class *c = makeAttrClass();
    return c;
}

AttrObject *host::detail::findAttr(t_class *c, t_symbol *name)
{
    // Symbols compare by pointer because gensym returns one symbol per text.
    for (AttrObject *a : c->attrs)
        if (a->name == name)
            return a;
    return nullptr;
}

void host::detail::setAttr(void *x, AttrObject *attr, long ac, const t_atom *av)
{
    // The atoms are copied so that clipping never changes the caller's atoms; both the setter and
    // store see the clipped copy.
    std::vector<t_atom> values(av, av + ac);
    for (t_atom &a : values)
        clip(*attr, &a);
    t_atom *data = values.empty() ? nullptr : values.data();
    // A bound setter replaces the default storage entirely and receives the attribute as its
    // second argument.
    if (attr->setter) {
        reinterpret_cast<t_err (*)(void *, void *, long, t_atom *)>(attr->setter)(x, attr, ac, data);
    } else {
        store(x, attr, ac, data);
    }
    // Checked again because the setter may have freed the object.
    if (host::isLive(x))
        boxAttributeSet(static_cast<t_object *>(x), attr);
}

t_symbol *host::detail::attrName(AttrObject *attr)
{
    return attr->name;
}

std::vector<t_atom> host::detail::attrDefault(AttrObject *attr)
{
    // Example: a "default" of "0 0 1.5 foo" yields long 0, long 0, float 1.5 and the symbol foo.
    std::vector<t_atom> values;
    if (!attr)
        return values;
    auto found = attr->properties->find("default");
    if (found == attr->properties->end())
        return values;
    const std::string &text = found->second;
    size_t i = 0;
    while ((i = text.find_first_not_of(' ', i)) != std::string::npos) {
        // find returns npos for the last word, and min turns that into the text's end.
        size_t end = std::min(text.find(' ', i), text.size());
        std::string word = text.substr(i, end - i);
        const char *w = word.c_str();
        char *stop = nullptr;
        t_atom a;
        long l = std::strtol(w, &stop, 10);
        // A word counts as a long only if strtol reads all of it. Example: for "1e3", strtol stops
        // at 'e', strtod reads it all, and it becomes the float 1000.
        if (!*stop) {
            atom_setlong(&a, l);
        } else {
            double d = std::strtod(w, &stop);
            if (!*stop)
                atom_setfloat(&a, d);
            else
                atom_setsym(&a, gensym(w));
        }
        values.push_back(a);
        i = end;
    }
    return values;
}

std::string host::attributeProperty(t_class *c, const std::string &attr, const std::string &property)
{
    // A missing class, attribute or property and an empty property value all give "", so a caller
    // cannot tell them apart.
    AttrObject *a = c ? detail::findAttr(c, gensym(attr.c_str())) : nullptr;
    if (!a)
        return "";
    auto found = a->properties->find(property);
    return found == a->properties->end() ? "" : found->second;
}

extern "C" {

t_object *attr_offset_new(const char *name, t_symbol *type, long, method mget, method mset, long offset)
{
    // The flags argument is ignored; the attribute holds one value and has no count field.
    return reinterpret_cast<t_object *>(newAttr(name, type, 1, mget, mset, 0, offset));
}

t_object *attr_offset_array_new(const char *name, t_symbol *type, long size, long, method mget, method mset,
                                long offsetcount, long offset)
{
    return reinterpret_cast<t_object *>(newAttr(name, type, size, mget, mset, offsetcount, offset));
}

t_err class_addattr(t_class *c, t_object *attr)
{
    // Only objects made by the host's attribute class are accepted.
    if (!c || !attr || attr->o_class != host::detail::attrClass())
        return ERR_GENERIC;
    AttrObject *a = reinterpret_cast<AttrObject *>(attr);
    // Sticky properties are copied with emplace, so a property already on the attribute keeps its
    // value.
    for (const auto &property : c->sticky)
        a->properties->emplace(property.first, property.second);
    // An attribute with the same name is replaced in place, keeping its position, and "@name" is
    // not added to members a second time.
    for (AttrObject *&existing : c->attrs)
        if (existing->name == a->name) {
            existing = a;
            return ERR_NONE;
        }
    c->attrs.push_back(a);
    c->members.push_back(std::string("@") + a->name->s_name);
    return ERR_NONE;
}

t_object *class_attr_get(t_class *c, t_symbol *attrname)
{
    return c ? reinterpret_cast<t_object *>(host::detail::findAttr(c, attrname)) : nullptr;
}

t_err attr_addfilter_clip(void *attr, double min, double max, long usemin, long usemax)
{
    if (!attr || static_cast<t_object *>(attr)->o_class != host::detail::attrClass())
        return ERR_GENERIC;
    AttrObject *a = static_cast<AttrObject *>(attr);
    a->clipMin = usemin != 0;
    a->clipMax = usemax != 0;
    a->min = min;
    a->max = max;
    return ERR_NONE;
}

t_err class_attr_addattr_parse(t_class *c, const char *attrname, const char *property, t_symbol *, long,
                               const char *value)
{
    // A null value is stored as "", and a repeated property overwrites the earlier one.
    AttrObject *a = c && attrname ? host::detail::findAttr(c, gensym(attrname)) : nullptr;
    if (!a || !property)
        return ERR_GENERIC;
    (*a->properties)[property] = value ? value : "";
    return ERR_NONE;
}

static bool isAttrName(const t_atom &a)
{
    return a.a_type == A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

long attr_args_offset(short ac, t_atom *av)
{
    // Counts the plain arguments before the first "@name"; a null av gives 0.
    long i = 0;
    while (i < ac && av && !isAttrName(av[i]))
        ++i;
    return i;
}

void attr_args_process(void *p, short ac, t_atom *av)
{
    if (!p || !av || ac <= 0)
        return;
    t_object *x = static_cast<t_object *>(p);
    // The plain arguments before the first "@name" are skipped and left to the class.
    long i = attr_args_offset(ac, av);
    while (i < ac) {
        // av[i] is always an "@name" symbol here, because both the start index and each later end
        // stop at one or at ac; +1 drops the '@'.
        t_symbol *name = gensym(av[i].a_w.w_sym->s_name + 1);
        // Example: "3 @size 4 5 @color red" gives size the values 4 5 and color the value red; "@a
        // @b 1" gives a zero values.
        long first = i + 1, end = first;
        while (end < ac && !isAttrName(av[end]))
            ++end;
        if (AttrObject *attr = host::detail::findAttr(x->o_class, name))
            host::detail::setAttr(x, attr, end - first, av + first);
        else
            object_error(x, "has no attribute \"%s\"", name->s_name);
        i = end;
    }
}

t_err class_sticky(t_class *c, const char *property, const char *value)
{
    if (!c || !property)
        return ERR_GENERIC;
    // Applies only to attributes added to the class afterwards, through class_addattr.
    c->sticky[property] = value ? value : "";
    return ERR_NONE;
}

t_err class_sticky_clear(t_class *c, const char *property)
{
    if (!c || !property)
        return ERR_GENERIC;
    // Attributes already added keep the property.
    c->sticky.erase(property);
    return ERR_NONE;
}

t_err object_attr_setlong(void *x, t_symbol *name, t_atom_long value)
{
    t_atom a;
    atom_setlong(&a, value);
    return setOne(x, name, a);
}

t_err object_attr_setfloat(void *x, t_symbol *name, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    return setOne(x, name, a);
}

// The runner shows no inspector, so a touch has nothing to refresh.
t_err object_attr_touch(void *x, t_symbol *name)
{
    // Only checks that the attribute exists; ERR_GENERIC otherwise.
    return attrOf(x, name) ? ERR_NONE : ERR_GENERIC;
}

/* ---- colour attributes */

t_err jgraphics_attr_setrgba(void *x, void *attr, long ac, t_atom *av)
{
    if (!host::isLive(x) || !host::isLive(attr) || static_cast<t_object *>(attr)->o_class != host::detail::attrClass())
        return ERR_GENERIC;
    const AttrObject *a = static_cast<const AttrObject *>(attr);
    std::vector<t_atom> values;
    // Reads at most four components.
    for (long i = 0; i < ac && i < 4; ++i) {
        double v = atom_getfloat(av + i);
        t_atom held;
        // Each component is held to 0..1, and NaN fails v > 0 so it becomes 0. Example: 1.7
        // becomes 1.0 and -0.2 becomes 0.0.
        atom_setfloat(&held, !(v > 0) ? 0.0 : v > 1 ? 1.0 : v);
        values.push_back(held);
    }
    // Written straight through store, with no setter, clipping or notification, so the attribute's
    // type must take floats.
    store(x, a, (long)values.size(), values.data());
    return ERR_NONE;
}

}
