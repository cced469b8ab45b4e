// The embedding side of the host layer: what a runner or a test uses to load
// plug-ins, create objects, deliver messages, drive time and signal, and hear
// what the objects say. The plug-ins never include this header.
#ifndef HOST_RUNTIME_H
#define HOST_RUNTIME_H

#include <string>
#include <vector>

#include "host/host.h"

namespace host {

enum class ConsoleKind { Post, Error, Warning };

// Receives every event an object produces. The default does nothing.
class Listener {
public:
    virtual ~Listener() = default;
    // index counts outlets from 0 at the left. The selector may be a
    // transient one (outlet_anything_transient), valid during the call only
    // and never the interned symbol of its text: compare selectors by text.
    virtual void outlet(t_object *x, long index, t_symbol *selector, long ac, const t_atom *av);
    // x is NULL for post and for the console calls given no object.
    virtual void console(ConsoleKind kind, t_object *x, const std::string &text);
    // Every object_notify, before it reaches the subscribers.
    virtual void notified(t_object *sender, t_symbol *message);
};

void setListener(Listener *listener); // NULL: events go nowhere

// ---- plug-ins and classes
void setPluginFolder(const std::string &folder);
// Makes sure the class is known, loading FOLDER/NAME.so and calling its
// exported main on first use. False with a reason when that fails.
bool loadClass(const std::string &name, std::string *error);
t_class *findClass(const std::string &name);
// Selectors of the class's methods and attributes in the order they were
// added; attributes are prefixed with '@'.
std::vector<std::string> classMembers(t_class *c);
// A descriptive property of an attribute ("style", "enumvals"), or "".
std::string attributeProperty(t_class *c, const std::string &attr, const std::string &property);

// ---- objects
// Runs the class's constructor; "subscribe_attach" for a name the new object
// registered reaches waiting subscribers only after the constructor has
// returned. NULL when the constructor refused.
t_object *newObject(t_class *c, long ac, t_atom *av);
// The name the console uses for the object (the class name until set).
void setObjectLabel(t_object *x, const std::string &label);
std::string objectLabel(t_object *x);
bool isLive(const void *x);
// Frees every object made by newObject that is still alive, newest first.
void freeAllObjects();
// Frees every object and forgets every registration, subscription, clock,
// deferred call, dialog answer and signal chain; time starts again at 0.
// Loaded classes stay.
void reset();

// ---- time and the main thread
double now();
// Runs every clock task falling due within ms, in due-time order (ties in
// the order they were set), the time reading each task's due time. The
// clock counts whole nanoseconds up to 2^63 - 1: false, with nothing run,
// when ms is not a number of 0 or more, or cannot move the clock (under half
// a nanosecond, or past the end of its range).
bool advance(double ms);
// Runs the deferred calls until the queue is empty.
void runDeferred();

// ---- files
// The search path: the working folder, then the script's folder, then the
// given folders. Relative names are taken from the working folder.
void setSearchPath(const std::string &scriptFolder, const std::vector<std::string> &folders);
enum class DialogKind { Open, Save, Cancel };
// Answers for the next dialogs, in order; a dialog with no answer, or whose
// answer is of the other kind, is cancelled. An open dialog's relative path
// is looked up along the search path (the working folder when it is not
// found); a save dialog's is taken from the working folder.
void queueDialog(DialogKind kind, const std::string &path);
// The name offered by the last save dialog.
std::string lastOfferedName();

// ---- signal
void setSignalFormat(double sampleRate, long vectorSize);
double sampleRate();
long vectorSize();
// Builds the chain now: asks every multichannel outlet its channel count,
// then every signal object "dsp64" (or "dsp"). singlePrecision asks "dsp"
// even of objects that answer "dsp64".
void buildSignalChain(bool singlePrecision = false);
bool isSignalObject(t_object *x);
// How many vectors perform gives the object (building the chain first when
// it is not built); 0 for an object that is not a signal object.
long signalOutputCount(t_object *x);
// Runs the object's routines once over frames samples; input feeds the
// first signal inlet (the other inlets get 0). outputs receives one vector
// per signal output: the outlets from the left, a multichannel outlet giving
// one per channel. Builds the chain first when it is not built. False with a
// reason when the object cannot be performed.
bool perform(t_object *x, long frames, const std::vector<double> &input, std::vector<std::vector<double>> *outputs,
             std::string *error);

// ---- boxes
// One drawing call of a box's paint, as its display list records it.
struct DrawCall {
    std::string layer;        // the layer drawn into; "" for the box itself
    std::string op;           // the call without "jgraphics_": "ellipse", "fill", "show_text"...
    std::vector<double> args; // its numbers in order; a colour as red, green, blue, alpha
    std::string text;         // show_text's text, select_font_face's family, paint_layer's layer
};
enum class MouseEvent { Down, Drag, Up, Move, Enter, Leave };

bool isBox(t_object *x);
// Paints the box now (once, whether or not a redraw was asked for).
void paintBox(t_object *x);
// Paints every ready box that asked for a redraw since its last paint, once
// each, oldest box first.
void paintPendingBoxes();
// What the box's last paint drew, in order: its own calls, and after each
// "paint_layer" call the calls that the painted layer holds, marked with
// the layer's name (whether the layer was drawn in this paint or before).
const std::vector<DrawCall> &displayList(t_object *x);
// How many times the layer has been drawn since the box was made.
long layerDraws(t_object *x, const std::string &layer);
// Writes the box's last paint as a PNG picture. False with a reason.
bool writePNG(t_object *x, const std::string &path, std::string *error);
// Calls the box's handler of the event, if it has one, with the point in box
// pixels; the key handler's result, or 0.
void mouse(t_object *x, MouseEvent event, double px, double py, long modifiers);
long key(t_object *x, long keycode, long modifiers, long character);

// ---- running out of memory
// For tests of what an object does when memory runs out: the allocation
// after the next n fails, once, and every other one goes through; with
// andAfter, every later one fails as well, until the next call. A negative
// n: none fails. Counted are the host's memory calls (sysmem_*) and every
// allocation a test program routes through allocationFails (the test
// support routes operator new and cJSON's through it); what the listener
// allocates while it hears an event is never counted.
void failAllocation(long n, bool andAfter = false);
// For an allocation about to be made: counts it, and true when it is the
// one that fails.
bool allocationFails();
// Whether the failure set up by the last failAllocation has happened.
bool allocationFailed();

// ---- text
// Integers in decimal; floats in the shortest form that reads back to the
// same double, always with a '.' or an exponent; symbols as they are, in
// double quotes when empty or holding a blank or a double quote (inside the
// quotes a double quote, a backslash, a line feed, a carriage return and a
// tab are written \" \\ \n \r \t).
std::string formatAtom(const t_atom &a);
std::string formatFloat(double value);

} // namespace host

#endif
