/* ORBEL.sorvan: the host object. "read_project" finds a project file and
 * lists its maps and trajectories on the right outlet; "map" and
 * "trajectory" load one item into a fresh watcher and build its JSON;
 * "write_map" and "write_trajectory" write that JSON to a file. Every step
 * is reported on the left outlet.
 *
 * Every message runs on the main thread (deferred), so no handler replaces
 * a watcher or a tree while another one uses it. Names and paths that do
 * not fit the host's buffers are refused, never cut short to another file.
 * Writes are the panners' own (orbel_writeJsonFile): they print their text
 * first and hand it to orbel_writeFile, which keeps the target's links,
 * mode and owner; no text leaves the file untouched. */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

#include "cJSON.h"
#include "host/host.h"
#include "orbel_jsonfile.h"
#include "orbel_sorvan.h"
#include "sorvan_utils.h"

typedef struct _zmap {
    t_object ob;
    void *reportOutlet; /* left */
    void *listOutlet;   /* right */
    t_symbol *projectPath; /* absolute; NULL until a project was located */
    int32_t mapNumber;
    hekt::ZoneMapWatcher *mapWatcher;
    cJSON *mapJson;
    int32_t trajectoryNumber;
    hekt::TrajectoryWatcher *trajectoryWatcher;
    cJSON *trajectoryJson;
} t_zmap;

static t_class *zmap_sorvan_class;

static t_symbol *_s_append, *_s_clear, *_s_empty, *_s_map, *_s_mapA, *_s_project, *_s_read, *_s_trajectory,
    *_s_write;

static void sorvan_symbols(void)
{
    _s_append = gensym("append");
    _s_clear = gensym("clear");
    _s_empty = gensym("");
    _s_map = gensym("map");
    _s_mapA = gensym("mapA");
    _s_project = gensym("project");
    _s_read = gensym("read");
    _s_trajectory = gensym("trajectory");
    _s_write = gensym("write");
}

enum { ZMAP_MAP = 0, ZMAP_TRAJECTORY = 1, ZMAP_PROJECT = 2 };

/* ---------------- reports ---------------- */

/* "project", "map" or "trajectory" read 0 or 1. */
static void zmap_read_report(t_zmap *x, long ok, int kind)
{
    t_atom out[2];
    atom_setsym(out, _s_read);
    atom_setlong(out + 1, ok ? 1 : 0);
    outlet_anything(x->reportOutlet, kind == ZMAP_MAP ? _s_map : kind == ZMAP_TRAJECTORY ? _s_trajectory : _s_project,
                    2, out);
}

/* An index above 2147483647 travels as itself, so that the number a
 * listing line carries, sent back with "map" or "trajectory", loads that
 * item. */
static_assert(sizeof(t_atom_long) > sizeof(uint32_t), "an index must fit an atom's integer");

/* "clear", then "append INDEX NAME" per item in ascending index order. */
static void zmap_send_listing(t_zmap *x, t_symbol *selector, const ProjectListing &listing)
{
    t_atom out[3];
    atom_setsym(out, _s_clear);
    outlet_anything(x->listOutlet, selector, 1, out);
    for (const auto &item : listing) {
        atom_setsym(out, _s_append);
        atom_setlong(out + 1, t_atom_long(item.first));
        atom_setsym(out + 2, gensym(item.second.c_str()));
        outlet_anything(x->listOutlet, selector, 3, out);
    }
}

/* ---------------- creation ---------------- */

static void *zmap_new(t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    (void)ac;
    (void)av;
    t_zmap *x = static_cast<t_zmap *>(object_alloc(zmap_sorvan_class));
    if (!x)
        return NULL;
    x->listOutlet = outlet_new(x, NULL);
    x->reportOutlet = outlet_new(x, NULL);
    x->mapWatcher = new (std::nothrow) hekt::ZoneMapWatcher(0, nullptr);
    if (!x->mapWatcher) {
        object_free(x);
        return NULL;
    }
    return x;
}

static void zmap_free(t_zmap *x)
{
    delete x->mapWatcher;
    delete x->trajectoryWatcher;
    cJSON_Delete(x->mapJson);
    cJSON_Delete(x->trajectoryJson);
}

static void zmap_assist(t_zmap *x, void *box, long kind, long index, char *text)
{
    (void)x;
    (void)box;
    if (index != 0)
        return;
    snprintf(text, 256, "%s", kind == ASSIST_INLET ? "(message) ORBEL.sorvan messages" : "(message) info outlet");
}

/* ---------------- project ---------------- */

/* Lists the located project: the read report, then both listings (also
 * after a failed read, then only their clear lines). */
static void zmap_init_project(t_zmap *x)
{
    ProjectListing maps, trajectories;
    const char *why = NULL;
    const bool ok = GetProjectFileInfo(maps, trajectories, x->projectPath->s_name, &why);
    if (!ok) {
        maps.clear();
        trajectories.clear();
    }
    if (why)
        object_error((t_object *)x, "read_project: %s", why);
    zmap_read_report(x, ok, ZMAP_PROJECT);
    zmap_send_listing(x, _s_map, maps);
    zmap_send_listing(x, _s_trajectory, trajectories);
}

