/*
 * Follows messages from the AiMsg calls to the registered callbacks, and to stderr if there are
 * none. A callback gets its user pointer back and records through it into a local object of the
 * test, so it must be deregistered before that object goes away. Registration is shared by the
 * whole process, so a capture left alive would keep text from the stderr test.
 */
#include "ArnoldLayerFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
using arnold_layer_test::LogCapture;

TEST(MessageTest, CallbackReceivesFormattedTextWithSeverityAndMask)
{
    LogCapture log;
    AiMsgInfo("[Aurilex] %s", "Export Hair Shape");
    AiMsgWarning("%d of %u", -3, 7u);
    AiMsgError("[Aurilex] A minimum of %d curve points is required for %s basis!", 4, "non-linear");

    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[0].severity, AI_SEVERITY_INFO);
    // The capture registered for AI_LOG_ALL, but what arrives is the flag of this one message.
    EXPECT_EQ(log.messages[0].logmask, AI_LOG_INFO);
    EXPECT_EQ(log.messages[0].text, "[Aurilex] Export Hair Shape");
    EXPECT_EQ(log.messages[1].severity, AI_SEVERITY_WARNING);
    EXPECT_EQ(log.messages[1].logmask, AI_LOG_WARNINGS);
    EXPECT_EQ(log.messages[1].text, "-3 of 7");
    EXPECT_EQ(log.messages[2].severity, AI_SEVERITY_ERROR);
    EXPECT_EQ(log.messages[2].logmask, AI_LOG_ERRORS);
    EXPECT_EQ(log.messages[2].text,
              "[Aurilex] A minimum of 4 curve points is required for non-linear basis!");
}

TEST(MessageTest, LongMessagesArriveWhole)
{
    LogCapture log;
    // Long enough to show a message being cut to a fixed buffer of a few kilobytes.
    const std::string text(5000, 'x');
    AiMsgError("%s", text.c_str());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, text);
}

struct Counter
{
    std::vector<int> severities;
};

void Count(int, int severity, const char*, AtParamValueMap*, void* user)
{
    static_cast<Counter*>(user)->severities.push_back(severity);
}

TEST(MessageTest, CallbackGetsOnlyTheMessagesOfItsMask)
{
    Counter errorsOnly;
    const unsigned id = AiMsgRegisterCallback(&Count, AI_LOG_ERRORS, &errorsOnly);
    // Its count of three proves that the info and the warning were sent and that the mask kept
    // them from the other callback.
    LogCapture all;
    AiMsgInfo("info");
    AiMsgWarning("warning");
    AiMsgError("error");
    AiMsgDeregisterCallback(id);
    EXPECT_EQ(errorsOnly.severities, std::vector<int>{AI_SEVERITY_ERROR});
    EXPECT_EQ(all.messages.size(), 3u);
}

TEST(MessageTest, DeregisteredCallbackGetsNothingMore)
{
    Counter counter;
    const unsigned id = AiMsgRegisterCallback(&Count, AI_LOG_ALL, &counter);
    EXPECT_NE(id, 0u);
    // While a callback is registered, messages do not fall back to stderr. The count of two at the
    // end also proves that the second message was sent.
    LogCapture keepsStderrQuiet;
    AiMsgError("first");
    AiMsgDeregisterCallback(id);
    AiMsgError("second");
    EXPECT_EQ(counter.severities.size(), 1u);
    EXPECT_EQ(keepsStderrQuiet.messages.size(), 2u);
}

struct Reentrant
{
    unsigned id = 0;
    int calls = 0;
};

void LogAndLeave(int, int, const char*, AtParamValueMap*, void* user)
{
    auto* self = static_cast<Reentrant*>(user);
    ++self->calls;
    // Leaving before logging prevents recursion: the callback is registered for all messages and
    // would otherwise receive its own.
    AiMsgDeregisterCallback(self->id);
    AiMsgInfo("logged from a callback");
}

TEST(MessageTest, CallbackMayLogAndDeregisterItself)
{
    LogCapture log;
    Reentrant reentrant;
    // The id must be stored before the first message, because the callback reads it to deregister
    // itself.
    reentrant.id = AiMsgRegisterCallback(&LogAndLeave, AI_LOG_ALL, &reentrant);
    AiMsgError("trigger");
    EXPECT_EQ(reentrant.calls, 1);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[1].text, "logged from a callback");
}

TEST(MessageTest, WithoutCallbacksMessagesGoToStderrWithTheirSeverity)
{
    // mkstemp writes the final name into this buffer, so it has to be a writable array.
    char path[] = "/tmp/arnold_layer_stderr_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Sends text buffered so far to the real stderr before descriptor 2 is redirected.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    AiMsgError("bad %s", "input");
    AiMsgWarning("odd");
    AiMsgInfo("fine");
    // Pushes the messages out while descriptor 2 still leads to the file; only then is the saved
    // one put back.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    EXPECT_EQ(text.str(), "ERROR: bad input\nWARNING: odd\nINFO: fine\n");
}

} // namespace
