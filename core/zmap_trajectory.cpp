/* The trajectory player, the same for both panners: a polyline of points
 * with a duration per segment, walked by the panner's clock in equal steps
 * of `grain` ms. Each step moves the panning point through zmap_coords, so
 * playback sends gains exactly as incoming points do and a recording hears
 * it like any other point.
 *
 * Step numbering: point 0 is step 0 and point i is step `endStep` of point
 * i; step s lies on segment i (from point i-1 to point i) when
 * endStep[i-1] <= s < endStep[i], and on the last segment also at its end.
 * Every segment has at least one step and no step count overflows: counts
 * that would pass the 64-bit range stop at its top. */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zmap.h"

namespace {

const double ZMAP_PI = 3.141592653589793;

/* The highest `endStep`, so that `totalSteps` (one more) still fits. */
const int64_t ZMAP_LAST_STEP = INT64_MAX - 1;

bool zmap_forward(const _orbel *e)
{
    return e->rate >= 0;
}

/* a + b for counts of 0 or more, stopping at limit. */
int64_t zmap_add_steps(int64_t a, int64_t b, int64_t limit)
{
    return a > limit - b ? limit : a + b;
}

/* Steps of a segment of `duration` ms (never negative): (100 / |rate|) x
 * duration / grain, truncated toward zero, at least 1. */
int64_t zmap_segment_steps(const _orbel *e, int64_t duration)
{
    double v = 100 / std::fabs(e->rate) * (double)duration / (double)e->grain;
    if (!(v >= 1)) /* below one step, or no number at all (0 ms at an extreme rate) */
        return 1;
    if (v >= (double)ZMAP_LAST_STEP)
        return ZMAP_LAST_STEP;
    return (int64_t)v;
}

/* Step counts, end steps and per-step increments of the points as set. */
void zmap_trajectory_steps(_orbel *e)
{
    TrajectoryPoint *p = e->rawTraj;
    for (int64_t i = 1; i < e->trajSize; i++) {
        p[i].steps = zmap_segment_steps(e, p[i].duration);
        p[i].endStep = zmap_add_steps(p[i - 1].endStep, p[i].steps, ZMAP_LAST_STEP);
        p[i].dx = (p[i].x - p[i - 1].x) / (double)p[i].steps;
        p[i].dy = (p[i].y - p[i - 1].y) / (double)p[i].steps;
    }
}

/* The step nearest to v, a position in steps, within the trajectory. */
int64_t zmap_round_step(const _orbel *e, double v)
{
    int64_t last = e->totalSteps - 1;
    if (!(v > 0))
        return 0;
    if (v >= (double)last)
        return last;
    return std::llround(v);
}

double zmap_percent(const _orbel *e, int64_t step)
{
    return (double)step / (double)(e->totalSteps - 1) * 100;
}

bool zmap_on_segment(const _orbel *e, int64_t i, int64_t step)
{
    const TrajectoryPoint *p = e->traj;
    return p[i - 1].endStep <= step && (step < p[i].endStep || (i == e->trajSize - 1 && step <= p[i].endStep));
}

/* The segment of `step`, searched from `segment` in the direction of play;
 * 0 when none holds it. */
int64_t zmap_find_segment(const _orbel *e)
{
    if (zmap_forward(e)) {
        for (int64_t i = std::max<int64_t>(e->segment, 1); i < e->trajSize; i++)
            if (zmap_on_segment(e, i, e->step))
                return i;
    } else {
        for (int64_t i = std::min(e->segment, e->trajSize - 1); i >= 1; i--)
            if (zmap_on_segment(e, i, e->step))
                return i;
    }
    return 0;
}

/* Moves the point to `step` on segment i and reports it on the info outlet. */
void zmap_play_step(t_zmap *x, int64_t i, int64_t step)
{
    const TrajectoryPoint *p = x->engine.traj;
    double k = (double)(step - p[i - 1].endStep);
    zmap_coords(x, p[i - 1].x + k * p[i].dx, p[i - 1].y + k * p[i].dy);
    zmap_report_coords(x);
}

void zmap_report_position(t_zmap *x)
{
    t_atom out[3];
    atom_setsym(out, _s_trajectory);
    atom_setsym(out + 1, _s_position);
    atom_setfloat(out + 2, x->engine.trajPosition);
    outlet_list(x->infoOutlet, NULL, 3, out);
}

/* Back to the start of play: the first point forward, the last backward. */
void zmap_rewind(_orbel *e)
{
    if (zmap_forward(e)) {
        e->step = 0;
        e->segment = 1;
        e->trajPosition = 0;
    } else {
        e->step = e->totalSteps - 1;
        e->segment = e->trajSize - 1;
        e->trajPosition = 100;
    }
}

/* After the step was moved by hand: the search starts over and the passes
 * played count the part of this pass already behind. */
void zmap_settle(_orbel *e)
{
    if (zmap_forward(e)) {
        e->segment = 1;
        e->played = std::floor(e->played) + e->trajPosition / 100;
    } else {
        e->segment = e->trajSize - 1;
        e->played = std::floor(e->played) + 1 - e->trajPosition / 100;
    }
}

/* After a change of rate or grain: new step counts, and the step nearest to
 * the same percentage of the way. */
void zmap_reposition(t_zmap *x)
{
    _orbel *e = &x->engine;
    zmap_trajectory_steps(e);
    zmap_trajectory_transform(x);
    if (e->totalSteps >= 2) {
        e->step = zmap_round_step(e, e->trajPosition / 100 * (double)(e->totalSteps - 1));
        e->trajPosition = zmap_percent(e, e->step);
    } else {
        e->step = 0;
        e->trajPosition = 0;
    }
    zmap_settle(e);
    zmap_report_position(x);
}

/* Atom i of a list, or 0 past its end. */
double zmap_list_float(long ac, const t_atom *av, int64_t i)
{
    return i < ac ? atom_getfloat(av + i) : 0;
}

t_atom_long zmap_list_long(long ac, const t_atom *av, int64_t i)
{
    return i < ac ? atom_getlong(av + i) : 0;
}

/* After scale, rotation or offset changed: the map editor redraws the path. */
void zmap_reshaped(t_zmap *x)
{
    zmap_trajectory_transform(x);
    object_notify(x, _s_redraw, NULL);
}

/* The first value to x, a second one, when given, to y. */
void zmap_store_pair(double pair[2], long ac, t_atom *av)
{
    pair[0] = atom_getfloat(av);
    if (ac > 1)
        pair[1] = atom_getfloat(av + 1);
}

} // namespace

