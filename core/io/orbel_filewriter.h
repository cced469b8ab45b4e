/* The one writer of every file the system writes: the panners' maps and
 * trajectories and the bridge's exports.
 *
 * What a caller may rely on:
 * - A symbolic link is followed, through a chain of them; the file it leads
 *   to is what is written, and the link stays a link.
 * - A target the caller may not write is refused and stays as it was.
 * - A plain file with one link, in a folder the caller may write, is
 *   replaced atomically: the text goes to a temporary file beside it (a
 *   short name made by mkstemp), which takes the old file's mode, owner and
 *   group and then its place. A reader sees the old file or the new one.
 * - Any other target that exists (a file with more links, one whose owner,
 *   group or mode a new file could not keep, one in a folder the caller may
 *   not write, a FIFO, a device) is written in place and never replaced. A
 *   FIFO without a reader is refused at once, and a device is written
 *   without ever waiting on it.
 * - A new file gets the mode a plain fopen(name, "w") gives it.
 * - On failure the answer is false with errno set: a replaced file stays as
 *   it was and a new file is removed again (a file written in place may be
 *   left short, as with any write in place).
 *
 * Needs nothing of the panners: the bridge writes its files with it too. */
#ifndef ORBEL_IO_FILEWRITER_H
#define ORBEL_IO_FILEWRITER_H

#include <cstddef>

/* One piece of the text, written in order after the ones before it. */
struct OrbelChunk {
    const char *data;
    size_t size;
};

/* Writes the chunks, one after the other, as the whole content of the file
 * at path (absolute, or from the working folder). */
bool orbel_writeFile(const char *path, const OrbelChunk *chunks, size_t count);

#endif
