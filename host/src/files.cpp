// Files: the search path, path ids, dialogs answered from a queue, and the
// host's file calls over stdio.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

struct _filehandle {
    // Created by path_opensysfile and deleted by sysfile_close, which also closes the file.
    FILE *file;
};

namespace {

struct DialogAnswer {
    host::DialogKind kind;
    std::string path;
};

struct Files {
    // Path ids index this list: 0 the working folder, 1 the script's folder,
    // then the added folders, then folders met on the way.
    std::vector<std::string> folders;
    // Folders past this count were met through splitPath: they keep their ids but are never
    // searched, and resetFiles drops them.
    size_t searchCount = 2; // how many of them form the search path
    std::deque<DialogAnswer> answers;
    std::string lastOffered;
};

std::string workingFolder()
{
    char buffer[4096];
    // Falls back to "." when getcwd fails, for example when the folder's path does not fit the
    // buffer.
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

Files &files()
{
    static Files *f = [] {
        Files *n = new Files;
        // Until setSearchPath runs, ids 0 and 1 both name the working folder.
        n->folders = {workingFolder(), workingFolder()};
        return n;
    }();
    return *f;
}

bool isAbsolute(const std::string &path)
{
    return !path.empty() && path[0] == '/';
}

std::string join(const std::string &folder, const std::string &name)
{
    // An absolute name ignores the folder; "a" and "b" give "a/b", "a/" and "b" give "a/b", and ""
    // and "b" give "b".
    if (isAbsolute(name))
        return name;
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool isRegularFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The id of a folder, adding it when it is new; -1 when no id is left.
short pathIdFor(const std::string &folder)
{
    Files &f = files();
    for (size_t i = 0; i < f.folders.size(); ++i)
        if (f.folders[i] == folder)
            return (short)i;
    // Ids are shorts, so the list stops growing at 32767 entries, which keeps every id
    // non-negative.
    if (f.folders.size() >= 32767)
        return -1;
    f.folders.push_back(folder);
    return (short)(f.folders.size() - 1);
}

t_fourcc typeOf(const std::string &name)
{
    size_t dot = name.rfind('.');
    // Only a name ending in ".json", in any case, gets a type; every other name gets 0.
    if (dot != std::string::npos && !strcasecmp(name.c_str() + dot, ".json"))
        return FOURCC('J', 'S', 'O', 'N');
    return 0;
}

// Splits an absolute or working-folder-relative path into a folder id and
// a file name that fits a name buffer.
bool splitPath(const std::string &given, short *path, char *name)
{
    // A relative path is taken from the working folder. "/tmp/a.json" gives folder "/tmp" and name
    // "a.json"; "/a.json" has its slash at 0, so its folder is "/".
    std::string full = join(files().folders[0], given);
    size_t slash = full.rfind('/');
    std::string folder = slash == 0 ? "/" : full.substr(0, slash);
    std::string file = full.substr(slash + 1);
    // A path ending in '/' has no file name and fails, as does a name too long to fit the buffer
    // with its terminator.
    if (file.empty() || file.size() >= HOST_PATH_CHARS)
        return false;
    short id = pathIdFor(folder);
    if (id < 0)
        return false;
    *path = id;
    std::strcpy(name, file.c_str());
    return true;
}

short answerDialog(host::DialogKind kind, char *name, short *path, t_fourcc *type)
{
    Files &f = files();
    // Returns 1 as a cancelled dialog when no answer is queued or the answer cannot be used, and 0
    // once name and path are filled in.
    if (f.answers.empty())
        return 1;
    DialogAnswer answer = f.answers.front();
    f.answers.pop_front();
    // The front answer is used up even when its kind does not match, so each dialog call takes
    // exactly one queued answer.
    if (answer.kind != kind || !name || !path)
        return 1;
    // A relative answer to an open dialog takes the first search folder that holds it as a file;
    // when none does, and for every save answer, splitPath resolves it against the working folder.
    if (kind == host::DialogKind::Open && !isAbsolute(answer.path))
        for (size_t i = 0; i < f.searchCount; ++i)
            if (isRegularFile(join(f.folders[i], answer.path))) {
                answer.path = join(f.folders[i], answer.path);
                break;
            }
    if (!splitPath(answer.path, path, name))
        return 1;
    if (type)
        *type = typeOf(name);
    return 0;
}

} // namespace

void host::setSearchPath(const std::string &scriptFolder, const std::vector<std::string> &folders)
{
    Files &f = files();
    std::string working = workingFolder();
    // An empty script folder means the working folder; every given folder is resolved against the
    // working folder, and ids of folders met before are dropped.
    f.folders = {working, join(working, scriptFolder.empty() ? "." : scriptFolder)};
    for (const std::string &folder : folders)
        f.folders.push_back(join(working, folder));
    f.searchCount = f.folders.size();
}

void host::queueDialog(DialogKind kind, const std::string &path)
{
    files().answers.push_back({kind, path});
}

std::string host::lastOfferedName()
{
    return files().lastOffered;
}

void host::detail::resetFiles()
{
    Files &f = files();
    // Keeps the search path and forgets folders met later, so ids handed out for them stop being
    // valid.
    f.folders.resize(f.searchCount);
    f.answers.clear();
    f.lastOffered.clear();
}

extern "C" {

short locatefile_extended(char *name, short *outpath, t_fourcc *outtype, const t_fourcc *, short)
{
    // Returns 0 when found. The name buffer must be writable: for an absolute path it is rewritten
    // to the bare file name.
    if (!name || !*name || !outpath)
        return 1;
    Files &f = files();
    std::string given = name;
    if (isAbsolute(given)) {
        if (!isRegularFile(given) || !splitPath(given, outpath, name))
            return 1;
    } else {
        // A relative name is searched folder by folder and the first folder holding it as a file
        // wins; the name is left as given, subfolders included.
        size_t i = 0;
        while (i < f.searchCount && !isRegularFile(join(f.folders[i], given)))
            ++i;
        if (i == f.searchCount)
            return 1;
        *outpath = (short)i;
    }
    if (outtype)
        *outtype = typeOf(name);
    return 0;
}

short open_dialog(char *name, short *outpath, t_fourcc *outtype, t_fourcc *, short)
{
    return answerDialog(host::DialogKind::Open, name, outpath, outtype);
}

short saveasdialog_extended(char *name, short *path, t_fourcc *outtype, t_fourcc *, short)
{
    // The suggested name is recorded before answering, even when no answer is queued.
    files().lastOffered = name ? name : "";
    return answerDialog(host::DialogKind::Save, name, path, outtype);
}

short path_toabsolutesystempath(short path, const char *name, char *out)
{
    Files &f = files();
    // The path id must index the folder list, met folders included.
    if (!name || !out || path < 0 || (size_t)path >= f.folders.size())
        return 1;
    std::string full = join(f.folders[(size_t)path], name);
    if (full.size() >= HOST_PATH_CHARS)
        return 1;
    std::strcpy(out, full.c_str());
    return 0;
}

short path_opensysfile(const char *name, short path, t_filehandle *fh, short perm)
{
    char full[HOST_PATH_CHARS];
    if (!fh || path_toabsolutesystempath(path, name, full) != 0 || !isRegularFile(full))
        return 1;
    // WRITE_PERM opens for reading and writing without creating or truncating; the file must
    // already exist, as checked above.
    FILE *file = std::fopen(full, perm & WRITE_PERM ? "r+b" : "rb");
    if (!file)
        return 1;
    *fh = new _filehandle{file};
    return 0;
}

t_err sysfile_read(t_filehandle fh, t_ptr_size *count, void *buffer)
{
    // A null buffer is allowed only when nothing is to be read.
    if (!fh || !count || (!buffer && *count))
        return ERR_GENERIC;
    size_t read = std::fread(buffer, 1, *count, fh->file);
    *count = read;
    return std::ferror(fh->file) ? ERR_GENERIC : ERR_NONE;
}

t_err sysfile_setpos(t_filehandle fh, t_sysfile_pos_mode mode, t_ptr_int offset)
{
    if (!fh)
        return ERR_GENERIC;
    // Any mode other than the two named ones seeks from the current position.
    int whence = mode == SYSFILE_FROMSTART ? SEEK_SET : mode == SYSFILE_FROMLEOF ? SEEK_END : SEEK_CUR;
    return std::fseek(fh->file, offset, whence) == 0 ? ERR_NONE : ERR_GENERIC;
}

t_err sysfile_geteof(t_filehandle fh, t_ptr_size *size)
{
    struct stat st;
    if (!fh || !size || fstat(fileno(fh->file), &st) != 0)
        return ERR_GENERIC;
    *size = (t_ptr_size)st.st_size;
    return ERR_NONE;
}

t_err sysfile_close(t_filehandle fh)
{
    if (!fh)
        return ERR_GENERIC;
    int result = std::fclose(fh->file);
    // The handle is deleted whether or not fclose succeeds, so it must not be used after this
    // call.
    delete fh;
    return result == 0 ? ERR_NONE : ERR_GENERIC;
}

char *strncpy_zero(char *dst, const char *src, long size)
{
    if (!dst || size <= 0)
        return dst;
    if (!src)
        src = "";
    // Copies at most size - 1 characters and always terminates: size 4 and "hello" give "hel"; a
    // null source gives an empty string.
    size_t n = strnlen(src, (size_t)size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

}