/* ---------------- trajectory ---------------- */

int64_t zmap_trajectory_transform(t_zmap *x)
{
    _orbel *e = &x->engine;
    double turn = e->rotate / 180 * ZMAP_PI;
    int64_t total = 0;
    for (int64_t i = 0; i < e->trajSize; i++) {
        const TrajectoryPoint &raw = e->rawTraj[i];
        TrajectoryPoint &t = e->traj[i];
        double sx = raw.x * e->scale[0];
        double sy = raw.y * e->scale[1];
        double r = std::sqrt(sx * sx + sy * sy);
        double a = std::atan2(sy, sx) + turn;
        t.x = r * std::cos(a) + e->offset[0];
        t.y = r * std::sin(a) + e->offset[1];
        t.duration = raw.duration;
        t.steps = raw.steps;
        t.endStep = raw.endStep;
        if (i >= 1) {
            t.dx = (t.x - e->traj[i - 1].x) / (double)t.steps;
            t.dy = (t.y - e->traj[i - 1].y) / (double)t.steps;
        } else {
            t.dx = t.dy = 0;
        }
        total = zmap_add_steps(total, raw.steps, INT64_MAX);
    }
    e->totalSteps = total;
    return total;
}

void zmap_trajectory_notify(t_zmap *x)
{
    object_notify(x, _s_traj, x->engine.traj);
    object_notify(x, _s_trajSize, &x->engine.trajSize);
}