/* A new, empty watcher of an item and its new, empty JSON tree. */
template <typename Watcher>
struct zmap_fresh {
    explicit zmap_fresh(int32_t number)
        : watcher(new (std::nothrow) Watcher(uint32_t(number), nullptr)), json(cJSON_CreateObject())
    {
    }
    ~zmap_fresh()
    {
        delete watcher;
        cJSON_Delete(json);
    }
    bool made() const { return watcher && json; }
    /* Puts them in place of the old ones, which go. */
    void replace(Watcher *&oldWatcher, cJSON *&oldJson)
    {
        std::swap(oldWatcher, watcher);
        std::swap(oldJson, json);
    }
    Watcher *watcher;
    cJSON *json;
};

/* The deferred read: the file named in the message (found along the search
 * path) or chosen in the open dialog; a cancelled dialog reports nothing. A
 * file that cannot be located leaves everything as it was. */
static void zmap_do_read_project(t_zmap *x, t_symbol *s, short argc, t_atom *argv)
{
    (void)argc;
    (void)argv;
    char name[HOST_PATH_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    if (s == _s_empty) {
        if (open_dialog(name, &path, &type, NULL, 0) != 0)
            return;
    } else if (!orbel_copyName(name, s) || locatefile_extended(name, &path, &type, &type, -1) != 0) {
        zmap_read_report(x, 0, ZMAP_PROJECT);
        return;
    }
    char full[HOST_PATH_CHARS];
    if (path_toabsolutesystempath(path, name, full) != 0) {
        zmap_read_report(x, 0, ZMAP_PROJECT);
        return;
    }
    /* Both items are replaced, or neither. */
    zmap_fresh<hekt::ZoneMapWatcher> map(x->mapNumber);
    zmap_fresh<hekt::TrajectoryWatcher> trajectory(x->trajectoryNumber);
    if (!map.made() || !trajectory.made()) {
        object_error((t_object *)x, "read_project: %s", SORVAN_OUT_OF_MEMORY);
        zmap_read_report(x, 0, ZMAP_PROJECT);
        return;
    }
    map.replace(x->mapWatcher, x->mapJson);
    trajectory.replace(x->trajectoryWatcher, x->trajectoryJson);
    x->projectPath = gensym(full);
    zmap_init_project(x);
}

static void zmap_read_project(t_zmap *x, t_symbol *s)
{
    defer(x, (method)zmap_do_read_project, s, 0, NULL);
}

/* ---------------- map and trajectory ---------------- */

/* Ends a load with its report. A JSON tree that a write could not print
 * whole (refused by a cap, or built without all its parts), or that is not
 * the item's (its load ran out of memory before it was made), is dropped,
 * so that a later write reports 0 and touches no file, and the refusal is
 * told on the console first. */
static void zmap_end_load(t_zmap *x, cJSON *&json, bool ok, const char *why, int kind, int32_t number)
{
    if (!why)
        cJSON_free(PrintJsonForPanners(json, &why));
    if (why) {
        object_error((t_object *)x, "%s %u: %s", kind == ZMAP_MAP ? "map" : "trajectory", unsigned(uint32_t(number)),
                     why);
        cJSON_Delete(json);
        json = NULL;
        ok = false;
    }
    zmap_read_report(x, ok, kind);
}

/* Loads the current map number into the current watcher, builds its JSON
 * (empty "nodes" and "sets" when the map is missing) and reports. */
static void zmap_map_init_project(t_zmap *x)
{
    const char *why = NULL;
    const bool ok = LoadMapProjectFile(*x->mapWatcher, x->projectPath->s_name, uint32_t(x->mapNumber), &why);
    if (!why)
        LoadInJsonFromWatcher(x->mapJson, *x->mapWatcher, &why);
    zmap_end_load(x, x->mapJson, ok, why, ZMAP_MAP, x->mapNumber);
}

/* As for the map, but a trajectory that is missing leaves an empty object. */
static void zmap_trajectory_init_project(t_zmap *x)
{
    const char *why = NULL;
    const bool ok = LoadTrajProjectFile(*x->trajectoryWatcher, x->projectPath->s_name,
                                        uint32_t(x->trajectoryNumber), &why);
    if (ok)
        LoadInJsonFromTrajectory(x->trajectoryJson, *x->trajectoryWatcher, &why);
    zmap_end_load(x, x->trajectoryJson, ok, why, ZMAP_TRAJECTORY, x->trajectoryNumber);
}

/* Puts a fresh watcher and JSON tree in place of an item's. Without the
 * memory for them the load is refused, and the earlier item's JSON goes
 * with it, so that nothing is written under the new number. */
template <typename Watcher>
static bool zmap_renew(t_zmap *x, Watcher *&watcher, cJSON *&json, int32_t number, int kind)
{
    zmap_fresh<Watcher> fresh(number);
    if (!fresh.made()) {
        zmap_end_load(x, json, false, SORVAN_OUT_OF_MEMORY, kind, number);
        return false;
    }
    fresh.replace(watcher, json);
    return true;
}

/* A map or trajectory number: -1 stands for 4294967295, as the number is
 * kept in 32 bits, but a value beyond 32 bits is clipped rather than
 * wrapped onto another item. */
static int32_t zmap_item_number(t_atom_long n)
{
    return int32_t(uint32_t(std::min<t_atom_long>(std::max<t_atom_long>(n, INT32_MIN), UINT32_MAX)));
}

/* The number travels as the deferred call's one atom. */
static void zmap_do_map(t_zmap *x, t_symbol *s, short argc, t_atom *argv)
{
    (void)s;
    (void)argc;
    x->mapNumber = zmap_item_number(atom_getlong(argv));
    if (x->projectPath && zmap_renew(x, x->mapWatcher, x->mapJson, x->mapNumber, ZMAP_MAP))
        zmap_map_init_project(x);
}

static void zmap_do_trajectory(t_zmap *x, t_symbol *s, short argc, t_atom *argv)
{
    (void)s;
    (void)argc;
    x->trajectoryNumber = zmap_item_number(atom_getlong(argv));
    if (x->projectPath && zmap_renew(x, x->trajectoryWatcher, x->trajectoryJson, x->trajectoryNumber, ZMAP_TRAJECTORY))
        zmap_trajectory_init_project(x);
}

static void zmap_map(t_zmap *x, long n)
{
    t_atom a;
    atom_setlong(&a, n);
    defer(x, (method)zmap_do_map, NULL, 1, &a);
}

static void zmap_trajectory(t_zmap *x, long n)
{
    t_atom a;
    atom_setlong(&a, n);
    defer(x, (method)zmap_do_trajectory, NULL, 1, &a);
}

/* ---------------- writing ---------------- */

/* Writes the tree, printed and ended by a line feed, to the file named in
 * the message or chosen in the save dialog, which offers `untitled`; the
 * report's selector is "mapA" or "trajectory". No tree (nothing loaded yet,
 * or a refused load) reports 0 and touches no file, and so does a text
 * larger than the panners read, with a console line. */
static void zmap_do_write(t_zmap *x, t_symbol *s, const cJSON *tree, const char *untitled, int kind)
{
    orbel_writeJsonFile((t_object *)x, x->reportOutlet, kind == ZMAP_MAP ? _s_mapA : _s_trajectory, s, tree,
                        untitled, PrintJsonForPanners, kind == ZMAP_MAP ? "write_map" : "write_trajectory");
}

static void zmap_do_write_map(t_zmap *x, t_symbol *s, short argc, t_atom *argv)
{
    (void)argc;
    (void)argv;
    zmap_do_write(x, s, x->mapJson, "untitled_map.json", ZMAP_MAP);
}

static void zmap_trajectory_do_write_traj(t_zmap *x, t_symbol *s, short argc, t_atom *argv)
{
    (void)argc;
    (void)argv;
    zmap_do_write(x, s, x->trajectoryJson, "untitled_trajectory.json", ZMAP_TRAJECTORY);
}

static void zmap_write_map(t_zmap *x, t_symbol *s)
{
    defer(x, (method)zmap_do_write_map, s, 0, NULL);
}

static void zmap_trajectory_write_traj(t_zmap *x, t_symbol *s)
{
    defer(x, (method)zmap_trajectory_do_write_traj, s, 0, NULL);
}

/* ---------------- class ---------------- */

void orbel_sorvan_setup(void)
{
    t_class *c = class_new("ORBEL.sorvan", (method)zmap_new, (method)zmap_free, sizeof(t_zmap), 0, A_GIMME, 0);
    sorvan_symbols();
    class_addmethod(c, (method)zmap_read_project, "read_project", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_map, "map", A_LONG, 0);
    class_addmethod(c, (method)zmap_trajectory, "trajectory", A_LONG, 0);
    class_addmethod(c, (method)zmap_write_map, "write_map", A_DEFSYM, 0);
    class_addmethod(c, (method)zmap_trajectory_write_traj, "write_trajectory", A_DEFSYM, 0);
    class_addmethod(c, (method)stdinletinfo, "inletinfo", A_CANT, 0);
    class_addmethod(c, (method)zmap_assist, "assist", A_CANT, 0);
    class_register(CLASS_BOX, c);
    zmap_sorvan_class = c;
    post("ORBEL.sorvan: imports panning maps and trajectories from platform project files");
    post("ORBEL.sorvan: read_project lists them; map N or trajectory N loads one");
    post("ORBEL.sorvan: write_map and write_trajectory save it as JSON for ORBEL and ORBEL~");
    post("ORBEL.sorvan: part of the ORBEL panning objects");
}
