#include "platform/x11/TextPropertyXlib.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <mutex>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct StringListFreer {
    void operator()(char** list) const { XFreeStringList(list); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using StringListPtr = std::unique_ptr<char*, StringListFreer>;

// Xlib is used from one thread at a time: every call below holds this lock.
std::mutex lock;

Display* display()
{
    static DisplayPtr connection(XOpenDisplay(nullptr));
    return connection.get();
}

} // namespace

namespace TextPropertyXlib {

QString decode(const QByteArray& value, std::uint32_t encoding)
{
    if (value.isEmpty())
        return {};
    const std::lock_guard<std::mutex> guard(lock);
    Display* d = display();
    if (!d)
        return {};
    QByteArray bytes = value; // Xlib takes a non-const pointer
    XTextProperty property {};
    property.value = reinterpret_cast<unsigned char*>(bytes.data());
    property.encoding = encoding;
    property.format = 8;
    property.nitems = static_cast<unsigned long>(bytes.size());
    char** list = nullptr;
    int count = 0;
    // Success or a count of characters it could not convert (shown as Xlib's default
    // character); a negative value is a failure.
    const int status = Xutf8TextPropertyToTextList(d, &property, &list, &count);
    const StringListPtr owned(list);
    if (status < 0 || !list || count <= 0)
        return {};
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::fromUtf8(list[i]);
    return text;
}

} // namespace TextPropertyXlib
