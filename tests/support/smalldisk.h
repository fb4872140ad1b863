#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A small tmpfs mounted over a folder for as long as it lives: a disk that a log fills up.
// Mounting needs root; error() says why it could not be mounted.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder, const char *options = "size=1m,mode=0700")
        : folder_(QFile::encodeName(folder))
    {
        if (geteuid() != 0) {
            error_ = QStringLiteral("mounting a small file system for the log needs root");
            return;
        }
        mounted_ = ::mount("daq-test", folder_.constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV | MS_NOEXEC, options) == 0;
        if (!mounted_) {
            error_ = QStringLiteral("cannot mount a small tmpfs for the log: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~SmallDisk()
    {
        if (mounted_ && ::umount2(folder_.constData(), 0) != 0)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return mounted_; }
    QString error() const { return error_; }

    // Writes a file at path until the disk has no free block left; true when it has none.
    bool fillUp(const QString &path) const { return fillUp(QFile::decodeName(folder_), path); }
    // The same for a disk mounted by another process, at folder.
    static bool fillUp(const QString &folder, const QString &path)
    {
        QFile filler(path);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        struct statvfs space = {};
        return ::statvfs(QFile::encodeName(folder).constData(), &space) == 0 && space.f_bavail == 0;
    }

private:
    const QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};
