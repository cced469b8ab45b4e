// Projects for the bridge's tests, made from a description
// (project_fixture.h): its tree, and the project file written from it.
#ifndef ORBEL_TESTS_BRIDGE_PROJECTFILES_H
#define ORBEL_TESTS_BRIDGE_PROJECTFILES_H

#include <gtest/gtest.h>

#include <string>

#include "project_fixture.h"

namespace bridgetest {

// The tree of a description, with the options it sets when options is
// given; null, and the test fails, when it does not parse.
inline morvel::Ref<morvel::Message> ParsedProject(const std::string &description,
                                                  ProjectFileOptions *options = nullptr)
{
    ProjectFileOptions own;
    std::string error;
    const morvel::Ref<morvel::Message> root = ParseProjectDescription(description, options ? *options : own, error);
    EXPECT_FALSE(root.IsNull()) << error;
    return root;
}

// Writes the project file of a description to path; its tree, or null, and
// the test fails, when it could not be parsed or written.
inline morvel::Ref<morvel::Message> WriteProjectFile(const std::string &description, const std::string &path)
{
    ProjectFileOptions options;
    const morvel::Ref<morvel::Message> root = ParsedProject(description, &options);
    const bool written = !root.IsNull() && WriteBytesToFile(path.c_str(), MakeProjectFileBytes(*root, options));
    EXPECT_TRUE(written) << path;
    return written ? root : morvel::Ref<morvel::Message>();
}

} // namespace bridgetest

#endif
