/*
 * Routes the layer's log messages into a vector through a registered callback, and pairs that
 * capture with a fresh universe for each test. The callback is given the capture's own address, so
 * a capture must not be copied. Texts filters by severity and keeps the order of arrival, which
 * lets tests index the errors.
 */
#pragma once

#include <ai.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arnold_layer_test
{

/// Collects every message of the layer while alive, so that tests assert them through gtest.
class LogCapture
{
public:
    struct Message
    {
        int logmask;
        int severity;
        std::string text;
    };

    LogCapture() : id_(AiMsgRegisterCallback(&LogCapture::Receive, AI_LOG_ALL, this)) {}
    ~LogCapture() { AiMsgDeregisterCallback(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Texts(int severity) const
    {
        std::vector<std::string> out;
        for (const Message& m : messages)
        {
            if (m.severity == severity)
            {
                out.push_back(m.text);
            }
        }
        return out;
    }
    std::vector<std::string> Errors() const { return Texts(AI_SEVERITY_ERROR); }
    std::vector<std::string> Warnings() const { return Texts(AI_SEVERITY_WARNING); }

    std::vector<Message> messages;

private:
    static void Receive(int logmask, int severity, const char* text, AtParamValueMap*, void* user)
    {
        static_cast<LogCapture*>(user)->messages.push_back(Message{logmask, severity, text});
    }

    unsigned id_;
};

/// A universe and a log capture for one test.
class ArnoldLayerTest : public ::testing::Test
{
protected:
    ~ArnoldLayerTest() override { AiUniverseDestroy(universe_); }

    AtNode* MakeCurves(const char* name = "hair")
    {
        return AiNode(universe_, AtString("curves"), AtString(name));
    }

    // Declared before the universe so that it is built first and torn down last; messages logged
    // while the universe is created or destroyed still reach it.
    LogCapture log_;
    AtUniverse* universe_ = AiUniverse();
};

} // namespace arnold_layer_test
