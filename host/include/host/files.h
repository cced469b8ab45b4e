/* Files: the search path, file dialogs and the host's file calls.
 *
 * A path id (short) names a folder the host knows: 0 is the working folder,
 * then the script's folder and every folder added to the search path, then
 * the folders of files found or chosen in a dialog. A name that is absolute
 * is taken as it is. */
#ifndef HOST_FILES_H
#define HOST_FILES_H

#include "host/memory.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int t_fourcc;
#define FOURCC(a, b, c, d) \
    ((t_fourcc)(((unsigned)(a) << 24) | ((unsigned)(b) << 16) | ((unsigned)(c) << 8) | (unsigned)(d)))

/* Size of the name and path buffers the file calls read and write. */
#define HOST_PATH_CHARS 2048

typedef struct _filehandle *t_filehandle;

#define READ_PERM 1
#define WRITE_PERM 2
#define READ_WRITE_PERM 3

typedef enum { SYSFILE_ATMARK = 0, SYSFILE_FROMSTART = 1, SYSFILE_FROMLEOF = 2, SYSFILE_FROMMARK = 3 } t_sysfile_pos_mode;

/* Looks name up along the search path; 0 when found, with its folder's path
 * id and its type (from the extension: ".json" is JSON). The type list is a
 * hint for dialogs and does not filter the search. */
short locatefile_extended(char *name, short *outpath, t_fourcc *outtype, const t_fourcc *typelist, short numtypes);
/* 0 when a file was chosen (name and path id filled in), 1 when cancelled. */
short open_dialog(char *name, short *outpath, t_fourcc *outtype, t_fourcc *typelist, short numtypes);
/* name holds the offered name on entry and the chosen one on return. */
short saveasdialog_extended(char *name, short *path, t_fourcc *outtype, t_fourcc *typelist, short numtypes);
/* Writes the absolute path of name in folder path into out (HOST_PATH_CHARS
 * bytes); 0 on success. */
short path_toabsolutesystempath(short path, const char *name, char *out);
/* 0 when opened. */
short path_opensysfile(const char *name, short path, t_filehandle *fh, short perm);
/* count: bytes wanted on entry, bytes read on return. */
t_err sysfile_read(t_filehandle fh, t_ptr_size *count, void *buffer);
t_err sysfile_setpos(t_filehandle fh, t_sysfile_pos_mode mode, t_ptr_int offset);
t_err sysfile_geteof(t_filehandle fh, t_ptr_size *size);
t_err sysfile_close(t_filehandle fh);

/* Copies at most size - 1 characters and always ends dst with a NUL. */
char *strncpy_zero(char *dst, const char *src, long size);

#ifdef __cplusplus
}
#endif

#endif
