/* The bridge's road from a project file of the platform to the panners'
 * JSON files: reading the project tree, listing its maps and trajectories,
 * replaying one of them into a watcher as the platform's update service
 * would, and building the JSON map or trajectory from the watcher.
 *
 * A project file is one zlib block (the library's block format) whose
 * payload is one flattened message, the root of this tree:
 *   project/kids/maps/kids/N/data    map N's archived object ("o_name")
 *   project/kids/maps/kids/N/kids    its nodes, links and trisets
 *   project/kids/traj/kids/N/data    trajectory N's archived object
 *   project/kids/traj/kids/N/kids    its points
 *   project/kids/traj/kids/N/index   its node index ("!SnKy", in order)
 *
 * What a caller may rely on:
 * - Every call reads the file again and keeps nothing; each file is inflated
 *   with a decompressor of its own.
 * - Only a regular file is read, and opening it never waits: a FIFO or a
 *   device in its place fails at once.
 * - A project of any content costs well under 1 GiB: a file larger than
 *   PROJECT_MAX_FILE_BYTES, or whose block announces more than
 *   PROJECT_MAX_INFLATED_BYTES, is refused before its bytes are allocated;
 *   the tree unflattened from those bytes stays within about twenty times
 *   their size, and the message reader refuses a tree nested more than
 *   MORVEL_MAX_MESSAGE_NESTING levels deep.
 * - The replay builds every path in one buffer, never longer than
 *   PROJECT_MAX_PATH_BYTES, made before the batch: a map or trajectory with
 *   a longer path, or for which that buffer cannot be had, is refused before
 *   its batch.
 * - A load that returns true gave the watcher exactly one batch, which it
 *   kept whole. One that returns false gave it nothing, but when memory ran
 *   out while the watcher took the batch: it was given the batch and holds
 *   part of it, fit only to be dropped.
 * - A JSON builder refuses a watcher whose JSON would print larger than
 *   SORVAN_MAX_JSON_BYTES before building all of it, and fails when cJSON
 *   runs out of memory; it never leaves a tree with parts missing behind a
 *   true answer. Numbers print exactly (orbel_number).
 * - Running out of memory is never taken for a missing or damaged file or
 *   item: a call during which the library reports a shortage (its
 *   out-of-memory report, util/Log.h), or the file cannot be opened for
 *   want of memory, fails for want of memory, whatever it found.
 * - Where a function takes `why`, a refusal by one of the caps above or for
 *   want of memory sets it to a sentence that says so (SORVAN_OUT_OF_MEMORY
 *   for memory), for the console; any other failure (a missing, unreadable
 *   or damaged file, a missing item) leaves it untouched. */
#ifndef ORBEL_BRIDGE_SORVAN_UTILS_H
#define ORBEL_BRIDGE_SORVAN_UTILS_H

#include <cstdint>
#include <map>
#include <string>

#include "automation/TrajectoryWatcher.h"
#include "automation/ZoneMapWatcher.h"
#include "message/Message.h"
#include "orbel_jsonlimits.h"

struct cJSON;

/* The largest project file read. Its block's stream is at most a little
 * larger than what it inflates to; the rest leaves room for bytes after it. */
const int64_t PROJECT_MAX_FILE_BYTES = int64_t(64) * 1024 * 1024;

/* The largest inflated tree read: the bytes and the tree built from them
 * (up to some 600 MiB for the costliest shapes of message) stay under 1 GiB
 * together with what a load adds. */
const uint32_t PROJECT_MAX_INFLATED_BYTES = uint32_t(32) * 1024 * 1024;

/* The longest path the replay delivers. Real paths are a few dozen bytes;
 * every delivery costs the watcher a pass over its path. */
const uint32_t PROJECT_MAX_PATH_BYTES = 1024;

/* The largest JSON file written, its final line feed included: what the
 * panners read. */
const uint32_t SORVAN_MAX_JSON_BYTES = uint32_t(ZMAP_MAX_FILE_BYTES);

/* The sentence of a refusal for want of memory. */
#define SORVAN_OUT_OF_MEMORY "out of memory"

/* An ordered listing: index to name. */
typedef std::map<uint32_t, std::string> ProjectListing;

/* ---------------- reading and listing ---------------- */

