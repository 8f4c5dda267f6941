// Test helper: replaces a file once through FileSystem::replaceFile, as the launcher's writers do, and
// says why it could not on standard error (status 1).
// Usage: orvex_file_replacer <file> <content> [<permissions>]
// <permissions>: QFileDevice::Permissions as a number; absent: those replaceFile chooses itself.
#include "platform/FileSystem.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4)
        return 2;
    std::optional<QFileDevice::Permissions> permissions;
    if (argc == 4)
        permissions = QFileDevice::Permissions::fromInt(std::atoi(argv[3]));
    const std::optional<QString> error =
        orvex::FileSystem::replaceFile(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]), permissions);
    if (error)
        std::fprintf(stderr, "%s\n", error->toLocal8Bit().constData());
    std::fflush(stderr);
    // Without the exit handlers: a sanitizer build's leak checker runs there, and it cannot work where
    // this helper runs, without /proc or under ptrace (strace).
    std::_Exit(error ? 1 : 0);
}
