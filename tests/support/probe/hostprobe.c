/* hostprobe: reports on its left outlet every call the host makes on it. */
#include <stdio.h>
#include <string.h>

#include "host/host.h"
#include "hostprobe.h"

/* Gives a test one object whose handlers answer by sending what they got or did out of the left
   outlet, so the host's dispatch, attributes, registry, clocks, deferred calls and file calls can
   be checked from that outlet alone. hostprobe_setup builds the class, binding each message to a
   handler with its argument types and adding the level, mode and pair attributes. probe_new makes
   the right outlet before the left, makes the clock, registers a name when the first plain
   argument is a symbol, and then applies attribute arguments; probe_free frees the clock and
   unregisters. The clock, interval and peeked fields carry state between calls: delay arms the
   clock, each tick re-arms it while interval is above 0, and stop clears both. */
typedef struct _probe {
    t_object ob;
    void *left;     /* what the probe received */
    void *right;    /* bangs */
    t_symbol *name; /* registered name, or empty */
    double level;   /* attribute with a setter and a clip filter */
    char mode;      /* attribute stored by the host, clipped to 0..2 */
    double pair[2]; /* two-value attribute stored by the host */
    /* Number of values pair holds, kept by the host for the two-value array attribute added in
       hostprobe_setup. */
    t_atom_long paircount;
    /* Made in probe_new with probe_tick as its callback and freed in probe_free. */
    t_clock *clock;
    double interval; /* > 0: the clock re-arms itself */
    long peeked;     /* returned by the direct call "peek" */
} t_probe;

/* Set by hostprobe_setup and allocated from by probe_new, so setup has to run before any instance
   is made. */
static t_class *probe_class;

/* Declared ahead so probe_new can hand it to clock_new. */
static void probe_tick(t_probe *x);

/* Each report goes out of the left outlet as a message whose selector is the word given; ac is
   narrowed to short for outlet_anything. */
static void probe_report(t_probe *x, const char *what, long ac, t_atom *av)
{
    outlet_anything(x->left, gensym(what), (short)ac, av);
}

/* Reports a selector and (up to 15 of) its atoms. */
static void probe_report_message(t_probe *x, const char *what, t_symbol *s, long ac, t_atom *av)
{
    t_atom out[16];
    /* One slot for the selector plus at most 15 atoms: 20 atoms arriving give a report of 16
       atoms, the last 5 dropped. */
    long n = ac < 15 ? ac : 15;
    atom_setsym(out, s);
    /* With no atoms the copy is skipped and only the selector goes out. */
    if (n > 0)
        memcpy(out + 1, av, (size_t)n * sizeof(t_atom));
    probe_report(x, what, n + 1, out);
}

/* ---------------- creation ---------------- */

static void *probe_new(t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    /* plain is the count attr_args_offset gives for the arguments before the attribute arguments;
       the first of them decides both refusal and the registered name. */
    long plain = attr_args_offset((short)ac, av);
    /* A first argument refuse ends creation before object_alloc, so nothing has to be undone and
       the host gets null. */
    if (plain > 0 && atom_getsym(av) == gensym("refuse")) {
        object_error(NULL, "refused to start");
        return NULL;
    }
    /* object_alloc can give null (an allocation walk makes it fail); then nothing else has been
       made and null goes back. */
    t_probe *x = (t_probe *)object_alloc(probe_class);
    if (!x)
        return NULL;
    x->right = outlet_new(x, NULL);
    x->left = outlet_new(x, NULL);
    x->name = gensym("");
    x->clock = clock_new(x, (method)probe_tick);
    /* Only a symbol first argument becomes a name, used as both namespace and name; a null from
       object_register only warns and creation goes on. */
    if (plain > 0 && atom_gettype(av) == A_SYM) {
        x->name = atom_getsym(av);
        if (!object_register(x->name, x->name, x))
            object_warn((t_object *)x, "the name %s is taken", x->name->s_name);
    }
    /* Attribute arguments come after the outlets exist, so probe_level_set can already report
       through the left outlet. */
    attr_args_process(x, (short)ac, av);
    object_post((t_object *)x, "created");
    return x;
}

static void probe_free(t_probe *x)
{
    /* Posts freed while x is whole, frees the clock made in probe_new, then unregisters x whether
       or not it was given a name. */
    object_post((t_object *)x, "freed");
    object_free(x->clock);
    object_unregister(x);
}

/* ---------------- messages ---------------- */

