/* The host's side of the JSON map and trajectory files, shared by the
 * panners and the bridge: a name from a message taken whole, the one file
 * type of the file search and the dialogs, and the deferred write with its
 * dialog, printing, file and report.
 *
 * Needs the host but nothing of the panners: the bridge links it as it is.
 * What differs between the writers (the report's outlet and selector, how
 * the tree is printed and what a refused text tells the console) comes in
 * as arguments. */
#ifndef ORBEL_IO_JSONFILE_H
#define ORBEL_IO_JSONFILE_H

#include "host/host.h"

struct cJSON;

/* The one file type of the file search and the dialogs: JSON. */
extern t_fourcc orbel_jsonType[1];

/* Copies a name from a message into a buffer of HOST_PATH_CHARS bytes,
 * whole or not at all (false): cut short, it would name another file. */
bool orbel_copyName(char *buffer, t_symbol *name);

/* Prints a tree for a file: the text, freed with cJSON_free, or NULL; a
 * text it refuses also gets a reason in *why. */
typedef char *(*t_orbel_printer)(const cJSON *tree, const char **why);

/* The deferred write: the file named in the message (from the working
 * folder unless absolute) or, for the empty name, the one chosen in the
 * save dialog, which offers `untitled`; a cancelled dialog reports nothing.
 * The file gets the printed tree and a line feed through orbel_writeFile.
 * Then "selector write NAME 0|1" leaves the outlet, NAME as the message or
 * the dialog gave it. No tree, a name too long for the host, a text the
 * printer refuses or gives none of, and a file that cannot be written
 * report 0; all but the last touch no file. A refusal is told on the
 * console first, as "COMMAND NAME: WHY". A NULL printer is cJSON_Print,
 * which refuses nothing. */
void orbel_writeJsonFile(t_object *x, void *outlet, t_symbol *selector, t_symbol *name, const cJSON *tree,
                         const char *untitled, t_orbel_printer print, const char *command);

#endif
