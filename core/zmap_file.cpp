/* File messages and dumps, the same for both panners: maps A and B and the
 * trajectory read from and written to JSON files, and spelled out on the
 * info outlet as path-named messages.
 *
 * File work runs later, on the main thread. A read takes the whole file (up
 * to ZMAP_MAX_FILE_BYTES), so every file the panner writes reads back. A
 * write prints its text first and hands it to orbel_writeFile, which keeps
 * the target's links, mode and owner. A parsed tree is freed once it is
 * applied, so that a large file does not stay in memory beside what was
 * read from it; a tree built for writing stays until the next read or write
 * of its kind, so that every deferred write finds one.
 *
 * Out of memory, every step fails softly: a read reports 0 and changes
 * nothing, a write reports 0. */
#include <cstdio>
#include <new>

#include "cJSON.h"
#include "orbel_jsonfile.h"
#include "zmap.h"

namespace {

const int ZMAP_TRAJECTORY = 2; /* `which` of the trajectory; maps are 0 and 1 */

t_symbol *zmap_kind(int which)
{
    return which == 0 ? _s_mapA : which == 1 ? _s_mapB : _s_trajectory;
}

enum zmap_found { ZMAP_CANCELLED, ZMAP_NOT_FOUND, ZMAP_UNREADABLE, ZMAP_READ };

/* Finds the file, by its name along the search path or in the open dialog
 * when there is no name, and reads it whole into *text, ended by a NUL (the
 * caller frees it with sysmem_freeptr). An empty file, and one larger than
 * ZMAP_MAX_FILE_BYTES, is unreadable. */
zmap_found zmap_read_file(t_zmap *x, t_symbol *name, char **text)
{
    char filename[HOST_PATH_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    if (!name || !*name->s_name) {
        if (open_dialog(filename, &path, &type, orbel_jsonType, 1) != 0)
            return ZMAP_CANCELLED;
    } else {
        if (!orbel_copyName(filename, name) || locatefile_extended(filename, &path, &type, orbel_jsonType, 1) != 0)
            return ZMAP_NOT_FOUND;
    }
    if (path_opensysfile(filename, path, &x->fh, READ_PERM) != 0) {
        x->fh = NULL;
        return ZMAP_UNREADABLE;
    }
    t_ptr_size size = 0;
    char *buffer = NULL;
    bool ok = sysfile_setpos(x->fh, SYSFILE_FROMSTART, 0) == ERR_NONE && sysfile_geteof(x->fh, &size) == ERR_NONE &&
              size > 0 && size <= (t_ptr_size)ZMAP_MAX_FILE_BYTES;
    if (ok) {
        buffer = static_cast<char *>(sysmem_newptr(size + 1));
        ok = buffer != NULL;
    }
    if (ok) {
        t_ptr_size count = size;
        ok = sysfile_read(x->fh, &count, buffer) == ERR_NONE && count > 0;
        if (ok)
            buffer[count] = 0;
    }
    sysfile_close(x->fh);
    x->fh = NULL;
    if (!ok) {
        sysmem_freeptr(buffer);
        return ZMAP_UNREADABLE;
    }
    *text = buffer;
    return ZMAP_READ;
}

/* The file's text parsed into the tree slot, which keeps whatever the
 * parser gave (no tree for a text that is not JSON, or when memory ran out);
 * false when there is no text to parse, after the report the failure calls
 * for. */
bool zmap_read_tree(t_zmap *x, t_symbol *name, int which, cJSON **tree)
{
    char *text = NULL;
    switch (zmap_read_file(x, name, &text)) {
    case ZMAP_CANCELLED:
        return false;
    case ZMAP_NOT_FOUND:
        zmap_read_report(x, 0, false, which);
        return false;
    case ZMAP_UNREADABLE:
        zmap_read_report(x, 0, true, which);
        return false;
    case ZMAP_READ:
        break;
    }
    cJSON_Delete(*tree);
    *tree = cJSON_Parse(text);
    sysmem_freeptr(text);
    return true;
}

void zmap_free_tree(cJSON **tree)
{
    cJSON_Delete(*tree);
    *tree = NULL;
}

/* The map of a parsed tree, or NULL when the tree is not a map or memory
 * ran out. */
ZoneMap *zmap_new_map(const cJSON *tree)
{
    ZoneMap *fresh = zmap_json_is_map(tree) ? new (std::nothrow) ZoneMap : NULL;
    if (fresh && !zmap_json_to_zmap(fresh, tree)) {
        delete fresh;
        return NULL;
    }
    return fresh;
}

/* A file that is not a map changes nothing, and neither does a read that
 * runs out of memory: the old map stays until the new one is in place with
 * its outputs. */
void zmap_do_read_map(t_zmap *x, t_symbol *name, int which)
{
    if (!zmap_read_tree(x, name, which, &x->mapJson[which]))
        return;
    ZoneMap *fresh = zmap_new_map(x->mapJson[which]);
    zmap_free_tree(&x->mapJson[which]);
    if (!fresh) {
        zmap_read_report(x, 0, true, which);
        return;
    }
    ZoneMap *&slot = orbel_map(&x->engine, which);
    ZoneMap *old = slot;
    slot = fresh;
    if (!orbel_updateMap(&x->engine, which)) {
        slot = old;
        delete fresh;
        /* The old map needs memory again to send its gains; without it,
         * it sends none, and says so. Its gains are reported either way:
         * they may differ from the last report, as when the map sent none
         * before and now could be rebuilt whole. */
        if (!orbel_updateMap(&x->engine, which))
            object_error((t_object *)x, "Not enough memory: the map sends no gains until it changes again.");
        zmap_gains_report(x);
        zmap_read_report(x, 0, true, which);
        return;
    }
    delete old;
    zmap_gains_report(x);
    zmap_read_report(x, 1, true, which);
}

/* The deferred write; the file holds the printed tree and a line feed. */
void zmap_do_write(t_zmap *x, t_symbol *name, int which, const cJSON *tree, const char *untitled)
{
    orbel_writeJsonFile((t_object *)x, x->infoOutlet, zmap_kind(which), name, tree, untitled, NULL, NULL);
}

/* The tree is built as the message arrives, so the file holds the map as
 * it was then; no tree, when memory runs out, makes the write report 0. */
void zmap_write_map(t_zmap *x, t_symbol *name, int which, method work)
{
    zmap_free_tree(&x->mapJson[which]);
    cJSON *root = cJSON_CreateObject();
    if (root && !zmap_zmap_to_json(root, orbel_map(&x->engine, which)))
        zmap_free_tree(&root);
    x->mapJson[which] = root;
    defer(x, work, name, 0, NULL);
}

/* A dump's paths are many and each is sent once: none becomes a symbol. */
void zmap_dump_line(t_zmap *x, const char *path, short ac, t_atom *av)
{
    outlet_anything_transient(x->infoOutlet, path, ac, av);
}

void zmap_dump_map(t_zmap *x, int which)
{
    const ZoneMap *map = orbel_map(&x->engine, which);
    const char *m = zmap_kind(which)->s_name;
    char path[256];
    t_atom a[3];
    outlet_anything(x->infoOutlet, which ? _s_dump_mapB : _s_dump_mapA, 0, NULL);
    for (const auto &entry : map->nodes) {
        int id = entry.first;
        const ZoneNode &n = entry.second;
        snprintf(path, sizeof path, "/%s/nodes/%d/channel", m, id);
        atom_setlong(a, n.channel);
        zmap_dump_line(x, path, 1, a);
        snprintf(path, sizeof path, "/%s/nodes/%d/type", m, id);
        atom_setlong(a, n.type);
        zmap_dump_line(x, path, 1, a);
        snprintf(path, sizeof path, "/%s/nodes/%d/position", m, id);
        atom_setfloat(a, n.position[0]);
        atom_setfloat(a + 1, n.position[1]);
        zmap_dump_line(x, path, 2, a);
        snprintf(path, sizeof path, "/%s/nodes/%d/trim", m, id);
        atom_setfloat(a, n.trim);
        zmap_dump_line(x, path, 1, a);
    }
    for (const auto &set : map->sets) {
        short count = set.second.size() < 3 ? (short)set.second.size() : 3;
        for (short i = 0; i < count; i++)
            atom_setlong(a + i, set.second[(size_t)i]);
        snprintf(path, sizeof path, "/%s/sets/%d", m, (int)set.first);
        zmap_dump_line(x, path, count, a);
    }
    for (const auto &entry : map->nodes)
        for (const auto &link : entry.second.links) {
            snprintf(path, sizeof path, "/%s/nodes/%d/links/%d/targetnode", m, (int)entry.first, (int)link.first);
            atom_setlong(a, link.second.targetnode);
            zmap_dump_line(x, path, 1, a);
            snprintf(path, sizeof path, "/%s/nodes/%d/links/%d/weight", m, (int)entry.first, (int)link.first);
            atom_setfloat(a, link.second.weight);
            zmap_dump_line(x, path, 1, a);
        }
    outlet_anything(x->infoOutlet, _s_done, 0, NULL);
}

} // namespace

/* ---------------- files ---------------- */

void zmap_read_report(t_zmap *x, long success, bool notify, int which)
{
    if (notify) {
        if (which == ZMAP_TRAJECTORY)
            zmap_trajectory_notify(x);
        else
            object_notify(x, zmap_kind(which), orbel_map(&x->engine, which));
    }
    t_atom out[2];
    atom_setsym(out, _s_read);
    atom_setlong(out + 1, success);
    outlet_anything(x->infoOutlet, zmap_kind(which), 2, out);
}

void zmap_read_mapA(t_zmap *x, t_symbol *name)
{
    defer(x, (method)zmap_do_read_mapA, name, 0, NULL);
}

void zmap_read_mapB(t_zmap *x, t_symbol *name)
{
    defer(x, (method)zmap_do_read_mapB, name, 0, NULL);
}

void zmap_trajectory_read_traj(t_zmap *x, t_symbol *name)
{
    defer(x, (method)zmap_trajectory_do_read_traj, name, 0, NULL);
}

void zmap_do_read_mapA(t_zmap *x, t_symbol *name, short ac, t_atom *av)
{
    (void)ac;
    (void)av;
    zmap_do_read_map(x, name, 0);
}

void zmap_do_read_mapB(t_zmap *x, t_symbol *name, short ac, t_atom *av)
{
    (void)ac;
    (void)av;
    zmap_do_read_map(x, name, 1);
}

/* A file without a trajectory in it changes neither the trajectory nor the
 * playback. */
void zmap_trajectory_do_read_traj(t_zmap *x, t_symbol *name, short ac, t_atom *av)
{
    (void)ac;
    (void)av;
    if (!zmap_read_tree(x, name, ZMAP_TRAJECTORY, &x->trajJson))
        return;
    bool read = zmap_trajectory_json_to_traj(x);
    zmap_free_tree(&x->trajJson);
    zmap_read_report(x, read ? 1 : 0, true, ZMAP_TRAJECTORY);
}

void zmap_write_mapA(t_zmap *x, t_symbol *name)
{
    zmap_write_map(x, name, 0, (method)zmap_do_write_mapA);
}

void zmap_write_mapB(t_zmap *x, t_symbol *name)
{
    zmap_write_map(x, name, 1, (method)zmap_do_write_mapB);
}

void zmap_trajectory_write_traj(t_zmap *x, t_symbol *name)
{
    zmap_trajectory_traj_to_json(x);
    defer(x, (method)zmap_trajectory_do_write_traj, name, 0, NULL);
}

void zmap_do_write_mapA(t_zmap *x, t_symbol *name, short ac, t_atom *av)
{
    (void)ac;
    (void)av;
    zmap_do_write(x, name, 0, x->mapJson[0], "untitled_map.json");
}

void zmap_do_write_mapB(t_zmap *x, t_symbol *name, short ac, t_atom *av)
{
    (void)ac;
    (void)av;
    zmap_do_write(x, name, 1, x->mapJson[1], "untitled_map.json");
}

void zmap_trajectory_do_write_traj(t_zmap *x, t_symbol *name, short ac, t_atom *av)
{
    (void)ac;
    (void)av;
    zmap_do_write(x, name, ZMAP_TRAJECTORY, x->trajJson, "untitled_trajectory.json");
}

/* ---------------- dumps ---------------- */

void zmap_dump_mapA(t_zmap *x)
{
    zmap_dump_map(x, 0);
}

void zmap_dump_mapB(t_zmap *x)
{
    zmap_dump_map(x, 1);
}

void zmap_trajectory_dump(t_zmap *x)
{
    const _orbel *e = &x->engine;
    char path[100];
    t_atom a;
    outlet_anything(x->infoOutlet, _s_dump_trajectory, 0, NULL);
    for (int64_t i = 0; i < e->trajSize; i++) {
        const TrajectoryPoint &p = e->rawTraj[i];
        snprintf(path, sizeof path, "/trajectory/%lld/x", (long long)i);
        atom_setfloat(&a, p.x);
        zmap_dump_line(x, path, 1, &a);
        snprintf(path, sizeof path, "/trajectory/%lld/y", (long long)i);
        atom_setfloat(&a, p.y);
        zmap_dump_line(x, path, 1, &a);
        snprintf(path, sizeof path, "/trajectory/%lld/duration", (long long)i);
        atom_setfloat(&a, i + 1 < e->trajSize ? (double)e->rawTraj[i + 1].duration : 0.0);
        zmap_dump_line(x, path, 1, &a);
    }
    outlet_anything(x->infoOutlet, _s_done, 0, NULL);
}
