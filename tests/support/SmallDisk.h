#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs) in a temporary folder, mounted for a test and
// unmounted after it. Mounting needs root; mounted() says whether it worked.
class SmallDisk {
public:
    // `size` as mount takes it ("4m").
    explicit SmallDisk(const QString& size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return isMounted; }
    QString path() const { return folder.path(); }
    // Takes all but `free` bytes of the disk with the hidden file ".filler".
    bool leave(qint64 free) const;

private:
    QTemporaryDir folder;
    bool isMounted = false;
};
