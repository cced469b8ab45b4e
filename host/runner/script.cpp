// The script interpreter of orbel-host.
#include "script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sndfile.h>
#include <strings.h>

#include "host/runtime.h"

namespace runner {
namespace {

// quoted marks a word written in double quotes, which atoms, number and the key and modifier
// parsers never read as a number.
struct Word {
    std::string text;
    bool quoted;
};

// Words are separated by blanks; a word in double quotes is one word.
bool splitWords(const std::string &line, std::vector<Word> *words, std::string *error)
{
    size_t i = 0, n = line.size();
    while (i < n) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // A quote opens a word even in mid-line: text directly after a closing quote, as in
        // "ab"cd, starts a new word.
        if (line[i] == '"') {
            // A quoted word may hold blanks and the escapes \" \\ \n \r \t.
            std::string text;
            size_t j = i + 1;
            for (; j < n && line[j] != '"'; ++j) {
                // An escape keeps any character it does not know, so \x gives x. A backslash that
                // ends the line is kept as it stands, and the quote is then reported as
                // unterminated.
                if (line[j] == '\\' && j + 1 < n) {
                    char c = line[++j];
                    text += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                } else {
                    text += line[j];
                }
            }
            if (j == n) {
                *error = "unterminated quote";
                return false;
            }
            words->push_back({text, true});
            i = j + 1;
            continue;
        }
        size_t end = i;
        while (end < n && line[end] != ' ' && line[end] != '\t')
            ++end;
        words->push_back({line.substr(i, end - i), false});
        i = end;
    }
    return true;
}

enum class Number { None, Integer, Float, Malformed };

// Decides how a script word becomes an atom. Only an optional sign followed by digits is an
// Integer, and one too large for a long is Malformed. Other words are Floats only when strtod
// consumes all of them: "-" alone, "e5" and "abc" are None and stay symbols.
Number parseNumber(const std::string &text, long *l, double *d)
{
    const char *s = text.c_str();
    size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (text.size() > start && std::strspn(s + start, "0123456789") == text.size() - start) {
        errno = 0;
        *l = std::strtol(s, nullptr, 10);
        return errno == ERANGE ? Number::Malformed : Number::Integer;
    }
    const char *word = s + start;
    // strcasecmp accepts "NaN", "-Inf" and the like; "infinity" does not match and stays a symbol.
    if (!strcasecmp(word, "nan") || !strcasecmp(word, "inf")) {
        *d = std::strtod(s, nullptr);
        return Number::Float;
    }
    // Without this check strtod would also read hexadecimal forms such as "0x1p3"; such words, and
    // any word lacking a '.', an exponent or a digit, stay symbols.
    if (!std::strpbrk(s, ".eE") || std::strpbrk(s, "xXpP") || !std::strpbrk(s, "0123456789"))
        return Number::None;
    char *end = nullptr;
    errno = 0;
    *d = std::strtod(s, &end);
    if (*end)
        return Number::None;
    // Only an overflow to infinity is Malformed ("1e400"). An underflow such as "1e-400" also sets
    // ERANGE but still gives a Float.
    return errno == ERANGE && std::isinf(*d) ? Number::Malformed : Number::Float;
}

// Prints a name the way a symbol atom is printed, so a label holding a blank, such as my osc,
// appears in double quotes.
std::string quoteIfNeeded(const std::string &name)
{
    t_atom a;
    atom_setsym(&a, gensym(name.c_str()));
    return host::formatAtom(a);
}

class Printer : public host::Listener {
public:
    Printer(std::ostream &out, bool trace) : out_(out), trace_(trace) {}

    // Prints one line per outlet message: label, outlet index, selector and atoms. The selector is
    // printed by its text because it may be transient.
    void outlet(t_object *x, long index, t_symbol *selector, long ac, const t_atom *av) override
    {
        out_ << quoteIfNeeded(host::objectLabel(x)) << ' ' << index << ": " << selector->s_name;
        for (long i = 0; i < ac; ++i)
            out_ << ' ' << host::formatAtom(av[i]);
        out_ << '\n';
    }

