// The signal chain: built on demand from every signal object's "dsp64" (or
// "dsp") method, performed one object at a time with buffers of the host's.
#include <algorithm>
#include <map>

#include "internal.h"

namespace {

// A 64-bit perform routine as dsp_add64 passed it; flags arrives as a pointer and is kept as an
// integer.
struct Routine64 {
    t_perfroutine64 fn;
    long flags;
    void *user;
};

struct ChainEntry {
    // Channels per signal outlet; a plain signal outlet counts 1.
    std::vector<long> outletChannels; // per signal outlet, from the left
    std::vector<Routine64> routines64;
    // Single precision: each routine's argument list, its own entry first,
    // and the buffers its t_signal records point into.
    std::vector<std::vector<t_int>> routines32;
    std::vector<std::vector<t_sample>> buffers32;
    std::vector<t_signal> signals32;
    // The vector size when the single-precision entry was built; perform refuses any other frame
    // count.
    long vectorSize32 = 0;
};

struct SignalState {
    double sampleRate = 48000;
    long vectorSize = 64;
    std::vector<t_object *> objects; // signal objects, oldest first
    // Cleared whenever objects join or leave or the format changes; signalOutputCount and perform
    // rebuild the whole chain while it is false.
    bool built = false;
    // A std::map keeps each entry in place as others are added, so the building pointer and the
    // addresses held in signals32 stay valid.
    std::map<t_object *, ChainEntry> chain;
    // Set only during the dsp call in buildEntry; chainAdd64 and dsp_addv drop any routine offered
    // outside that window.
    ChainEntry *building = nullptr;
};

SignalState &state()
{
    static SignalState *s = new SignalState;
    return *s;
}

void *chainAdd64(t_object *, t_object *x, void *fn, void *flags, void *user)
{
    SignalState &s = state();
    if (s.building && fn)
        s.building->routines64.push_back(
            {reinterpret_cast<t_perfroutine64>(fn), (long)reinterpret_cast<intptr_t>(flags), user});
    (void)x;
    return nullptr;
}

t_object *chainObject()
{
    // A hidden object whose one method is dsp_add64, declared A_CANT, so a dsp64 method adding a
    // routine through it reaches chainAdd64; it is made once, stays live, and is not in the
    // creation list, so freeAllObjects leaves it.
    static t_object *chain = [] {
        t_class *c = host::detail::internalClass("dspchain", sizeof(t_object), nullptr);
        class_addmethod(c, (method)chainAdd64, "dsp_add64", A_CANT, 0);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return chain;
}

bool isSignalOutlet(const Outlet *o)
{
    static t_symbol *signal = gensym("signal"), *multichannel = gensym("multichannelsignal");
    return o->type == signal || o->type == multichannel;
}

void buildEntry(t_object *x, ChainEntry &entry, bool singlePrecision)
{
    SignalState &s = state();
    static t_symbol *multichannel = gensym("multichannelsignal");
    static t_symbol *mcQuery = gensym("multichanneloutputs");
    static t_symbol *dsp64 = gensym("dsp64"), *dsp32 = gensym("dsp");
    const auto &outlets = x->o_state->outlets;
    for (size_t i = 0; i < outlets.size(); ++i) {
        if (!isSignalOutlet(outlets[i]))
            continue;
        long channels = 1;
        if (outlets[i]->type == multichannel) {
            // The query gets the outlet's index among all outlets, not among signal outlets; an
            // answer below 1 counts as 1.
            channels = (long)reinterpret_cast<intptr_t>(object_method_imp(x, mcQuery, (void *)(intptr_t)i));
            channels = std::max(channels, 1L);
        }
        entry.outletChannels.push_back(channels);
    }
    long inlets = reinterpret_cast<t_pxobject *>(x)->z_in;
    // One count of 1 per inlet, then per signal outlet: two inlets and outlets of 1 and 4 channels
    // give four counts.
    std::vector<short> counts((size_t)std::max(0L, inlets) + entry.outletChannels.size(), 1);
    const Method *m64 = host::detail::findMethod(x->o_class, dsp64);
    const Method *m32 = host::detail::findMethod(x->o_class, dsp32);
    s.building = &entry;
    // The 64-bit method is used unless single precision is asked for and a "dsp" method exists, so
    // a class with only dsp64 still builds a 64-bit entry.
    if (m64 && !(singlePrecision && m32)) {
        reinterpret_cast<void (*)(t_object *, t_object *, short *, double, long, long)>(m64->fn)(
            x, chainObject(), counts.data(), s.sampleRate, s.vectorSize, 0);
    } else if (m32) {
        // One t_signal per inlet and per signal outlet (a multichannel
        // outlet's first channel).
        size_t n = counts.size();
        entry.vectorSize32 = s.vectorSize;
        // Buffers are sized before the t_signal records take their addresses and are not resized
        // afterwards, so those addresses hold until the chain is rebuilt.
        entry.buffers32.assign(n, std::vector<t_sample>((size_t)s.vectorSize, 0.0f));
        entry.signals32.resize(n);
        std::vector<t_signal *> list(n);
        for (size_t i = 0; i < n; ++i) {
            entry.signals32[i] = {s.vectorSize, entry.buffers32[i].data(), s.sampleRate};
            list[i] = &entry.signals32[i];
        }
        reinterpret_cast<void (*)(t_object *, t_signal **, short *)>(m32->fn)(x, list.data(), counts.data());
    }
    s.building = nullptr;
}

} // namespace

extern "C" {

void class_dspinit(t_class *c)
{
    if (c)
        c->isSignal = true;
}

void z_dsp_setup(t_pxobject *x, long nsignals)
{
    // A negative count is stored as zero inlets.
    if (x)
        x->z_in = nsignals > 0 ? nsignals : 0;
}

void z_dsp_free(t_pxobject *x)
{
    if (x)
        host::detail::signalForget(&x->z_ob);
}

void dsp_addv(t_perfroutine f, long n, void **args)
{
    SignalState &s = state();
    if (!s.building || !f || n < 0 || (n > 0 && !args))
        return;
    std::vector<t_int> w;
    // The routine sits first in its own argument list; perform passes the list's address, so the
    // routine finds its arguments from the second entry on.
    w.push_back(reinterpret_cast<t_int>(f));
    for (long i = 0; i < n; ++i)
        w.push_back(reinterpret_cast<t_int>(args[i]));
    s.building->routines32.push_back(std::move(w));
}

}

void host::detail::signalAdopt(t_object *x)
{
    SignalState &s = state();
    s.objects.push_back(x);
    s.built = false;
}

void host::detail::signalForget(t_object *x)
{
    SignalState &s = state();
    auto found = std::find(s.objects.begin(), s.objects.end(), x);
    if (found == s.objects.end())
        return;
    s.objects.erase(found);
    s.chain.erase(x);
    s.built = false;
}

void host::detail::resetSignal()
{
    SignalState &s = state();
    s.objects.clear();
    s.chain.clear();
    s.built = false;
}

void host::setSignalFormat(double sampleRate, long vectorSize)
{
    SignalState &s = state();
    s.sampleRate = sampleRate;
    s.vectorSize = vectorSize;
    s.built = false;
}

double host::sampleRate()
{
    return state().sampleRate;
}

long host::vectorSize()
{
    return state().vectorSize;
}

void host::buildSignalChain(bool singlePrecision)
{
    SignalState &s = state();
    s.chain.clear();
    // A copy, so a dsp method that creates or frees a signal object does not disturb the loop.
    std::vector<t_object *> objects = s.objects;
    for (t_object *x : objects)
        if (isLive(x))
            buildEntry(x, s.chain[x], singlePrecision);
    s.built = true;
}

bool host::isSignalObject(t_object *x)
{
    const auto &objects = state().objects;
    return std::find(objects.begin(), objects.end(), x) != objects.end();
}

long host::signalOutputCount(t_object *x)
{
    SignalState &s = state();
    if (!isSignalObject(x))
        return 0;
    if (!s.built)
        buildSignalChain();
    const ChainEntry &entry = s.chain[x];
    // A single-precision entry has one vector per outlet, so outlets of 1 and 4 channels give 2
    // here and 5 for a 64-bit entry.
    if (!entry.routines32.empty())
        return (long)entry.outletChannels.size(); // one vector per outlet
    long count = 0;
    for (long c : entry.outletChannels)
        count += c;
    return count;
}

bool host::perform(t_object *x, long frames, const std::vector<double> &input,
                   std::vector<std::vector<double>> *outputs, std::string *error)
{
    SignalState &s = state();
    if (!isSignalObject(x)) {
        *error = "not a signal object";
        return false;
    }
    if (frames < 1 || frames > (1L << 24)) {
        *error = "frame count out of range";
        return false;
    }
    if (!s.built)
        buildSignalChain();
    ChainEntry &entry = s.chain[x];
    // Input shorter than frames repeats its last sample and empty input gives silence: {0.5, 0.25}
    // over four frames gives 0.5, 0.25, 0.25, 0.25. Only the first inlet is fed; the others stay
    // at zero.
    auto sample = [&](long i) { return input.empty() ? 0.0 : input[std::min((size_t)i, input.size() - 1)]; };
    long outCount = 0;
    for (long c : entry.outletChannels)
        outCount += c;
    long inlets = reinterpret_cast<t_pxobject *>(x)->z_in;
    if (!entry.routines32.empty()) {
        if (frames != entry.vectorSize32) {
            *error = "a single-precision chain performs one vector of its own size";
            return false;
        }
        // Zeroed each call, so nothing carries over from the previous vector.
        for (auto &buffer : entry.buffers32)
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        if (inlets > 0)
            for (long i = 0; i < frames; ++i)
                entry.buffers32[0][(size_t)i] = (t_sample)sample(i);
        for (auto &w : entry.routines32)
            reinterpret_cast<t_perfroutine>(w[0])(w.data());
        outputs->assign(entry.outletChannels.size(), {});
        for (size_t j = 0; j < entry.outletChannels.size(); ++j) {
            // Outlet buffers follow the inlet buffers, in the order of the list handed to "dsp".
            const auto &buffer = entry.buffers32[(size_t)inlets + j];
            (*outputs)[j].assign(buffer.begin(), buffer.end());
        }
        return true;
    }
    std::vector<std::vector<double>> ins((size_t)std::max(inlets, 0L), std::vector<double>((size_t)frames, 0.0));
    if (!ins.empty())
        for (long i = 0; i < frames; ++i)
            ins[0][(size_t)i] = sample(i);
    outputs->assign((size_t)outCount, std::vector<double>((size_t)frames, 0.0));
    std::vector<double *> inPtrs, outPtrs;
    for (auto &v : ins)
        inPtrs.push_back(v.data());
    for (auto &v : *outputs)
        outPtrs.push_back(v.data());
    // Every routine gets the same input and output arrays, one output per channel in outlet order,
    // along with the chain object.
    for (const Routine64 &r : entry.routines64)
        r.fn(x, chainObject(), inPtrs.data(), (long)inPtrs.size(), outPtrs.data(), (long)outPtrs.size(), frames,
             r.flags, r.user);
    return true;
}
