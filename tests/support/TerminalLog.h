#pragma once

// A pseudo-terminal of the test's own whose output is kept in a file: for a program that writes its log
// line by line only to a terminal (and in blocks to anything else). A thread of its own copies what the
// terminal gains into the file as it comes, so the program never waits on a full terminal however long
// the test leaves the file unread; the object's end stops the thread and closes the terminal.
//
//     TerminalLog log(home + "/program.log");
//     ASSERT_TRUE(log.isOpen()) << log.failure();
//     process.start("program", {"--log", log.terminalPath()}, environment);
//     ... read log.filePath() ...

#include <QString>

#include <thread>

namespace orvex::test {

class TerminalLog {
public:
    // Opens the terminal and starts copying it into `filePath` (created, or emptied).
    explicit TerminalLog(const QString &filePath);
    ~TerminalLog();
    TerminalLog(const TerminalLog &) = delete;
    TerminalLog &operator=(const TerminalLog &) = delete;

    bool isOpen() const { return copier_.joinable(); }
    // Why not, when not.
    QString failure() const { return failure_; }
    // The terminal's device, for the program to open and write to.
    QString terminalPath() const { return terminalPath_; }
    QString filePath() const { return filePath_; }

private:
    void copy();
    void close();

    QString filePath_;
    QString terminalPath_;
    QString failure_;
    int primary_ = -1;   // the side this object reads
    int secondary_ = -1; // the program's side, kept open here so the terminal never hangs up between writers
    int file_ = -1;
    int wake_ = -1; // tells the copying thread to end
    std::thread copier_;
};

} // namespace orvex::test
