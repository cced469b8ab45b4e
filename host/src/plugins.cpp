// Loading plug-ins: CLASS.so from the plug-in folder, its exported main
// called once.
#include <dlfcn.h>

#include "internal.h"

namespace {

std::string &pluginFolder()
{
    static std::string *folder = new std::string(".");
    return *folder;
}

} // namespace

void host::setPluginFolder(const std::string &folder)
{
    pluginFolder() = folder;
}

bool host::loadClass(const std::string &name, std::string *error)
{
    if (findClass(name))
        return true;
    // A name holding a slash could point outside the plug-in folder, so it is refused as unknown.
    if (name.empty() || name.find('/') != std::string::npos) {
        *error = "no class named \"" + name + "\"";
        return false;
    }
    std::string path = pluginFolder() + "/" + name + ".so";
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    void *entry = dlsym(library, "main");
    if (!entry) {
        *error = path + " exports no main";
        return false;
    }
    // main's return value is ignored; success is judged only by whether a class of exactly this
    // name is now registered.
    reinterpret_cast<int (*)(void)>(entry)();
    if (!findClass(name)) {
        *error = path + " did not register the class \"" + name + "\"";
        return false;
    }
    return true;
}
