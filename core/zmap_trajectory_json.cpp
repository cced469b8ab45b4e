/* The JSON trajectory file: the trajectory as set to a cJSON tree, and a
 * parsed tree back to the points of set_trajectory.
 *
 * The file is one object whose "trajectory" array holds a point object
 * {"x", "y", "duration"} per point. A point's "duration" belongs to the
 * segment that starts at it, while a TrajectoryPoint's belongs to the one
 * that ends at it: entry i carries the duration of point i + 1, and the last
 * entry 0. Member names are matched without regard to ASCII case. */
#include <cmath>
#include <cstdint>

#include "cJSON.h"
#include "orbel_number.h"
#include "zmap.h"

namespace {

double zmap_json_number(const cJSON *object, const char *name)
{
    const cJSON *item = cJSON_GetObjectItem(object, name);
    return cJSON_IsNumber(item) ? item->valuedouble : 0;
}

/* Whole milliseconds, truncated toward zero and held to the 64-bit range,
 * so that every duration the panner writes reads back as it was. */
int64_t zmap_json_milliseconds(const cJSON *object)
{
    double v = std::trunc(zmap_json_number(object, "duration"));
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775807.0)
        return INT64_MIN;
    return (int64_t)v;
}

} // namespace

void zmap_trajectory_traj_to_json(t_zmap *x)
{
    const _orbel *e = &x->engine;
    cJSON_Delete(x->trajJson);
    x->trajJson = NULL;
    cJSON *root = cJSON_CreateObject();
    cJSON *points = cJSON_CreateArray();
    bool ok = zmap_json_add(root, "trajectory", points);
    for (int64_t i = 0; ok && i < e->trajSize; i++) {
        cJSON *point = cJSON_CreateObject();
        double duration = i + 1 < e->trajSize ? (double)e->rawTraj[i + 1].duration : 0.0;
        ok = zmap_json_append(points, point) && zmap_json_add(point, "x", orbel_createNumber(e->rawTraj[i].x)) &&
             zmap_json_add(point, "y", orbel_createNumber(e->rawTraj[i].y)) &&
             zmap_json_add(point, "duration", orbel_createNumber(duration));
    }
    if (!ok) {
        cJSON_Delete(root);
        return;
    }
    x->trajJson = root;
}

bool zmap_trajectory_json_to_traj(t_zmap *x)
{
    const cJSON *points = cJSON_IsObject(x->trajJson) ? cJSON_GetObjectItem(x->trajJson, "trajectory") : NULL;
    if (!cJSON_IsArray(points))
        return false;
    int64_t count = 0;
    const cJSON *point;
    cJSON_ArrayForEach(point, points)
    {
        if (cJSON_IsObject(point))
            count++;
    }
    if (count == 0)
        return false;

    /* Every later point takes the milliseconds of the segment that ends at
     * it from the point object before it. The points are made straight from
     * the tree, which goes before their transformed copy is made: a file of
     * many small points never has its tree and both copies in memory. */
    TrajectoryPoint *raw = zmap_trajectory_new(x, count);
    if (!raw)
        return false;
    TrajectoryPoint *p = raw;
    const cJSON *previous = NULL;
    cJSON_ArrayForEach(point, points)
    {
        if (!cJSON_IsObject(point))
            continue;
        if (previous)
            p->duration = zmap_json_milliseconds(previous);
        p->x = zmap_json_number(point, "x");
        p->y = zmap_json_number(point, "y");
        previous = point;
        p++;
    }
    cJSON_Delete(x->trajJson);
    x->trajJson = NULL;
    return zmap_trajectory_adopt(x, raw, count);
}
