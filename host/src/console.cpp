// The console and the listener that hears every event.
#include <cstdio>
#include <string>

#include "internal.h"

// The default handlers do nothing, so the silent listener below drops every event it hears.
void host::Listener::outlet(t_object *, long, t_symbol *, long, const t_atom *) {}
void host::Listener::console(ConsoleKind, t_object *, const std::string &) {}
void host::Listener::notified(t_object *, t_symbol *) {}

namespace {
host::Listener silent;
// Never null: it points at the silent listener until setListener names another, so emitConsole can
// call it without a check.
host::Listener *current = &silent;
} // namespace

void host::setListener(Listener *listener)
{
    // Passing null restores the silent listener rather than leaving no listener at all.
    current = listener ? listener : &silent;
}

host::Listener &host::detail::listener()
{
    return *current;
}

void host::detail::emitConsole(ConsoleKind kind, t_object *x, const char *fmt, va_list args)
{
    va_list measure;
    // vsnprintf consumes the va_list it reads, so the measuring pass works on a copy and the
    // original stays usable for the second pass.
    va_copy(measure, args);
    // With a null buffer and size 0, vsnprintf writes nothing and returns the length the text
    // needs, not counting the terminator; "%d" with 42 gives 2.
    int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    std::string text;
    // A zero or negative length, the latter from a format error, leaves the text empty but still
    // reaches the listener.
    if (length > 0) {
        // One extra byte holds the terminator vsnprintf always writes; the resize after it drops
        // that byte again.
        text.resize((size_t)length + 1);
        std::vsnprintf(&text[0], text.size(), fmt, args);
        text.resize((size_t)length);
    }
    // Marks anything allocated during the listener's console call as the listener's own, outside
    // the failAllocation count.
    Hearing hearing;
    current->console(kind, x, text);
}

extern "C" {

void post(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    host::detail::emitConsole(host::ConsoleKind::Post, nullptr, fmt, args);
    va_end(args);
}

void object_post(t_object *x, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    host::detail::emitConsole(host::ConsoleKind::Post, x, fmt, args);
    va_end(args);
}

void object_error(t_object *x, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    host::detail::emitConsole(host::ConsoleKind::Error, x, fmt, args);
    va_end(args);
}

void object_warn(t_object *x, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    host::detail::emitConsole(host::ConsoleKind::Warning, x, fmt, args);
    va_end(args);
}

}
