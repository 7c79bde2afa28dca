#pragma once
/// @file
/// Everything said during a run, in the order said: the host program's own notes, the module's
/// console and default-logger lines, the SDK's critical reports and Arnold's log.

#include "Host.h"
#include "ai_msg.h"

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace aurilex_host_app
{

/// Where a transcript line came from.
enum class LineSource
{
    /// The host program itself (what the module announced, results of entry calls).
    Host,
    Console,
    Logger,
    Critical,
    Arnold,
};

/// One line of the transcript.
struct TranscriptLine
{
    LineSource source;
    std::string text;
    /// Arnold lines: AI_SEVERITY_INFO, _WARNING or _ERROR; 0 otherwise.
    int severity = 0;
    /// Logger lines: the logger's id.
    std::string loggerId;

    /// The line as the program prints it: "[console] ...", "[logger] ...", "[arnold] ERROR ...",
    /// "[critical] ...", "[host] ...".
    std::string Format() const;
};

/// Collects the lines of one run. The host's captured outputs are taken over whenever an Arnold
/// line arrives and on `Drain`, so that the two streams keep their relative order. Arnold lines
/// arrive from whatever thread logs; the transcript locks its own list.
class Transcript
{
public:
    /// A transcript that takes its host lines from `host`; with `echo`, every line is also
    /// written there (formatted, one per line) as soon as it is taken in.
    explicit Transcript(aurilex_host::Host& host, std::ostream* echo = nullptr);
    /// Stops listening to Arnold's log and takes the host's last lines over.
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    /// Takes the host's captured outputs over (the host's list is emptied).
    void Drain();
    /// Appends a note of the host program (after draining, so that it follows what came first).
    void Note(std::string text);

    /// Every line so far, in order; drains first.
    std::vector<TranscriptLine> Lines();
    /// The texts of the lines from `source`, in order; drains first.
    std::vector<std::string> Texts(LineSource source);

private:
    static void OnArnoldMessage(int logmask, int severity, const char* text, AtParamValueMap*,
                                void* self);
    void DrainLocked();
    void AppendLocked(TranscriptLine line);

    aurilex_host::Host& m_host;
    std::ostream* m_echo;
    std::mutex m_mutex;
    std::vector<TranscriptLine> m_lines;
    unsigned m_callbackId = 0;
};

} // namespace aurilex_host_app
