// Symbols, atoms and their text form.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include "internal.h"

namespace {

// Symbols live as long as the process; the table owns them.
struct SymbolTable {
    std::unordered_map<std::string, std::unique_ptr<t_symbol>> byText;
};

SymbolTable &symbols()
{
    static SymbolTable *table = new SymbolTable; // never destroyed: plug-ins keep symbols in globals
    return *table;
}

} // namespace

extern "C" t_symbol *gensym(const char *text)
{
    if (!text)
        text = "";
    SymbolTable &table = symbols();
    auto found = table.byText.find(text);
    if (found != table.byText.end())
        return found->second.get();
    auto inserted = table.byText.emplace(text, std::make_unique<t_symbol>());
    t_symbol *s = inserted.first->second.get();
    s->s_name = inserted.first->first.c_str();
    s->s_thing = nullptr;
    return s;
}

t_symbol *host::detail::sym_empty()
{
    static t_symbol *empty = gensym("");
    return empty;
}

extern "C" t_err atom_setlong(t_atom *a, t_atom_long value)
{
    a->a_type = A_LONG;
    a->a_w.w_long = value;
    return ERR_NONE;
}

extern "C" t_err atom_setfloat(t_atom *a, double value)
{
    a->a_type = A_FLOAT;
    a->a_w.w_float = value;
    return ERR_NONE;
}

extern "C" t_err atom_setsym(t_atom *a, t_symbol *value)
{
    a->a_type = A_SYM;
    a->a_w.w_sym = value ? value : host::detail::sym_empty();
    return ERR_NONE;
}

// A double outside the integer range (or NaN) has no truncation; it reads as
// the nearest end of the range, NaN as 0.
static t_atom_long truncateToLong(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2233720368547758e18)
        return std::numeric_limits<t_atom_long>::max();
    if (v <= -9.2233720368547758e18)
        return std::numeric_limits<t_atom_long>::min();
    return (t_atom_long)v;
}

extern "C" t_atom_long atom_getlong(const t_atom *a)
{
    if (!a)
        return 0;
    switch (a->a_type) {
    case A_LONG: return a->a_w.w_long;
    case A_FLOAT: return truncateToLong(a->a_w.w_float);
    default: return 0;
    }
}

extern "C" t_atom_long atom_getcharfix(const t_atom *a)
{
    t_atom_long v = atom_getlong(a);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

extern "C" t_atom_float atom_getfloat(const t_atom *a)
{
    if (!a)
        return 0;
    switch (a->a_type) {
    case A_LONG: return (double)a->a_w.w_long;
    case A_FLOAT: return a->a_w.w_float;
    default: return 0;
    }
}

extern "C" t_symbol *atom_getsym(const t_atom *a)
{
    if (a && a->a_type == A_SYM && a->a_w.w_sym)
        return a->a_w.w_sym;
    return host::detail::sym_empty();
}

extern "C" long atom_gettype(const t_atom *a)
{
    return a ? (long)a->a_type : (long)A_NOTHING;
}

std::string host::formatFloat(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest text that reads back to the same double, in fixed or
    // exponent form, whichever is shorter.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text - 3, value);
    *result.ptr = 0;
    if (!std::strpbrk(text, ".e"))
        std::strcat(text, ".0");
    return text;
}

std::string host::formatAtom(const t_atom &a)
{
    switch (a.a_type) {
    case A_LONG: return std::to_string(a.a_w.w_long);
    case A_FLOAT: return formatFloat(a.a_w.w_float);
    case A_SYM: {
        const char *text = a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
        if (*text && !std::strpbrk(text, " \t\n\r\""))
            return text;
        // Quoted, and escaped so that every event stays on one line.
        std::string out = "\"";
        for (const char *c = text; *c; ++c) {
            switch (*c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += *c;
            }
        }
        return out + "\"";
    }
    default: return "?";
    }
}