    void console(host::ConsoleKind kind, t_object *x, const std::string &text) override
    {
        // A line about an object starts with its label. A post without an object starts with
        // "post: ". An error or warning without an object shows only its tag.
        const char *tag = kind == host::ConsoleKind::Error ? "error: " : kind == host::ConsoleKind::Warning ? "warning: " : "";
        if (x)
            out_ << quoteIfNeeded(host::objectLabel(x)) << ": " << tag << text << '\n';
        else if (kind == host::ConsoleKind::Post)
            out_ << "post: " << text << '\n';
        else
            out_ << tag << text << '\n';
    }

    void notified(t_object *sender, t_symbol *message) override
    {
        // Notifications are printed only when --trace-notify was given.
        if (trace_)
            out_ << "notify " << quoteIfNeeded(host::objectLabel(sender)) << ' ' << message->s_name << '\n';
    }

private:
    std::ostream &out_;
    bool trace_;
};

// Runs script commands. names_ binds script names to objects; a bound object may have been freed
// by the host since, so every lookup checks isLive.
class Interpreter {
public:
    explicit Interpreter(std::ostream &out) : out_(out) {}

    // Runs one command; false with the reason on a script error.
    bool execute(const std::vector<Word> &words, std::string *error);

private:
    bool atoms(const std::vector<Word> &words, size_t from, std::vector<t_atom> *out, std::string *error);
    bool number(const Word &word, double *value, std::string *error);
    t_object *object(const Word &word, std::string *error);

    bool doNew(const std::vector<Word> &w, std::string *error);
    bool doSend(const std::vector<Word> &w, std::string *error);
    bool doFree(const std::vector<Word> &w, std::string *error);
    bool doAdvance(const std::vector<Word> &w, std::string *error);
    bool doDialog(const std::vector<Word> &w, std::string *error);
    bool doPerform(const std::vector<Word> &w, std::string *error);
    bool doDsp(const std::vector<Word> &w, std::string *error);
    bool doRender(const std::vector<Word> &w, std::string *error);
    bool doDraw(const std::vector<Word> &w, std::string *error);
    bool doMouse(const std::vector<Word> &w, std::string *error);
    bool doKey(const std::vector<Word> &w, std::string *error);
    t_object *box(const Word &word, std::string *error);

