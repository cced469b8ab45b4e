/* The JSON trajectory file: the trajectory as set to a cJSON tree, and a
 * parsed tree back to a set_trajectory list.
 *
 * The file is one object whose "trajectory" array holds a point object
 * {"x", "y", "duration"} per point. A point's "duration" belongs to the
 * segment that starts at it, while a TrajectoryPoint's belongs to the one
 * that ends at it: entry i carries the duration of point i + 1, and the last
 * entry 0. Member names are matched without regard to ASCII case. */
#include <cmath>
#include <cstdint>

#include "cJSON.h"
#include "zmap.h"

namespace {

double zmap_json_number(const cJSON *object, const char *name)
{
    const cJSON *item = cJSON_GetObjectItem(object, name);
    return cJSON_IsNumber(item) ? item->valuedouble : 0;
}

/* Whole milliseconds, truncated toward zero and held to the 64-bit range,
 * so that every duration the panner writes reads back as it was. */
t_atom_long zmap_json_milliseconds(const cJSON *object)
{
    double v = std::trunc(zmap_json_number(object, "duration"));
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775807.0)
        return INT64_MIN;
    return (t_atom_long)v;
}

} // namespace

void zmap_trajectory_traj_to_json(t_zmap *x)
{
    const _orbel *e = &x->engine;
    cJSON_Delete(x->trajJson);
    x->trajJson = NULL;
    cJSON *root = cJSON_CreateObject();
    cJSON *points = cJSON_CreateArray();
    if (!root || !points) {
        cJSON_Delete(root);
        cJSON_Delete(points);
        return;
    }
    for (int64_t i = 0; i < e->trajSize; i++) {
        cJSON *point = cJSON_CreateObject();
        cJSON_AddNumberToObject(point, "x", e->rawTraj[i].x);
        cJSON_AddNumberToObject(point, "y", e->rawTraj[i].y);
        cJSON_AddNumberToObject(point, "duration", i + 1 < e->trajSize ? (double)e->rawTraj[i + 1].duration : 0.0);
        cJSON_AddItemToArray(points, point);
    }
    cJSON_AddItemToObject(root, "trajectory", points);
    x->trajJson = root;
}

bool zmap_trajectory_json_to_traj(t_zmap *x)
{
    const cJSON *points = cJSON_IsObject(x->trajJson) ? cJSON_GetObjectItem(x->trajJson, "trajectory") : NULL;
    if (!cJSON_IsArray(points))
        return false;
    long count = 0;
    const cJSON *point;
    cJSON_ArrayForEach(point, points)
    {
        if (cJSON_IsObject(point))
            count++;
    }
    if (count == 0)
        return false;

    /* x0 y0, then for every later point the milliseconds of the segment
     * that ends at it, taken from the point object before it, and its x y. */
    long n = 3 * count - 1;
    t_atom *list = static_cast<t_atom *>(sysmem_newptr((t_ptr_size)n * sizeof(t_atom)));
    if (!list)
        return false;
    t_atom *at = list;
    const cJSON *previous = NULL;
    cJSON_ArrayForEach(point, points)
    {
        if (!cJSON_IsObject(point))
            continue;
        if (previous)
            atom_setlong(at++, zmap_json_milliseconds(previous));
        atom_setfloat(at++, zmap_json_number(point, "x"));
        atom_setfloat(at++, zmap_json_number(point, "y"));
        previous = point;
    }
    zmap_trajectory_set(x, NULL, n, list);
    sysmem_freeptr(list);
    return true;
}
