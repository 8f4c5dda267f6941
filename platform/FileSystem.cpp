#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex::FileSystem {

namespace {

const QString partialMark = QStringLiteral(".orvex-partial-");
constexpr int partialRandomLength = 6;

// Where a write to `path` lands: through a symbolic link (or a chain of them) to the file it names, so
// that the link stays a link.
QString writtenPath(const QString &path) {
    QString current = path;
    for (int level = 0; level < 40 && QFileInfo(current).isSymLink(); ++level)
        current = QFileInfo(current).symLinkTarget();
    return current;
}

mode_t modeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    const struct {
        QFileDevice::Permissions qt;
        mode_t bits;
    } map[] = {
        {QFileDevice::ReadOwner | QFileDevice::ReadUser, S_IRUSR},
        {QFileDevice::WriteOwner | QFileDevice::WriteUser, S_IWUSR},
        {QFileDevice::ExeOwner | QFileDevice::ExeUser, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP},
        {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},
        {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto &entry : map)
        if (permissions & entry.qt)
            mode |= entry.bits;
    return mode;
}

QString partialCopyName(const QString &fileName) {
    static const char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = fileName + partialMark;
    for (int i = 0; i < partialRandomLength; ++i)
        name += QLatin1Char(characters[QRandomGenerator::global()->bounded(int(sizeof characters) - 1)]);
    return name;
}

// The new content of one file while it is written: removed, with its name if it has one, unless it
// took the file's place.
class NewCopy {
public:
    enum class Name { whereAllowed, always };

    NewCopy(QString folder, QString fileName) : folder_(std::move(folder)), fileName_(std::move(fileName)) {}
    ~NewCopy() { drop(); }
    NewCopy(const NewCopy &) = delete;
    NewCopy &operator=(const NewCopy &) = delete;

    int fd() const { return fd_; }

    // Opens the copy, without a name where the file system allows it unless one is asked for; 0 or the
    // system's error number. A copy opened before is dropped.
    int open(mode_t mode, Name name) {
        drop();
        if (name == Name::whereAllowed) {
            fd_ = ::open(QFile::encodeName(folder_).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd_ >= 0)
                return 0;
        }
        // Not supported here (or refused for a reason that the named copy meets too, and says).
        return createNamed([&](const QByteArray &name) {
            return ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
        });
    }

    // Gives the copy a name of the partial form if it has none; 0 or the system's error number. An
    // unnamed copy is named through /proc, which a chroot or a small sandbox may not have.
    int name() {
        if (!name_.isEmpty())
            return 0;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        return createNamed([&](const QByteArray &name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
        });
    }

    // Renames the copy over `target`; 0 or the system's error number.
    int replace(const QString &target) {
        if (::rename(QFile::encodeName(name_).constData(), QFile::encodeName(target).constData()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

private:
    void drop() {
        if (!name_.isEmpty())
            ::unlink(QFile::encodeName(name_).constData());
        name_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // `make` makes the file under the name it is given: -1 and errno EEXIST when the name is taken.
    template <typename Make> int createNamed(const Make &make) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = folder_ + QLatin1Char('/') + partialCopyName(fileName_);
            const int result = make(QFile::encodeName(name));
            if (result >= 0) {
                if (fd_ < 0)
                    fd_ = result;
                name_ = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    const QString folder_;
    const QString fileName_;
    QString name_;
    int fd_ = -1;
};

// Opens `copy` and writes `bytes` to it, to the disk; none or why not.
std::optional<QString> writeCopy(NewCopy &copy, NewCopy::Name name, std::optional<mode_t> mode,
                                 const QByteArray &bytes) {
    // Created with the umask applied; an exact mode is set once it is open.
    if (const int error = copy.open(mode.value_or(0666), name))
        return errorText(error);
    if (mode && ::fchmod(copy.fd(), *mode) != 0)
        return errorText(errno);
    // A short write is no error of its own; the next one says why the rest did not fit.
    for (qint64 written = 0; written < bytes.size();) {
        const ssize_t step = ::write(copy.fd(), bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return errorText(errno);
        if (step == 0)
            return QStringLiteral("the data could not be written");
        written += step;
    }
    // Some file systems (network ones, quotas with delayed allocation) report a full disk or a failed
    // device only when the data is synced.
    if (::fsync(copy.fd()) != 0)
        return errorText(errno);
    return std::nullopt;
}

// Brings the folder's entries, the new name among them, to the disk: until then a power loss can bring
// the old file back. A folder that this process may write but not read cannot be opened to be synced,
// and some file systems sync no folders: there the name is as safe as the system keeps it, and nothing
// is said. Any other failure is: the new content is in place, but may not survive a power loss (a later
// write that syncs makes it safe).
std::optional<QString> syncFolder(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error == 0 || error == EINVAL || error == EROFS)
        return std::nullopt;
    return QStringLiteral("the new content is in place, but a power loss may undo it: its folder could not "
                          "be synced: ") +
           errorText(error);
}

} // namespace

QString errorText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

int createFolder(const QString &path) {
    std::error_code code;
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    std::filesystem::create_directories(native, code);
    // create_directories reports success for an existing folder, but also stays silent in some
    // versions when a file stands at the path: check what is there.
    if (!code && !std::filesystem::is_directory(native, code) && !code)
        code = std::make_error_code(std::errc::not_a_directory);
    return code ? code.value() : 0;
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes,
                                   std::optional<QFileDevice::Permissions> permissions) {
    const QString target = writtenPath(path);
    const QByteArray nativeTarget = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return errorText(EISDIR);
    // The user made it read-only: a rename could still replace it, but that is not what they asked for.
    if (exists && ::access(nativeTarget.constData(), W_OK) != 0)
        return errorText(errno);
    std::optional<mode_t> mode;
    if (permissions)
        mode = modeOf(*permissions);
    else if (exists)
        mode = existing.st_mode & 07777;

    const QFileInfo file(target);
    NewCopy copy(file.absolutePath(), file.fileName());
    if (const std::optional<QString> problem = writeCopy(copy, NewCopy::Name::whereAllowed, mode, bytes))
        return problem;
    // Where an unnamed copy cannot be named, a named one is written instead.
    if (copy.name() != 0)
        if (const std::optional<QString> problem = writeCopy(copy, NewCopy::Name::always, mode, bytes))
            return problem;
    if (const int error = copy.replace(target))
        return errorText(error);
    return syncFolder(file.absolutePath());
}

bool isPartialCopyName(const QString &name, const QString &fileName) {
    const qsizetype prefixLength = fileName.size() + partialMark.size();
    if (name.size() != prefixLength + partialRandomLength || !name.startsWith(fileName) ||
        QStringView(name).mid(fileName.size(), partialMark.size()) != partialMark)
        return false;
    const QStringView suffix = QStringView(name).mid(prefixLength);
    return std::all_of(suffix.begin(), suffix.end(),
                       [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

void removePartialCopies(const QString &path) {
    const QFileInfo file(writtenPath(path));
    const QDir folder = file.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isPartialCopyName(name, file.fileName()))
            continue;
        // Only a file made as a copy: never what a link under such a name points to.
        struct stat info {};
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(native.constData());
    }
}

} // namespace orvex::FileSystem
