// The object registry and its subscribers.
#include <algorithm>
#include <map>

#include "internal.h"

namespace {

using Key = std::pair<t_symbol *, t_symbol *>; // (name space, name)

// One subscriber's interest in one (name space, name) key; stillSubscribed matches on key and
// subscriber only, so one entry per pair is kept and the first classname given stays.
struct Subscription {
    Key key;
    t_symbol *classname; // NULL: any class
    t_object *subscriber;
};

struct Registry {
    std::map<Key, t_object *> registered;
    std::vector<Subscription> subscriptions;
    // creationDepth counts constructors now running under newObject; while it is above zero,
    // attach notices queue here instead of being sent.
    std::vector<std::pair<Key, t_object *>> pendingAttach; // registered inside a constructor
    int creationDepth = 0;
};

Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

bool classMatches(const Subscription &s, t_object *x)
{
    // A null or empty classname matches every class.
    return !s.classname || s.classname == host::detail::sym_empty() || s.classname == x->o_class->sym;
}

bool stillSubscribed(const Subscription &s)
{
    for (const Subscription &t : registry().subscriptions)
        if (t.key == s.key && t.subscriber == s.subscriber)
            return true;
    return false;
}

void callNotify(t_object *subscriber, t_symbol *name, t_symbol *message, t_object *sender, void *data)
{
    static t_symbol *notify = gensym("notify");
    // The subscriber's "notify" method receives the name, the message, the sender and data, in
    // that order.
    object_method_imp(subscriber, notify, name, message, sender, data);
}

// Calls each subscriber of key, as they are now; one that unsubscribes or is
// freed on the way is skipped.
void notifySubscribers(const Key &key, t_symbol *message, t_object *sender, void *data)
{
    const auto &all = registry().subscriptions;
    if (std::none_of(all.begin(), all.end(), [&](const Subscription &s) { return s.key == key; }))
        return; // the common case: nobody listens
    // A copy, because a notify handler may subscribe, unsubscribe or free objects and so change
    // the subscription vector while it is walked.
    std::vector<Subscription> now;
    for (const Subscription &s : all)
        if (s.key == key && classMatches(s, sender))
            now.push_back(s);
    for (const Subscription &s : now)
        if (stillSubscribed(s) && host::isLive(s.subscriber) && host::isLive(sender))
            callNotify(s.subscriber, key.second, message, sender, data);
}

void attach(const Key &key, t_object *x)
{
    static t_symbol *attachMessage = gensym("subscribe_attach");
    notifySubscribers(key, attachMessage, x, nullptr);
}

void dropRegistration(t_object *x, const Key &key)
{
    Registry &r = registry();
    auto found = r.registered.find(key);
    // Only an entry owned by x is removed; a key now held by another object is left alone.
    if (found != r.registered.end() && found->second == x)
        r.registered.erase(found);
    auto &mine = x->o_state->registrations;
    mine.erase(std::remove(mine.begin(), mine.end(), key), mine.end());
    auto &pending = r.pendingAttach;
    pending.erase(std::remove(pending.begin(), pending.end(), std::make_pair(key, x)), pending.end());
}

} // namespace

void host::detail::beginCreation()
{
    ++registry().creationDepth;
}

void host::detail::endCreation()
{
    Registry &r = registry();
    // Only the outermost constructor flushes: with one newObject nested in another, the depth goes
    // 1, 2, back to 1 with nothing sent, then 0, when both objects' queued attaches go out.
    if (--r.creationDepth > 0)
        return;
    std::vector<std::pair<Key, t_object *>> pending;
    // Swapping empties the queue first, so a handler that registers or unregisters during the
    // notice never changes the list being walked.
    pending.swap(r.pendingAttach);
    for (const auto &p : pending)
        if (host::isLive(p.second))
            attach(p.first, p.second);
}

void host::detail::registryAnnounceFree(t_object *x)
{
    static t_symbol *willfree = gensym("willfree");
    // Copied, as a willfree handler may unregister x and shrink its registration list.
    std::vector<Key> keys = x->o_state->registrations;
    for (const Key &key : keys)
        notifySubscribers(key, willfree, x, nullptr);
}

void host::detail::registryForget(t_object *x)
{
    std::vector<Key> keys = x->o_state->registrations;
    for (const Key &key : keys)
        dropRegistration(x, key);
    auto &subs = registry().subscriptions;
    subs.erase(std::remove_if(subs.begin(), subs.end(), [x](const Subscription &s) { return s.subscriber == x; }),
               subs.end());
}