/* The message at a '/'-separated path of sub-message field names (the
 * first message of each field); null for an empty path, an empty clause or
 * a step that is missing. A trailing '/' is ignored. */
morvel::ConstRef<morvel::Message> GetSubMessageByPath(const morvel::Message &tree, const morvel::String &path);

/* Adds the maps and trajectories of the file to the listings, each under
 * the index that loads it: its field name, which must be the index written
 * in unsigned decimal as the loads write it ("0" to "4294967295", no sign,
 * no leading zero). An item of any other name cannot be loaded and is left
 * out. A missing name is empty. True when the tree was read, also when it
 * holds no maps or trajectories; after a false answer the listings may hold
 * part of the entries. */
bool GetProjectFileInfo(ProjectListing &maps, ProjectListing &trajectories, const char *path,
                        const char **why = nullptr);

/* The contents of map `index`, or null. */
morvel::ConstRef<morvel::Message> LoadZoneMapFromProjectFile(const morvel::String &path, uint32_t index,
                                                             const char **why = nullptr);

/* The points of trajectory `index`, or null; whenever the tree was read,
 * `nodeIndex` becomes its node index (null when it has none). */
morvel::ConstRef<morvel::Message> LoadTrajectoryFromProjectFile(const morvel::String &path, uint32_t index,
                                                                morvel::ConstRef<morvel::Message> &nodeIndex,
                                                                const char **why = nullptr);

/* ---------------- replay into a watcher ---------------- */

/* Replays map `index` of the file into the watcher; false when the file
 * or the map is missing or refused. */
bool LoadMapProjectFile(hekt::ZoneMapWatcher &watcher, const char *path, uint32_t index, const char **why = nullptr);

/* One batch: every "data" message of the subtree under "default/maps/N".
 * False, and no batch, when memory for the path runs out or a path is too
 * long; false after the batch when the watcher ran out of memory taking it. */
bool LoadDataIntoWatcher(const morvel::Message &subtree, hekt::ZoneMapWatcher &watcher, uint32_t index);

/* Replays trajectory `index` and its node index; false when either is
 * missing, or the trajectory is refused. */
bool LoadTrajProjectFile(hekt::TrajectoryWatcher &watcher, const char *path, uint32_t index,
                         const char **why = nullptr);

/* One batch: the points under "default/traj/N", then the node index; false
 * as for the map. */
bool LoadTrajDataIntoWatcher(const morvel::Message &subtree, const morvel::Message &nodeIndex,
                             hekt::TrajectoryWatcher &watcher, uint32_t index);

/* The walk below a batch: each message field adds its name to the path
 * ("kids" adds nothing), and a "data" message is delivered at the path of
 * the message that holds it, as a leaf. False when memory for the path
 * runs out (nothing is delivered) or the walk stopped where a path would be
 * longer than PROJECT_MAX_PATH_BYTES (the loads refuse both before they
 * begin a batch). */
bool LoadDataIntoWatcherAux(const morvel::String &path, const morvel::Message &msg,
                            hekt::IAutomationSubscriber &watcher);

/* Inserts every key of "!SnKy", in order, at its position. */
void LoadTrajNodeIndexIntoWatcherAux(const morvel::String &path, const morvel::Message &nodeIndex,
                                     hekt::IAutomationSubscriber &watcher);

/* ---------------- JSON ---------------- */

/* Adds "nodes" and "sets" to root (a new, empty object): nodes by ascending
 * id, each with its links; trisets by ascending id, left out whole when a
 * node is missing. False when refused or out of memory; root then holds part
 * of the map and is only fit to be deleted. */
bool LoadInJsonFromWatcher(cJSON *root, const hekt::ZoneMapWatcher &watcher, const char **why = nullptr);

/* Adds "trajectory" to root: the points in playing order (one per index
 * position that has a point), then those the index does not name. False as
 * for the map. */
bool LoadInJsonFromTrajectory(cJSON *root, const hekt::TrajectoryWatcher &watcher, const char **why = nullptr);

/* The text a write puts before its final line feed: the tree printed by
 * cJSON_Print, to be freed with cJSON_free. Null for no tree, when memory
 * runs out or when the file would be larger than SORVAN_MAX_JSON_BYTES. */
char *PrintJsonForPanners(const cJSON *root, const char **why = nullptr);

#endif