static void probe_typed(t_probe *x, t_atom_long l, double f, t_symbol *s, t_atom_long dl, double df, t_symbol *ds)
{
    /* The six arguments are reported in declaration order; the last three are A_DEFLONG,
       A_DEFFLOAT and A_DEFSYM, so a message with only three values shows the defaults the host
       filled in. */
    t_atom out[6];
    atom_setlong(out, l);
    atom_setfloat(out + 1, f);
    atom_setsym(out + 2, s);
    atom_setlong(out + 3, dl);
    atom_setfloat(out + 4, df);
    atom_setsym(out + 5, ds);
    probe_report(x, "typed", 6, out);
}

static void probe_int(t_probe *x, t_atom_long n)
{
    t_atom a;
    atom_setlong(&a, n);
    probe_report(x, "int", 1, &a);
}

static void probe_list(t_probe *x, t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    /* A list leaves as a list, not as a report, so its atoms reach the listener with no selector
       word added. */
    outlet_list(x->left, NULL, (short)ac, av);
}

static void probe_anything(t_probe *x, t_symbol *s, long ac, t_atom *av)
{
    probe_report_message(x, "anything", s, ac, av);
}

static void probe_bang(t_probe *x)
{
    /* Bangs are the only thing the right outlet sends. */
    outlet_bang(x->right);
}

static void probe_say(t_probe *x, t_symbol *s, long ac, t_atom *av)
{
    /* All four say selectors arrive here and are told apart by s; only the first atom is read, as
       a symbol, and with none the text is empty; plain say falls to object_post. */
    const char *text = ac > 0 ? atom_getsym(av)->s_name : "";
    if (s == gensym("say_post"))
        post("%s", text);
    else if (s == gensym("say_error"))
        object_error((t_object *)x, "%s", text);
    else if (s == gensym("say_warn"))
        object_warn((t_object *)x, "%s", text);
    else
        object_post((t_object *)x, "%s", text);
}

static void probe_show(t_probe *x)
{
    /* Reports level, mode as a number and both pair values, whatever paircount holds. */
    t_atom out[4];
    atom_setfloat(out, x->level);
    atom_setlong(out + 1, x->mode);
    atom_setfloat(out + 2, x->pair[0]);
    atom_setfloat(out + 3, x->pair[1]);
    probe_report(x, "show", 4, out);
}

/* ---------------- registry ---------------- */

static void probe_subscribe(t_probe *x, t_symbol *name)
{
    /* The name serves as both namespace and name, with no class given; the report is 1 when
       object_subscribe gave back an object and 0 when it gave null. */
    t_object *found = (t_object *)object_subscribe(name, name, NULL, x);
    t_atom a;
    atom_setlong(&a, found != NULL);
    probe_report(x, "subscribed", 1, &a);
}

static void probe_unsubscribe(t_probe *x, t_symbol *name)
{
    object_unsubscribe(name, name, NULL, x);
}

static void probe_tell(t_probe *x, t_symbol *message)
{
    /* x passes itself as the data, so probe_notify on a subscriber reports data equal to sender as
       1. */
    object_notify(x, message, x);
}

static t_err probe_notify(t_probe *x, t_symbol *s, t_symbol *message, void *sender, void *data)
{
    /* Reached only by a direct host call (A_CANT); reports the name, the message, the sender's
       class name and whether data was the sender, and always answers 0. */
    t_atom out[4];
    atom_setsym(out, s);
    atom_setsym(out + 1, message);
    atom_setsym(out + 2, object_classname(sender));
    atom_setlong(out + 3, data == sender);
    probe_report(x, "notified", 4, out);
    return 0;
}

static void probe_names(t_probe *x, t_symbol *name_space)
{
    long count = 0;
    t_symbol **names = NULL;
    /* The array of names comes back to the caller, which frees it here at once; only the count is
       reported. */
    object_register_getnames(name_space, &count, &names);
    sysmem_freeptr(names);
    t_atom a;
    atom_setlong(&a, count);
    probe_report(x, "names", 1, &a);
}

/* A direct call: hands back a pointer-sized value. */
static void *probe_peek(t_probe *x, long add)
{
    /* peeked adds up across calls: from 0, add 3 then add 4 hands back 3, then 7, as a
       pointer-sized integer. */
    x->peeked += add;
    return (void *)x->peeked;
}

/* ---------------- time ---------------- */

static void probe_tick(t_probe *x)
{
    /* Reports the host timer's time; with interval above 0 the clock is set again, so ticks repeat
       every interval ms until stop. */
    t_atom a;
    atom_setfloat(&a, systimer_gettime());
    probe_report(x, "tick", 1, &a);
    if (x->interval > 0)
        clock_fdelay(x->clock, x->interval);
}

static void probe_delay(t_probe *x, double ms, double interval)
{
    /* ms is the wait for the first tick and interval the repeat; an interval of 0 gives a single
       tick. */
    x->interval = interval;
    clock_fdelay(x->clock, ms);
}