void zmap_trajectory_set(t_zmap *x, t_symbol *s, long ac, t_atom *av)
{
    (void)s;
    if (!av || ac < 0)
        ac = 0;
    int64_t n = ac > 3 ? ac / 3 + 1 : 1;
    TrajectoryPoint *p = zmap_trajectory_new(x, n);
    if (!p)
        return;
    if (n > 1) {
        p[0].x = atom_getfloat(av);
        p[0].y = atom_getfloat(av + 1);
    }
    for (int64_t i = 1; i < n; i++) {
        p[i].duration = zmap_list_long(ac, av, 3 * i - 1);
        p[i].x = zmap_list_float(ac, av, 3 * i);
        p[i].y = zmap_list_float(ac, av, 3 * i + 1);
    }
    zmap_trajectory_adopt(x, p, n);
}

TrajectoryPoint *zmap_trajectory_new(t_zmap *x, int64_t n)
{
    void *p = sysmem_newptrclear((t_ptr_size)n * sizeof(TrajectoryPoint));
    if (!p)
        object_error((t_object *)x, "Not enough memory for a trajectory of %lld points.", (long long)n);
    return static_cast<TrajectoryPoint *>(p);
}

bool zmap_trajectory_adopt(t_zmap *x, TrajectoryPoint *raw, int64_t n)
{
    _orbel *e = &x->engine;
    /* `rawTraj` and `traj` always hold `trajSize` points: the transformed
     * array is replaced only when the count changes, and first made. */
    TrajectoryPoint *traj = e->traj;
    if (n != e->trajSize) {
        traj = zmap_trajectory_new(x, n);
        if (!traj) {
            sysmem_freeptr(raw);
            return false;
        }
        sysmem_freeptr(e->traj);
    }
    sysmem_freeptr(e->rawTraj);
    e->rawTraj = raw;
    e->traj = traj;
    e->trajSize = n;
    clock_unset(x->clock);

    TrajectoryPoint *p = e->rawTraj;
    p[0] = TrajectoryPoint{n > 1 ? p[0].x : 0, n > 1 ? p[0].y : 0, 0, 1, 0, 0, 0};
    for (int64_t i = 1; i < n; i++)
        p[i].duration = std::max<int64_t>(p[i].duration, 0); /* a negative duration counts as 0 ms */
    zmap_trajectory_steps(e);
    zmap_trajectory_transform(x);
    e->step = e->totalSteps >= 2 ? zmap_round_step(e, (double)(e->totalSteps - 1) * e->trajPosition / 100) : 0;
    e->played = 0;
    /* Playing backward, the search for the step starts at the last segment. */
    e->segment = zmap_forward(e) ? 1 : e->trajSize - 1;
    zmap_trajectory_notify(x);
    return true;
}

void zmap_trajectory_record(t_zmap *x, t_atom_long on)
{
    if (on == x->recording)
        return;
    if (on) {
        x->record.count = 0;
        zmap_trajectory_set(x, NULL, 0, NULL);
        x->recording = 1;
        x->recordFirst = 1;
        return;
    }
    x->recording = 0;
    x->recordFirst = 0;
    long n = x->record.count;
    if (n < 1)
        return;
    t_atom *list = static_cast<t_atom *>(sysmem_newptr((t_ptr_size)n * sizeof(t_atom)));
    if (!list)
        return;
    for (long i = 0; i < n; i++)
        atom_setfloat(list + i, x->record.values[i]);
    zmap_trajectory_set(x, NULL, n, list);
    sysmem_freeptr(list);
}

void zmap_trajectory_clear(t_zmap *x)
{
    x->record.count = 0;
    zmap_trajectory_set(x, NULL, 0, NULL);
    x->recording = 0;
    x->recordFirst = 0;
}

