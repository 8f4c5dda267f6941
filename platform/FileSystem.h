#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace orvex {

// Folders and files made on the user's disk by code that must say why it could not: the system's own
// reason.
namespace FileSystem {

// The system's text for an error number, as strerror gives it.
QString errorText(int errorNumber);

// Creates the folder and its missing parents. Answers 0 when a folder stands at `path` afterwards, else
// the system's error number (ENOTDIR when something other than a folder stands there or on the way).
int createFolder(const QString &path);

// Replaces the file at `path` with `bytes`, whole or not at all: they go to a new file beside it, which
// takes the file's place only once every byte has reached the disk, and the folder is synced after so
// that the new name survives a power loss too. A file system that is full, over quota or failing leaves
// what `path` held as it was, and the answer says why. When only the folder's sync fails, the new
// content is in place but may not survive a power loss, and the answer says so. A symbolic link at `path`
// stays and the file it names is replaced; a file the user made read-only is refused.
// `permissions`: the new file's; none: those of the file it replaces, else 0666 less the umask.
// The new file has no name while it is written where the file system allows that and /proc is there to
// name it by, so a writer that dies leaves nothing; elsewhere, and for a moment before it takes the
// file's place, it is a partial copy.
std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes,
                                   std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Whether `name` is that of a partial copy that replaceFile made for the file named `fileName` in the
// same folder: "<fileName>.orvex-partial-" and six ASCII letters or digits. The form stays as it is, so
// that every later version knows the copies an earlier one left; no other name is ever taken for one.
bool isPartialCopyName(const QString &name, const QString &fileName);

// Removes the partial copies of `path` that writers killed before they finished left behind, and nothing
// else: other files beside it are the user's, whatever their names. Only for a caller that knows no
// write of `path` is under way (it holds the file's lock).
void removePartialCopies(const QString &path);

} // namespace FileSystem
} // namespace orvex
