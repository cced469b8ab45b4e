// The virtual clock, clocks and the main thread's queue of deferred calls.
//
// The clock counts whole nanoseconds, so that adding a delay always moves it
// exactly, however long the host has run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <set>

#include "internal.h"

struct _clock {
    t_object ob;
    t_object *owner; // NULL once the owner is freed
    method task;
    bool pending;
    int64_t due; // ns
    unsigned long long order;
};

namespace {

struct Due {
    int64_t due;
    unsigned long long order; // ties run in the order they were set
    t_clock *clock;
    bool operator<(const Due &o) const { return due < o.due || (due == o.due && order < o.order); }
};

struct Deferred {
    t_object *owner;
    method fn;
    t_symbol *s;
    std::vector<t_atom> atoms;
};

struct Scheduler {
    int64_t now = 0; // ns
    unsigned long long nextOrder = 0;
    std::set<Due> queue;
    std::vector<t_clock *> clocks; // every live clock
    std::deque<Deferred> deferred;
};

Scheduler &scheduler()
{
    static Scheduler *s = new Scheduler;
    return *s;
}

// The time ms after now: a positive delay at least 1 ns, so that a clock set
// again and again always moves time on; the end of the range when the sum
// would pass it.
int64_t dueAfter(double ms)
{
    int64_t now = scheduler().now;
    if (!(ms > 0)) // NaN and negative delays run as soon as possible
        return now;
    double ns = ms * 1e6;
    if (ns >= (double)(INT64_MAX - now))
        return INT64_MAX;
    return now + std::max<int64_t>(std::llround(ns), 1);
}

void unschedule(t_clock *c)
{
    if (c->pending)
        scheduler().queue.erase(Due{c->due, c->order, c});
    c->pending = false;
}

void clockFree(t_clock *c)
{
    unschedule(c);
    auto &clocks = scheduler().clocks;
    for (auto it = clocks.begin(); it != clocks.end(); ++it)
        if (*it == c) {
            clocks.erase(it);
            break;
        }
}

t_class *clockClass()
{
    static t_class *c = host::detail::internalClass("clock", sizeof(t_clock), (method)clockFree);
    return c;
}

} // namespace

extern "C" {

t_clock *clock_new(void *owner, method task)
{
    t_clock *c = static_cast<t_clock *>(object_alloc(clockClass()));
    if (!c)
        return nullptr;
    c->owner = static_cast<t_object *>(owner);
    c->task = task;
    scheduler().clocks.push_back(c);
    return c;
}

void clock_fdelay(t_clock *c, double ms)
{
    if (!c || !host::isLive(c))
        return;
    unschedule(c);
    if (!c->owner || !c->task)
        return;
    Scheduler &s = scheduler();
    c->due = dueAfter(ms);
    c->order = s.nextOrder++;
    c->pending = true;
    s.queue.insert(Due{c->due, c->order, c});
}

void clock_unset(t_clock *c)
{
    if (c && host::isLive(c))
        unschedule(c);
}

double systimer_gettime(void)
{
    return (double)scheduler().now / 1e6;
}

void *defer(void *owner, method fn, t_symbol *s, short argc, t_atom *argv)
{
    if (!fn)
        return nullptr;
    Deferred d{static_cast<t_object *>(owner), fn, s, {}};
    if (argc > 0 && argv)
        d.atoms.assign(argv, argv + argc);
    scheduler().deferred.push_back(std::move(d));
    return nullptr;
}

}

double host::now()
{
    return (double)scheduler().now / 1e6;
}

bool host::advance(double ms)
{
    Scheduler &s = scheduler();
    double ns = std::round(ms * 1e6);
    if (!(ms >= 0) || (ms > 0 && !(ns >= 1)) || !(ns < (double)(INT64_MAX - s.now)))
        return false;
    int64_t end = s.now + (int64_t)ns;
    while (!s.queue.empty() && s.queue.begin()->due <= end) {
        Due next = *s.queue.begin();
        s.queue.erase(s.queue.begin());
        t_clock *c = next.clock;
        c->pending = false;
        s.now = next.due;
        reinterpret_cast<void (*)(void *)>(c->task)(c->owner);
    }
    s.now = end;
    return true;
}

void host::runDeferred()
{
    Scheduler &s = scheduler();
    while (!s.deferred.empty()) {
        Deferred d = std::move(s.deferred.front());
        s.deferred.pop_front();
        long n = (long)d.atoms.size();
        reinterpret_cast<void (*)(void *, t_symbol *, short, t_atom *)>(d.fn)(d.owner, d.s, (short)n,
                                                                              n ? d.atoms.data() : nullptr);
    }
}

void host::detail::clocksForget(t_object *x)
{
    Scheduler &s = scheduler();
    // A clock its owner forgot to free must never run its task again.
    for (t_clock *c : s.clocks)
        if (c->owner == x) {
            unschedule(c);
            c->owner = nullptr;
        }
    for (auto it = s.deferred.begin(); it != s.deferred.end();)
        it = it->owner == x ? s.deferred.erase(it) : it + 1;
}

void host::detail::resetClocks()
{
    Scheduler &s = scheduler();
    for (const Due &d : s.queue)
        d.clock->pending = false;
    s.queue.clear();
    s.deferred.clear();
    s.now = 0;
    s.nextOrder = 0;
}