void zmap_trajectory_task(t_zmap *x)
{
    _orbel *e = &x->engine;
    bool forward = zmap_forward(e);
    int64_t i = zmap_find_segment(e);
    if (i > 0) {
        e->segment = i;
        zmap_play_step(x, i, e->step);
    }
    if (e->totalSteps < 2)
        return;

    double old = e->trajPosition;
    int64_t current = e->step;
    e->trajPosition = zmap_percent(e, current);
    zmap_report_position(x);
    e->step = forward ? current + 1 : current - 1;

    if (e->repetitions > 0) {
        /* The share of a pass this step covered, across a wrap included. */
        double now = e->trajPosition;
        double d;
        if (forward)
            d = now >= old ? std::fmod(std::fabs(now - old) / 100, 1) : (100 - old + now) / 100;
        else
            d = old >= now ? std::fmod(std::fabs(now - old) / 100, 1) : (old + 100 - now) / 100;
        e->played = e->played + d;
        if (!(e->repetitions - d > e->played)) {
            e->played = e->repetitions;
            outlet_bang(x->infoOutlet);
            return;
        }
    }

    if (forward ? e->step >= e->totalSteps : current < 1)
        zmap_rewind(e); /* past the end of a pass: the next one begins */
    clock_fdelay(x->clock, (double)e->grain);
}

void zmap_trajectory_bang(t_zmap *x)
{
    clock_unset(x->clock);
    zmap_rewind(&x->engine);
    x->engine.played = 0;
    zmap_trajectory_task(x);
}

void zmap_trajectory_start(t_zmap *x)
{
    _orbel *e = &x->engine;
    clock_unset(x->clock);
    if (e->repetitions > e->played || e->repetitions == 0) {
        if (zmap_forward(e) && e->step >= e->totalSteps) {
            e->step = 0;
            e->segment = 1;
        } else if (!zmap_forward(e) && e->step < 0) {
            e->step = e->totalSteps - 1;
            e->segment = e->trajSize - 1;
        }
    } else {
        zmap_rewind(e);
        e->played = 0;
    }
    zmap_trajectory_task(x);
}

void zmap_trajectory_stop(t_zmap *x)
{
    clock_unset(x->clock);
}

void zmap_trajectory_position(t_zmap *x, double percent)
{
    _orbel *e = &x->engine;
    if (e->totalSteps < 2) {
        e->step = 0;
        e->trajPosition = 0;
    } else {
        double f = percent >= 100 ? 1 : percent > 0 ? percent / 100 : 0;
        e->step = zmap_round_step(e, f * (double)(e->totalSteps - 1));
        e->trajPosition = zmap_percent(e, e->step);
    }
    zmap_settle(e);
    for (int64_t i = 1; i < e->trajSize; i++)
        if (zmap_on_segment(e, i, e->step)) {
            zmap_play_step(x, i, e->step);
            break;
        }
}

/* ---------------- trajectory attributes ---------------- */

t_err zmap_repetitions_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    _orbel *e = &x->engine;
    double v = atom_getfloat(av);
    double old = e->repetitions;
    e->repetitions = v > 0 ? v : 0;
    if (old == 0 && v > 0)
        e->played = zmap_forward(e) ? e->trajPosition / 100 : 1 - e->trajPosition / 100;
    return 0;
}

t_err zmap_rate_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    double v = atom_getfloat(av);
    if (v == 0 || std::isnan(v)) {
        object_error((t_object *)x, "Rate must be a number other than 0.");
        return 0;
    }
    x->engine.rate = v;
    zmap_reposition(x);
    return 0;
}

t_err zmap_grain_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    t_atom_long v = atom_getlong(av);
    x->engine.grain = v > 0 ? v : 1;
    zmap_reposition(x);
    return 0;
}

t_err zmap_offset_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    zmap_store_pair(x->engine.offset, ac, av);
    zmap_reshaped(x);
    return 0;
}

t_err zmap_scale_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    zmap_store_pair(x->engine.scale, ac, av);
    zmap_reshaped(x);
    return 0;
}

t_err zmap_rotate_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    x->engine.rotate = atom_getfloat(av);
    zmap_reshaped(x);
    return 0;
}

t_err zmap_record_grain_set(t_zmap *x, void *attr, long ac, t_atom *av)
{
    (void)attr;
    if (ac < 1 || !av)
        return 0;
    t_atom_long v = atom_getlong(av);
    x->record_grain = v > 0 ? v : 1;
    return 0;
}
