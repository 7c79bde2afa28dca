// Console print and log of the module, per host flavour.

#include "CaseName.h"
#include "InProcessHost.h"
#include "PluginLogLines.h"
#include "main.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using aurilex_host::InProcessHost;
using aurilex_host::Output;
using aurilex_host::OutputSource;

// LogMessage puts this before its text, while PrintToConsole adds no prefix.
const std::string kPrefix = "--- Aurilex: ";

/// A text whose every position is visible in a cut: the digits 0-9 over and over.
std::string Digits(size_t length)
{
    // Position i holds the digit i % 10, so Digits(12) is "012345678901" and a cut that is off by
    // one ends in a different digit.
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text.push_back(static_cast<char>('0' + i % 10));
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test has to come first: for a text shorter than the tail the subtraction would wrap
    // around and compare would throw.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class PluginText : public ::testing::Test
{
protected:
    // Runs after the test body's own strings are destroyed and while m_host still exists, so what
    // is counted here is what the plug-in kept.
    void TearDown() override
    {
        // Every host string and copy made for a line went back to the host.
        EXPECT_EQ(m_host.LiveStrings(), 0);
        EXPECT_EQ(m_host.LiveAllocations(), 0);
    }

    std::vector<std::string> LogLines() const { return aurilex_test::PluginLogLines(m_host); }

    InProcessHost m_host;
};

TEST_F(PluginText, LogLineIsCutAfter1023Characters)
{
    const std::string expansion = Digits(2000);
    LogMessage("%s", expansion.c_str());
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    // The prefix counts towards the limit: its 13 characters leave room for the first 1010 of the
    // 2000 digits.
    EXPECT_EQ(lines[0], (kPrefix + expansion).substr(0, 1023));
}

TEST_F(PluginText, LogLineExpandsTheCallersArgumentsBehindThePrefix)
{
    LogMessage("ArnoldTranslator: Hair Interface error [%s]", "No Hair found");
    // The doubled percent sign comes out as a single one, which shows that the text went through
    // the formatter.
    LogMessage("%d%%", 50);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "--- Aurilex: ArnoldTranslator: Hair Interface error [No Hair found]",
                              "--- Aurilex: 50%"}));
}

struct ConsoleCase
{
    const char* name;
    size_t length;
    size_t printed;
    friend void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }
};

class ConsoleCut : public PluginText, public ::testing::WithParamInterface<ConsoleCase>
{
};

TEST_P(ConsoleCut, PrintsAtMost1023CharactersWithoutPrefix)
{
    const std::string expansion = Digits(GetParam().length);
    PrintToConsole("%s", expansion.c_str());
    const auto lines = m_host.ConsoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], expansion.substr(0, GetParam().printed));
}

// The limit lies between the two middle cases: 1023 characters are printed whole, 1024 lose their
// last one. The empty case still prints one line, without text.
INSTANTIATE_TEST_SUITE_P(Lengths, ConsoleCut,
                         ::testing::Values(ConsoleCase{"Empty", 0, 0},
                                           ConsoleCase{"Exactly1023", 1023, 1023},
                                           ConsoleCase{"Exactly1024", 1024, 1023},
                                           ConsoleCase{"Longer", 2000, 1023}),
                         aurilex_test::CaseName());

TEST_F(PluginText, ConsolePrintGoesToTheConsoleInBothBuilds)
{
    PrintToConsole("[c4dtoa] %s module is incompatible (API version is %d, current is %d)",
                   "c4dtoa_apitest", 13, 14);
    EXPECT_EQ(m_host.ConsoleLines(),
              (std::vector<std::string>{
                  "[c4dtoa] c4dtoa_apitest module is incompatible (API version is 13, current "
                  "is 14)"}));
    // Unlike LogMessage, PrintToConsole stays with the console in R21 too.
    EXPECT_TRUE(m_host.LoggerLines().empty());
}

TEST_F(PluginText, NullFormatWritesNothing)
{
    const Char* noFormat = nullptr;
    LogMessage(noFormat);
    // Outputs holds console, logger and critical entries alike, so this rules out a bare prefix as
    // well as an error report.
    EXPECT_TRUE(m_host.Outputs().empty());
}

#if defined(C4D_SDK_R21)

/// The line of main.cpp on which the default-logger call inside the function defined by
/// `definition` begins; 0 when the source has none. Read from the source, so that edits elsewhere
/// in main.cpp keep the test valid while a location taken off the call's first line does not.
int LineOfLoggerCallIn(const std::string& definition)
{
    std::ifstream source(AURILEX_PLUGIN_MAIN_SOURCE);
    std::string text;
    bool inFunction = false;
    for (int number = 1; std::getline(source, text); ++number)
    {
        if (text.rfind(definition, 0) == 0)
            inFunction = true;
        else if (inFunction && text.find("Loggers::Default().Write(") != std::string::npos)
            return number;
    }
    return 0;
}