    std::ostream &out_;
    std::map<std::string, t_object *> names_;
};

bool usage(std::string *error, const char *text)
{
    *error = std::string("usage: ") + text;
    return false;
}

// Needs at least one word, which runScript guarantees by skipping blank lines. A line holding only
// "" gives an empty command and is reported as unknown.
bool Interpreter::execute(const std::vector<Word> &w, std::string *error)
{
    const std::string &command = w[0].text;
    if (command == "new") return doNew(w, error);
    if (command == "send") return doSend(w, error);
    if (command == "free") return doFree(w, error);
    if (command == "advance") return doAdvance(w, error);
    if (command == "dialog") return doDialog(w, error);
    if (command == "perform") return doPerform(w, error);
    if (command == "dsp") return doDsp(w, error);
    if (command == "render") return doRender(w, error);
    if (command == "draw") return doDraw(w, error);
    if (command == "mouse") return doMouse(w, error);
    if (command == "key") return doKey(w, error);
    *error = "unknown command \"" + command + "\"";
    return false;
}

// Appends one atom per word from index from onward and stops at the first malformed number. A
// quoted word is always a symbol, so "1" in quotes stays a symbol.
bool Interpreter::atoms(const std::vector<Word> &words, size_t from, std::vector<t_atom> *out, std::string *error)
{
    for (size_t i = from; i < words.size(); ++i) {
        t_atom a;
        long l = 0;
        double d = 0;
        switch (words[i].quoted ? Number::None : parseNumber(words[i].text, &l, &d)) {
        case Number::Integer: atom_setlong(&a, l); break;
        case Number::Float: atom_setfloat(&a, d); break;
        case Number::None: atom_setsym(&a, gensym(words[i].text.c_str())); break;
        case Number::Malformed: *error = "malformed number \"" + words[i].text + "\""; return false;
        }
        out->push_back(a);
    }
    return true;
}

// Reads a single numeric argument; an Integer is widened to double. A quoted word or any other
// symbol is an error.
bool Interpreter::number(const Word &word, double *value, std::string *error)
{
    long l = 0;
    switch (word.quoted ? Number::None : parseNumber(word.text, &l, value)) {
    case Number::Integer: *value = (double)l; return true;
    case Number::Float: return true;
    default: *error = "malformed number \"" + word.text + "\""; return false;
    }
}

t_object *Interpreter::object(const Word &word, std::string *error)
{
    auto found = names_.find(word.text);
    if (found == names_.end() || !host::isLive(found->second)) {
        *error = "unknown object \"" + word.text + "\"";
        return nullptr;
    }
    return found->second;
}

// A name whose object has been freed may be bound again. The atoms are checked before the class is
// loaded, so a malformed number is reported first.
bool Interpreter::doNew(const std::vector<Word> &w, std::string *error)
{
    if (w.size() < 3)
        return usage(error, "new NAME CLASS [ATOMS...]");
    const std::string &name = w[1].text;
    auto bound = names_.find(name);
    if (bound != names_.end() && host::isLive(bound->second)) {
        *error = "the name \"" + name + "\" is already in use";
        return false;
    }
    std::vector<t_atom> args;
    if (!atoms(w, 3, &args, error) || !host::loadClass(w[2].text, error))
        return false;
    t_object *x = host::newObject(host::findClass(w[2].text), (long)args.size(), args.data());
    // A constructor that refuses gives NULL. That is not a script error, but any stale binding of
    // the name is dropped.
    if (x) {
        host::setObjectLabel(x, name);
        names_[name] = x;
    } else {
        names_.erase(name);
    }
    return true;
}

bool Interpreter::doSend(const std::vector<Word> &w, std::string *error)
{
    if (w.size() < 3)
        return usage(error, "send NAME SELECTOR [ATOMS...]");
    t_object *x = object(w[1], error);
    std::vector<t_atom> args;
    // The target is checked before the arguments, so an unknown name is reported even when the
    // atoms are also bad.
    if (!x || !atoms(w, 3, &args, error))
        return false;
    // A number alone travels as "int" or "float", as from a number box.
    std::vector<t_atom> first;
    // The selector word is parsed like an atom: "send osc 440" sends int 440, "send osc 0.5 1"
    // sends float 0.5 1, and "send osc set 3" sends set 3.
    if (!atoms(w, 2, &first, error))
        return false;
    t_symbol *selector = atom_getsym(&first[0]);
    if (first[0].a_type != A_SYM) {
        selector = gensym(first[0].a_type == A_LONG ? "int" : "float");
        args.insert(args.begin(), first[0]);
    }
    // An unknown selector is reported by the host on the console and is not a script error, so the
    // result is not checked.
    object_method_typed(x, selector, (long)args.size(), args.data());
    return true;
}

bool Interpreter::doFree(const std::vector<Word> &w, std::string *error)
{
    if (w.size() != 2)
        return usage(error, "free NAME");
    t_object *x = object(w[1], error);
    if (!x)
        return false;
    // Unbinding first leaves the name free for a later new, whatever freeing the object sets off.
    names_.erase(w[1].text);
    object_free(x);
    return true;
}

bool Interpreter::doAdvance(const std::vector<Word> &w, std::string *error)
{
    if (w.size() != 2)
        return usage(error, "advance MS");
    double ms = 0;
    if (!number(w[1], &ms, error))
        return false;
    // NaN fails the >= comparison, so negative, NaN and infinite values are rejected here.
    // host::advance rejects the rest, such as steps under half a nanosecond.
    if (!(ms >= 0) || std::isinf(ms)) {
        *error = "advance takes a finite number of milliseconds, 0 or more";
        return false;
    }
    if (!host::advance(ms)) {
        *error = "advance " + w[1].text + " cannot move the clock, which counts whole nanoseconds up to 2^63 - 1";
        return false;
    }
    return true;
}

// Queues an answer for a later dialog opened by an object; nothing is opened now.
bool Interpreter::doDialog(const std::vector<Word> &w, std::string *error)
{
    if (w.size() == 2 && w[1].text == "cancel") {
        host::queueDialog(host::DialogKind::Cancel, "");
        return true;
    }
    if (w.size() == 3 && (w[1].text == "open" || w[1].text == "save")) {
        host::queueDialog(w[1].text == "open" ? host::DialogKind::Open : host::DialogKind::Save, w[2].text);
        return true;
    }
    return usage(error, "dialog open PATH | dialog save PATH | dialog cancel");
}

bool Interpreter::doPerform(const std::vector<Word> &w, std::string *error)
{
    if (w.size() < 3)
        return usage(error, "perform NAME FRAMES [SAMPLES...]");
    t_object *x = object(w[1], error);
    double frames = 0;
    if (!x || !number(w[2], &frames, error))
        return false;
    // Frames must be a whole number from 1 to 2^20. The samples that follow feed the first signal
    // inlet.
    if (frames < 1 || frames > (1 << 20) || frames != std::floor(frames)) {
        *error = "FRAMES must be a whole number from 1 to 1048576";
        return false;
    }
    std::vector<double> input;
    for (size_t i = 3; i < w.size(); ++i) {
        double v = 0;
        if (!number(w[i], &v, error))
            return false;
        input.push_back(v);
    }
    std::vector<std::vector<double>> outputs;
    if (!host::perform(x, (long)frames, input, &outputs, error)) {
        *error = w[1].text + ": " + *error;
        return false;
    }
    // Prints one line per output vector, such as osc signal 0: followed by the samples.
    for (size_t j = 0; j < outputs.size(); ++j) {
        out_ << quoteIfNeeded(w[1].text) << " signal " << j << ':';
        for (double v : outputs[j])
            out_ << ' ' << host::formatFloat(v);
        out_ << '\n';
    }
    return true;
}

bool Interpreter::doDsp(const std::vector<Word> &w, std::string *error)
{
    if (w.size() != 2 || w[1].text != "rebuild")
        return usage(error, "dsp rebuild");
    host::buildSignalChain();
    return true;
}

// The input is found along the search path like any file; the output is
// written where its name says, relative to the working folder.
bool Interpreter::doRender(const std::vector<Word> &w, std::string *error)
{
    if (w.size() != 4)
        return usage(error, "render NAME IN.wav OUT.wav");
    t_object *x = object(w[1], error);
    if (!x)
        return false;
    if (!host::isSignalObject(x)) {
        *error = w[1].text + " is not a signal object";
        return false;
    }
    char name[HOST_PATH_CHARS], inPath[HOST_PATH_CHARS];
    strncpy_zero(name, w[2].text.c_str(), sizeof name);
    // When the input cannot be found along the search path, or its absolute path cannot be formed,
    // the name is passed to libsndfile as written, relative to the working folder.
    short path = 0;
    if (locatefile_extended(name, &path, nullptr, nullptr, 0) != 0 ||
        path_toabsolutesystempath(path, name, inPath) != 0)
        strncpy_zero(inPath, w[2].text.c_str(), sizeof inPath);
    SF_INFO inInfo{};
    SNDFILE *in = sf_open(inPath, SFM_READ, &inInfo);
    if (!in) {
        *error = "cannot read " + w[2].text + ": " + sf_strerror(nullptr);
        return false;
    }
    // The object runs at the file's sample rate for the render. The old rate is restored at the
    // end on every path; the vector size is kept.
    double savedRate = host::sampleRate();
    long vs = host::vectorSize();
    host::setSignalFormat(inInfo.samplerate, vs);
    // One output vector becomes one WAV channel, so a multichannel outlet writes a channel per
    // channel of its own.
    long channels = host::signalOutputCount(x);
    SNDFILE *out = nullptr;
    if (channels < 1) {
        *error = w[1].text + " has no signal outputs";
    } else {
        SF_INFO outInfo{};
        outInfo.samplerate = inInfo.samplerate;
        outInfo.channels = (int)channels;
        outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        out = sf_open(w[3].text.c_str(), SFM_WRITE, &outInfo);
        if (!out)
            *error = "cannot write " + w[3].text + ": " + sf_strerror(nullptr);
        else // its peak chunk holds the time of writing: without it, a script renders the same bytes every time
            sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    bool ok = out != nullptr;
    // frame receives vs frames of every input channel interleaved, and only the first channel is
    // fed to the object. For example, a stereo file with vs 64 needs 128 doubles.
    std::vector<double> frame((size_t)inInfo.channels * (size_t)vs), input((size_t)vs), interleaved;
    std::vector<std::vector<double>> outputs;
    while (ok) {
        sf_count_t n = sf_readf_double(in, frame.data(), vs);
        if (n <= 0)
            break;
        // Every vector is whole; a short last one is padded with silence.
        for (long i = 0; i < vs; ++i)
            input[(size_t)i] = i < n ? frame[(size_t)i * (size_t)inInfo.channels] : 0.0;
        if (!host::perform(x, vs, input, &outputs, error)) {
            ok = false;
            break;
        }
        // Only the n frames read are written, so the silence that pads a short last vector is
        // dropped. A channel with no output vector stays 0.
        interleaved.assign((size_t)n * (size_t)channels, 0.0);
        for (sf_count_t i = 0; i < n; ++i)
            for (long c = 0; c < channels && c < (long)outputs.size(); ++c)
                interleaved[(size_t)i * (size_t)channels + (size_t)c] = outputs[(size_t)c][(size_t)i];
        if (sf_writef_double(out, interleaved.data(), n) != n) {
            *error = "cannot write " + w[3].text + ": " + sf_strerror(out);
            ok = false;
            break;
        }
        // The clock moves on by the duration of the frames, for example 64 frames at 48000 Hz
        // gives about 1.333 ms. Clocks and deferred calls then run between vectors as they would
        // in a running host.
        if (!host::advance((double)n * 1000.0 / inInfo.samplerate)) {
            *error = "render cannot move the clock past the end of its range";
            ok = false;
            break;
        }
        host::runDeferred();
    }
    // Both files are closed on every path. A failure to close the output is reported only when no
    // earlier error has been set.
    sf_close(in);
    if (out && sf_close(out) != 0 && ok) {
        *error = "cannot write " + w[3].text;
        ok = false;
    }
    host::setSignalFormat(savedRate, vs);
    return ok;
}

// MODIFIERS: a number, or names joined by '+' (shift+left).
bool modifiers(const Word &word, long *out, std::string *error)
{
    struct Flag {
        const char *name;
        long value;
    };
    static const Flag flags[] = {{"command", HOST_MOD_COMMAND}, {"shift", HOST_MOD_SHIFT},
                                 {"control", HOST_MOD_CONTROL}, {"option", HOST_MOD_OPTION},
                                 {"left", HOST_MOD_LEFT_BUTTON}, {"right", HOST_MOD_RIGHT_BUTTON}};
    double d = 0;
    if (!word.quoted && parseNumber(word.text, out, &d) == Number::Integer)
        return true;
    *out = 0;
    size_t start = 0, end = 0;
    do {
        // find gives npos after the last '+', and the min clamps it, so the last name runs to the
        // end of the word.
        end = std::min(word.text.find('+', start), word.text.size());
        std::string name = word.text.substr(start, end - start);
        long value = -1;
        for (const Flag &f : flags)
            if (name == f.name)
                value = f.value;
        if (value < 0) {
            *error = "unknown modifier \"" + name + "\"";
            return false;
        }
        *out |= value;
        start = end + 1;
    } while (end < word.text.size());
    return true;
}

t_object *Interpreter::box(const Word &word, std::string *error)
{
    t_object *x = object(word, error);
    if (x && !host::isBox(x)) {
        *error = word.text + " is not a box object";
        return nullptr;
    }
    return x;
}

// Paints the box once now, whether or not it asked for a redraw, then writes that paint.
bool Interpreter::doDraw(const std::vector<Word> &w, std::string *error)
{
    if (w.size() != 3)
        return usage(error, "draw NAME OUT.png");
    t_object *x = box(w[1], error);
    if (!x)
        return false;
    host::paintBox(x);
    if (!host::writePNG(x, w[2].text, error)) {
        *error = "cannot write " + w[2].text + ": " + *error;
        return false;
    }
    return true;
}

bool Interpreter::doMouse(const std::vector<Word> &w, std::string *error)
{
    // In the order of host::MouseEvent.
    static const char *const events[] = {"down", "drag", "up", "move", "enter", "leave"};
    const char *form = "mouse NAME down|drag|up|move|enter|leave X Y [MODIFIERS]";
    if (w.size() != 5 && w.size() != 6)
        return usage(error, form);
    t_object *x = box(w[1], error);
    if (!x)
        return false;
    // The index follows the order of the events table, which matches host::MouseEvent, so it can
    // be cast directly.
    int event = -1;
    for (int i = 0; i < 6; ++i)
        if (w[2].text == events[i])
            event = i;
    if (event < 0)
        return usage(error, form);
    double px = 0, py = 0;
    if (!number(w[3], &px, error) || !number(w[4], &py, error))
        return false;
    // The button is held during a press unless the script says otherwise.
    long flags = (host::MouseEvent)event == host::MouseEvent::Down || (host::MouseEvent)event == host::MouseEvent::Drag
                     ? HOST_MOD_LEFT_BUTTON
                     : 0;
    // A MODIFIERS word replaces the default flags instead of adding to them: "mouse b drag 3 4
    // shift" sends the event without the left button.
    if (w.size() == 6 && !modifiers(w[5], &flags, error))
        return false;
    host::mouse(x, (host::MouseEvent)event, px, py, flags);
    return true;
}

bool Interpreter::doKey(const std::vector<Word> &w, std::string *error)
{
    if (w.size() != 3 && w.size() != 4)
        return usage(error, "key NAME KEYCODE [MODIFIERS]");
    t_object *x = box(w[1], error);
    long code = 0, flags = 0;
    double unused = 0;
    if (!x)
        return false;
    if (w[2].quoted || parseNumber(w[2].text, &code, &unused) != Number::Integer) {
        *error = "KEYCODE must be an integer";
        return false;
    }
    if (w.size() == 4 && !modifiers(w[3], &flags, error))
        return false;
    // A positive key code is also passed as the character; a code of 0 or less gives character 0.
    host::key(x, code, flags, code > 0 ? code : 0);
    return true;
}

} // namespace

// Runs the script line by line and stops at the first error, returning 1. A trailing carriage
// return is dropped, so CRLF scripts work. Blank lines and lines whose first word starts with '#'
// are skipped.
int runScript(std::istream &script, const Options &options, std::ostream &out, std::ostream &err)
{
    Printer printer(out, options.traceNotify);
    host::setListener(&printer);
    host::setPluginFolder(options.plugins);
    host::setSearchPath(options.scriptFolder, options.searchPaths);
    host::setSignalFormat(options.sampleRate, options.vectorSize);
    Interpreter interpreter(out);
    std::string line;
    int status = 0;
    for (long lineNumber = 1; std::getline(script, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<Word> words;
        std::string error;
        bool ok = splitWords(line, &words, &error) && interpreter.execute(words, &error);
        // Deferred calls run even after a failed command, and again after painting, because a
        // paint may queue new calls. Their output then comes before the error line.
        host::runDeferred();
        // A box that asked for a redraw is painted once, as a window would be.
        host::paintPendingBoxes();
        host::runDeferred();
        if (!ok) {
            // Standard output is flushed before the error is written, so the error follows
            // everything the objects printed when both streams share a terminal.
            out.flush();
            err << "orbel-host: line " << lineNumber << ": " << error << std::endl;
            status = 1;
            break;
        }
    }
    // The objects are freed while the printer still listens, so what they say as they go is
    // printed. The listener is cleared before the printer goes out of scope.
    host::reset();
    host::setListener(nullptr);
    out.flush();
    return status;
}

} // namespace runner
