// Test helper: a file-event stream over the given roots as a process of its own (to run under limits of
// its own), driven by lines on stdin and telling on stdout.
// Usage: orvex_event_stream_printer ROOT...
// Prints "started <0|1> <refusal>" first, then "event <flags> <path>" for each event as it is delivered.
// Reads "again" (watchAgain(), answered "asked") and "refusal" (answered "refusal <refusal>"); ends at
// the end of stdin. <refusal> is none, instances or watches.
#include "platform/FileEventStream.h"

#include <QFile>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace {

std::mutex outputMutex;

void say(const std::string &line) {
    std::lock_guard guard(outputMutex);
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

std::string refusalName(orvex::FileEventStream::Refusal refusal) {
    switch (refusal) {
    case orvex::FileEventStream::Refusal::none:
        return "none";
    case orvex::FileEventStream::Refusal::instances:
        return "instances";
    case orvex::FileEventStream::Refusal::watches:
        return "watches";
    }
    return "?";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    QStringList roots;
    for (int i = 1; i < argc; ++i)
        roots.append(QFile::decodeName(argv[i]));
    orvex::FileEventStream::Options options;
    options.latency = std::chrono::milliseconds(100);
    orvex::FileEventStream stream(roots, options, [](const QList<orvex::FileEventStream::Event> &events) {
        for (const auto &event : events)
            say("event " + std::to_string(event.flags) + " " + QFile::encodeName(event.path).toStdString());
    });
    const bool started = stream.start();
    if (started)
        stream.waitUntilWatching();
    say(std::string("started ") + (started ? "1 " : "0 ") + refusalName(stream.refusal()));
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "again") {
            stream.watchAgain();
            say("asked");
        } else if (line == "refusal") {
            say("refusal " + refusalName(stream.refusal()));
        }
    }
    stream.stop();
    return 0;
}