/// An entry of the default logger as the module's main unit writes it: for every audience, with
/// the default meta data and the location of the call in `definition`'s function in main.
void ExpectDefaultLoggerEntryFromMain(const Output& entry, const std::string& definition)
{
    EXPECT_EQ(entry.loggerId, "net.maxon.core.logger.default");
    EXPECT_EQ(entry.audience, 14);
    EXPECT_EQ(entry.meta, 1);
    EXPECT_EQ(entry.file, AURILEX_PLUGIN_MAIN_SOURCE);
    const int callLine = LineOfLoggerCallIn(definition);
    ASSERT_GT(callLine, 0) << "no logger call in " << definition;
    EXPECT_EQ(entry.line, callLine);
}

TEST_F(PluginText, LogLineReachesTheDefaultLoggerAndNotTheConsole)
{
    LogMessage("line %d", 1);
    EXPECT_TRUE(m_host.ConsoleLines().empty());
    const auto lines = m_host.LoggerLines();
    ASSERT_EQ(lines.size(), 1u);
    ExpectDefaultLoggerEntryFromMain(lines[0], "void LogMessage(");
    EXPECT_EQ(lines[0].text, "--- Aurilex: line 1");
}

TEST_F(PluginText, LineThatIsNotUtf8IsLoggedEmpty)
{
    // The byte E9 starts a UTF-8 sequence that never continues. The whole line is lost, prefix
    // included, but an entry is still written.
    LogMessage("%s", "caf\xE9");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{""}));
}

TEST_F(PluginText, LineIsLoggedEmptyWhenTheHostCannotBuildItsString)
{
    // The one failure armed here hits the string LogMessage builds for its line. The outcome is
    // the same as for invalid UTF-8: an empty entry rather than none.
    m_host.FailNextStringCreations(1);
    LogMessage("lost");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{""}));
}

TEST_F(PluginText, LogStringWritesTheStringUnchanged)
{
    LogString(maxon::String("100% %s raw"));
    const auto lines = m_host.LoggerLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "100% %s raw");
    ExpectDefaultLoggerEntryFromMain(lines[0], "void LogString(");
    EXPECT_TRUE(m_host.ConsoleLines().empty());
}

#else

TEST_F(PluginText, LogLineShowsOnTheConsole)
{
    LogMessage("line %d", 1);
    EXPECT_TRUE(m_host.LoggerLines().empty());
    EXPECT_EQ(m_host.ConsoleLines(), (std::vector<std::string>{"--- Aurilex: line 1"}));
}

TEST_F(PluginText, EightBitTextIsLoggedByteForCharacter)
{
    // Here each byte becomes the character of the same value, so no byte sequence is invalid and
    // the prefix survives, unlike in the R21 build.
    LogMessage("%s", "caf\xE9");
    // The console shows U+00E9, captured as UTF-8.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"--- Aurilex: caf\xC3\xA9"}));
}

#endif

TEST_F(PluginText, FormatterErrorReportsStopAndStillWritesTheLine)
{
    // A wide character outside Unicode cannot be converted in any locale: vsnprintf fails.
    const wchar_t unconvertible[] = {static_cast<wchar_t>(0x110000), 0};
    LogMessage("%ls", unconvertible);

    const auto outputs = m_host.Outputs();
    // The failure is reported first and the line is written afterwards, so there are two outputs
    // in this order. The report names the SDK's own source file, because it is raised there and
    // not in main.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].source, OutputSource::Critical);
    EXPECT_EQ(outputs[0].text, "Stop");
    EXPECT_TRUE(EndsWith(outputs[0].file, "c4d_sdk.cpp")) << outputs[0].file;
#if defined(C4D_SDK_R21)
    EXPECT_EQ(outputs[1].source, OutputSource::Logger);
#else
    EXPECT_EQ(outputs[1].source, OutputSource::Console);
#endif
    // Whatever the formatter wrote before it failed, and no more.
    EXPECT_EQ(kPrefix.compare(0, outputs[1].text.size(), outputs[1].text), 0) << outputs[1].text;
}

TEST_F(PluginText, ToStdStringOfAStringWithoutCharactersIsEmpty)
{
#if defined(C4D_SDK_R21)
    // A string that exists but holds no characters is a different state from the
    // default-constructed one checked below; both have to give an empty result.
    const maxon::String empty("");
    ASSERT_TRUE(empty.IsPopulated());
#else
    String empty;
    empty.SetCString("");
#endif
    EXPECT_EQ(ToStdString(empty), "");
    EXPECT_EQ(ToStdString(String()), "");
}

TEST_F(PluginText, ToStdStringCopiesTheCharactersAsEightBitText)
{
#if defined(C4D_SDK_R21)
    // The same word in each flavour's input encoding: C3 A4 is the UTF-8 form of U+00E4, the
    // eight-bit form is the single byte E4. Both must come out as that single byte.
    const maxon::String text("H\xC3\xA4r");
#else
    String text;
    text.SetCString("H\xE4r");
#endif
    EXPECT_EQ(ToStdString(text), "H\xE4r");
    // When the host cannot copy the characters out, the result is empty rather than partial.
    m_host.SetCStringCopiesFail(true);
    EXPECT_EQ(ToStdString(text), "");
}

} // namespace
