/* Building and querying a map's compact form. Its records are the
 * model's (orbel_model.h), since every ZoneMap carries one.
 *
 * orbel_indexMap rebuilds it from the model (orbel_updateMap does after
 * every change), and nothing edits it in place. Between a change of the
 * model and that update it describes the map as it was, so every change is
 * followed by orbel_updateMap before the next gain computation or triset
 * query. */
#ifndef ORBEL_CORE_ORBEL_INDEX_H
#define ORBEL_CORE_ORBEL_INDEX_H

#include <cstdint>
#include <vector>

#include "orbel_model.h"

/* Rebuilds the map's compact form from its model and clears every node's
 * gain; false, the form left unbuilt, when memory ran out. A map whose form
 * is unbuilt holds no point, and the triset queries walk its model. */
bool orbel_indexMap(ZoneMap *map);
/* The grid cell of a point, or -1 when no triset's box holds it (or a
 * coordinate is NaN). */
int32_t orbel_indexCell(const ZoneIndex &ix, const double p[2]);
/* The position in `sets` of the triset with this id, or -1. */
int32_t orbel_indexFindSet(const ZoneIndex &ix, int32_t id);
/* The ids of the trisets whose boxes may meet the box, ascending, each
 * once: every triset whose box meets it is among them. */
void orbel_indexSetsMeeting(const ZoneIndex &ix, const double box[4], std::vector<int32_t> &ids);

#endif
