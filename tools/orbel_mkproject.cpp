// orbel-mkproject DESCRIPTION OUTPUT: writes the project file that the
// description (see project_fixture.h) describes.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "project_fixture.h"

// Reads the description file whole, parses it into a message tree plus the options its directives
// set, renders the project file's bytes and writes them to the output path. A wrong argument count
// exits with 2; an unreadable or unparsable description, failed compression or a failed write
// exits with 1 and names the cause on stderr. Empty bytes count as failed compression only when
// the truncate option is not 0, since a length of 0 asks for an empty file.
int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: orbel-mkproject DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "orbel-mkproject: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    ProjectFileOptions options;
    std::string error;
    const morvel::Ref<morvel::Message> root = ParseProjectDescription(text.str(), options, error);
    if (root.IsNull()) {
        fprintf(stderr, "orbel-mkproject: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<unsigned char> bytes = MakeProjectFileBytes(*root, options);
    if (bytes.empty() && options.truncate != 0) {
        fprintf(stderr, "orbel-mkproject: cannot compress the project\n");
        return 1;
    }
    if (!WriteBytesToFile(argv[2], bytes)) {
        fprintf(stderr, "orbel-mkproject: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
