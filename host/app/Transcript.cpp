/*
 * Merges two streams into one ordered list: the lines the host buffers, and the log messages
 * Arnold pushes through a callback. The buffered lines are pulled in before a note or a log
 * message is appended, which keeps the order without timestamps. The public methods and the
 * callback take the mutex and then use the Locked helpers, which expect it to be held. The host is
 * kept by reference and must outlive the transcript, whose destructor still reads from it.
 */
#include "Transcript.h"

#include "ai.h"

namespace aurilex_host_app
{

namespace
{
const char* SeverityName(int severity)
{
    switch (severity)
    {
    case AI_SEVERITY_WARNING:
        return "WARNING";
    case AI_SEVERITY_ERROR:
        return "ERROR";
    default:
        return "INFO";
    }
}

// Only the logger id travels along with the text; audience, meta, file and line are dropped here.
TranscriptLine FromHostOutput(const aurilex_host::Output& output)
{
    using aurilex_host::OutputSource;
    TranscriptLine line{LineSource::Console, output.text, 0, {}};
    switch (output.source)
    {
    case OutputSource::Console:
        break;
    case OutputSource::Logger:
        line.source = LineSource::Logger;
        line.loggerId = output.loggerId;
        break;
    case OutputSource::Critical:
        line.source = LineSource::Critical;
        break;
    }
    return line;
}
} // namespace

std::string TranscriptLine::Format() const
{
    switch (source)
    {
    case LineSource::Host:
        return "[host] " + text;
    case LineSource::Console:
        return "[console] " + text;
    case LineSource::Logger:
        return "[logger] " + text;
    case LineSource::Critical:
        return "[critical] " + text;
    case LineSource::Arnold:
        return std::string("[arnold] ") + SeverityName(severity) + " " + text;
    }
    return text;
}

Transcript::Transcript(aurilex_host::Host& host, std::ostream* echo) : m_host(host), m_echo(echo)
{
    m_callbackId = AiMsgRegisterCallback(&Transcript::OnArnoldMessage, AI_LOG_ALL, this);
}

Transcript::~Transcript()
{
    // The callback holds a raw pointer to this object, so it is removed before the members go. The
    // drain that follows still needs the mutex and the list.
    AiMsgDeregisterCallback(m_callbackId);
    Drain();
}

void Transcript::OnArnoldMessage(int, int severity, const char* text, AtParamValueMap*, void* self)
{
    auto* transcript = static_cast<Transcript*>(self);
    std::lock_guard<std::mutex> lock(transcript->m_mutex);
    // Whatever the host captured before this line was said before it.
    transcript->DrainLocked();
    transcript->AppendLocked({LineSource::Arnold, text != nullptr ? text : "", severity, {}});
}

void Transcript::Drain()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DrainLocked();
}

void Transcript::DrainLocked()
{
    // A copy, so emptying the host's list below does not disturb the loop.
    const std::vector<aurilex_host::Output> outputs = m_host.Outputs();
    if (outputs.empty())
        return;
    m_host.ClearOutputs();
    for (const aurilex_host::Output& output : outputs)
        AppendLocked(FromHostOutput(output));
}

void Transcript::AppendLocked(TranscriptLine line)
{
    // Echoing comes before the push because the line is moved from there.
    if (m_echo != nullptr)
        *m_echo << line.Format() << '\n' << std::flush;
    m_lines.push_back(std::move(line));
}

void Transcript::Note(std::string text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DrainLocked();
    AppendLocked({LineSource::Host, std::move(text), 0, {}});
}

std::vector<TranscriptLine> Transcript::Lines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DrainLocked();
    return m_lines;
}

std::vector<std::string> Transcript::Texts(LineSource source)
{
    std::vector<std::string> texts;
    for (const TranscriptLine& line : Lines())
    {
        if (line.source == source)
            texts.push_back(line.text);
    }
    return texts;
}

} // namespace aurilex_host_app
