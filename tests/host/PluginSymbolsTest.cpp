// What a plug-in shows the process it is loaded into: its entry point main
// and nothing else. Each panning plug-in carries its own copy of the core,
// built for its own record layout, so a plug-in that bound to another's
// functions would run them over records of the wrong shape.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileContents.h"
#include "script.h"

namespace fs = std::filesystem;

namespace {


// The symbols a shared library defines for others: the defined global and
// weak entries of its dynamic symbol table. Empty for a file that is not a
// 64-bit ELF file whose tables lie within it.
std::set<std::string> exportedSymbols(const fs::path &library)
{
    const std::string bytes = hosttest::fileContents(library);
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64)
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    auto section = [&](size_t i, Elf64_Shdr *s) {
        size_t at = header.e_shoff + i * sizeof(Elf64_Shdr);
        if (i >= header.e_shnum || at + sizeof *s > bytes.size())
            return false;
        std::memcpy(s, bytes.data() + at, sizeof *s);
        return s->sh_offset + s->sh_size <= bytes.size();
    };
    for (size_t i = 0; i < header.e_shnum; i++) {
        Elf64_Shdr symbols, strings;
        if (!section(i, &symbols) || symbols.sh_type != SHT_DYNSYM || !section(symbols.sh_link, &strings))
            continue;
        for (size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + symbols.sh_offset + at, sizeof symbol);
            int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            const char *name = bytes.data() + strings.sh_offset + symbol.st_name;
            names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
        }
    }
    return names;
}

std::vector<fs::path> plugins()
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(ORBEL_PLUGIN_DIR))
        if (entry.path().extension() == ".so")
            found.push_back(entry.path());
    return found;
}

TEST(PluginSymbolsTest, EachPluginExportsOnlyItsEntryPoint)
{
    std::vector<fs::path> found = plugins();
    ASSERT_GE(found.size(), 4u);
    for (const fs::path &plugin : found) {
        SCOPED_TRACE(plugin.filename().string());
        EXPECT_EQ(std::set<std::string>{"main"}, exportedSymbols(plugin));
    }
}

// Every panner, signal panner and map editor script of the runner, run with
// every plug-in loaded into the global namespace first (ORBEL.so ahead of
// the others), as a host or a test program may load them: each prints what
// it prints when the runner keeps the plug-ins apart.
TEST(PluginSymbolsTest, ScriptsRunAlikeWithEveryPluginInTheGlobalNamespace)
{
    std::vector<fs::path> found = plugins();
    std::stable_partition(found.begin(), found.end(),
                          [](const fs::path &p) { return p.filename() == "ORBEL.so"; });
    for (const fs::path &plugin : found)
        ASSERT_NE(nullptr, dlopen(plugin.c_str(), RTLD_NOW | RTLD_GLOBAL)) << dlerror();

    const fs::path scripts = fs::path(ORBEL_SOURCE_DIR) / "tests" / "e2e";
    char pattern[] = "/tmp/orbel-global-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const fs::path work = pattern;
    const fs::path home = fs::current_path();
    std::set<std::string> ran;
    for (const auto &entry : fs::directory_iterator(scripts)) {
        const std::string name = entry.path().stem().string();
        bool scenario = name.rfind("orbel-", 0) == 0 || name.rfind("mapeditor-", 0) == 0;
        if (entry.path().extension() != ".orbel" || !scenario)
            continue;
        SCOPED_TRACE(name);
        // As the runner's script test runs it: in a fresh working folder,
        // printing its output, then its errors, then a failing status.
        fs::create_directory(work / name);
        fs::current_path(work / name);
        runner::Options options;
        options.plugins = ORBEL_PLUGIN_DIR;
        options.scriptFolder = scripts.string();
        std::ifstream script(entry.path());
        std::ostringstream out, err;
        int status = runner::runScript(script, options, out, err);
        std::string printed = out.str() + err.str();
        if (status != 0)
            printed += "exit status " + std::to_string(status) + "\n";
        EXPECT_EQ(hosttest::fileContents(scripts / (name + ".expected")), printed);
        fs::current_path(home);
        ran.insert(name);
    }
    fs::remove_all(work);
    for (const char *expected : {"orbel-nodes", "orbel-tilde-create", "orbel-tilde-ramps", "mapeditor-bind"})
        EXPECT_EQ(1u, ran.count(expected)) << expected;
}

} // namespace