static void probe_stop(t_probe *x)
{
    /* Clearing interval as well as unsetting the clock keeps a tick that is already running from
       arming the clock again. */
    x->interval = 0;
    clock_unset(x->clock);
}

static void probe_deferred(t_probe *x, t_symbol *s, short ac, t_atom *av)
{
    /* The count arrives as a short, the form defer hands back, and the report is built as for
       anything. */
    probe_report_message(x, "deferred", s, ac, av);
}

static void probe_defer(t_probe *x, t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    /* The first atom, taken as a symbol, becomes the selector of the deferred call and the rest
       its atoms: defer x y 1 reports deferred x y 1 when the host runs it; with no atoms the
       selector is the empty symbol and the count 0. */
    defer(x, (method)probe_deferred, ac > 0 ? atom_getsym(av) : gensym(""), (short)(ac > 1 ? ac - 1 : 0), av + 1);
}

/* ---------------- files ---------------- */

static void probe_result(t_probe *x, const char *what, t_symbol *name, long ok)
{
    /* A file result is its word, the name and 1 or 0 for success. */
    t_atom out[2];
    atom_setsym(out, name);
    atom_setlong(out + 1, ok);
    probe_report(x, what, 2, out);
}

static void probe_read(t_probe *x, t_symbol *s)
{
    char name[HOST_PATH_CHARS];
    short path = 0;
    /* The dialog and the lookup both look only for the JSON type; type receives the type that was
       found. */
    t_fourcc type = 0, types[1] = {FOURCC('J', 'S', 'O', 'N')};
    t_filehandle fh = NULL;
    strncpy_zero(name, s->s_name, sizeof name);
    /* An empty name opens the open dialog, and a cancel returns with no report at all; a name that
       cannot be located reports 0 under the name as it was given. */
    if (!*name) {
        if (open_dialog(name, &path, &type, types, 1) != 0)
            return;
    } else if (locatefile_extended(name, &path, &type, types, 1) != 0) {
        probe_result(x, "read", s, 0);
        return;
    }
    if (path_opensysfile(name, path, &fh, READ_PERM) != 0) {
        /* This failure is reported under name as the dialog or lookup left it, which can differ
           from s. */
        probe_result(x, "read", gensym(name), 0);
        return;
    }
    char text[256];
    /* At most 255 bytes are read, leaving room for the terminator, and count comes back as the
       number read: a 1000-byte file reports size 1000 and its first 255 bytes as the text. */
    t_ptr_size size = 0, count = sizeof text - 1;
    sysfile_geteof(fh, &size);
    sysfile_setpos(fh, SYSFILE_FROMSTART, 0);
    sysfile_read(fh, &count, text);
    sysfile_close(fh);
    text[count] = 0;
    t_atom out[4];
    atom_setsym(out, gensym(name));
    atom_setlong(out + 1, (t_atom_long)size);
    atom_setsym(out + 2, gensym(text));
    /* 1 when the located type was the JSON type. */
    atom_setlong(out + 3, type == FOURCC('J', 'S', 'O', 'N'));
    probe_report(x, "read", 4, out);
}

static void probe_write(t_probe *x, t_symbol *s, t_symbol *text)
{
    char name[HOST_PATH_CHARS], full[HOST_PATH_CHARS];
    short path = 0;
    t_fourcc type = 0, types[1] = {FOURCC('J', 'S', 'O', 'N')};
    strncpy_zero(name, s->s_name, sizeof name);
    /* An empty name opens the save dialog offering untitled.json, and a cancel returns with no
       report; a name given keeps path 0 and is turned into a full path against it. */
    if (!*name) {
        strncpy_zero(name, "untitled.json", sizeof name);
        if (saveasdialog_extended(name, &path, &type, types, 1) != 0)
            return;
    }
    FILE *f = NULL;
    /* Written through the C library, not the host's file calls; the report's 1 says the file could
       be opened, not that all the text went in. */
    if (path_toabsolutesystempath(path, name, full) == 0)
        f = fopen(full, "w");
    if (f) {
        fputs(text->s_name, f);
        fclose(f);
    }
    probe_result(x, "write", gensym(name), f != NULL);
}

/* ---------------- attributes ---------------- */

static t_err probe_level_set(t_probe *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    t_atom out[8];
    /* Reports the full count, then up to 7 atoms: 9 atoms give a report of 8, starting with 9. */
    long n = ac < 7 ? ac : 7;
    atom_setlong(out, ac);
    if (n > 0)
        memcpy(out + 1, av, (size_t)n * sizeof(t_atom));
    probe_report(x, "level_set", n + 1, out);
    /* Only the first atom is stored; with none, level keeps its value and 0 is still returned. */
    if (ac > 0)
        x->level = atom_getfloat(av);
    return 0;
}

