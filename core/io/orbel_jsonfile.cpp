/* The host's side of the JSON files that the panners and the bridge share. */
#include "orbel_jsonfile.h"

#include <cstring>

#include "cJSON.h"
#include "orbel_filewriter.h"

t_fourcc orbel_jsonType[1] = {FOURCC('J', 'S', 'O', 'N')};

bool orbel_copyName(char *buffer, t_symbol *name)
{
    // A name of exactly HOST_PATH_CHARS bytes is refused too, since the buffer would have no room
    // left for its terminating zero.
    if (std::strlen(name->s_name) >= HOST_PATH_CHARS)
        return false;
    strncpy_zero(buffer, name->s_name, HOST_PATH_CHARS);
    return true;
}

void orbel_writeJsonFile(t_object *x, void *outlet, t_symbol *selector, t_symbol *name, const cJSON *tree,
                         const char *untitled, t_orbel_printer print, const char *command)
{
    char filename[HOST_PATH_CHARS] = "";
    short path = 0;
    const bool named = name && *name->s_name;
    bool fits = true;
    if (named) {
        fits = orbel_copyName(filename, name);
    } else {
        t_fourcc type = 0;
        strncpy_zero(filename, untitled, HOST_PATH_CHARS);
        // Any nonzero answer from the dialog counts as a cancel: the function returns before
        // printing, writing or reporting.
        if (saveasdialog_extended(filename, &path, &type, orbel_jsonType, 1) != 0)
            return;
    }
    const char *why = NULL;
    char *text = NULL;
    // With no tree or a name that did not fit, text stays null, so ok is false below: no file is
    // touched, but the report still says 0.
    if (fits && tree)
        text = print ? print(tree, &why) : cJSON_Print(tree);
    if (why)
        object_error(x, "%s %s: %s", command, filename, why);
    char full[HOST_PATH_CHARS];
    bool ok = text && path_toabsolutesystempath(path, filename, full) == 0;
    if (ok) {
        // The line feed goes as a second chunk, so the printed text is written as it is, without
        // being copied.
        const OrbelChunk chunks[2] = {{text, std::strlen(text)}, {"\n", 1}};
        ok = orbel_writeFile(full, chunks, 2);
    }
    cJSON_free(text);

    t_atom out[3];
    atom_setsym(out, gensym("write"));
    atom_setsym(out + 1, named ? name : gensym(filename));
    atom_setlong(out + 2, ok ? 1 : 0);
    outlet_anything(outlet, selector, 3, out);
}
