// The host program run as a process: the main job on the built-in sample scene, and clear errors
// with a non-zero exit for what it cannot run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace e2e
{
namespace
{

using ::testing::HasSubstr;
using ::testing::Not;

// What one run of the program left behind: its exit code and both of its output streams in full.
struct ProgramRun
{
    // Lies outside the 0 to 255 of real exit codes, so a run that did not exit normally cannot
    // pass for one that did.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing output makes the caller's
// matcher fail instead of stopping the test program.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Makes one shell word of the text. Inside single quotes only the single quote itself is special,
// so each one closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Gives each test a folder of its own under the temporary directory, which serves as the program's
// working directory, holds its input and captured output, and is removed afterwards.
class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::path(::testing::TempDir()) /
                (std::string("aurilex_host_") + test->name());
        // The name of a parameterised test contains a slash, as in
        // ExitsNonZeroNamingTheFileAndTheReason/Missing, so the folder can be nested and its
        // parents have to be made too.
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path File(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = m_dir / name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the path reaches a caller that starts the program.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    /// Runs the program with `arguments` in the test's folder.
    ProgramRun Run(const std::string& arguments)
    {
        const std::filesystem::path out = m_dir / "stdout.txt";
        const std::filesystem::path err = m_dir / "stderr.txt";
        // The folder and file paths are quoted here but `arguments` goes to the shell as it is, so
        // callers must quote any path they put in it. With && the program does not start when the
        // folder cannot be entered.
        const std::string command = "cd " + Quoted(m_dir.string()) + " && " +
                                    Quoted(AURILEX_HOST_PROGRAM) + " " + arguments + " >" +
                                    Quoted(out.string()) + " 2>" + Quoted(err.string());
        const int status = std::system(command.c_str());
        ProgramRun run;
        // std::system returns a wait status, not an exit code: on Linux an exit code of 1 arrives
        // as 256 and has to be unpacked with these macros.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

    std::filesystem::path m_dir;
};

TEST_F(Program, SampleSceneRunWritesTheAssFileAndShowsWhereEachLineCameFrom)
{
    const std::filesystem::path ass = m_dir / "sample.ass";
    const ProgramRun run =
        Run("--module " + Quoted(AURILEX_MODULE_R21) + " --output " + Quoted(ass.string()));

    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Stderr is kept for the program's own failures. The Arnold error line expected below is part
    // of the transcript on stdout, so it neither shows up here nor changes the exit code.
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("[host] module id net.talvane.aurilex.arnoldtranslator, "
                                   "dependencies: net.maxon.c4d.cinema.framework, "
                                   "net.maxon.core.framework\n"));
    EXPECT_THAT(run.out, HasSubstr("[console] Aurilex Arnold Translator loaded\n"));
    EXPECT_THAT(run.out, HasSubstr("[arnold] ERROR [Aurilex] "));
    EXPECT_THAT(run.out, HasSubstr("[console] Aurilex Arnold Translator unloaded\n"));
    const std::string scene = ReadFile(ass);
    // Node names are matched as Arnold writes them: only the one with a space, "/Hair mesh", is in
    // quotes.
    EXPECT_THAT(scene, HasSubstr("curves\n{\n name /Hair\n"));
    EXPECT_THAT(scene, HasSubstr("polymesh\n{\n name \"/Hair mesh\"\n"));
    EXPECT_THAT(scene, HasSubstr("polymesh\n{\n name /Ground\n"));
}

TEST_F(Program, ModuleNamedWithoutAFolderIsTheFileInTheWorkingDirectory)
{
    // The dynamic loader looks up a name without a slash in its library search path, not in the
    // current folder. The copy exists only in the test's folder, which Run makes the working
    // directory, so the run succeeds only if the program resolves the bare name there.
    std::filesystem::copy_file(AURILEX_MODULE_R21, m_dir / "Translator.xdl64");
    const ProgramRun run = Run("--module Translator.xdl64");

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("[console] Aurilex Arnold Translator loaded\n"));
}

/// A module path that cannot be run, and what the error must say after naming it.
struct BadModule
{
    const char* name;
    /// A file made in the test's folder with this name and content; null: `path` as it is.
    const char* file;
    // Null leaves `file` uncreated, so that its path leads nowhere; an empty string still creates
    // an empty file.
    const char* content;
    // Read only when `file` is null.
    const char* path;
    const char* arguments;
    /// The error reads `before`, the module's path, then `after`.
    const char* before;
    const char* after;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the record's bytes.
void PrintTo(const BadModule& value, std::ostream* out)
{
    *out << value.name;
}

// Program already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class BadModuleFile : public Program, public ::testing::WithParamInterface<BadModule>
{
};

TEST_P(BadModuleFile, ExitsNonZeroNamingTheFileAndTheReason)
{
    const BadModule& bad = GetParam();
    // Picks one of three modules: a file made with the given content, a path in the test's folder
    // where nothing was made, or the path from the table unchanged.
    const std::string module =
        bad.file != nullptr
            ? (bad.content != nullptr ? File(bad.file, bad.content) : m_dir / bad.file).string()
            : std::string(bad.path);
    const ProgramRun run = Run("--module " + Quoted(module) + " " + bad.arguments);

    EXPECT_EQ(run.exitCode, 1);
    // Matching the joined text proves that the path stands between the two parts, not merely
    // somewhere in the output.
    EXPECT_THAT(run.err, HasSubstr(bad.before + module + bad.after));
    // Not one console line means that the module never got as far as printing its loaded notice.
    EXPECT_THAT(run.out, Not(HasSubstr("[console]")));
}

// NotALibrary stops at ": " because the rest is the loader's own wording. NoEntry uses a real
// shared library that lacks the entry point, and passes --host-api because its extension would not
// tell one. For UnknownExtension an empty file will do: the error is about the extension, so that
// check comes before any attempt to load.
const BadModule kBadModules[] = {
    {"Missing", "NoSuchModule.xdl64", nullptr, nullptr, "", "cannot load module ",
     ": no such file"},
    {"NotALibrary", "Broken.xdl64", "not a module", nullptr, "", "cannot load module ", ": "},
    {"NoEntry", nullptr, nullptr, AURILEX_ARNOLD_LIBRARY, "--host-api 21000", "module ",
     " has no entry c4d_main"},
    {"UnknownExtension", "Module.dll", "", nullptr, "", "cannot tell the host API of module ",
     " from its extension (.xdl64: R21, .cdl64: R19); give --host-api"},
};

// GoogleTest accepts only letters, digits and underscores in these names, so the names in the
// table must keep to them.
INSTANTIATE_TEST_SUITE_P(Files, BadModuleFile, ::testing::ValuesIn(kBadModules),
                         [](const auto& info) { return std::string(info.param.name); });

/// A scene file that cannot be played, and what the error must say besides the file's name.
struct BadScene
{
    const char* name;
    const char* content;
    // Only the start of the message where the rest is the JSON parser's own wording.
    const char* says;
};

void PrintTo(const BadScene& value, std::ostream* out)
{
    *out << value.name;
}

class BadSceneFile : public Program, public ::testing::WithParamInterface<BadScene>
{
};

TEST_P(BadSceneFile, ExitsNonZeroNamingTheFileAndTheFault)
{
    const std::filesystem::path scene = File("scene.json", GetParam().content);
    const ProgramRun run =
        Run("--module " + Quoted(AURILEX_MODULE_R21) + " --scene " + Quoted(scene.string()));

    EXPECT_NE(run.exitCode, 0);
    // The text must follow the file name directly, so a fault is reported with its place in the
    // scene and not just somewhere in the output.
    EXPECT_THAT(run.err, HasSubstr("aurilex_host: " + scene.string() + ": " + GetParam().says));
    // Nothing was loaded for a scene that could not be read.
    EXPECT_EQ(run.out, "");
}

// ShortPoint is valid JSON of the wrong shape, so it gets a place instead of a syntax error:
// strand 0, point 1, which has two numbers. The other three, the empty file among them, already
// fail as JSON.
const BadScene kBadScenes[] = {
    {"Malformed", R"({"objects": [})", "not valid JSON: "},
    {"Truncated", R"({"objects": [{"type": "hair")", "not valid JSON: "},
    {"ShortPoint", R"({"objects": [{"type": "hair", "hair": {"strands": [[[0, 0, 0], [1, 2]]]}}]})",
     "objects[0].hair.strands[0][1]: expected an array of 3 numbers, got [1,2]"},
    {"Empty", "", "not valid JSON: "},
};

INSTANTIATE_TEST_SUITE_P(Files, BadSceneFile, ::testing::ValuesIn(kBadScenes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Program, SceneFileThatDoesNotExistIsNamed)
{
    // The path lies in the test's own fresh folder, where nothing creates the file.
    const std::string missing = (m_dir / "missing.json").string();
    const ProgramRun run =
        Run("--module " + Quoted(AURILEX_MODULE_R21) + " --scene " + Quoted(missing));

    EXPECT_NE(run.exitCode, 0);
    EXPECT_THAT(run.err, HasSubstr(missing + ": cannot open the scene file"));
}

TEST_F(Program, RefusedHostApiExitsNonZeroWithTheAnswer)
{
    // The R19 build accepts hosts from 19053 on, so 19052 is the highest version it refuses.
    const ProgramRun run = Run("--module " + Quoted(AURILEX_MODULE_R19) + " --host-api 19052");

    EXPECT_NE(run.exitCode, 0);
    EXPECT_THAT(run.err, HasSubstr("refused the host: c4d_main answered -3 to the initialisation "
                                   "with host API 19052"));
}

TEST_F(Program, UnknownOptionExitsWithTheUsage)
{
    // A shortened --module is still an unknown option; it is not completed to the full name.
    const ProgramRun run = Run("--modul x");

    // Wrong usage exits with 2, which sets it apart from the 1 of a module that cannot be run.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr("unknown option --modul"));
    EXPECT_THAT(run.err, HasSubstr("usage: aurilex_host --module FILE"));
}

} // namespace
} // namespace e2e