static void probe_assist(t_probe *x, void *box, long kind, long index, char *text)
{
    (void)x;
    (void)box;
    /* Writes at most 256 bytes into text; the inlet has one text, outlet index 0 the what-arrived
       text and every other index the bang text. */
    if (kind == ASSIST_INLET)
        snprintf(text, 256, "(message) probe messages");
    else
        snprintf(text, 256, index == 0 ? "(anything) what arrived" : "(bang) bangs");
}

void hostprobe_setup(void)
{
    /* A_GIMME hands probe_new every argument, attribute arguments included, so it sorts out the
       plain ones itself. */
    t_class *c = class_new("hostprobe", (method)probe_new, (method)probe_free, sizeof(t_probe), 0, A_GIMME, 0);
    class_addmethod(c, (method)probe_typed, "typed", A_LONG, A_FLOAT, A_SYM, A_DEFLONG, A_DEFFLOAT, A_DEFSYM, 0);
    class_addmethod(c, (method)probe_int, "int", A_LONG, 0);
    class_addmethod(c, (method)probe_list, "list", A_GIMME, 0);
    class_addmethod(c, (method)probe_anything, "anything", A_GIMME, 0);
    class_addmethod(c, (method)probe_bang, "bang", 0);
    class_addmethod(c, (method)probe_say, "say", A_GIMME, 0);
    /* One handler serves all four say selectors, telling them apart by the selector it receives. */
    class_addmethod(c, (method)probe_say, "say_post", A_GIMME, 0);
    class_addmethod(c, (method)probe_say, "say_error", A_GIMME, 0);
    class_addmethod(c, (method)probe_say, "say_warn", A_GIMME, 0);
    class_addmethod(c, (method)probe_show, "show", 0);
    class_addmethod(c, (method)probe_subscribe, "subscribe", A_SYM, 0);
    class_addmethod(c, (method)probe_unsubscribe, "unsubscribe", A_SYM, 0);
    class_addmethod(c, (method)probe_tell, "tell", A_SYM, 0);
    class_addmethod(c, (method)probe_names, "names", A_SYM, 0);
    /* notify, peek and assist are A_CANT: the host calls them directly with their own signatures
       rather than as messages. */
    class_addmethod(c, (method)probe_notify, "notify", A_CANT, 0);
    class_addmethod(c, (method)probe_peek, "peek", A_CANT, 0);
    class_addmethod(c, (method)probe_delay, "delay", A_FLOAT, A_DEFFLOAT, 0);
    class_addmethod(c, (method)probe_stop, "stop", 0);
    class_addmethod(c, (method)probe_defer, "defer", A_GIMME, 0);
    class_addmethod(c, (method)probe_read, "read", A_DEFSYM, 0);
    class_addmethod(c, (method)probe_write, "write", A_DEFSYM, A_DEFSYM, 0);
    class_addmethod(c, (method)probe_assist, "assist", A_CANT, 0);
    class_addmethod(c, (method)stdinletinfo, "inletinfo", A_CANT, 0);

    /* level is stored at its offset in t_probe; after it is added it is looked up again by name to
       take probe_level_set as its setter and a clip to 0 and 1. */
    t_object *attr = attr_offset_new("level", gensym("float64"), 0, NULL, NULL, calcoffset(t_probe, level));
    class_addattr(c, attr);
    object_method_imp(class_attr_get(c, gensym("level")), gensym("setmethod"), gensym("set"), (void *)probe_level_set);
    attr_addfilter_clip(class_attr_get(c, gensym("level")), 0, 1, 1, 1);
    /* mode is a char clipped to 0..2 and shown as an enum whose three words stand for 0, 1 and 2. */
    class_addattr(c, attr_offset_new("mode", gensym("char"), 0, NULL, NULL, calcoffset(t_probe, mode)));
    attr_addfilter_clip(class_attr_get(c, gensym("mode")), 0, 2, 1, 1);
    class_attr_addattr_parse(c, "mode", "style", gensym("symbol"), 0, "enumindex");
    class_attr_addattr_parse(c, "mode", "enumvals", gensym("symbol"), 0, "low middle high");
    /* pair holds up to 2 doubles, its count kept in paircount. */
    class_addattr(c, attr_offset_array_new("pair", gensym("float64"), 2, 0, NULL, NULL, calcoffset(t_probe, paircount),
                                           calcoffset(t_probe, pair)));
    /* The class is registered once complete and kept in probe_class for probe_new. */
    class_register(CLASS_BOX, c);
    probe_class = c;
}