void host::detail::resetRegistry()
{
    Registry &r = registry();
    r.registered.clear();
    r.subscriptions.clear();
    r.pendingAttach.clear();
    r.creationDepth = 0;
}

extern "C" {

void *object_register(t_symbol *name_space, t_symbol *name, void *p)
{
    if (!name_space || !name || !host::isLive(p))
        return nullptr;
    t_object *x = static_cast<t_object *>(p);
    Registry &r = registry();
    Key key(name_space, name);
    auto found = r.registered.find(key);
    if (found != r.registered.end())
        return found->second == x ? x : nullptr;
    r.registered[key] = x;
    x->o_state->registrations.push_back(key);
    if (r.creationDepth > 0)
        r.pendingAttach.emplace_back(key, x);
    else
        attach(key, x);
    return x;
}

t_err object_register_getnames(t_symbol *name_space, long *count, t_symbol ***names)
{
    if (!count || !names)
        return ERR_GENERIC;
    std::vector<t_symbol *> found;
    for (const auto &entry : registry().registered)
        if (entry.first.first == name_space)
            found.push_back(entry.first.second);
    // Names come ordered by symbol address, not alphabetically; the caller owns the array and
    // frees it with sysmem_freeptr. With no names the request is for zero bytes, which still
    // yields a block, so count 0 comes with a non-null array.
    t_symbol **array = static_cast<t_symbol **>(sysmem_newptr(found.size() * sizeof(t_symbol *)));
    if (!array) {
        *count = 0;
        *names = nullptr;
        return ERR_GENERIC;
    }
    std::copy(found.begin(), found.end(), array);
    *count = (long)found.size();
    *names = array;
    return ERR_NONE;
}

t_err object_unregister(void *p)
{
    if (!host::isLive(p))
        return ERR_GENERIC;
    t_object *x = static_cast<t_object *>(p);
    std::vector<Key> keys = x->o_state->registrations;
    for (const Key &key : keys)
        dropRegistration(x, key);
    return ERR_NONE;
}

void *object_subscribe(t_symbol *name_space, t_symbol *name, t_symbol *classname, void *p)
{
    if (!name_space || !name || !host::isLive(p))
        return nullptr;
    t_object *x = static_cast<t_object *>(p);
    Registry &r = registry();
    Key key(name_space, name);
    Subscription s{key, classname, x};
    // Recorded even when nothing is registered yet, so this subscriber gets attach once the name
    // is registered.
    if (!stillSubscribed(s))
        r.subscriptions.push_back(s);
    auto found = r.registered.find(key);
    if (found == r.registered.end() || !classMatches(s, found->second))
        return nullptr;
    t_object *target = found->second;
    // A target still inside its constructor gets its attach from endCreation, which reaches this
    // subscriber as well, so none is sent here.
    for (const auto &pending : r.pendingAttach)
        if (pending.first == key && pending.second == target)
            return target; // attaches when its constructor has returned
    static t_symbol *attachMessage = gensym("subscribe_attach");
    callNotify(x, name, attachMessage, target, nullptr);
    return target;
}

t_err object_unsubscribe(t_symbol *name_space, t_symbol *name, t_symbol *, void *p)
{
    auto &subs = registry().subscriptions;
    Key key(name_space, name);
    // The class name is ignored: every subscription of p to this key is removed, whatever class it
    // named.
    subs.erase(std::remove_if(subs.begin(), subs.end(),
                              [&](const Subscription &s) { return s.key == key && s.subscriber == p; }),
               subs.end());
    return ERR_NONE;
}

t_err object_notify(void *p, t_symbol *message, void *data)
{
    if (!host::isLive(p) || !message)
        return ERR_GENERIC;
    t_object *x = static_cast<t_object *>(p);
    {
        // The listener hears first, with allocation failures off while it runs.
        host::detail::Hearing hearing;
        host::detail::listener().notified(x, message);
    }
    // By index: a subscriber may free or unregister the sender on the way.
    for (size_t i = 0; host::isLive(x) && i < x->o_state->registrations.size(); ++i) {
        Key key = x->o_state->registrations[i];
        notifySubscribers(key, message, x, data);
    }
    return ERR_NONE;
}

}
