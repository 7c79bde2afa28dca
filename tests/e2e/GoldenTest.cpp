// A small scene file run the way the host program runs it, its whole .ass output against the
// golden file; both builds write the same Arnold scene.

#include "ModuleRunFixture.h"

#include "HostRun.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e
{
namespace
{

using aurilex_host_app::LineSource;
using ::testing::ElementsAre;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

class Golden : public ::testing::TestWithParam<Build>
{
};

// To bring the golden file up to date after an intended change, run the host program with
// --module <either module file> --scene tests/e2e/scenes/small_scene.json
// --output tests/e2e/golden/small_scene.ass
TEST_P(Golden, SmallSceneWritesTheGoldenAssFile)
{
    const std::string output = (std::filesystem::path(::testing::TempDir()) /
                                (std::string("small_scene_") + GetParam().name + ".ass"))
                                   .string();
    aurilex_host_app::RunRequest request;
    request.modulePath = GetParam().path;
    request.scenePath = AURILEX_E2E_DIR "/scenes/small_scene.json";
    request.outputPath = output;

    const aurilex_host_app::RunResult result = aurilex_host_app::RunHost(request);

    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(ReadFile(output), ReadFile(AURILEX_E2E_DIR "/golden/small_scene.ass"));
    std::remove(output.c_str());

    std::vector<std::string> said;
    for (const aurilex_host_app::TranscriptLine& line : result.lines)
    {
        if (line.source != LineSource::Host)
            said.push_back(line.Format());
    }
    EXPECT_THAT(said, ElementsAre("[console] Aurilex Arnold Translator loaded",
                                  "[arnold] INFO [Aurilex] Export Hair Shape",
                                  "[console] Aurilex Arnold Translator unloaded"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Golden, ::testing::ValuesIn(kBuilds), BuildName);

} // namespace
} // namespace e2e
