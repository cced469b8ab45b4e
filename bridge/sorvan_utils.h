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
 * - Only a regular file is read, and opening it never waits: a FIFO or a
 *   device in its place fails at once.
 * - Every call reads the file again and keeps nothing; a file larger than
 *   PROJECT_MAX_FILE_BYTES is refused before anything is allocated, and each
 *   file is inflated with a decompressor of its own.
 * - A load that returns true gave the watcher exactly one batch; one that
 *   returns false gave it nothing.
 * - The replay's recursion is bounded: the message reader refuses a tree
 *   nested more than MORVEL_MAX_MESSAGE_NESTING levels deep.
 * - The JSON builders always complete; numbers print exactly (orbel_number). */
#ifndef ORBEL_BRIDGE_SORVAN_UTILS_H
#define ORBEL_BRIDGE_SORVAN_UTILS_H

#include <cstdint>
#include <map>
#include <string>

#include "automation/TrajectoryWatcher.h"
#include "automation/ZoneMapWatcher.h"
#include "message/Message.h"

struct cJSON;

/* The largest project file read. */
const int64_t PROJECT_MAX_FILE_BYTES = int64_t(256) * 1024 * 1024;

/* An ordered listing: index to name. */
typedef std::map<int32_t, std::string> ProjectListing;

/* ---------------- reading and listing ---------------- */

/* The message at a '/'-separated path of sub-message field names (the
 * first message of each field); null for an empty path, an empty clause or
 * a step that is missing. A trailing '/' is ignored. */
morvel::ConstRef<morvel::Message> GetSubMessageByPath(const morvel::Message &tree, const morvel::String &path);

/* Adds the maps and trajectories of the file to the listings (a later field
 * with the same index replaces the name; a missing name is empty). True when
 * the tree was read, also when it holds no maps or trajectories. */
bool GetProjectFileInfo(ProjectListing &maps, ProjectListing &trajectories, const char *path);

/* The contents of map `index`, or null. */
morvel::ConstRef<morvel::Message> LoadZoneMapFromProjectFile(const morvel::String &path, uint32_t index);

/* The points of trajectory `index`, or null; whenever the tree was read,
 * `nodeIndex` becomes its node index (null when it has none). */
morvel::ConstRef<morvel::Message> LoadTrajectoryFromProjectFile(const morvel::String &path, uint32_t index,
                                                                morvel::ConstRef<morvel::Message> &nodeIndex);

/* ---------------- replay into a watcher ---------------- */

/* Replays map `index` of the file into the watcher; false when the file
 * or the map is missing. */
bool LoadMapProjectFile(hekt::ZoneMapWatcher &watcher, const char *path, uint32_t index);

/* One batch: every "data" message of the subtree under "default/maps/N". */
void LoadDataIntoWatcher(const morvel::Message &subtree, hekt::ZoneMapWatcher &watcher, uint32_t index);

/* Replays trajectory `index` and its node index; false when either is
 * missing. */
bool LoadTrajProjectFile(hekt::TrajectoryWatcher &watcher, const char *path, uint32_t index);

/* One batch: the points under "default/traj/N", then the node index. */
void LoadTrajDataIntoWatcher(const morvel::Message &subtree, const morvel::Message &nodeIndex,
                             hekt::TrajectoryWatcher &watcher, uint32_t index);

/* The walk below a batch: each message field adds its name to the path
 * ("kids" adds nothing), and a "data" message is delivered at the path of
 * the message that holds it, as a leaf. */
void LoadDataIntoWatcherAux(const morvel::String &path, const morvel::Message &msg,
                            hekt::IAutomationSubscriber &watcher);

/* Inserts every key of "!SnKy", in order, at its position. */
void LoadTrajNodeIndexIntoWatcherAux(const morvel::String &path, const morvel::Message &nodeIndex,
                                     hekt::IAutomationSubscriber &watcher);

/* ---------------- JSON ---------------- */

/* Adds "nodes" and "sets" to root: nodes by ascending id, each with its
 * links; trisets by ascending id, left out whole when a node is missing. */
void LoadInJsonFromWatcher(cJSON *root, const hekt::ZoneMapWatcher &watcher);

/* Adds "trajectory" to root: the points in playing order (one per index
 * position that has a point), then those the index does not name. */
void LoadInJsonFromTrajectory(cJSON *root, const hekt::TrajectoryWatcher &watcher);

#endif
